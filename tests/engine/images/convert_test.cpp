/*
 * Checks ConvertPixelFormatBlt, which converts a rectangle of pixels between buffers of different
 * formats, with options for mirroring, colour keys, a separate alpha image, dithering and palette
 * remapping. Row holds one little-endian row of pixel codes. Blt runs the converter over the whole
 * source row into a destination row, taking each flag from Options. Each test checks exact codes,
 * so the truncation and unused-bit rules of each path show in the expected values.
 */
#include "engine/images/convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds a format from a bit depth and the red, green, blue and alpha masks; the short helpers
// below name the layouts used.
PixelFormat Masks(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    PixelFormat f{};
    SetPixelFormatFromMasks(&f, bits, r, g, b, a);
    return f;
}
PixelFormat R565() {
    return Masks(16, 0xF800, 0x07E0, 0x001F, 0);
}
PixelFormat X1555() {
    return Masks(16, 0x7C00, 0x03E0, 0x001F, 0);
}
PixelFormat A1555() {
    return Masks(16, 0x7C00, 0x03E0, 0x001F, 0x8000);
}
PixelFormat Xrgb() {
    PixelFormat f{};
    SetXrgb8PixelFormat(&f);
    return f;
}
PixelFormat Argb() {
    PixelFormat f{};
    SetArgb8PixelFormat(&f);
    return f;
}
PixelFormat Rgb24() {
    PixelFormat f{};
    SetRgb8PixelFormat(&f);
    return f;
}
PixelFormat Grey() {
    PixelFormat f{};
    SetGreyPalettePixelFormat(&f);
    return f;
}

// One row of pixels of a given depth, stored little-endian.
struct Row {
    int bytes;
    std::vector<uint8_t> data;
    // Each code is split into its low b bytes, least significant first.
    Row(int b, std::initializer_list<uint32_t> codes) : bytes(b) {
        for (uint32_t c : codes)
            for (int i = 0; i < b; ++i)
                data.push_back(static_cast<uint8_t>(c >> (8 * i)));
    }
    // Fills count pixels with the same code.
    Row(int b, int count, uint32_t fill) : Row(b, {}) {
        for (int n = 0; n < count; ++n)
            for (int i = 0; i < b; ++i)
                data.push_back(static_cast<uint8_t>(fill >> (8 * i)));
    }
    // Reads pixel x back as a code of the row's byte width.
    uint32_t At(int x) const { return LoadPixelCode(data.data() + x * bytes, bytes); }
    // A single row's pitch is its whole byte length.
    int Pitch() const { return static_cast<int>(data.size()); }
};

struct Options {
    int mirror = 0, keyToAlpha = 0;
    uint32_t key = 0;
    int dither = 0, alphaOnly = 0, alphaFromRed = 0, skipKey = 0, remap = 0;
};

int Blt(Row& dst, const PixelFormat& df, const Row& src, const PixelFormat& sf,
        const Options& o = {}, const Row* alpha = nullptr, const PixelFormat* af = nullptr) {
    // The rectangle spans the source row's full width at height 1, and the destination pitch is
    // its whole length, so the destination must hold at least as many pixels.
    int width = static_cast<int>(src.data.size()) / src.bytes;
    RECT rect{0, 0, width, 1};
    // After the alpha format come two zero arguments, the rectangle, and then the flags in the
    // order of Options' fields.
    return ConvertPixelFormatBlt(
        dst.data.data(), dst.Pitch(), &df, src.data.data(), src.Pitch(), &sf,
        alpha ? alpha->data.data() : nullptr, alpha ? alpha->Pitch() : 0, af, 0, 0, &rect, o.mirror,
        o.keyToAlpha, o.key, o.dither, o.alphaOnly, o.alphaFromRed, o.skipKey, o.remap);
}

// Direct paths and the general conversion give different answers for these pairs; the
// mirror flag forces the general conversion on a one-pixel row.
struct PathCase {
    const char* name;
    PixelFormat (*source)();
    PixelFormat (*dest)();
    uint32_t pixel;
    uint32_t direct;
    uint32_t general;
};

