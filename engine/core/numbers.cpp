/*
 * Wraps integer and floating-point helpers: absolute values, square root, power, sine and cosine,
 * truncating float-to-int conversions that map out-of-range input to INT_MIN, and 128-bit
 * multiplication and division over four 32-bit words, least significant first.
 */
#include "engine/core/numbers.h"

#include <climits>
#include <cmath>

namespace {

using u128 = unsigned __int128;

// words[3] is the most significant; for example {5, 1, 0, 0} gives 2^32 + 5.
u128 FromWords(const Uint128& value) {
    u128 result = 0;
    for (int i = 3; i >= 0; --i)
        result = (result << 32) | value.words[i];
    return result;
}

// The conversion instruction truncates regardless of the rounding mode; only the range
// must be checked first, since an out-of-range conversion is undefined in C++.
int TruncateInRange(double value) {
    // NaN fails both comparisons and gives INT_MIN; -2147483648.7 truncates to INT_MIN and
    // 2147483647.9 to INT_MAX.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

int AbsInt(int value) {
    // -INT_MIN would overflow, so INT_MIN maps to INT_MAX.
    if (value == INT_MIN) return INT_MAX;
    return value < 0 ? -value : value;
}

float AbsFloat(float value) {
    return std::fabs(value);
}

float SqrtFloat(float value) {
    return std::sqrt(value);
}

float PowFloat(float x, float y) {
    return std::pow(x, y);
}

void SinCosFloat(float angle, float* sine, float* cosine) {
    *sine = std::sin(angle);
    *cosine = std::cos(angle);
}

int FloatToIntTrunc(float value) {
    return TruncateInRange(value);
}

int DoubleToIntTrunc(double value) {
    return TruncateInRange(value);
}

void Mul64x64To128(const std::uint64_t* a, const std::uint64_t* b, Uint128* out) {
    // A product of two 64-bit values always fits in 128 bits.
    u128 product = static_cast<u128>(*a) * *b;
    for (int i = 0; i < 4; ++i) {
        out->words[i] = static_cast<std::uint32_t>(product);
        product >>= 32;
    }
}

void Div128By64(const Uint128* dividend, const std::uint64_t* divisor, std::uint64_t* quotient) {
    // A zero divisor gives quotient 0.
    if (*divisor == 0) {
        *quotient = 0;
        return;
    }
    *quotient = static_cast<std::uint64_t>(FromWords(*dividend) / *divisor);
}
