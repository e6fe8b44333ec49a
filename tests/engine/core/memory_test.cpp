#include <gtest/gtest.h>

#include "engine/core/memory.h"

TEST(Memory, AllocZeroClearsBlock) {
    auto* p = static_cast<unsigned char*>(MemAllocZero(32, "", 0));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(p[i], 0);
    MemFree(p);
}
