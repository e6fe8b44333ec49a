// Exact pixels of the point blit: one pixel through every mode on both formats, the pair
// leaves, the alpha x transparency-flag matrix, and the frame's guards.
#include <gtest/gtest.h>

#include <climits>

#include "blit_test_support.h"
#include "engine/softrender/blit_at.h"
#include "engine/softrender/stretch_blit.h"

namespace {

// Blend tables are built once per suite; SetUp restores mode 0, P 255, white tint and the default
// draw area before each test, because the tests below change the global DrawSettings.
class PointBlitPixels : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BuildSoftBlendTables(); }
    void SetUp() override { SetDrawState(0, 255); }
};

// Draws a 1x1 source pixel over a 1x1 destination pixel and returns the destination.
DWORD BlitOne(int format, Src kind, DWORD source, DWORD dest, int flag, bool runMap = false,
              DWORD key = 0x00123456) {
    // With runMap the source gets the extra argument 1 and its side buffers are built, so flag 1
    // can take the run-map path; a 1x1 source at 0,0 is wholly visible. The default key equals
    // none of the source values passed in this file, so no pixel is skipped by key.
    ScopedImage s(format, kind, 1, 1, key, runMap ? 1 : 0);
    ScopedImage d(format, Src::Direct, 1, 1);
    s.Set(0, 0, source);
    d.Set(0, 0, dest);
    if (runMap) BuildMemImgSideBuffers(s.get());
    MemImgBlitAt(d.get(), s.get(), 0, 0, flag, nullptr);
    // Returns the destination pixel's bytesPerPixel bytes through At.
    return d.At(0, 0);
}

struct ModeCase {
    int mode, p;
    DWORD expect;
};

TEST_F(PointBlitPixels, XrgbOnePixelThroughEveryMode) {
    // Worked case for mode 1 P 128: each low byte is the truncated average, (0x7A + 0x05) / 2 =
    // 0x3F, (0x26 + 0xBB) / 2 = 0x70, (0x9F + 0xFC) / 2 = 0xCD, while the fourth byte comes out
    // 00; at P 100 the destination's D2 stays.
    const DWORD s = 0x0E7A269F, d = 0xD205BBFC;
    // In modes 1, 2 and 3, P 0 leaves the destination as it was and mode 1 P 255 gives the source
    // exactly; mode 3 P 255 subtracts, clamping at 0 (0xBB - 0x26 = 0x95, 0x05 - 0x7A gives 0),
    // mode 2 P 255 adds, clamping at FF (0x9F + 0xFC gives FF); modes 5 and 12 at P 100 leave the
    // destination.
    const ModeCase cases[] = {
        {0, 0, 0x0E7A269F},    {1, 255, 0x0E7A269F},  {1, 100, 0xD23280D7}, {1, 128, 0x003F70CD},
        {1, 0, 0xD205BBFC},    {2, 255, 0x007EE1FF},  {2, 100, 0x0033C9FF}, {2, 0, 0xD205BBFC},
        {3, 255, 0x0000955D},  {3, 100, 0x0000ADBE},  {3, 0, 0xD205BBFC},   {4, 0, 0xD2021B9C},
        {10, 100, 0xD237C6BF}, {11, 100, 0xD2037CD6}, {5, 100, 0xD205BBFC}, {12, 100, 0xD205BBFC},
    };
    for (const ModeCase& c : cases) {
        SetDrawState(c.mode, c.p);
        // Flag 0 and no run map, so every case takes the general path.
        EXPECT_EQ(BlitOne(1, Src::Direct, s, d, 0), c.expect) << "mode " << c.mode << " P " << c.p;
    }
    // The run-map path halves with step() on three bytes and keeps the fourth byte.
    SetDrawState(1, 128);
    // Compare with the table's 0x003F70CD for the same mode and P on the general path: same low
    // three bytes, but the fourth byte keeps the destination's D2.
    EXPECT_EQ(BlitOne(1, Src::Direct, s, d, 1, true), 0xD23F70CDu);
}

