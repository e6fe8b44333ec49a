// Cases of the save picked from a byte string, run on a real folder, and checked against what
// the save promises the player: the three lines of the data directory spelled many ways (`/`
// and `\`, letter case, `.` and `..`, a trailing separator, double-byte names whose second byte
// is 0x5C, a drive, the whole current folder) and named after one another (the same file, one
// inside it, its journal, what is written beside it, a kept copy); the files and kept copies
// already there; and a few saves, loads and new games, each with at most one fault: a call or a
// look-up that fails, a kill, or the power cut in one of the states the host's model gives.
// After each step: every save file holds the old set or the new one, or the step said it
// failed, and the next finish completes; every file the player had is where it was or under a
// kept name the step told; no folder stands where the save made none; a directory the save
// refuses changes nothing. Shared by the suite's seeded run and the fuzz target: no test
// framework here, a broken promise comes back as text with the case's trace.
#pragma once

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "game/framework/save_file.h"
#include "game/framework/save_set.h"
#include "game/framework/table_reader.h"
#include "platform/host/headless.h"
#include "platform/win32/files.h"

namespace save_case {

// The input, a byte at a time; zeros once it ends, so that every string is a case.
class Bytes {
public:
    explicit Bytes(std::string_view data) : data_(data) {}
    unsigned Next() { return at_ < data_.size() ? static_cast<unsigned char>(data_[at_++]) : 0; }
    unsigned Below(unsigned n) { return Next() % n; }
    // True for one byte in `n` (never for the zeros past the end).
    bool OneIn(unsigned n) { return Below(n) == n - 1; }

private:
    std::string_view data_;
    std::size_t at_ = 0;
};

// CP932 names whose second byte is 0x5C, the byte of '\': ソ, 表, 能; and a lead byte alone.
inline constexpr const char* kSo = "\x83\x5C";
inline constexpr const char* kHyou = "\x95\x5C";
inline constexpr const char* kNou = "\x94\x5C";

inline bool IsLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The directory's save lines: progress, world, player data.
inline constexpr int kLines[] = {kProgressFileLine, kWorldFileLine, kPlayerDataFileLine};
inline constexpr const char* kLineNames[] = {"progress", "world", "player data"};

// A file by its components from the current folder, as the case plants it.
using Target = std::vector<std::string>;

enum class Fault { kNone, kFail, kLookUp, kKill, kPowerCut };
inline constexpr const char* kFaultNames[] = {"none", "a failed call", "a failed look-up", "a kill",
                                              "a power cut"};
inline constexpr const char* kLookUps[] = {"fstat", "stat", "opendir", "readdir", "listing"};
inline constexpr int kErrors[] = {EIO, ENOSPC, EACCES};

enum class StepKind { kSave, kLoad, kNewGame };
inline constexpr const char* kStepNames[] = {"save", "load", "new game"};

struct Step {
    StepKind kind = StepKind::kSave;
    // The directory's three lines for the step, and for the finish that checks it.
    std::array<std::string, 3> lines;
    std::array<std::string, 3> finishLines;
    // A save's files (bits by line) and the label each is kept under ("" for none).
    unsigned files = 0;
    std::array<std::string, 3> labels;
    Fault fault = Fault::kNone;
    int at = 0;
    int error = EIO;
    std::string lookUp;
    unsigned state = 0;  // which of the power-loss states
};

struct Planted {
    Target target;
    bool folder = false;
    std::string bytes;
};

struct Case {
    std::array<Target, 3> targets;
    std::vector<Planted> planted;
    std::vector<Step> steps;
};

// A name for a trace: bytes outside ASCII as \xNN.
inline std::string Shown(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string shown;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            shown += static_cast<char>(c);
        } else if (c == '\\') {
            shown += "\\\\";
        } else {
            shown += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
        }
    }
    return shown;
}

inline std::string Joined(const Target& target, char separator = '\\') {
    std::string path;
    for (const std::string& part : target)
        path += (path.empty() ? "" : std::string(1, separator)) + part;
    return path;
}

// ---- Picking a case ----

inline Target BaseTarget(Bytes& in, int line) {
    static const std::vector<Target> kFolders = {{"Save"}, {"Save", "Sub"}, {}, {kSo}, {"Data"}};
    static const std::vector<std::string> kNames = {
        "save.dat", "world.txt", "player.txt", kHyou, std::string("a") + kNou, kSo, "x\x83", "d"};
    Target target = kFolders[in.Below(static_cast<unsigned>(kFolders.size()))];
    target.push_back(
        kNames[(in.Below(static_cast<unsigned>(kNames.size())) + line) % kNames.size()]);
    return target;
}

