#include "engine/files/archive.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "engine/core/memory.h"
#include "engine/files/os_file.h"
#include "engine/files/stream.h"
#include "platform/win32/win32.h"

namespace {

bool InBlock(const ArchiveRecord* record, std::uint64_t offset, std::uint64_t length) {
    return offset <= record->header.headerBlockSize &&
           length <= record->header.headerBlockSize - offset;
}

// The directory record at an offset of the directory table, or null.
const std::uint8_t* DirectoryAt(const ArchiveRecord* record, std::uint32_t directory) {
    std::uint64_t at = std::uint64_t{record->header.directoryTableOffset} + directory;
    if (!InBlock(record, at, kKvaDirectoryRecordSize)) return nullptr;
    return record->headerBlock + at;
}

bool NameMatches(const ArchiveRecord* record, std::uint32_t nameOffset, const ArchiveNameKey& key) {
    if (!InBlock(record, nameOffset, 4)) return false;
    const std::uint8_t* name = record->headerBlock + nameOffset;
    if (KvaRead16(name) != key.units || KvaRead16(name + 2) != key.sum) return false;
    if (!InBlock(record, std::uint64_t{nameOffset} + 4, std::uint64_t{key.units} * 4)) {
        return false;
    }
    return std::memcmp(name + 4, key.upper, std::size_t{key.units} * 4) == 0;
}

// Finds an entry of a directory by name; wantDirectory selects directories or files.
long long FindInDirectory(const ArchiveRecord* record, std::uint32_t directory,
                          const ArchiveNameKey& key, bool wantDirectory) {
    std::uint32_t first = 0, count = 0;
    if (!ArchiveDirectoryEntries(record, directory, &first, &count)) return -1;
    const std::uint32_t step = KvaEntrySizeOf(record->header.version);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint64_t entry =
            std::uint64_t{record->header.fileTableOffset} + first + std::uint64_t{i} * step;
        const std::uint8_t* e = record->headerBlock + entry;
        bool isDirectory = (KvaRead32(e + kKvaEntryAttributes) & kKvaDirectoryAttribute) != 0;
        if (isDirectory == wantDirectory && NameMatches(record, KvaRead32(e), key)) {
            return static_cast<long long>(entry);
        }
    }
    return -1;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Walks a path's directories from the current directory (the root after a leading
// separator). The last component goes to `last` (empty when the path ends in a separator);
// false when a directory on the way is missing.
bool WalkDirectories(const ArchiveRecord* record, const char* path, std::uint32_t* directory,
                     const char** last, std::size_t* lastLength) {
    std::uint32_t at = record->currentDirectory;
    const char* p = path;
    if (IsSeparator(*p)) {
        at = 0;
        while (IsSeparator(*p))
            ++p;
    }
    for (;;) {
        const char* start = p;
        while (*p && !IsSeparator(*p))
            p += (IsDoubleByteLead(p, record->charset) && p[1]) ? 2 : 1;
        std::size_t length = static_cast<std::size_t>(p - start);
        if (!*p) {
            *directory = at;
            *last = start;
            *lastLength = length;
            return true;
        }
        ++p;
        if (length == 0 || (length == 1 && start[0] == '.')) continue;
        if (length == 2 && start[0] == '.' && start[1] == '.') {
            const std::uint8_t* d = DirectoryAt(record, at);
            std::uint32_t parent = d ? KvaRead32(d + kKvaDirectoryParent) : kKvaNoParent;
            if (parent == kKvaNoParent || !DirectoryAt(record, parent)) return false;
            at = parent;
            continue;
        }
        ArchiveNameKey key;
        if (!MakeArchiveNameKey(start, length, record->charset, &key)) return false;
        long long entry = FindInDirectory(record, at, key, true);
        if (entry < 0) return false;
        std::uint32_t sub = KvaRead32(record->headerBlock + entry + kKvaEntryDataOffset);
        if (!DirectoryAt(record, sub)) return false;
        at = sub;
    }
}

// The header and the block's tables must lie inside the archive and the block.
bool TablesAreSound(const ArchiveRecord* record) {
    const ArchiveHeader& h = record->header;
    if (std::uint64_t{h.headerBlockOffset} + h.headerBlockSize >
        static_cast<std::uint64_t>(record->size)) {
        return false;
    }
    return h.fileTableOffset <= h.headerBlockSize && DirectoryAt(record, 0) != nullptr;
}

void ParseHeader(const std::uint8_t* bytes, int version, ArchiveHeader* header) {
    header->magic = KvaRead16(bytes);
    header->version = KvaRead16(bytes + 2);
    header->headerBlockSize = KvaRead32(bytes + 4);
    header->dataAreaOffset = KvaRead32(bytes + 8);
    header->headerBlockOffset = KvaRead32(bytes + 12);
    header->fileTableOffset = KvaRead32(bytes + 16);
    header->directoryTableOffset = KvaRead32(bytes + 20);
    header->codePage = version >= 4 ? KvaRead32(bytes + 24) : 0;
}

// Tries the derived key, then the alternative one, on the first 8 bytes.
bool ChooseKey(const std::uint8_t first[8], const char* keyString, std::uint8_t key[kKvaKeySize]) {
    DeriveArchiveKey(keyString, key);
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::uint8_t probe[8];
        std::memcpy(probe, first, sizeof probe);
        ApplyArchiveKey(probe, sizeof probe, 0, key);
        if (KvaRead16(probe) == kKvaMagic) return true;
        std::memcpy(key, kva_key::kAlternativeKey, kKvaKeySize);
    }
    return false;
}