TEST_F(PointBlitPixels, Rgb565OnePixelThroughEveryMode) {
    // Worked: mode 1 P 128 gives the truncated average per channel, (20 + 9) / 2 = 14, (45 + 50) /
    // 2 = 47, (7 + 28) / 2 = 17; mode 2 P 255 clamps green 95 to 63 and blue 35 to 31.
    const DWORD s = Rgb565(20, 45, 7), d = Rgb565(9, 50, 28);
    const ModeCase cases[] = {
        {0, 0, Rgb565(20, 45, 7)},
        {1, 255, Rgb565(20, 45, 7)},
        {1, 100, Rgb565(13, 48, 19)},
        {1, 128, Rgb565(14, 47, 17)},
        {1, 0, d},
        {2, 100, Rgb565(15, 63, 30)},
        {2, 255, Rgb565(29, 63, 31)},
        {2, 0, d},
        {3, 100, Rgb565(3, 34, 26)},
        {3, 255, Rgb565(0, 6, 21)},
        {3, 0, d},
        {4, 0, Rgb565(5, 35, 6)},
        {10, 100, Rgb565(9, 38, 27)},
        {11, 100, Rgb565(8, 45, 20)},
        {7, 100, d},
    };
    // Mode 7 at P 100 leaves the destination unchanged, as modes 5 and 12 do in the XRGB table.
    for (const ModeCase& c : cases) {
        SetDrawState(c.mode, c.p);
        EXPECT_EQ(BlitOne(0, Src::Direct, s, d, 0), c.expect) << "mode " << c.mode << " P " << c.p;
    }
}

TEST_F(PointBlitPixels, Rgb565AddAndSubtractPairs) {
    struct PairCase {
        int mode;
        DWORD src[3], dst[3], expect[3];
        int width;
    };
    // With width 2 or 3, neighbouring pixels pass through the paired form, e.g. red 20 + 20 clamps
    // to 31 in the first case; array entries past width stay zero and are never read.
    const PairCase cases[] = {
        {2,
         {Rgb565(20, 0, 0), Rgb565(0, 0, 3)},
         {Rgb565(20, 0, 0), Rgb565(0, 0, 2)},
         {Rgb565(31, 0, 0), Rgb565(0, 0, 5)},
         2},
        {2, {0, Rgb565(0, 0, 3)}, {0, Rgb565(0, 0, 2)}, {0, Rgb565(0, 0, 4)}, 2},
        {3,
         {Rgb565(21, 0, 0), Rgb565(0, 0, 3), Rgb565(0, 0, 3)},
         {Rgb565(20, 0, 0), Rgb565(0, 0, 9), Rgb565(0, 0, 9)},
         {Rgb565(1, 0, 0), Rgb565(1, 0, 7), Rgb565(1, 0, 6)},
         3},
        // A row of width 1 takes the single-pixel form only.
        {2, {Rgb565(0, 0, 3)}, {Rgb565(0, 0, 2)}, {Rgb565(0, 0, 5)}, 1},
    };
    for (const PairCase& c : cases) {
        SetDrawState(c.mode, 255);
        // The key 0xFFFF equals none of the source pixels, so every pixel is drawn.
        ScopedImage s(0, Src::Direct, c.width, 1, 0xFFFF), d(0, Src::Direct, c.width, 1);
        for (int i = 0; i < c.width; ++i) {
            s.Set(i, 0, c.src[i]);
            d.Set(i, 0, c.dst[i]);
        }
        MemImgBlitAt(d.get(), s.get(), 0, 0, 0, nullptr);
        for (int i = 0; i < c.width; ++i)
            EXPECT_EQ(d.At(i, 0), c.expect[i]) << "pixel " << i;
    }
}

TEST_F(PointBlitPixels, Rgb565PairWithOneKeyPixelWritesTheOtherAlone) {
    // Pixel 0 equals the key and flag 1 is set, so it is skipped and its destination stays (2, 2,
    // 2); pixel 1 is drawn with green 21 + 11 and blue 3 + 29 both clamped to 31. The source has
    // no run map, so the general path runs.
    SetDrawState(2, 255);
    const DWORD key = Rgb565(1, 1, 1);
    ScopedImage s(0, Src::Direct, 2, 1, key), d(0, Src::Direct, 2, 1);
    s.Set(0, 0, key);
    s.Set(1, 0, Rgb565(10, 21, 3));
    d.Set(0, 0, Rgb565(2, 2, 2));
    d.Set(1, 0, Rgb565(5, 11, 29));
    MemImgBlitAt(d.get(), s.get(), 0, 0, 1, nullptr);
    EXPECT_EQ(d.At(0, 0), Rgb565(2, 2, 2));
    EXPECT_EQ(d.At(1, 0), Rgb565(14, 31, 31));  // without keep
}