// A target made from another's: the same file, one inside it, a name the save takes beside it,
// the folder that holds it, or another file beside it.
inline Target TargetFrom(Bytes& in, const Target& other) {
    static const char* const kSuffixes[] = {".next",          ".saving",    ".new",
                                            ".copy",          ".damaged-1", ".old-2",
                                            ".unreadable-10", ".damaged-01"};
    Target target = other;
    switch (in.Below(5)) {
        case 0:
            break;
        case 1:
            target.push_back(in.OneIn(2) ? kSo : "in.txt");
            break;
        case 2:
            target.back() += kSuffixes[in.Below(8)];
            break;
        case 3:
            if (target.size() > 1) target.pop_back();
            break;
        default:
            target.back() = in.OneIn(2) ? "other.txt" : std::string("o") + kSo;
            break;
    }
    return target;
}

// Spells a target as a line of the directory may: each separator `/` or `\`, letters in either
// case, `.` and `Nope\..` between components, a trailing separator, and from the current folder,
// `.\`, a drive (`C:save.dat` is from the current folder too) or the whole current folder.
inline std::string Spelled(Bytes& in, const Target& target, const std::string& current) {
    const auto separator = [&in] { return in.OneIn(2) ? '/' : '\\'; };
    std::string line;
    switch (in.Below(10)) {
        case 6:
            line = std::string("./");
            break;
        case 7:
            line = in.OneIn(2) ? "c:" : "C:";
            break;
        case 8:
            line = current + separator();
            break;
        case 9:
            line = current.substr(current.size() > 1 && current[1] == ':' ? 2 : 0) + separator();
            break;
        default:
            break;
    }
    for (std::size_t k = 0; k < target.size(); ++k) {
        if (k > 0) line += separator();
        if (in.OneIn(8)) line += std::string(".") + separator();
        if (in.OneIn(10)) line += std::string("Nope") + separator() + ".." + separator();
        const bool flip = in.OneIn(3);
        const std::string& part = target[k];
        for (std::size_t i = 0; i < part.size(); ++i) {
            char c = part[i];
            if (IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < part.size()) {
                line += part.substr(i++, 2);
                continue;
            }
            if (flip && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (flip && c >= 'A' && c <= 'Z' && in.OneIn(2)) c = static_cast<char>(c - 'A' + 'a');
            line += c;
        }
    }
    if (in.OneIn(8)) line += separator();
    return line;
}

inline std::array<std::string, 3> SpelledLines(Bytes& in, const Case& c,
                                               const std::string& current) {
    std::array<std::string, 3> lines;
    for (int i = 0; i < 3; ++i)
        lines[i] = Spelled(in, c.targets[i], current);
    return lines;
}

// The case the bytes pick.
inline Case PickCase(std::string_view data, const std::string& current) {
    Bytes in(data);
    Case c;
    // Built in order, each from an earlier one or anew, then dealt to the lines.
    std::array<Target, 3> built;
    for (int i = 0; i < 3; ++i)
        built[i] = i > 0 && in.OneIn(2) ? TargetFrom(in, built[in.Below(i)]) : BaseTarget(in, i);
    static const int kOrders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1},
                                      {0, 2, 1}, {1, 0, 2}, {2, 1, 0}};
    const int* order = kOrders[in.Below(6)];
    for (int i = 0; i < 3; ++i)
        c.targets[i] = built[order[i]];
    static const char* const kLabels[] = {kDamagedLabel, kLostGameLabel, kUnreadableLabel};
    for (int i = 0; i < 3; ++i) {
        switch (in.Below(6)) {
            case 2:
            case 3:
                c.planted.push_back({c.targets[i], false, "old " + std::string(kLineNames[i])});
                break;
            case 4:
                c.planted.push_back({c.targets[i], false, "bad " + std::string(kLineNames[i])});
                break;
            case 5: {
                c.planted.push_back({c.targets[i], true, {}});
                Target inside = c.targets[i];
                inside.push_back("in.txt");
                c.planted.push_back({inside, false, "in " + std::string(kLineNames[i])});
                break;
            }
            default:
                break;
        }
    }
    static const char* const kNumbers[] = {"1", "2", "7", "999999999"};
    for (unsigned k = in.Below(4); k > 0; --k) {
        const int i = static_cast<int>(in.Below(3));
        Target kept = c.targets[i];
        const std::string name =
            std::string(".") + kLabels[in.Below(3)] + "-" + kNumbers[in.Below(4)];
        kept.back() += name;
        c.planted.push_back({kept, false, "kept " + std::string(kLineNames[i]) + name});
    }
    std::array<std::string, 3> lines = SpelledLines(in, c, current);
    for (unsigned k = 1 + in.Below(4); k > 0; --k) {
        Step& step = c.steps.emplace_back();
        step.kind = static_cast<StepKind>(in.Below(3));
        // Another spelling of the same files finishes what a spelling before left.
        const std::array<std::string, 3> respelled = SpelledLines(in, c, current);
        if (in.OneIn(3)) lines = respelled;
        step.lines = lines;
        const std::array<std::string, 3> finishSpelling = SpelledLines(in, c, current);
        step.finishLines = in.OneIn(3) ? finishSpelling : lines;
        step.files = 1 + in.Below(7);
        for (std::string& label : step.labels) {
            const unsigned pick = in.Below(6);
            label = pick < 3 ? "" : kLabels[pick - 3];
        }
        const unsigned fault = in.Below(8);
        step.fault = fault < 4 ? Fault::kNone : static_cast<Fault>(fault - 3);
        step.at = 1 + static_cast<int>(in.Below(48));
        step.error = kErrors[in.Below(3)];
        step.lookUp = kLookUps[in.Below(5)];
        step.state = in.Next();
    }
    return c;
}