// Member buffers of many megabytes come straight from the system's virtual memory, which
// fills them a large page at a time; smaller ones from the tracked heap.
constexpr std::size_t kLargeMemberBuffer = std::size_t{4} << 20;
// A large buffer starts with a header that holds its capacity; the member's bytes follow.
constexpr std::size_t kLargeBufferHeader = 64;

// Large buffers given back are kept (the two largest) for the next members: fresh system
// memory costs a fault and a clearing per page, and a block of large pages may first have to
// be gathered, so reading one big member after another would pay that every time.
// ReleaseSpareMemberBuffers gives them back to the system.
struct SpareMemberBuffers {
    std::mutex mutex;
    std::uint8_t* blocks[2] = {};  // each at its header
};
SpareMemberBuffers gSpareBuffers;

std::size_t CapacityOf(const std::uint8_t* block) {
    std::size_t capacity;
    std::memcpy(&capacity, block, sizeof capacity);
    return capacity;
}

// `reuse`: a spare may serve; its bytes are then those of an earlier member, so only a
// buffer that will be written whole may take one.
std::uint8_t* AllocateMemberBuffer(std::size_t size, bool reuse = true) {
    if (size < kLargeMemberBuffer) {
        return static_cast<std::uint8_t*>(MemAlloc(size, __FILE__, __LINE__));
    }
    std::uint8_t* block = nullptr;
    if (reuse) {
        // The smallest spare that holds the size.
        std::lock_guard lock(gSpareBuffers.mutex);
        std::uint8_t** best = nullptr;
        for (std::uint8_t*& spare : gSpareBuffers.blocks) {
            if (spare && CapacityOf(spare) >= size &&
                (!best || CapacityOf(spare) < CapacityOf(*best))) {
                best = &spare;
            }
        }
        if (best) {
            block = *best;
            *best = nullptr;
        }
    }
    if (!block) {
        if (size > SIZE_MAX - kLargeBufferHeader) return nullptr;
        block = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, size + kLargeBufferHeader,
                                                        MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (!block) return nullptr;
        std::memcpy(block, &size, sizeof size);
    }
    return block + kLargeBufferHeader;
}

