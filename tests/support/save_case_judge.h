// The judge of the save's cases (save_case.h runs them): what a step and the finish after it must
// leave on disk, and what they must tell the player. Every verdict is judged from these alone:
// - the files on disk: the case's folder read as a tree before and after each step and finish;
// - the case's own targets: the file it picked for each line, components from the game's folder
//   or from the folder above, resolved by the file layer (WindowsPathToHost), never by the save;
// - the file layer: whether it gives a name back as written (WindowsNameToHost, then
//   HostNameToWindows), and where its folder search cuts a name (a ':');
// - the data directory's format: a name longer than its field is no name;
// - what the player was told, as the screens hear it: the kept files of a save's result
//   (SaveResult::kept) and those that TakeKeptByFinishes gives, each only while the program
//   lives to show it; and whether the directory was refused, a set told committed or failed, and
//   a finish whole, which the player is told too.
// Never from the save's own reading of the directory (ReadSavePaths): where each file must be,
// which names clash, and which line must be refused or taken are the judge's own.
#pragma once

#include <algorithm>
#include <array>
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
#include "game/framework/table_reader.h"
#include "platform/win32/files.h"
#include "tests/support/save_case_grammar.h"

namespace save_case {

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

// A host path as the file layer compares names: ASCII letters without their case.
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
// layer compares host names.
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

// ---- The file layer and the directory's format ----

// The lines of the game's data that the case's directory names besides the save's three (and
// the line of the case's own between the world's and the player data's).
inline constexpr const char* kGameDataLines[] = {"Data/font.png", "Data/input.txt", "a", "b", "c"};

// The longest name a line of the data directory holds: its field's limit.
inline constexpr std::size_t kDirectoryField = 127;

inline bool IsSeparatorByte(char c) {
    return c == '/' || c == '\\';
}

// A Windows path without the drive the layer drops at its start ("C:").
inline std::string_view WithoutDrive(std::string_view path) {
    const bool letter =
        !path.empty() && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return letter && path.size() >= 2 && path[1] == ':' ? path.substr(2) : path;
}

// A path's components as the file layer splits it: at each '\' and '/', the first byte of a
// double-byte character taking the byte after it, whatever that is; empty ones too.
inline std::vector<std::string> LayerComponents(std::string_view path) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (IsLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
            parts.back() += path.substr(i++, 2);
        } else if (IsSeparatorByte(path[i])) {
            parts.emplace_back();
        } else {
            parts.back() += path[i];
        }
    }
    return parts;
}

// Whether the file layer gives a name back byte for byte: the host name it makes of it reads
// back as the same bytes, none of them carried.
inline bool GivenBack(const std::string& name) {
    std::string back;
    return HostNameToWindows(WindowsNameToHost(name.c_str()).c_str(), &back) && back == name;
}

// Why a line of the directory names no file for its own characters, as the directory's format
// and the file layer read them; null when they give no reason. It names a folder when its last
// component is empty, "." or ".." (a separator the layer reads as the second byte of a
// character ends no component).
inline const char* MustRefuse(std::string_view line) {
    if (line.size() > kDirectoryField) return "longer than a name of the data directory may be";
    if (line.size() >= 2 && IsSeparatorByte(line[0]) && IsSeparatorByte(line[1]))
        return "a network path, of which the file layer opens nothing";
    const std::vector<std::string> parts = LayerComponents(WithoutDrive(line));
    const std::string& name = parts.back();
    if (name.empty() || name == "." || name == "..") return "that names a folder";
    for (const std::string& part : parts)
        if (part.find(':') != std::string::npos)
            return "with a ':' past its drive, where the layer's folder search cuts a name";
    for (const std::string& part : parts)
        if (!GivenBack(part)) return "whose name the file layer does not give back as written";
    return nullptr;
}

// Whether a text ends in half a double-byte character: a first byte with none after it.
inline bool EndsInHalfCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsLeadByte(static_cast<unsigned char>(text[i]))) continue;
        if (i + 1 == text.size()) return true;
        ++i;  // its second byte
    }
    return false;
}

// Whether a name of the target ends in half a double-byte character.
inline bool HoldsHalfCharacter(const Target& target) {
    return std::ranges::any_of(target.parts, EndsInHalfCharacter);
}

// The Windows path, from the game's folder, of the file the case picked for a line: its target
// joined plainly. A target that holds half a character names no file by itself: the line that
// completes it (a separator after it, which the layer reads as the character's second byte)
// names the file the layer reads from that line.
inline std::string TargetPath(const Target& target, const std::string& line) {
    return HoldsHalfCharacter(target) ? line : Joined(target);
}