// One matrix row: blend mode, parameter, source alpha, transparency flag and the expected
// destination.
struct MatrixCase {
    int mode, p, alpha, flag;
    DWORD expect;
};

// XRGB8888 source colour 7A 26 9F with alpha in the fourth byte over D2 05 BB FC.
TEST_F(PointBlitPixels, XrgbAlphaByFlagMatrix) {
    // With flag 0, mode 0 copies the whole source, alpha byte included, whatever the alpha; with
    // flag 1, alpha 0 leaves the destination, 255 copies, and 128 gives 0xD23F70CD, the mode 1 P
    // 128 run-map value. Mode 4 clears the colour bytes at alpha 0 under both flags; modes 2, 3,
    // 10 and 11 at alpha 0 with flag 1 leave the destination.
    const DWORD d = 0xD205BBFC;
    const MatrixCase cases[] = {
        {0, 0, 0, 0, 0x007A269F},
        {0, 0, 128, 0, 0x807A269F},
        {0, 0, 255, 0, 0xFF7A269F},
        {0, 0, 0, 1, d},
        {0, 0, 128, 1, 0xD23F70CD},
        {0, 0, 255, 1, 0xFF7A269F},
        {1, 100, 0, 0, d},
        {1, 100, 128, 0, 0xD21B9DE9},
        {1, 100, 255, 0, 0xD23281D7},
        {1, 100, 0, 1, d},
        {1, 100, 128, 1, 0xD21B9DE9},
        {1, 100, 255, 1, 0xD23280D7},
        {4, 0, 0, 0, 0xD2000000},
        {4, 0, 128, 0, 0xD2010D4E},
        {4, 0, 255, 0, 0xD2021B9B},
        {4, 0, 0, 1, 0xD2000000},
        {4, 0, 128, 1, 0xD2010D4E},
        {4, 0, 255, 1, 0xD2021B9C},
        {2, 255, 0, 1, d},
        {3, 255, 0, 1, d},
        {10, 100, 0, 1, d},
        {11, 100, 0, 1, d},
    };
    for (const MatrixCase& c : cases) {
        SetDrawState(c.mode, c.p);
        // For format 1 the alpha goes in the fourth byte.
        const DWORD s = 0x007A269F | DWORD(c.alpha) << 24;
        // BlitOne is called without a run map, so flag 1 here stays on the general path.
        EXPECT_EQ(BlitOne(1, Src::Alpha, s, d, c.flag), c.expect)
            << "mode " << c.mode << " alpha " << c.alpha << " flag " << c.flag;
    }
}

// RGB565 source (20, 45, 7) with alpha in bits 16-23 over (9, 50, 28).
TEST_F(PointBlitPixels, Rgb565AlphaByFlagMatrix) {
    // For format 0 the alpha sits in bits 16-23, above the 16 colour bits; as in the XRGB matrix,
    // mode 0 with flag 0 gives the source colour whatever the alpha, flag 1 with alpha 0 leaves
    // the destination, and mode 4 at alpha 0 gives 0 under both flags.
    const DWORD d = Rgb565(9, 50, 28);
    const DWORD s = Rgb565(20, 45, 7);
    const MatrixCase cases[] = {
        {0, 0, 0, 0, s},    {0, 0, 128, 0, s},        {0, 0, 255, 0, s},
        {0, 0, 0, 1, d},    {0, 0, 128, 1, 0x75F1},   {0, 0, 255, 1, s},
        {1, 100, 0, 0, d},  {1, 100, 128, 0, 0x5E37}, {1, 100, 255, 0, 0x6E13},
        {1, 100, 0, 1, d},  {1, 100, 128, 1, 0x5E37}, {1, 100, 255, 1, 0x6E34},
        {4, 0, 0, 0, 0},    {4, 0, 128, 0, 0x1223},   {4, 0, 255, 0, 0x2C66},
        {4, 0, 0, 1, 0},    {4, 0, 128, 1, 0x1223},   {4, 0, 255, 1, 0x2C66},
        {10, 100, 0, 1, d}, {11, 100, 0, 1, d},       {2, 100, 0, 1, d},
    };
    for (const MatrixCase& c : cases) {
        SetDrawState(c.mode, c.p);
        EXPECT_EQ(BlitOne(0, Src::Alpha, s | DWORD(c.alpha) << 16, d, c.flag), c.expect)
            << "mode " << c.mode << " alpha " << c.alpha << " flag " << c.flag;
    }
}

