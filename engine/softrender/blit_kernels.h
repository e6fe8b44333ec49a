// The building blocks of the software kernels, generated at compile time.
//
// A kernel leaf is fixed by a LeafConfig: destination format, source kind (direct, direct
// with alpha, paletted), blend mode, blend graph, tint, transparency flag, run-map path and a
// special leaf for particular blend parameters. From it the templates below generate:
//   - SourceFetch<C>: how a source pixel is read (raw value, colour, alpha, key test);
//   - XrgbRule<C> / Rgb565Rule<C>: the per-pixel arithmetic, exact to the integer;
//   - PlotPixel<C> / PlotRunPixel<C>: the per-pixel skip tests (key, alpha 0) in front of it;
//   - walkers that move over a rectangle: WalkPointRows (general path), WalkRunMap, and
//     WalkRgb565Pairs (the two-pixel add and subtract leaves).
// Every "if" on a LeafConfig member is "if constexpr": a leaf tests per pixel only the key,
// the alpha and the run kind.
//
// Reuse: PlotPixel<C> takes a source pixel pointer and a destination pixel pointer and knows
// nothing of how they move, so the stretched blit and the triangle spans instantiate the same
// configs with walkers of their own (another source stepping), sharing fetch, skip and
// arithmetic. Kernels whose arithmetic differs add a rule beside these.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/softrender/memimg.h"
#include "engine/softrender/soft_blend.h"
#include "engine/softrender/wide_rows.h"