// ---- The folder as it is ----

struct Entry {
    bool folder = false;
    std::string bytes;
    bool operator==(const Entry&) const = default;
};
// Everything under the root, by host path from it.
using Tree = std::map<std::string, Entry>;

inline Tree TreeOf(const std::string& root) {
    Tree tree;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::string path = std::filesystem::relative(it->path(), root).string();
        Entry& entry = tree[path];
        entry.folder = it->is_directory();
        if (!entry.folder) {
            std::ifstream file(it->path(), std::ios::binary);
            entry.bytes.assign(std::istreambuf_iterator<char>(file), {});
        }
    }
    return tree;
}

inline std::string ShownTree(const Tree& tree) {
    std::string shown;
    for (const auto& [path, entry] : tree)
        shown += "    " + Shown(path) + (entry.folder ? "/" : " = \"" + Shown(entry.bytes) + "\"") +
                 "\n";
    return shown;
}

// The host path from the root that the file layer takes a Windows path for; empty when it is
// outside the root or has none.
inline std::string HostOf(const std::string& windows, const std::string& root) {
    std::string host;
    if (windows.empty() || !WindowsPathToHost(windows.c_str(), &host)) return {};
    while (host.size() > 1 && host.back() == '/')
        host.pop_back();
    if (!host.starts_with(root + "/")) return {};
    return host.substr(root.size() + 1);
}

inline std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// ---- Running a case ----

class Runner {
public:
    Runner(host::HeadlessHost& host, std::string root) : host_(host), root_(std::move(root)) {}

