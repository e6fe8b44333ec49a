// Exact pixels of the stretched blit, the triangles, the fill and the line, per mode and format.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/softrender/blit_at.h"
#include "engine/softrender/fill_line.h"
#include "engine/softrender/stretch_blit.h"
#include "engine/softrender/triangle.h"
#include "soft_images.h"

namespace {

using softtest::Image;
using softtest::Kind;

enum class Op { Stretch, Triangle };

// Colour key given to the source by default; cases that test keying override it, with 0xFFFF for
// paletted sources that must draw every index and with 7 for the index that must be skipped.
constexpr uint32_t kNoKey = 0x7777;  // matches no texel of these tests
// All three tint channels at 255, since DrawOnePixel splits 0xFFFFFF into red 255, green 255 and
// blue 255.
constexpr int kNoTint = 0xFFFFFF;

uint32_t Rgb565(int r, int g, int b) {
    return uint32_t(r << 11 | g << 5 | b);
}

// One row of kCases: the draw state to set, the source texel and destination fill to start from,
// and the exact value pixel (0, 0) must hold afterwards.
struct PixelCase {
    const char* what;
    Op op;
    int format;
    Kind kind;
    // Blend mode number and strength, handed together to softtest::SetBlend; several cases use p =
    // 0 to show that a mode then leaves the destination as it was.
    int mode, p;
    int tint;  // 0xRRGGBB
    // Passed unchanged as the flag argument of MemImgBlitStretched or MemImgRasterTriangle; with
    // alpha sources it decides whether a = 0 texels are skipped and whether a = 255 copies the
    // whole texel or blends.
    int flag;
    uint32_t texel;   // raw texel (an index for paletted sources)
    uint32_t colour;  // palette entry of a paletted source
    // Value every pixel of the 4 x 4 target is filled with before the draw.
    uint32_t dest;
    uint32_t expect;
    // Colour key handed to MakeImage for the 1 x 1 source.
    uint32_t key = kNoKey;
    int graphBorder = -1;  // with a blend graph: ramp border (range 255), every byte 255
};

// Draws one texel onto pixel (0, 0) of a 4 x 4 target, by a 2x stretch or by a triangle whose
// texture coordinates all name texel (0, 0), and returns that pixel.
uint32_t DrawOnePixel(const PixelCase& c) {
    // Resets the shared drawing state for a 4 x 4 area before SetBlend and SetTint, so one case's
    // blend, tint or graph settings cannot reach the next.
    softtest::ResetDrawState(4, 4);
    softtest::SetBlend(c.mode, c.p);
    // Splits 0xRRGGBB into three bytes; e.g. 0x80FFFF gives red 128, green 255 and blue 255.
    softtest::SetTint(c.tint >> 16 & 255, c.tint >> 8 & 255, c.tint & 255);
    Image dest = softtest::MakeImage(c.format, 4, 4);
    // The source has the target's format, so the texel and destination values of a case are in the
    // same pixel layout.
    Image src = softtest::MakeImage(c.format, 1, 1, c.kind, c.key);
    softtest::Fill(dest.get(), c.dest);
    // For a paletted source this stores the palette index; the colour it names is written into the
    // palette block just below.
    ref::WritePixel(src.get(), 0, 0, c.texel);
    // Palette entries are 16-bit for an RGB565 source and 32-bit otherwise; c.texel is used
    // directly as the entry index, so it must lie inside the palette (the cases use 1, 3, 5, 7 and
    // 255).
    if (c.kind == Kind::Paletted) {
        if (c.format == MemImgFormatRgb565) {
            reinterpret_cast<WORD*>(src->base->paletteBlock)[c.texel] = WORD(c.colour);
        } else {
            reinterpret_cast<DWORD*>(src->base->paletteBlock)[c.texel] = c.colour;
        }
    }
    // Left unset unless the case gives a ramp border, so most cases draw without a blend graph.
    Image graph;
    if (c.graphBorder >= 0) {
        // A 1 x 1 graph filled with 255 puts weight 255 under the only texel; the ramp set next
        // then decides what that weight does.
        graph = softtest::MakeImage(MemImgFormatChannel8, 1, 1);
        softtest::Fill(graph.get(), 255);
        SetupBlendGraphRamp(c.graphBorder, 255);
    }
    if (c.op == Op::Stretch) {
        // Stretches the single texel over a 2 x 2 rectangle whose corner is pixel (0, 0); the
        // other pixels keep the fill.
        const LONG rect[4] = {0, 0, 2, 2};
        MemImgBlitStretched(dest.get(), src.get(), rect, c.flag, graph.get());
    } else {
        // Every vertex has texture coordinate (0, 0), so each covered pixel samples the one texel;
        // pixel (0, 0) is the triangle's corner and must be covered for the expectation to hold.
        const SoftTriVertex v[3] = {{0, 0, 0, 0}, {3, 0, 0, 0}, {0, 3, 0, 0}};
        MemImgRasterTriangle(dest.get(), src.get(), v, c.flag, graph.get(), 0);
    }
    return ref::ReadPixel(dest.get(), 0, 0);
}

// Short format names that keep the rows of kCases readable.
constexpr int X = MemImgFormatXrgb8888;
constexpr int R = MemImgFormatRgb565;
// All bits set, i.e. Rgb565(31, 63, 31).
const uint32_t kWhite565 = 0xFFFF;

// Traced example, add at P = 255 on XRGB8888: source 0x0E7A269F on 0xD205BBFC gives red 0x7A +
// 0x05 = 0x7F, green 0x26 + 0xBB = 0xE1, blue 0x9F + 0xFC = 0x19B saturated to 0xFF, and fourth
// byte 0, so 0x007FE1FF. The rows keep the destination's fourth byte 0xD2 in modes 1, 4, 10 and 11
// and clear it in modes 2 and 3. In RGB565, blue 31 + 1 carries into green: 0x001F + 0x0001 =
// 0x003F.
const PixelCase kCases[] = {
    // Stretched, XRGB8888.
    {"P=0 alpha blend draws nothing", Op::Stretch, X, Kind::Direct, 1, 0, kNoTint, 0, 0x123456, 0,
     0xAABBCCDD, 0xAABBCCDD},
    {"P=0 add, paletted", Op::Stretch, X, Kind::Paletted, 2, 0, kNoTint, 0, 5, 0x123456, 0xAABBCCDD,
     0xAABBCCDD},
    {"P=0 subtract", Op::Stretch, X, Kind::Direct, 3, 0, kNoTint, 0, 0x123456, 0, 0xAABBCCDD,
     0xAABBCCDD},
    {"add P=255 keeps low bits; no red carry", Op::Stretch, X, Kind::Direct, 2, 255, kNoTint, 0,
     0x0E7A269F, 0, 0xD205BBFC, 0x007FE1FF},
    {"add P=255: red carry into the fourth byte", Op::Stretch, X, Kind::Direct, 2, 255, kNoTint, 0,
     0x00F01010, 0, 0x00201010, 0x01FF2020},
    {"alpha source, multiply without flag blackens a=0", Op::Stretch, X, Kind::Alpha, 4, 255,
     kNoTint, 0, 0x00336699, 0, 0xD205BBFC, 0xD2000000},
    {"alpha source, multiply with flag skips a=0", Op::Stretch, X, Kind::Alpha, 4, 255, kNoTint, 1,
     0x00336699, 0, 0xD205BBFC, 0xD205BBFC},
    {"paletted key 0xFFFF skips nothing", Op::Stretch, X, Kind::Paletted, 0, 255, kNoTint, 1, 255,
     0x102030, 0xAABBCCDD, 0x00102030, 0xFFFF},
    {"paletted key below 256 skips its index", Op::Stretch, X, Kind::Paletted, 0, 255, kNoTint, 1,
     7, 0x102030, 0xAABBCCDD, 0xAABBCCDD, 7},
    {"untinted copy stores the fourth byte", Op::Stretch, X, Kind::Direct, 0, 255, kNoTint, 0,
     0x5A102030, 0, 0xAABBCCDD, 0x5A102030},
    {"tinted copy keeps the destination's fourth byte", Op::Stretch, X, Kind::Direct, 0, 255,
     0x80FFFF, 0, 0x5AFF2030, 0, 0xAABBCCDD, 0xAA802030},
    {"mode 1 P=100", Op::Stretch, X, Kind::Direct, 1, 100, kNoTint, 0, 0x0E7A269F, 0, 0xD205BBFC,
     0xD23280D7},
    {"mode 1 P=128 blends (no halving)", Op::Stretch, X, Kind::Direct, 1, 128, kNoTint, 0,
     0x0E7A269F, 0, 0xD205BBFC, 0xD23F70CD},
    {"mode 2 P=100", Op::Stretch, X, Kind::Direct, 2, 100, kNoTint, 0, 0x0E7A269F, 0, 0xD205BBFC,
     0x0033C9FF},
    {"mode 3 P=255", Op::Stretch, X, Kind::Direct, 3, 255, kNoTint, 0, 0x0E7A269F, 0, 0xD205BBFC,
     0x0000955D},
    {"mode 4", Op::Stretch, X, Kind::Direct, 4, 255, kNoTint, 0, 0x0E7A269F, 0, 0xD205BBFC,
     0xD2021B9C},
    {"mode 10 P=100", Op::Stretch, X, Kind::Direct, 10, 100, kNoTint, 0, 0x0E7A269F, 0, 0xD205BBFC,
     0xD237C6BF},
    {"mode 11 P=100", Op::Stretch, X, Kind::Direct, 11, 100, kNoTint, 0, 0x0E7A269F, 0, 0xD205BBFC,
     0xD2037CD6},
    {"alpha source copy without flag blends by a", Op::Stretch, X, Kind::Alpha, 0, 255, kNoTint, 0,
     0xFFFF0000, 0, 0x11000000, 0x11FE0000},

    // Stretched, RGB565.
    {"add: green 1 + green 1", Op::Stretch, R, Kind::Direct, 2, 255, kNoTint, 0, 0x0020, 0, 0x0020,
     0x0020},
    {"add: blue carry sets green's low bit", Op::Stretch, R, Kind::Direct, 2, 255, kNoTint, 0,
     0x0001, 0, 0x001F, 0x003F},
    {"add: mid grey twice is white", Op::Stretch, R, Kind::Direct, 2, 255, kNoTint, 0,
     Rgb565(16, 32, 16), 0, Rgb565(16, 32, 16), kWhite565},
    {"subtract: 0x0020 from 0x0040", Op::Stretch, R, Kind::Direct, 3, 255, kNoTint, 0, 0x0020, 0,
     0x0040, 0x0840},
    {"subtract: black from white", Op::Stretch, R, Kind::Direct, 3, 255, kNoTint, 0, 0, 0,
     kWhite565, Rgb565(31, 62, 31)},
    {"subtract P=0 paletted", Op::Stretch, R, Kind::Paletted, 3, 0, kNoTint, 0, 3, 0x1234, 0x4321,
     0x4321},
    {"multiply white on white", Op::Stretch, R, Kind::Direct, 4, 255, kNoTint, 0, kWhite565, 0,
     kWhite565, Rgb565(30, 62, 30)},
    {"alpha blend P=128: red 31 over 0", Op::Stretch, R, Kind::Direct, 1, 128, kNoTint, 0,
     Rgb565(31, 0, 0), 0, 0, Rgb565(15, 0, 0)},
    {"alpha blend P=128: red 0 over 31", Op::Stretch, R, Kind::Direct, 1, 128, kNoTint, 0, 0, 0,
     Rgb565(31, 0, 0), Rgb565(16, 0, 0)},
    {"graph weight 255: red 31 over 0", Op::Stretch, R, Kind::Direct, 0, 255, kNoTint, 0,
     Rgb565(31, 0, 0), 0, 0, Rgb565(30, 0, 0), kNoKey, 0},
    {"graph weight 255: red 0 over 31", Op::Stretch, R, Kind::Direct, 0, 255, kNoTint, 0, 0, 0,
     Rgb565(31, 0, 0), 0, kNoKey, 0},
    {"alpha copy, no flag, A=255 blends", Op::Stretch, R, Kind::Alpha, 0, 255, kNoTint, 0,
     0xFF0000u | Rgb565(31, 0, 0), 0, 0, Rgb565(30, 0, 0)},
    {"alpha copy, no flag, A=0 keeps", Op::Stretch, R, Kind::Alpha, 0, 255, kNoTint, 0,
     Rgb565(31, 0, 0), 0, 0x1234, 0x1234},
    {"alpha copy, flag, A=255 copies", Op::Stretch, R, Kind::Alpha, 0, 255, kNoTint, 1,
     0xFF0000u | Rgb565(31, 0, 0), 0, 0, Rgb565(31, 0, 0)},
    {"alpha subtract, no flag, A=0", Op::Stretch, R, Kind::Alpha, 3, 255, kNoTint, 0, 0, 0,
     kWhite565, Rgb565(31, 62, 31)},
    {"alpha subtract, flag, A=0 skipped", Op::Stretch, R, Kind::Alpha, 3, 255, kNoTint, 1, 0, 0,
     kWhite565, kWhite565},
    {"alpha multiply, no flag, A=0 black", Op::Stretch, R, Kind::Alpha, 4, 255, kNoTint, 0,
     kWhite565, 0, kWhite565, 0},
    {"alpha multiply, flag, A=0 skipped", Op::Stretch, R, Kind::Alpha, 4, 255, kNoTint, 1,
     kWhite565, 0, kWhite565, kWhite565},
    {"multiply blend A=255 no flag: green 1 over 44", Op::Stretch, R, Kind::Alpha, 11, 255, kNoTint,
     0, 0xFF0000u | Rgb565(0, 1, 0), 0, Rgb565(0, 44, 0), Rgb565(0, 1, 0)},
    {"multiply blend with tint: green 0", Op::Stretch, R, Kind::Alpha, 11, 255, 0xFFFFFE, 0,
     0xFF0000u | Rgb565(0, 1, 0), 0, Rgb565(0, 44, 0), Rgb565(0, 0, 0)},
    {"tint 128 white copy", Op::Stretch, R, Kind::Direct, 0, 255, 0x808080, 0, kWhite565, 0, 0,
     Rgb565(15, 31, 15)},
    {"paletted key 0xFFFF skips nothing", Op::Stretch, R, Kind::Paletted, 0, 255, kNoTint, 1, 255,
     0x1234, 0, 0x1234, 0xFFFF},

    // Triangles, XRGB8888.
    {"alpha 255, no flag: 254, fourth byte stays", Op::Triangle, X, Kind::Alpha, 0, 255, kNoTint, 0,
     0xFFFF0000, 0, 0x33000000, 0x33FE0000},
    {"alpha 255, flag: whole texel", Op::Triangle, X, Kind::Alpha, 0, 255, kNoTint, 1, 0xFFFF0000,
     0, 0x33000000, 0xFFFF0000},
    {"alpha 0, mode 4, no flag", Op::Triangle, X, Kind::Alpha, 4, 255, kNoTint, 0, 0x00FFFFFF, 0,
     0x33445566, 0x33000000},
    {"alpha 0, mode 4, flag", Op::Triangle, X, Kind::Alpha, 4, 255, kNoTint, 1, 0x00FFFFFF, 0,
     0x33445566, 0x33000000},
    {"alpha 0, mode 2, flag", Op::Triangle, X, Kind::Alpha, 2, 255, kNoTint, 1, 0x00FFFFFF, 0,
     0x33445566, 0x33445566},
    {"alpha 0, mode 10, flag", Op::Triangle, X, Kind::Alpha, 10, 200, kNoTint, 1, 0x00FFFFFF, 0,
     0x33445566, 0x33445566},
    {"alpha 0, mode 11, no flag", Op::Triangle, X, Kind::Alpha, 11, 200, kNoTint, 0, 0x00FFFFFF, 0,
     0x33445566, 0x33445566},
    {"add P=255: red 0x80 + 0x80", Op::Triangle, X, Kind::Direct, 2, 255, kNoTint, 0, 0x800000, 0,
     0x800000, 0x01FF0000},
    {"P=0 alpha blend, paletted", Op::Triangle, X, Kind::Paletted, 1, 0, kNoTint, 0, 1, 0xFFFFFF,
     0x11223344, 0x11223344},
    {"mode 10 P=0 writes back", Op::Triangle, X, Kind::Direct, 10, 0, kNoTint, 0, 0x123456, 0,
     0x11223344, 0x11223344},
    {"mode 11 P=0 writes back", Op::Triangle, X, Kind::Direct, 11, 0, kNoTint, 0, 0x123456, 0,
     0x11223344, 0x11223344},
    {"paletted key 0xFFFF draws", Op::Triangle, X, Kind::Paletted, 0, 255, kNoTint, 1, 255,
     0x00ABCDEF, 0, 0x00ABCDEF, 0xFFFF},
    {"mode 10 with tint blends toward scale(128, 55)", Op::Triangle, X, Kind::Direct, 10, 255,
     0xFFFF80, 0, 200, 0, 0, 0xFEFE1A},
    {"mode 1 P=128 steps", Op::Triangle, X, Kind::Direct, 1, 128, kNoTint, 0, 0x0E7A269F, 0,
     0xD205BBFC, 0xD23F70CD},

    // Triangles, RGB565.
    {"add blue 1 to 0x001F", Op::Triangle, R, Kind::Direct, 2, 255, kNoTint, 0, 1, 0, 0x001F,
     0x003F},
    {"alpha A=255, no flag", Op::Triangle, R, Kind::Alpha, 0, 255, kNoTint, 0, 0xFFFFFF, 0, 0,
     Rgb565(30, 62, 30)},
    {"alpha A=255, flag", Op::Triangle, R, Kind::Alpha, 0, 255, kNoTint, 1, 0xFFFFFF, 0, 0,
     kWhite565},
    {"alpha A=0, mode 4, no flag", Op::Triangle, R, Kind::Alpha, 4, 255, kNoTint, 0, 0xFFFF, 0,
     0x1234, 0},
    {"alpha A=0, mode 4, flag", Op::Triangle, R, Kind::Alpha, 4, 255, kNoTint, 1, 0xFFFF, 0, 0x1234,
     0},
    {"alpha A=0, mode 11, flag", Op::Triangle, R, Kind::Alpha, 11, 200, kNoTint, 1, 0xFFFF, 0,
     0x1234, 0x1234},
    {"alpha A=0, mode 10, flag", Op::Triangle, R, Kind::Alpha, 10, 200, kNoTint, 1, 0xFFFF, 0,
     0x1234, 0x1234},
    {"alpha A=0, mode 3, flag", Op::Triangle, R, Kind::Alpha, 3, 255, kNoTint, 1, 0xFFFF, 0, 0, 0},
    {"alpha A=0, mode 3, no flag", Op::Triangle, R, Kind::Alpha, 3, 255, kNoTint, 0, 0xFFFF, 0, 0,
     0x0800},
    {"mode 11 A=128 green keeps fraction", Op::Triangle, R, Kind::Alpha, 11, 255, kNoTint, 0,
     0x800000u | Rgb565(0, 1, 0), 0, Rgb565(0, 53, 0), Rgb565(0, 27, 0)},
    {"mode 11 A=128 with tint", Op::Triangle, R, Kind::Alpha, 11, 255, 0xFEFFFF, 0,
     0x800000u | Rgb565(0, 1, 0), 0, Rgb565(0, 53, 0), Rgb565(0, 26, 0)},
    {"paletted key 0xFFFF draws", Op::Triangle, R, Kind::Paletted, 0, 255, kNoTint, 1, 255, 0x4321,
     0, 0x4321, 0xFFFF},
    {"mode 1 P=255 copies", Op::Triangle, R, Kind::Direct, 1, 255, kNoTint, 0, 0x4321, 0, 0x1234,
     0x4321},
    {"modes 5 to 9 draw nothing", Op::Triangle, R, Kind::Direct, 7, 255, kNoTint, 0, 0x4321, 0,
     0x1234, 0x1234},
};

// More results the table pins down: RGB565 blending is not symmetric at P = 128 (red 31 over 0
// gives 15, red 0 over 31 gives 16); multiply of white on white and an alpha 255 texel drawn
// without the flag both lose one step (31 becomes 30, 0xFF becomes 0xFE); with the flag the texel
// is copied whole.
TEST(SoftExactPixels, OnePixelPerModeAndFormat) {
    // EXPECT rather than ASSERT, so every case runs and each failure is labelled with the case's
    // text.
    for (const PixelCase& c : kCases)
        EXPECT_EQ(DrawOnePixel(c), c.expect) << c.what;
}

// Source whose pixel holds its own column and row, to read back which texel was drawn.
Image PositionSource(int w, int h) {
    // Each XRGB8888 pixel stores y << 8 | x, so the low byte names the column and the next byte
    // the row; the column reads back unambiguously only while w <= 256.
    Image src = softtest::MakeImage(MemImgFormatXrgb8888, w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            ref::WritePixel(src.get(), x, y, uint32_t(y << 8 | x));
    }
    return src;
}

// A rectangle whose left edge (50) is right of its right edge (10) mirrors the draw horizontally
// without scaling: 40 texels fill columns 10..49, column 10 + j shows texel 39 - j, and columns 9
// and 50 keep the white fill.
TEST(SoftStretch, MirroredUnscaledDrawReversesColumns) {
    softtest::ResetDrawState(64, 24);
    Image dest = softtest::MakeImage(MemImgFormatXrgb8888, 64, 24);
    softtest::Fill(dest.get(), 0xFFFFFFFF);
    Image src = PositionSource(40, 20);
    const LONG rect[4] = {50, 0, 10, 20};
    MemImgBlitStretched(dest.get(), src.get(), rect, 0, nullptr);
    for (int j = 0; j < 40; ++j)
        EXPECT_EQ(ref::ReadPixel(dest.get(), 10 + j, 5), uint32_t(5 << 8 | (39 - j)));
    EXPECT_EQ(ref::ReadPixel(dest.get(), 9, 5), 0xFFFFFFFFu);
    EXPECT_EQ(ref::ReadPixel(dest.get(), 50, 5), 0xFFFFFFFFu);
    // Swapping top and bottom as well mirrors both ways: destination (10, 0) shows source column
    // 0, row 19.
    const LONG flipped[4] = {10, 20, 50, 0};
    MemImgBlitStretched(dest.get(), src.get(), flipped, 0, nullptr);
    EXPECT_EQ(ref::ReadPixel(dest.get(), 10, 0), uint32_t(19 << 8 | 0));
}

// Checks which texel column lands on each destination column for scaled, shrunk, clipped and
// mirrored rectangles.
TEST(SoftStretch, SamplingThroughTheBlit) {
    struct Case {
        int sw;
        LONG rect[4];
        std::vector<uint32_t> columns;  // texel column at destination columns 0..
    };
    // Traced row four: 8 texels stretched over 32 columns starting at -6 gives 4 columns per
    // texel; destination column 0 is rectangle offset 6, texel 6 / 4 = 1; column 2 is offset 8,
    // texel 2; column 6 is offset 12, texel 3. Row one halves 8 texels into 4 columns, so column i
    // shows texel 2i.
    const Case cases[] = {
        {8, {0, 0, 4, 1}, {0, 2, 4, 6}},
        {8, {0, 0, 16, 1}, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}},
        {3, {0, 0, 2, 1}, {0, 1}},
        {8, {-6, 0, 26, 1}, {1, 1, 2, 2, 2, 2, 3, 3}},
        {8, {8, 0, 0, 1}, {7, 6, 5, 4, 3, 2, 1, 0}},
        {4, {8, 0, 0, 1}, {3, 3, 2, 2, 1, 1, 0, 0}},
    };
    // Each case gets a fresh state and a white 40 x 2 target, so pixels of an earlier case cannot
    // show through.
    for (const Case& c : cases) {
        softtest::ResetDrawState(40, 2);
        Image dest = softtest::MakeImage(MemImgFormatXrgb8888, 40, 2);
        softtest::Fill(dest.get(), 0xFFFFFFFF);
        Image src = PositionSource(c.sw, 1);
        MemImgBlitStretched(dest.get(), src.get(), c.rect, 0, nullptr);
        for (size_t i = 0; i < c.columns.size(); ++i) {
            // The source is one row, so each pixel value is just its column (row byte 0); only the
            // first columns.size() columns are checked.
            EXPECT_EQ(ref::ReadPixel(dest.get(), int(i), 0), c.columns[i]) << c.sw << " col " << i;
        }
    }
}

