/*
 * Holds the installed table of file operations, a copy that InstallFileFunctions overwrites, and
 * the two fixed sets it can be reset to. gArchiveMode picks which set is the default, and
 * EnableArchiveFiles moves the installed table to the new default only when it held the old one,
 * so a table installed by the game stays through a mode change.
 */
#include "engine/files/file_access.h"

#include <cstring>

#include "engine/files/archive_files.h"
#include "engine/files/os_file.h"

namespace {

const FileAccessFunctions kPlainSet = {
    OsFileOpen,      OsFileClose,     OsFileTell,      OsFileSeek,  OsFileRead, OsFileEof,
    OsFileIdleCheck, OsSetCurrentDir, OsGetCurrentDir, OsFindFirst, OsFindNext, OsFindClose,
};

const FileAccessFunctions kArchiveAwareSet = {
    ArchiveAwareOpen,   ArchiveAwareClose,     ArchiveAwareTell,     ArchiveAwareSeek,
    ArchiveAwareRead,   ArchiveAwareEof,       ArchiveAwareIsIdle,   ArchiveAwareSetDir,
    ArchiveAwareGetDir, ArchiveAwareFindFirst, ArchiveAwareFindNext, ArchiveAwareFindClose,
};

// 1 while the archive-aware set is the default (the engine's initial mode).
int gArchiveMode = 1;

const FileAccessFunctions& DefaultSet(int archiveMode) {
    return archiveMode ? kArchiveAwareSet : kPlainSet;
}

// Every slot but idle: a user table may keep the default idle operation.
bool HoldsSet(const FileAccessFunctions& table, const FileAccessFunctions& set) {
    return table.Open == set.Open && table.Close == set.Close && table.Tell == set.Tell &&
           table.Seek == set.Seek && table.Read == set.Read && table.Eof == set.Eof &&
           table.SetDir == set.SetDir && table.GetDir == set.GetDir &&
           table.FindFirst == set.FindFirst && table.FindNext == set.FindNext &&
           table.FindClose == set.FindClose;
}

}  // namespace

// Starts as the archive-aware set, matching gArchiveMode 1.
FileAccessFunctions gFileAccessFunctions = kArchiveAwareSet;

int InstallFileFunctions(const FileAccessFunctions* table) {
    gFileAccessFunctions = table ? *table : DefaultSet(gArchiveMode);
    return 0;
}

int IsDefaultFileFunctions() {
    return HoldsSet(gFileAccessFunctions, DefaultSet(gArchiveMode)) ? 1 : 0;
}

int EnableArchiveFiles(int flag) {
    int mode = flag ? 1 : 0;
    if (mode == gArchiveMode) return 0;
    // Checked before the mode changes, so the comparison is against the old mode's default set.
    bool wasDefault = IsDefaultFileFunctions() != 0;
    gArchiveMode = mode;
    if (wasDefault) gFileAccessFunctions = DefaultSet(mode);
    return 0;
}

int ArchiveFilesEnabled() {
    return gArchiveMode;
}

const FileAccessFunctions& PlainFileFunctions() {
    return kPlainSet;
}

const FileAccessFunctions& ArchiveAwareFileFunctions() {
    return kArchiveAwareSet;
}