    // Runs the case in the root (the current folder, emptied first); empty when every promise
    // held, else what broke and the case's trace.
    std::string Run(const Case& c) {
        Reset();
        trace_ = "lines:\n";
        for (int i = 0; i < 3; ++i)
            trace_ += "  " + std::string(kLineNames[i]) + ": " + Shown(Joined(c.targets[i])) + "\n";
        for (const Planted& planted : c.planted)
            Plant(planted);
        trace_ += "planted:\n" + ShownTree(TreeOf(root_));
        for (std::size_t k = 0; k < c.steps.size() && broken_.empty(); ++k)
            RunStep(c.steps[k], static_cast<int>(k) + 1);
        host_.ClearFileFaults();
        ResetSaveFileRunState();
        return broken_.empty() ? std::string() : broken_ + "\ncase:\n" + trace_;
    }

private:
    void Reset() {
        host_.ClearFileFaults();
        ResetSaveFileRunState();
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(root_, ignored))
            std::filesystem::remove_all(entry.path(), ignored);
        std::filesystem::create_directories(root_ + "/Data", ignored);
        std::ofstream(root_ + "/Data/input.txt", std::ios::binary) << "i,1\r\ni,14\r\n";
        told_.clear();
        died_ = false;
        broken_.clear();
    }

    // Puts a planted file or folder at its place through the file layer (its names are CP932);
    // one that cannot be made there (a file in the place of its folder) is left out.
    void Plant(const Planted& planted) {
        std::string path;
        for (std::size_t k = 0; k + 1 < planted.target.size(); ++k) {
            path += (k ? "\\" : "") + planted.target[k];
            CreateDirectoryA(path.c_str(), nullptr);
        }
        path = Joined(planted.target);
        if (planted.folder) {
            CreateDirectoryA(path.c_str(), nullptr);
            return;
        }
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return;
        DWORD written = 0;
        WriteFile(file, planted.bytes.data(), static_cast<DWORD>(planted.bytes.size()), &written,
                  nullptr);
        CloseHandle(file);
    }

    void PutDirectory(const std::array<std::string, 3>& lines) const {
        std::string text = "s,Data/font.png\r\ns,Data/input.txt\r\ns,a\r\ns,b\r\ns,c\r\n";
        text += "s," + lines[0] + "\r\ns," + lines[1] + "\r\ns,d\r\ns," + lines[2] + "\r\n";
        std::ofstream(root_ + "/" + kDataDirectoryPath, std::ios::binary) << text;
    }

    void Break(const std::string& what) { broken_ += (broken_.empty() ? "" : "\n") + what; }

    static std::string ShownLines(const std::array<std::string, 3>& lines) {
        std::string shown;
        for (int i = 0; i < 3; ++i)
            shown += std::string(i ? ", " : "") + kLineNames[i] + " \"" + Shown(lines[i]) + "\"";
        return shown;
    }

    static std::string ShownPaths(const SavePaths& paths) {
        if (paths.Usable()) return "usable";
        if (!paths.DirectoryRead())
            return "directory not read, error " + std::to_string(paths.directoryError);
        return "refused line " + std::to_string(paths.refusedLine + 1) + " (editor count), fault " +
               std::to_string(static_cast<int>(paths.lineFault));
    }

    host::FileFaultPlan Plan(const Step& step) const {
        host::FileFaultPlan plan;
        plan.within = root_;
        switch (step.fault) {
            case Fault::kNone:
                break;
            case Fault::kLookUp:
                plan.lookUps = {step.lookUp};
                [[fallthrough]];
            case Fault::kFail:
                plan.at = step.at;
                plan.error = step.error;
                break;
            case Fault::kKill:
            case Fault::kPowerCut:
                plan.powerLoss = true;
                plan.powerCutAt = step.at;
                break;
        }
        return plan;
    }

    // What a step writes as the file of line `i`.
    static std::string NewBytes(int number, int i) {
        return "step " + std::to_string(number) + " " + kLineNames[i];
    }

    // The files a step replaces: by line, the label each is kept under; absent when not.
    struct Replaced {
        std::map<int, std::string> labels;
    };

    void RunStep(const Step& step, int number) {
        trace_ += "step " + std::to_string(number) + ": " +
                  kStepNames[static_cast<int>(step.kind)] + ", lines " + ShownLines(step.lines);
        if (step.kind == StepKind::kSave) {
            trace_ += ", files";
            for (int i = 0; i < 3; ++i)
                if (step.files >> i & 1)
                    trace_ += std::string(" ") + kLineNames[i] +
                              (step.labels[i].empty() ? "" : " (kept " + step.labels[i] + ")");
        }
        trace_ += std::string(", fault: ") + kFaultNames[static_cast<int>(step.fault)];
        if (step.fault != Fault::kNone) trace_ += " at " + std::to_string(step.at);
        if (step.fault == Fault::kLookUp) trace_ += " (" + step.lookUp + ")";
        if (step.fault == Fault::kFail || step.fault == Fault::kLookUp)
            trace_ += " errno " + std::to_string(step.error);
        trace_ += "\n";

        PutDirectory(step.lines);
        const Tree before = TreeOf(root_);
        host_.PlanFileFaults(Plan(step));
        const SavePaths paths = ReadSavePaths();
        Replaced replaced;
        SaveResult result;
        bool told = false;
        switch (step.kind) {
            case StepKind::kSave:
                for (int i = 0; i < 3; ++i)
                    if (step.files >> i & 1) replaced.labels[i] = step.labels[i];
                result = Save(paths, replaced, number);
                told = true;
                break;
            case StepKind::kNewGame: {
                const std::string label =
                    paths.Usable() && !NoSavedGame(paths) ? kLostGameLabel : "";
                for (int i = 0; i < 3; ++i)
                    replaced.labels[i] = label;
                result = Save(paths, replaced, number);
                told = true;
                break;
            }
            case StepKind::kLoad:
                Load(paths);
                break;
        }
        const std::vector<std::string> seen = host_.FileCallsSeen();
        if (step.fault != Fault::kNone && step.at <= static_cast<int>(seen.size()))
            trace_ += "  the fault's call: " + Shown(seen[step.at - 1]) + "\n";
        EndPlan(step);
        if (died_now_) told = false;
        trace_ += "  paths: " + ShownPaths(paths);
        if (told)
            trace_ += ", result step " + std::to_string(static_cast<int>(result.step)) +
                      " file \"" + Shown(result.file) + "\"";
        trace_ += "\n";
        const Tree after = TreeOf(root_);
        const std::array<std::string, 3> lines = step.lines;
        if (!paths.Usable()) {
            if (after != before)
                Break("a refused directory changed the folder: before\n" + ShownTree(before) +
                      "after\n" + ShownTree(after));
        } else {
            CheckNamesApart(paths);
        }
        CheckNothingGone(before, after, paths, replaced, number, "the step");
        CheckNoFolderMade(before, after, paths, "the step");
        if (!broken_.empty()) {
            trace_ += "  left:\n" + ShownTree(after);
            return;
        }
        Finish(step, before, after, paths, replaced, told ? &result : nullptr, number);
    }

    SaveResult Save(const SavePaths& paths, const Replaced& replaced, int number) {
        const std::array<std::string, 3> all = {paths.progress, paths.world, paths.playerData};
        std::vector<ReplacementFile> files;
        for (const auto& [i, label] : replaced.labels) {
            const std::string bytes = NewBytes(number, i);
            files.push_back(
                {all[i], [bytes](const FileChunkSink& sink) { return sink(bytes); }, label});
        }
        const SaveResult result = ReplaceSaveFiles(paths, files);
        for (const KeptFile& kept : result.kept)
            told_.push_back(kept.keptAs);
        return result;
    }

    // A load: the save cut short finished, then each file read; a damaged one is moved aside.
    void Load(const SavePaths& paths) {
        if (!FinishInterruptedSave(paths).whole) return;
        for (const std::string& path : {paths.progress, paths.world, paths.playerData}) {
            std::string bytes;
            if (!ReadWhole(path, bytes) || !bytes.starts_with("bad")) continue;
            const std::string kept = KeepFileAside(path, kDamagedLabel);
            if (!kept.empty()) told_.push_back(kept);
        }
    }

    static bool ReadWhole(const std::string& path, std::string& bytes) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        char piece[256];
        DWORD got = 0;
        bool read = true;
        while ((read = ReadFile(file, piece, sizeof piece, &got, nullptr)) && got > 0)
            bytes.append(piece, got);
        CloseHandle(file);
        return read;
    }

    // Ends the step's plan: after a kill or a loss of the power, the disk holds what the host's
    // model leaves (every change for a kill), and the program starts anew.
    void EndPlan(const Step& step) {
        const bool kill = step.fault == Fault::kKill;
        died_now_ = (kill || step.fault == Fault::kPowerCut) && host_.PowerCut();
        if ((kill && died_now_) || step.fault == Fault::kPowerCut) {
            const std::vector<host::PowerLossState> states = host_.PowerLossStates();
            const host::PowerLossState& state = states[kill ? 0 : step.state % states.size()];
            if (!state.dropped.empty()) trace_ += "  dropped:\n" + state.dropped;
            host_.PutOnDisk(state);
            ResetSaveFileRunState();
            died_ = true;
        }
        host_.ClearFileFaults();
    }

    // The host paths of the names the save takes for itself: what it writes beside each file,
    // the journal and what the journal is written as.
    std::set<std::string> Temporaries(const SavePaths& paths) const {
        std::set<std::string> names;
        if (!paths.Usable()) return names;
        std::vector<std::string> files = {paths.progress, paths.world, paths.playerData,
                                          paths.Journal()};
        for (const std::string& file : files)
            for (const std::string& beside : NamesWrittenBeside(file))
                names.insert(HostOf(beside, root_));
        names.insert(HostOf(paths.Journal(), root_));
        for (const std::string& file : {paths.progress, paths.world, paths.playerData})
            names.erase(HostOf(file, root_));
        return names;
    }

    // Every file the player had is where it was, replaced by the step's own file, or (as the
    // step told, or after a kill under a kept name beside it) kept aside.
    void CheckNothingGone(const Tree& before, const Tree& after, const SavePaths& paths,
                          const Replaced& replaced, int number, const std::string& when) {
        const std::set<std::string> temporaries = Temporaries(paths);
        const std::array<std::string, 3> all = {paths.progress, paths.world, paths.playerData};
        std::map<std::string, std::string> replacedBy;
        if (paths.Usable())
            for (const auto& [i, label] : replaced.labels)
                if (label.empty()) replacedBy[HostOf(all[i], root_)] = NewBytes(number, i);
        std::set<std::string> toldHere;
        for (const std::string& kept : told_)
            toldHere.insert(HostOf(kept, root_));
        for (const auto& [path, entry] : before) {
            // The directory is the case's own, respelled between steps.
            if (entry.folder || temporaries.count(path) || path == kDataDirectoryPath) continue;
            const auto now = after.find(path);
            if (now != after.end() && now->second == entry) continue;
            if (const auto by = replacedBy.find(path);
                by != replacedBy.end() && now != after.end() && now->second.bytes == by->second)
                continue;
            bool kept = false;
            for (const auto& [name, other] : after)
                kept = kept || (other == entry &&
                                (toldHere.count(name) || (died_ && IsKeptNameOf(name, path))));
            if (!kept)
                Break(when + " lost " + Shown(path) + " (\"" + Shown(entry.bytes) +
                      "\"): before\n" + ShownTree(before) + "after\n" + ShownTree(after));
        }
    }

    static bool IsKeptNameOf(const std::string& name, const std::string& path) {
        for (const char* label : kKeepAsideLabels) {
            const std::string prefix = path + "." + label + "-";
            if (name.starts_with(prefix) && name.size() > prefix.size() &&
                name.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
                return true;
        }
        return false;
    }

    void CheckNoFolderMade(const Tree& before, const Tree& after, const SavePaths& paths,
                           const std::string& when) {
        if (!paths.Usable()) return;
        for (const std::string& file : {paths.progress, paths.world, paths.playerData}) {
            const std::string host = HostOf(file, root_);
            const auto now = after.find(host);
            const auto then = before.find(host);
            if (now != after.end() && now->second.folder &&
                (then == before.end() || !then->second.folder))
                Break(when + " made a folder where the save file \"" + Shown(file) +
                      "\" belongs (" + Shown(host) + ")");
        }
    }

    // A usable reading names three files of their own: none is another's, lies inside one, is a
    // name the save takes beside one (or holds such a name inside it), or is the game's data;
    // names compared as the file layer finds them.
    void CheckNamesApart(const SavePaths& paths) {
        const std::array<std::string, 3> all = {paths.progress, paths.world, paths.playerData};
        struct Name {
            std::string host;
            int line;
            bool file;
            bool keptPrefix;
        };
        std::vector<Name> names;
        const auto add = [&](const std::string& windows, int line, bool file, bool kept = false) {
            names.push_back({Lower(HostOf(windows, root_)), line, file, kept});
        };
        for (int i = 0; i < 3; ++i) {
            add(all[i], i, true);
            for (const std::string& beside : NamesWrittenBeside(all[i]))
                add(beside, i, false);
            for (const char* label : kKeepAsideLabels)
                add(all[i] + "." + label + "-", i, false, true);
        }
        add(paths.Journal(), 1, false);
        add(paths.Journal() + ".new", 1, false);
        for (const char* data :
             {kDataDirectoryPath, "Data/font.png", "Data/input.txt", "a", "b", "c", "d"})
            add(data, -1, true);
        const auto inside = [](const std::string& inner, const std::string& outer) {
            return inner.size() > outer.size() + 1 && inner.starts_with(outer + "/");
        };
        for (int i = 0; i < 3; ++i) {
            const std::string& file = names[static_cast<std::size_t>(i) * 7].host;
            for (const Name& name : names) {
                if (name.line == i && name.file) continue;
                std::string why;
                if (name.host.empty() || file.empty()) {
                    why = "has no place in the folder";
                } else if (name.keptPrefix) {
                    if (name.line != i && file.starts_with(name.host) &&
                        file.size() > name.host.size() &&
                        file.find_first_not_of("0123456789", name.host.size()) == std::string::npos)
                        why = "is a kept name of";
                } else if (file == name.host && (name.line != i)) {
                    why = "is the same file as";
                } else if (inside(file, name.host)) {
                    why = "lies inside";
                } else if (inside(name.host, file)) {
                    why = "holds inside it";
                }
                if (!why.empty())
                    return Break("a usable directory's " + std::string(kLineNames[i]) + " file \"" +
                                 Shown(all[i]) + "\" (" + Shown(file) + ") " + why + " \"" +
                                 Shown(name.host) + "\"" +
                                 (name.line >= 0
                                      ? std::string(" of the ") + kLineNames[name.line] + " line"
                                      : std::string(" of the game's data")));
            }
        }
    }

    // The finish the next operation starts with, under the step's finish lines: it completes
    // (or refuses a directory it may not take, changing nothing), and the step's files are then
    // its old set or its new one.
    void Finish(const Step& step, const Tree& stepBefore, const Tree& stepAfter,
                const SavePaths& stepPaths, const Replaced& replaced, const SaveResult* result,
                int number) {
        PutDirectory(step.finishLines);
        if (step.finishLines != step.lines)
            trace_ += "  finished under " + ShownLines(step.finishLines) + "\n";
        const Tree before = TreeOf(root_);
        const SavePaths paths = ReadSavePaths();
        if (!paths.Usable()) {
            FinishInterruptedSave(paths);
            if (TreeOf(root_) != before)
                Break("a finish under a refused directory changed the folder");
            return;
        }
        const FinishOutcome outcome = FinishInterruptedSave(paths);
        const Tree after = TreeOf(root_);
        if (!outcome.whole)
            Break(
                "the save is locked for good: a finish after the faults ended did not complete, at "
                "\"" +
                Shown(outcome.apart.empty() ? "" : outcome.apart.front()) + "\" error " +
                std::to_string(outcome.error) + "; the folder:\n" + ShownTree(after));
        CheckNothingGone(stepBefore, after, stepPaths, replaced, number, "the step and its finish");
        CheckNoFolderMade(before, after, paths, "the finish");
        if (stepPaths.Usable() && broken_.empty())
            CheckWholeSet(stepBefore, after, stepPaths, replaced, result, number);
        if (!broken_.empty()) trace_ += "  left:\n" + ShownTree(after);
        (void)stepAfter;
    }

    // The step's files hold its old set or its new one, whole; the new one when it told that it
    // was committed, the old one when it told that it failed before.
    void CheckWholeSet(const Tree& before, const Tree& after, const SavePaths& paths,
                       const Replaced& replaced, const SaveResult* result, int number) {
        if (replaced.labels.empty()) return;
        const std::array<std::string, 3> all = {paths.progress, paths.world, paths.playerData};
        bool old = true;
        bool fresh = true;
        std::string shown;
        for (const auto& [i, label] : replaced.labels) {
            const std::string host = HostOf(all[i], root_);
            const auto then = before.find(host);
            const auto now = after.find(host);
            const bool same = then == before.end()
                                  ? now == after.end()
                                  : now != after.end() && now->second == then->second;
            old = old && same;
            fresh = fresh && now != after.end() && !now->second.folder &&
                    now->second.bytes == NewBytes(number, i);
            shown += "  " + Shown(host) + "\n";
        }
        if (!old && !fresh)
            return Break("the save's files are neither the old set nor the new one:\n" + shown);
        if (!result) return;
        if (result->KeptAside() && !fresh) Break("a save told committed left the old set");
        if (!result->KeptAside() && !old)
            Break("a save told failed before its commit left the new set");
    }

    host::HeadlessHost& host_;
    std::string root_;
    std::string trace_;
    std::string broken_;
    // The kept names the steps told.
    std::vector<std::string> told_;
    // Whether a step of the case was killed or lost the power, and whether this one was.
    bool died_ = false;
    bool died_now_ = false;
};

// Where a scratch folder for cases goes: in memory where the machine has such a folder (the
// saves sync every file, which a loaded disk makes slow), else /tmp.
inline std::string ScratchBase() {
    std::error_code error;
    return std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : "/tmp";
}

// Picks the case the bytes give and runs it in `root`, the current folder.
inline std::string CheckSaveCase(std::string_view data, host::HeadlessHost& host,
                                 const std::string& root) {
    char current[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, current);
    const Case c = PickCase(data, std::string(current, length < MAX_PATH ? length : 0));
    return Runner(host, root).Run(c);
}

}  // namespace save_case