// Shapes the blit must refuse leave every pixel of the fill, and degenerate but valid shapes draw
// without faulting.
TEST(SoftStretch, RefusedShapesLeaveTheTarget) {
    softtest::ResetDrawState(16, 16);
    Image dest = softtest::MakeImage(MemImgFormatXrgb8888, 16, 16);
    softtest::Fill(dest.get(), 0xABCDEF01);
    Image src = PositionSource(4, 4);
    // rects[1] spans from the largest to the smallest int32, a width of 2^32 - 1 that overflows a
    // 32-bit subtraction.
    const LONG rects[][4] = {
        {10, 10, 10, 50},                     // zero width
        {2147483647, 0, -2147483647 - 1, 8},  // 2^32 - 1 wide: computed wide
        {0, 0, 16, 16},                       // draw area empty (below)
    };
    // Left and right are both 10, a zero width, so nothing may be drawn.
    MemImgBlitStretched(dest.get(), src.get(), rects[0], 0, nullptr);
    // A draw area 0 pixels wide clips the whole-target rectangle to nothing; it is restored right
    // after so the later draws of this test use the full 16 x 16 area.
    DrawSettings.drawArea = {3, 3, 3, 9};
    MemImgBlitStretched(dest.get(), src.get(), rects[2], 0, nullptr);
    DrawSettings.drawArea = {0, 0, 16, 16};
    // ASSERT stops at the first changed pixel, since one failure means a refused shape drew.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(ref::ReadPixel(dest.get(), x, y), 0xABCDEF01u);
    }
    // A rectangle 2^32 - 1 pixels wide shows the texel its closed form names.
    MemImgBlitStretched(dest.get(), src.get(), rects[1], 0, nullptr);
    // Only the low byte, the texel column, is checked.
    EXPECT_EQ(ref::ReadPixel(dest.get(), 0, 0) & 0xFF, 1u);
    // A source of width 0 (a view made empty) draws nothing and does not divide by zero.
    Image empty = softtest::MakeImage(MemImgFormatXrgb8888, 4, 4);
    // The image keeps its buffer and height; only the width becomes 0, which a stretch must not
    // divide by.
    empty->width = 0;
    // A new fill value, so pixels drawn by the wide rectangle above cannot make this check pass.
    softtest::Fill(dest.get(), 0x01010101);
    MemImgBlitStretched(dest.get(), empty.get(), rects[2], 0, nullptr);
    EXPECT_EQ(ref::ReadPixel(dest.get(), 5, 5), 0x01010101u);
}