// Green 63 at P 100 over black: 63 x 100 / 255 is about 24.7; the untinted general path gives 25,
// while the run-map path and the general path with red tint 254 both give 24.
TEST_F(PointBlitPixels, Rgb565AlphaBlendFamiliesRoundDifferently) {
    const DWORD s = Rgb565(0, 63, 0);
    SetDrawState(1, 100);
    EXPECT_EQ(BlitOne(0, Src::Direct, s, 0, 0), Rgb565(0, 25, 0));  // BlendTable6 slice 25
    EXPECT_EQ(BlitOne(0, Src::Direct, s, 0, 1, true), Rgb565(0, 24, 0));
    SetDrawState(1, 100, 254, 255, 255);
    EXPECT_EQ(BlitOne(0, Src::Direct, s, 0, 0), Rgb565(0, 24, 0));
}

// Source green 1 with alpha 254 at mode 11 P 254 over green 33: untinted the result keeps green 1,
// with red tint 254 it drops to 0; the two calls differ only in the tint.
TEST_F(PointBlitPixels, Rgb565MultiplyBlendGreenKeepsFractionBits) {
    const DWORD s = Rgb565(0, 1, 0) | 254u << 16;
    SetDrawState(11, 254);
    EXPECT_EQ(BlitOne(0, Src::Alpha, s, Rgb565(0, 33, 0), 0), Rgb565(0, 1, 0));
    SetDrawState(11, 254, 254, 255, 255);
    EXPECT_EQ(BlitOne(0, Src::Alpha, s, Rgb565(0, 33, 0), 0), Rgb565(0, 0, 0));
}

// Mode 4, flag 1, and a source 0x00FFFF with nothing in bits 16-31, so alpha 0 in both formats:
// the general path zeroes the colour, keeping only format 1's fourth byte D2, while the run-map
// path leaves the destination untouched.
TEST_F(PointBlitPixels, MultiplyOfZeroAlphaDiffersBetweenPaths) {
    for (int format : {0, 1}) {
        SetDrawState(4, 0);
        const DWORD d = format == 0 ? Rgb565(9, 50, 28) : 0xD205BBFC;
        const DWORD zeroed = format == 0 ? 0 : 0xD2000000;
        EXPECT_EQ(BlitOne(format, Src::Alpha, 0x00FFFF, d, 1), zeroed) << format;
        EXPECT_EQ(BlitOne(format, Src::Alpha, 0x00FFFF, d, 1, true), d) << format;
    }
}

// With alpha 0 and flag 0, mode 0 copies the source under a white tint, but the same pixel leaves
// the destination once the blue tint is 254.
TEST_F(PointBlitPixels, CopyOfZeroAlphaWithAndWithoutTint) {
    const DWORD s = Rgb565(20, 45, 7);  // alpha 0
    const DWORD d = Rgb565(9, 50, 28);
    SetDrawState(0, 0);
    EXPECT_EQ(BlitOne(0, Src::Alpha, s, d, 0), s);
    SetDrawState(0, 0, 255, 255, 254);
    EXPECT_EQ(BlitOne(0, Src::Alpha, s, d, 0), d);
}

