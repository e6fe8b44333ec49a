#include "engine/files/archive_files.h"

#include "engine/files/os_file.h"

// Until the archive reader is in, the archive-aware set reads plain files only.
DataFileHandle ArchiveAwareOpen(const char* path, int cacheFlag, int reserved, int asyncFlag) {
    return OsFileOpen(path, cacheFlag, reserved, asyncFlag);
}
int ArchiveAwareClose(DataFileHandle file) {
    return OsFileClose(file);
}
int ArchiveAwareTell(DataFileHandle file) {
    return OsFileTell(file);
}
int ArchiveAwareSeek(DataFileHandle file, int offset, int origin) {
    return OsFileSeek(file, offset, origin);
}
std::size_t ArchiveAwareRead(void* buffer, std::size_t itemSize, std::size_t itemCount,
                             DataFileHandle file) {
    return OsFileRead(buffer, itemSize, itemCount, file);
}
int ArchiveAwareEof(DataFileHandle file) {
    return OsFileEof(file);
}
int ArchiveAwareIsIdle(DataFileHandle file) {
    return OsFileIdleCheck(file);
}
int ArchiveAwareSetDir(const char* path) {
    OsSetCurrentDir(path);
    return 0;
}
int ArchiveAwareGetDir(char* buffer) {
    OsGetCurrentDir(buffer);
    return 0;
}
FindHandle ArchiveAwareFindFirst(const char* pattern, FindFileInfo* info) {
    return OsFindFirst(pattern, info);
}
int ArchiveAwareFindNext(FindHandle find, FindFileInfo* info) {
    return OsFindNext(find, info);
}
int ArchiveAwareFindClose(FindHandle find) {
    return OsFindClose(find);
}