// The 4 x 4 graph cannot cover the 8 x 8 source, and the whole stretched blit is refused: the far
// corner keeps its 0 fill. Textured triangles instead draw the texels the graph covers, as
// SmallBlendGraphBoundsTheTexels shows.
TEST(SoftStretch, BlendGraphSmallerThanSourceIsRefused) {
    softtest::ResetDrawState(16, 16);
    Image dest = softtest::MakeImage(MemImgFormatXrgb8888, 16, 16);
    softtest::Fill(dest.get(), 0);
    Image src = PositionSource(8, 8);
    Image graph = softtest::MakeImage(MemImgFormatChannel8, 4, 4);
    softtest::Fill(graph.get(), 255);
    const LONG rect[4] = {0, 0, 16, 16};
    MemImgBlitStretched(dest.get(), src.get(), rect, 0, graph.get());
    EXPECT_EQ(ref::ReadPixel(dest.get(), 15, 15), 0u);
}

// Flat-colour triangles: the colour is tinted once through the scale table.
struct FlatCase {
    const char* what;
    // Same meanings as in PixelCase, with the tint split the same way.
    int format, mode, p, tint;
    // colour is passed as the last argument of MemImgRasterTriangle with no texture; dest fills
    // the target; expect is pixel (1, 1) after the draw.
    uint32_t colour, dest, expect;
};

