// Texel fetch, skip tests and generated dispatch tables shared by the stretched blit and the
// triangle rasteriser.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/softrender/blend_formulas.h"
#include "engine/softrender/memimg.h"
#include "engine/softrender/soft_blend.h"

// How a texel is drawn: not at all, with the opaque form, or weighted by its alpha.
enum class TexelClass { Skip, Opaque, Weighted };

template <class T>
inline T LoadPixel(const BYTE* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
inline void StorePixel(BYTE* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// What every textured kernel knows of its source for the whole call.
struct SoftTexture {
    const void* palette;  // first half of the palette block (paletted sources)
    DWORD key;            // transparent colour, compared as a whole 32-bit value
};

// Fetch of one texel of a source in `Format`, paletted or direct, with or without alpha.
template <int Format, bool Paletted, bool Alpha>
struct SoftTexelFetch {
    static constexpr bool kRgb565 = Format == MemImgFormatRgb565;
    static constexpr int kBytes = Paletted ? 1 : (kRgb565 && !Alpha ? 2 : 4);

    struct Texel {
        DWORD colour;  // RGB565 value or XRGB8888 word (with its fourth byte)
        int a;         // alpha, 255 for sources without it
        TexelClass cls;
    };

    // SkipZeroAlpha: whether this kernel family skips alpha-0 texels under the transparency flag
    // (the others draw them with the weighted form).
    template <bool Flag, bool SkipZeroAlpha>
    static Texel Fetch(const BYTE* p, const SoftTexture& tex) {
        Texel t{0, 255, TexelClass::Opaque};
        if constexpr (Paletted) {
            const BYTE index = *p;
            if (Flag && DWORD{index} == tex.key) t.cls = TexelClass::Skip;
            if constexpr (kRgb565) {
                t.colour = static_cast<const WORD*>(tex.palette)[index];
            } else {
                t.colour = static_cast<const DWORD*>(tex.palette)[index];
            }
        } else if constexpr (!Alpha) {
            t.colour = kRgb565 ? DWORD{LoadPixel<WORD>(p)} : LoadPixel<DWORD>(p);
            if (Flag && t.colour == tex.key) t.cls = TexelClass::Skip;
        } else {
            const DWORD raw = LoadPixel<DWORD>(p);
            t.colour = kRgb565 ? raw & 0xFFFF : raw;
            t.a = int(raw >> (kRgb565 ? 16 : 24)) & 0xFF;
            if (!Flag) {
                t.cls = TexelClass::Weighted;
            } else if (t.a == 0) {
                t.cls = SkipZeroAlpha ? TexelClass::Skip : TexelClass::Weighted;
            } else if (t.a != 255) {
                t.cls = TexelClass::Weighted;
            }
        }
        return t;
    }
};

// The opaque and the weighted formula of one leaf, applied to a fetched texel.
template <int Format, int Mode, bool Graph, bool Tint>
struct SoftTexelBlend {
    using Opaque = SoftFormula<Format, Mode, Graph, Tint, false>;
    using Weighted = SoftFormula<Format, Mode, Graph, Tint, true>;
    using Pixel = typename SoftPixelLayout<Format>::Pixel;

    SoftSource src;
    TexelClass cls;

    template <class Texel>
    void Prepare(const SoftBlendRows& rows, const Texel& t, int w) {
        cls = t.cls;
        if (cls == TexelClass::Opaque) {
            src = Opaque::Prepare(rows, t.colour, t.a, w);
        } else if (cls == TexelClass::Weighted) {
            src = Weighted::Prepare(rows, t.colour, t.a, w);
        }
    }

    void Draw(const SoftBlendRows& rows, BYTE* dest) const {
        if (cls == TexelClass::Skip) return;
        const DWORD d = LoadPixel<Pixel>(dest);
        const DWORD out =
            cls == TexelClass::Opaque ? Opaque::Apply(rows, src, d) : Weighted::Apply(rows, src, d);
        StorePixel<Pixel>(dest, Pixel(out));
    }
};

// Mode after the shortcuts on P, or -1 when the call draws nothing: mode 1 at P = 255 draws as
// a copy; modes 1, 2 and 3 at P = 0 draw nothing; modes without a software kernel draw nothing.
inline int EffectiveSoftMode(int mode, int p) {
    if (SoftModeIndex(mode) < 0) return -1;
    if (mode == SoftModeAlpha && p == 255) return SoftModeCopy;
    if ((mode == SoftModeAlpha || mode == SoftModeAdd || mode == SoftModeSubtract) && p == 0) {
        return -1;
    }
    return mode;
}

// Tint present: the three tint bytes differ from 0xFFFFFF.
inline bool SoftTintPresent(const BYTE tint[3]) {
    return (tint[0] & tint[1] & tint[2]) != 0xFF;
}

// Which textured leaf a call runs.
struct SoftLeafKey {
    bool paletted;
    int mode;  // effective mode (after EffectiveSoftMode)
    bool graph, tint, alpha, flag;

    int Index() const {
        const int m = SoftModeIndex(mode);
        return ((((paletted * 7 + m) * 2 + graph) * 2 + tint) * 2 + (alpha && !paletted)) * 2 +
               flag;
    }
};

// Compile-time table of every textured leaf of one format: Leaf<Format, Paletted, Mode, Graph,
// Tint, Alpha, Flag>::Run. Paletted sources have no alpha leaves of their own.
template <template <int, bool, int, bool, bool, bool, bool> class Leaf, class Job, int Format>
struct SoftLeafTable {
    using Fn = void (*)(const Job&);
    static constexpr int kCount = 2 * 7 * 16;

    template <int I>
    static constexpr Fn Entry() {
        constexpr bool flag = I & 1, alpha = (I >> 1) & 1, tint = (I >> 2) & 1;
        constexpr bool graph = (I >> 3) & 1;
        constexpr int mode = kSoftModes[(I >> 4) % 7];
        constexpr bool paletted = (I >> 4) / 7;
        return &Leaf < Format, paletted, mode, graph, tint, alpha && !paletted, flag > ::Run;
    }
    template <size_t... I>
    static constexpr std::array<Fn, kCount> Make(std::index_sequence<I...>) {
        return {Entry<int(I)>()...};
    }
    static constexpr std::array<Fn, kCount> kLeaves = Make(std::make_index_sequence<kCount>{});
};