namespace softkernel {

enum class SourceKind : int { Direct = 0, Alpha = 1, Paletted = 2 };

// Leaves of their own for particular parameters, taken only without blend graph, tint and
// source alpha on the general path.
enum class Special : int {
    None = 0,
    Halve = 1,      // mode 1, P = 128
    Table6 = 2,     // RGB565 mode 1, other P: BlendTable6
    Packed255 = 3,  // modes 2 and 3, P = 255
};

// Which operation walks the leaf: the stretched blit and the triangle share the point blit's
// arithmetic but differ from it in a few skip and fetch rules (KeyByLowByte, ZeroAlphaSkips,
// AlphaIgnored).
enum class Family : int { Point = 0, Stretch = 1, Triangle = 2 };

struct LeafConfig {
    int format;  // MemImgFormatRgb565 or MemImgFormatXrgb8888
    SourceKind source;
    int mode;  // 0, 1, 2, 3, 4, 10, 11
    bool graph;
    bool tint;
    bool flag;
    bool runMap;
    Special special;
    Family family;
};

// What a kernel reads of the drawing state, prepared once per call.
struct BlendState {
    int p;                     // blend parameter
    const int* scaleP;         // ScaleTable row of P
    const int* signedScaleP;   // SignedScaleTable row of P, at its centre
    const BYTE (*table6)[64];  // BlendTable6 slice P >> 2
    const int* tintRow[3];     // ScaleTable rows of the blue, green and red tint bytes
    BYTE tint[3];              // the blue, green and red tint bytes themselves
    DWORD key;                 // the source's transparent colour
    const void* palette;       // palette block of a paletted source
};

// A rectangle of source, destination and blend graph walked row by row.
struct BlitRows {
    const BYTE* source;
    int sourcePitch;
    BYTE* dest;
    int destPitch;
    const BYTE* graph;  // null without blend graph
    int graphPitch;
    int width;
    int height;
    const MemImgRunMap* runMap;  // run-map path only
    const MemImgRunMap* runMapEnd;
};

inline DWORD Load32(const BYTE* p) {
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}
inline DWORD Load16(const BYTE* p) {
    WORD v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void Store32(BYTE* p, DWORD v) {
    std::memcpy(p, &v, 4);
}
inline void Store16(BYTE* p, DWORD v) {
    const WORD w = WORD(v);
    std::memcpy(p, &w, 2);
}

constexpr bool HasAlpha(const LeafConfig& c) {
    return c.source == SourceKind::Alpha;
}
constexpr int DestBytes(const LeafConfig& c) {
    return c.format == MemImgFormatRgb565 ? 2 : 4;
}

// Paletted kernels that hold the key repeated in a word compare the index with the key's low
// byte; all others compare it with the whole key.
constexpr bool KeyByLowByte(const LeafConfig& c) {
    return c.family == Family::Point && c.source == SourceKind::Paletted && !c.graph && !c.tint &&
           (c.mode == 0 || c.special != Special::None);
}

// Modes in which alpha 0 skips the pixel when the flag is set (the others compute it). The
// stretched blit skips it in every mode.
constexpr bool ZeroAlphaSkips(const LeafConfig& c) {
    if (c.family == Family::Stretch) return true;
    if (c.format == MemImgFormatRgb565) return c.mode <= 3 || c.mode == 10;
    return c.mode <= 3;
}

// The plain copy of an alpha source without flag, blend graph and tint stores the pixel as it
// is and never looks at its alpha (point blit only: the others blend by the alpha).
constexpr bool AlphaIgnored(const LeafConfig& c) {
    return c.family == Family::Point && HasAlpha(c) && !c.flag && !c.runMap && c.mode == 0 &&
           !c.graph && !c.tint;
}

template <LeafConfig C>
struct SourceFetch {
    static constexpr int kBytes =
        C.source == SourceKind::Paletted                                      ? 1
        : (C.format == MemImgFormatXrgb8888 || C.source == SourceKind::Alpha) ? 4
                                                                              : 2;

    static DWORD Raw(const BYTE* p) {
        if constexpr (kBytes == 1) return *p;
        if constexpr (kBytes == 2) return Load16(p);
        return Load32(p);
    }
    // The source colour: the stored pixel, its RGB565 part, or the palette entry.
    static DWORD Colour(const BlendState& st, DWORD raw) {
        if constexpr (C.source == SourceKind::Paletted) {
            if constexpr (C.format == MemImgFormatRgb565) {
                return static_cast<const WORD*>(st.palette)[raw];
            } else {
                return static_cast<const DWORD*>(st.palette)[raw];
            }
        } else if constexpr (C.format == MemImgFormatRgb565) {
            return raw & 0xFFFF;
        } else {
            return raw;
        }
    }
    static int Alpha(DWORD raw) {
        if constexpr (C.format == MemImgFormatRgb565) return int((raw >> 16) & 0xFF);
        return int(raw >> 24);
    }
    static bool IsKey(const BlendState& st, DWORD raw) {
        if constexpr (KeyByLowByte(C)) return raw == (st.key & 0xFF);
        return raw == st.key;
    }
};

// Channel c of a source colour after the draw tint (c: 0 blue, 1 green, 2 red).
inline int Tinted(const BlendState& st, int c, int s) {
    return st.tintRow[c][s];
}

// step with k weights, then P when withP.
template <int K, bool WithP>
inline int StepWeights(const BlendState& st, int d, int x, int w1, int w2) {
    constexpr int n = K + (WithP ? 1 : 0);
    const int a = K >= 1 ? w1 : st.p;
    const int b = K >= 2 ? w2 : st.p;
    if constexpr (n == 0) {
        return x;
    } else if constexpr (n == 1) {
        return Step(d, x, a);
    } else if constexpr (n == 2) {
        return Step2(d, x, a, b);
    } else {
        return Step3(d, x, w1, w2, st.p);
    }
}

// step(d, s, P) on the three channels at once: 256d + (s - d)P = d(256 - P) + sP, and red and
// blue share one multiplication in 16-bit lanes that cannot overflow into each other. The
// fourth byte keeps its value.
inline DWORD StepXrgbPacked(DWORD s, DWORD d, int p) {
    const DWORD q = DWORD(256 - p), pp = DWORD(p);
    const DWORD rb = (((d & 0xFF00FF) * q + (s & 0xFF00FF) * pp) >> 8) & 0xFF00FF;
    const DWORD g = (((d & 0xFF00) * q + (s & 0xFF00) * pp) >> 8) & 0xFF00;
    return (d & 0xFF000000) | rb | g;
}

// BlendTable6[k][s][d] computed: floor(x / 63) = (x * 16645) >> 20 for every x up to 63 * 63.
inline constexpr int Blend6(int k, int s, int d) {
    return ((s * k + d * (63 - k)) * 16645) >> 20;
}

// The per-pixel frame shared by both formats: whole-pixel leaves, then channel by channel
// through Channels (XrgbChannels or Rgb565Channels), then the packed add or subtract.
// Weights: w1 is W with a blend graph, else A; w2 is A when both are used.
template <LeafConfig C, class Channels>
struct PixelRule {
    template <bool UseA>
    static DWORD Apply(const BlendState& st, DWORD s, DWORD d, int a, int w) {
        constexpr int k = (C.graph ? 1 : 0) + (UseA ? 1 : 0);
        if constexpr (C.mode == 0 && k == 0 && !C.tint) {
            return s;
        } else if constexpr (C.special == Special::Halve) {
            return Channels::Halve(s, d);
        } else if constexpr (C.special == Special::Packed255) {
            // XRGB8888: the P = 255 leaf; RGB565: a pixel that the pair leaf writes alone.
            return C.mode == 2 ? Channels::Add(s, d, false) : Channels::Subtract(s, d);
        } else if constexpr (C.format == MemImgFormatXrgb8888 && (C.mode == 1 || C.mode == 10) &&
                             k == 0 && !C.tint) {
            return StepXrgbPacked(C.mode == 10 ? ~s : s, d, st.p);
        } else {
            const int w1 = C.graph ? w : a;
            DWORD out = 0;
#pragma GCC unroll 3
            for (int c = 0; c < 3; ++c) {
                const int sc = int((s >> Channels::kShift[c]) & DWORD(Channels::kMax[c]));
                const int dc = int((d >> Channels::kShift[c]) & DWORD(Channels::kMax[c]));
                out |= DWORD(Channels::template Channel<k>(st, c, sc, dc, w1, a))
                       << Channels::kShift[c];
            }
            if constexpr (C.mode == 2) return Channels::Add(out, d, true);
            if constexpr (C.mode == 3) return Channels::Subtract(out, d);
            return Channels::KeepUnused(out, d);
        }
    }
};

inline std::uint64_t WeightProduct(int k, int w1, int w2) {
    return k == 0 ? 1 : k == 1 ? std::uint64_t(w1) : std::uint64_t(w1) * std::uint64_t(w2);
}

// XRGB8888: all arithmetic on 8-bit channels, P after the weights where the mode reads it.
template <LeafConfig C>
struct XrgbChannels {
    static constexpr int kShift[3] = {0, 8, 16};
    static constexpr int kMax[3] = {255, 255, 255};

    static DWORD Halve(DWORD s, DWORD d) { return PackedHalveXrgb(s, d); }
    static DWORD Add(DWORD s, DWORD d, bool keep) { return PackedAddXrgb(s, d, keep); }
    static DWORD Subtract(DWORD s, DWORD d) { return PackedSubtractXrgb(s, d); }
    // Three-byte writes: the fourth byte keeps its value.
    static DWORD KeepUnused(DWORD rgb, DWORD d) { return (d & 0xFF000000) | rgb; }

    template <int K>
    static int Channel(const BlendState& st, int c, int s, int d, int w1, int w2) {
        int x = C.mode == 10 ? 255 - s : s;
        if constexpr (C.tint) x = Tinted(st, c, x);
        if constexpr (C.mode == 0) {
            return StepWeights<K, false>(st, d, x, w1, w2);
        } else if constexpr (C.mode == 1 || C.mode == 10) {
            return StepWeights<K, true>(st, d, x, w1, w2);
        } else if constexpr (C.mode == 2 || C.mode == 3) {
            // The weighted source that is then added or subtracted.
            if constexpr (K == 0) return st.scaleP[x];
            return int((std::uint64_t(x) * WeightProduct(K, w1, w2) * std::uint64_t(st.p)) >>
                       (8 * (K + 1)));
        } else if constexpr (C.mode == 4) {
            return int((std::uint64_t(d) * std::uint64_t(x) * WeightProduct(K, w1, w2)) >>
                       (8 * (K + 1)));
        } else {  // 11
            return StepWeights<K, true>(st, d, (x * d) >> 8, w1, w2);
        }
    }
};

// RGB565: the arithmetic works on the 5-, 6- and 5-bit channel values themselves.
template <LeafConfig C>
struct Rgb565Channels {
    static constexpr int kShift[3] = {0, 5, 11};
    static constexpr int kBits[3] = {5, 6, 5};
    static constexpr int kMax[3] = {31, 63, 31};

    static DWORD Halve(DWORD s, DWORD d) { return PackedHalveRgb565(s, d); }
    static DWORD Add(DWORD s, DWORD d, bool keep) { return PackedAddRgb565(s, d, keep); }
    static DWORD Subtract(DWORD s, DWORD d) { return PackedSubtractRgb565(s, d); }
    static DWORD KeepUnused(DWORD rgb, DWORD) { return rgb; }

    template <int K>
    static int Channel(const BlendState& st, int c, int s, int d, int w1, int a) {
        const int n = kBits[c];
        if constexpr (C.mode == 0) {
            return StepWeights<K, false>(st, d, Tint(st, c, s), w1, a);
        } else if constexpr (C.mode == 1 && C.special == Special::Table6) {
            return Blend6(st.p >> 2, s, d);
        } else if constexpr (C.mode == 1 || C.mode == 10) {
            const int x = Tint(st, c, C.mode == 10 ? kMax[c] - s : s);
            if constexpr (K == 0) return SignedStep(st, d, x);
            return StepWeights<K, true>(st, d, x, w1, a);
        } else if constexpr (C.mode == 2 || C.mode == 3) {
            int x;
            if constexpr (K == 0) {
                x = Tint(st, c, s);
            } else if constexpr (K == 2) {
                x = (Tint(st, c, s) * w1 * a) >> 16;
            } else if constexpr (C.graph) {
                x = (Tint(st, c, s) * w1) >> 8;
            } else {
                x = Tint(st, c, (s * a) >> 8);  // the alpha before the tint
            }
            return st.scaleP[x];
        } else if constexpr (C.mode == 4) {
            const std::uint64_t prod =
                std::uint64_t(Tint(st, c, s)) * std::uint64_t(d) * WeightProduct(K, w1, a);
            return int(prod >> (n + 8 * K));
        } else {  // 11
            if constexpr (K == 1 && !C.graph && !C.tint) {
                // Green keeps the product with five more fraction bits, so it can come out one
                // above step2.
                if (c == 1) {
                    return int((std::int64_t{2097152} * d +
                                std::int64_t(((s * d) >> 1) - 32 * d) * a * st.p) >>
                               21);
                }
            }
            const int m = (Tint(st, c, s) * d) >> n;
            if constexpr (K == 0) return SignedStep(st, d, m);
            return StepWeights<K, true>(st, d, m, w1, a);
        }
    }

private:
    static int Tint(const BlendState& st, int c, int v) {
        if constexpr (C.tint) return Tinted(st, c, v);
        return v;
    }
    // d + P * (x - d) / 255 toward zero: the unweighted blend of this family.
    static int SignedStep(const BlendState& st, int d, int x) { return d + st.signedScaleP[x - d]; }
};

template <LeafConfig C>
struct RuleFor {
    using type = std::conditional_t<C.format == MemImgFormatRgb565, PixelRule<C, Rgb565Channels<C>>,
                                    PixelRule<C, XrgbChannels<C>>>;
};

// keep ? old : computed, by masks: the choice depends on pixel data, and a branch on random
// transparency would be mispredicted half of the time.
inline DWORD SelectOld(bool keep, DWORD old, DWORD computed) {
    const DWORD mask = 0u - DWORD(keep);
    return computed ^ ((computed ^ old) & mask);
}

template <LeafConfig C>
inline DWORD LoadDest(const BYTE* p) {
    if constexpr (DestBytes(C) == 2) return Load16(p);
    return Load32(p);
}
template <LeafConfig C>
inline void StoreDest(BYTE* p, DWORD v) {
    if constexpr (DestBytes(C) == 2) {
        Store16(p, v);
    } else {
        Store32(p, v);
    }
}

template <LeafConfig C, bool UseA>
inline void BlendInto(const BlendState& st, DWORD s, BYTE* dest, int a, int w) {
    using Rule = typename RuleFor<C>::type;
    StoreDest<C>(dest, Rule::template Apply<UseA>(st, s, LoadDest<C>(dest), a, w));
}

// The new destination value of one pixel of the general path: the skip tests (key, alpha 0)
// select the old value, so a leaf's loop has no branch that data decides.
template <LeafConfig C>
inline DWORD PixelResult(const BlendState& st, DWORD raw, DWORD d, int w) {
    using Fetch = SourceFetch<C>;
    using Rule = typename RuleFor<C>::type;
    const DWORD s = Fetch::Colour(st, raw);
    if constexpr (!HasAlpha(C) || AlphaIgnored(C)) {
        const DWORD r = Rule::template Apply<false>(st, s, d, 0, w);
        if constexpr (C.flag && !HasAlpha(C)) return SelectOld(Fetch::IsKey(st, raw), d, r);
        return r;
    } else {
        const int a = Fetch::Alpha(raw);
        const DWORD weighted = Rule::template Apply<true>(st, s, d, a, w);
        if constexpr (!C.flag) return weighted;
        // With the flag, alpha 255 drops the weight, and alpha 0 skips in some modes.
        DWORD r = SelectOld(a != 255, weighted, Rule::template Apply<false>(st, s, d, 0, w));
        if constexpr (ZeroAlphaSkips(C)) r = SelectOld(a == 0, d, r);
        return r;
    }
}

// One pixel of the general path. w is the blend-graph weight.
template <LeafConfig C>
inline void PlotPixel(const BlendState& st, const BYTE* source, BYTE* dest, int w) {
    StoreDest<C>(dest, PixelResult<C>(st, SourceFetch<C>::Raw(source), LoadDest<C>(dest), w));
}

// One pixel of a run of kind 1 (opaque) or 2 (semi-transparent): the map decides, no key or
// alpha test.
template <LeafConfig C>
inline void PlotRunPixel(const BlendState& st, const BYTE* source, BYTE* dest, int w, bool semi) {
    using Fetch = SourceFetch<C>;
    const DWORD raw = Fetch::Raw(source);
    if constexpr (HasAlpha(C)) {
        if (semi) {
            BlendInto<C, true>(st, Fetch::Colour(st, raw), dest, Fetch::Alpha(raw), w);
            return;
        }
    }
    BlendInto<C, false>(st, Fetch::Colour(st, raw), dest, 0, w);
}

inline int GraphWeight(const BYTE* graph) {
    return BlendGraphRamp[*graph];
}

// The transparency test a row operation makes for this leaf: the key of a keyed direct
// source. An RGB565 pixel never equals a key above 0xFFFF.
template <LeafConfig C>
inline widerows::RowKey RowKeyOf(const BlendState& st) {
    const bool fits = C.format != MemImgFormatRgb565 || st.key <= 0xFFFF;
    return {C.flag && fits, st.key};
}

// Pixels from the start of a row of the general path drawn by a row operation that computes
// exactly this leaf's rule several pixels at a time; returns how many, PlotPixel drawing the
// rest.
template <LeafConfig C>
inline int WideRowPrefix(const BlendState& st, const BYTE* src, BYTE* dst, int width) {
    constexpr bool plain = C.family == Family::Point && !C.graph && !C.runMap;
    constexpr bool direct = plain && C.source == SourceKind::Direct;
    constexpr bool xrgb = C.format == MemImgFormatXrgb8888;
    if constexpr (direct && !C.tint && !xrgb && C.mode == 1 && C.special == Special::Table6) {
        return widerows::Rgb565Blend6(dst, src, width, st.p >> 2, RowKeyOf<C>(st));
    } else if constexpr (direct && !C.tint && xrgb && C.mode == 1 && C.special == Special::None) {
        return widerows::XrgbStep(dst, src, width, st.p, RowKeyOf<C>(st));
    } else if constexpr (direct && !C.tint && xrgb && C.mode == 2 && C.special == Special::None) {
        return widerows::XrgbAddScaled(dst, src, width, st.p, RowKeyOf<C>(st));
    } else if constexpr (direct && C.tint && xrgb && C.mode == 0) {
        return widerows::XrgbTint(dst, src, width, st.tint, RowKeyOf<C>(st));
    } else if constexpr (plain && C.source == SourceKind::Alpha && !C.tint && xrgb && C.mode == 0 &&
                         C.flag) {
        return widerows::XrgbSourceAlpha(dst, src, width);
    } else {
        return 0;
    }
}

// General path over a rectangle with the source laid one to one on the destination.
template <LeafConfig C>
void WalkPointRows(const BlitRows& rows, const BlendState& state) {
    // Local copies: stores through byte pointers could alias the caller's records, which
    // would make every pixel reload them.
    const BlitRows r = rows;
    const BlendState st = state;
    constexpr int sb = SourceFetch<C>::kBytes;
    constexpr int db = DestBytes(C);
    const BYTE* src = r.source;
    BYTE* dst = r.dest;
    const BYTE* g = r.graph;
    for (int y = 0; y < r.height; ++y) {
        if constexpr (C.mode == 0 && !C.graph && !C.tint && !C.flag && sb == db &&
                      C.source != SourceKind::Paletted) {
            std::memcpy(dst, src, std::size_t(r.width) * db);  // whole rows move in bulk
        } else {
            for (int x = WideRowPrefix<C>(st, src, dst, r.width); x < r.width; ++x) {
                PlotPixel<C>(st, src + x * sb, dst + x * db, C.graph ? GraphWeight(g + x) : 0);
            }
        }
        src += r.sourcePitch;
        dst += r.destPitch;
        if constexpr (C.graph) g += r.graphPitch;
    }
}

// RGB565 add and subtract at P = 255: pixels taken in pairs from the start of each row.
template <LeafConfig C>
void WalkRgb565Pairs(const BlitRows& rows, const BlendState& state) {
    // Local copies: stores through byte pointers could alias the caller's records, which
    // would make every pixel reload them.
    const BlitRows r = rows;
    const BlendState st = state;
    using Fetch = SourceFetch<C>;
    constexpr int sb = Fetch::kBytes;
    const BYTE* src = r.source;
    BYTE* dst = r.dest;
    for (int y = 0; y < r.height; ++y) {
        int x = 0;
        for (; x + 1 < r.width; x += 2) {
            const DWORD raw0 = Fetch::Raw(src + x * sb);
            const DWORD raw1 = Fetch::Raw(src + (x + 1) * sb);
            if constexpr (C.flag) {
                const bool key0 = Fetch::IsKey(st, raw0);
                const bool key1 = Fetch::IsKey(st, raw1);
                if (key0 || key1) {
                    if (!key0) PlotPixel<C>(st, src + x * sb, dst + x * 2, 0);
                    if (!key1) PlotPixel<C>(st, src + (x + 1) * sb, dst + (x + 1) * 2, 0);
                    continue;
                }
            }
            const DWORD s2 = Fetch::Colour(st, raw0) | (Fetch::Colour(st, raw1) << 16);
            const DWORD d2 = Load32(dst + x * 2);
            Store32(dst + x * 2,
                    C.mode == 2 ? PackedAddRgb565Pair(s2, d2) : PackedSubtractRgb565Pair(s2, d2));
        }
        if (x < r.width) PlotPixel<C>(st, src + x * sb, dst + x * 2, 0);
        src += r.sourcePitch;
        dst += r.destPitch;
    }
}

// Run-map path: the runs of each row say which pixels are skipped, opaque or semi-transparent.
// Runs are clipped to the row, and the walk stops at the end of the map.
template <LeafConfig C>
void WalkRunMap(const BlitRows& rows, const BlendState& state) {
    // Local copies: stores through byte pointers could alias the caller's records, which
    // would make every pixel reload them.
    const BlitRows r = rows;
    const BlendState st = state;
    constexpr int sb = SourceFetch<C>::kBytes;
    constexpr int db = DestBytes(C);
    const MemImgRunMap* map = r.runMap;
    const BYTE* src = r.source;
    BYTE* dst = r.dest;
    const BYTE* g = r.graph;
    for (int y = 0; y < r.height; ++y) {
        int x = 0;
        while (map < r.runMapEnd) {
            const int kind = *map >> 6;
            const int length = (*map & 0x3F) + 1;
            ++map;
            if (kind == 3) break;
            const int end = x + length < r.width ? x + length : r.width;
            if (kind != 0) {
                for (int i = x; i < end; ++i) {
                    PlotRunPixel<C>(st, src + i * sb, dst + i * db,
                                    C.graph ? GraphWeight(g + i) : 0, kind == 2);
                }
            }
            x = end;
        }
        src += r.sourcePitch;
        dst += r.destPitch;
        if constexpr (C.graph) g += r.graphPitch;
    }
}

template <LeafConfig C>
void PointLeaf(const BlitRows& r, const BlendState& st) {
    if constexpr (C.runMap) {
        WalkRunMap<C>(r, st);
    } else if constexpr (C.format == MemImgFormatRgb565 && C.special == Special::Packed255) {
        WalkRgb565Pairs<C>(r, st);
    } else {
        WalkPointRows<C>(r, st);
    }
}

// --- The compile-time leaf table.

inline constexpr int kModes[7] = {0, 1, 2, 3, 4, 10, 11};
inline constexpr std::size_t kLeafSlots = 3 * 7 * 2 * 2 * 2 * 2 * 4;  // per format

constexpr int ModeSlot(int mode) {
    for (int i = 0; i < 7; ++i) {
        if (kModes[i] == mode) return i;
    }
    return -1;
}

constexpr std::size_t LeafSlot(const LeafConfig& c) {
    std::size_t i = std::size_t(c.source);
    i = i * 7 + std::size_t(ModeSlot(c.mode));
    i = i * 2 + c.graph;
    i = i * 2 + c.tint;
    i = i * 2 + c.flag;
    i = i * 2 + c.runMap;
    i = i * 4 + std::size_t(c.special);
    return i;
}

constexpr LeafConfig LeafAtSlot(int format, std::size_t i) {
    LeafConfig c{};
    c.format = format;
    c.special = Special(i % 4);
    i /= 4;
    c.runMap = i % 2;
    i /= 2;
    c.flag = i % 2;
    i /= 2;
    c.tint = i % 2;
    i /= 2;
    c.graph = i % 2;
    i /= 2;
    c.mode = kModes[i % 7];
    i /= 7;
    c.source = SourceKind(i);
    return c;
}

// True for the configurations that have a leaf of their own.
constexpr bool IsLeaf(const LeafConfig& c) {
    if (c.runMap && (!c.flag || c.special != Special::None)) return false;
    switch (c.special) {
        case Special::None:
            return true;
        case Special::Halve:
            break;
        case Special::Table6:
            if (c.format != MemImgFormatRgb565) return false;
            break;
        case Special::Packed255:
            if (c.mode != 2 && c.mode != 3) return false;
            break;
    }
    if ((c.special == Special::Halve || c.special == Special::Table6) && c.mode != 1) return false;
    return !c.graph && !c.tint && c.source != SourceKind::Alpha;
}

using PointLeafFn = void (*)(const BlitRows&, const BlendState&);

template <int Format, std::size_t I>
constexpr PointLeafFn PointLeafAt() {
    constexpr LeafConfig c = LeafAtSlot(Format, I);
    if constexpr (IsLeaf(c)) {
        return &PointLeaf<c>;
    } else {
        return nullptr;
    }
}

template <int Format, std::size_t... I>
constexpr auto MakePointLeafTable(std::index_sequence<I...>) {
    return std::array<PointLeafFn, sizeof...(I)>{PointLeafAt<Format, I>()...};
}

}  // namespace softkernel
