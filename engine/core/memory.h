// Tracked allocator: every engine allocation goes through here. A header in front of each
// block names its caller and links it into the list of live blocks, so the engine can
// check the headers and list what it still holds at shut-down (the allocation dump).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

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

// Blocks of many megabytes straight from the system, outside the tracked list: zero-filled,
// and laid on the host's huge pages where it has them, so that the first filling of one
// costs a page fault per 2 MB rather than per 4 KB. Null when there is no room.
void* LargeBlockAlloc(std::size_t size);
// Gives back a block of LargeBlockAlloc (null: nothing).
void LargeBlockFree(void* block);

// The size from which LargeBlockAllocator takes large blocks.
inline constexpr std::size_t kLargeBlockFrom = std::size_t{4} << 20;

// A standard allocator for containers that may grow to many megabytes, such as the layers of
// a full world: a block of kLargeBlockFrom bytes or more is a large block, a smaller one
// comes from the ordinary heap. A sanitizer build guards the edges of both.
template <typename T>
struct LargeBlockAllocator {
    using value_type = T;

    LargeBlockAllocator() = default;
    template <typename U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kLargeBlockFrom) return static_cast<T*>(::operator new(bytes));
        void* block = LargeBlockAlloc(bytes);
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t count) noexcept {
        if (count * sizeof(T) < kLargeBlockFrom)
            ::operator delete(block);
        else
            LargeBlockFree(block);
    }

    template <typename U>
    bool operator==(const LargeBlockAllocator<U>&) const noexcept {
        return true;
    }
};
