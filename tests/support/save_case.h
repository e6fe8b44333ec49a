// Cases of the save picked from a byte string, run on a real folder, and checked against what
// the save promises the player. A case is a few saves, loads and new games, each with at most
// one fault (a call or a look-up that fails, perhaps with its clean-up after it or part way
// through a read or a write, a listing cut after some entry, a kill, or the power cut in one of
// the states the host's model gives, that model kept from the steps before so that a sync that
// failed then can lose its change now), and the game's folder perhaps moved with its saves
// between two steps; the three lines of the data directory spelled many ways (`/` and `\`,
// letter case, `.` and `..`, a trailing separator, double-byte names whose second byte is 0x5C,
// names the file layer does not give back as written, names near the host's length limit, a
// drive, the whole current folder, lines above the current folder) and named after one another;
// and what is there before (files, a first run's progress, the options' settings, a played
// game's progress, kept copies in any letter case, what an earlier run left beside the files,
// links, entries that cannot be looked at).
//
// The bytes pick the steps and their faults first, and the names after them, so that a short
// input still picks faults. Loads and new games go through the game's own reading and writing of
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

namespace save_case {

// The input, a byte at a time, so that every string is a case. Once it ends: zeros, or (`goesOn`)
// the bytes of a generator seeded by the whole input, so that a short input, which a fuzzer
// starting from nothing makes for a long while, is a whole case of its own.
class Bytes {
public:
    explicit Bytes(std::string_view data, bool goesOn = false) : data_(data), goesOn_(goesOn) {
        for (unsigned char c : data)
            state_ = (state_ ^ c) * 0x100000001B3ull;
    }
    unsigned Next() {
        if (at_ < data_.size()) return static_cast<unsigned char>(data_[at_++]);
        if (!goesOn_) return 0;
        // splitmix64
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<unsigned>((z ^ (z >> 31)) & 0xFF);
    }
    unsigned Below(unsigned n) { return Next() % n; }
    // True for one byte in `n` (never for the zeros past the end).
    bool OneIn(unsigned n) { return Below(n) == n - 1; }

private:
    std::string_view data_;
    bool goesOn_;
    std::uint64_t state_ = 0xCBF29CE484222325ull;
    std::size_t at_ = 0;
};

// CP932 names whose second byte is 0x5C, the byte of '\': ソ, 表, 能.
inline constexpr const char* kSo = "\x83\x5C";
inline constexpr const char* kHyou = "\x95\x5C";
inline constexpr const char* kNou = "\x94\x5C";

inline bool IsLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The directory's save lines: progress, world, player data.
inline constexpr int kLines[] = {kProgressFileLine, kWorldFileLine, kPlayerDataFileLine};
inline constexpr const char* kLineNames[] = {"progress", "world", "player data"};

// A file by its components from the game's folder (the current one), or from the folder that
// holds it (`up`: a line reaches it through "..").
struct Target {
    bool up = false;
    std::vector<std::string> parts;
    bool operator==(const Target&) const = default;
};

enum class Fault { kNone, kFail, kLookUp, kKill, kPowerCut };
inline constexpr int kFaultKinds = 5;
inline constexpr const char* kFaultNames[] = {"none", "a failed call", "a failed look-up", "a kill",
                                              "a power cut"};
inline constexpr const char* kLookUps[] = {"fstat",           "stat",   "opendir", "readdir",
                                           "listing opendir", "listing"};
inline constexpr int kErrors[] = {EIO, ENOSPC, EACCES};

// How a failed call goes on: alone, followed by the failure of the next call (its clean-up's),
// two more calls failing after it, or part way (a read that stops at a byte and fails after, a
// write whose later piece fails).
enum class Then { kAlone, kCleanUpFails, kTwoMore, kPartWay };
inline constexpr const char* kThenNames[] = {"", ", and its clean-up's", ", and two more",
                                             ", part way"};

enum class StepKind { kSave, kLoad, kNewGame };
inline constexpr int kStepKinds = 3;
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
    int entries = 0;  // a listing's entries before it fails
    Then then = Then::kAlone;
    unsigned state = 0;  // which of the power-loss states
    // The power-loss model goes on from the step before (when nothing came between).
    bool keepPower = false;
    // The game's folder, with the saves beside it, is moved before the step, and (when the step
    // dies) between the death and the finish after it.
    bool moveBefore = false;
    bool moveAfterDeath = false;
    // A failed call falls on the at-th folder sync.
    bool syncOnly = false;
};

