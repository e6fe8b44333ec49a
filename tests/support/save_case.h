// The save's cases (save_case_grammar.h) run on a real folder, and checked against what the save
// promises the player. Loads and new games go through the game's own reading and writing of
// the save (SaveData, WriteNewGame, KeepFileAside). After each step: a refused directory changed
// nothing; every save file holds the old set or the new one as the step told; every file the
// player had is where it was, or under a kept name that was told (a death excuses only its own
// step); no folder stands where the save made none; a new game kept every saved game's file
// unless only a first run's progress or the settings were there; and the finish that the next
// operation starts with completes. Shared by the suite's seeded run and the fuzz target: no test
// framework here, a broken promise comes back as text with the case's trace, and each run counts
// what its faults really reached (Reach).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

#include "game/framework/save_data.h"
#include "game/framework/save_file.h"
#include "game/framework/save_names.h"
#include "game/framework/save_set.h"
#include "game/framework/table_reader.h"
#include "platform/host/headless.h"
#include "platform/win32/files.h"
#include "tests/support/save_case_grammar.h"

namespace save_case {

// Why the save must refuse a line, from what the case built it of: it names a folder (it ends in
// a separator that is no second byte of a double-byte character), or a name of the target is one
// the file layer does not give back as written (bytes of another encoding, no character, the
// other code of a character with two, a ':' past a drive, half a double-byte character). Null
// when it need not.
inline const char* MustRefuse(std::string_view line, const Target& target) {
    bool separatorLast = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        separatorLast = line[i] == '/' || line[i] == '\\';
        if (IsLeadByte(static_cast<unsigned char>(line[i])) && i + 1 < line.size()) ++i;
    }
    if (separatorLast) return "that names a folder";
    // A ':' past a drive's: the line "a:b.dat" is the file "b.dat" of the drive "a:".
    if (line.find(':', 2) != std::string_view::npos) return "that holds a ':' past its drive";
    static const char* const kForeign[] = {"\xE3\x83\x87", "\xC3\xA0", "\x87\x90", "\xFA\x4A",
                                           "\x85\x41",     "\x85\x61", "x\x83"};
    for (const std::string& part : target.parts)
        for (const char* foreign : kForeign)
            if (part.find(foreign) != std::string::npos)
                return "whose name the file layer does not give back as written";
    return nullptr;
}

// ---- The folder as it is ----

struct Entry {
    bool folder = false;
    bool link = false;
    std::string bytes;  // a file's, or where a link leads
    bool operator==(const Entry&) const = default;
};
// Everything under a folder, by host path from it.
using Tree = std::map<std::string, Entry>;

inline Tree TreeOf(const std::string& root) {
    Tree tree;
    std::error_code error;
    const std::filesystem::path top(root);
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        // Each look at an entry on its own: a link to itself cannot be followed, and is listed.
        std::error_code look;
        Entry& entry = tree[it->path().lexically_relative(top).string()];
        entry.link = it->is_symlink(look);
        if (entry.link) {
            entry.bytes = std::filesystem::read_symlink(it->path(), look).string();
            continue;
        }
        entry.folder = it->is_directory(look);
        if (!entry.folder) {
            std::ifstream file(it->path(), std::ios::binary);
            entry.bytes.assign(std::istreambuf_iterator<char>(file), {});
        }
    }
    return tree;
}

// A file's bytes for a trace: a progress file's long lines by their start and their length.
inline std::string ShownBytes(std::string_view bytes) {
    constexpr std::size_t kShown = 72;
    if (bytes.size() <= kShown) return Shown(bytes);
    return Shown(bytes.substr(0, kShown)) + "... (" + std::to_string(bytes.size()) + " bytes)";
}

inline std::string ShownTree(const Tree& tree) {
    std::string shown;
    for (const auto& [path, entry] : tree)
        shown += "    " + Shown(path) +
                 (entry.folder ? "/"
                  : entry.link ? " -> " + Shown(entry.bytes)
                               : " = \"" + ShownBytes(entry.bytes) + "\"") +
                 "\n";
    return shown;
}

inline std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The entry the file layer finds for a host path: the one of that name, else the least in byte
// order of those that differ from it only in the case of ASCII letters (a file replaced under a
// line's spelling takes that spelling).
inline Tree::const_iterator Find(const Tree& tree, const std::string& host) {
    const auto exact = tree.find(host);
    if (exact != tree.end() || host.empty()) return exact;
    const std::string key = Lower(host);
    for (auto it = tree.begin(); it != tree.end(); ++it)
        if (Lower(it->first) == key) return it;
    return tree.end();
}