// The host path from `home` that the file layer takes a Windows path for (a relative one from
// the current folder, the game's); empty when it is outside `home` or has none.
inline std::string HostFrom(const std::string& home, const std::string& windows) {
    std::string host;
    if (windows.empty() || !WindowsPathToHost(windows.c_str(), &host)) return {};
    while (host.size() > 1 && host.back() == '/')
        host.pop_back();
    if (!host.starts_with(home + "/")) return {};
    return host.substr(home.size() + 1);
}

// The names the save's files' format takes beside each file (what a file is written as before it
// is put in place in a set or alone, and what a copy was made as), and beside the world file (the
// journal, what the journal is written as, and the note of the kept files no screen has told yet
// with what it is written as).
inline constexpr const char* kBesideEachFile[] = {".next", ".new", ".copy"};
inline constexpr const char* kBesideWorld[] = {".saving",      ".saving.new", ".untold",
                                               ".untold.next", ".untold.new", ".untold.copy"};

// Whether the host paths `a` and `b` (folded) are one, or one lies inside the other.
inline bool Meets(const std::string& a, const std::string& b) {
    const auto inside = [](const std::string& inner, const std::string& outer) {
        return inner.size() > outer.size() && inner.starts_with(outer) &&
               inner[outer.size()] == '/';
    };
    return a == b || inside(a, b) || inside(b, a);
}

// Whether the host path `a` (folded) is a kept name of `file` or lies inside one: "<file>.<label>-"
// and digits, whatever their range.
inline bool MeetsKeptName(const std::string& a, const std::string& file) {
    for (const char* label : kKeepAsideLabels) {
        const std::string start = file + "." + label + "-";
        if (!a.starts_with(start)) continue;
        const std::size_t end = std::min(a.find('/', start.size()), a.size());
        if (end > start.size() && a.find_first_not_of("0123456789", start.size()) >= end)
            return true;
    }
    return false;
}

// Why the save's three files (host paths by line, folded) clash with one another or with the
// game's data (`data`, folded): a file is another's, lies inside one, holds one, or is (or lies
// inside) a name the save takes beside one; or one of its names meets the game's data. Empty
// when nothing clashes.
inline std::string Clash(const std::array<std::string, 3>& files,
                         const std::vector<std::string>& data) {
    const auto beside = [&files](int j) {
        std::vector<std::string> names;
        for (const char* suffix : kBesideEachFile)
            names.push_back(files[j] + suffix);
        if (j == 1)
            for (const char* suffix : kBesideWorld)
                names.push_back(files[j] + suffix);
        return names;
    };
    for (int i = 0; i < 3; ++i) {
        const std::string line =
            std::string("the ") + kLineNames[i] + " file \"" + Shown(files[i]) + "\"";
        if (files[i].empty()) return line + " is outside the case's folder";
        for (int j = 0; j < 3; ++j) {
            if (j == i) continue;
            const std::string other = std::string(" of the ") + kLineNames[j] + " file";
            if (Meets(files[i], files[j])) return line + " meets the file" + other;
            for (const std::string& name : beside(j))
                if (Meets(files[i], name)) return line + " meets \"" + Shown(name) + "\"" + other;
            if (MeetsKeptName(files[i], files[j])) return line + " meets a kept name" + other;
        }
        std::vector<std::string> own = beside(i);
        own.push_back(files[i]);
        for (const std::string& game : data) {
            for (const std::string& name : own)
                if (Meets(name, game))
                    return line + ": \"" + Shown(name) + "\" meets the game's data \"" +
                           Shown(game) + "\"";
            if (MeetsKeptName(game, files[i]))
                return line + ": the game's data \"" + Shown(game) + "\" is a kept name of it";
        }
    }
    return {};
}

// The files a journal on disk in `tree` beside the world file (`files[1]`) commits, by line: the
// "<file>.next" that it names (resolved by the file layer) and that the tree holds. The set is
// the player's last save: the finish puts each in place.
inline std::map<int, Entry> CommittedNext(const Tree& tree, const std::array<std::string, 3>& files,
                                          const std::string& home) {
    std::map<int, Entry> committed;
    if (files[1].empty()) return committed;
    const auto journal = Find(tree, files[1] + ".saving");
    if (journal == tree.end() || journal->second.folder || journal->second.link) return committed;
    const std::string& names = journal->second.bytes;
    for (std::size_t from = 0, end; (end = names.find('\n', from)) != std::string::npos;
         from = end + 1) {
        const std::string host = Lower(HostFrom(home, names.substr(from, end - from)));
        for (int i = 0; i < 3; ++i) {
            const auto next = Find(tree, files[i] + ".next");
            if (!files[i].empty() && host == Lower(files[i] + ".next") && next != tree.end() &&
                !next->second.folder && !next->second.link)
                committed[i] = next->second;
        }
    }
    return committed;
}

