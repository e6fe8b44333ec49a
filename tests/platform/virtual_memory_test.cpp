// Virtual memory blocks of the platform stand-in.
#include <gtest/gtest.h>

#include <cstdint>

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

TEST(VirtualMemory, RefusesWhatItDoesNotSupport) {
    int local = 0;
    EXPECT_EQ(VirtualAlloc(&local, 64, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 64, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_FALSE(VirtualFree(&local, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(nullptr, 0, MEM_RELEASE));
}

}  // namespace