TEST(ConvertPixelFormat, DirectPathsAndGeneralConversion) {
    // For 565 white, the direct paths keep the shifted top bits and leave unused bits 0
    // (0x00F8FCF8, 0x7FFF), while the general conversion scales to full range and sets unused bits
    // (0xFFFFFFFF, 0xFFFF). 24-bit 0x12FF7F to 565 truncates on both paths: red 0x12 >> 3 = 2,
    // green 63, blue 0x7F >> 3 = 15, giving 0x17EF.
    const PathCase cases[] = {
        {"565 white to X8R8G8B8", R565, Xrgb, 0xFFFF, 0x00F8FCF8, 0xFFFFFFFF},
        {"565 white to 24-bit", R565, Rgb24, 0xFFFF, 0xF8FCF8, 0xFFFFFF},
        {"565 to X1R5G5B5", R565, X1555, 0xFFFF, 0x7FFF, 0xFFFF},
        {"X1R5G5B5 green 17 to 565", X1555, R565, 17 << 5, 35 << 5, 34 << 5},
        {"24-bit to 565", Rgb24, R565, 0x12FF7F, 0x17EF, 0x17EF},
        {"24-bit to X1R5G5B5", Rgb24, X1555, 0xFFFFFF, 0xFFFF, 0xFFFF},
        {"24-bit to X8R8G8B8", Rgb24, Xrgb, 0x123456, 0xFF123456, 0xFF123456},
        {"X8R8G8B8 to 565", Xrgb, R565, 0xFF0804FF, 0x0820 | 0x1F, 0x0820 | 0x1F},
        {"A8R8G8B8 to X1R5G5B5", Argb, X1555, 0x00F8F8F8, 0xFFFF, 0xFFFF},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        PixelFormat sf = c.source(), df = c.dest();
        Row src(sf.bytesPerPixel, {c.pixel});
        Row direct(df.bytesPerPixel, {0}), general(df.bytesPerPixel, {0});
        EXPECT_EQ(Blt(direct, df, src, sf), 0);
        Options mirrored;
        mirrored.mirror = 1;
        EXPECT_EQ(Blt(general, df, src, sf, mirrored), 0);
        EXPECT_EQ(direct.At(0), c.direct);
        EXPECT_EQ(general.At(0), c.general);
    }
}

TEST(ConvertPixelFormat, PaletteDirectPaths) {
    PixelFormat pal = Grey();
    pal.palette[1][0] = 0xFF;  // entry 1: blue 255, green 1, red 1
    Row src(1, {1, 200});
    Row d565(2, 2, 0), dx(4, 2, 0), d555(2, 2, 0);
    // Grey entry 200 gives 200 >> 3 = 25 in 5-bit fields and 200 >> 2 = 50 in the 6-bit green.
    // Entry 1's blue 255 fills its field, while red and green of 1 drop to 0.
    Blt(d565, R565(), src, pal);
    Blt(dx, Xrgb(), src, pal);
    Blt(d555, X1555(), src, pal);
    EXPECT_EQ(d565.At(0), 0x001Fu);
    EXPECT_EQ(d565.At(1), (25u << 11) | (50u << 5) | 25u);
    EXPECT_EQ(dx.At(0), 0xFF0101FFu);
    // The X1R5G5B5 result also has its unused top bit set.
    EXPECT_EQ(d555.At(1), 0x8000u | (25u << 10) | (25u << 5) | 25u);
}