TEST(SoftFlatTriangle, ExactPixels) {
    // Traced: RGB565 white with red tint 128 turns red 31 into 15 and keeps green and blue, 0xFFFF
    // to 0x7FFF; mode 1 at P = 128 draws white over black as 0x7BEF, i.e. Rgb565(15, 31, 15).
    const FlatCase cases[] = {
        {"XRGB copy keeps the colour's fourth byte, tint red 128", X, 0, 255, 0x80FFFF, 0x12FF8040,
         0x99999999, 0x12808040},
        {"RGB565 white with red tint 128", R, 0, 255, 0x80FFFF, 0xFFFF, 0, 0x7FFF},
        {"XRGB mode 10 inverts the tinted colour", X, 10, 255, 0xFFFF80, 200, 0, 0xFEFE9A},
        {"RGB565 mode 1 P=128", R, 1, 128, kNoTint, 0xFFFF, 0, 0x7BEF},
        {"RGB565 mode 4 white on white", R, 4, 255, kNoTint, 0xFFFF, 0xFFFF, Rgb565(30, 62, 30)},
        {"RGB565 mode 2 P=255", R, 2, 255, kNoTint, 0x0001, 0x001F, 0x003F},
        {"RGB565 mode 3 P=255 of black", R, 3, 255, kNoTint, 0, 0, 0x0800},
        {"mode 3 P=0 draws nothing", R, 3, 0, kNoTint, 0x1234, 0x4321, 0x4321},
    };
    for (const FlatCase& c : cases) {
        // Each case runs with flag 0 and flag 1 and must give the same pixels.
        for (int flag : {0, 1}) {
            softtest::ResetDrawState(8, 8);
            softtest::SetBlend(c.mode, c.p);
            softtest::SetTint(c.tint >> 16 & 255, c.tint >> 8 & 255, c.tint & 255);
            Image dest = softtest::MakeImage(c.format, 8, 8);
            softtest::Fill(dest.get(), c.dest);
            Image graph = softtest::MakeImage(MemImgFormatChannel8, 1, 1);
            // The graph holds weight 0, so a flat draw that read it would visibly change the
            // result.
            softtest::Fill(graph.get(), 0);
            // Legs of 6 pixels cover (1, 1) but not (7, 7), which must keep the fill.
            const SoftTriVertex v[3] = {{0, 0, 0, 0}, {6, 0, 0, 0}, {0, 6, 0, 0}};
            // The transparency flag and the blend graph change nothing on this path.
            MemImgRasterTriangle(dest.get(), nullptr, v, flag, flag ? graph.get() : nullptr,
                                 c.colour);
            EXPECT_EQ(ref::ReadPixel(dest.get(), 1, 1), c.expect) << c.what;
            EXPECT_EQ(ref::ReadPixel(dest.get(), 7, 7), c.dest) << c.what;
        }
    }
}