void FreeMemberBuffer(std::uint8_t* buffer, std::size_t size) {
    if (!buffer) return;
    if (size < kLargeMemberBuffer) {
        MemFree(buffer);
        return;
    }
    std::uint8_t* block = buffer - kLargeBufferHeader;
    {
        // Kept in place of an empty slot or of a smaller spare.
        std::lock_guard lock(gSpareBuffers.mutex);
        std::uint8_t** slot = nullptr;
        for (std::uint8_t*& spare : gSpareBuffers.blocks) {
            if (!spare) {
                slot = &spare;
                break;
            }
            if (!slot || CapacityOf(spare) < CapacityOf(*slot)) slot = &spare;
        }
        if (!*slot || CapacityOf(*slot) < CapacityOf(block)) std::swap(*slot, block);
    }
    if (block) VirtualFree(block, 0, MEM_RELEASE);
}

bool SeekFile(ArchiveRecord* record, long long offset) {
    return OsFileTell(record->file) == offset ||
           OsFileSeek(record->file, static_cast<int>(offset), 0) == 0;
}

// Reads bytes at a file offset; false when the file refuses or fewer bytes arrive (a file
// cut short since it was opened).
bool ReadAt(ArchiveRecord* record, void* destination, int length, long long offset) {
    return SeekFile(record, offset) &&
           OsFileReadAndWait(destination, length, record->file) == length;
}

// Reads bytes at a file offset and keys them off; false as for ReadAt. A long read goes
// through a piece buffer that stays in the processor's cache and is keyed off on its way
// into the destination, so the destination is passed over once, as by a plain read. Bytes
// the file no longer holds are left in the destination as they were, keyed off.
bool ReadKeyed(ArchiveRecord* record, void* destination, int length, long long offset) {
    constexpr int kPiece = 1 << 17;
    // Making and releasing a view has a fixed cost that only large reads repay.
    constexpr int kMapFrom = 4 << 20;
    if (!SeekFile(record, offset)) return false;
    auto* bytes = static_cast<std::uint8_t*>(destination);
    if (length <= kPiece) {
        const bool whole = OsFileReadAndWait(bytes, length, record->file) == length;
        ApplyArchiveKey(bytes, static_cast<std::size_t>(length), static_cast<std::uint64_t>(offset),
                        record->key);
        return whole;
    }
    // A large range is keyed straight out of a view of the file: one pass over the
    // destination, with no copy into a buffer first. A view that cannot be made (the file
    // was cut short since it was opened, say) leaves the read below to it.
    OsFileView view;
    if (length >= kMapFrom &&
        OsFileMapView(record->file, offset, static_cast<std::size_t>(length), &view)) {
        CopyWithArchiveKey(bytes, view.bytes, static_cast<std::size_t>(length),
                           static_cast<std::uint64_t>(offset), record->key);
        OsFileUnmapView(&view);
        return true;
    }
    thread_local std::vector<std::uint8_t> pieceBuffer;
    pieceBuffer.resize(kPiece);
    bool whole = true;
    for (int start = 0; start < length; start += kPiece) {
        const int piece = length - start < kPiece ? length - start : kPiece;
        const int got = OsFileReadAndWait(pieceBuffer.data(), piece, record->file);
        const auto at = static_cast<std::uint64_t>(offset + start);
        CopyWithArchiveKey(bytes + start, pieceBuffer.data(), static_cast<std::size_t>(got), at,
                           record->key);
        if (got < piece) {
            whole = false;
            ApplyArchiveKey(bytes + start + got, static_cast<std::size_t>(piece - got), at + got,
                            record->key);
        }
    }
    return whole;
}

