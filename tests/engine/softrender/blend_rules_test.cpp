// Exact values of the lookup tables, the ramp, the weighted steps and the packed helpers.
#include <gtest/gtest.h>

#include <random>

#include "engine/softrender/blit_kernels.h"
#include "engine/softrender/soft_blend.h"

namespace {

// Builds the shared blend tables once, before the first test of this suite, so that every TEST_F
// below reads filled tables.
class BlendTables : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BuildSoftBlendTables(); }
};

// Scale(a, v) floors a x v / 255, so 128 x 1 / 255 = 0.5 gives 0 and 100 x 200 / 255 = 78.4 gives
// 78; 255 on either side returns the other argument unchanged.
TEST_F(BlendTables, ScaleTableFloorsProducts) {
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(Scale(255, v), v);
    for (int a = 0; a < 256; ++a)
        EXPECT_EQ(Scale(a, 255), a);
    EXPECT_EQ(Scale(128, 1), 0);
    EXPECT_EQ(Scale(100, 200), 78);
}

// Products truncate toward zero: 200 x -3 / 255 = -2.35 gives -2, not -3.
TEST_F(BlendTables, SignedScaleTableTruncatesTowardZero) {
    EXPECT_EQ(SignedScale(128, -1), 0);
    EXPECT_EQ(SignedScale(200, -3), -2);
    EXPECT_EQ(SignedScale(255, -255), -255);
    EXPECT_EQ(SignedScale(200, 3), 2);
    EXPECT_EQ(SignedScaleTable[17][511], 0);
}

// The first index weighs the second against the third over 0..63: weight 63 returns the second
// value, weight 0 returns the third, and 32 x 63 / 63 gives 32.
TEST_F(BlendTables, BlendTable6MixesSixBitValues) {
    EXPECT_EQ(BlendTable6[63][40][7], 40);
    EXPECT_EQ(BlendTable6[0][40][7], 7);
    EXPECT_EQ(BlendTable6[32][63][0], 32);
    EXPECT_EQ(BlendTable6[25][63][0], 25);
}

struct RampCase {
    int border, range;
    int expect[4];  // ramp at 0, 127, 128, 255
};

// BlendGraphRamp is global state, so the closing loop resets it to border 128, range 255 and
// checks that this setting is the identity ramp.
TEST(BlendGraphRampTest, BorderMovesThresholdAndRangeSetsSlope) {
    const RampCase cases[] = {
        {128, 255, {0, 127, 128, 255}}, {0, 255, {255, 255, 255, 255}},
        {0, 0, {255, 255, 255, 255}},   {255, 255, {0, 0, 0, 1}},
        {128, 0, {0, 0, 128, 255}},
    };
    for (const RampCase& c : cases) {
        SetupBlendGraphRamp(c.border, c.range);
        const int at[4] = {0, 127, 128, 255};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(BlendGraphRamp[at[i]], c.expect[i])
                << "border " << c.border << " range " << c.range << " at " << at[i];
        }
    }
    SetupBlendGraphRamp(128, 255);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(BlendGraphRamp[i], i);
}

// Out-of-range arguments behave like the {0, 0} case above, with every entry at 255.
TEST(BlendGraphRampTest, ArgumentsOutsideTheirRangeAreClamped) {
    SetupBlendGraphRamp(-5, -1);  // as border 0, range 0
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(BlendGraphRamp[i], 255);
}

// These values fit first + floor((second - first) x weight / 256): 252 + floor(-15600 / 256) = 252
// - 61 = 191, where truncation would give 192; likewise 187 + floor(-62.5) = 124.
TEST(WeightedSteps, FloorTowardMinusInfinity) {
    EXPECT_EQ(Step(252, 96, 100), 191);
    EXPECT_EQ(Step(187, 27, 100), 124);
    EXPECT_EQ(Step(10, 200, 255), 199);
    EXPECT_EQ(Step2(187, 27, 100, 200), 138);
    // The largest sum of step3 needs all 32 bits.
    EXPECT_EQ(Step3(255, 255, 255, 255, 255), 255);
    EXPECT_EQ(Step3(255, 0, 255, 255, 255), 2);
    EXPECT_EQ(Step3(200, 100, 128, 128, 128), 187);
}

// In the last case, red 0xFF plus 0x02 stays at 0xFF while a 1 appears in the fourth byte.
TEST(PackedXrgb, AddCarriesIntoTheChannelAbove) {
    const DWORD x = 0x0E7A269F, y = 0xD205BBFC;
    EXPECT_EQ(PackedAddXrgb(x, y, false), 0x007EE1FFu);
    // keep adds the lowest green and red bits of the inputs.
    EXPECT_EQ(PackedAddXrgb(0x00010101, 0x00000000, true), 0x00010101u);
    EXPECT_EQ(PackedAddXrgb(0x00010101, 0x00000000, false), 0x00000001u);
    EXPECT_EQ(PackedAddXrgb(0x00FF0000, 0x00020000, false), 0x01FF0000u);
}

