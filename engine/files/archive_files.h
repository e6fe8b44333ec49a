// The archive-aware set of file operations: every open first looks for a KVA archive that
// stands for one of the path's directories (the directory's path plus "." and the archive
// extension) and reads the member from it; a path that no archive covers opens the plain
// file. Archives stay open between files, shared by reference count.
#pragma once

#include <cstddef>

#include "engine/files/file_access.h"

inline constexpr int kMaxArchiveOpenFiles = 512;
inline constexpr int kMaxArchives = 512;
// Handles of this set: the open-file table index with these bits.
inline constexpr unsigned kArchiveAwareHandleBits = 0xF0000000u;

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

// Stores the extension archive names take: 1 to 63 characters; null, "" or a longer one
// means "KVA".
int ChangeArchiveExtension(const char* extension);
// The extension archive names take now.
const char* ArchiveNameExtension();
// Releases every archive that no open file or search uses any more, and the member buffers
// kept for reuse.
int CloseUnusedArchives();

// Finds the archive that covers a path: 0 with its slot and the member path inside it
// (each optional, memberPath 260 bytes), or -1. A success holds a reference on the slot.
int LocateArchiveForPath(const char* path, int* slot, char* archivePath, char* memberPath);
// Gives back one reference on an archive slot (never below 0); the archive stays open until
// a sweep.
void GiveBackArchive(int slot);
// Number of archives held open (tests).
int LiveArchiveCount();
// The reference count of the archive slot that holds this upper-cased path, or -1.
int ArchiveReferenceCount(const char* archivePath);
// 0 on a match: "?" is one byte, "*" skips to the first occurrence of the byte that follows
// it (no backtracking); other bytes and two-byte characters must be equal.
int MatchArchiveWildcard(const char* name, const char* pattern);
