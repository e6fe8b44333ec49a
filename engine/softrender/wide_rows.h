// Row operations of the software kernels that take several pixels per step: the blends, adds,
// tints, fades and fills that dominate a frame, written in 16-bit lanes (every sum they form
// fits 16 bits) so the compiler packs 8 or 16 of them into one register.
//
// Each call works on whole groups of pixels from the start of a row and returns how many it
// did (a multiple of its group size, at most count); the caller draws the rest through the
// per-pixel rule, so every output byte is the per-pixel rule's byte. The x86-64 build carries
// a baseline version and, where the processor has AVX2, a wider one chosen at load time; no
// build requires more than the baseline.
//
// Pointers are byte pointers at the first pixel of the row, of any alignment; source and
// destination do not overlap.
#pragma once

#include "platform/win32/win32_types.h"

namespace widerows {

// The transparency test of a keyed row: pixels whose stored value equals key keep the
// destination. A key no pixel can hold turns the test off.
struct RowKey {
    bool on;
    DWORD key;
};

// RGB565 mode 1 by the six-bit blend: floor((s * k + d * (63 - k)) / 63) per channel.
int Rgb565Blend6(BYTE* dest, const BYTE* source, int count, int k, RowKey key);

// RGB565 mode 1 toward a colour: d + trunc(p * (c - d) / 255) per channel.
int Rgb565FadeTo(BYTE* dest, int count, DWORD colour, int p);

// XRGB8888 mode 1: floor((d * (256 - p) + s * p) / 256) per channel, the fourth byte kept.
int XrgbStep(BYTE* dest, const BYTE* source, int count, int p, RowKey key);

// XRGB8888 mode 1 toward a colour, as XrgbStep with every source pixel equal to colour.
int XrgbFadeTo(BYTE* dest, int count, DWORD colour, int p);

// XRGB8888 mode 2: the source scaled by floor(s * p / 255), then the packed add that keeps
// the carry bits of green and red.
int XrgbAddScaled(BYTE* dest, const BYTE* source, int count, int p, RowKey key);

// XRGB8888 copy through the tint: floor(s * t / 255) per channel, the fourth byte kept.
// tint holds the blue, green and red tint bytes.
int XrgbTint(BYTE* dest, const BYTE* source, int count, const BYTE tint[3], RowKey key);

// XRGB8888 copy of a source with alpha and the transparency flag: alpha 0 keeps the
// destination, 255 stores the source whole, others step each channel by the alpha.
int XrgbSourceAlpha(BYTE* dest, const BYTE* source, int count);

// Copies `count` pixels of `bytes` (2 or 4) bytes each in reverse order: pixel i of dest is
// the pixel i places before `last` (the source pixel shown first).
int CopyReversed(BYTE* dest, const BYTE* last, int count, int bytes);

// Copies every other pixel: pixel i of dest is pixel 2i of source.
int CopyEveryOther(BYTE* dest, const BYTE* source, int count, int bytes);

// Copies each pixel twice: pixel i of dest is pixel i / 2 of source.
int CopyDoubled(BYTE* dest, const BYTE* source, int count, int bytes);

// Stores `count` pixels of `bytes` (2 or 4) bytes each, all equal to value.
void FillPixels(BYTE* dest, int count, int bytes, DWORD value);

}  // namespace widerows
