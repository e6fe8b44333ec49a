#include "engine/softrender/wide_rows.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

// Each row call is built twice on x86-64 with GCC: for the baseline and for AVX2, the loader
// picking one by the processor. Other compilers and processors build the baseline only, and
// so do ThreadSanitizer builds: the loader runs the picking code before the sanitizer's
// runtime is up, and the sanitizer's hooks in it would crash the program at load.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define WIDE_ROW_CALL __attribute__((target_clones("avx2", "default")))
#else
#define WIDE_ROW_CALL
#endif

#define WIDE_INLINE [[gnu::always_inline]] inline

// The helpers below take and return whole registers but are always inlined into the row calls,
// so no call ever passes a vector between differently built functions.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace widerows {
namespace {

// One register's worth of lanes: 16 RGB565 pixels or 8 XRGB8888 pixels.
typedef std::uint16_t U16 __attribute__((vector_size(32)));
typedef std::int16_t I16 __attribute__((vector_size(32)));
typedef std::uint32_t U32 __attribute__((vector_size(32)));

constexpr int kRgb565Group = 16;
constexpr int kXrgbGroup = 8;

template <class V>
WIDE_INLINE V Load(const BYTE* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class V>
WIDE_INLINE void Store(BYTE* p, V v) {
    std::memcpy(p, &v, sizeof v);
}

WIDE_INLINE U16 Splat16(unsigned v) {
    return U16{} + std::uint16_t(v);
}
WIDE_INLINE U32 Splat32(DWORD v) {
    return U32{} + v;
}

// mask ? a : b, lane by lane, for masks of all ones or all zeros.
template <class V>
WIDE_INLINE V Select(V mask, V a, V b) {
    return b ^ ((a ^ b) & mask);
}

// floor(u / 255) for every u up to 65534: (u + 1 + floor(u / 256)) / 256 stays below 65536.
WIDE_INLINE U16 Div255(U16 u) {
    return (u + 1 + (u >> 8)) >> 8;
}
// floor(x / 63) for every x up to 63 * 63.
WIDE_INLINE U16 Div63(U16 x) {
    return (x + 1 + (x >> 6)) >> 6;
}

// An XRGB8888 pixel as two pairs of 16-bit lanes: low holds blue and red, high holds green and
// the fourth byte.
struct XrgbLanes {
    U16 low, high;
};
WIDE_INLINE XrgbLanes Split(U32 v) {
    return {(U16)(v & 0x00FF00FF), (U16)((v >> 8) & 0x00FF00FF)};
}
// The three colour channels back in place (each at most 255); the fourth byte is 0.
WIDE_INLINE U32 JoinColour(U16 low, U16 high) {
    return ((U32)low & 0x00FF00FF) | (((U32)high & 0xFF) << 8);
}
WIDE_INLINE U32 FourthByte(U32 v) {
    return v & 0xFF000000u;
}

// The per-lane value of a colour split for lanes: blue and red in low, green in high.
WIDE_INLINE XrgbLanes SplitConstant(DWORD blue, DWORD green, DWORD red) {
    return {(U16)Splat32(blue | red << 16), (U16)Splat32(green)};
}

template <class V>
WIDE_INLINE V KeepKeyed(const RowKey& key, V stored, V old, V computed) {
    if (!key.on) return computed;
    using Lane = std::remove_reference_t<decltype(stored[0])>;
    return Select((V)(stored == (V{} + Lane(key.key))), old, computed);
}

WIDE_INLINE U16 Rgb565Channel(U16 v, int shift, std::uint16_t mask) {
    return (v >> shift) & mask;
}

// d + trunc(p * (c - d) / 255) in signed 16-bit lanes: |p * (c - d)| <= 255 * 63.
WIDE_INLINE U16 SignedFade(U16 d, U16 c, std::int16_t p) {
    const I16 v = ((I16)c - (I16)d) * p;
    const I16 sign = v >> 15;
    const I16 magnitude = (v ^ sign) - sign;
    const I16 q = (I16)Div255((U16)magnitude);
    return (U16)((I16)d + ((q ^ sign) - sign));
}

}  // namespace

WIDE_ROW_CALL int Rgb565Blend6(BYTE* dest, const BYTE* source, int count, int k, RowKey key) {
    const U16 ks = Splat16(unsigned(k)), kd = Splat16(unsigned(63 - k));
    key.on = key.on && key.key <= 0xFFFF;
    int i = 0;
    for (; i + kRgb565Group <= count; i += kRgb565Group) {
        const U16 s = Load<U16>(source + 2 * i), d = Load<U16>(dest + 2 * i);
        const U16 b = Div63((s & 31) * ks + (d & 31) * kd);
        const U16 g = Div63(Rgb565Channel(s, 5, 63) * ks + Rgb565Channel(d, 5, 63) * kd);
        const U16 r = Div63((s >> 11) * ks + (d >> 11) * kd);
        Store(dest + 2 * i, KeepKeyed<U16>(key, s, d, b | g << 5 | r << 11));
    }
    return i;
}

WIDE_ROW_CALL int Rgb565FadeTo(BYTE* dest, int count, DWORD colour, int p) {
    const U16 cb = Splat16(colour & 31), cg = Splat16((colour >> 5) & 63),
              cr = Splat16((colour >> 11) & 31);
    const std::int16_t sp = std::int16_t(p);
    int i = 0;
    for (; i + kRgb565Group <= count; i += kRgb565Group) {
        const U16 d = Load<U16>(dest + 2 * i);
        const U16 b = SignedFade(d & 31, cb, sp);
        const U16 g = SignedFade(Rgb565Channel(d, 5, 63), cg, sp);
        const U16 r = SignedFade(d >> 11, cr, sp);
        Store(dest + 2 * i, b | g << 5 | r << 11);
    }
    return i;
}

WIDE_ROW_CALL int XrgbStep(BYTE* dest, const BYTE* source, int count, int p, RowKey key) {
    const U16 ps = Splat16(unsigned(p)), pd = Splat16(unsigned(256 - p));
    int i = 0;
    for (; i + kXrgbGroup <= count; i += kXrgbGroup) {
        const U32 s = Load<U32>(source + 4 * i), d = Load<U32>(dest + 4 * i);
        const XrgbLanes sl = Split(s), dl = Split(d);
        const U16 low = (dl.low * pd + sl.low * ps) >> 8;
        const U16 high = (dl.high * pd + sl.high * ps) >> 8;
        Store(dest + 4 * i, KeepKeyed<U32>(key, s, d, JoinColour(low, high) | FourthByte(d)));
    }
    return i;
}

WIDE_ROW_CALL int XrgbFadeTo(BYTE* dest, int count, DWORD colour, int p) {
    const DWORD b = colour & 0xFF, g = (colour >> 8) & 0xFF, r = (colour >> 16) & 0xFF;
    const XrgbLanes weighted = SplitConstant(b * DWORD(p), g * DWORD(p), r * DWORD(p));
    const U16 pd = Splat16(unsigned(256 - p));
    int i = 0;
    for (; i + kXrgbGroup <= count; i += kXrgbGroup) {
        const U32 d = Load<U32>(dest + 4 * i);
        const XrgbLanes dl = Split(d);
        const U16 low = (dl.low * pd + weighted.low) >> 8;
        const U16 high = (dl.high * pd + weighted.high) >> 8;
        Store(dest + 4 * i, JoinColour(low, high) | FourthByte(d));
    }
    return i;
}

WIDE_ROW_CALL int XrgbAddScaled(BYTE* dest, const BYTE* source, int count, int p, RowKey key) {
    const U16 ps = Splat16(unsigned(p));
    int i = 0;
    for (; i + kXrgbGroup <= count; i += kXrgbGroup) {
        const U32 s = Load<U32>(source + 4 * i), d = Load<U32>(dest + 4 * i);
        const XrgbLanes sl = Split(s);
        const U32 x = JoinColour(Div255(sl.low * ps), Div255(sl.high * ps));
        // The packed add: green and red on their upper seven bits, the carry bits kept.
        const U32 sum = (x & 0xFEFEFF) + (d & 0xFEFEFF);
        const U32 carry = sum & 0x1010100;
        const U32 added = sum | (carry - (carry >> 8)) | ((x | d) & 0x10100);
        Store(dest + 4 * i, KeepKeyed<U32>(key, s, d, added));
    }
    return i;
}

WIDE_ROW_CALL int XrgbTint(BYTE* dest, const BYTE* source, int count, const BYTE tint[3],
                           RowKey key) {
    const XrgbLanes t = SplitConstant(tint[0], tint[1], tint[2]);
    int i = 0;
    for (; i + kXrgbGroup <= count; i += kXrgbGroup) {
        const U32 s = Load<U32>(source + 4 * i), d = Load<U32>(dest + 4 * i);
        const XrgbLanes sl = Split(s);
        const U32 tinted = JoinColour(Div255(sl.low * t.low), Div255(sl.high * t.high));
        Store(dest + 4 * i, KeepKeyed<U32>(key, s, d, tinted | FourthByte(d)));
    }
    return i;
}

WIDE_ROW_CALL int XrgbSourceAlpha(BYTE* dest, const BYTE* source, int count) {
    int i = 0;
    for (; i + kXrgbGroup <= count; i += kXrgbGroup) {
        const U32 s = Load<U32>(source + 4 * i), d = Load<U32>(dest + 4 * i);
        const U32 a = s >> 24;
        const U16 as = (U16)(a | a << 16), ad = 256 - as;
        const XrgbLanes sl = Split(s), dl = Split(d);
        const U16 low = (dl.low * ad + sl.low * as) >> 8;
        const U16 high = (dl.high * ad + sl.high * as) >> 8;
        U32 out = JoinColour(low, high) | FourthByte(d);
        out = Select((U32)(a == 255), s, out);
        out = Select((U32)(a == 0), d, out);
        Store(dest + 4 * i, out);
    }
    return i;
}

WIDE_ROW_CALL int CopyReversed(BYTE* dest, const BYTE* last, int count, int bytes) {
    int i = 0;
    if (bytes == 2) {
        for (; i + kRgb565Group <= count; i += kRgb565Group) {
            const U16 v = Load<U16>(last - 2 * (i + kRgb565Group - 1));
            Store(dest + 2 * i, __builtin_shufflevector(v, v, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5,
                                                        4, 3, 2, 1, 0));
        }
    } else {
        for (; i + kXrgbGroup <= count; i += kXrgbGroup) {
            const U32 v = Load<U32>(last - 4 * (i + kXrgbGroup - 1));
            Store(dest + 4 * i, __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0));
        }
    }
    return i;
}

