// Per-pixel formulas of the software kernels, generated from one template per blend mode.
//
// A formula is chosen at compile time by destination format, blend mode, blend graph, draw tint
// and form (opaque or weighted by the source alpha). It works in two halves so that walkers can
// reuse the source half: Prepare() turns a source colour into what the mode combines (inversion,
// tint, the amount of an add or subtract), Apply() combines that with one destination pixel.
// Channels are worked on in their own widths: 8 bits for XRGB8888, 5, 6 and 5 for RGB565.
#pragma once

#include <cstdint>

#include "engine/softrender/memimg.h"
#include "engine/softrender/soft_blend.h"

// Blend modes with software kernels.
enum SoftBlendMode : int {
    SoftModeCopy = 0,
    SoftModeAlpha = 1,
    SoftModeAdd = 2,
    SoftModeSubtract = 3,
    SoftModeMultiply = 4,
    SoftModeInverse = 10,
    SoftModeMultiplyBlend = 11,
};

// The seven drawable modes in the order of the generated dispatch tables; -1 for the others.
inline constexpr int kSoftModes[7] = {0, 1, 2, 3, 4, 10, 11};
inline constexpr int SoftModeIndex(int mode) {
    for (int i = 0; i < 7; ++i) {
        if (kSoftModes[i] == mode) return i;
    }
    return -1;
}

// Channel layout of a destination format; channel 0 is blue, 1 green, 2 red.
template <int Format>
struct SoftPixelLayout;

template <>
struct SoftPixelLayout<MemImgFormatXrgb8888> {
    using Pixel = DWORD;
    static constexpr int kShift[3] = {0, 8, 16};
    static constexpr int kBits[3] = {8, 8, 8};
    static constexpr int kMax[3] = {255, 255, 255};
};

template <>
struct SoftPixelLayout<MemImgFormatRgb565> {
    using Pixel = WORD;
    static constexpr int kShift[3] = {0, 5, 11};
    static constexpr int kBits[3] = {5, 6, 5};
    static constexpr int kMax[3] = {31, 63, 31};
};

// Table rows a kernel needs, chosen once per call.
struct SoftBlendRows {
    const int* tint[3];  // ScaleTable rows of the blue, green and red tint bytes
    const int* scaleP;   // ScaleTable row of P
    const int* signedP;  // SignedScaleTable row of P, at its centre (index -255..255)
    int p;               // the blend parameter
};

// Rows for the current tint bytes (blue, green, red) and parameter; P is clamped to 0..255 so
// a stray value can never index outside the tables.
SoftBlendRows MakeSoftBlendRows(const BYTE tint[3], int p);

// A source prepared for one formula.
struct SoftSource {
    int ch[3];   // prepared channels
    DWORD word;  // the untinted source colour (copies) or the packed amount (add, subtract)
    int a;       // source alpha (alpha forms)
    int w;       // blend-graph weight (with a blend graph)
};

template <int Format, int Mode, bool Graph, bool Tint, bool AlphaForm>
struct SoftFormula {
    using L = SoftPixelLayout<Format>;
    static constexpr bool kXrgb = Format == MemImgFormatXrgb8888;
    static constexpr bool kAddSub = Mode == SoftModeAdd || Mode == SoftModeSubtract;
    // Copies that store the source word itself: untinted, unweighted mode 0.
    static constexpr bool kWholeCopy = Mode == SoftModeCopy && !Graph && !Tint && !AlphaForm;

    static int Channel(DWORD v, int c) { return int(v >> L::kShift[c]) & L::kMax[c]; }
    static DWORD Pack(const int ch[3]) {
        return DWORD(ch[0]) << L::kShift[0] | DWORD(ch[1]) << L::kShift[1] |
               DWORD(ch[2]) << L::kShift[2];
    }

    static SoftSource Prepare(const SoftBlendRows& rows, DWORD colour, int a, int w) {
        SoftSource src;
        src.word = colour;
        src.a = a;
        src.w = w;
        for (int c = 0; c < 3; ++c) {
            int s = Channel(colour, c);
            if constexpr (Mode == SoftModeInverse) s = L::kMax[c] - s;
            src.ch[c] = kAddSub ? Amount(rows, c, s, a, w) : (Tint ? rows.tint[c][s] : s);
        }
        if constexpr (kAddSub) src.word = Pack(src.ch);
        return src;
    }

