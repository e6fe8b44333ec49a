// The cases of the save that a byte string picks: a few saves, loads and new games, each with at
// most one fault (a call or a look-up that fails, perhaps with its clean-up after it or part way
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
// input still picks faults. Only the case is made here: save_case.h runs it, and what it must
// leave is judged in save_case_judge.h, from the files and the file layer.
#pragma once

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "game/framework/save_file.h"
#include "game/framework/save_set.h"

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

// What a run of cases leans toward. With none, the bytes alone pick the case (the fuzz target and
// the cases it found rely on that); a focus overrides a pick after its bytes are read, so that the
// rest of the case is picked as before, toward sequences a case of its own draws rarely.
enum class Focus {
    kNone,
    // The fresh layout's sequence: a folder's sync that fails while a save makes its folder, a
    // save after it, and a loss of the power.
    kFreshSequence,
    // The alone layout with a kept copy beside a file: a new game first over a played progress or
    // a kept copy, whose search for the copies kept before may fail.
    kAlone,
    // A save file inside a folder whose name the file layer does not give back as written. The
    // grammar makes such names only as a file's own, and a line whose file is one is refused for
    // it whatever its folders are: without the focus, no line is refused for its folder alone.
    kFolderNotGivenBack,
    // The fresh layout's save whose folder syncs all fail, from the one after the making of its
    // folder on (a disk that stops syncing), and a load next that loses the power on the model
    // of that save: nothing the save told done may rest on a sync that failed.
    kFreshSyncsFail,
    // A listing of the path layer's (the one it looks names up in, in any letter case) cut after
    // an entry in every step: no name past the cut may be taken for one that is not there, in the
    // step or after it.
    kListingCut,
    // Copies of the world kept before under the label a new game keeps it under, and a folder
    // search's listing cut after an entry in every step: no copy past the cut may be numbered
    // over.
    kKeptSearchCut,
};
inline constexpr const char* kFocusNames[] = {
    "None",           "FreshSequence", "Alone",        "FolderNotGivenBack",
    "FreshSyncsFail", "ListingCut",    "KeptSearchCut"};

// Folder names the file layer makes under other host names than it gives back: UTF-8 as an
// editor may save it, a character of two codes in the one the layer does not give back, a pair
// that is no character, and bytes that are no CP932 character.
inline constexpr const char* kFoldersNotGivenBack[] = {"\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF",
                                                       "\x87\x90", "\xFA\x4A",
                                                       "\x85\x41"
                                                       "b",
                                                       "\xC3\xA0"};

// The layout a focus leans toward, over the one the bytes picked (0-4: files planted, 5-6: fresh,
// 7: alone).
inline unsigned FocusedLayout(Focus focus, unsigned picked) {
    switch (focus) {
        case Focus::kFreshSequence:
        case Focus::kFreshSyncsFail:
            return 5;
        case Focus::kAlone:
            return 7;
        case Focus::kKeptSearchCut:
            return 0;
        default:
            return picked;
    }
}

// The faults a focus gives every step: a cut of the path layer's listing, or of a folder search's
// listing in steps whose saves keep the world under the label a new game keeps it under.
inline void FocusSteps(Focus focus, std::vector<Step>& steps) {
    if (focus != Focus::kListingCut && focus != Focus::kKeptSearchCut) return;
    const bool search = focus == Focus::kKeptSearchCut;
    for (Step& step : steps) {
        step.fault = Fault::kLookUp;
        step.lookUp = search ? "readdir" : "listing";
        step.at = 1 + step.at % (search ? 3 : 12);
        step.entries = search ? 1 + step.entries % 5 : std::max(step.entries, 1);
        if (!search || step.kind != StepKind::kSave) continue;
        step.files |= 2;
        step.labels[1] = kLostGameLabel;
    }
}

// The case the bytes pick: the layout and the steps with their faults first, then the targets,
// what is planted, and the spellings. The current folder is the game's folder as the file layer
// gives it, in the layout the case picks (`deepCurrent` in the deep one).
inline Case PickCase(std::string_view data, const std::string& shallowCurrent,
                     const std::string& deepCurrent, Focus focus = Focus::kNone) {
    Bytes in(data, true);
    Case c;
    c.deep = in.OneIn(6);
    const unsigned layout = FocusedLayout(focus, in.Below(8));
    c.fresh = layout == 5 || layout == 6;
    c.alone = layout == 7;
    const std::string& current = c.deep ? deepCurrent : shallowCurrent;
    unsigned stepCount = 1 + in.Below(4);
    // The fresh sequences take three steps.
    if (focus == Focus::kFreshSequence || focus == Focus::kFreshSyncsFail)
        stepCount = std::max(stepCount, 3u);
    for (unsigned k = stepCount; k > 0; --k)
        c.steps.push_back(PickStep(in));
    FocusSteps(focus, c.steps);
    const Grammar& grammar = WideGrammar();
    PickTargets(in, c, grammar);
    if (focus == Focus::kFolderNotGivenBack) {
        Target& target = c.targets[in.Below(3)];
        const char* folder =
            kFoldersNotGivenBack[in.Below(static_cast<unsigned>(std::size(kFoldersNotGivenBack)))];
        target.parts.insert(target.parts.end() - 1, folder);
    }
    if (c.fresh) {
        // A folder's sync that fails while the save makes its folder, a save after it, and a loss
        // of the power later, on the model of the steps before: the making may be lost with all
        // the later save put in it.
        const bool sequence =
            in.OneIn(2) || focus == Focus::kFreshSequence || focus == Focus::kFreshSyncsFail;
        if (c.steps.size() >= 3 && sequence) {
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
        if (focus == Focus::kFreshSyncsFail) {
            c.steps[0].then = Then::kTwoMore;
            c.steps[1].kind = StepKind::kLoad;
            c.steps[1].fault = Fault::kPowerCut;
            c.steps[1].at = 1 + c.steps[1].at % 4;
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
        if (in.OneIn(2) || focus == Focus::kAlone) PickPlantedBeside(in, c, true);
    } else {
        for (int i = 0; i < 3; ++i)
            PickPlantedFile(in, c.targets[i], i, c);
        for (unsigned k = in.Below(4); k > 0; --k)
            PickPlantedBeside(in, c);
        if (focus == Focus::kKeptSearchCut)
            for (const char* number : {"2", "7", "1"}) {
                const std::string kept = std::string(".") + kLostGameLabel + "-" + number;
                c.planted.push_back(
                    {Beside(c.targets[1], kept), PlantKind::kFile, "kept world" + kept});
            }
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

}  // namespace save_case