bool ReadHeaders(ArchiveRecord* record, const char* keyString) {
    std::uint8_t bytes[kKvaHeaderSizeV4] = {};
    if (record->size < 8) return false;
    if (!ReadAt(record, bytes, 8, 0)) return false;
    if (!ChooseKey(bytes, keyString, record->key)) return false;
    ApplyArchiveKey(bytes, 8, 0, record->key);
    int version = KvaRead16(bytes + 2);
    if (version > kKvaMaxVersion) return false;
    int headerSize = KvaHeaderSizeOf(version);
    if (record->size < headerSize || !ReadKeyed(record, bytes + 8, headerSize - 8, 8)) {
        return false;
    }
    ParseHeader(bytes, version, &record->header);
    record->charset = ArchiveCharsetOf(record->header.codePage);
    if (std::uint64_t{record->header.headerBlockOffset} + record->header.headerBlockSize >
        static_cast<std::uint64_t>(record->size)) {
        return false;
    }
    record->headerBlock = static_cast<std::uint8_t*>(
        MemAllocZero(record->header.headerBlockSize + 1u, __FILE__, __LINE__));
    if (!record->headerBlock) return false;
    if (record->header.headerBlockSize &&
        !ReadKeyed(record, record->headerBlock, static_cast<int>(record->header.headerBlockSize),
                   record->header.headerBlockOffset)) {
        return false;
    }
    return TablesAreSound(record);
}

// Decodes a member's block into its buffer and zeroes what the block does not reach, so a
// block that decodes short leaves no unset bytes behind (the buffer is not cleared first:
// clearing a large member would cost a second pass over it).
bool DecodeMember(ArchiveMemberStream* stream, const std::uint8_t* block, std::size_t blockSize) {
    const std::size_t room = static_cast<std::size_t>(stream->size) + 1;
    const long long written = DecodeArchiveLz(block, blockSize, stream->decoded, room - 1);
    const std::size_t filled = written < 0 ? 0 : static_cast<std::size_t>(written);
    std::memset(stream->decoded + filled, 0, room - filled);
    return written >= 0;
}

// Finishes a pending read once the archive file is idle: keys the bytes off and, for a
// compressed member, decodes them.
void CompletePending(ArchiveMemberStream* stream) {
    ArchiveRecord* record = stream->archive;
    if (stream->pending == 1) {
        ApplyArchiveKey(stream->raw, static_cast<std::size_t>(stream->rawSize),
                        static_cast<std::uint64_t>(stream->pendingFileOffset), record->key);
        if (!DecodeMember(stream, stream->raw, static_cast<std::size_t>(stream->rawSize))) {
            stream->broken = 1;
        }
        FreeMemberBuffer(stream->raw, static_cast<std::size_t>(stream->rawSize));
        stream->raw = nullptr;
    } else if (stream->pending == 2) {
        ApplyArchiveKey(stream->pendingDestination, static_cast<std::size_t>(stream->pendingSize),
                        static_cast<std::uint64_t>(stream->pendingFileOffset), record->key);
    }
    stream->pending = 0;
}

// Waits for the archive file's worker rather than polling it: the bytes are wanted now.
void FinishPending(ArchiveMemberStream* stream) {
    if (stream->pending) OsFileWaitIdle(stream->archive->file);
    PollArchiveMember(stream);
}

// Reads the compressed block of a member; synchronously it is decoded at once.
bool StartCompressedRead(ArchiveMemberStream* stream, std::uint32_t compressedSize) {
    ArchiveRecord* record = stream->archive;
    if (record->memoryMode) {
        return DecodeMember(stream, record->image + stream->dataStart, compressedSize);
    }
    // A synchronous read refuses a block that arrives short; an asynchronous one is decoded
    // as it arrived, so its buffer must hold nothing of another member.
    stream->raw = AllocateMemberBuffer(compressedSize, !stream->async);
    if (!stream->raw) return false;
    stream->rawSize = static_cast<int>(compressedSize);
    if (OsFileSeek(record->file, static_cast<int>(stream->dataStart), 0) != 0) return false;
    if (!stream->async) {
        // Keyed off piece by piece as it arrives, then decoded; a block that the file no
        // longer holds whole is refused.
        const bool decoded = ReadKeyed(record, stream->raw, stream->rawSize, stream->dataStart) &&
                             DecodeMember(stream, stream->raw, compressedSize);
        FreeMemberBuffer(stream->raw, compressedSize);
        stream->raw = nullptr;
        return decoded;
    }
    OsFileRead(stream->raw, 1, compressedSize, record->file);
    stream->pending = 1;
    stream->pendingFileOffset = stream->dataStart;
    return true;
}

