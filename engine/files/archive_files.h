// The archive-aware set of file operations: every open first looks for a KVA archive that
// stands for one of the path's directories and reads the member from it; a path that no
// archive covers opens the plain file.
#pragma once

#include <cstddef>

#include "engine/files/file_access.h"

DataFileHandle ArchiveAwareOpen(const char* path, int cacheFlag, int reserved, int asyncFlag);
int ArchiveAwareClose(DataFileHandle file);
int ArchiveAwareTell(DataFileHandle file);
int ArchiveAwareSeek(DataFileHandle file, int offset, int origin);
std::size_t ArchiveAwareRead(void* buffer, std::size_t itemSize, std::size_t itemCount,
                             DataFileHandle file);
int ArchiveAwareEof(DataFileHandle file);
int ArchiveAwareIsIdle(DataFileHandle file);
int ArchiveAwareSetDir(const char* path);
int ArchiveAwareGetDir(char* buffer);
FindHandle ArchiveAwareFindFirst(const char* pattern, FindFileInfo* info);
int ArchiveAwareFindNext(FindHandle find, FindFileInfo* info);
int ArchiveAwareFindClose(FindHandle find);
