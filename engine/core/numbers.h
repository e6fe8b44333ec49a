// The engine's number helpers: absolute values, roots and powers, truncating float-to-int
// conversions and 128-bit products and quotients for the clocks.
#pragma once

#include <cstdint>

// Absolute value; INT_MIN, whose value has no int, gives INT_MAX.
int AbsInt(int value);
float AbsFloat(float value);
float SqrtFloat(float value);
float PowFloat(float x, float y);
// Sine and cosine of the angle in radians.
void SinCosFloat(float angle, float* sine, float* cosine);
// Truncation toward zero whatever the processor's rounding mode; a value outside the int
// range, or not a number, gives INT_MIN.
int FloatToIntTrunc(float value);
int DoubleToIntTrunc(double value);

// An unsigned 128-bit number as four 32-bit words, low word first.
struct Uint128 {
    std::uint32_t words[4];
};
// The full product of two unsigned 64-bit numbers.
void Mul64x64To128(const std::uint64_t* a, const std::uint64_t* b, Uint128* out);
// The low 64 bits of dividend / divisor. A divisor of 0 gives a quotient of 0.
void Div128By64(const Uint128* dividend, const std::uint64_t* divisor, std::uint64_t* quotient);
