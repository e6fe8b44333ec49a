#include "game/framework/save_set.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/fonts/double_byte.h"
#include "game/framework/table_reader.h"
#include "platform/win32/files.h"

namespace {

// The save's lines in the order of the directory.
constexpr int kSaveLines[] = {kProgressFileLine, kWorldFileLine, kPlayerDataFileLine};

std::string JournalOf(const std::string& world) {
    return world + ".saving";
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Adds the components of the Windows path `path` to `parts` as the file layer walks them:
// split at '\' and '/', "." and empty ones dropped, ".." taking the one before (none above
// the root), ASCII letters in upper case. The second byte of a double-byte character is
// neither a separator nor a letter.
void AddComponents(std::string_view path, std::vector<std::string>& parts) {
    std::string part;
    const auto end = [&] {
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (IsDoubleByteLead(&path[i], CharsetShiftJis) && i + 1 < path.size()) {
            part += path.substr(i++, 2);
        } else if (IsSeparator(c)) {
            end();
        } else {
            part += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    end();
}

// What the file layer takes the Windows path `path` for: two paths of one form are one file.
// A drive is dropped (the layer has one root), and a path that does not start at the root
// starts at `current`, the current directory.
std::string FileForm(std::string_view path, std::string_view current) {
    // A network path is no file the layer opens: it stands for itself.
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return std::string(path);
    const auto dropDrive = [](std::string_view text) {
        const bool drive =
            text.size() >= 2 && text[1] == ':' &&
            ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
        return drive ? text.substr(2) : text;
    };
    path = dropDrive(path);
    std::vector<std::string> parts;
    if (path.empty() || !IsSeparator(path[0])) AddComponents(dropDrive(current), parts);
    AddComponents(path, parts);
    std::string form;
    for (const std::string& part : parts)
        form += "/" + part;
    return form;
}

std::string CurrentDirectory() {
    char buffer[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, buffer);
    return length > 0 && length < MAX_PATH ? std::string(buffer, length) : std::string();
}

// What a name the save takes is to the line it belongs to.
enum class NameKind {
    kFile,    // the line's file
    kBeside,  // a name written beside it, or the journal beside the world file and its names
    kKept,    // the start of the names the file is kept under, "<file>.<label>-", which go on
              // with digits
};

// A name the save takes for line `line` of the directory, in the form of FileForm.
struct SaveName {
    std::string form;
    int line;
    NameKind kind;
};

// Every name the save takes: each file, the names written beside it and the names it is kept
// under, and the journal beside the world file and the names written beside the journal.
std::vector<SaveName> SaveNames(const DataDirectory& directory, const std::string& current) {
    std::vector<SaveName> names;
    const auto add = [&](const std::string& path, int line, NameKind kind) {
        names.push_back({FileForm(path, current), line, kind});
        for (const std::string& beside : NamesWrittenBeside(path))
            names.push_back({FileForm(beside, current), line, NameKind::kBeside});
    };
    for (int line : kSaveLines) {
        const std::string path = directory.Path(line);
        add(path, line, NameKind::kFile);
        // The digits never change the form before them: the last component ends in "-".
        for (const char* label : kKeepAsideLabels)
            names.push_back({FileForm(path + "." + label + "-", current), line, NameKind::kKept});
    }
    add(JournalOf(directory.Path(kWorldFileLine)), kWorldFileLine, NameKind::kBeside);
    return names;
}

// How the file of one form meets a name.
enum class Meeting { kApart, kSame, kInside };

// Whether the file of form `form` is the one named `name` (of `kind`), or lies inside a folder
// in its place. A kept name is its start followed by any run of digits, not only the numbers
// the save gives: a file so named reads as a kept copy to whoever looks in the folder, and none
// may be the save's own, whatever range the numbers take.
Meeting Meets(std::string_view form, std::string_view name, NameKind kind = NameKind::kFile) {
    if (!form.starts_with(name)) return Meeting::kApart;
    std::string_view rest = form.substr(name.size());
    if (kind == NameKind::kKept) {
        const std::size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
        if (digits == 0) return Meeting::kApart;
        rest.remove_prefix(digits);
    }
    if (rest.empty()) return Meeting::kSame;
    return rest.front() == '/' ? Meeting::kInside : Meeting::kApart;
}

Meeting Meets(std::string_view form, const SaveName& name) {
    return Meets(form, name.form, name.kind);
}

// Why the file of a line that is not the save's, or of the data directory itself (`ofDirectory`),
// of form `form`, and the save's name `name` may not both be; kNone when they may. A name
// written or kept beside a file ends in its own suffix, never in the directory's name.
DirectoryLineFault GameFileFault(std::string_view form, const SaveName& name, bool ofDirectory) {
    using enum DirectoryLineFault;
    const bool file = name.kind == NameKind::kFile;
    switch (Meets(form, name)) {
        case Meeting::kSame:
            if (file) return ofDirectory ? kDirectory : kOtherLine;
            return name.kind == NameKind::kKept ? kKeptOther : kBesideOther;
        case Meeting::kInside:
            return ofDirectory ? kHoldsDirectory : kHoldsOther;
        case Meeting::kApart:
            break;
    }
    if (file && Meets(name.form, form) == Meeting::kInside)
        return ofDirectory ? kInsideDirectory : kInsideOther;
    return kNone;
}

// The first of the save's lines that gives it no file of its own (see SavePaths).
void FindRefusedLine(const DataDirectory& directory, SavePaths& paths) {
    const auto refuse = [&paths](int line, DirectoryLineFault fault, int other = -1) {
        paths.refusedLine = line;
        paths.lineFault = fault;
        paths.otherLine = other;
    };
    for (int line : kSaveLines)
        if (const DirectoryLineFault fault = directory.Fault(line);
            fault != DirectoryLineFault::kNone)
            return refuse(line, fault);
    const std::string current = CurrentDirectory();
    const std::vector<SaveName> names = SaveNames(directory, current);
    // The first file of the save that meets a name of another of its lines as `how` (only
    // another file, with `filesOnly`); nulls when none does.
    const auto meeting = [&names](Meeting how, bool filesOnly) {
        for (const SaveName& file : names)
            for (const SaveName& other : names)
                if (file.kind == NameKind::kFile && other.line != file.line &&
                    (!filesOnly || other.kind == NameKind::kFile) && Meets(file.form, other) == how)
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
    const std::string directoryForm = FileForm(kDataDirectoryPath, current);
    for (const SaveName& name : names)
        if (const DirectoryLineFault fault = GameFileFault(directoryForm, name, true);
            fault != DirectoryLineFault::kNone)
            return refuse(name.line, fault);
    for (int line = 0; line < directory.Lines(); ++line) {
        if (std::ranges::find(kSaveLines, line) != std::end(kSaveLines) ||
            directory.Fault(line) != DirectoryLineFault::kNone)
            continue;
        const std::string form = FileForm(directory.Path(line), current);
        for (const SaveName& name : names)
            if (const DirectoryLineFault fault = GameFileFault(form, name, false);
                fault != DirectoryLineFault::kNone)
                return refuse(name.line, fault, line);
    }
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
    if (!paths.Usable()) {
        paths.refusedText = directory.Path(paths.refusedLine);
        paths.otherText = directory.Path(paths.otherLine);
    }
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
    return ReplaceFilesTogether(paths.Journal(), files, all);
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
