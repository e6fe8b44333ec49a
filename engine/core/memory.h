// Tracked allocator: every engine allocation goes through here. A header in front of each
// block names its caller and links it into the list of live blocks, so the engine can
// check the headers and list what it still holds at shut-down (the allocation dump).
#pragma once

#include <cstddef>
#include <cstdint>

// The header in front of every block. The guard is a byte copy of the fields before it,
// rewritten whenever one of them changes; a difference means the header was overwritten.
struct alignas(16) AllocationHeader {
    char name[16];  // the last 15 characters of the caller's file name
    std::uint16_t id;
    std::uint16_t line;
    std::int32_t size;
    AllocationHeader* next;  // next older block, the sentinel after the oldest
    AllocationHeader* prev;  // next newer block, null for the newest
    unsigned char guard[40];
};

// User data starts this many bytes after the block's start (16-byte aligned).
inline constexpr std::size_t kAllocationHeaderSize = sizeof(AllocationHeader);

// Null when the heap has no room (or the size does not fit the header's 32-bit field).
void* MemAlloc(std::size_t size, const char* fileName, int line);
void* MemAllocZero(std::size_t size, const char* fileName, int line);
void MemFree(void* memory);
// Bytes added at the end read 0. Null memory makes it MemAlloc.
void* MemRealloc(void* memory, std::size_t size, const char* fileName, int line);
// 0 when every live header matches its guard, -1 (and a log line) at the first that does not.
int CheckAllocations();
// Writes every live block and the totals to the log.
void DumpAllocations();
void LogAllocationRecord(const AllocationHeader* header);
void LogAllocationTotals();

// Live byte total and block count (tests and the dump). The total is wide: two blocks may
// each be close to the 2 GB a block can hold.
std::int64_t AllocatedBytes();
std::int32_t AllocatedBlocks();
