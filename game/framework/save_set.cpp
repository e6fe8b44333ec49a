#include "game/framework/save_set.h"

#include <algorithm>
#include <string_view>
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

// A name the save writes: one of its files (line `line`'s), or a name it writes beside one.
struct SaveName {
    std::string form;
    int line;
    bool file;
};

// Every name the save writes, in the forms of FileForm: each file and the names beside it,
// and the journal beside the world file and the names beside it.
std::vector<SaveName> SaveNames(const DataDirectory& directory, const std::string& current) {
    std::vector<SaveName> names;
    const auto add = [&](const std::string& path, int line, bool file) {
        names.push_back({FileForm(path, current), line, file});
        for (const std::string& beside : NamesWrittenBeside(path))
            names.push_back({FileForm(beside, current), line, false});
    };
    for (int line : kSaveLines)
        add(directory.Path(line), line, true);
    add(JournalOf(directory.Path(kWorldFileLine)), kWorldFileLine, false);
    return names;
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
    // One file named twice (the later line is told), then a file named where the save writes
    // beside another.
    for (const SaveName& file : names)
        for (const SaveName& other : names)
            if (file.file && other.file && other.line < file.line && other.form == file.form)
                return refuse(file.line, DirectoryLineFault::kSameFile, other.line);
    for (const SaveName& file : names)
        for (const SaveName& other : names)
            if (file.file && !other.file && other.form == file.form)
                return refuse(file.line, DirectoryLineFault::kBeside, other.line);
    const std::string directoryForm = FileForm(kDataDirectoryPath, current);
    for (const SaveName& name : names)
        if (name.file && name.form == directoryForm)
            return refuse(name.line, DirectoryLineFault::kDirectory);
    // The game's data: what the other lines name.
    for (int line = 0; line < directory.Lines(); ++line) {
        if (std::ranges::find(kSaveLines, line) != std::end(kSaveLines) ||
            directory.Fault(line) != DirectoryLineFault::kNone)
            continue;
        const std::string form = FileForm(directory.Path(line), current);
        for (const SaveName& name : names)
            if (name.form == form)
                return refuse(
                    name.line,
                    name.file ? DirectoryLineFault::kOtherLine : DirectoryLineFault::kBesideOther,
                    line);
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
    return ReplaceFilesTogether(paths.Journal(), files, all);
}

std::string KeptCopyOfMissingFile(const std::string& path) {
    return LastKeptName(path, kKeepAsideLabels);
}

bool NoSavedGame(const SavePaths& paths) {
    // A progress file alone may be a first run's defaults, or the options' settings.
    if (FileMayBeThere(paths.world) || FileMayBeThere(paths.playerData)) return false;
    const std::array<std::string, 3> all = paths.All();
    return std::ranges::all_of(
        all, [](const std::string& path) { return KeptCopyOfMissingFile(path).empty(); });
}
