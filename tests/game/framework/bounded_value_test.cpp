/*
 * Tests the bounded-integer helpers through tables of cases: clamping and wrapping by set and add
 * on BoundedValue, eight-bit sums on ByteBoundedValue, the zeroed grid of OwnedIntArray, and
 * ElapsedBetween on the game calendar. Each case starts from its own copy, so no case depends on
 * what an earlier one left behind.
 */
#include "game/framework/bounded_value.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// The start is written as value, upper, lower and mode, as the cases read it: {5, 10, 0,
// kBoundClamp} set to 12 clamps to its upper 10.
struct BoundCase {
    BoundedValue start;
    bool add;  // AddBoundedValue, else SetBoundedValue
    int operand;
    int expected;
};

TEST(BoundedValueTest, ClampAndWrapRules) {
    // Wrap sends a value below the lower bound to the upper one and a value above the upper bound
    // to the lower one: 0 + -1 with bounds 0..4 gives 4, and 4 + 1 gives 0.
    const BoundCase cases[] = {
        {{5, 10, 0, kBoundClamp}, false, 12, 10},
        {{5, 10, 0, kBoundClamp}, false, -3, 0},
        {{0, 4, 0, kBoundWrap}, true, -1, 4},
        {{4, 4, 0, kBoundWrap}, true, 1, 0},
        {{0, 0, 0, kBoundClamp}, false, 1000000, 1000000},  // upper 0: no upper limit
        {{0, 0, 5, kBoundWrap}, false, 2, 0},               // below lower wraps to upper 0
        {{0, 4, 0, kBoundClamp}, true, -1, 0},              // a menu cursor stops at 0
        {{4, 4, 0, kBoundClamp}, true, 1, 4},               // and at 4
        {{3, 4, 0, 7}, false, 99, 99},                      // other modes store the value
        {{INT_MAX, 0, 0, kBoundClamp}, true, 1, 0},         // the sum wraps, then clamps up
    };
    for (const BoundCase& c : cases) {
        BoundedValue v = c.start;
        if (c.add) {
            v.AddBoundedValue(c.operand);
        } else {
            v.SetBoundedValue(c.operand);
        }
        // The start value and the operand are printed so that a failing row can be told apart from
        // the others.
        EXPECT_EQ(v.value, c.expected) << c.start.value << " " << c.operand;
    }
}

TEST(BoundedValueTest, ByteValueSumsInEightBits) {
    // Upper 0 means no upper limit, so only the lower bound -128 applies, and -126 already lies
    // inside it.
    ByteBoundedValue v{120, 0, -128, kBoundWrap};
    v.AddByteBoundedValue(10);  // 130 is -126 in 8 bits
    EXPECT_EQ(v.value, -126);
    // 2 + 2 = 4 is above the upper bound 3, so it wraps to the lower bound 0.
    ByteBoundedValue cursor{2, 3, 0, kBoundWrap};
    cursor.AddByteBoundedValue(2);
    EXPECT_EQ(cursor.value, 0);
}

TEST(BoundedValueTest, GridIsZeroed) {
    OwnedIntArray grid;
    // Three by five gives 15 ints, and every one of them must read 0.
    grid.AllocIntGrid(3, 5);
    ASSERT_EQ(grid.Size(), 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(grid[i], 0);
    grid.FreeIntArray();
    EXPECT_EQ(grid.Data(), nullptr);
}

TEST(BoundedValueTest, ElapsedUsesTheGameCalendar) {
    struct Case {
        DateRecord from, to;
        ElapsedTime expected;
    };
    const Case cases[] = {
        {{2026, 5, 1, 10, 0, 0}, {2026, 5, 1, 10, 1, 30}, {0, 0, 0, 0, 1, 30}},
        // A month is 3 days; a year 876 hours (a month and 48 hours plus the days).
        {{2026, 5, 1, 0, 0, 0}, {2026, 6, 1, 0, 0, 0}, {0, 1, 0, 0, 0, 0}},
        {{2025, 1, 1, 0, 0, 0}, {2026, 1, 1, 0, 0, 0}, {1, 0, 0, 0, 0, 0}},
        {{2026, 5, 1, 10, 0, 30}, {2026, 5, 1, 10, 0, 0}, {0, 0, 0, 0, 0, -30}},
    };
    // Each field is checked on its own, so a failure names the unit that differs.
    for (const Case& c : cases) {
        ElapsedTime e = ElapsedBetween(c.from, c.to);
        EXPECT_EQ(e.years, c.expected.years);
        EXPECT_EQ(e.months, c.expected.months);
        EXPECT_EQ(e.days, c.expected.days);
        EXPECT_EQ(e.hours, c.expected.hours);
        EXPECT_EQ(e.minutes, c.expected.minutes);
        EXPECT_EQ(e.seconds, c.expected.seconds);
    }
}

}  // namespace
