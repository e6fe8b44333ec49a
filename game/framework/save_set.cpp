#include "game/framework/save_set.h"

#include <algorithm>

#include "game/framework/table_reader.h"

std::array<std::string, 3> SaveSetPaths() {
    return {DataDirectoryPath(kPlayerDataFileLine), DataDirectoryPath(kWorldFileLine),
            DataDirectoryPath(kProgressFileLine)};
}

namespace {

// The journal that names the files while they are replaced together: beside the world file;
// a directory that names none keeps it beside another file.
std::string JournalBeside(const std::array<std::string, 3>& paths) {
    for (const std::string& path : {paths[1], paths[0], paths[2]})
        if (!path.empty()) return path + ".saving";
    return {};
}

}  // namespace

FinishOutcome FinishInterruptedSave() {
    const std::array<std::string, 3> paths = SaveSetPaths();
    const std::string journal = JournalBeside(paths);
    if (journal.empty()) return {};
    return FinishReplacingFiles(journal, paths);
}

SaveResult ReplaceSaveFiles(std::span<const ReplacementFile> files) {
    const std::array<std::string, 3> paths = SaveSetPaths();
    const std::string journal = JournalBeside(paths);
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