// Whether `name` is a kept name of `path` ("<path>.<label>-<digits>"), compared as the file
// layer compares host names (ASCII letters without case).
inline bool IsKeptNameOf(const std::string& name, const std::string& path) {
    const std::string lower = Lower(name);
    for (const char* label : kKeepAsideLabels) {
        const std::string prefix = Lower(path) + "." + label + "-";
        if (lower.starts_with(prefix) && lower.size() > prefix.size() &&
            lower.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
            return true;
    }
    return false;
}

// The progress texts the game writes: a first run's, one with the options' settings changed,
// and a played game's (`number` tells two apart). Made once, from a SaveData that read no file.
struct ProgressTexts {
    std::string defaults;
    std::string settings;
    std::string Played(int number) const {
        SaveData& save = Made();
        const SaveProgress kept = save.progress;
        save.progress.money = 1000 + number;
        std::string text = save.SaveFileText();
        save.progress = kept;
        return text;
    }
    // Whether a progress file's bytes hold no game: a first run's defaults, or the settings.
    bool NoGame(const std::string& bytes) const { return bytes == defaults || bytes == settings; }

    static SaveData& Made() {
        static SaveData* save = new SaveData;
        return *save;
    }
};

// Made while the current folder has no data directory: the SaveData reads nothing, and writes
// nothing.
inline const ProgressTexts& Texts() {
    static const ProgressTexts texts = [] {
        ProgressTexts made;
        SaveData& save = ProgressTexts::Made();
        made.defaults = save.SaveFileText();
        const int volume = save.bgmVolume.value;
        save.bgmVolume.SetBoundedValue(volume == 20 ? 30 : 20);
        made.settings = save.SaveFileText();
        save.bgmVolume.SetBoundedValue(volume);
        return made;
    }();
    return texts;
}

// What the faults of the runs reached: by step kind and fault kind, the steps on a directory the
// save accepted whose fault's call came (a failed call or look-up counted, a kill or a power cut
// struck); and of those, the faults of each further kind.
struct Reach {
    std::array<std::array<int, kFaultKinds>, kStepKinds> steps{};
    int cleanUpFails = 0;
    int twoMore = 0;
    int partWay = 0;
    int listingCut = 0;
    int powerKept = 0;  // power cuts whose model went on from an earlier step
    int moved = 0;      // steps after the game's folder moved
    int deep = 0;       // steps in a folder deeper than MAX_PATH
    int refused = 0;    // steps on a directory the save refused
    int newGameKept = 0;
    int newGameReplaced = 0;
    int finishTold = 0;  // finishes that told where they kept a file

    void Add(const Reach& other) {
        for (int k = 0; k < kStepKinds; ++k)
            for (int f = 0; f < kFaultKinds; ++f)
                steps[k][f] += other.steps[k][f];
        cleanUpFails += other.cleanUpFails;
        twoMore += other.twoMore;
        partWay += other.partWay;
        listingCut += other.listingCut;
        powerKept += other.powerKept;
        moved += other.moved;
        deep += other.deep;
        refused += other.refused;
        newGameKept += other.newGameKept;
        newGameReplaced += other.newGameReplaced;
        finishTold += other.finishTold;
    }
};

// ---- Running a case ----

class Runner {
public:
    // Runs cases below `base`, a folder of their own: the game's folder is made inside it.
    Runner(host::HeadlessHost& host, std::string base) : host_(host), base_(std::move(base)) {}

    // Runs the case (the current folder is the game's folder meanwhile, and the one before it
    // again afterwards); empty when every promise held, else what broke and the case's trace.
    std::string Run(const Case& c) {
        const int previous = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Made where no data directory is: read from nothing, written nowhere.
        if (::chdir(base_.c_str()) == 0) Texts();
        Reset(c);
        trace_ = std::string("lines") + (c.deep ? " (deep folder)" : "") + ":\n";
        for (int i = 0; i < 3; ++i)
            trace_ += "  " + std::string(kLineNames[i]) + ": " + Shown(Joined(c.targets[i])) + "\n";
        for (const Planted& planted : c.planted)
            Plant(planted);
        trace_ += "planted:\n" + ShownTree(TreeOf(home_));
        for (std::size_t k = 0; k < c.steps.size() && broken_.empty(); ++k)
            RunStep(c.steps[k], static_cast<int>(k) + 1);
        host_.ClearFileFaults();
        ResetSaveFileRunState();
        if (previous >= 0) {
            if (::fchdir(previous) != 0) Break("could not go back to the folder before");
            ::close(previous);
        }
        return broken_.empty() ? std::string() : broken_ + "\ncase:\n" + trace_;
    }

    const Reach& reach() const { return reach_; }

private:
    // The folder that moves (with the game's folder and the saves beside it), `which` of two.
    std::string Top(int which) const { return base_ + (which == 0 ? "/ha" : "/hb"); }

    void Enter(int which) {
        top_ = which;
        home_ = Top(which) + (deep_ ? "/" + std::string(240, 'd') : std::string());
        if (::chdir((home_ + "/game").c_str()) != 0) Break("could not enter the game's folder");
    }

    void Reset(const Case& c) {
        host_.ClearFileFaults();
        ResetSaveFileRunState();
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(base_, ignored))
            std::filesystem::remove_all(entry.path(), ignored);
        deep_ = c.deep;
        broken_.clear();
        const std::string home = Top(0) + (deep_ ? "/" + std::string(240, 'd') : std::string());
        std::filesystem::create_directories(home + "/game/Data", ignored);
        Enter(0);
        std::ofstream("Data/input.txt", std::ios::binary) << "i,1\r\ni,14\r\n";
        told_.clear();
        saying_.clear();
        targets_ = c.targets;
        dataLine_ = c.dataLine;
        recordGoesOn_ = false;
        movable_ = AllFromCurrentFolder(c);
    }

    // The host path from the home folder that the file layer takes a Windows path for; empty
    // when it is outside the home folder or has none.
    std::string HostOf(const std::string& windows) const {
        std::string host;
        if (windows.empty() || !WindowsPathToHost(windows.c_str(), &host)) return {};
        while (host.size() > 1 && host.back() == '/')
            host.pop_back();
        if (!host.starts_with(home_ + "/")) return {};
        return host.substr(home_.size() + 1);
    }

    // The host paths of the save's files, none when the paths are not usable.
    std::array<std::string, 3> HostsOf(const SavePaths& paths) const {
        if (!paths.Usable()) return {};
        return {HostOf(paths.progress), HostOf(paths.world), HostOf(paths.playerData)};
    }

    std::string PlantedBytes(const Planted& planted) const {
        switch (planted.content) {
            case Content::kDefaults:
                return Texts().defaults;
            case Content::kSettings:
                return Texts().settings;
            case Content::kPlayed:
                return Texts().Played(0);
            case Content::kBytes:
                break;
        }
        return planted.bytes;
    }

    // Puts a planted file, folder or link at its place through the file layer (its names are
    // CP932); one that cannot be made there (a file in the place of its folder) is left out.
    void Plant(const Planted& planted) {
        std::string path = planted.target.up ? ".." : "";
        const std::vector<std::string>& parts = planted.target.parts;
        for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
            path += (path.empty() ? "" : "\\") + parts[k];
            CreateDirectoryA(path.c_str(), nullptr);
        }
        path = Joined(planted.target);
        if (planted.kind == PlantKind::kFolder) {
            CreateDirectoryA(path.c_str(), nullptr);
            return;
        }
        if (planted.kind != PlantKind::kFile) {
            std::string host;
            if (!WindowsPathToHost(path.c_str(), &host)) return;
            const bool itself = planted.kind == PlantKind::kLinkToItself;
            const std::string to = itself ? host : host + ".nowhere";
            if (::symlink(to.c_str(), host.c_str()) != 0) return;
            return;
        }
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return;
        const std::string bytes = PlantedBytes(planted);
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }

    void PutDirectory(const std::array<std::string, 3>& lines) const {
        std::string text = "s,Data/font.png\r\ns,Data/input.txt\r\ns,a\r\ns,b\r\ns,c\r\n";
        text += "s," + lines[0] + "\r\ns," + lines[1] + "\r\ns," + dataLine_ + "\r\ns," + lines[2] +
                "\r\n";
        std::ofstream(kDataDirectoryPath, std::ios::binary) << text;
    }

    static Tree WithoutDirectory(Tree tree) {
        tree.erase(std::string("game/") + kDataDirectoryPath);
        return tree;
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

    // Every plan records what reaches the disk, so that a later step's power cut may drop what
    // no sync made last before it; the record goes on from the plan before while nothing changed
    // the folders outside the file calls since.
    host::FileFaultPlan Plan(const Step* step) const {
        host::FileFaultPlan plan;
        plan.within = Top(top_);
        plan.powerLoss = true;
        plan.keepPowerRecord = recordGoesOn_ && (!step || step->keepPower);
        if (!step) return plan;
        switch (step->fault) {
            case Fault::kNone:
                break;
            case Fault::kLookUp:
                plan.lookUps = step->lookUp.empty() ? std::vector<std::string>(std::begin(kLookUps),
                                                                               std::end(kLookUps))
                                                    : std::vector<std::string>{step->lookUp};
                plan.onlyLookUps = true;
                plan.entriesBeforeFault = step->entries;
                [[fallthrough]];
            case Fault::kFail:
                if (step->fault == Fault::kFail && step->syncOnly)
                    plan.onlyCalls = {"fsync folder"};
                plan.at = step->at;
                plan.error = step->error;
                if (step->then == Then::kCleanUpFails) plan.alsoAt = {step->at + 1};
                if (step->then == Then::kTwoMore) plan.alsoAt = {step->at + 1, step->at + 2};
                if (step->then == Then::kPartWay) {
                    plan.atByte = 1 + step->entries;
                    plan.callInRun = 2;
                }
                break;
            case Fault::kKill:
            case Fault::kPowerCut:
                plan.powerCutAt = step->at;
                break;
        }
        return plan;
    }

    // What a step writes as the file of line `i`: the progress a played game's (so that it reads
    // whole), the others text of their own; handed on in pieces, so that a write can fail part
    // way.
    static std::string NewBytes(int number, int i) {
        if (i == 0) return Texts().Played(number);
        return "step " + std::to_string(number) + " " + kLineNames[i];
    }
    static FileProducer InPieces(const std::string& bytes) {
        return [bytes](const FileChunkSink& sink) {
            const std::size_t half = bytes.size() / 2;
            return sink(std::string_view(bytes).substr(0, half)) &&
                   sink(std::string_view(bytes).substr(half));
        };
    }

    // The files a step replaces: by line, the label each is kept under; absent when not. A new
    // game's progress is what it made (`progress`), and a file replaced without a label may be
    // replaced unkept only when `unkept`.
    struct Replaced {
        std::map<int, std::string> labels;
        std::map<int, std::string> bytes;
        std::set<int> unkept;
    };

    // A step's words reach the player only when it lives to say them: they wait in `saying_`
    // until it ends.
    void Tell(const std::string& kept) {
        if (!kept.empty()) saying_.insert(Lower(HostOf(kept)));
    }
    void Said(bool lived) {
        if (lived) told_.merge(saying_);
        saying_.clear();
    }
    void Tell(const std::vector<KeptFile>& kept) {
        for (const KeptFile& file : kept)
            Tell(file.keptAs);
    }

    void TraceStep(const Step& step, int number) {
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
        if (step.fault == Fault::kLookUp)
            trace_ += " (" + step.lookUp + ", " + std::to_string(step.entries) + " entries)";
        if (step.fault == Fault::kFail || step.fault == Fault::kLookUp)
            trace_ +=
                " errno " + std::to_string(step.error) + kThenNames[static_cast<int>(step.then)];
        if (step.fault == Fault::kPowerCut) trace_ += " state " + std::to_string(step.state);
        if (Plan(&step).keepPowerRecord) trace_ += ", power model of the steps before";
        trace_ += "\n";
    }

    static bool FromRoot(const std::string& line) {
        return !line.empty() &&
               (line[0] == '/' || line[0] == '\\' ||
                (line.size() > 2 && line[1] == ':' && (line[2] == '/' || line[2] == '\\')));
    }

    // Whether every line of the case is from the current folder: a line from the root names the
    // old place once the game's folder moves.
    static bool AllFromCurrentFolder(const Case& c) {
        for (const Step& step : c.steps)
            for (const auto* lines : {&step.lines, &step.finishLines})
                for (const std::string& line : *lines)
                    if (FromRoot(line)) return false;
        return true;
    }

    // Moves the game's folder, with the saves beside it, to the other place.
    void MoveGameFolder() {
        if (!movable_) return;
        std::error_code error;
        std::filesystem::rename(Top(top_), Top(1 - top_), error);
        if (error) return Break("could not move the game's folder: " + error.message());
        Enter(1 - top_);
        recordGoesOn_ = false;
        moved_ = true;
        trace_ += "  the game's folder moved to " + Shown(home_) + "\n";
    }

    // Whether the folder holds a saved game by what the files hold, as the player would say:
    // the world or the player data, a kept copy of any of the three, or progress that is no
    // first run's and no settings alone.
    bool HoldsSavedGame(const Tree& tree, const std::array<std::string, 3>& hosts) const {
        for (const auto& [path, entry] : tree)
            for (const std::string& host : hosts)
                if (!host.empty() && IsKeptNameOf(path, host)) return true;
        for (int i = 0; i < 3; ++i) {
            const auto found = Find(tree, hosts[i]);
            if (found == tree.end() || found->second.folder || found->second.link) continue;
            if (i > 0 || !Texts().NoGame(found->second.bytes)) return true;
        }
        return false;
    }

    void RunStep(const Step& step, int number) {
        TraceStep(step, number);
        moved_ = false;
        if (step.moveBefore) MoveGameFolder();
        if (!broken_.empty()) return;
        PutDirectory(step.lines);
        const Tree before = TreeOf(home_);
        const SavePaths paths = ReadSavePaths();
        const std::array<std::string, 3> hosts = HostsOf(paths);
        Replaced replaced;
        SaveResult result;
        bool told = false;
        const bool savedGame = HoldsSavedGame(before, hosts);
        const bool powerKept = Plan(&step).keepPowerRecord;
        const std::set<std::string> toldBefore = told_;
        setBefore_ = before;
        host_.PlanFileFaults(Plan(&step));
        switch (step.kind) {
            case StepKind::kSave:
                for (int i = 0; i < 3; ++i)
                    if (step.files >> i & 1) {
                        replaced.labels[i] = step.labels[i];
                        replaced.bytes[i] = NewBytes(number, i);
                        if (step.labels[i].empty()) replaced.unkept.insert(i);
                    }
                result = Save(paths, replaced);
                told = true;
                break;
            case StepKind::kNewGame:
                result = NewGame(paths, replaced, number, savedGame);
                told = true;
                break;
            case StepKind::kLoad:
                Load(paths);
                break;
        }
        const std::vector<std::string> seen = host_.FileCallsSeen();
        if (step.fault != Fault::kNone && step.at <= static_cast<int>(seen.size()))
            trace_ += "  the fault's call: " + Shown(seen[step.at - 1]) + "\n";
        const bool reached = step.fault == Fault::kKill || step.fault == Fault::kPowerCut
                                 ? host_.PowerCut()
                                 : step.at <= static_cast<int>(seen.size());
        CountReach(step, paths, reached, powerKept,
                   reached && step.fault == Fault::kLookUp ? seen[step.at - 1] : std::string());
        EndPlan(step);
        Said(!diedNow_);
        if (diedNow_) told = false;
        if (diedNow_ && step.moveAfterDeath) MoveGameFolder();
        // A line the save must refuse whatever else it holds: one that names a folder, or one
        // the file layer would not give back as written.
        if (paths.Usable())
            for (int i = 0; i < 3; ++i)
                if (const char* why = MustRefuse(step.lines[i], targets_[i]))
                    Break("a usable directory took the " + std::string(kLineNames[i]) + " line \"" +
                          Shown(step.lines[i]) + "\", " + why);
        trace_ += "  paths: " + ShownPaths(paths);
        if (told)
            trace_ += ", result step " + std::to_string(static_cast<int>(result.step)) +
                      " file \"" + Shown(result.file) + "\" error " + std::to_string(result.error);
        trace_ += "\n";
        const Tree after = TreeOf(home_);
        untoldMayBe_ = diedNow_;
        if (!paths.Usable()) {
            // The directory is the case's own: a loss of the power may put back the one the
            // model saw first, and with it what earlier steps removed without a sync.
            if (!diedNow_ && WithoutDirectory(after) != WithoutDirectory(before))
                Break("a refused directory changed the folder: before\n" + ShownTree(before) +
                      "after\n" + ShownTree(after));
        } else {
            CheckNamesApart(paths);
            if (told) CheckWholeSet(setBefore_, after, hosts, replaced, &result, false);
        }
        CheckNothingGone(before, after, hosts, replaced, "the step");
        CheckNoFolderMade(before, after, hosts, "the step");
        CheckKeptLast(before, toldBefore, "the step");
        if (!broken_.empty()) {
            trace_ += "  left:\n" + ShownTree(after);
            return;
        }
        // A journal the death left names the set it cut short: its finish tells where it keeps.
        untoldMayBe_ = diedNow_ && Find(after, Lower(hosts[1] + ".saving")) == after.end();
        Finish(step, before, setBefore_, paths, hosts, replaced, told ? &result : nullptr);
    }

    // `lookedUp`: the look-up a look-up fault fell on, as the host saw it.
    void CountReach(const Step& step, const SavePaths& paths, bool reached, bool powerKept,
                    const std::string& lookedUp) {
        if (!paths.Usable()) {
            ++reach_.refused;
            return;
        }
        if (!reached && step.fault != Fault::kNone) return;
        ++reach_.steps[static_cast<int>(step.kind)][static_cast<int>(step.fault)];
        if (moved_) ++reach_.moved;
        if (deep_) ++reach_.deep;
        if (step.fault == Fault::kFail || step.fault == Fault::kLookUp) {
            reach_.cleanUpFails += step.then == Then::kCleanUpFails;
            reach_.twoMore += step.then == Then::kTwoMore;
            reach_.partWay += step.then == Then::kPartWay;
        }
        if ((lookedUp.starts_with("readdir ") || lookedUp.starts_with("listing /")) &&
            step.entries > 0)
            ++reach_.listingCut;
        if (step.fault == Fault::kPowerCut && powerKept) ++reach_.powerKept;
    }

    SaveResult Save(const SavePaths& paths, const Replaced& replaced) {
        const std::array<std::string, 3> all = {paths.progress, paths.world, paths.playerData};
        std::vector<ReplacementFile> files;
        for (const auto& [i, label] : replaced.labels)
            files.push_back({all[i], InPieces(replaced.bytes.at(i)), label});
        const SaveResult result = ReplaceSaveFiles(paths, files);
        Tell(result.kept);
        return result;
    }

    // The program starts (its SaveData reads the progress, finishing a save cut short first),
    // then START: the game's own new game over what is there. Every file is kept unless only a
    // first run's progress or the settings were there (`savedGame`, from what the files hold).
    SaveResult NewGame(const SavePaths& paths, Replaced& replaced, int number, bool savedGame) {
        SaveData save;
        Tell(save.LastFinish().kept);
        // The set's old files are what the start left: a first run's progress is written then.
        setBefore_ = TreeOf(home_);
        NewGameFiles files;
        const std::string world = NewBytes(number, 1);
        const std::string player = NewBytes(number, 2);
        files.world = InPieces(world);
        files.playerData = InPieces(player);
        const SaveResult result = WriteNewGame(save, paths, files, 100, 200);
        Tell(save.LastFinish().kept);
        Tell(result.kept);
        replaced.bytes = {{0, save.SaveFileText()}, {1, world}, {2, player}};
        for (int i = 0; i < 3; ++i) {
            replaced.labels[i] = savedGame ? kLostGameLabel : "";
            if (!savedGame) replaced.unkept.insert(i);
        }
        if (result.KeptAside()) ++(savedGame ? reach_.newGameKept : reach_.newGameReplaced);
        return result;
    }

    // The program starts, then LOAD GAME: the save cut short is finished and the progress read
    // by the game's own SaveData, which sets a damaged progress file aside; the world and the
    // player data are read, and a damaged one set aside as the game sets it aside.
    void Load(const SavePaths& paths) {
        SaveData save;
        Tell(save.LastFinish().kept);
        const SaveFileRead read = save.LoadSaveData(paths);
        Tell(save.LastFinish().kept);
        if (read == SaveFileRead::kNotLooked) return;
        if (read == SaveFileRead::kDamaged) Tell(save.KeepDamagedFileAside());
        for (const std::string& path : {paths.world, paths.playerData}) {
            std::string bytes;
            if (!ReadWhole(path, bytes) || !bytes.starts_with("bad")) continue;
            Tell(KeepFileAside(path, kDamagedLabel));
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
    // model leaves (every change for a kill), and the program starts anew with a new record.
    void EndPlan(const Step& step) {
        const bool kill = step.fault == Fault::kKill;
        diedNow_ = (kill || step.fault == Fault::kPowerCut) && host_.PowerCut();
        recordGoesOn_ = !diedNow_;
        if (diedNow_) {
            const std::vector<host::PowerLossState> states = host_.PowerLossStates();
            const host::PowerLossState& state = states[kill ? 0 : step.state % states.size()];
            if (!state.dropped.empty()) trace_ += "  dropped:\n" + state.dropped;
            host_.PutOnDisk(state);
            ResetSaveFileRunState();
        }
        host_.ClearFileFaults();
    }

    // The host paths (lower case) of the names the save takes for itself: what it writes beside
    // each file, the journal and what the journal is written as; none that is a save file.
    std::set<std::string> Temporaries(const std::array<std::string, 3>& hosts) const {
        std::set<std::string> names;
        if (hosts[1].empty()) return names;
        for (const std::string& file :
             {hosts[0], hosts[1], hosts[2], hosts[1] + ".saving", hosts[1] + ".untold"})
            for (const char* suffix : {"", ".next", ".new", ".copy"})
                names.insert(Lower(file + suffix));
        for (const std::string& file : hosts)
            names.erase(Lower(file));
        return names;
    }

    // Every file the player had is where it was, replaced by the step's own file where it may
    // be replaced unkept, or kept aside under a name that was told (or, in a step that died,
    // under a kept name of its own beside it). Names are compared as the file layer compares
    // them.
    void CheckNothingGone(const Tree& before, const Tree& after,
                          const std::array<std::string, 3>& hosts, const Replaced& replaced,
                          const std::string& when,
                          const std::array<std::string, 3>& finishHosts = {}) {
        std::set<std::string> temporaries = Temporaries(hosts);
        temporaries.merge(Temporaries(finishHosts));
        std::map<std::string, std::string> replacedBy;
        for (int i : replaced.unkept)
            if (!hosts[static_cast<std::size_t>(i)].empty())
                replacedBy[hosts[static_cast<std::size_t>(i)]] = replaced.bytes.at(i);
        const std::string directory = std::string("game/") + kDataDirectoryPath;
        for (const auto& [path, entry] : before) {
            // The directory is the case's own, respelled between steps.
            // Links are the case's own furniture, no data of the player's.
            if (entry.folder || entry.link || temporaries.count(Lower(path)) || path == directory)
                continue;
            const auto now = Find(after, path);
            // What the player had there is where it was, replaced by the step's own file where
            // it may be replaced unkept, or under a kept name that was told.
            const auto holds = [&, &path = path](const Entry& had) {
                if (now != after.end() && now->second == had) return true;
                if (const auto by = replacedBy.find(path);
                    by != replacedBy.end() && now != after.end() && now->second.bytes == by->second)
                    return true;
                for (const auto& [name, other] : after)
                    if (other == had &&
                        (told_.count(Lower(name)) || (untoldMayBe_ && IsKeptNameOf(name, path))))
                        return true;
                return false;
            };
            // The world of a set an earlier run committed is the player's last save: the world
            // before it may have given way to it.
            const auto pending = Find(before, path + ".next");
            const bool world = !path.empty() && (path == hosts[1] || path == finishHosts[1]);
            const bool committed = world && pending != before.end() &&
                                   pending->second.bytes == kPending &&
                                   Find(before, path + ".saving") != before.end();
            if (holds(entry) || (committed && holds(pending->second))) continue;
            Break(when + " lost " + Shown(path) + " (\"" + ShownBytes(entry.bytes) +
                  "\"): before\n" + ShownTree(before) + "after\n" + ShownTree(after));
        }
    }

    // A file kept aside takes a number above every copy kept before under its label, whatever
    // its name (a double-byte character whose second byte is a separator's): the copy kept last
    // is the one with the highest number. Looked at for the names told since `toldBefore`.
    void CheckKeptLast(const Tree& before, const std::set<std::string>& toldBefore,
                       const std::string& when) {
        const auto number = [](const std::string& name, std::size_t from) {
            const std::string digits = name.substr(from);
            return digits.empty() || digits.size() > 9 || digits[0] == '0' ||
                           digits.find_first_not_of("0123456789") != std::string::npos
                       ? -1
                       : std::stoi(digits);
        };
        for (const std::string& kept : told_) {
            const std::size_t dash = kept.rfind('-');
            if (toldBefore.count(kept) || dash == std::string::npos) continue;
            const int own = number(kept, dash + 1);
            for (const auto& [path, entry] : before) {
                const std::string name = Lower(path);
                if (own > 0 && name.size() > dash + 1 &&
                    name.starts_with(kept.substr(0, dash + 1)) && number(name, dash + 1) > own)
                    Break(when + " kept a file as " + Shown(kept) + ", below " + Shown(path) +
                          " kept before");
            }
        }
    }

    void CheckNoFolderMade(const Tree& before, const Tree& after,
                           const std::array<std::string, 3>& hosts, const std::string& when) {
        for (const std::string& host : hosts) {
            if (host.empty()) continue;
            const auto now = Find(after, host);
            const auto then = Find(before, host);
            if (now != after.end() && now->second.folder &&
                (then == before.end() || !then->second.folder))
                Break(when + " made a folder where a save file belongs (" + Shown(host) + ")");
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
            names.push_back({Lower(HostOf(windows)), line, file, kept});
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
        for (const std::string& data :
             {std::string(kDataDirectoryPath), std::string("Data/font.png"),
              std::string("Data/input.txt"), std::string("a"), std::string("b"), std::string("c"),
              dataLine_})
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

    // The finish the next operation starts with, without a fault: under the step's finish lines,
    // or under its own when the directory refuses those (a refused directory changes nothing).
    // It completes, and the step's files are then its old set or its new one.
    void Finish(const Step& step, const Tree& stepBefore, const Tree& setBefore,
                const SavePaths& stepPaths, const std::array<std::string, 3>& stepHosts,
                const Replaced& replaced, const SaveResult* result) {
        PutDirectory(step.finishLines);
        if (step.finishLines != step.lines)
            trace_ += "  finished under " + ShownLines(step.finishLines) + "\n";
        Tree before = TreeOf(home_);
        host_.PlanFileFaults(Plan(nullptr));
        SavePaths paths = ReadSavePaths();
        if (!paths.Usable()) {
            FinishInterruptedSave(paths);
            if (TreeOf(home_) != before)
                Break("a finish under a refused directory changed the folder");
            if (!stepPaths.Usable()) {
                host_.ClearFileFaults();
                recordGoesOn_ = true;
                return;
            }
            trace_ += "  finished under the step's own lines\n";
            PutDirectory(step.lines);
            paths = ReadSavePaths();
        }
        const FinishOutcome outcome = FinishInterruptedSave(paths);
        host_.ClearFileFaults();
        recordGoesOn_ = true;
        const std::set<std::string> toldBefore = told_;
        Tell(outcome.kept);
        Said(true);
        reach_.finishTold += !outcome.kept.empty();
        const Tree after = TreeOf(home_);
        if (!outcome.whole)
            Break(
                "the save is locked for good: a finish after the faults ended did not complete, at "
                "\"" +
                Shown(outcome.apart.empty() ? "" : outcome.apart.front()) + "\" error " +
                std::to_string(outcome.error) + "; the folder:\n" + ShownTree(after));
        CheckNothingGone(stepBefore, after, stepHosts, replaced, "the step and its finish",
                         HostsOf(paths));
        CheckNoFolderMade(before, after, HostsOf(paths), "the finish");
        CheckKeptLast(before, toldBefore, "the finish");
        if (stepPaths.Usable() && broken_.empty())
            CheckWholeSet(setBefore, after, stepHosts, replaced, result, true);
        if (!broken_.empty()) trace_ += "  left:\n" + ShownTree(after);
    }

    // The step's files hold its old set or its new one, whole; the new one when it told that it
    // was committed (at once when it told that it was replaced, after the finish when it told
    // that it was cut short), the old one when it told that it failed before.
    void CheckWholeSet(const Tree& before, const Tree& after,
                       const std::array<std::string, 3>& hosts, const Replaced& replaced,
                       const SaveResult* result, bool finished) {
        if (replaced.bytes.empty()) return;
        bool old = true;
        bool fresh = true;
        std::string shown;
        for (const auto& [i, bytes] : replaced.bytes) {
            const std::string& host = hosts[static_cast<std::size_t>(i)];
            const auto then = Find(before, host);
            const auto now = Find(after, host);
            const bool same =
                (then == before.end() ? now == after.end()
                                      : now != after.end() && now->second == then->second) ||
                (i == 1 && now != after.end() && now->second.bytes == kPending);
            old = old && same;
            fresh =
                fresh && now != after.end() && !now->second.folder && now->second.bytes == bytes;
            shown += "  " + Shown(host) + "\n";
        }
        const std::string when = finished ? " after the finish" : " as the step left them";
        if (!result) {
            if (finished && !old && !fresh)
                Break("the save's files are neither the old set nor the new one" + when + ":\n" +
                      shown);
            return;
        }
        const bool committed = result->KeptAside();
        if (committed && !fresh && (finished || !result->Failed()))
            Break("a save told committed left the old set" + when + ":\n" + shown);
        if (!committed && !old)
            Break("a save told failed before its commit left the new set" + when + ":\n" + shown);
        if (committed && finished && !fresh && !old)
            Break("the save's files are neither the old set nor the new one" + when + ":\n" +
                  shown);
    }

    host::HeadlessHost& host_;
    std::string base_;
    int top_ = 0;
    bool deep_ = false;
    std::string home_;
    std::string trace_;
    std::string broken_;
    // The kept names told so far, as host paths from the home folder in lower case, and those
    // the step runs says.
    std::set<std::string> told_;
    std::set<std::string> saying_;
    std::array<Target, 3> targets_;
    // Whether this step was killed or lost the power, and whether the game's folder moved before
    // it.
    bool diedNow_ = false;
    // Whether a file may lie under a kept name nobody told: the step died after its set was
    // whole, before it could say so (a set cut short is finished, and told, by the next finish).
    bool untoldMayBe_ = false;
    bool moved_ = false;
    // Whether the power-loss record may go on into the next plan: nothing changed the folders
    // outside the file calls since the last one (no death, no move).
    bool recordGoesOn_ = false;
    // The folder before the step's set: before the step, or, for a new game, after the start.
    Tree setBefore_;
    std::string dataLine_ = "d";
    // Whether every line of the case is from the current folder, so that it may be moved.
    bool movable_ = false;
    Reach reach_;
};

// Where a scratch folder for cases goes: in memory where the machine has such a folder (the
// saves sync every file, which a loaded disk makes slow), else /tmp.
inline std::string ScratchBase() {
    std::error_code error;
    return std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : "/tmp";
}

// Which picker reads a case's bytes.
enum class Picker { kStepsFirst, kFirstCases };

// The game's folder below `base`, in the deep layout or not, as the runner makes it.
inline std::string GameFolder(const std::string& base, bool deep) {
    return base + "/ha" + (deep ? "/" + std::string(240, 'd') : std::string()) + "/game";
}

// The game's folder as the file layer gives it (for the lines that spell it whole); made for
// the asking, and left again.
inline std::string CurrentFolderAt(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const int previous = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string current;
    if (::chdir(folder.c_str()) == 0) current = CurrentFolder();
    if (previous >= 0) {
        if (::fchdir(previous) != 0) current.clear();
        ::close(previous);
    }
    return current;
}

// Picks the case the bytes give and runs it below `base`; `reach` (when given) gains what its
// faults reached.
inline std::string CheckSaveCase(std::string_view data, host::HeadlessHost& host,
                                 const std::string& base, Picker picker = Picker::kStepsFirst,
                                 Reach* reach = nullptr) {
    const std::string shallow = CurrentFolderAt(GameFolder(base, false));
    const Case c = picker == Picker::kFirstCases
                       ? PickFirstCase(data, shallow)
                       : PickCase(data, shallow, CurrentFolderAt(GameFolder(base, true)));
    Runner runner(host, base);
    std::string broken = runner.Run(c);
    if (reach) reach->Add(runner.reach());
    return broken;
}

}  // namespace save_case