// Key 0x1FF has low byte FF, the same as index 255. Without a graph flag 1 skips the pixel; with a
// graph it is drawn. The destination starts at 0 and palette entry 255 is nonzero, so EXPECT_NE
// sees the write; the second blit lands on the first's result.
TEST_F(PointBlitPixels, PalettedKeyAbove255MatchesOnlyInLowByteKernels) {
    for (int format : {0, 1}) {
        ScopedImage s(format, Src::Paletted, 1, 1, 0x1FF);
        s.Set(0, 0, 255);
        s.SetPalette(255, format == 0 ? 0x1234 : 0x123456);
        ScopedImage graph(2, Src::Direct, 1, 1);
        graph.Set(0, 0, 255);
        SetupBlendGraphRamp(0, 0);  // every weight 255
        SetDrawState(0, 0);
        ScopedImage d(format, Src::Direct, 1, 1);
        d.Set(0, 0, 0);
        MemImgBlitAt(d.get(), s.get(), 0, 0, 1, nullptr);
        EXPECT_EQ(d.At(0, 0), 0u) << "copy skips index 255";
        MemImgBlitAt(d.get(), s.get(), 0, 0, 1, graph.get());
        EXPECT_NE(d.At(0, 0), 0u) << "copy with blend graph draws it";
    }
}

// Mode 1 P 128 over black with flag 0; each result is the colour of the palette block entry at the
// pixel's index, passed through PackedHalveXrgb with 0.
TEST_F(PointBlitPixels, PalettedSourceReadsItsPaletteBlock) {
    // Entries above the imported count are read from the palette block as they are.
    ScopedImage s(1, Src::Paletted, 2, 1, 0);
    s.Set(0, 0, 3);
    s.Set(1, 0, 200);
    s.SetPalette(3, 0x00ABCDEF);
    s.SetPalette(200, 0x00102030);
    ScopedImage d(1, Src::Direct, 2, 1);
    SetDrawState(1, 128);
    d.Set(0, 0, 0);
    d.Set(1, 0, 0);
    MemImgBlitAt(d.get(), s.get(), 0, 0, 0, nullptr);
    EXPECT_EQ(d.At(0, 0), PackedHalveXrgb(0x00ABCDEF, 0));
    EXPECT_EQ(d.At(1, 0), PackedHalveXrgb(0x00102030, 0));
}

// --- The frame's guards and clipping.

class PointBlitFrame : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BuildSoftBlendTables(); }
    // Each test starts from a black 8 x 6 destination and a 4 x 3 source of 0x00FFFFFF, so a
    // written pixel is exactly one that turns nonzero; mode 0 with flag 0 copies every visible
    // pixel.
    void SetUp() override {
        SetDrawState(0, 255);
        FillMemImgRaw(dest.get(), nullptr, 0);
        FillMemImgRaw(src.get(), nullptr, 0xFFFFFF);
    }
    // Counts nonzero destination pixels; 0 means the blit wrote nothing.
    int CountWritten() const {
        int n = 0;
        for (int y = 0; y < dest.img.height; ++y) {
            for (int x = 0; x < dest.img.width; ++x)
                n += dest.At(x, y) != 0;
        }
        return n;
    }
    ScopedImage dest{1, Src::Direct, 8, 6};
    ScopedImage src{1, Src::Direct, 4, 3};
};

// Each call pairs a valid image with one the blit must refuse: an RGB565 source on the XRGB
// destination, paletted and alpha destinations, a format-2 source, then a released image as source
// and as destination; the destination must stay black.
TEST_F(PointBlitFrame, RefusedImagesLeaveTheDestinationUnchanged) {
    ScopedImage other(0, Src::Direct, 4, 3), palDest(1, Src::Paletted, 8, 6),
        alphaDest(1, Src::Alpha, 8, 6), channel(2, Src::Direct, 4, 3);
    MemImgBlitAt(dest.get(), other.get(), 0, 0, 0, nullptr);
    MemImgBlitAt(palDest.get(), src.get(), 0, 0, 0, nullptr);
    MemImgBlitAt(alphaDest.get(), src.get(), 0, 0, 0, nullptr);
    MemImgBlitAt(dest.get(), channel.get(), 0, 0, 0, nullptr);
    EXPECT_EQ(CountWritten(), 0);
    MEMIMG released{};
    // Setup must succeed first, so the image is one that was set up and then released.
    ASSERT_EQ(SetupMemImg(&released, 4, 3, -1, 0, 1, 0, 0, 0, nullptr), 0);
    ReleaseMemImg(&released);
    MemImgBlitAt(dest.get(), &released, 0, 0, 0, nullptr);
    MemImgBlitAt(&released, src.get(), 0, 0, 0, nullptr);
    EXPECT_EQ(CountWritten(), 0);
}