    static DWORD Apply(const SoftBlendRows& rows, const SoftSource& src, DWORD dest) {
        if constexpr (kWholeCopy) {
            return src.word;
        } else if constexpr (Mode == SoftModeAdd) {
            return kXrgb ? PackedAddXrgb(src.word, dest, true)
                         : PackedAddRgb565(src.word, dest, true);
        } else if constexpr (Mode == SoftModeSubtract) {
            return kXrgb ? PackedSubtractXrgb(src.word, dest)
                         : PackedSubtractRgb565(src.word, dest);
        } else {
            int out[3];
            for (int c = 0; c < 3; ++c)
                out[c] = Mix(rows, c, src, Channel(dest, c));
            // XRGB8888 stores blue, green and red and keeps the destination's fourth byte.
            if constexpr (kXrgb) return (dest & 0xFF000000u) | Pack(out);
            return Pack(out);
        }
    }

private:
    // Amount that an add or subtract combines with the destination.
    static int Amount(const SoftBlendRows& rows, int c, int s, int a, int w) {
        const int t = Tint ? rows.tint[c][s] : s;
        if constexpr (kXrgb) {
            if constexpr (!Graph && !AlphaForm) return rows.scaleP[t];
            if constexpr (!Graph) return int((uint32_t(t) * a * rows.p) >> 16);
            if constexpr (!AlphaForm) return int((uint32_t(t) * w * rows.p) >> 16);
            return int((uint32_t(t) * w * a * rows.p) >> 24);
        } else {
            // RGB565: the source alpha is applied before the tint, then P through ScaleTable.
            int x = t;
            if constexpr (Graph && AlphaForm) x = (t * w * a) >> 16;
            if constexpr (Graph && !AlphaForm) x = (t * w) >> 8;
            if constexpr (!Graph && AlphaForm) x = Tint ? rows.tint[c][(s * a) >> 8] : (s * a) >> 8;
            return rows.scaleP[x];
        }
    }

    // One channel of every mode but add and subtract.
    static int Mix(const SoftBlendRows& rows, int c, const SoftSource& src, int d) {
        const int s = src.ch[c];
        const int n = L::kBits[c];
        if constexpr (Mode == SoftModeCopy) {
            if constexpr (!Graph && !AlphaForm) return s;
            if constexpr (!Graph) return Step(d, s, src.a);
            if constexpr (!AlphaForm) return Step(d, s, src.w);
            return Step2(d, s, src.w, src.a);
        } else if constexpr (Mode == SoftModeMultiply) {
            uint32_t v = uint32_t(s) * uint32_t(d);
            if constexpr (Graph) v *= uint32_t(src.w);
            if constexpr (AlphaForm) v *= uint32_t(src.a);
            return int(v >> (n + (Graph ? 8 : 0) + (AlphaForm ? 8 : 0)));
        } else {
            // Alpha blend, inverse blend (s already inverted) and multiply blend (toward s * d).
            const int target = Mode == SoftModeMultiplyBlend ? (s * d) >> n : s;
            if constexpr (!Graph && !AlphaForm) {
                if constexpr (kXrgb) return Step(d, target, rows.p);
                return d + rows.signedP[target - d];
            }
            if constexpr (Graph && AlphaForm) return Step3(d, target, src.w, src.a, rows.p);
            if constexpr (Graph) return Step2(d, target, src.w, rows.p);
            if constexpr (!kXrgb && Mode == SoftModeMultiplyBlend && !Tint) {
                // RGB565 green keeps five more fraction bits of its product here.
                if (c == 1) {
                    const int64_t f = int64_t((s * d) >> 1) - 32 * d;
                    return int((int64_t{2097152} * d + f * src.a * rows.p) >> 21);
                }
            }
            return Step2(d, target, src.a, rows.p);
        }
    }
};
