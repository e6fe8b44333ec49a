/*
 * Tests the tracked allocator. MemAlloc, MemAllocZero and MemRealloc put an AllocationHeader
 * kAllocationHeaderSize bytes before each block, keep the block on a list counted by
 * AllocatedBlocks and AllocatedBytes, and give it an id. CheckAllocations walks that list for
 * damaged headers. DumpAllocations writes one record line per live block, newest first, then the
 * totals. LargeBlockAllocator serves standard containers and puts large sizes on 2 MB-aligned
 * blocks that are not counted. Tests restart the log right before a dump so that the file holds
 * only the dump.
 */
#include "engine/core/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "tests/support/engine_fixture.h"

namespace {

class MemoryTest : public EngineFixture {
protected:
    // The time prefix is turned off before the log starts, so every logged line can be compared
    // exactly.
    void SetUp() override {
        EngineFixture::SetUp();
        gSystemState.settings.logNoTimePrefix = 1;
        StartLogFile();
    }

    // The dump's record line of the only live block, without its id and address.
    std::string RecordLineWithoutIdAndAddress() {
        // Restarting the log empties it, so the dump is all the text. The id and address change
        // between runs, so the part from "ID:" up to "data:" is erased.
        StartLogFile();
        DumpAllocations();
        std::string log = LogText();
        std::size_t start = log.find("\tsize:");
        std::size_t end = log.find("\r\n", start);
        std::string line = log.substr(start, end - start);
        std::size_t id = line.find("ID:");
        return line.erase(id, line.find("data:") - id);
    }
};

TEST_F(MemoryTest, AllocZeroClearsBlock) {
    auto* p = static_cast<unsigned char*>(MemAllocZero(32, "", 0));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(p[i], 0);
    MemFree(p);
}

TEST_F(MemoryTest, BlocksAreSixteenByteAligned) {
    std::vector<void*> blocks;
    // Each pointer, including the one for a zero-byte request, is a multiple of 16.
    for (std::size_t size : {0u, 1u, 3u, 17u, 100u}) {
        void* p = MemAlloc(size, "", 0);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
        blocks.push_back(p);
    }
    for (void* p : blocks)
        MemFree(p);
}

// The byte count is the sum of the requested sizes (10 + 20 = 30). MemFree(nullptr) changes no
// count.
TEST_F(MemoryTest, CountsLiveBlocksAndBytes) {
    void* a = MemAlloc(10, "", 0);
    void* b = MemAlloc(20, "", 0);
    EXPECT_EQ(AllocatedBlocks(), 2);
    EXPECT_EQ(AllocatedBytes(), 30);
    MemFree(a);
    EXPECT_EQ(AllocatedBlocks(), 1);
    EXPECT_EQ(AllocatedBytes(), 20);
    MemFree(b);
    MemFree(nullptr);
    EXPECT_EQ(AllocatedBlocks(), 0);
    EXPECT_EQ(CheckAllocations(), 0);
}

struct RecordCase {
    const char* name;
    std::size_t size;
    const char* file;
    int line;
    std::string record;
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class MemoryRecordLine : public MemoryTest, public ::testing::WithParamInterface<RecordCase> {};

// The first two bytes are 'A' and 'B' and the rest hold their own index, so the dump shows both
// the printable characters and the dots used for other bytes, then the hex.
TEST_P(MemoryRecordLine, ShowsSizeNameLineIdAndData) {
    const RecordCase& c = GetParam();
    auto* p = static_cast<char*>(MemAlloc(c.size, c.file, c.line));
    for (std::size_t i = 0; i < c.size; ++i)
        p[i] = static_cast<char>(i < 2 ? 'A' + i : i);
    EXPECT_EQ(RecordLineWithoutIdAndAddress(), c.record);
    MemFree(p);
}

// In "twenty", the kb figure is bytes / 1024 (20 → 0.020), the file name keeps its last 15
// characters ("source_file.cpp"), and the data shows only the first 16 of the 20 bytes. In
// "three", line -1 prints as 65535, so the line is kept in 16 bits. In "empty", a null file name
// prints as an empty field.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryRecordLine,
    ::testing::Values(
        RecordCase{"twenty", 20, "a_very_long_source_file.cpp", 12,
                   "\tsize:        20(     0.020kb)  file:source_file.cpp             line:12     "
                   "data:<AB..............> [41 42 02 03 04 05 06 07 08 09 0a 0b "
                   "0c 0d 0e 0f]"},
        RecordCase{"three", 3, "fourteen_c.cpp", -1,
                   "\tsize:         3(     0.003kb)  file:fourteen_c.cpp              line:65535  "
                   "data:<AB.> [41 42 02]"},
        RecordCase{"empty", 0, nullptr, 0,
                   "\tsize:         0(     0.000kb)  file:                            line:0      "
                   "data:<> []"}),
    [](const auto& info) { return std::string(info.param.name); });

// The newer 2048-byte block is listed before the older one. The totals are 2048 + 1 = 2049 bytes,
// which is 2049 / 1024 = 2.001kb, in two blocks.
TEST_F(MemoryTest, DumpListsNewestFirstThenTotals) {
    void* older = MemAlloc(1, "older", 1);
    void* newer = MemAlloc(2048, "newer", 2);
    StartLogFile();
    DumpAllocations();
    std::string log = LogText();
    EXPECT_EQ(log.rfind("\r\nAlloc memory dump\r\n", 0), 0u);
    EXPECT_LT(log.find("file:newer"), log.find("file:older"));
    EXPECT_NE(log.find("\tTotal size:2049(2.001kb)  Alloc num:2\r\n\r\n"), std::string::npos);
    MemFree(older);
    MemFree(newer);
}

// With nothing live, the dump is the header and zero totals only.
TEST_F(MemoryTest, DumpAfterEverythingFreedShowsOnlyTotals) {
    MemFree(MemAlloc(5, "", 0));
    StartLogFile();
    DumpAllocations();
    EXPECT_EQ(LogText(), "\r\nAlloc memory dump\r\n\tTotal size:0(0.000kb)  Alloc num:0\r\n\r\n");
}

// Ids go on from wherever earlier allocations of the process left the counter: the first
// block's id is read from its header, and the two calls after it take the next two.
TEST_F(MemoryTest, IdsCountAllocationsAndReallocations) {
    // The header sits kAllocationHeaderSize bytes before the returned pointer. b takes id+1 and
    // the realloc takes id+2, masked to 16 bits as in the record line. Freeing a leaves b as the
    // only live block, showing the realloc's id padded to five characters.
    void* a = MemAlloc(4, "", 0);
    const auto* header = reinterpret_cast<const AllocationHeader*>(static_cast<unsigned char*>(a) -
                                                                   kAllocationHeaderSize);
    const unsigned expected = (header->id + 2u) & 0xFFFFu;
    void* b = MemAlloc(4, "", 0);
    b = MemRealloc(b, 8, "", 0);
    MemFree(a);
    StartLogFile();
    DumpAllocations();
    char id[16];
    std::snprintf(id, sizeof id, "ID:%-5u  ", expected);
    EXPECT_NE(LogText().find(id), std::string::npos) << id;
    MemFree(b);
}

// Growing from 4 to 4096 bytes keeps the first 4 bytes and zero-fills the rest. The total becomes
// 4096 + 1 = 4097, and CheckAllocations shows that the list links survived the move.
TEST_F(MemoryTest, ReallocGrowKeepsBytesAndZeroFills) {
    auto* p = static_cast<unsigned char*>(MemAlloc(4, "", 0));
    std::memcpy(p, "\x01\x02\x03\x04", 4);
    void* other = MemAlloc(1, "", 0);  // the grown block is not the list head
    p = static_cast<unsigned char*>(MemRealloc(p, 4096, "", 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, "\x01\x02\x03\x04", 4), 0);
    for (int i = 4; i < 4096; ++i)
        ASSERT_EQ(p[i], 0) << i;
    EXPECT_EQ(AllocatedBytes(), 4097);
    EXPECT_EQ(CheckAllocations(), 0);
    MemFree(other);
    MemFree(p);
    EXPECT_EQ(AllocatedBlocks(), 0);
    EXPECT_EQ(CheckAllocations(), 0);
}

TEST_F(MemoryTest, ReallocOfNullAllocates) {
    void* p = MemRealloc(nullptr, 7, "", 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(AllocatedBlocks(), 1);
    EXPECT_EQ(AllocatedBytes(), 7);
    MemFree(p);
}

// Flipping bit 8 of b's stored size damages its header. CheckAllocations then returns -1, and
// MemFree logs b's record but leaves it listed, so three blocks stay counted. The log text opens
// with a fixed byte sequence before the record.
TEST_F(MemoryTest, DamagedHeaderIsFoundAndNotUnlinked) {
    void* a = MemAlloc(8, "a", 1);
    void* b = MemAlloc(8, "damaged", 2);
    void* c = MemAlloc(8, "c", 3);
    auto* header =
        reinterpret_cast<AllocationHeader*>(static_cast<char*>(b) - kAllocationHeaderSize);
    header->size ^= 0x100;
    StartLogFile();
    EXPECT_EQ(CheckAllocations(), -1);
    MemFree(b);  // reported, left in the list
    std::string log = LogText();
    EXPECT_EQ(log.rfind("\x88\xc8\x89\xba\x82\xcc", 0), 0u);
    EXPECT_NE(log.find("file:damaged"), std::string::npos);
    EXPECT_EQ(AllocatedBlocks(), 3);

    header->size ^= 0x100;  // repaired: the list is whole again
    EXPECT_EQ(CheckAllocations(), 0);
    MemFree(a);
    MemFree(b);
    MemFree(c);
    EXPECT_EQ(AllocatedBlocks(), 0);
}

// Both INT_MAX bytes and 2^40 bytes are refused with null, and the log then holds a dump naming
// the live block. The failed realloc leaves "kept" allocated, so one block remains.
TEST_F(MemoryTest, RefusedSizeDumpsAndReturnsNull) {
    void* kept = MemAlloc(3, "kept", 1);
    StartLogFile();
    EXPECT_EQ(MemAlloc(std::size_t{INT_MAX}, "", 0), nullptr);
    EXPECT_EQ(MemRealloc(kept, std::size_t{1} << 40, "", 0), nullptr);
    std::string log = LogText();
    EXPECT_NE(log.find("Alloc memory dump"), std::string::npos);
    EXPECT_NE(log.find("file:kept"), std::string::npos);
    EXPECT_EQ(AllocatedBlocks(), 1);
    MemFree(kept);
}

// Only the zero-byte block leaves "mem alloc" and "mem free" lines; the one-byte block leaves
// none.
TEST_F(MemoryTest, BlocksOfZeroBytesAreTraced) {
    StartLogFile();
    void* p = MemAlloc(0, "zero", 1);
    MemFree(p);
    MemFree(MemAlloc(1, "one", 1));
    std::string log = LogText();
    EXPECT_EQ(log.rfind("mem alloc  \tsize:", 0), 0u);
    EXPECT_NE(log.find("mem free  \tsize:"), std::string::npos);
    EXPECT_EQ(log.find("file:one"), std::string::npos);
}

// A container grows from the heap onto a large block and shrinks back with its values kept;
// the large block lies on a 2 MB boundary (where huge pages can back it) and stays off the
// tracked list. A size that cannot be had is refused with an exception, not a crash.
TEST_F(MemoryTest, LargeBlockContainersKeepTheirValuesAcrossTheThreshold) {
    // kLarge int32 elements make kLargeBlockFrom bytes. Growing to kLarge + 3 moves the data onto
    // a block whose address is a multiple of 2 << 20. The grown elements are zero: every element
    // from index 100 up to the -1 at the back, kLarge + 3 - 101 of them.
    constexpr std::size_t kLarge = kLargeBlockFrom / sizeof(std::int32_t);
    std::vector<std::int32_t, LargeBlockAllocator<std::int32_t>> values(100);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::int32_t>(i * 7);
    values.resize(kLarge + 3);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % (std::uintptr_t{2} << 20), 0u);
    EXPECT_EQ(AllocatedBlocks(), 0);
    values.back() = -1;
    for (std::size_t i = 0; i < 100; ++i)
        ASSERT_EQ(values[i], static_cast<std::int32_t>(i * 7)) << i;
    EXPECT_EQ(std::count(values.begin() + 100, values.end() - 1, 0),
              static_cast<std::ptrdiff_t>(kLarge + 3 - 101));
    values.resize(50);
    values.shrink_to_fit();
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(values[i], static_cast<std::int32_t>(i * 7)) << i;

    LargeBlockAllocator<std::int32_t> allocator;
    // SIZE_MAX / 2 elements overflow the byte count, so the standard bad_array_new_length is
    // thrown. 1 << 60 elements fit the count but cannot be had, so bad_alloc is thrown.
    EXPECT_THROW(static_cast<void>(allocator.allocate(SIZE_MAX / 2)), std::bad_array_new_length);
    EXPECT_THROW(static_cast<void>(allocator.allocate(std::size_t{1} << 60)), std::bad_alloc);
}

// Four threads each make 2000 allocate and free pairs of 1 to 64 bytes. Zero counts and a whole
// list afterwards show that no list update was lost between threads.
TEST_F(MemoryTest, ThreadsAllocateAndFreeSafely) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                void* p = MemAlloc(static_cast<std::size_t>(1 + i % 64), "thread", i);
                MemFree(p);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(AllocatedBlocks(), 0);
    EXPECT_EQ(AllocatedBytes(), 0);
    EXPECT_EQ(CheckAllocations(), 0);
}

}  // namespace