// A member that does not open: -1, with the reason for GetLastError.
int RefuseMember(DWORD error) {
    SetLastError(error);
    return -1;
}

// Checks a compressed member's block header against its entry before anything is
// allocated for it: the block must announce the entry's size, lie within the stored
// bytes, and be able to decode to that size at all.
bool CompressedBlockFits(ArchiveMemberStream* stream, const ArchiveEntryView& view) {
    if (view.compressedSize < kKvaLzHeaderSize) return false;
    ArchiveRecord* record = stream->archive;
    std::uint8_t head[kKvaLzHeaderSize];
    if (record->memoryMode) {
        std::memcpy(head, record->image + stream->dataStart, sizeof head);
    } else if (!ReadKeyed(record, head, sizeof head, stream->dataStart)) {
        return false;
    }
    std::uint32_t blockSize = KvaRead32(head + 4);
    return KvaRead32(head) == view.size && blockSize >= kKvaLzHeaderSize &&
           blockSize <= view.compressedSize && view.size <= KvaLzMaxDecodedSize(blockSize);
}

void FreeMemberBuffers(ArchiveMemberStream* stream) {
    FreeMemberBuffer(stream->decoded, static_cast<std::size_t>(stream->size) + 1);
    FreeMemberBuffer(stream->raw, static_cast<std::size_t>(stream->rawSize));
    stream->decoded = nullptr;
    stream->raw = nullptr;
}

}  // namespace

void ReleaseSpareMemberBuffers() {
    std::lock_guard lock(gSpareBuffers.mutex);
    for (std::uint8_t*& spare : gSpareBuffers.blocks) {
        if (spare) VirtualFree(spare, 0, MEM_RELEASE);
        spare = nullptr;
    }
}

CharsetIndex ArchiveCharsetOf(std::uint32_t codePage) {
    switch (codePage) {
        case 932:
            return CharsetShiftJis;
        case 936:
            return CharsetGb2312;
        case 949:
            return CharsetHangul;
        case 950:
            return CharsetBig5;
        default:
            return CharsetNone;
    }
}

bool ArchiveDirectoryEntries(const ArchiveRecord* record, std::uint32_t directory,
                             std::uint32_t* first, std::uint32_t* count) {
    const std::uint8_t* d = DirectoryAt(record, directory);
    if (!d) return false;
    *first = KvaRead32(d + kKvaDirectoryFirst);
    *count = KvaRead32(d + kKvaDirectoryCount);
    std::uint64_t bytes = std::uint64_t{*count} * KvaEntrySizeOf(record->header.version);
    return InBlock(record, std::uint64_t{record->header.fileTableOffset} + *first, bytes);
}

bool ArchiveEntryAt(const ArchiveRecord* record, std::uint32_t entry, ArchiveEntryView* view) {
    std::uint64_t at = std::uint64_t{record->header.fileTableOffset} + entry;
    int step = KvaEntrySizeOf(record->header.version);
    if (!InBlock(record, at, static_cast<std::uint64_t>(step))) return false;
    const std::uint8_t* e = record->headerBlock + at;
    std::uint32_t nameOffset = KvaRead32(e + kKvaEntryName);
    if (!InBlock(record, nameOffset, 4)) return false;
    std::uint64_t stored = std::uint64_t{nameOffset} + 4 +
                           std::uint64_t{KvaRead16(record->headerBlock + nameOffset)} * 4;
    if (!InBlock(record, stored, 1)) return false;
    // The stored name must end inside the block.
    const void* end =
        std::memchr(record->headerBlock + stored, 0,
                    record->header.headerBlockSize - static_cast<std::size_t>(stored));
    if (!end) return false;
    view->name = reinterpret_cast<const char*>(record->headerBlock + stored);
    view->isDirectory = (KvaRead32(e + kKvaEntryAttributes) & kKvaDirectoryAttribute) ? 1 : 0;
    view->size = KvaRead32(e + kKvaEntrySize);
    view->compressedSize = step >= 44 ? KvaRead32(e + kKvaEntryCompressedSize) : kKvaStored;
    view->created = KvaRead64(e + kKvaEntryCreated);
    view->written = KvaRead64(e + kKvaEntryWritten);
    view->directory = KvaRead32(e + kKvaEntryDataOffset);
    return true;
}

