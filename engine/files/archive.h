// Reading KVA archives: an archive opened from a file (through its own asynchronous
// worker) or attached as an image in memory, its directory tree and its member streams.
// Every offset and count read from an archive is checked against its block before use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/files/file_access.h"
#include "engine/files/kva_format.h"
#include "engine/files/text_chars.h"

struct ArchiveHeader {
    std::uint16_t magic;
    std::uint16_t version;
    std::uint32_t headerBlockSize;
    std::uint32_t dataAreaOffset;
    std::uint32_t headerBlockOffset;
    std::uint32_t fileTableOffset;
    std::uint32_t directoryTableOffset;
    std::uint32_t codePage;  // 0 below version 4
};

struct ArchiveRecord {
    ArchiveHeader header;
    CharsetIndex charset;
    // Memory mode: the archive's bytes (keyed off while attached). File mode: the archive
    // file, an asynchronous plain file.
    std::uint8_t* image;
    DataFileHandle file;
    // The header block: the name table at its start, then the file and directory tables
    // at their offsets.
    std::uint8_t* headerBlock;
    // Offset of the directory record where relative look-ups start (the root at first).
    std::uint32_t currentDirectory;
    std::uint8_t key[kKvaKeySize];
    int memoryMode;
    int callerImage;
    long long size;  // bytes of the archive
    int inUse;
    // A whole-archive load whose read of the file into `image` is still under way.
    int preloadPending;
};

struct ArchiveMemberStream {
    ArchiveRecord* archive;
    std::uint32_t entry;    // offset of the member's entry in the header block
    long long dataStart;    // file offset of the member's stored bytes
    int size;               // decoded size
    std::uint8_t* decoded;  // whole decoded member of a compressed one
    std::uint8_t* raw;      // compressed bytes awaiting decoding
    int rawSize;
    int eof;
    int position;
    int async;
    int pending;  // 0 none, 1 compressed read, 2 plain read
    long long pendingFileOffset;
    std::uint8_t* pendingDestination;
    int pendingSize;
    int broken;  // a compressed member that did not decode reads nothing
};

void ResetArchiveRecord(ArchiveRecord* record);
// Opens an archive file's header and header block; the members are read on demand.
int OpenArchiveHeaders(ArchiveRecord* record, const char* archivePath, const char* keyString);
// Attaches an archive image held by the caller; the image is keyed off in place until the
// archive is released.
int AttachArchiveImage(ArchiveRecord* record, void* image, std::size_t size, const char* keyString);
// Loads a whole archive file into memory: its header and header block are read as by
// OpenArchiveHeaders, then one read of the whole file is posted. Synchronously the call
// waits for it; asynchronously FinishArchivePreload completes it. The record then is in
// memory mode with an image of its own. 0, or -1 (nothing held).
int LoadArchiveWhole(ArchiveRecord* record, const char* archivePath, const char* keyString,
                     int async);
// 1 when no whole-archive load is pending (one whose read has ended is completed here:
// the file is closed and the image keyed off), 0 while it is still reading, -1 when the
// read came up short (the archive is then released).
int FinishArchivePreload(ArchiveRecord* record);
// Releases what the archive holds (a caller's image is keyed back) and zeroes the record.
int ReleaseArchive(ArchiveRecord* record);
int DiscardArchive(ArchiveRecord* record);
// Gives back the large member buffers kept for reuse after their members were closed.
void ReleaseSpareMemberBuffers();
// The image in memory mode, else null.
void* GetArchiveMemoryImage(ArchiveRecord* record);
// The file offset and size of a member; 0, or -1 when there is no such file.
int FindArchiveFileLocation(ArchiveRecord* record, const char* memberPath, long long* offset,
                            int* size);
// The offset of a file's entry in the header block, or -1 (missing, or a directory).
long long FindArchiveEntry(ArchiveRecord* record, const char* memberPath);

// Visits the entries of a directory; false from the visitor stops. Gives false when the
// directory's table is out of bounds.
struct ArchiveEntryView {
    const char* name;  // as stored, NUL-terminated
    int isDirectory;
    std::uint32_t size;
    std::uint32_t compressedSize;  // kKvaStored for stored members and below version 2
    std::uint64_t created;
    std::uint64_t written;
    std::uint32_t directory;  // a directory's record offset
};
template <typename Visitor>
bool ForEachArchiveEntry(ArchiveRecord* record, std::uint32_t directory, Visitor visit);
// The directory record that a path names (relative to the current directory), or -1.
long long ResolveArchiveDirectory(ArchiveRecord* record, const char* directoryPath);

// 0, or -1 with the reason for GetLastError: ERROR_FILE_NOT_FOUND for a name the archive does
// not hold, another error for a member it holds but cannot give.
int OpenArchiveMember(ArchiveMemberStream* stream, ArchiveRecord* record, const char* memberPath,
                      int async);
// 1 when nothing is pending (a pending read is completed here once the file is idle).
int PollArchiveMember(ArchiveMemberStream* stream);
int ReadArchiveMember(ArchiveMemberStream* stream, void* buffer, std::size_t bytes);
int SeekArchiveMember(ArchiveMemberStream* stream, int offset, int origin);
int TellArchiveMember(ArchiveMemberStream* stream);
int ArchiveMemberEof(ArchiveMemberStream* stream);
int CloseArchiveMember(ArchiveMemberStream* stream);

// The charset of an archive's names from its code page.
CharsetIndex ArchiveCharsetOf(std::uint32_t codePage);

// ---- implementation of the entry walk ----

// Checked access to the header block.
bool ArchiveEntryAt(const ArchiveRecord* record, std::uint32_t entry, ArchiveEntryView* view);
bool ArchiveDirectoryEntries(const ArchiveRecord* record, std::uint32_t directory,
                             std::uint32_t* first, std::uint32_t* count);

template <typename Visitor>
bool ForEachArchiveEntry(ArchiveRecord* record, std::uint32_t directory, Visitor visit) {
    std::uint32_t first = 0, count = 0;
    if (!ArchiveDirectoryEntries(record, directory, &first, &count)) return false;
    const std::uint32_t step = KvaEntrySizeOf(record->header.version);
    for (std::uint32_t i = 0; i < count; ++i) {
        ArchiveEntryView view;
        if (!ArchiveEntryAt(record, first + i * step, &view)) return false;
        if (!visit(view)) break;
    }
    return true;
}