TEST_F(PointBlitFrame, ClipsToTheDrawAreaAndToTheDestination) {
    // Area {2, 1, 5, 6} as left, top, right, bottom overlaps the source at 0,0 in columns 2-3 and
    // rows 1-2, hence 2 x 2.
    SetDrawState(0, 0, 255, 255, 255, RECT{2, 1, 5, 6});
    MemImgBlitAt(dest.get(), src.get(), 0, 0, 0, nullptr);
    EXPECT_EQ(CountWritten(), 2 * 2);
    // A draw area larger than the destination is cut to the destination.
    FillMemImgRaw(dest.get(), nullptr, 0);
    SetDrawState(0, 0, 255, 255, 255, RECT{-100, -100, 1000, 1000});
    // At 6,4 the 4 x 3 source covers columns 6-9 and rows 4-6; the 8 x 6 destination keeps columns
    // 6-7 and rows 4-5.
    MemImgBlitAt(dest.get(), src.get(), 6, 4, 0, nullptr);
    EXPECT_EQ(CountWritten(), 2 * 2);
    // Positions near the ends of the int range do not wrap around.
    FillMemImgRaw(dest.get(), nullptr, 0);
    // Adding the width 4 to INT_MAX - 1 would exceed int, so these positions catch wrap-around;
    // neither call may write.
    MemImgBlitAt(dest.get(), src.get(), INT_MAX - 1, INT_MAX - 1, 0, nullptr);
    MemImgBlitAt(dest.get(), src.get(), INT_MIN, INT_MIN, 0, nullptr);
    EXPECT_EQ(CountWritten(), 0);
}

TEST_F(PointBlitFrame, EmptyDrawAreaDrawsNothing) {
    DrawSettings.drawAreaEmpty = 1;
    MemImgBlitAt(dest.get(), src.get(), 1, 1, 0, nullptr);
    // Cleared before the checks, so the next blit and later tests see a normal area; at 1,1 the
    // whole 4 x 3 source then fits, giving 12 pixels.
    DrawSettings.drawAreaEmpty = 0;
    EXPECT_EQ(CountWritten(), 0);
    MemImgBlitAt(dest.get(), src.get(), 1, 1, 0, nullptr);
    EXPECT_EQ(CountWritten(), 4 * 3);
}

// Each pixel of the own-base tests tells where it lay: row y + 1 in the high word, column
// x + 1 in the low word (no pixel is 0, the key).
DWORD PositionValue(int x, int y) {
    // E.g. (2, 3) gives 0x40003.
    return DWORD(0x10000 * (y + 1) + x + 1);
}

void FillWithPositions(ScopedImage& image) {
    for (int y = 0; y < image.get()->height; ++y) {
        for (int x = 0; x < image.get()->width; ++x)
            image.Set(x, y, PositionValue(x, y));
    }
}

// A view of the destination's own base drawn onto it, shifted: every pixel gets the one
// that lay at (x - dx, y - dy) before the draw, for plain copies (rows in bulk) and for
// keyed copies (pixel by pixel; no pixel holds the key 0) alike.
TEST_F(PointBlitFrame, ViewDrawnOntoItsOwnBaseReadsTheOriginalPixels) {
    struct Shift {
        int dx, dy;
    };
    for (int flag : {0, 1}) {
        for (Shift shift : {Shift{1, 0}, Shift{0, 1}, Shift{2, 2}, Shift{0, -1}, Shift{-1, -2}}) {
            ScopedImage image(1, Src::Direct, 8, 6);
            FillWithPositions(image);
            // The view covers the part that stays inside the image after the shift.
            const int vx = std::max(0, -shift.dx), vy = std::max(0, -shift.dy);
            const int vw = 8 - std::abs(shift.dx), vh = 6 - std::abs(shift.dy);
            MEMIMG view{};
            MakeSubMemImg(&view, image.get(), vx, vy, vw, vh);
            MemImgBlitAt(image.get(), &view, vx + shift.dx, vy + shift.dy, flag, nullptr);
            ReleaseMemImg(&view);
            for (int y = 0; y < 6; ++y) {
                for (int x = 0; x < 8; ++x) {
                    const int fx = x - shift.dx, fy = y - shift.dy;
                    // A pixel changes only when its source position lies inside the view; others
                    // keep their own position value.
                    const bool moved = fx >= vx && fx < vx + vw && fy >= vy && fy < vy + vh;
                    EXPECT_EQ(image.At(x, y), moved ? PositionValue(fx, fy) : PositionValue(x, y))
                        << "shift " << shift.dx << "," << shift.dy << " at " << x << "," << y
                        << " flag " << flag;
                }
            }
        }
    }
}

