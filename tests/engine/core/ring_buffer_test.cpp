#include "engine/core/ring_buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "engine/core/memory.h"

namespace {

// Appends bytes the way the ring's writers do: reserve, wrap, copy at end, raise.
int Append(RingBuffer& ring, const std::string& bytes) {
    const int length = static_cast<int>(bytes.size());
    if (RingBufferReserve(&ring, length) != 0) return -1;
    RingBufferWrap(&ring);
    for (int i = 0; i < length; ++i) {
        ring.buffer[ring.end] = static_cast<unsigned char>(bytes[i]);
        ring.end = (ring.end + 1) % ring.capacity;
    }
    ring.dataSize += length;
    return 0;
}

std::string Read(RingBuffer& ring, int length, int peek = 0) {
    std::string out(static_cast<std::size_t>(length), '?');
    if (RingBufferRead(&ring, out.data(), length, peek) != 0) return "<fail>";
    return out;
}

// A ring of capacity 10 holding "ABCDE" from position 8 on (two bytes at the end, three at
// the start).
RingBuffer WrappedRing() {
    RingBuffer ring{};
    ring.buffer = static_cast<unsigned char*>(MemAllocZero(10, __FILE__, __LINE__));
    ring.capacity = 10;
    ring.start = 8;
    ring.end = 3;
    ring.dataSize = 5;
    std::memcpy(ring.buffer + 8, "AB", 2);
    std::memcpy(ring.buffer, "CDE", 3);
    return ring;
}

TEST(RingBuffer, ReadsAcrossTheWrap) {
    RingBuffer ring = WrappedRing();
    EXPECT_EQ(Read(ring, 5), "ABCDE");
    EXPECT_EQ(ring.start, 3);
    EXPECT_EQ(ring.dataSize, 0);
    RingBufferRelease(&ring);
}

TEST(RingBuffer, PeekAndShortReadChangeNothing) {
    RingBuffer ring = WrappedRing();
    EXPECT_EQ(Read(ring, 3, 1), "ABC");
    EXPECT_EQ(ring.start, 8);
    EXPECT_EQ(ring.dataSize, 5);
    EXPECT_EQ(Read(ring, 6), "<fail>");
    EXPECT_EQ(ring.start, 8);
    EXPECT_EQ(ring.dataSize, 5);
    EXPECT_EQ(Read(ring, 2), "AB");
    EXPECT_EQ(ring.start, 0);  // advanced to the capacity, which means 0
    EXPECT_EQ(Read(ring, 3), "CDE");
    RingBufferRelease(&ring);
}

TEST(RingBuffer, PositionAtCapacityWrapsToZero) {
    RingBuffer ring{nullptr, 10, 10, 0, 10};
    EXPECT_EQ(RingBufferWrap(&ring), &ring);
    EXPECT_EQ(ring.start, 0);
    EXPECT_EQ(ring.end, 0);
}

TEST(RingBuffer, GrowthSizes) {
    RingBuffer empty{};
    ASSERT_EQ(RingBufferReserve(&empty, 1), 0);
    EXPECT_EQ(empty.capacity, 1001);
    ASSERT_NE(empty.buffer, nullptr);
    RingBufferRelease(&empty);
    EXPECT_EQ(empty.buffer, nullptr);
    EXPECT_EQ(empty.capacity, 0);

    // 100 bytes held in a full ring of 100, starting mid-buffer: 20 more grow it to
    // 150 + 20 + 1000 and keep the bytes in order at the start.
    RingBuffer ring{};
    ring.buffer = static_cast<unsigned char*>(MemAlloc(100, __FILE__, __LINE__));
    ring.capacity = 100;
    ring.start = ring.end = 40;
    ring.dataSize = 100;
    for (int i = 0; i < 100; ++i)
        ring.buffer[(40 + i) % 100] = static_cast<unsigned char>(i);
    ASSERT_EQ(RingBufferReserve(&ring, 20), 0);
    EXPECT_EQ(ring.capacity, 1170);
    EXPECT_EQ(ring.start, 0);
    EXPECT_EQ(ring.end, 100);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(ring.buffer[i], i);
    // Enough room: nothing moves.
    unsigned char* before = ring.buffer;
    EXPECT_EQ(RingBufferReserve(&ring, 1070), 0);
    EXPECT_EQ(ring.buffer, before);
    RingBufferRelease(&ring);
}

TEST(RingBuffer, WritersAndReadersInterleave) {
    RingBuffer ring{};
    std::string expected;
    std::string got;
    for (int round = 0; round < 50; ++round) {
        const std::string chunk(static_cast<std::size_t>(37 + round * 11), char('a' + round % 26));
        ASSERT_EQ(Append(ring, chunk), 0);
        expected += chunk;
        got += Read(ring, ring.dataSize / 2 + 1);
    }
    got += Read(ring, ring.dataSize);
    EXPECT_EQ(got, expected);
    RingBufferRelease(&ring);
}

TEST(RingBuffer, FailedGrowthKeepsBufferAndData) {
    RingBuffer ring = WrappedRing();
    unsigned char* before = ring.buffer;
    // No int capacity can hold this much more: the growth fails before allocating.
    EXPECT_EQ(RingBufferReserve(&ring, INT_MAX), -1);
    EXPECT_EQ(ring.buffer, before);
    EXPECT_EQ(ring.capacity, 10);
    EXPECT_EQ(ring.dataSize, 5);
    EXPECT_EQ(Read(ring, 5), "ABCDE");
    RingBufferRelease(&ring);
}

}  // namespace