// Over all sixteen pairs, the result's fourth byte is zero and its blue is never above y's blue.
TEST(PackedXrgb, SubtractNeverGoesNegativeAndClearsFourthByte) {
    EXPECT_EQ(PackedSubtractXrgb(0x0E7A269F, 0xD205BBFC), 0x0000955Du);
    for (DWORD x : {0x00FFFFFFu, 0x12345678u, 0x00010203u, 0xFF808080u}) {
        for (DWORD y : {0x00000000u, 0xFFFFFFFFu, 0x7F7F7F7Fu, 0x00FE01FEu}) {
            const DWORD r = PackedSubtractXrgb(x, y);
            EXPECT_EQ(r >> 24, 0u);
            EXPECT_LE(r & 0xFF, y & 0xFF);
        }
    }
}

TEST(PackedXrgb, HalveDropsLowBits) {
    EXPECT_EQ(PackedHalveXrgb(0x0E7A269F, 0xD205BBFC), 0x003F70CDu);
}

// Packs 5-6-5 with red in bits 11-15, green in 5-10 and blue in 0-4; nothing is masked, so each
// argument must fit its field.
WORD Rgb(int r, int g, int b) {
    return WORD((r << 11) | (g << 5) | b);
}

TEST(PackedRgb565, AddSaturatesOnTheUpperBits) {
    EXPECT_EQ(PackedAddRgb565(Rgb(10, 21, 3), Rgb(5, 11, 29), true), Rgb(15, 31, 31));
    EXPECT_EQ(PackedAddRgb565(Rgb(10, 21, 3), Rgb(5, 11, 29), false), Rgb(14, 31, 31));
    EXPECT_EQ(PackedAddRgb565(Rgb(31, 63, 31), Rgb(1, 1, 1), true), Rgb(31, 63, 31));
    EXPECT_EQ(PackedAddRgb565(Rgb(31, 63, 31), Rgb(1, 1, 1), false), Rgb(30, 63, 31));
}

TEST(PackedRgb565, SubtractFloorsAtZero) {
    EXPECT_EQ(PackedSubtractRgb565(Rgb(4, 9, 7), Rgb(20, 30, 10)), Rgb(17, 22, 3));
    EXPECT_EQ(PackedSubtractRgb565(0, Rgb(20, 31, 3)), Rgb(21, 30, 3));
}

// Both pairs share the same upper half, yet its blue comes out 5 or 4 depending on the lower
// pixel, which shows that the lower pixel feeds the upper one's blue.
TEST(PackedRgb565, PairsDifferFromSinglesOnlyInTheRightBlue) {
    const DWORD addPair = PackedAddRgb565Pair(Rgb(20, 0, 0) | DWORD(Rgb(0, 0, 3)) << 16,
                                              Rgb(20, 0, 0) | DWORD(Rgb(0, 0, 2)) << 16);
    EXPECT_EQ(addPair & 0xFFFF, Rgb(31, 0, 0));
    EXPECT_EQ(addPair >> 16, Rgb(0, 0, 5));
    const DWORD addPair0 =
        PackedAddRgb565Pair(DWORD(Rgb(0, 0, 3)) << 16, DWORD(Rgb(0, 0, 2)) << 16);
    EXPECT_EQ(addPair0 >> 16, Rgb(0, 0, 4));

    const DWORD subPair = PackedSubtractRgb565Pair(Rgb(21, 0, 0) | DWORD(Rgb(0, 0, 3)) << 16,
                                                   Rgb(20, 0, 0) | DWORD(Rgb(0, 0, 9)) << 16);
    EXPECT_EQ(subPair & 0xFFFF, Rgb(1, 0, 0));
    EXPECT_EQ(subPair >> 16, Rgb(1, 0, 7));
    EXPECT_EQ(PackedSubtractRgb565(Rgb(0, 0, 3), Rgb(0, 0, 9)), Rgb(1, 0, 6));
}

// Each channel of white halves down: 31 gives 15 and 63 gives 31, so 0x7800 | 0x03E0 | 0x000F =
// 0x7BEF.
TEST(PackedRgb565, HalveOfWhiteAndBlack) {
    EXPECT_EQ(PackedHalveRgb565(0xFFFF, 0), 0x7BEF);
}

}  // namespace

namespace {

// Checks all 64 x 64 x 64 inputs; ASSERT stops at the first mismatch, so one fault does not flood
// the output.
TEST_F(BlendTables, ComputedSixBitBlendEqualsTheTable) {
    for (int k = 0; k < 64; ++k) {
        for (int s = 0; s < 64; ++s) {
            for (int d = 0; d < 64; ++d)
                ASSERT_EQ(softkernel::Blend6(k, s, d), BlendTable6[k][s][d]);
        }
    }
}

// The fixed seed makes the 100000 cases repeat on every run; Step takes the destination channel
// first, and the fourth byte must pass through from d.
TEST(PackedSteps, XrgbPackedStepEqualsStepPerChannel) {
    std::mt19937 rng(3);
    for (int i = 0; i < 100000; ++i) {
        const DWORD s = rng(), d = rng();
        const int p = int(rng() % 256);
        const DWORD r = softkernel::StepXrgbPacked(s, d, p);
        for (int c = 0; c < 3; ++c) {
            ASSERT_EQ((r >> (8 * c)) & 0xFF,
                      DWORD(Step(int((d >> (8 * c)) & 0xFF), int((s >> (8 * c)) & 0xFF), p)));
        }
        ASSERT_EQ(r >> 24, d >> 24);
    }
}

}  // namespace
