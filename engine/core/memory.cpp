/*
 * Keeps every block from MemAlloc in a doubly linked list, newest first and ending at a sentinel,
 * with each header guarded by a byte copy of its own fields. MemAlloc, MemFree and MemRealloc take
 * one re-entrant lock, relink the neighbours and rewrite the guard of every header they changed.
 * CheckAllocations can then walk the list and stop at the first header whose guard differs.
 * Running totals of live bytes and blocks feed the dump and the trace lines in the log. Large
 * blocks come straight from VirtualAlloc and never enter the list.
 */
#include "engine/core/memory.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/core/log.h"
#include "platform/win32/win32.h"

namespace {

// With 8-byte pointers the fields before the guard take 16+2+2+4+8+8 = 40 bytes, exactly the
// guard's size. A build where that differs stops here.
constexpr std::size_t kGuardedBytes = offsetof(AllocationHeader, guard);
static_assert(kGuardedBytes == sizeof(AllocationHeader{}.guard), "guard covers every field");
// The header is 40 + 40 = 80 bytes, a multiple of 16.
static_assert(kAllocationHeaderSize % 16 == 0, "user blocks stay 16-byte aligned");

struct MemoryManagerState {
    // Null until the first allocation. The sentinel is never freed and ends the list; its prev
    // points to the oldest block, so its guard is rewritten like any other.
    AllocationHeader* head = nullptr;  // newest block; the sentinel once the list exists
    AllocationHeader sentinel{};
    // A 16-bit id wraps after 65536 allocations, so ids can repeat.
    std::uint16_t counter = 0;
    std::int64_t liveBytes = 0;
    std::int32_t liveBlocks = 0;

    // Trace settings: no setters, all off except that blocks of traceSize bytes are traced.
    int traceAll = 0;
    int totalsAfterEach = 0;
    int checkAfterEach = 0;
    // 0 traces only zero-byte blocks; a negative value traces every block, like traceAll.
    std::int32_t traceSize = 0;
};

MemoryManagerState gMemory;

// Re-entrant: the failure path of an allocation dumps and checks under the same lock.
// Never destroyed, so threads that allocate late in the process's exit still find it.
std::recursive_mutex& MemoryLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

void WriteGuard(AllocationHeader* header) {
    std::memcpy(header->guard, header, kGuardedBytes);
}

bool GuardMatches(const AllocationHeader* header) {
    return std::memcmp(header->guard, header, kGuardedBytes) == 0;
}

// The pointer must come from MemAlloc or MemRealloc; the header sits kAllocationHeaderSize bytes
// before it.
AllocationHeader* HeaderOf(void* memory) {
    return reinterpret_cast<AllocationHeader*>(static_cast<unsigned char*>(memory) -
                                               kAllocationHeaderSize);
}

void* UserOf(AllocationHeader* header) {
    return reinterpret_cast<unsigned char*>(header) + kAllocationHeaderSize;
}

// Name (last 15 characters), line and a fresh id.
void DescribeBlock(AllocationHeader* header, const char* fileName, int line) {
    std::memset(header->name, 0, sizeof header->name);
    if (fileName) {
        std::size_t length = std::strlen(fileName);
        // "engine/core/memory.cpp" is 22 characters and keeps "core/memory.cpp". The zeroed 16th
        // byte terminates the name.
        const char* tail = length > 15 ? fileName + length - 15 : fileName;
        std::memcpy(header->name, tail, std::strlen(tail));
    }
    // Lines above 65535 wrap in the 16-bit field.
    header->line = static_cast<std::uint16_t>(line);
    header->id = gMemory.counter++;
}

// How many user bytes a record line shows: at most 16, and for a damaged header no more than
// the smaller of its size and the size in its guard copy, so that the sample stays inside
// the block.
int ShownBytes(const AllocationHeader* header) {
    std::int32_t guardedSize = 0;
    std::memcpy(&guardedSize, header->guard + offsetof(AllocationHeader, size), sizeof guardedSize);
    std::int32_t size = std::min(header->size, guardedSize);
    return size < 0 ? 0 : std::min(size, 16);
}

void ReportDamaged(const AllocationHeader* header) {
    LogWrite("以下のメモリ確保情報が破損しました");
    LogAllocationRecord(header);
}

void Trace(const char* word, const AllocationHeader* header, bool check) {
    // Logs when traceAll is set or traceSize matches. MemFree passes check as false because it has
    // already checked before unlinking.
    if (gMemory.traceSize < 0 || gMemory.traceSize == header->size || gMemory.traceAll) {
        LogWrite(word);
        LogAllocationRecord(header);
    }
    if (gMemory.totalsAfterEach) LogAllocationTotals();
    if (check && gMemory.checkAfterEach) CheckAllocations();
}

bool SizeFits(std::size_t size) {
    // size + header must fit the header's int32 size field, so at most INT32_MAX - 80 bytes.
    return size <= static_cast<std::size_t>(INT32_MAX) - kAllocationHeaderSize;
}

}  // namespace