TEST(SoftFlatTriangle, OneChannelTargetsAreLeftAlone) {
    // Reset once, since neither draw changes the state.
    softtest::ResetDrawState(8, 8);
    for (int format : {MemImgFormatChannel8, MemImgFormatChannel16}) {
        Image dest = softtest::MakeImage(format, 8, 8);
        softtest::Fill(dest.get(), 3);
        const SoftTriVertex v[3] = {{0, 0, 0, 0}, {6, 0, 0, 0}, {0, 6, 0, 0}};
        // A flat triangle on a Channel8 or Channel16 target must leave the fill of 3 untouched.
        MemImgRasterTriangle(dest.get(), nullptr, v, 0, nullptr, 0xFFFF);
        EXPECT_EQ(ref::ReadPixel(dest.get(), 1, 1), 3u);
    }
}

TEST(SoftTriangleTexture, BlendGraphIsReadAtTheTexel) {
    softtest::ResetDrawState(8, 8);
    // Mode 0 at full strength, so only the graph weight varies between the two texels.
    softtest::SetBlend(0, 255);
    Image dest = softtest::MakeImage(X, 8, 8);
    softtest::Fill(dest.get(), 0);
    Image tex = softtest::MakeImage(X, 2, 1);
    ref::WritePixel(tex.get(), 0, 0, 0xFFFFFF);
    ref::WritePixel(tex.get(), 1, 0, 0xFFFFFF);
    // Graph values 64 and 200 sit under texels 0 and 1, one graph pixel per texel.
    Image graph = softtest::MakeImage(MemImgFormatChannel8, 2, 1);
    ref::WritePixel(graph.get(), 0, 0, 64);
    ref::WritePixel(graph.get(), 1, 0, 200);
    // Texel 0 spans destination columns 0..3, texel 1 columns 4..7.
    const SoftTriVertex a[3] = {{0, 0, 0, 0}, {8, 0, 2, 0}, {0, 8, 0, 1}};
    MemImgRasterTriangle(dest.get(), tex.get(), a, 0, graph.get(), 0);
    // Columns 0 and 3 sample the same texel and so must match.
    EXPECT_EQ(ref::ReadPixel(dest.get(), 0, 0), ref::ReadPixel(dest.get(), 3, 0));
    // Blue of column 0 must equal Step(0, 255, 64), with 64 the graph value at texel 0; column 4
    // uses 200, the value at texel 1.
    EXPECT_EQ(ref::ReadPixel(dest.get(), 0, 0) & 0xFF, uint32_t(Step(0, 255, 64)));
    EXPECT_EQ(ref::ReadPixel(dest.get(), 4, 0) & 0xFF, uint32_t(Step(0, 255, 200)));
}

