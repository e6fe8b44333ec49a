#include "engine/core/network_packets.h"

#include <cstdint>

#include "engine/core/log.h"

namespace {

// How far the ring may grow ahead of the bytes of a packet that have arrived.
constexpr int kPacketRoomStep = 4096;

int ReadLengthWord(const unsigned char* word) {
    std::uint32_t value =
        static_cast<std::uint32_t>(word[0]) | static_cast<std::uint32_t>(word[1]) << 8 |
        static_cast<std::uint32_t>(word[2]) << 16 | static_cast<std::uint32_t>(word[3]) << 24;
    return static_cast<int>(value);
}

void WriteLengthWord(unsigned char* word, int length) {
    std::uint32_t value = static_cast<std::uint32_t>(length);
    for (int i = 0; i < 4; ++i)
        word[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Receives up to `wanted` bytes at the ring's end (the room is reserved), in two parts when
// the free space wraps. The bytes received, 0 when the peer closed, -1 when none came.
int ReceiveIntoRing(RingBuffer* ring, int wanted, NetworkRecvFunction recv, void* context) {
    int total = 0;
    while (total < wanted) {
        RingBufferWrap(ring);
        int contiguous = ring->capacity - ring->end;
        int part = wanted - total < contiguous ? wanted - total : contiguous;
        int got = recv(context, reinterpret_cast<char*>(ring->buffer + ring->end), part, 0);
        if (got <= 0) return total > 0 ? total : got;
        if (got > part) got = part;  // a misbehaving source never writes past the part
        ring->end += got;
        ring->dataSize += got;
        total += got;
        if (got < part) break;
    }
    RingBufferWrap(ring);
    return total;
}

// Packet mode: the next length word, taken as its bytes come. 1 complete, 0 not yet,
// -1 closed.
int TakeLengthWord(NetworkReceiveSide* side, NetworkRecvFunction recv, void* context, int* length) {
    while (side->lengthBytes < 4) {
        int got = recv(context, reinterpret_cast<char*>(side->lengthWord + side->lengthBytes),
                       4 - side->lengthBytes, 0);
        if (got == 0) return -1;
        if (got < 0) return 0;
        side->lengthBytes += got < 4 - side->lengthBytes ? got : 4 - side->lengthBytes;
    }
    side->lengthBytes = 0;
    *length = ReadLengthWord(side->lengthWord);
    return 1;
}

NetworkReadResult ReceiveStream(NetworkReceiveSide* side, NetworkRecvFunction recv, void* context) {
    constexpr int kChunk = 4096;
    for (;;) {
        if (RingBufferReserve(&side->ring, kChunk) != 0) return kNetworkReadBad;
        int got = ReceiveIntoRing(&side->ring, kChunk, recv, context);
        if (got == 0) return kNetworkReadClosed;
        if (got < 0) return kNetworkReadDone;
        side->completeBytes += got;
        if (got < kChunk) return kNetworkReadDone;
    }
}

}  // namespace

NetworkReadResult ReceiveNetworkBytes(NetworkReceiveSide* side, NetworkRecvFunction recv,
                                      void* context) {
    if (!side->packetMode) return ReceiveStream(side, recv, context);
    for (;;) {
        if (side->expected == 0) {
            int length = 0;
            int word = TakeLengthWord(side, recv, context, &length);
            if (word < 0) return kNetworkReadClosed;
            if (word == 0) return kNetworkReadDone;
            if (length < 0 || length > kMaxNetworkPacketSize) return kNetworkReadBad;
            if (length == 0) continue;  // an empty packet adds nothing
            side->expected = length;
            side->packetSize = length;
        }
        // The ring grows with the bytes that arrive, never ahead by more than a step: a
        // length word may claim megabytes that never come.
        const int room = side->expected < kPacketRoomStep ? side->expected : kPacketRoomStep;
        if (RingBufferReserve(&side->ring, room) != 0) {
            LogWriteFormat(
                "受信データを保存するリングバッファのリサイズに失敗しました(データサイズ %d "
                "byte)",
                side->packetSize);
            return kNetworkReadBad;
        }
        int got = ReceiveIntoRing(&side->ring, room, recv, context);
        if (got == 0) return kNetworkReadClosed;
        if (got < 0) return kNetworkReadDone;
        side->expected -= got;
        if (side->expected > 0) {
            if (got < room) return kNetworkReadDone;
            continue;
        }
        side->completeBytes += side->packetSize;
    }
}

int SendNetworkBytes(NetworkSendSide* side, NetworkSendFunction send, void* context) {
    RingBuffer* ring = &side->ring;
    for (;;) {
        if (side->wordUnsent == 0 && side->packetUnsent == 0) {
            if (ring->dataSize == 0) return 0;
            // Bytes queued while a packet was under way leave as one packet, never one the
            // peer would refuse.
            side->packetUnsent =
                ring->dataSize < kMaxNetworkPacketSize ? ring->dataSize : kMaxNetworkPacketSize;
            if (side->packetMode) {
                WriteLengthWord(side->lengthWord, side->packetUnsent);
                side->wordUnsent = 4;
            }
        }
        if (side->wordUnsent > 0) {
            int sent = send(context,
                            reinterpret_cast<const char*>(side->lengthWord + 4 - side->wordUnsent),
                            side->wordUnsent);
            if (sent == -1) return 0;
            if (sent < 0) return -1;
            side->wordUnsent -= sent;
            if (side->wordUnsent > 0) return 0;
        }
        RingBufferWrap(ring);
        int contiguous = ring->capacity - ring->start;
        int part = side->packetUnsent < contiguous ? side->packetUnsent : contiguous;
        int sent = send(context, reinterpret_cast<const char*>(ring->buffer + ring->start), part);
        if (sent == -1) return 0;
        if (sent < 0) return -1;
        if (sent > part) sent = part;
        ring->start += sent;
        ring->dataSize -= sent;
        side->packetUnsent -= sent;
        RingBufferWrap(ring);
        if (sent < part) return 0;
    }
}

int TakeNetworkBytes(NetworkReceiveSide* side, void* buffer, int length) {
    int take = length < side->completeBytes ? length : side->completeBytes;
    if (take <= 0) return 0;
    if (RingBufferRead(&side->ring, buffer, take, 0) != 0) return 0;
    side->completeBytes -= take;
    return take;
}