void* MemAlloc(std::size_t size, const char* fileName, int line) {
    std::lock_guard lock(MemoryLock());
    auto* header = SizeFits(size)
                       ? static_cast<AllocationHeader*>(std::malloc(size + kAllocationHeaderSize))
                       : nullptr;
    // Failure dumps every live block and checks the guards before returning null.
    if (!header) {
        DumpAllocations();
        CheckAllocations();
        return nullptr;
    }
    DescribeBlock(header, fileName, line);
    header->size = static_cast<std::int32_t>(size);

    // The first allocation makes the sentinel the list's end.
    if (!gMemory.head) gMemory.head = &gMemory.sentinel;
    AllocationHeader* oldHead = gMemory.head;
    oldHead->prev = header;
    header->next = oldHead;
    header->prev = nullptr;
    gMemory.head = header;
    // Both guards are written only after all links are set, because the old head's prev changed
    // too.
    WriteGuard(header);
    WriteGuard(oldHead);

    gMemory.liveBytes += header->size;
    ++gMemory.liveBlocks;
    Trace("mem alloc  ", header, true);
    return UserOf(header);
}

void* MemAllocZero(std::size_t size, const char* fileName, int line) {
    void* memory = MemAlloc(size, fileName, line);
    // A zero-byte block has nothing to clear.
    if (memory && size) std::memset(memory, 0, size);
    return memory;
}

void MemFree(void* memory) {
    if (!memory) return;
    std::lock_guard lock(MemoryLock());
    AllocationHeader* header = HeaderOf(memory);
    // A damaged header (an overrun, or a block freed twice) is reported and left alone:
    // unlinking through its pointers would corrupt the list.
    if (!GuardMatches(header)) {
        ReportDamaged(header);
        return;
    }
    // Totals are adjusted and the list checked while the block is still linked.
    gMemory.liveBytes -= header->size;
    --gMemory.liveBlocks;
    if (gMemory.checkAfterEach) CheckAllocations();

    AllocationHeader* next = header->next;
    AllocationHeader* prev = header->prev;
    // next is never null, since the list ends at the sentinel; prev is null only for the head.
    next->prev = prev;
    if (prev) prev->next = next;
    if (gMemory.head == header) gMemory.head = next;
    WriteGuard(next);
    if (prev) WriteGuard(prev);

    Trace("mem free  ", header, false);
    // Flipped after the trace so the trace line still shows the block intact.
    header->guard[0] ^= 0xFF;  // a second free of this block no longer matches
    std::free(header);
}