// A blend graph smaller than the texture: texels outside it are not drawn (and it is never
// read outside its pixels).
TEST(SoftTriangleTexture, SmallBlendGraphBoundsTheTexels) {
    softtest::ResetDrawState(8, 8);
    Image dest = softtest::MakeImage(X, 8, 8);
    softtest::Fill(dest.get(), 0);
    Image tex = softtest::MakeImage(X, 8, 8);
    softtest::Fill(tex.get(), 0xFFFFFF);
    Image graph = softtest::MakeImage(MemImgFormatChannel8, 2, 2);
    softtest::Fill(graph.get(), 255);
    // Texture coordinates run 0..8 over 8 pixels, one texel per pixel; the 2 x 2 graph covers
    // texels 0 and 1 of each axis only.
    const SoftTriVertex v[3] = {{0, 0, 0, 0}, {8, 0, 8, 0}, {0, 8, 0, 8}};
    MemImgRasterTriangle(dest.get(), tex.get(), v, 0, graph.get(), 0);
    // (1, 1) samples texel (1, 1) inside the graph and is drawn; (2, 1) and (1, 2) sample texels
    // outside it and keep the 0 fill.
    EXPECT_NE(ref::ReadPixel(dest.get(), 1, 1), 0u);
    EXPECT_EQ(ref::ReadPixel(dest.get(), 2, 1), 0u);
    EXPECT_EQ(ref::ReadPixel(dest.get(), 1, 2), 0u);
}

