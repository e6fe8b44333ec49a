#include "game/framework/save_set.h"

#include <algorithm>

#include "game/framework/table_reader.h"

std::string SavePaths::Journal() const {
    for (const std::string* path : {&world, &playerData, &progress})
        if (!path->empty()) return *path + ".saving";
    return {};
}

SavePaths ReadSavePaths() {
    const DataDirectory directory = DataDirectory::Read();
    return {directory.Path(kPlayerDataFileLine), directory.Path(kWorldFileLine),
            directory.Path(kProgressFileLine), directory.Error()};
}

FinishOutcome FinishInterruptedSave(const SavePaths& paths) {
    if (!paths.DirectoryRead()) return {false, {kDataDirectoryPath}, paths.directoryError};
    const std::string journal = paths.Journal();
    if (journal.empty()) return {};
    return FinishReplacingFiles(journal, paths.All());
}

SaveResult ReplaceSaveFiles(const SavePaths& paths, std::span<const ReplacementFile> files) {
    if (!paths.DirectoryRead())
        return {ReplaceStep::kDirectoryNotRead, kDataDirectoryPath, paths.directoryError};
    const std::array<std::string, 3> all = paths.All();
    const std::string journal = paths.Journal();
    // Only the save's own files, each named by the directory.
    for (const ReplacementFile& file : files)
        if (journal.empty() || file.path.empty() ||
            std::find(all.begin(), all.end(), file.path) == all.end())
            return {ReplaceStep::kNotWritten, file.path, ERROR_INVALID_PARAMETER};
    return ReplaceFilesTogether(journal, files, all);
}

std::string KeptCopyOfMissingFile(const std::string& path) {
    static constexpr const char* kLabels[] = {kDamagedLabel, kUnreadableLabel, kLostGameLabel};
    return LastKeptName(path, kLabels);
}