void ResetArchiveRecord(ArchiveRecord* record) {
    std::memset(record, 0, sizeof *record);
}

int OpenArchiveHeaders(ArchiveRecord* record, const char* archivePath, const char* keyString) {
    if (record->inUse) return -1;
    ResetArchiveRecord(record);
    // Every archive file gets its own worker thread.
    record->file = OsFileOpen(archivePath, 0, 1, 1);
    if (!record->file) return -1;
    record->size = OsFileRecordOf(record->file)->size;
    if (!ReadHeaders(record, keyString)) {
        OsFileClose(record->file);
        if (record->headerBlock) MemFree(record->headerBlock);
        ResetArchiveRecord(record);
        return -1;
    }
    record->inUse = 1;
    return 0;
}

int AttachArchiveImage(ArchiveRecord* record, void* image, std::size_t size,
                       const char* keyString) {
    if (record->inUse || !image || size < 8 || size > static_cast<std::size_t>(INT_MAX)) {
        return -1;
    }
    ResetArchiveRecord(record);
    auto* bytes = static_cast<std::uint8_t*>(image);
    if (!ChooseKey(bytes, keyString, record->key)) return -1;
    ApplyArchiveKey(bytes, size, 0, record->key);
    int version = KvaRead16(bytes + 2);
    bool sound =
        version <= kKvaMaxVersion && size >= static_cast<std::size_t>(KvaHeaderSizeOf(version));
    if (sound) {
        ParseHeader(bytes, version, &record->header);
        record->size = static_cast<long long>(size);
        record->headerBlock =
            bytes +
            (record->header.headerBlockOffset <= size ? record->header.headerBlockOffset : 0);
        sound = TablesAreSound(record);
    }
    if (!sound) {
        ApplyArchiveKey(bytes, size, 0, record->key);
        ResetArchiveRecord(record);
        return -1;
    }
    record->charset = ArchiveCharsetOf(record->header.codePage);
    record->image = bytes;
    record->memoryMode = 1;
    record->callerImage = 1;
    record->inUse = 1;
    return 0;
}

namespace {

// Completes a pending whole-archive load; FinishArchivePreload's result.
int WaitArchivePreload(ArchiveRecord* record) {
    int done;
    while ((done = FinishArchivePreload(record)) == 0)
        Sleep(0);
    return done;
}

}  // namespace

int LoadArchiveWhole(ArchiveRecord* record, const char* archivePath, const char* keyString,
                     int async) {
    if (OpenArchiveHeaders(record, archivePath, keyString) != 0) return -1;
    record->image = static_cast<std::uint8_t*>(
        MemAlloc(static_cast<std::size_t>(record->size) + 1u, __FILE__, __LINE__));
    if (!record->image || OsFileSeek(record->file, 0, 0) != 0) {
        ReleaseArchive(record);
        return -1;
    }
    OsFileRead(record->image, 1, static_cast<std::size_t>(record->size), record->file);
    record->preloadPending = 1;
    return async || WaitArchivePreload(record) > 0 ? 0 : -1;
}

int FinishArchivePreload(ArchiveRecord* record) {
    if (!record->preloadPending) return 1;
    if (!OsFileIdleCheck(record->file)) return 0;
    record->preloadPending = 0;
    if (OsFileRecordOf(record->file)->worker.readSize != record->size) {
        ReleaseArchive(record);
        return -1;
    }
    ApplyArchiveKey(record->image, static_cast<std::size_t>(record->size), 0, record->key);
    OsFileClose(record->file);
    record->file = 0;
    MemFree(record->headerBlock);
    // The header block was checked against the archive when the headers were read.
    record->headerBlock = record->image + record->header.headerBlockOffset;
    record->memoryMode = 1;
    record->callerImage = 0;
    return 1;
}