// Vertices far outside the 14.18 range: nothing is drawn, nothing outside is touched.
TEST(SoftTriangleTexture, CoordinatesBeyondTheFormatDrawNothing) {
    softtest::ResetDrawState(8, 8);
    Image dest = softtest::MakeImage(X, 8, 8);
    softtest::Fill(dest.get(), 0x55);
    Image tex = softtest::MakeImage(X, 4, 4);
    softtest::Fill(tex.get(), 0xFFFFFF);
    // Screen x of +-2e9 lies far beyond the coordinate range the rasteriser works in.
    const SoftTriVertex v[3] = {{-2000000000, -5, 0, 0}, {2000000000, 0, 4, 0}, {0, 100000, 0, 4}};
    MemImgRasterTriangle(dest.get(), tex.get(), v, 0, nullptr, 0);
    // Screen coordinates are in range but one texture coordinate is 2e9, which must also draw
    // nothing.
    const SoftTriVertex w[3] = {{0, 0, 0, 0}, {8, 0, 2000000000, 0}, {0, 8, 0, 4}};
    MemImgRasterTriangle(dest.get(), tex.get(), w, 0, nullptr, 0);
    // (1, 1) lies inside the second triangle's screen area, yet keeps the 0x55 fill.
    EXPECT_EQ(ref::ReadPixel(dest.get(), 1, 1), 0x55u);
}

