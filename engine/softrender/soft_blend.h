// Shared arithmetic of every software kernel: the lookup tables that replace divisions by
// 255 and 63, the blend-graph ramp, the weighted steps toward a source value, and the packed
// add, subtract and halve helpers for XRGB8888 and RGB565 pixels.
//
// Conventions: s is a source channel (after tint), d the destination channel, w a weight
// 0-255. Signed shifts round toward minus infinity; nothing rounds up; only add and subtract
// saturate.
#pragma once

#include <cstdint>

#include "platform/win32/win32_types.h"

// Row a, entry v = floor(a * v / 255).
extern int ScaleTable[256][256];
// Row a, slot 255 + d = a * d / 255 toward zero, d = -255..255; slot 511 stays 0.
extern int SignedScaleTable[256][512];
// Slice k, row s, column d = floor((s * k + d * (63 - k)) / 63).
extern BYTE BlendTable6[64][64][64];
// Weight of a blend-graph value; all zero until SetupBlendGraphRamp runs.
extern BYTE BlendGraphRamp[256];

int BuildSoftBlendTables();
void SetupBlendGraphRamp(int border, int range);

inline int Scale(int a, int v) {
    return ScaleTable[a][v];
}
// a * x / 255 toward zero for x = -255..255.
inline int SignedScale(int a, int x) {
    return SignedScaleTable[a][255 + x];
}

// d + floor((s - d) * w / 256).
inline constexpr int Step(int d, int s, int w) {
    return (256 * d + (s - d) * w) >> 8;
}
inline constexpr int Step2(int d, int s, int w1, int w2) {
    return (65536 * d + (s - d) * w1 * w2) >> 16;
}
// The sum reaches 2^32 - 1, so it is formed in 64 bits.
inline constexpr int Step3(int d, int s, int w1, int w2, int w3) {
    return int((std::int64_t{16777216} * d + std::int64_t(s - d) * w1 * w2 * w3) >> 24);
}

// --- XRGB8888: X is the source side, Y the destination side.

// Saturating per-channel add; green and red are added on their upper seven bits, their lowest
// bits carrying the carry of the channel below (kept from the inputs with keep). The fourth
// byte receives red's carry.
inline constexpr DWORD PackedAddXrgb(DWORD x, DWORD y, bool keep) {
    const DWORD sum = (x & 0xFEFEFF) + (y & 0xFEFEFF);
    const DWORD c = sum & 0x1010100;
    DWORD r = sum | (c - (c >> 8));
    if (keep) r |= (x | y) & 0x10100;
    return r;
}
// Y - X per channel, floored at 0, with the same seven-bit form for green and red; the
// fourth byte becomes 0.
inline constexpr DWORD PackedSubtractXrgb(DWORD x, DWORD y) {
    const DWORD v = (y | 0x1010100) - (x & 0xFEFEFF);
    const DWORD c = v & 0x1010100;
    return v & (c - (c >> 8));
}
inline constexpr DWORD PackedHalveXrgb(DWORD x, DWORD y) {
    return ((x >> 1) & 0x7F7F7F) + ((y >> 1) & 0x7F7F7F);
}

// --- RGB565: X is the source side, Y the destination side.

inline constexpr WORD PackedAddRgb565(DWORD x, DWORD y, bool keep) {
    const DWORD u = (x & 0xF7DF) + (y & 0xF7DF);
    const DWORD c = u & 0x10820;
    DWORD r = (u | (c - (c >> 5))) & 0xFFFF;
    if (keep) r |= (x | y) & 0x0820;
    return WORD(r);
}
inline constexpr WORD PackedSubtractRgb565(DWORD x, DWORD y) {
    const DWORD v = (y | 0x10820) - (x & 0xF7DF);
    const DWORD c = v & 0x10820;
    return WORD(v & (c - (c >> 5)) & 0xFFFF);
}
// Two pixels per word (left pixel in bits 0-15); the right pixel's blue is added on its
// upper four bits and takes the left pixel's red carry.
inline constexpr DWORD PackedAddRgb565Pair(DWORD x2, DWORD y2) {
    const std::uint64_t u = std::uint64_t(x2 & 0xF7DEF7DF) + (y2 & 0xF7DEF7DF);
    const DWORD k = DWORD(u >> 32);
    const DWORD lo = DWORD(u);
    const DWORD c = lo & 0x08210820;
    return lo | (c - ((c >> 5) | (k << 27)));
}
inline constexpr DWORD PackedSubtractRgb565Pair(DWORD x2, DWORD y2) {
    const DWORD a = y2 | 0x08210820;
    const DWORD b = x2 & 0xF7DEF7DF;
    const DWORD v = a - b;
    const bool borrow = a < b;
    const DWORD c = v & 0x08210820;
    return v & ((c - (c >> 5)) | (borrow ? 0u : 0xF8000000u));
}
inline constexpr WORD PackedHalveRgb565(DWORD x, DWORD y) {
    return WORD(((x >> 1) & 0x7BEF) + ((y >> 1) & 0x7BEF));
}
