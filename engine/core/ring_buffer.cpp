/*
 * Manages a byte ring kept in one MemAlloc buffer. Reserve grows the buffer before a writer
 * appends at end, and Read copies or consumes bytes from start. Wrap folds a position equal to the
 * capacity back to 0 before either of them uses it. Growing unrolls the held bytes to the front of
 * the new buffer, so start becomes 0 and end becomes the data size.
 */
#include "engine/core/ring_buffer.h"

#include <climits>
#include <cstdint>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/memory_ops.h"

namespace {

// Copies `length` held bytes from `from` on, wrapping at the capacity, into destination.
void CopyOut(const RingBuffer& ring, int from, unsigned char* destination, int length) {
    // Bytes from `from` up to the buffer's end; a longer copy takes the rest from index 0.
    // Example: capacity 10, from 8 and length 5 copy 2 bytes and then 3.
    const int firstPart = ring.capacity - from;
    if (length > firstPart) {
        MemCopy(destination, ring.buffer + from, static_cast<std::size_t>(firstPart));
        MemCopy(destination + firstPart, ring.buffer, static_cast<std::size_t>(length - firstPart));
    } else {
        MemCopy(destination, ring.buffer + from, static_cast<std::size_t>(length));
    }
}

}  // namespace

RingBuffer* RingBufferWrap(RingBuffer* ring) {
    if (ring->start == ring->capacity) ring->start = 0;
    if (ring->end == ring->capacity) ring->end = 0;
    return ring;
}

int RingBufferReserve(RingBuffer* ring, int extra) {
    RingBufferWrap(ring);
    // Compared in 64 bits, so that a data size near INT_MAX plus extra cannot overflow.
    if (static_cast<std::int64_t>(ring->capacity) >=
        static_cast<std::int64_t>(ring->dataSize) + extra) {
        return 0;
    }
    // Example: 2000 bytes held and extra 500 give 2000 * 3 / 2 + 500 + 1000 = 4500. An empty ring
    // without a buffer gets extra + 1000.
    const std::int64_t wanted = static_cast<std::int64_t>(ring->dataSize) * 3 / 2 + extra + 1000;
    unsigned char* grown = nullptr;
    // A size beyond int could not be kept in capacity, so it is taken as a failed allocation.
    if (wanted <= INT_MAX) {
        grown = static_cast<unsigned char*>(
            MemAlloc(static_cast<std::size_t>(wanted), __FILE__, __LINE__));
    }
    if (!grown) {
        // The ring keeps its buffer and the bytes it holds: the caller may still read them.
        LogWriteFormat("リングバッファの再確保に失敗しました(確保しようとしたサイズ %lld byte)",
                       static_cast<long long>(wanted));
        return -1;
    }
    // The held bytes are unrolled in read order to index 0 of the new buffer, which is why start
    // is reset to 0 and end to the data size below.
    if (ring->dataSize > 0) CopyOut(*ring, ring->start, grown, ring->dataSize);
    MemFree(ring->buffer);
    ring->buffer = grown;
    ring->capacity = static_cast<int>(wanted);
    ring->start = 0;
    ring->end = ring->dataSize;
    return 0;
}

int RingBufferRead(RingBuffer* ring, void* destination, int length, int peek) {
    if (length < 0 || ring->dataSize < length) return -1;
    // Wrapped before the copy, so that a start equal to the capacity reads from 0 rather than past
    // the buffer.
    RingBufferWrap(ring);
    // Zero length returns before the modulo below, which a ring without a buffer (capacity 0)
    // could not take.
    if (length == 0) return 0;
    CopyOut(*ring, ring->start, static_cast<unsigned char*>(destination), length);
    if (!peek) {
        // The modulo keeps start inside the buffer; a read ending exactly at the capacity leaves
        // start at 0.
        ring->start = (ring->start + length) % ring->capacity;
        ring->dataSize -= length;
    }
    return 0;
}

int RingBufferRelease(RingBuffer* ring) {
    MemFree(ring->buffer);
    // The record becomes the zero-filled empty ring, so it can be reserved into again.
    MemFill(ring, 0, sizeof *ring);
    return 0;
}