// Very wide textures: the texel bound saturates instead of wrapping, so reads stay inside.
TEST(SoftTriangleTexture, WideTextureReadsInside) {
    softtest::ResetDrawState(8, 8);
    Image dest = softtest::MakeImage(X, 8, 8);
    softtest::Fill(dest.get(), 0);
    Image tex = softtest::MakeImage(MemImgFormatRgb565 + 1, 20000, 1);
    softtest::Fill(tex.get(), 0x00FF00);
    // u starts at 8000 in a 20000-texel row and rises one texel per pixel, so every read lands
    // inside the row.
    const SoftTriVertex v[3] = {{0, 0, 8000, 0}, {8, 0, 8008, 0}, {0, 8, 8000, 1}};
    MemImgRasterTriangle(dest.get(), tex.get(), v, 0, nullptr, 0);
    // The whole texture is green, so any read inside it gives 0x00FF00 at (1, 0).
    EXPECT_EQ(ref::ReadPixel(dest.get(), 1, 0), 0x00FF00u);
}

}  // namespace

namespace {

// An unscaled, unmirrored draw is the point blit's, run map included.
TEST(SoftStretch, UnscaledDrawIsThePointBlit) {
    // A fixed seed keeps the random source the same on every run.
    std::mt19937 rng(7);
    // Each of modes 0 to 3 at strength 128; other modes are not compared here.
    for (int mode : {0, 1, 2, 3}) {
        softtest::ResetDrawState(64, 24);
        softtest::SetBlend(mode, 128);
        Image a = softtest::MakeImage(MemImgFormatRgb565, 64, 24);
        Image b = softtest::MakeImage(MemImgFormatRgb565, 64, 24);
        // Key 0x1234 is given to both MakeImage and Randomise.
        Image src = softtest::MakeImage(MemImgFormatRgb565, 40, 20, Kind::Direct, 0x1234);
        softtest::Randomise(src.get(), rng, 0x1234);
        softtest::Fill(a.get(), 0x5555);
        softtest::Fill(b.get(), 0x5555);
        // A 40 x 20 rectangle at (10, 0) is the source's own size, so the stretch must match
        // MemImgBlitAt at (10, 0) with the same flag 1.
        const LONG rect[4] = {10, 0, 50, 20};
        MemImgBlitStretched(a.get(), src.get(), rect, 1, nullptr);
        MemImgBlitAt(b.get(), src.get(), 10, 0, 1, nullptr);
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 64; ++x) {
                // Every pixel of both targets is compared, including those outside the drawn
                // rectangle.
                ASSERT_EQ(ref::ReadPixel(a.get(), x, y), ref::ReadPixel(b.get(), x, y));
            }
        }
    }
}

}  // namespace
