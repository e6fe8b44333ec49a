#include "game/framework/save_set.h"

#include <algorithm>

#include "game/framework/table_reader.h"

std::string SavePaths::Journal() const {
    return Usable() ? world + ".saving" : std::string();
}

SaveResult SavePaths::Refusal() const {
    if (!DirectoryRead())
        return {ReplaceStep::kDirectoryNotRead, kDataDirectoryPath, directoryError};
    if (unnamedLine == 0) return {};
    SaveResult refusal{ReplaceStep::kNoFileNamed, kDataDirectoryPath};
    refusal.line = unnamedLine;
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
    if (!paths.DirectoryRead()) return paths;
    for (int line : {kProgressFileLine, kWorldFileLine, kPlayerDataFileLine}) {
        if (!directory.Path(line).empty()) continue;
        paths.unnamedLine = line;
        break;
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
    static constexpr const char* kLabels[] = {kDamagedLabel, kUnreadableLabel, kLostGameLabel};
    return LastKeptName(path, kLabels);
}
