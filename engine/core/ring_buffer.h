// A growable byte ring between a producer and a consumer (received network data, decoded
// sound). A zero-filled record is an empty ring without a buffer.
#pragma once

struct RingBuffer {
    unsigned char* buffer;  // from MemAlloc; null while the ring has none
    int start;              // read position
    int end;                // write position
    int dataSize;           // bytes held, from start on, wrapping at the capacity
    int capacity;
};

// Turns a start or end equal to the capacity into 0; returns the ring.
RingBuffer* RingBufferWrap(RingBuffer* ring);
// 0 when the ring can take `extra` more bytes, growing it when needed (to the data size
// times 1.5 plus extra plus 1000 bytes); -1 when it could not grow, the ring unchanged.
// Writers then copy their bytes at end (wrapping at the capacity) and raise end and the
// data size themselves.
int RingBufferReserve(RingBuffer* ring, int extra);
// Copies `length` bytes from the read position; unless peeking, consumes them. -1 when
// fewer bytes are held (nothing copied).
int RingBufferRead(RingBuffer* ring, void* destination, int length, int peek);
// Frees the buffer and zero-fills the record. 0.
int RingBufferRelease(RingBuffer* ring);
