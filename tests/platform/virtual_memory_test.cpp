// Virtual memory blocks and file views of the platform stand-in.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/engine/files/temp_tree.h"

#include "platform/win32/win32.h"

namespace {

// Small and huge blocks come zero-filled and writable to their last byte, and go back once;
// huge ones lie on 2 MB boundaries.
TEST(VirtualMemory, BlocksAreZeroFilledAndReleasedOnce) {
    for (SIZE_T size : {SIZE_T{1}, SIZE_T{4096 * 3 + 5}, SIZE_T{(6u << 20) + 7}}) {
        auto* block = static_cast<std::uint8_t*>(
            VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(block[0], 0);
        EXPECT_EQ(block[size - 1], 0);
        block[size - 1] = 0xAB;
        if (size >= (4u << 20)) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (2u << 20), 0u) << size;
        }
        EXPECT_TRUE(VirtualFree(block, 0, MEM_RELEASE)) << size;
        EXPECT_FALSE(VirtualFree(block, 0, MEM_RELEASE)) << "a block goes back once";
    }
}

#if defined(__SANITIZE_ADDRESS__)
// A huge block has room on both sides, which a sanitizer build reports a read of, as it does
// past the edges of the heap's blocks.
TEST(VirtualMemoryDeathTest, AHugeBlockReadPastEitherEndIsReported) {
    constexpr SIZE_T kSize = (6u << 20) + 7;
    auto* block = static_cast<volatile std::uint8_t*>(
        VirtualAlloc(nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    EXPECT_DEATH(block[kSize], "use-after-poison");
    EXPECT_DEATH(block[-1], "use-after-poison");
    EXPECT_TRUE(VirtualFree(const_cast<std::uint8_t*>(block), 0, MEM_RELEASE));
}
#endif

TEST(VirtualMemory, RefusesWhatItDoesNotSupport) {
    int local = 0;
    EXPECT_EQ(VirtualAlloc(&local, 64, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 64, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_FALSE(VirtualFree(&local, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(nullptr, 0, MEM_RELEASE));
}

// Sizes no address space holds are refused, also where the room for aligning a huge block
// would wrap the length round to a small one.
TEST(VirtualMemory, RefusesSizesPastTheAddressSpace) {
    for (SIZE_T size :
         {SIZE_MAX, SIZE_MAX - 4096, SIZE_MAX - (SIZE_T{2} << 20) + 1, SIZE_MAX / 2}) {
        SetLastError(0);
        EXPECT_EQ(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE), nullptr)
            << size;
        EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY) << size;
    }
}

// A view shows the file's bytes from an aligned offset, outlives the file and mapping
// handles, and goes back once; ranges past the end (also of a file cut short after the
// mapping was made), unaligned offsets and empty files are refused.
TEST(FileViews, ShowTheFileAndRefuseRangesPastItsEnd) {
    TempTree tree;
    std::string bytes(3 * kAllocationGranularity + 100, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    tree.Write("f.bin", bytes);
    tree.Write("empty.bin", "");
    HANDLE file = CreateFileA(tree.Windows("f.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    CloseHandle(file);

    const auto* view = static_cast<const char*>(MapViewOfFile(
        mapping, FILE_MAP_READ, 0, kAllocationGranularity, 2 * kAllocationGranularity + 100));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(
        std::memcmp(view, bytes.data() + kAllocationGranularity, 2 * kAllocationGranularity + 100),
        0);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, kAllocationGranularity,
                            2 * kAllocationGranularity + 101),
              nullptr);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 4096, 10), nullptr) << "unaligned";
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0), nullptr);

    tree.Write("f.bin", bytes.substr(0, kAllocationGranularity + 10));  // cut short
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kAllocationGranularity + 11), nullptr);
    const void* rest = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kAllocationGranularity + 10);
    EXPECT_NE(rest, nullptr);
    UnmapViewOfFile(rest);
    CloseHandle(mapping);
    // Still inside what is left of the file.
    EXPECT_EQ(view[5], bytes[kAllocationGranularity + 5]) << "the view outlives its mapping";
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_FALSE(UnmapViewOfFile(view)) << "a view goes back once";

    HANDLE empty = CreateFileA(tree.Windows("empty.bin").c_str(), GENERIC_READ, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(CreateFileMappingA(empty, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    CloseHandle(empty);
}

}  // namespace