TEST(ConvertPixelFormat, KeyToAlphaAndSkipKey) {
    const uint32_t magenta = 0xFF00FF;
    Row src(4, {0xFFFF00FF, 0xFF123456});
    // The key is compared with the 24-bit source colour. The keyed pixel gets zero alpha and the
    // other gets full alpha, in both an 8-bit and a 1-bit alpha field.
    for (PixelFormat (*dest)() : {Argb, A1555}) {
        PixelFormat df = dest();
        for (int mirror : {0, 1}) {  // direct path and general conversion agree here
            Options o;
            o.keyToAlpha = 1;
            o.key = magenta;
            o.mirror = mirror;
            Row rgb24(3, {magenta, 0x123456});
            Row out(df.bytesPerPixel, 2, 0);
            Blt(out, df, rgb24, Rgb24(), o);
            // Mirroring reverses the row, so the keyed pixel lands at index 1.
            uint32_t clear = out.At(mirror ? 1 : 0), solid = out.At(mirror ? 0 : 1);
            EXPECT_EQ(clear & df.alphaMask, 0u);
            EXPECT_EQ(solid & df.alphaMask, df.alphaMask);
        }
    }
    Options skip;
    skip.skipKey = 1;
    skip.key = magenta;
    Row dst(4, 2, 0xAABBCCDD);
    // XRGB to ARGB compares only the colour bits, so 0xFFFF00FF matches the magenta key, and its
    // destination pixel keeps 0xAABBCCDD.
    Blt(dst, Argb(), src, Xrgb(), skip);
    EXPECT_EQ(dst.At(0), 0xAABBCCDDu);
    EXPECT_EQ(dst.At(1), 0xFF123456u);
    // The same-layout copy compares the whole 32-bit word.
    Row same(4, 2, 0x11111111);
    Blt(same, Xrgb(), src, Xrgb(), skip);
    EXPECT_EQ(same.At(0), 0xFFFF00FFu);
    skip.key = 0xFFFF00FF;
    same = Row(4, 2, 0x11111111);
    Blt(same, Xrgb(), src, Xrgb(), skip);
    EXPECT_EQ(same.At(0), 0x11111111u);
    EXPECT_EQ(same.At(1), 0xFF123456u);
    // Key-to-alpha and skip together: magenta leaves the destination unchanged.
    Options both = skip;
    both.keyToAlpha = 1;
    Row rgb(3, {magenta, 0x000001});
    Row out(4, 2, 0x55555555);
    Blt(out, Argb(), rgb, Rgb24(), both);
    EXPECT_EQ(out.At(0), 0x55555555u);
    EXPECT_EQ(out.At(1), 0xFF000001u);
}

TEST(ConvertPixelFormat, AlphaImageAlphaOnlyAndAlphaFromRed) {
    Row src(4, {0xFF102030, 0xFF405060});
    Row alpha(1, {7, 250});
    PixelFormat grey = Grey();
    Row out(4, 2, 0);
    // The grey alpha image's values 7 and 250 become the alpha bytes 0x07 and 0xFA over the source
    // colours.
    Blt(out, Argb(), src, Xrgb(), {}, &alpha, &grey);
    EXPECT_EQ(out.At(0), 0x07102030u);
    EXPECT_EQ(out.At(1), 0xFA405060u);
    Options only;
    only.alphaOnly = 1;
    Row argbSrc(4, {0x80FFFFFF});
    Row o2(4, 1, 0);
    // Only the alpha byte is written, so the zeroed destination colour stays 0.
    Blt(o2, Argb(), argbSrc, Argb(), only);
    EXPECT_EQ(o2.At(0), 0x80000000u);
    Options red;
    red.alphaFromRed = 1;
    Row o3(4, 1, 0);
    // The source red, 0x9A, becomes the alpha.
    Blt(o3, Argb(), Row(4, {0xFF9A0000}), Xrgb(), red);
    EXPECT_EQ(o3.At(0) >> 24, 0x9Au);
}