// A view stretched onto its own base, overlapping the rows and columns it reads: every
// pixel shows the texel that lay under it before the draw. Doubling makes texel i / 2 the
// one shown by pixel i of the stretched side.
TEST_F(PointBlitFrame, ViewStretchedOntoItsOwnBaseReadsTheOriginalPixels) {
    struct Case {
        RECT view;    // part of the image drawn
        RECT target;  // where it is stretched to, twice as wide or high (or both)
    };
    const Case cases[] = {
        {{0, 0, 8, 3}, {0, 0, 8, 6}},  // rows doubled in bulk
        {{0, 0, 4, 3}, {1, 1, 9, 4}},  // columns doubled, shifted down and right
        {{2, 1, 6, 4}, {0, 0, 8, 6}},  // both doubled over the view itself
    };
    for (const Case& c : cases) {
        ScopedImage image(1, Src::Direct, 8, 6);
        FillWithPositions(image);
        const int vw = c.view.right - c.view.left, vh = c.view.bottom - c.view.top;
        const int tw = c.target.right - c.target.left, th = c.target.bottom - c.target.top;
        MEMIMG view{};
        MakeSubMemImg(&view, image.get(), c.view.left, c.view.top, vw, vh);
        const LONG rect[4] = {c.target.left, c.target.top, c.target.right, c.target.bottom};
        // The rectangle is left, top, right, bottom, drawn with flag 0 and no graph.
        MemImgBlitStretched(image.get(), &view, rect, 0, nullptr);
        ReleaseMemImg(&view);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool inside = x >= c.target.left && x < c.target.right && y >= c.target.top &&
                                    y < c.target.bottom;
                // Worked, second case: view 4 x 3 stretched to 8 x 3 at 1,1; pixel x 5 maps to (5
                // - 1) x 4 / 8 = 2, so it must show the old column 2.
                const int fx = c.view.left + (x - c.target.left) * vw / tw;
                const int fy = c.view.top + (y - c.target.top) * vh / th;
                EXPECT_EQ(image.At(x, y), inside ? PositionValue(fx, fy) : PositionValue(x, y))
                    << "target " << c.target.left << "," << c.target.top << " at " << x << "," << y;
            }
        }
    }
}

// At -3,-1 only source column 3, rows 1-2, lands on the destination, at (0, 0) and (0, 1). The
// graph is 0 except at its (3, 1), so only (0, 0) gets weight, and only if the graph is offset
// like the source; source (3, 1) holds 0x10 + 3 + 1 = 0x14.
TEST_F(PointBlitFrame, ClippedSourceAndBlendGraphStartAtTheSameOffset) {
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x)
            src.Set(x, y, DWORD(0x10 * y + x + 1));
    }
    ScopedImage graph(2, Src::Direct, 4, 3);
    FillMemImgRaw(graph.get(), nullptr, 0);
    graph.Set(3, 1, 255);
    SetupBlendGraphRamp(128, 255);  // weight = graph value
    MemImgBlitAt(dest.get(), src.get(), -3, -1, 0, graph.get());
    EXPECT_EQ(CountWritten(), 1);
    EXPECT_EQ(dest.At(0, 0), DWORD(Step(0, 0x14, 255)));  // source (3, 1)
}

// The 3 x 3 graph is one column short of the 4 x 3 source, so nothing is drawn even with every
// weight 255.
TEST_F(PointBlitFrame, BlendGraphSmallerThanTheSourceIsRefused) {
    ScopedImage graph(2, Src::Direct, 3, 3);
    FillMemImgRaw(graph.get(), nullptr, 255);
    SetupBlendGraphRamp(0, 0);
    MemImgBlitAt(dest.get(), src.get(), 0, 0, 0, graph.get());
    EXPECT_EQ(CountWritten(), 0);
}