// What a planted file holds: its bytes, or the progress of a first run, of the options'
// settings alone, or of a played game.
enum class Content { kBytes, kDefaults, kSettings, kPlayed };
enum class PlantKind { kFile, kFolder, kLinkToNothing, kLinkToItself };

struct Planted {
    Target target;
    PlantKind kind = PlantKind::kFile;
    std::string bytes;
    Content content = Content::kBytes;
};

struct Case {
    // The game's folder lies below a folder whose name makes its path longer than MAX_PATH.
    bool deep = false;
    // Nothing of a game is planted: at most a first run's progress or the settings.
    bool fresh = false;
    // No world nor player data is planted: at most a progress file (a played game's too) and a
    // kept copy beside the files, which a new game takes for a saved game.
    bool alone = false;
    // The line of the game's data between the world's and the player data's.
    std::string dataLine = "d";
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

// The target as a Windows path from the game's folder.
inline std::string Joined(const Target& target, char separator = '\\') {
    std::string path = target.up ? std::string("..") : std::string();
    for (const std::string& part : target.parts)
        path += (path.empty() ? "" : std::string(1, separator)) + part;
    return path;
}

// ---- Picking a case ----

// The names a target is made of. The first grammar is the one the cases found before the
// second was made were picked from: they keep their meaning.
struct Grammar {
    std::vector<Target> folders;
    std::vector<std::string> names;
    std::vector<std::string> suffixes;
    unsigned madeFromWays;  // how many ways TargetFrom knows
    // One target in this many is made from another's; one spelling in this many ends in a
    // separator.
    unsigned fromOther;
    unsigned trailing;
    // Names picked once in `rareOdds` instead of `names` (none: `names` only).
    std::vector<std::string> rareNames;
    unsigned rareOdds = 0;
};

inline const Grammar& FirstGrammar() {
    static const Grammar grammar = {
        {{false, {"Save"}},
         {false, {"Save", "Sub"}},
         {false, {}},
         {false, {kSo}},
         {false, {"Data"}}},
        {"save.dat", "world.txt", "player.txt", kHyou, std::string("a") + kNou, kSo, "x\x83", "d"},
        {".next", ".saving", ".new", ".copy", ".damaged-1", ".old-2", ".unreadable-10",
         ".damaged-01"},
        5,
        2,
        8,
        {}};
    return grammar;
}

// A name of `count` half-width katakana (one byte in CP932, three on the host) and ".dat".
inline std::string KatakanaName(int count) {
    return std::string(static_cast<std::size_t>(count), '\xB1') + ".dat";
}

inline const Grammar& WideGrammar() {
    static const Grammar grammar = {
        {{false, {"Save"}},
         {false, {"Save", "Sub"}},
         {false, {}},
         {false, {kSo}},
         {false, {"Data"}},
         {true, {"Saves"}},
         {true, {}},
         {false, {"Save"}}},
        {"save.dat", "world.txt", "player.txt", kHyou, std::string("a") + kNou, kSo, "d",
         KatakanaName(77), "\x81\xE0.dat", "\x87\x54", "q?.dat", "s*.dat"},
        {".next", ".saving", ".new", ".copy", ".damaged-1", ".old-2", ".unreadable-10",
         ".damaged-01", ".OLD-3", ".saving.new"},
        7,
        5,
        24,
        {"x\x83",
         // UTF-8, as an editor may save the directory: the layer makes these under other names.
         "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.dat", "\xC3\xA0.dat",
         // A character with two codes, and its other one; a pair that is no character.
         "\x87\x90.dat", "\x81\xE0.dat", "\xFA\x4A", "\x87\x54",
         "\x85\x41"
         "b",
         // Characters of the platform's search: a stream's, and the wildcards.
         "a:b.dat",
         // Near the host's 255 bytes: the file and ".next" fit, the kept names do or do not.
         KatakanaName(82), KatakanaName(80)},
        10};
    return grammar;
}

inline Target BaseTarget(Bytes& in, int line, const Grammar& grammar) {
    Target target = grammar.folders[in.Below(static_cast<unsigned>(grammar.folders.size()))];
    const std::vector<std::string>& names = !grammar.rareNames.empty() && in.OneIn(grammar.rareOdds)
                                                ? grammar.rareNames
                                                : grammar.names;
    const auto count = static_cast<unsigned>(names.size());
    target.parts.push_back(names[(in.Below(count) + static_cast<unsigned>(line)) % count]);
    return target;
}

// The name the layer takes for the same file and the case may not: the other code of a
// character with two, a pair's second letter in the other case, or ASCII letters in the other.
inline std::string Twin(const std::string& name) {
    static const std::pair<const char*, const char*> kTwins[] = {
        {"\x87\x90", "\x81\xE0"}, {"\xFA\x4A", "\x87\x54"}, {"\x85\x41", "\x85\x61"}};
    std::string twin = name;
    for (const auto& [one, other] : kTwins) {
        if (const std::size_t at = twin.find(one); at != std::string::npos)
            return twin.replace(at, 2, other);
        if (const std::size_t at = twin.find(other); at != std::string::npos)
            return twin.replace(at, 2, one);
    }
    for (std::size_t i = 0; i < twin.size(); ++i) {
        if (IsLeadByte(static_cast<unsigned char>(twin[i]))) {
            ++i;
        } else if (twin[i] >= 'a' && twin[i] <= 'z') {
            twin[i] = static_cast<char>(twin[i] - 'a' + 'A');
        }
    }
    return twin;
}

// A target made from another's: the same file, one inside it, a name the save takes beside it,
// the folder that holds it, another file beside it, or (the wide grammar) its twin, or the same
// file reached from the folder above.
inline Target TargetFrom(Bytes& in, const Target& other, const Grammar& grammar) {
    Target target = other;
    std::vector<std::string>& parts = target.parts;
    switch (in.Below(grammar.madeFromWays)) {
        case 0:
            break;
        case 1:
            parts.push_back(in.OneIn(2) ? kSo : "in.txt");
            break;
        case 2:
            parts.back() +=
                grammar.suffixes[in.Below(static_cast<unsigned>(grammar.suffixes.size()))];
            break;
        case 3:
            if (parts.size() > 1) parts.pop_back();
            break;
        case 5:
            parts.back() = Twin(parts.back());
            break;
        case 6:
            if (!target.up) {
                target.up = true;
                parts.insert(parts.begin(), "game");
            }
            break;
        default:
            parts.back() = in.OneIn(2) ? "other.txt" : std::string("o") + kSo;
            break;
    }
    return target;
}

// Spells a target as a line of the directory may: each separator `/` or `\`, letters in either
// case, `.` and `Nope\..` between components, a trailing separator, and from the current folder,
// `.\`, a drive (`C:save.dat` is from the current folder too) or the whole current folder.
inline std::string Spelled(Bytes& in, const Target& target, const std::string& current,
                           unsigned trailing) {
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
    if (target.up) line += std::string("..") + separator();
    const std::vector<std::string>& parts = target.parts;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) line += separator();
        if (in.OneIn(8)) line += std::string(".") + separator();
        if (in.OneIn(10)) line += std::string("Nope") + separator() + ".." + separator();
        const bool flip = in.OneIn(3);
        const std::string& part = parts[k];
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
    if (in.OneIn(trailing)) line += separator();
    return line;
}

