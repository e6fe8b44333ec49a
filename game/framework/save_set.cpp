#include "game/framework/save_set.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "game/framework/save_names.h"
#include "game/framework/table_reader.h"
#include "platform/win32/files.h"

namespace {

// The save's lines in the order of the directory.
constexpr int kSaveLines[] = {kProgressFileLine, kWorldFileLine, kPlayerDataFileLine};

std::string JournalOf(const std::string& world) {
    return world + ".saving";
}

// What a name the save takes is to the line it belongs to.
enum class NameKind {
    kFile,    // the line's file
    kBeside,  // a name written beside it, or the journal or the note beside the world file and
              // their names
    kKept,    // the start of the names the file is kept under, "<file>.<label>-", which go on
              // with digits
};

// A name the save takes for line `line` of the directory, as a FileKey.
struct SaveName {
    std::string key;
    int line;
    NameKind kind;
    // The start of names that go on with digits: a kept name's, or that of the note's copies
    // set aside.
    bool numbered = false;
};

// The path of the save's line `line` (one of kSaveLines).
const std::string& PathOfLine(const SavePaths& paths, int line) {
    return line == kProgressFileLine ? paths.progress
           : line == kWorldFileLine  ? paths.world
                                     : paths.playerData;
}

// Every name the save takes: each file, the names written beside it and the names it is kept
// under, and the journal and the note beside the world file, the names written beside those and
// the names a note that could not be read is set aside under; each made from the line's form, as
// the save makes them.
std::vector<SaveName> SaveNames(const SavePaths& paths, const std::string& current) {
    std::vector<SaveName> names;
    const auto add = [&](const std::string& path, int line, NameKind kind) {
        names.push_back({FileKey(path, current), line, kind});
        for (const std::string& beside : NamesWrittenBeside(path))
            names.push_back({FileKey(beside, current), line, NameKind::kBeside});
    };
    for (int line : kSaveLines) {
        const std::string& path = PathOfLine(paths, line);
        add(path, line, NameKind::kFile);
        // The digits never change the key before them: the last component ends in "-".
        for (const char* label : kKeepAsideLabels)
            names.push_back(
                {FileKey(path + "." + label + "-", current), line, NameKind::kKept, true});
    }
    const std::string journal = JournalOf(paths.world);
    add(journal, kWorldFileLine, NameKind::kBeside);
    // The note of the kept files not yet told, and the copies of one that could not be read.
    const std::string note = KeptNoteOf(journal);
    add(note, kWorldFileLine, NameKind::kBeside);
    names.push_back({FileKey(note + "." + kUnreadableLabel + "-", current), kWorldFileLine,
                     NameKind::kBeside, true});
    return names;
}

// How the file of one key meets a name.
enum class Meeting { kApart, kSame, kInside };

// Whether the file of key `key` is the one named `name`, or lies inside a folder in its place.
// A `numbered` name (a kept name) is its start followed by any run of digits, not only the numbers
// the save gives: a file so named reads as a kept copy to whoever looks in the folder, and none
// may be the save's own, whatever range the numbers take.
Meeting Meets(std::string_view key, std::string_view name, bool numbered = false) {
    if (!key.starts_with(name)) return Meeting::kApart;
    std::string_view rest = key.substr(name.size());
    if (numbered) {
        const std::size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
        if (digits == 0) return Meeting::kApart;
        rest.remove_prefix(digits);
    }
    if (rest.empty()) return Meeting::kSame;
    return rest.front() == '/' ? Meeting::kInside : Meeting::kApart;
}

Meeting Meets(std::string_view key, const SaveName& name) {
    return Meets(key, name.key, name.numbered);
}

// Why the file of a line that is not the save's, or of the data directory itself (`ofDirectory`),
// of key `key`, and the save's name `name` may not both be; kNone when they may. A name
// written or kept beside a file ends in its own suffix, never in the directory's name.
DirectoryLineFault GameFileFault(std::string_view key, const SaveName& name, bool ofDirectory) {
    using enum DirectoryLineFault;
    const bool file = name.kind == NameKind::kFile;
    switch (Meets(key, name)) {
        case Meeting::kSame:
            if (file) return ofDirectory ? kDirectory : kOtherLine;
            return name.kind == NameKind::kKept ? kKeptOther : kBesideOther;
        case Meeting::kInside:
            return ofDirectory ? kHoldsDirectory : kHoldsOther;
        case Meeting::kApart:
            break;
    }
    if (file && Meets(name.key, key) == Meeting::kInside)
        return ofDirectory ? kInsideDirectory : kInsideOther;
    return kNone;
}

// The first of the save's lines that gives it no file of its own (see SavePaths). The paths
// become the lines' forms, from which every name the save takes is made.
void FindRefusedLine(const DataDirectory& directory, SavePaths& paths) {
    const auto refuse = [&](int line, DirectoryLineFault fault, int other = -1) {
        paths.refusedLine = line;
        paths.lineFault = fault;
        paths.otherLine = other;
        paths.refusedText = directory.Path(line);
        paths.otherText = directory.Path(other);
    };
    for (int line : kSaveLines)
        if (const DirectoryLineFault fault = directory.Fault(line);
            fault != DirectoryLineFault::kNone)
            return refuse(line, fault);
    const std::string current = CurrentFolder();
    std::array<std::string, std::size(kSaveLines)> forms;
    for (std::size_t k = 0; k < forms.size(); ++k) {
        forms[k] = SaveFileForm(directory.Path(kSaveLines[k]), current);
        if (forms[k].empty()) return refuse(kSaveLines[k], DirectoryLineFault::kNoFileForm);
    }
    paths.progress = forms[0];
    paths.world = forms[1];
    paths.playerData = forms[2];
    const std::vector<SaveName> names = SaveNames(paths, current);
    // The first file of the save that meets a name of another of its lines as `how` (only
    // another file, with `filesOnly`); nulls when none does.
    const auto meeting = [&names](Meeting how, bool filesOnly) {
        for (const SaveName& file : names)
            for (const SaveName& other : names)
                if (file.kind == NameKind::kFile && other.line != file.line &&
                    (!filesOnly || other.kind == NameKind::kFile) && Meets(file.key, other) == how)
                    return std::pair{&file, &other};
        return std::pair<const SaveName*, const SaveName*>{};
    };
    // One file named twice (the later line is told), then a file named where the save writes
    // or keeps a name beside another, then a file inside a folder in the place of one of those
    // names: the save would make that folder (a line that is a folder of another's file is
    // told as the other line, inside it).
    if (auto [file, other] = meeting(Meeting::kSame, true); file)
        return refuse(std::max(file->line, other->line), DirectoryLineFault::kSameFile,
                      std::min(file->line, other->line));
    if (auto [file, other] = meeting(Meeting::kSame, false); file)
        return refuse(file->line,
                      other->kind == NameKind::kKept ? DirectoryLineFault::kKept
                                                     : DirectoryLineFault::kBeside,
                      other->line);
    if (auto [file, other] = meeting(Meeting::kInside, false); file)
        return refuse(file->line, DirectoryLineFault::kInside, other->line);
    // The directory itself, then the game's data: what the other lines name.
    const std::string directoryKey = FileKey(kDataDirectoryPath, current);
    for (const SaveName& name : names)
        if (const DirectoryLineFault fault = GameFileFault(directoryKey, name, true);
            fault != DirectoryLineFault::kNone)
            return refuse(name.line, fault);
    for (int line = 0; line < directory.Lines(); ++line) {
        if (std::ranges::find(kSaveLines, line) != std::end(kSaveLines) ||
            directory.Fault(line) != DirectoryLineFault::kNone)
            continue;
        const std::string key = FileKey(directory.Path(line), current);
        for (const SaveName& name : names)
            if (const DirectoryLineFault fault = GameFileFault(key, name, false);
                fault != DirectoryLineFault::kNone)
                return refuse(name.line, fault, line);
    }
}

// The save's line whose file `name` is, or is written or kept beside (the longest such file
// that `name` starts with, followed by a '.'); -1 for none.
int LineOfName(const SavePaths& paths, const std::string& name) {
    int found = -1;
    std::size_t longest = 0;
    for (int line : kSaveLines) {
        const std::string& path = PathOfLine(paths, line);
        if (path.size() <= longest || !name.starts_with(path)) continue;
        if (name.size() > path.size() && name[path.size()] != '.') continue;
        found = line;
        longest = path.size();
    }
    return found;
}

}  // namespace

