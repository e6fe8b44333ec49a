/*
 * Opens files for reading in one of two ways and hands out small integer handles for them. A plain
 * open keeps the system handle in the record and reads on the calling thread. A cached or
 * asynchronous open starts one worker thread per file: the worker owns the handle, takes one
 * command at a time through a pair of manual-reset events and, with a cache, refills a read-ahead
 * buffer whenever 100 ms pass without a command. Records live in a fixed table whose per-slot
 * generation makes a closed handle fail every lookup, and positions and sizes stay 32-bit because
 * larger files are refused at open. Path building, scratch files, directory search and read-only
 * mapped views round out the file.
 */
#include "engine/files/os_file.h"

#include <climits>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/files/text_chars.h"

namespace {

// Plain handles are table slots with a generation, so a stale handle is refused and no
// handle is ever a pointer cut to 32 bits.
constexpr int kMaxPlainFiles = 4096;
// The low 13 bits hold slot + 1 (1 to 4096, which fits below 8192) and the bits above hold the
// generation, so 0 is never a valid handle.
constexpr int kSlotBits = 13;

// A null record marks a free slot; the generation counts how often the slot has been handed out.
struct PlainFileTable {
    OsFileRecord* records[kMaxPlainFiles];
    int generation[kMaxPlainFiles];
};
// As a global it starts zeroed, so every slot is free with generation 0.
PlainFileTable gPlainFiles;

// Takes the first free slot and returns 0 when all 4096 are in use. Example: the first use of slot
// 0 gives generation 1 and handle (1 << 13) | 1 = 8193.
DataFileHandle AddRecord(OsFileRecord* record) {
    for (int slot = 0; slot < kMaxPlainFiles; ++slot) {
        if (gPlainFiles.records[slot]) continue;
        gPlainFiles.records[slot] = record;
        // Cycles 1, 2, …, 0x3FFFF and back to 1, so generation << 13 plus a slot stays below
        // INT_MAX and the handle is always positive.
        int generation = (gPlainFiles.generation[slot] % 0x3FFFF) + 1;
        gPlainFiles.generation[slot] = generation;
        return (generation << kSlotBits) | (slot + 1);
    }
    return 0;
}

// A handle is refused when it is not positive, its slot is empty (closed) or the slot's generation
// has moved on (closed and reused).
int SlotOf(DataFileHandle file) {
    if (file <= 0) return -1;
    int slot = (file & ((1 << kSlotBits) - 1)) - 1;
    if (slot < 0 || slot >= kMaxPlainFiles || !gPlainFiles.records[slot]) return -1;
    if (gPlainFiles.generation[slot] != (file >> kSlotBits)) return -1;
    return slot;
}

// Existing files only, read-only, and other readers may open the same file.
HANDLE OpenForReading(const char* path) {
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Moves the file pointer; false when the system refuses.
bool SetPosition(HANDLE file, int position) {
    // With a high part passed, 0xFFFFFFFF can be a real low word of a position, so failure is only
    // taken when GetLastError also reports an error.
    LONG high = 0;
    return !(SetFilePointer(file, position, &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
             GetLastError() != 0);
}

// Reads bytes at the file pointer; the number really read (0 on failure).
int ReadAtPointer(HANDLE file, void* destination, int bytes) {
    // Starts at 0 so a failed ReadFile or a non-positive count reports 0 bytes.
    DWORD done = 0;
    if (bytes > 0) ReadFile(file, destination, static_cast<DWORD>(bytes), &done, nullptr);
    return static_cast<int>(done);
}

// The cache holds file bytes from offset cacheStart, of which the first cacheFilled are valid;
// this reads into the unfilled rest, straight after them.
void ReadAhead(OsFileThreadBlock* block) {
    if (!block->file || block->cacheFilled >= kOsFileCacheSize) return;
    if (!SetPosition(block->file, block->cacheStart + block->cacheFilled)) return;
    block->cacheFilled += ReadAtPointer(block->file, block->cache + block->cacheFilled,
                                        kOsFileCacheSize - block->cacheFilled);
}

// The cache only serves a read that starts exactly at cacheStart; the rest comes from the file.
// Example: cacheStart 1000, 300 cached, read of 500 at 1000: 300 copied, the remaining 200 cached
// bytes' slot is shifted to the front, cacheStart 1300, then 200 read from the file at 1300 and
// cacheStart becomes 1500 with an empty cache.
void WorkerRead(OsFileThreadBlock* block) {
    auto* destination = static_cast<unsigned char*>(block->readDestination);
    int delivered = 0;
    if (block->cache && block->readPosition == block->cacheStart && block->cacheFilled > 0) {
        int n = block->readSize < block->cacheFilled ? block->readSize : block->cacheFilled;
        std::memcpy(destination, block->cache, n);
        destination += n;
        delivered += n;
        block->readPosition += n;
        block->cacheStart += n;
        block->readSize -= n;
        block->cacheFilled -= n;
        std::memmove(block->cache, block->cache + n, block->cacheFilled);
    }
    if (block->readSize > 0) {
        int got = 0;
        if (block->file && SetPosition(block->file, block->readPosition)) {
            got = ReadAtPointer(block->file, destination, block->readSize);
        }
        delivered += got;
        // Restarting the cache right after the bytes just read lets read-ahead continue a
        // sequential read.
        if (block->cache) {
            block->cacheStart = block->readPosition + got;
            block->cacheFilled = 0;
        }
    }
    // The caller learns how many bytes really arrived.
    block->readSize = delivered;
}

// Without a cache it waits for a command forever; with one, each 100 ms timeout fills the cache
// instead. Only a failed open and Exit end the thread, each after signalling done so the caller's
// wait returns.
DWORD OsFileWorkerThread(LPVOID parameter) {
    auto* block = static_cast<OsFileThreadBlock*>(parameter);
    for (;;) {
        DWORD wait = WaitForSingleObject(block->commandEvent, block->cache ? 100 : INFINITE);
        if (wait == WAIT_TIMEOUT) {
            ReadAhead(block);
            continue;
        }
        // Both events are manual-reset, so they stay set until cleared here.
        ResetEvent(block->commandEvent);
        ResetEvent(block->doneEvent);
        switch (block->command) {
            case OsFileCommandOpen:
                block->file = OpenForReading(block->path);
                if (block->file == INVALID_HANDLE_VALUE) {
                    block->file = nullptr;
                    block->openFailed = 1;
                    block->openError = GetLastError();
                    block->ended = 1;
                    SetEvent(block->doneEvent);
                    // Returning here skips the common SetEvent below; the thread has ended, which
                    // lets EndWorker's join finish.
                    return 1;
                }
                break;
            case OsFileCommandClose:
                if (block->file) CloseHandle(block->file);
                block->file = nullptr;
                break;
            case OsFileCommandRead:
                WorkerRead(block);
                break;
            case OsFileCommandSeek:
                if (block->file) SetPosition(block->file, block->seekPosition);
                if (block->cache) {
                    block->cacheStart = block->seekPosition;
                    block->cacheFilled = 0;
                }
                break;
            case OsFileCommandExit:
                if (block->file) CloseHandle(block->file);
                block->file = nullptr;
                block->ended = 1;
                SetEvent(block->doneEvent);
                return 1;
            default:
                break;
        }
        SetEvent(block->doneEvent);
    }
}

// Hands one command to the worker once the previous one has finished.
void PostCommand(OsFileThreadBlock* block, int command) {
    // Waiting first keeps a running command from seeing its command field change. Done is reset
    // before the command event is set, so a WaitDone after posting blocks until this command
    // finishes rather than returning on the previous signal.
    WaitForSingleObject(block->doneEvent, INFINITE);
    block->command = command;
    ResetEvent(block->doneEvent);
    SetEvent(block->commandEvent);
}

void WaitDone(OsFileThreadBlock* block) {
    WaitForSingleObject(block->doneEvent, INFINITE);
}

void EndWorker(OsFileThreadBlock* block) {
    // Precondition: the worker has ended or will end (after Exit or a failed open); otherwise this
    // waits forever.
    WaitForSingleObject(block->thread, INFINITE);
    CloseHandle(block->thread);
    CloseHandle(block->doneEvent);
    CloseHandle(block->commandEvent);
    if (block->cache) MemFree(block->cache);
    block->cache = nullptr;
}

// Opens the file only to learn its size; false when it cannot be opened or is too large
// for the 32-bit positions.
bool ProbeSize(const char* path, std::uint32_t* size) {
    // A separate handle, closed at once, because the worker opens its own.
    HANDLE file = OpenForReading(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    CloseHandle(file);
    // Positions are int, so anything past INT_MAX bytes is refused.
    if (high != 0 || low > static_cast<DWORD>(INT_MAX)) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        return false;
    }
    *size = low;
    return true;
}

// Order matters: size, cache, events, thread, path, then the Open command. Each failure releases
// what was made before it and leaves the reason in the thread's last error.
bool StartThreaded(OsFileRecord* record, const char* path) {
    OsFileThreadBlock* block = &record->worker;
    if (!ProbeSize(path, &record->size)) return false;
    if (record->cacheFlag) {
        block->cache = static_cast<unsigned char*>(MemAlloc(kOsFileCacheSize, __FILE__, __LINE__));
        if (!block->cache) {
            LogWrite("ファイル読み込みキャッシュ用メモリの確保に失敗しました\n");
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
    }
    block->commandEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Done starts signalled so the first PostCommand does not block.
    block->doneEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    if (block->commandEvent && block->doneEvent) {
        block->thread = CreateThread(nullptr, 0, OsFileWorkerThread, block, 0, &block->threadId);
    }
    // The record is zero-filled, so when either event could not be made the thread is still null
    // and this branch also cleans up that case.
    if (!block->thread) {
        if (block->cache) MemFree(block->cache);
        if (block->commandEvent) CloseHandle(block->commandEvent);
        if (block->doneEvent) CloseHandle(block->doneEvent);
        LogWrite("ファイルアクセス専用スレッドの作成に失敗しました\n");
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    // Copied before the Open command is posted, since the worker reads the path then; OsFileOpen
    // has checked its length.
    std::strcpy(block->path, path);
    PostCommand(block, OsFileCommandOpen);
    WaitDone(block);
    if (block->openFailed) {
        EndWorker(block);
        LogWrite("ファイルのオープンに失敗しました\n");
        // The open failed on the worker's thread: its error is handed to the caller's.
        SetLastError(block->openError);
        return false;
    }
    return true;
}

// Same size limit as ProbeSize, but keeps the handle open in the record.
bool StartDirect(OsFileRecord* record, const char* path) {
    record->file = OpenForReading(path);
    if (record->file == INVALID_HANDLE_VALUE) {
        record->file = nullptr;
        return false;
    }
    DWORD high = 0;
    DWORD low = GetFileSize(record->file, &high);
    if (high != 0 || low > static_cast<DWORD>(INT_MAX)) {
        CloseHandle(record->file);
        SetLastError(ERROR_FILE_TOO_LARGE);
        return false;
    }
    record->size = low;
    return true;
}

}  // namespace

// Null for any handle SlotOf refuses.
OsFileRecord* OsFileRecordOf(DataFileHandle file) {
    int slot = SlotOf(file);
    return slot < 0 ? nullptr : gPlainFiles.records[slot];
}

// The third parameter is ignored. Either flag selects the worker thread. The record is freed on
// every failure path, and an opened file is closed again when the table is full.
DataFileHandle OsFileOpen(const char* path, int cacheFlag, int, int asyncFlag) {
    // The worker keeps the path in a block of 260 bytes.
    if (!path || std::strlen(path) >= sizeof(OsFileThreadBlock::path)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    auto* record =
        static_cast<OsFileRecord*>(MemAllocZero(sizeof(OsFileRecord), __FILE__, __LINE__));
    if (!record) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    record->cacheFlag = cacheFlag;
    record->asyncFlag = asyncFlag;
    record->threaded = (cacheFlag || asyncFlag) ? 1 : 0;
    bool opened = record->threaded ? StartThreaded(record, path) : StartDirect(record, path);
    DataFileHandle handle = opened ? AddRecord(record) : 0;
    // Opened but no free slot: undo the open before the record is freed.
    if (opened && !handle) {
        if (record->threaded) {
            PostCommand(&record->worker, OsFileCommandExit);
            WaitDone(&record->worker);
            EndWorker(&record->worker);
        } else {
            CloseHandle(record->file);
        }
    }
    if (!handle) MemFree(record);
    return handle;
}

int OsFileClose(DataFileHandle file) {
    // The slot is cleared before teardown, so the handle is already stale. Returns -1 for an
    // unknown handle or a failed CloseHandle.
    int slot = SlotOf(file);
    if (slot < 0) return -1;
    OsFileRecord* record = gPlainFiles.records[slot];
    gPlainFiles.records[slot] = nullptr;
    int result = 0;
    if (record->threaded) {
        PostCommand(&record->worker, OsFileCommandExit);
        WaitDone(&record->worker);
        EndWorker(&record->worker);
    } else if (!CloseHandle(record->file)) {
        result = -1;
    }
    MemFree(record);
    return result;
}

int OsFileTell(DataFileHandle file) {
    OsFileRecord* record = OsFileRecordOf(file);
    return record ? record->position : -1;
}

// Origin 1 is the current position, 2 the end, anything else the start. Example: size 100, origin
// 2, offset -10 gives 90. A target past the end is allowed; the next read then sets eof.
int OsFileSeek(DataFileHandle file, int offset, int origin) {
    OsFileRecord* record = OsFileRecordOf(file);
    if (!record) return -1;
    // Summed in long long so position plus offset cannot overflow before the range check.
    long long base = origin == 1 ? record->position : origin == 2 ? record->size : 0;
    long long target = base + offset;
    // Positions are 32-bit and never before the start.
    if (target < 0 || target > INT_MAX) return -1;
    // The threaded seek is posted but not waited for; the next command waits for it.
    if (record->threaded) {
        WaitDone(&record->worker);
        record->worker.seekPosition = static_cast<int>(target);
        PostCommand(&record->worker, OsFileCommandSeek);
    } else if (!SetPosition(record->file, static_cast<int>(target))) {
        return -1;
    }
    record->position = static_cast<int>(target);
    // The end flag is cleared by any successful seek.
    record->eof = 0;
    return 0;
}

// Only whole items are read. Example: size 100, position 90, itemSize 4, itemCount 5: 10 bytes
// left give 2 items, 8 bytes. The end flag is set only when not even one item remains.
std::size_t OsFileRead(void* buffer, std::size_t itemSize, std::size_t itemCount,
                       DataFileHandle file) {
    OsFileRecord* record = OsFileRecordOf(file);
    if (!record || itemSize == 0) return 0;
    if (record->position < 0 || static_cast<std::uint32_t>(record->position) >= record->size) {
        record->eof = 1;
        return 0;
    }
    std::size_t left = record->size - static_cast<std::uint32_t>(record->position);
    if (itemCount > left / itemSize) itemCount = left / itemSize;
    if (itemCount == 0) {
        record->eof = 1;
        return 0;
    }
    // Fits in an int because the clamped count is at most size minus position, and size is at most
    // INT_MAX.
    int bytes = static_cast<int>(itemSize * itemCount);
    if (!record->threaded) {
        // The handle's own pointer is used, which stays equal to position because every seek and
        // read also moves it.
        int got = ReadAtPointer(record->file, buffer, bytes);
        record->position += got;
        return static_cast<std::size_t>(got) / itemSize;
    }
    OsFileThreadBlock* block = &record->worker;
    // Waits so the block's read fields are not changed while a command runs.
    WaitDone(block);
    block->readDestination = buffer;
    block->readPosition = record->position;
    block->readSize = bytes;
    PostCommand(block, OsFileCommandRead);
    // In asynchronous mode the full request is counted at once, even if fewer bytes later arrive.
    if (record->asyncFlag) {
        // The bytes arrive later; the caller waits for idle before looking at them.
        record->position += bytes;
        return itemCount;
    }
    WaitDone(block);
    record->position += block->readSize;
    return static_cast<std::size_t>(block->readSize) / itemSize;
}

// -1 after a read found no whole item left, 0 otherwise or for an unknown handle.
int OsFileEof(DataFileHandle file) {
    OsFileRecord* record = OsFileRecordOf(file);
    return record && record->eof ? -1 : 0;
}

// Unknown and plain files always count as idle; a threaded one is idle when done is set.
int OsFileIdleCheck(DataFileHandle file) {
    OsFileRecord* record = OsFileRecordOf(file);
    if (!record || !record->threaded) return 1;
    return WaitForSingleObject(record->worker.doneEvent, 0) == WAIT_OBJECT_0 ? 1 : 0;
}

void OsFileWaitIdle(DataFileHandle file) {
    OsFileRecord* record = OsFileRecordOf(file);
    if (record && record->threaded) WaitDone(&record->worker);
}

// Returns bytes rather than items. Plain and cached files go through OsFileRead, a threaded one
// then waiting for the worker's delivered count. Threaded files without a cache read on the
// calling thread instead.
int OsFileReadAndWait(void* buffer, int bytes, DataFileHandle file) {
    OsFileRecord* record = OsFileRecordOf(file);
    if (!record || bytes <= 0) return 0;
    if (!record->threaded || record->worker.cache) {
        const std::size_t items = OsFileRead(buffer, 1, static_cast<std::size_t>(bytes), file);
        if (!record->threaded) return static_cast<int>(items);
        WaitDone(&record->worker);
        return items ? record->worker.readSize : 0;
    }
    if (record->position < 0 || static_cast<std::uint32_t>(record->position) >= record->size) {
        record->eof = 1;
        return 0;
    }
    const std::uint32_t left = record->size - static_cast<std::uint32_t>(record->position);
    // Clamped to the bytes left, so a short read means a failed read, not the file's end.
    if (static_cast<std::uint32_t>(bytes) > left) bytes = static_cast<int>(left);
    OsFileThreadBlock* block = &record->worker;
    WaitDone(block);
    block->readDestination = buffer;
    block->readPosition = record->position;
    block->readSize = bytes;
    // Runs on this thread. With no cache it only seeks and reads the worker's handle; the WaitDone
    // above makes sure the worker is not using it.
    WorkerRead(block);
    // Asynchronous mode counts the whole request, as OsFileRead does.
    record->position += record->asyncFlag ? bytes : block->readSize;
    return block->readSize;
}

int OsSetCurrentDir(const char* path) {
    return SetCurrentDirectoryA(path);
}

int OsGetCurrentDir(char* buffer) {
    // Returns the length written, or the size needed when MAX_PATH is too small, or 0 on failure.
    return static_cast<int>(GetCurrentDirectoryA(MAX_PATH, buffer));
}

FindHandle OsFindFirst(const char* pattern, FindFileInfo* info) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern, &data);
    // -1 when nothing matches; otherwise the system search handle is returned as the FindHandle.
    if (find == INVALID_HANDLE_VALUE) return -1;
    if (info) FillFindInfoFromOs(info, data);
    return reinterpret_cast<FindHandle>(find);
}

int OsFindNext(FindHandle find, FindFileInfo* info) {
    WIN32_FIND_DATAA data;
    if (!FindNextFileA(reinterpret_cast<HANDLE>(find), &data)) return -1;
    if (info) FillFindInfoFromOs(info, data);
    return 0;
}

int OsFindClose(FindHandle find) {
    return FindClose(reinterpret_cast<HANDLE>(find)) ? 0 : -1;
}

void FillFindInfoFromOs(FindFileInfo* info, const WIN32_FIND_DATAA& data) {
    // Zeroed first and copied one byte short of the field, so the name always ends in a NUL.
    std::memset(info->name, 0, sizeof info->name);
    std::memcpy(info->name, data.cFileName, sizeof info->name - 1);
    info->isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
    info->sizeLow = data.nFileSizeLow;
    info->sizeHigh = data.nFileSizeHigh;
    MakeDateRecordFromFileTime(data.ftCreationTime, &info->created);
    MakeDateRecordFromFileTime(data.ftLastWriteTime, &info->lastWritten);
}

void MakeDateRecordFromFileTime(const FILETIME& fileTime, DateRecord* out) {
    FILETIME local{};
    SYSTEMTIME system{};
    // File times are UTC; converted to local time before splitting into fields.
    FileTimeToLocalFileTime(&fileTime, &local);
    FileTimeToSystemTime(&local, &system);
    DateRecordFromSystemTime(system, out);
}

namespace {

bool IsPathSeparator(char c) {
    return c == '\\' || c == '/';
}

// Appends to a fixed buffer and remembers when something did not fit.
struct PathBuilder {
    char* out;
    std::size_t capacity;
    std::size_t length = 0;
    bool overflow = false;

    void Append(const char* text, std::size_t n) {
        // Needs room for n bytes plus the NUL. After one overflow every later append is ignored,
        // and the caller checks the flag.
        if (overflow || length + n + 1 > capacity) {
            overflow = true;
            return;
        }
        std::memcpy(out + length, text, n);
        length += n;
        out[length] = '\0';
    }
    // Drops the last component; at a drive's root nothing is dropped.
    void DropLast() {
        // Finds the last separator or colon, skipping two-byte characters. Example: "C:\a\b"
        // becomes "C:\a", then "C:", which stays, as the last mark is then the colon.
        std::size_t cut = length;
        bool found = false;
        for (std::size_t i = 0; i < length;) {
            if (IsEngineLead(out + i) && i + 1 < length) {
                i += 2;
                continue;
            }
            if (IsPathSeparator(out[i]) || out[i] == ':') {
                cut = i;
                found = true;
            }
            ++i;
        }
        if (!found || out[cut] == ':') return;
        length = cut;
        out[length] = '\0';
    }
};

// The length of a path without its trailing separators; the trail byte of a two-byte
// character (0x5C in many) is never taken for one.
std::size_t LengthWithoutTrailingSeparators(const char* path) {
    // keep is the end of the last character that is not a separator; two-byte characters always
    // count. Example: "C:\dir\\" gives 6, "C:\dir".
    std::size_t keep = 0;
    for (std::size_t i = 0; path[i];) {
        std::size_t step = (IsEngineLead(path + i) && path[i + 1]) ? 2 : 1;
        if (step == 2 || !IsPathSeparator(path[i])) keep = i + step;
        i += step;
    }
    return keep;
}

}  // namespace

// Returns 0 with the full path in out, or -1 with out empty when out is missing or too small. The
// base defaults to the current directory. Example: base "C:\work" and "..\data\.\x.bin" give
// "C:\data\x.bin".
int MakeFullPath(const char* path, char* out, std::size_t outSize, const char* base) {
    if (!out || outSize == 0) return -1;
    out[0] = '\0';
    char current[MAX_PATH + 1] = {};
    if (!base) {
        if (gFileAccessFunctions.GetDir) gFileAccessFunctions.GetDir(current);
        current[MAX_PATH] = '\0';
        base = current;
    }
    PathBuilder result{out, outSize};
    if (!path) {
        result.Append(base, std::strlen(base));
    } else {
        const char* p = path;
        // Two equal leading separators start a network path; output "\" plus each component's own
        // "\" gives "\\server\share".
        if (IsPathSeparator(p[0]) && p[1] == p[0]) {
            result.Append("\\", 1);
            p += 2;
        } else if (IsPathSeparator(p[0])) {
            // One leading separator means the root of the base's drive: only its first two
            // characters are kept.
            result.Append(base, std::strlen(base) < 2 ? std::strlen(base) : 2);
            p += 1;
        } else if (p[0] != '\0' && p[1] == ':' && !IsEngineLead(p)) {
            result.Append(p, 2);
            // A drive letter is resolved from that drive's root whether or not a separator
            // follows.
            p += IsPathSeparator(p[2]) ? 3 : 2;
        } else {
            result.Append(base, LengthWithoutTrailingSeparators(base));
        }
        while (*p) {
            const char* start = p;
            while (*p && !IsPathSeparator(*p))
                p += (IsEngineLead(p) && p[1]) ? 2 : 1;
            std::size_t n = static_cast<std::size_t>(p - start);
            bool followed = IsPathSeparator(*p);
            if (followed) ++p;
            // Empty components from doubled separators are dropped.
            if (n == 0) continue;
            // "." and ".." are only special when a separator follows; at the end of the path they
            // stay as names.
            if (followed && n == 1 && start[0] == '.') continue;
            if (followed && n == 2 && start[0] == '.' && start[1] == '.') {
                result.DropLast();
                continue;
            }
            result.Append("\\", 1);
            result.Append(start, n);
        }
    }
    if (result.overflow) {
        out[0] = '\0';
        return -1;
    }
    return 0;
}

HANDLE CreateScratchFile(char* nameOut) {
    // The folder must fit in 256 bytes; the two extra leave room for an added backslash and the
    // NUL.
    char folder[256 + 2];
    DWORD n = GetTempPathA(256, folder);
    if (n == 0 || n >= 256) return nullptr;
    if (folder[n - 1] != '\\') {
        folder[n] = '\\';
        folder[n + 1] = '\0';
    }
    char name[MAX_PATH];
    // The name is made and the file created in one step, so no other program can slip
    // in between.
    if (GetTempFileNameA(folder, "tmp", 0, name) == 0) return nullptr;
    char full[MAX_PATH];
    // Fails only on overflow. The file made by GetTempFileNameA is deleted on every later failure.
    // nameOut must hold MAX_PATH bytes.
    if (MakeFullPath(name, full, sizeof full, nullptr) != 0) {
        DeleteFileA(name);
        return nullptr;
    }
    // Reopened for writing and truncated, with no sharing, so no other open of it succeeds while
    // this handle is open.
    HANDLE file = CreateFileA(full, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileA(full);
        return nullptr;
    }
    if (nameOut) std::memcpy(nameOut, full, std::strlen(full) + 1);
    return file;
}

// Views must start on a multiple of the allocation granularity, so the view starts at offset
// rounded down and bytes skips the lead. If the granularity is 65536, offset 70000 maps from 65536
// and bytes points 4464 bytes in. On failure the view stays zeroed.
bool OsFileMapView(DataFileHandle file, long long offset, std::size_t length, OsFileView* view) {
    *view = OsFileView{};
    OsFileRecord* record = OsFileRecordOf(file);
    if (!record || offset < 0 || length == 0) return false;
    // A threaded file's handle is its worker's; the mapping only reads it.
    HANDLE handle = record->threaded ? record->worker.file : record->file;
    // Sizes of 0 map the whole file.
    HANDLE mapping = CreateFileMappingA(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) return false;
    const auto start = static_cast<std::uint64_t>(offset);
    const std::uint64_t viewStart = start - start % kAllocationGranularity;
    const std::size_t lead = static_cast<std::size_t>(start - viewStart);
    void* base = MapViewOfFile(mapping, FILE_MAP_READ, static_cast<DWORD>(viewStart >> 32),
                               static_cast<DWORD>(viewStart), lead + length);
    // The view keeps what it needs of the mapping.
    CloseHandle(mapping);
    if (!base) return false;
    view->base = base;
    view->bytes = static_cast<const std::uint8_t*>(base) + lead;
    return true;
}

// Unmaps by base, not bytes, and zeroes the view so a second call does nothing.
void OsFileUnmapView(OsFileView* view) {
    if (view->base) UnmapViewOfFile(view->base);
    *view = OsFileView{};
}