TEST_F(PointBlitFrame, RunMapTakenOnlyForWholeVisibleSourceAndFlagOne) {
    // The map marks every pixel opaque while the pixels equal the key: the run-map path draws
    // them, the general path skips them.
    ScopedImage keyed(1, Src::Direct, 4, 3, 0x00FFFFFF, 1);
    FillMemImgRaw(keyed.get(), nullptr, 0);
    ASSERT_EQ(BuildMemImgSideBuffers(keyed.get()), 0);
    // The pixels now equal the key but the map is not rebuilt, so map and pixels disagree.
    FillMemImgRaw(keyed.get(), nullptr, 0x00FFFFFF);
    // Flag 1 at 0,0 with the whole 4 x 3 source visible: all 12 pixels are drawn from the map.
    MemImgBlitAt(dest.get(), keyed.get(), 0, 0, 1, nullptr);
    EXPECT_EQ(CountWritten(), 12);
    FillMemImgRaw(dest.get(), nullptr, 0);
    MemImgBlitAt(dest.get(), keyed.get(), 0, 0, 2, nullptr);
    EXPECT_EQ(CountWritten(), 0) << "flag 2 is set but never selects the run map";
    // At -1 one column is clipped off, so the general path skips every key pixel; the destination
    // was cleared before the flag-2 blit and still holds 0.
    MemImgBlitAt(dest.get(), keyed.get(), -1, 0, 1, nullptr);
    EXPECT_EQ(CountWritten(), 0) << "clipped: general path";
    // A part view of the image does not walk the whole image's map.
    MEMIMG part{};
    // A 2 x 2 view starting at 1,1 of the keyed image.
    MakeSubMemImg(&part, keyed.get(), 1, 1, 2, 2);
    MemImgBlitAt(dest.get(), &part, 0, 0, 1, nullptr);
    EXPECT_EQ(CountWritten(), 0);
    ReleaseMemImg(&part);
}

void ExpectRunBytes(ScopedImage& img, std::vector<BYTE> expect) {
    // Copies as many leading bytes of the base's run map as the expected list holds, so only those
    // are checked.
    const std::vector<BYTE> got(img->base->runMap, img->base->runMap + expect.size());
    EXPECT_EQ(got, expect);
}

TEST(MemImgRunMapBuild, RunsOfAtMost64AndRowEnds) {
    // One row of 73: 70 pixels equal to the key 0xFFFF, then 3 others; the four expected bytes are
    // compared as they are and the map must be marked valid.
    ScopedImage img(1, Src::Direct, 73, 1, 0xFFFF, 1);
    for (int x = 0; x < 70; ++x)
        img.Set(x, 0, 0xFFFF);
    for (int x = 70; x < 73; ++x)
        img.Set(x, 0, 0x123);
    ASSERT_EQ(BuildMemImgSideBuffers(img.get()), 0);
    ExpectRunBytes(img, {0x3F, 0x05, 0x42, 0xC0});
    EXPECT_EQ(img->base->runMapValid, 1);
}

TEST(MemImgRunMapBuild, AlphaKindsAndPremultipliedPlane) {
    // One pixel each with alpha 0, 128 and 255; pixel 1's premultiplied entry lies at byte offset
    // 4, and each channel is scaled by 128 out of 255 with the fraction dropped, 31 to 15 and 63
    // to 31, with alpha 128 kept.
    ScopedImage img(0, Src::Alpha, 3, 1, 0, 1);
    img.Set(0, 0, Rgb565(31, 63, 31));               // alpha 0
    img.Set(1, 0, Rgb565(31, 63, 31) | 128u << 16);  // semi
    img.Set(2, 0, Rgb565(31, 63, 31) | 255u << 16);  // opaque
    ASSERT_EQ(BuildMemImgSideBuffers(img.get()), 0);
    ExpectRunBytes(img, {0x00, 0x80, 0x40, 0xC0});
    EXPECT_EQ(img->base->premultipliedValid, 1);
    DWORD p;
    std::memcpy(&p, img->premultiplied + 4, 4);
    EXPECT_EQ(p, Rgb565(15, 31, 15) | 128u << 16);
}

}  // namespace
