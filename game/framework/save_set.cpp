#include "game/framework/save_set.h"

#include <algorithm>

#include "game/framework/table_reader.h"

std::array<std::string, 3> SaveSetPaths() {
    return {DataDirectoryPath(kPlayerDataFileLine), DataDirectoryPath(kWorldFileLine),
            DataDirectoryPath(kProgressFileLine)};
}

std::string SaveJournalPath() {
    // Beside the world file; a directory that names none keeps it beside another file.
    for (int line : {kWorldFileLine, kPlayerDataFileLine, kProgressFileLine}) {
        const std::string path = DataDirectoryPath(line);
        if (!path.empty()) return path + ".saving";
    }
    return {};
}

FinishOutcome FinishInterruptedSave() {
    const std::string journal = SaveJournalPath();
    if (journal.empty()) return {};
    const std::array<std::string, 3> paths = SaveSetPaths();
    return FinishReplacingFiles(journal, paths);
}

SaveResult ReplaceSaveFiles(std::span<const ReplacementFile> files) {
    const std::string journal = SaveJournalPath();
    const std::array<std::string, 3> paths = SaveSetPaths();
    // Only the save's own files, each named by the directory.
    for (const ReplacementFile& file : files)
        if (journal.empty() || file.path.empty() ||
            std::find(paths.begin(), paths.end(), file.path) == paths.end())
            return {ReplaceStep::kNotWritten, file.path};
    return ReplaceFilesTogether(journal, files, paths);
}

std::string KeptCopyOfMissingFile(const std::string& path) {
    static constexpr const char* kLabels[] = {kDamagedLabel, kUnreadableLabel, kLostGameLabel};
    return LastKeptName(path, kLabels);
}