int ReleaseArchive(ArchiveRecord* record) {
    if (!record->inUse) return 0;
    if (record->preloadPending) {
        OsFileWaitIdle(record->file);
        record->preloadPending = 0;
        MemFree(record->image);
        record->image = nullptr;
    }
    if (record->memoryMode) {
        if (record->callerImage) {
            ApplyArchiveKey(record->image, static_cast<std::size_t>(record->size), 0, record->key);
        } else {
            MemFree(record->image);
        }
    } else {
        OsFileClose(record->file);
        MemFree(record->headerBlock);
    }
    ResetArchiveRecord(record);
    return 0;
}

int DiscardArchive(ArchiveRecord* record) {
    return ReleaseArchive(record);
}

void* GetArchiveMemoryImage(ArchiveRecord* record) {
    return record->inUse && record->memoryMode ? record->image : nullptr;
}

long long FindArchiveEntry(ArchiveRecord* record, const char* memberPath) {
    if (!record->inUse || !memberPath) return -1;
    std::uint32_t directory = 0;
    const char* last = nullptr;
    std::size_t length = 0;
    if (!WalkDirectories(record, memberPath, &directory, &last, &length) || length == 0) {
        return -1;
    }
    ArchiveNameKey key;
    if (!MakeArchiveNameKey(last, length, record->charset, &key)) return -1;
    long long entry = FindInDirectory(record, directory, key, false);
    return entry < 0 ? -1 : entry - record->header.fileTableOffset;
}

long long ResolveArchiveDirectory(ArchiveRecord* record, const char* directoryPath) {
    if (!record->inUse || !directoryPath) return -1;
    std::uint32_t directory = 0;
    const char* last = nullptr;
    std::size_t length = 0;
    if (!WalkDirectories(record, directoryPath, &directory, &last, &length)) return -1;
    if (length == 0 || (length == 1 && last[0] == '.')) return directory;
    std::string_view name(last, length);
    if (name == "..") {
        const std::uint8_t* d = DirectoryAt(record, directory);
        std::uint32_t parent = d ? KvaRead32(d + kKvaDirectoryParent) : kKvaNoParent;
        return parent != kKvaNoParent && DirectoryAt(record, parent) ? parent : -1;
    }
    ArchiveNameKey key;
    if (!MakeArchiveNameKey(last, length, record->charset, &key)) return -1;
    long long entry = FindInDirectory(record, directory, key, true);
    if (entry < 0) return -1;
    std::uint32_t sub = KvaRead32(record->headerBlock + entry + kKvaEntryDataOffset);
    return DirectoryAt(record, sub) ? sub : -1;
}

int FindArchiveFileLocation(ArchiveRecord* record, const char* memberPath, long long* offset,
                            int* size) {
    long long entry = FindArchiveEntry(record, memberPath);
    ArchiveEntryView view;
    if (entry < 0 || !ArchiveEntryAt(record, static_cast<std::uint32_t>(entry), &view)) return -1;
    const std::uint8_t* e = record->headerBlock + record->header.fileTableOffset + entry;
    if (offset)
        *offset = std::int64_t{record->header.dataAreaOffset} + KvaRead32(e + kKvaEntryDataOffset);
    if (size) *size = static_cast<int>(view.size);
    return 0;
}