// What a step writes as the case knows it: by line, the bytes it writes and the label each
// replaced file is kept under; absent when the line's file is not written. A file replaced
// without a label may be replaced unkept only when `unkept`.
struct Replaced {
    std::map<int, std::string> labels;
    std::map<int, std::string> bytes;
    std::set<int> unkept;
};

// ---- The judge ----

// What the player was told and what broke, over one case; the checks of each step and finish.
class Judge {
public:
    void Reset(const std::string& home) {
        home_ = home;
        broken_.clear();
        told_.clear();
        toldByFinishes_.clear();
        untold_ = Untold::kNone;
        journalNamed_.clear();
    }
    // The folder that holds the game's folder, once it moved.
    void MovedTo(const std::string& home) { home_ = home; }
    const std::string& home() const { return home_; }

    void Break(const std::string& what) { broken_ += (broken_.empty() ? "" : "\n") + what; }
    const std::string& broken() const { return broken_; }

    // The host paths (from the home folder) of the files the case picked for the lines.
    std::array<std::string, 3> Files(const std::array<Target, 3>& targets,
                                     const std::array<std::string, 3>& lines) const {
        std::array<std::string, 3> files;
        for (int i = 0; i < 3; ++i)
            files[i] = HostFrom(home_, TargetPath(targets[i], lines[i]));
        return files;
    }

    // The directory's verdict on three lines: refused exactly when a line must be, for its own
    // characters or for a clash of the files the case picked (`usable`: the save took them).
    void CheckLines(const std::array<Target, 3>& targets, const std::array<std::string, 3>& lines,
                    const std::string& dataLine, bool usable, const std::string& when) {
        for (int i = 0; i < 3; ++i)
            if (const char* why = MustRefuse(lines[i])) {
                if (usable)
                    Break(when + " took the " + kLineNames[i] + " line \"" + Shown(lines[i]) +
                          "\", " + why);
                return;
            }
        // The directory's reader takes the byte after a first byte as its second whatever it is:
        // a line of the game's data that ends in half a character runs on into the player data
        // line after it, which is then no line of its own.
        if (EndsInHalfCharacter(dataLine)) {
            if (usable)
                Break(when + " took a player data line that the line of the game's data \"" +
                      Shown(dataLine) + "\", ending in half a character, runs into");
            return;
        }
        std::array<std::string, 3> files = Files(targets, lines);
        for (std::string& file : files)
            file = Lower(file);
        std::vector<std::string> data = {Lower(HostFrom(home_, kDataDirectoryPath)),
                                         Lower(HostFrom(home_, dataLine))};
        for (const char* line : kGameDataLines)
            data.push_back(Lower(HostFrom(home_, line)));
        const std::string clash = Clash(files, data);
        if (usable && !clash.empty()) Break(when + " took lines whose files clash: " + clash);
        if (!usable && clash.empty())
            Break(when +
                  " refused lines it must take: each names a file the layer gives back as "
                  "written, and none clashes");
    }

    // ---- What the player was told ----

    // The kept files a save's result tells (a screen shows SaveResult::kept), or that a load
    // tells where it set a damaged file aside.
    void ToldBySave(const std::vector<KeptFile>& kept) {
        for (const KeptFile& file : kept)
            Told(file);
    }
    // The kept files a screen takes from the finishes (TakeKeptByFinishes): each at most once in
    // a run of the program, whatever finish finds it again.
    void ToldByFinishes(const std::vector<KeptFile>& kept, const std::string& when) {
        for (const KeptFile& file : kept) {
            const std::string name = Told(file);
            if (!toldByFinishes_.insert(name).second)
                Break(when + " told again that " + Shown(file.path) + " is kept as " +
                      Shown(file.keptAs) + ", which a finish told before in this run");
        }
    }
    // The program died: a new run starts, whose finishes may find again what the last one told.
    void NewRun() { toldByFinishes_.clear(); }
    // The kept names told so far (host paths from the home folder, folded).
    std::set<std::string> ToldNames() const {
        std::set<std::string> names;
        for (const auto& [name, path] : told_)
            names.insert(name);
        return names;
    }