std::string SavePaths::Journal() const {
    return Usable() ? JournalOf(world) : std::string();
}

SaveResult SavePaths::Refusal() const {
    if (!DirectoryRead())
        return {ReplaceStep::kDirectoryNotRead, kDataDirectoryPath, directoryError};
    if (refusedLine == 0) return {};
    SaveResult refusal{ReplaceStep::kNoFileNamed, kDataDirectoryPath};
    refusal.line = refusedLine;
    refusal.lineFault = lineFault;
    refusal.otherLine = otherLine;
    refusal.lineText = refusedText;
    refusal.otherLineText = otherText;
    return refusal;
}

const char* SaveLineContents(int line) {
    switch (line) {
        case kProgressFileLine:
            return "the progress file";
        case kWorldFileLine:
            return "the world file";
        case kPlayerDataFileLine:
            return "the player data file";
        default:
            return "a saved file";
    }
}

SavePaths ReadSavePaths() {
    const DataDirectory directory = DataDirectory::Read();
    SavePaths paths{directory.Path(kPlayerDataFileLine), directory.Path(kWorldFileLine),
                    directory.Path(kProgressFileLine), directory.Error()};
    if (paths.DirectoryRead()) FindRefusedLine(directory, paths);
    return paths;
}

FinishOutcome FinishInterruptedSave(const SavePaths& paths) {
    if (const SaveResult refusal = paths.Refusal()) return {false, {refusal.file}, refusal.error};
    return FinishReplacingFiles(paths.Journal(), paths.All());
}

SaveResult ReplaceSaveFiles(const SavePaths& paths, std::span<const ReplacementFile> files) {
    if (const SaveResult refusal = paths.Refusal()) return refusal;
    const std::array<std::string, 3> all = paths.All();
    // Only the save's own files.
    for (const ReplacementFile& file : files)
        if (std::find(all.begin(), all.end(), file.path) == all.end())
            return {ReplaceStep::kNotWritten, file.path, ERROR_INVALID_PARAMETER};
    SaveResult result = ReplaceFilesTogether(paths.Journal(), files, all);
    result.fileLine = LineOfName(paths, result.file);
    return result;
}

std::string KeptCopyOfMissingFile(const std::string& path) {
    return LastKeptName(path, kKeepAsideLabels);
}

bool NoSavedGame(const SavePaths& paths) {
    // A progress file alone may be a first run's defaults, or the options' settings.
    if (FileMayBeThere(paths.world) || FileMayBeThere(paths.playerData)) return false;
    const std::array<std::string, 3> all = paths.All();
    // A copy that may be there (its folder search failed) marks a saved game too: nothing is
    // replaced unkept or defaulted on the strength of a search that failed.
    return std::ranges::none_of(
        all, [](const std::string& path) { return KeptCopyMayBeThere(path, kKeepAsideLabels); });
}
