// Large buffers of the packer in the system's large pages where it offers them: the
// packer's buffers run to tens of megabytes, touched once each (the member read, the
// archive image) or at random (the match finder's table), and in small pages every first
// touch costs a fault and every random access a page-table walk.
#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <vector>

// Asks for large pages under the whole 2 MB spans of a buffer not yet touched (a vector
// just reserved); the rest, and systems without them, keep small pages.
inline void AdviseLargePages(void* start, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kLargePage - 1);
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#else
    (void)start;
    (void)bytes;
#endif
}

// Reserves room for `count` elements, in large pages where possible.
template <class T>
void ReserveLarge(std::vector<T>* buffer, std::size_t count) {
    if (buffer->capacity() >= count) return;
    buffer->reserve(count);
    AdviseLargePages(buffer->data(), buffer->capacity() * sizeof(T));
}