void* MemRealloc(void* memory, std::size_t size, const char* fileName, int line) {
    if (!memory) return MemAlloc(size, fileName, line);
    std::lock_guard lock(MemoryLock());
    AllocationHeader* header = HeaderOf(memory);
    if (!GuardMatches(header)) {
        ReportDamaged(header);
        // A damaged header leaves the block untouched, and null is returned as when out of memory.
        return nullptr;
    }
    std::int32_t oldSize = header->size;
    auto* moved =
        SizeFits(size)
            ? static_cast<AllocationHeader*>(std::realloc(header, size + kAllocationHeaderSize))
            : nullptr;
    // A failed realloc leaves the old block in place and still linked.
    if (!moved) {
        DumpAllocations();
        return nullptr;
    }
    if (size > static_cast<std::size_t>(oldSize)) {
        // Growing from 10 to 16 bytes zeroes bytes 10..15.
        std::memset(static_cast<unsigned char*>(UserOf(moved)) + oldSize, 0, size - oldSize);
    }
    DescribeBlock(moved, fileName, line);
    moved->size = static_cast<std::int32_t>(size);
    // realloc copied the header's links, so the neighbours are pointed at the new address.
    moved->next->prev = moved;
    if (moved->prev) moved->prev->next = moved;
    if (gMemory.head == header) gMemory.head = moved;
    // Negative when the block shrinks.
    gMemory.liveBytes += moved->size - oldSize;

    WriteGuard(moved);
    WriteGuard(moved->next);
    if (moved->prev) WriteGuard(moved->prev);
    Trace("mem realloc  ", moved, true);
    return UserOf(moved);
}

int CheckAllocations() {
    std::lock_guard lock(MemoryLock());
    // Before the first allocation head is null, and the walk finds nothing.
    for (AllocationHeader* h = gMemory.head; h && h != &gMemory.sentinel; h = h->next) {
        if (!GuardMatches(h)) {
            ReportDamaged(h);
            return -1;
        }
    }
    return 0;
}

void DumpAllocations() {
    std::lock_guard lock(MemoryLock());
    LogWrite("\n");
    LogWrite("Alloc memory dump\n");
    for (AllocationHeader* h = gMemory.head; h && h != &gMemory.sentinel; h = h->next) {
        LogAllocationRecord(h);
    }
    LogAllocationTotals();
    LogWrite("\n");
}

void LogAllocationRecord(const AllocationHeader* header) {
    std::lock_guard lock(MemoryLock());
    char line[256];
    auto* user = reinterpret_cast<const unsigned char*>(header) + kAllocationHeaderSize;
    int shown = ShownBytes(header);
    // Bounded by the header's own copy of the name, which need not be terminated.
    char name[sizeof header->name + 1] = {};
    std::memcpy(name, header->name, sizeof header->name);
    int n = std::snprintf(line, sizeof line,
                          "\tsize:%10d(%10.3fkb)  file:%-26s  line:%-5d  ID:%-5d  "
                          "addr:%016" PRIxPTR "  data:<",
                          header->size, static_cast<std::uint32_t>(header->size) / 1024.0, name,
                          header->line, header->id, reinterpret_cast<std::uintptr_t>(user));
    for (int i = 0; i < shown; ++i) {
        unsigned char c = user[i];
        // Bytes outside 0x20..0x7F print as '.'.
        line[n++] = (c < 0x20 || c > 0x7F) ? '.' : static_cast<char>(c);
    }
    n += std::snprintf(line + n, sizeof line - n, "> [");
    for (int i = 0; i < shown; ++i) {
        n += std::snprintf(line + n, sizeof line - n, i ? " %02x" : "%02x", user[i]);
    }
    std::snprintf(line + n, sizeof line - n, "]\n");
    LogWrite(line);
}

void LogAllocationTotals() {
    std::lock_guard lock(MemoryLock());
    LogWriteFormat("\tTotal size:%lld(%.3fkb)  Alloc num:%d",
                   static_cast<long long>(gMemory.liveBytes), gMemory.liveBytes / 1024.0,
                   gMemory.liveBlocks);
}

std::int64_t AllocatedBytes() {
    std::lock_guard lock(MemoryLock());
    return gMemory.liveBytes;
}

std::int32_t AllocatedBlocks() {
    std::lock_guard lock(MemoryLock());
    return gMemory.liveBlocks;
}

void* LargeBlockAlloc(std::size_t size) {
    // Committed pages come zero-filled. VirtualFree with size 0 and MEM_RELEASE gives back the
    // whole reservation.
    return VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void LargeBlockFree(void* block) {
    if (block) VirtualFree(block, 0, MEM_RELEASE);
}