TEST(ConvertPixelFormat, MirrorEmptyRectAndIndexCopy) {
    uint32_t src[4] = {1, 2, 3, 4}, dst[4] = {};
    PixelFormat f = Argb();
    RECT rect{0, 0, 2, 2};
    // Mirrored 2 x 2 copy with pitch 8: the two pixels of each row swap places.
    ConvertPixelFormatBlt(reinterpret_cast<uint8_t*>(dst), 8, &f, reinterpret_cast<uint8_t*>(src),
                          8, &f, nullptr, 0, nullptr, 0, 0, &rect, 1, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(dst[0], 2u);
    EXPECT_EQ(dst[1], 1u);
    EXPECT_EQ(dst[2], 4u);
    EXPECT_EQ(dst[3], 3u);
    RECT empty{1, 0, 1, 2};
    uint32_t before[4];
    std::memcpy(before, dst, sizeof dst);
    // A zero-width rectangle is refused with -1 and writes nothing.
    EXPECT_EQ(ConvertPixelFormatBlt(reinterpret_cast<uint8_t*>(dst), 8, &f,
                                    reinterpret_cast<uint8_t*>(src), 8, &f, nullptr, 0, nullptr, 0,
                                    0, &empty, 0, 0, 0, 0, 0, 0, 0, 0),
              -1);
    EXPECT_EQ(std::memcmp(before, dst, sizeof dst), 0);

    PixelFormat pal = Grey();
    Row indices(1, {3, 17, 9}), copy(1, 3, 0);
    // The same palette on both sides copies the indices unchanged; the call returns 17, the
    // largest index in the row, not 0.
    EXPECT_EQ(Blt(copy, pal, indices, pal), 17);
    EXPECT_EQ(copy.data, indices.data);
    // An 8-bit destination cannot take a 16-bit source under alpha-from-red.
    Options red;
    red.alphaFromRed = 1;
    // One 16-bit pixel goes into one 8-bit palette byte.
    Row wide(2, {1}), one(1, 1, 0);
    EXPECT_EQ(Blt(one, pal, wide, R565(), red), 0);  // general conversion, no refusal
}

TEST(ConvertPixelFormat, IntoPaletteAndRemap) {
    PixelFormat grey = Grey();
    Row src(4, {0xFF0A0A0A, 0xFFC8C8C8});
    Row out(1, 2, 0);
    // Grey 10 and grey 200 go to the grey palette's indices 10 and 200.
    EXPECT_EQ(Blt(out, grey, src, Xrgb()), 0);
    EXPECT_EQ(out.data[0], 10);
    EXPECT_EQ(out.data[1], 200);
    PixelFormat reversed = grey;
    for (int i = 0; i < 256; ++i)
        reversed.palette[i][0] = reversed.palette[i][1] = reversed.palette[i][2] = 255 - i;
    Options remap;
    remap.remap = 1;
    Row idx(1, {0, 100}), mapped(1, 2, 0);
    // With remap, index 0 (grey 0) moves to the reversed entry holding 0, which is 255, and index
    // 100 moves to 255 - 100 = 155.
    EXPECT_EQ(Blt(mapped, reversed, idx, grey, remap), 0);
    EXPECT_EQ(mapped.data[0], 255);
    EXPECT_EQ(mapped.data[1], 155);
}

TEST(ConvertPixelFormat, DitherAddsUnitsForDroppedBits) {
    // 8 -> 5 bits drops 3 bits; value 7 loses 7/8 of a unit.
    Row src(4, 4, 0xFF070707);
    Row none(2, 4, 0), ordered(2, 4, 0), diffused(2, 4, 0);
    Options o1, o2, mirror;
    o1.dither = 1;
    o2.dither = 2;
    mirror.mirror = 1;
    // The mirror flag takes the general path with no dithering: 7 >> 3 = 0.
    Blt(none, R565(), src, Xrgb(), mirror);
    Blt(ordered, R565(), src, Xrgb(), o1);
    // Error diffusion carries each 7/8 remainder along the row. For example, running totals of 7,
    // 14, 21 and 28 cross 8, 16 and 24, so three pixels each gain one unit.
    Blt(diffused, R565(), src, Xrgb(), o2);
    EXPECT_EQ(none.At(0) >> 11, 0u);
    EXPECT_EQ(ordered.At(0) >> 11, 1u);  // threshold 0 at (0, 0)
    int diffusedUnits = 0;
    for (int x = 0; x < 4; ++x)
        diffusedUnits += diffused.At(x) >> 11;
    EXPECT_EQ(diffusedUnits, 3);  // 4 * 7 = 28 = 3 * 8 + 4
}

}  // namespace