    // How a file the player had may lie under a kept name nobody told: not at all; after a step
    // that died, under any kept name of its own (the screens that tell come after the death); or
    // after the finish of such a step, under a kept name of its own that no journal names, on
    // disk before the step or left by the death: a keeping that died with its step before it
    // could say so, or one moved back at once without a sync whose move back the power lost.
    // What a journal names, its finish tells.
    enum class Untold { kNone, kDied, kDiedUnjournalled };
    void UntoldMay(Untold untold, const Tree& stepBefore, const Tree& stepAfter,
                   const std::array<std::string, 3>& files) {
        untold_ = untold;
        journalNamed_.clear();
        if (files[1].empty()) return;
        for (const Tree* tree : {&stepBefore, &stepAfter}) {
            const auto journal = Find(*tree, files[1] + ".saving");
            if (journal == tree->end()) continue;
            const std::string& names = journal->second.bytes;
            for (std::size_t from = 0, end; (end = names.find('\n', from)) != std::string::npos;
                 from = end + 1)
                journalNamed_.insert(Lower(HostFrom(home_, names.substr(from, end - from))));
        }
    }

    // ---- What the files hold ----

    // Whether the folder holds a saved game by what the files hold, as the player would say:
    // the world or the player data, a kept copy of any of the three, or progress that is no
    // first run's and no settings alone.
    static bool HoldsSavedGame(const Tree& tree, const std::array<std::string, 3>& files) {
        for (const auto& [path, entry] : tree)
            for (const std::string& file : files)
                if (!file.empty() && IsKeptNameOf(path, file)) return true;
        for (int i = 0; i < 3; ++i) {
            const auto found = Find(tree, files[i]);
            if (found == tree.end() || found->second.folder || found->second.link) continue;
            if (i > 0 || !Texts().NoGame(found->second.bytes)) return true;
        }
        return false;
    }

