#include "game/framework/save_set.h"

#include <algorithm>

#include "game/framework/table_reader.h"

std::string SavePaths::Journal() const {
    return Usable() ? world + ".saving" : std::string();
}

int SavePaths::UnnamedLine() const {
    if (progress.empty()) return kProgressFileLine;
    if (world.empty()) return kWorldFileLine;
    if (playerData.empty()) return kPlayerDataFileLine;
    return 0;
}

SaveResult SavePaths::Refusal() const {
    if (!DirectoryRead())
        return {ReplaceStep::kDirectoryNotRead, kDataDirectoryPath, directoryError};
    const int unnamed = UnnamedLine();
    if (unnamed == 0) return {};
    SaveResult refusal{ReplaceStep::kNoFileNamed, kDataDirectoryPath};
    refusal.line = unnamed;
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
    return {directory.Path(kPlayerDataFileLine), directory.Path(kWorldFileLine),
            directory.Path(kProgressFileLine), directory.Error()};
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

bool NoSavedGame(const SavePaths& paths) {
    return !FileMayBeThere(paths.world) && !FileMayBeThere(paths.playerData) &&
           KeptCopyOfMissingFile(paths.progress).empty();
}