inline std::array<std::string, 3> SpelledLines(Bytes& in, const Case& c, const std::string& current,
                                               const Grammar& grammar) {
    std::array<std::string, 3> lines;
    for (int i = 0; i < 3; ++i)
        lines[i] = Spelled(in, c.targets[i], current, grammar.trailing);
    return lines;
}

inline constexpr const char* kLabels[] = {kDamagedLabel, kLostGameLabel, kUnreadableLabel};

// The three targets: built in order, each from an earlier one or anew, then dealt to the lines.
inline void PickTargets(Bytes& in, Case& c, const Grammar& grammar) {
    std::array<Target, 3> built;
    for (int i = 0; i < 3; ++i)
        built[i] = i > 0 && in.OneIn(grammar.fromOther)
                       ? TargetFrom(in, built[in.Below(i)], grammar)
                       : BaseTarget(in, i, grammar);
    static const int kOrders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1},
                                      {0, 2, 1}, {1, 0, 2}, {2, 1, 0}};
    const int* order = kOrders[in.Below(6)];
    for (int i = 0; i < 3; ++i)
        c.targets[i] = built[order[i]];
}

inline Target Beside(const Target& target, const std::string& suffix) {
    Target beside = target;
    beside.parts.back() += suffix;
    return beside;
}

// The case the bytes gave before the steps and faults were picked first: the found cases of
// that time keep the case they were found as.
inline Case PickFirstCase(std::string_view data, const std::string& current) {
    Bytes in(data);
    Case c;
    const Grammar& grammar = FirstGrammar();
    PickTargets(in, c, grammar);
    for (int i = 0; i < 3; ++i) {
        const std::string line = kLineNames[i];
        switch (in.Below(6)) {
            case 2:
            case 3:
                c.planted.push_back({c.targets[i], PlantKind::kFile, "old " + line});
                break;
            case 4:
                c.planted.push_back({c.targets[i], PlantKind::kFile, "bad " + line});
                break;
            case 5: {
                c.planted.push_back({c.targets[i], PlantKind::kFolder, {}});
                Target inside = c.targets[i];
                inside.parts.push_back("in.txt");
                c.planted.push_back({inside, PlantKind::kFile, "in " + line});
                break;
            }
            default:
                break;
        }
    }
    static const char* const kNumbers[] = {"1", "2", "7", "999999999"};
    for (unsigned k = in.Below(4); k > 0; --k) {
        const int i = static_cast<int>(in.Below(3));
        const std::string name =
            std::string(".") + kLabels[in.Below(3)] + "-" + kNumbers[in.Below(4)];
        c.planted.push_back({Beside(c.targets[i], name), PlantKind::kFile,
                             "kept " + std::string(kLineNames[i]) + name});
    }
    std::array<std::string, 3> lines = SpelledLines(in, c, current, grammar);
    for (unsigned k = 1 + in.Below(4); k > 0; --k) {
        Step& step = c.steps.emplace_back();
        step.kind = static_cast<StepKind>(in.Below(3));
        const std::array<std::string, 3> respelled = SpelledLines(in, c, current, grammar);
        if (in.OneIn(3)) lines = respelled;
        step.lines = lines;
        const std::array<std::string, 3> finishSpelling = SpelledLines(in, c, current, grammar);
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

// One step's kind and fault, from the bytes that come first.
inline Step PickStep(Bytes& in) {
    Step step;
    step.kind = static_cast<StepKind>(in.Below(kStepKinds));
    // Four steps in five carry a fault.
    const unsigned fault = in.Below(10);
    step.fault = fault < 2 ? Fault::kNone : static_cast<Fault>(1 + (fault - 2) / 2);
    // About as many calls as a step of its kind counts without a fault (a load and a new game
    // start the program, which finishes a save cut short and reads the progress first).
    // A look-up fault counts only the look-ups it names: a dozen or so of the commonest in a
    // step, one or two of the others.
    static constexpr unsigned kCalls[kStepKinds] = {40, 56, 84};
    const unsigned calls = step.fault != Fault::kLookUp ? kCalls[static_cast<int>(step.kind)]
                           : in.OneIn(2)                ? 12
                                                        : 2;
    step.at = 1 + static_cast<int>(in.Below(calls));
    step.error = kErrors[in.Below(3)];
    // Whichever look-up comes (empty: every kind is counted), a folder search's, or one in
    // particular.
    static const char* const kSearch[] = {"", "opendir", "readdir"};
    const unsigned lookUp = in.Below(4);
    step.lookUp = lookUp < 3 ? kSearch[lookUp]
                             : kLookUps[in.Below(static_cast<unsigned>(std::size(kLookUps)))];
    // A failed call may be a folder's sync in particular, whose loss a later cut shows.
    step.syncOnly = in.OneIn(4);
    if (step.fault == Fault::kFail && step.syncOnly) step.at = 1 + step.at % 6;
    step.entries = static_cast<int>(in.Below(6));
    step.then = static_cast<Then>(in.Below(4));
    step.state = in.Next();
    step.keepPower = in.OneIn(2);
    step.moveBefore = in.OneIn(6);
    step.moveAfterDeath = in.OneIn(3);
    step.files = 1 + in.Below(7);
    for (std::string& label : step.labels) {
        const unsigned pick = in.Below(6);
        label = pick < 3 ? "" : kLabels[pick - 3];
    }
    return step;
}

// What is planted for a save line: nothing, its file (for the progress line a first run's, the
// settings', a played game's or a damaged one), a folder in its place with a file inside, or a
// link to nothing or to itself (an entry that cannot be looked at) at its name.
inline void PickPlantedFile(Bytes& in, const Target& target, int i, Case& c) {
    const std::string line = kLineNames[i];
    switch (in.Below(9)) {
        case 2:
        case 3:
        case 4: {
            Planted planted{target, PlantKind::kFile, "old " + line};
            if (i == 0) planted.content = static_cast<Content>(1 + in.Below(3));
            c.planted.push_back(planted);
            break;
        }
        case 5:
            c.planted.push_back({target, PlantKind::kFile, "bad " + line});
            break;
        case 6: {
            c.planted.push_back({target, PlantKind::kFolder, {}});
            Target inside = target;
            inside.parts.push_back("in.txt");
            c.planted.push_back({inside, PlantKind::kFile, "in " + line});
            break;
        }
        case 7:
            c.planted.push_back({target, PlantKind::kLinkToNothing, {}});
            break;
        case 8:
            c.planted.push_back({target, PlantKind::kLinkToItself, {}});
            break;
        default:
            break;
    }
}

// The world of a set an earlier run committed, which the next finish puts in place.
inline constexpr const char* kPending = "pending world";

// Something more beside a save file: a kept copy (its label in either case), what an earlier run
// left beside the files (a file written beside one, a journal being written or one it committed),
// or a link at a kept name; only a kept copy when `keptOnly`.
inline void PickPlantedBeside(Bytes& in, Case& c, bool keptOnly = false) {
    static const char* const kNumbers[] = {"1", "2", "7", "999999999"};
    const int i = static_cast<int>(in.Below(3));
    const Target& target = c.targets[i];
    const std::string line = kLineNames[i];
    std::string label = kLabels[in.Below(3)];
    if (in.OneIn(3))
        std::transform(label.begin(), label.end(), label.begin(),
                       [](char ch) { return static_cast<char>(ch - 'a' + 'A'); });
    const std::string kept = "." + label + "-" + kNumbers[in.Below(4)];
    switch (keptOnly ? 0 : in.Below(6)) {
        case 0:
        case 1:
            c.planted.push_back({Beside(target, kept), PlantKind::kFile, "kept " + line + kept});
            break;
        case 2: {
            static const char* const kLeft[] = {".next", ".new", ".copy"};
            const char* left = kLeft[in.Below(3)];
            c.planted.push_back({Beside(target, left), PlantKind::kFile, "left " + line + left});
            break;
        }
        case 3:
            // A journal being written, or one an earlier run committed: its world is pending. No
            // run commits a file over a folder in its place, nor one it did not write.
            if (in.OneIn(2) || std::ranges::any_of(c.planted, [&c](const Planted& planted) {
                    return (planted.kind == PlantKind::kFolder && planted.target == c.targets[1]) ||
                           planted.target == Beside(c.targets[1], ".next");
                })) {
                c.planted.push_back(
                    {Beside(c.targets[1], ".saving.new"), PlantKind::kFile, "left journal"});
            } else {
                c.planted.push_back({Beside(c.targets[1], ".next"), PlantKind::kFile, kPending});
                c.planted.push_back({Beside(c.targets[1], ".saving"), PlantKind::kFile,
                                     Joined(c.targets[1], '/') + ".next\n"});
            }
            break;
        case 4:
            c.planted.push_back({Beside(target, kept), PlantKind::kLinkToNothing, {}});
            break;
        default:
            c.planted.push_back({Beside(target, in.OneIn(2) ? ".next" : kept),
                                 in.OneIn(2) ? PlantKind::kLinkToNothing : PlantKind::kLinkToItself,
                                 {}});
            break;
    }
}

// The case the bytes pick: the layout and the steps with their faults first, then the targets,
// what is planted, and the spellings. The current folder is the game's folder as the file layer
// gives it, in the layout the case picks (`deepCurrent` in the deep one).
inline Case PickCase(std::string_view data, const std::string& shallowCurrent,
                     const std::string& deepCurrent) {
    Bytes in(data, true);
    Case c;
    c.deep = in.OneIn(6);
    const unsigned layout = in.Below(8);
    c.fresh = layout == 5 || layout == 6;
    c.alone = layout == 7;
    const std::string& current = c.deep ? deepCurrent : shallowCurrent;
    for (unsigned k = 1 + in.Below(4); k > 0; --k)
        c.steps.push_back(PickStep(in));
    const Grammar& grammar = WideGrammar();
    PickTargets(in, c, grammar);
    if (c.fresh) {
        // A folder's sync that fails while the save makes its folder, a save after it, and a loss
        // of the power later, on the model of the steps before: the making may be lost with all
        // the later save put in it.
        if (c.steps.size() >= 3 && in.OneIn(2)) {
            c.steps[0].kind = StepKind::kSave;
            c.steps[0].fault = Fault::kFail;
            c.steps[0].syncOnly = true;
            c.steps[0].at = 1 + static_cast<int>(in.Below(2));
            c.steps[1].kind = StepKind::kSave;
            c.steps[1].fault = Fault::kNone;
            c.steps[1].keepPower = true;
            c.steps[2].fault = Fault::kPowerCut;
            c.steps[2].keepPower = true;
            c.steps[2].moveBefore = false;
            c.steps[1].moveBefore = false;
        }
        const unsigned progress = in.Below(3);
        if (progress > 0)
            c.planted.push_back(
                {c.targets[0], PlantKind::kFile, {}, static_cast<Content>(progress)});
    } else if (c.alone) {
        // What the player does first over it: a new game, whose search for the copies kept
        // before may fail.
        Step& first = c.steps.front();
        first.kind = StepKind::kNewGame;
        if (in.OneIn(2)) {
            first.fault = Fault::kLookUp;
            first.lookUp = "opendir";
            first.at = 1 + static_cast<int>(in.Below(3));
        }
        const Content progress = in.OneIn(2) ? Content::kPlayed : static_cast<Content>(in.Below(3));
        if (progress != Content::kBytes)
            c.planted.push_back({c.targets[0], PlantKind::kFile, {}, progress});
        if (in.OneIn(2)) PickPlantedBeside(in, c, true);
    } else {
        for (int i = 0; i < 3; ++i)
            PickPlantedFile(in, c.targets[i], i, c);
        for (unsigned k = in.Below(4); k > 0; --k)
            PickPlantedBeside(in, c);
    }
    // The game's data may name a file the layer takes for a save file's: its twin.
    if (in.OneIn(6)) {
        Target twin = c.targets[in.Below(3)];
        twin.parts.back() = Twin(twin.parts.back());
        c.dataLine = Joined(twin, '/');
    }
    std::array<std::string, 3> lines = SpelledLines(in, c, current, grammar);
    for (Step& step : c.steps) {
        const std::array<std::string, 3> respelled = SpelledLines(in, c, current, grammar);
        if (in.OneIn(3)) lines = respelled;
        step.lines = lines;
        const std::array<std::string, 3> finishSpelling = SpelledLines(in, c, current, grammar);
        step.finishLines = in.OneIn(3) ? finishSpelling : lines;
    }
    return c;
}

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
        for (const std::string& file : {hosts[0], hosts[1], hosts[2], hosts[1] + ".saving"})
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