WIDE_ROW_CALL int CopyEveryOther(BYTE* dest, const BYTE* source, int count, int bytes) {
    int i = 0;
    // A group reads two registers: the last pixel it shows is the first of the last pair.
    if (bytes == 2) {
        for (; i + kRgb565Group <= count; i += kRgb565Group) {
            const BYTE* s = source + 4 * i;
            const U16 a = Load<U16>(s);
            if (i + kRgb565Group == count) break;  // the second register would read past the row
            const U16 b = Load<U16>(s + sizeof(U16));
            Store(dest + 2 * i, __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20,
                                                        22, 24, 26, 28, 30));
        }
    } else {
        for (; i + kXrgbGroup <= count; i += kXrgbGroup) {
            const BYTE* s = source + 8 * i;
            const U32 a = Load<U32>(s);
            if (i + kXrgbGroup == count) break;
            const U32 b = Load<U32>(s + sizeof(U32));
            Store(dest + 4 * i, __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14));
        }
    }
    return i;
}

WIDE_ROW_CALL int CopyDoubled(BYTE* dest, const BYTE* source, int count, int bytes) {
    int i = 0;
    if (bytes == 2) {
        for (; i + 2 * kRgb565Group <= count; i += 2 * kRgb565Group) {
            const U16 v = Load<U16>(source + i);
            Store(dest + 2 * i,
                  __builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7));
            Store(dest + 2 * i + sizeof(U16),
                  __builtin_shufflevector(v, v, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                          15, 15));
        }
    } else {
        for (; i + 2 * kXrgbGroup <= count; i += 2 * kXrgbGroup) {
            const U32 v = Load<U32>(source + 2 * i);
            Store(dest + 4 * i, __builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3));
            Store(dest + 4 * i + sizeof(U32),
                  __builtin_shufflevector(v, v, 4, 4, 5, 5, 6, 6, 7, 7));
        }
    }
    return i;
}

WIDE_ROW_CALL void FillPixels(BYTE* dest, int count, int bytes, DWORD value) {
    if (bytes == 2) value = (value & 0xFFFF) * 0x10001u;
    const U32 pattern = Splat32(value);
    constexpr int kGroupBytes = int(sizeof(U32));
    const std::int64_t total = std::int64_t(count) * bytes;
    std::int64_t at = 0;
    for (; at + 4 * kGroupBytes <= total; at += 4 * kGroupBytes) {
        for (int part = 0; part < 4; ++part)
            Store(dest + at + part * kGroupBytes, pattern);
    }
    for (; at + kGroupBytes <= total; at += kGroupBytes)
        Store(dest + at, pattern);
    // The pattern repeats every 4 bytes, so each pixel of the tail is its first bytes.
    for (; at < total; at += bytes)
        std::memcpy(dest + at, &value, std::size_t(bytes));
}

}  // namespace widerows