    // Every file the player had is where it was, replaced by the step's own file where it may
    // be replaced unkept, given way to the set a journal on disk committed, or kept aside under
    // the very name that was told for it (or, after a death, under a kept name of its own as
    // Untold says, or back at the file a told keeping took it from). Names are compared as the
    // file layer compares them.
    void CheckNothingGone(const Tree& before, const Tree& after,
                          const std::array<std::string, 3>& files, const Replaced& replaced,
                          const std::string& when,
                          const std::array<std::string, 3>& finishFiles = {}) {
        std::set<std::string> temporaries = Temporaries(files);
        temporaries.merge(Temporaries(finishFiles));
        std::map<std::string, std::string> replacedBy;
        for (int i : replaced.unkept)
            if (!files[static_cast<std::size_t>(i)].empty())
                replacedBy[Lower(files[static_cast<std::size_t>(i)])] = replaced.bytes.at(i);
        std::map<std::string, Entry> committed;
        for (const auto* named : {&files, &finishFiles})
            for (const auto& [i, next] : CommittedNext(before, *named, home_))
                committed[Lower((*named)[static_cast<std::size_t>(i)])] = next;
        const std::string directory = std::string("game/") + kDataDirectoryPath;
        for (const auto& [path, entry] : before) {
            // The directory is the case's own, respelled between steps.
            // Links are the case's own furniture, no data of the player's.
            if (entry.folder || entry.link || temporaries.count(Lower(path)) || path == directory)
                continue;
            const auto now = Find(after, path);
            const auto holds = [&, &path = path](const Entry& had) {
                if (now != after.end() && now->second == had) return true;
                if (const auto by = replacedBy.find(Lower(path));
                    by != replacedBy.end() && now != after.end() && now->second.bytes == by->second)
                    return true;
                return KeptAsTold(path, had, after);
            };
            const auto next = committed.find(Lower(path));
            if (holds(entry) || (next != committed.end() && holds(next->second))) continue;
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
        for (const std::string& kept : ToldNames()) {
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
                           const std::array<std::string, 3>& files, const std::string& when) {
        for (const std::string& file : files) {
            if (file.empty()) continue;
            const auto now = Find(after, file);
            const auto then = Find(before, file);
            if (now != after.end() && now->second.folder &&
                (then == before.end() || !then->second.folder))
                Break(when + " made a folder where a save file belongs (" + Shown(file) + ")");
        }
    }

    // The step's files hold its old set or its new one, whole; the new one when it told that it
    // was committed (at once when it told that it was replaced, after the finish when it told
    // that it was cut short), the old one when it told that it failed before. The old set is what
    // the files held before, or the set a journal on disk then committed, which a finish puts in
    // place.
    void CheckWholeSet(const Tree& before, const Tree& after,
                       const std::array<std::string, 3>& files, const Replaced& replaced,
                       const SaveResult* result, bool finished) {
        if (replaced.bytes.empty()) return;
        const std::map<int, Entry> committed = CommittedNext(before, files, home_);
        bool old = true;
        bool fresh = true;
        std::string shown;
        for (const auto& [i, bytes] : replaced.bytes) {
            const std::string& file = files[static_cast<std::size_t>(i)];
            const auto then = Find(before, file);
            const auto now = Find(after, file);
            const auto next = committed.find(i);
            // A death may leave an old file under a kept name of its own: a keeping moved back
            // at once, its folder's sync having failed, and the move back lost with the power.
            const bool same =
                (then == before.end() ? now == after.end()
                                      : now != after.end() && now->second == then->second) ||
                (next != committed.end() && now != after.end() && now->second == next->second) ||
                (then != before.end() && now == after.end() &&
                 KeptUntold(file, then->second, after));
            old = old && same;
            fresh =
                fresh && now != after.end() && !now->second.folder && now->second.bytes == bytes;
            shown += "  " + Shown(file) + "\n";
        }
        const std::string when = finished ? " after the finish" : " as the step left them";
        if (!result) {
            if (finished && !old && !fresh)
                Break("the save's files are neither the old set nor the new one" + when + ":\n" +
                      shown);
            return;
        }
        const bool committedNow = result->KeptAside();
        if (committedNow && !fresh && (finished || !result->Failed()))
            Break("a save told committed left the old set" + when + ":\n" + shown);
        if (!committedNow && !old)
            Break("a save told failed before its commit left the new set" + when + ":\n" + shown);
        if (committedNow && finished && !fresh && !old)
            Break("the save's files are neither the old set nor the new one" + when + ":\n" +
                  shown);
    }

private:
    // Notes a kept file told, by the host paths of its kept name and of the file it was kept
    // from; the kept name's.
    std::string Told(const KeptFile& file) {
        std::string name = Lower(HostFrom(home_, file.keptAs));
        told_[name] = Lower(HostFrom(home_, file.path));
        return name;
    }

    // Whether what the file at `path` had is at a kept name told for that very file, or (as
    // Untold says) at an untold kept name of its own. After a death, a file at a told kept name
    // may be back at the file it was kept from: a keeping whose folder's sync failed and whose
    // move back failed too is told where the file lies, and the power may take the move away.
    bool KeptAsTold(const std::string& path, const Entry& had, const Tree& after) const {
        for (const auto& [name, from] : told_) {
            if (const auto at = Find(after, name);
                from == Lower(path) && at != after.end() && at->second == had)
                return true;
            if (untold_ == Untold::kNone || name != Lower(path)) continue;
            if (const auto back = Find(after, from); back != after.end() && back->second == had)
                return true;
        }
        return KeptUntold(path, had, after);
    }
    // Whether what the file at `path` had is, as Untold says, at an untold kept name of its own.
    bool KeptUntold(const std::string& path, const Entry& had, const Tree& after) const {
        if (untold_ == Untold::kNone) return false;
        for (const auto& [name, other] : after)
            if (other == had && IsKeptNameOf(name, path) &&
                (untold_ == Untold::kDied || !journalNamed_.count(Lower(name))))
                return true;
        return false;
    }

    // The host paths (folded) of the names the save takes for itself beside the files; none
    // that is a save file.
    static std::set<std::string> Temporaries(const std::array<std::string, 3>& files) {
        std::set<std::string> names;
        if (files[1].empty()) return names;
        for (const std::string& file :
             {files[0], files[1], files[2], files[1] + ".saving", files[1] + ".untold"})
            for (const char* suffix : {"", ".next", ".new", ".copy"})
                names.insert(Lower(file + suffix));
        for (const std::string& file : files)
            names.erase(Lower(file));
        return names;
    }

    std::string home_;
    std::string broken_;
    // The kept names told so far, by host path from the home folder (folded), each with the file
    // it was told to be kept from; and those that the finishes told in this run of the program.
    std::map<std::string, std::string> told_;
    std::set<std::string> toldByFinishes_;
    Untold untold_ = Untold::kNone;
    // The names a journal on disk before the step named (host paths, folded).
    std::set<std::string> journalNamed_;
};

}  // namespace save_case