int OpenArchiveMember(ArchiveMemberStream* stream, ArchiveRecord* record, const char* memberPath,
                      int async) {
    std::memset(stream, 0, sizeof *stream);
    // Members of an archive still loading whole are read from its image once it is there.
    if (record->preloadPending && WaitArchivePreload(record) < 0)
        return RefuseMember(ERROR_INVALID_DATA);
    long long entry = FindArchiveEntry(record, memberPath);
    if (entry < 0) return RefuseMember(ERROR_FILE_NOT_FOUND);
    ArchiveEntryView view;
    if (!ArchiveEntryAt(record, static_cast<std::uint32_t>(entry), &view))
        return RefuseMember(ERROR_INVALID_DATA);
    if (view.size > static_cast<std::uint32_t>(INT_MAX)) return RefuseMember(ERROR_FILE_TOO_LARGE);
    const std::uint8_t* e = record->headerBlock + record->header.fileTableOffset + entry;
    stream->archive = record;
    stream->entry = static_cast<std::uint32_t>(entry);
    stream->dataStart =
        std::int64_t{record->header.dataAreaOffset} + KvaRead32(e + kKvaEntryDataOffset);
    stream->size = static_cast<int>(view.size);
    stream->async = (async && !record->memoryMode) ? 1 : 0;
    bool compressed = view.compressedSize != kKvaStored;
    std::uint64_t stored = compressed ? view.compressedSize : view.size;
    // The stored bytes must lie inside the archive.
    if (static_cast<std::uint64_t>(stream->dataStart) + stored >
        static_cast<std::uint64_t>(record->size)) {
        return RefuseMember(ERROR_INVALID_DATA);
    }
    if (!compressed) return 0;
    if (!CompressedBlockFits(stream, view)) return RefuseMember(ERROR_INVALID_DATA);
    stream->decoded = AllocateMemberBuffer(std::size_t{view.size} + 1);
    if (!stream->decoded || !StartCompressedRead(stream, view.compressedSize)) {
        const DWORD error = stream->decoded ? ERROR_INVALID_DATA : ERROR_NOT_ENOUGH_MEMORY;
        FinishPending(stream);
        FreeMemberBuffers(stream);
        std::memset(stream, 0, sizeof *stream);
        return RefuseMember(error);
    }
    return 0;
}

int PollArchiveMember(ArchiveMemberStream* stream) {
    if (stream->pending == 0) return 1;
    if (!OsFileIdleCheck(stream->archive->file)) return 0;
    CompletePending(stream);
    return 1;
}

int ReadArchiveMember(ArchiveMemberStream* stream, void* buffer, std::size_t bytes) {
    FinishPending(stream);
    if (stream->eof || !stream->archive) return 0;
    if (stream->position >= stream->size || stream->broken) {
        stream->eof = 1;
        return 0;
    }
    std::size_t left = static_cast<std::size_t>(stream->size - stream->position);
    int n = static_cast<int>(bytes < left ? bytes : left);
    if (n == 0) return 0;
    ArchiveRecord* record = stream->archive;
    long long offset = stream->dataStart + stream->position;
    if (stream->decoded) {
        std::memcpy(buffer, stream->decoded + stream->position, static_cast<std::size_t>(n));
    } else if (record->memoryMode) {
        std::memcpy(buffer, record->image + offset, static_cast<std::size_t>(n));
    } else if (!stream->async) {
        // As before a short read leaves the rest of the buffer keyed but otherwise unread.
        ReadKeyed(record, buffer, n, offset);
    } else {
        if (OsFileTell(record->file) != offset)
            OsFileSeek(record->file, static_cast<int>(offset), 0);
        OsFileRead(buffer, 1, static_cast<std::size_t>(n), record->file);
        stream->pending = 2;
        stream->pendingDestination = static_cast<std::uint8_t*>(buffer);
        stream->pendingSize = n;
        stream->pendingFileOffset = offset;
    }
    stream->position += n;
    stream->eof = 0;
    return n;
}

int SeekArchiveMember(ArchiveMemberStream* stream, int offset, int origin) {
    FinishPending(stream);
    stream->position = ClampedSeekPosition(stream->position, stream->size, offset, origin);
    stream->eof = 0;
    return 0;
}

int TellArchiveMember(ArchiveMemberStream* stream) {
    FinishPending(stream);
    return stream->position;
}

int ArchiveMemberEof(ArchiveMemberStream* stream) {
    FinishPending(stream);
    return stream->eof ? -1 : 0;
}

int CloseArchiveMember(ArchiveMemberStream* stream) {
    if (stream->archive) FinishPending(stream);
    FreeMemberBuffers(stream);
    std::memset(stream, 0, sizeof *stream);
    return 0;
}
