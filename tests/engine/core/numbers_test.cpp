/*
 * Checks the engine's numeric helpers. Float and double truncation to int is tested under each
 * floating-point rounding mode and at the edges of the int range. Integer and float absolute value
 * and a few float maths wrappers follow. The last tests pair a 64×64 to 128-bit multiply with a
 * 128÷64 divide whose quotient keeps only its low 64 bits.
 */
#include "engine/core/numbers.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <climits>
#include <cmath>
#include <limits>

namespace {

// All 64 bits set. The square of this is 2^128 - 2^65 + 1, whose four little-endian 32-bit words
// are 1, 0, 0xFFFFFFFE, 0xFFFFFFFF.
constexpr std::uint64_t kMax64 = ~std::uint64_t{0};

TEST(Numbers, TruncateUnderEveryRoundingMode) {
    // The mode is put back after the loop so that later tests run under the mode they started
    // with.
    const int saved = std::fegetround();
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        std::fesetround(mode);
        EXPECT_EQ(FloatToIntTrunc(-2.7f), -2) << mode;
        EXPECT_EQ(FloatToIntTrunc(2.7f), 2) << mode;
        EXPECT_EQ(DoubleToIntTrunc(-2.7), -2) << mode;
        // 2.5 and -0.9 would come out as 3 under upward rounding and -1 under downward rounding,
        // so these cases show that truncation ignores the current mode.
        EXPECT_EQ(DoubleToIntTrunc(2.5), 2) << mode;
        EXPECT_EQ(DoubleToIntTrunc(-0.9), 0) << mode;
    }
    std::fesetround(saved);
}

// Any value beyond the int range, on either side, and also infinity and NaN, is expected to give
// INT_MIN. Fractions that truncate back into range, such as 2147483647.9, give the edge value.
TEST(Numbers, TruncateEdgeValues) {
    struct {
        double value;
        int expected;
    } const cases[] = {{2147483647.0, INT_MAX},
                       {2147483647.9, INT_MAX},
                       {-2147483648.0, INT_MIN},
                       {-2147483648.9, INT_MIN},
                       {2147483648.0, INT_MIN},
                       {-2147483649.0, INT_MIN},
                       {1e300, INT_MIN},
                       {std::numeric_limits<double>::infinity(), INT_MIN},
                       {std::numeric_limits<double>::quiet_NaN(), INT_MIN}};
    for (const auto& c : cases)
        EXPECT_EQ(DoubleToIntTrunc(c.value), c.expected) << c.value;
    EXPECT_EQ(FloatToIntTrunc(2147483648.0f), INT_MIN);
    EXPECT_EQ(FloatToIntTrunc(std::numeric_limits<float>::quiet_NaN()), INT_MIN);
    EXPECT_EQ(FloatToIntTrunc(-2147483648.0f), INT_MIN);
    EXPECT_EQ(FloatToIntTrunc(16777216.0f), 16777216);
}

TEST(Numbers, Absolute) {
    EXPECT_EQ(AbsInt(-5), 5);
    EXPECT_EQ(AbsInt(7), 7);
    // The negative edge has no positive int, and the test expects INT_MAX rather than a wrapped
    // value.
    EXPECT_EQ(AbsInt(INT_MIN), INT_MAX);
    EXPECT_EQ(AbsFloat(-1.5f), 1.5f);
    EXPECT_FLOAT_EQ(SqrtFloat(2.25f), 1.5f);
    EXPECT_FLOAT_EQ(PowFloat(2.0f, 10.0f), 1024.0f);
    float s = 0, c = 0;
    SinCosFloat(0.5f, &s, &c);
    EXPECT_FLOAT_EQ(s, std::sin(0.5f));
    EXPECT_FLOAT_EQ(c, std::cos(0.5f));
}

TEST(Numbers, MultiplyAndDivide128) {
    struct {
        std::uint64_t a, b;
        std::uint32_t words[4];
    } const cases[] = {
        {kMax64, kMax64, {1, 0, 0xFFFFFFFEu, 0xFFFFFFFFu}},
        {0, kMax64, {0, 0, 0, 0}},
        {0x100000000ull, 0x100000000ull, {0, 0, 1, 0}},
        {3000000000ull, 1000000ull, {0xEE538000u, 0x000AA87Bu, 0, 0}},
    };
    for (const auto& c : cases) {
        Uint128 product{};
        Mul64x64To128(&c.a, &c.b, &product);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(product.words[i], c.words[i]) << c.a << " " << i;
        if (c.b != 0) {
            // This starts at 1 rather than 0, so the case with a = 0 shows that the divide really
            // wrote its quotient.
            std::uint64_t quotient = 1;
            Div128By64(&product, &c.b, &quotient);
            EXPECT_EQ(quotient, c.a);
        }
    }
}

TEST(Numbers, DivideKeepsLowBitsOfLargeQuotient) {
    // Divided by 1, the full quotient does not fit in 64 bits, so only the low part 5 remains.
    // Divided by 2 it is 2^64 + 2^63 + 2, and the low 64 bits are 0x8000000000000002.
    const Uint128 dividend{{5, 0, 3, 0}};  // 3 * 2^64 + 5
    const std::uint64_t one = 1;
    std::uint64_t quotient = 0;
    Div128By64(&dividend, &one, &quotient);
    EXPECT_EQ(quotient, 5u);
    const std::uint64_t two = 2;
    Div128By64(&dividend, &two, &quotient);
    EXPECT_EQ(quotient, 0x8000000000000002ull);
}

TEST(Numbers, DivideByZeroReturns) {
    const Uint128 dividend{{7, 0, 0, 0}};
    const std::uint64_t zero = 0;
    std::uint64_t quotient = 99;
    Div128By64(&dividend, &zero, &quotient);
    // Dividing by zero returns early and sets the quotient to 0, not leaving 99 in place.
    EXPECT_EQ(quotient, 0u);
}

}  // namespace
