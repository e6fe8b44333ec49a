// MEMIMG pixel formats, imports from base images and rectangle copies.
#include <gtest/gtest.h>

#include <climits>

#include "blit_test_support.h"
#include "engine/images/base_image.h"

namespace {

// Expected description of one MemImgPixelFormat record, keyed by the (format, alpha, paletted)
// triple in its first three fields.
struct FormatCase {
    int format, alpha, paletted;
    int bits, bytes;
    DWORD red, green, blue, alphaMask;
};

// Each listed triple must map to a record whose depth and masks match its row. A paletted triple
// gives 8 bits and 1 byte but keeps the masks of its format, e.g. (0, 0, 1) still reports the
// RGB565 masks.
TEST(MemImgPixelFormatTest, TenStaticRecords) {
    const FormatCase cases[] = {
        {0, 0, 0, 16, 2, 0xF800, 0x07E0, 0x1F, 0},
        {0, 0, 1, 8, 1, 0xF800, 0x07E0, 0x1F, 0},
        {0, 1, 0, 32, 4, 0xF800, 0x07E0, 0x1F, 0xFF0000},
        {1, 0, 0, 32, 4, 0xFF0000, 0xFF00, 0xFF, 0},
        {1, 1, 0, 32, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
        {1, 1, 1, 8, 1, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
        {2, 1, 1, 8, 1, 0xFF, 0xFF, 0xFF, 0xFF},
        {3, 0, 0, 16, 2, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
    };
    for (const FormatCase& c : cases) {
        const PixelFormat* f = MemImgPixelFormat(c.format, c.alpha, c.paletted);
        ASSERT_NE(f, nullptr);
        // Two lookups of the same triple must return the same pointer, so records can be compared
        // by address.
        EXPECT_EQ(f, MemImgPixelFormat(c.format, c.alpha, c.paletted)) << "one record";
        EXPECT_EQ(f->bitsPerPixel, c.bits) << c.format << c.alpha << c.paletted;
        EXPECT_EQ(f->bytesPerPixel, c.bytes);
        EXPECT_EQ(f->redMask, c.red);
        EXPECT_EQ(f->greenMask, c.green);
        EXPECT_EQ(f->blueMask, c.blue);
        EXPECT_EQ(f->alphaMask, c.alphaMask);
    }
    EXPECT_EQ(MemImgPixelFormat(2, 0, 0)->unusedMask, 0u);
    // Formats 4 and -1 lie outside 0 to 3 and both yield nullptr, so the lookup is bounded at both
    // ends rather than clamped.
    EXPECT_EQ(MemImgPixelFormat(4, 0, 0), nullptr);
    EXPECT_EQ(MemImgPixelFormat(-1, 0, 0), nullptr);
}

// Owns an XRGB8 base image for one test; the destructor releases it, so an ASSERT that returns
// early still frees it.
struct XrgbBase {
    BaseImage img{};
    XrgbBase(int w, int h) { CreateXrgb8BaseImage(w, h, &img); }
    ~XrgbBase() { ReleaseBaseImage(&img); }
    // Writes through memcpy at byte offset y * pitch + 4 * x, so (2, 1) lands at pitch + 8
    // whatever the row padding.
    void Set(int x, int y, DWORD v) { std::memcpy(img.pixels + y * img.pitch + 4 * x, &v, 4); }
};

// The first 70 of 73 pixels hold 0x0000FFFF, the value given to ScopedImage after the size.
// DecodeRunMap reads the kind from the top two bits and the length minus one from the low six:
// 0x3F and 0x05 skip 64 + 6 = 70 pixels, 0x42 draws 3 pixels of kind 1 and 0xC0 ends the row.
TEST(MemImgImport, WholeImageBuildsTheRunMap) {
    XrgbBase src(73, 1);
    for (int x = 0; x < 73; ++x)
        src.Set(x, 0, x < 70 ? 0x0000FFFF : 0x00102030);
    ScopedImage img(1, Src::Direct, 73, 1, 0xFFFF, 1);
    ASSERT_EQ(ImportBaseImageIntoMemImg(&src.img, nullptr, img.get(), 0, 0, 73, 1, 0, 0, 0), 0);
    // The last pixel shows the XRGB value reaching format 1 unchanged.
    EXPECT_EQ(img.At(72, 0), 0x00102030u);
    ASSERT_EQ(img->base->runMapValid, 1);
    const BYTE* m = img->base->runMap;
    EXPECT_EQ(std::vector<BYTE>(m, m + 4), (std::vector<BYTE>{0x3F, 0x05, 0x42, 0xC0}));
}

// A partial import must invalidate the run map and the premultiplied plane instead of rebuilding
// them from part of the image.
TEST(MemImgImport, PartialImportClearsAndBuildsNoSideBuffers) {
    XrgbBase src(8, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            src.Set(x, y, 0x00FF0000);
    }
    ScopedImage img(1, Src::Alpha, 8, 8, 0, 1);
    // Both flags are forced on first, so the checks below pass only if the import clears them.
    img->base->runMapValid = img->base->premultipliedValid = 1;
    ASSERT_EQ(ImportBaseImageIntoMemImg(&src.img, nullptr, img.get(), 0, 0, 4, 8, 0, 0, 0), 0);
    EXPECT_EQ(img->base->runMapValid, 0);
    EXPECT_EQ(img->base->premultipliedValid, 0);
}

TEST(MemImgImport, ConvertsToRgb565AndClipsToBothImages) {
    XrgbBase src(4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            src.Set(x, y, 0x00F8FC08);  // (31, 63, 1) in RGB565
    }
    ScopedImage img(0, Src::Direct, 3, 3);
    // Zeroing the destination first makes pixels the clipped import skipped recognisable.
    FillMemImgRaw(img.get(), nullptr, 0);
    // Asks for more than either image holds, and from outside the source.
    ASSERT_EQ(ImportBaseImageIntoMemImg(&src.img, nullptr, img.get(), -1, 0, 10, 10, 1, 1, 0), 0);
    // Source column -1 would land on destination column 1 and source column 0 on column 2. Row 0
    // and column 0 lie before the placement at (1, 1) and stay 0.
    EXPECT_EQ(img.At(0, 0), 0u);
    EXPECT_EQ(img.At(1, 1), 0u) << "column of the source left of its edge";
    EXPECT_EQ(img.At(2, 1), Rgb565(31, 63, 1));
    EXPECT_EQ(img.At(2, 2), Rgb565(31, 63, 1));
    // Refused with -1: a placement wholly outside the 3 x 3 destination, a zero width, and an x
    // plus width that overflows int.
    EXPECT_EQ(ImportBaseImageIntoMemImg(&src.img, nullptr, img.get(), 0, 0, 2, 2, 5, 5, 0), -1);
    EXPECT_EQ(ImportBaseImageIntoMemImg(&src.img, nullptr, img.get(), 0, 0, 0, 2, 0, 0, 0), -1);
    EXPECT_EQ(
        ImportBaseImageIntoMemImg(&src.img, nullptr, img.get(), INT_MAX, 0, INT_MAX, 2, 0, 0, 0),
        -1);
}

// Without an alpha image the colour-key flag works as with one: pixels of the image's
// transparent colour get alpha 0, the others full alpha.
TEST(MemImgImport, ColourKeyAppliesWithoutAnAlphaImage) {
    XrgbBase src(2, 1);
    src.Set(0, 0, 0x00FF00FF);
    src.Set(1, 0, 0x00123456);
    // With flag 0 the key-coloured pixel gets alpha 0xFF like any other. With flag 1 it keeps its
    // colour bits but gets alpha 0.
    for (int flag : {0, 1}) {
        ScopedImage img(1, Src::Alpha, 2, 1, 0x00FF00FF);
        ASSERT_EQ(ImportBaseImageIntoMemImg(&src.img, nullptr, img.get(), 0, 0, 2, 1, 0, 0, flag),
                  0);
        EXPECT_EQ(img.At(0, 0), flag ? 0x00FF00FFu : 0xFFFF00FFu) << flag;
        EXPECT_EQ(img.At(1, 0), 0xFF123456u) << flag;
    }
}

// A block-compressed image holds blocks, not rows: it is refused, not read as pixels.
TEST(MemImgImport, BlockCompressedImageIsRefused) {
    BaseImage dxt{};
    ASSERT_EQ(CreateArgb8BaseImage(8, 8, &dxt), 0);
    dxt.format.compression = 1;  // as a DXT1 image: 4 x 8 bytes of blocks in a bigger block
    dxt.format.bitsPerPixel = 4;
    dxt.pitch = 0;
    ScopedImage img(1, Src::Direct, 8, 8);
    // Prefilled so the check at (7, 7) can show the refused imports wrote nothing.
    FillMemImgRaw(img.get(), nullptr, 0x010203);
    EXPECT_EQ(ImportBaseImageIntoMemImg(&dxt, nullptr, img.get(), 0, 0, 8, 8, 0, 0, 0), -1);
    XrgbBase plain(8, 8);
    // The block-compressed image is refused in the second position too.
    EXPECT_EQ(ImportBaseImageIntoMemImg(&plain.img, &dxt, img.get(), 0, 0, 8, 8, 0, 0, 0), -1);
    EXPECT_EQ(img.At(7, 7), 0x010203u);
    dxt.format.compression = 0;
    ReleaseBaseImage(&dxt);
}

TEST(MemImgImport, PalettedImageCountsEntriesAndRebuildsPalette) {
    PixelFormat pal{};
    SetPalette8PixelFormat(&pal);
    BaseImage src{};
    ASSERT_EQ(CreateBaseImage(3, 1, &pal, &src), 0);
    // The highest index used is 7, so the palette must report 7 + 1 = 8 entries even though only
    // three indices appear.
    src.pixels[0] = 1;
    src.pixels[1] = 7;
    src.pixels[2] = 2;
    src.format.palette[7][0] = 0x18;  // blue
    src.format.palette[7][1] = 0xFF;  // green
    src.format.palette[7][2] = 0x80;  // red
    for (int format : {0, 1}) {
        ScopedImage img(format, Src::Paletted, 3, 1);
        ASSERT_EQ(ImportBaseImageIntoMemImg(&src, nullptr, img.get(), 0, 0, 3, 1, 0, 0, 0), 0);
        EXPECT_EQ(img.At(1, 0), 7u);
        EXPECT_EQ(img->base->paletteEntries, 8);
        if (format == 0) {
            // RGB565 packing of entry 7: red 0x80 >> 3 = 16, green 0xFF >> 2 = 63, blue 0x18 >> 3
            // = 3.
            EXPECT_EQ(MemImgPalette16(img->base)[7], Rgb565(0x80 >> 3, 0xFF >> 2, 0x18 >> 3));
        } else {
            EXPECT_EQ(MemImgPalette32(img->base)[7], 0x0080FF18u);
        }
        // 512 bytes hold 256 two-byte RGB565 entries and 1024 hold 256 four-byte ones. The second
        // palette half must repeat the first byte for byte.
        const int half = format == 0 ? 512 : 1024;
        EXPECT_EQ(std::memcmp(img->base->paletteBlock, img->base->secondPaletteHalf, half), 0);
    }
    ReleaseBaseImage(&src);
}

TEST(MemImgImport, ChannelImageTakesTheRed) {
    XrgbBase src(2, 1);
    src.Set(0, 0, 0x00AB0000);
    src.Set(1, 0, 0x000000FF);
    ScopedImage img(2, Src::Direct, 2, 1);
    ASSERT_EQ(ImportBaseImageIntoMemImg(&src.img, nullptr, img.get(), 0, 0, 2, 1, 0, 0, 0), 0);
    // Format 2 keeps only the red byte: 0xAB from the first pixel and 0 from a pure blue one.
    EXPECT_EQ(img.At(0, 0), 0xABu);
    EXPECT_EQ(img.At(1, 0), 0u);
}

TEST(MemImgCopy, CopiesConvertsAndClipsToBothImages) {
    ScopedImage src(1, Src::Direct, 4, 4), dst(0, Src::Direct, 3, 3);
    FillMemImgRaw(src.get(), nullptr, 0x00F8FC08);
    FillMemImgRaw(dst.get(), nullptr, 0);
    // With no rectangle the whole 4 x 4 source is placed at (2, -1). Source row 0 falls above the
    // destination, source column 0 lands on column 2, and columns 0 and 1 keep their 0.
    EXPECT_EQ(CopyMemImgRect(dst.get(), src.get(), nullptr, 2, -1), 0);
    EXPECT_EQ(dst.At(1, 0), 0u);
    EXPECT_EQ(dst.At(2, 0), Rgb565(31, 63, 1));
    EXPECT_EQ(dst.At(2, 2), Rgb565(31, 63, 1));
    // A rectangle beyond the 4 x 4 source and one with left equal to right are both refused.
    const RECT outside{10, 10, 12, 12};
    EXPECT_EQ(CopyMemImgRect(dst.get(), src.get(), &outside, 0, 0), -1);
    const RECT empty{1, 1, 1, 3};
    EXPECT_EQ(CopyMemImgRect(dst.get(), src.get(), &empty, 0, 0), -1);
    const RECT huge{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    FillMemImgRaw(dst.get(), nullptr, 0);
    EXPECT_EQ(CopyMemImgRect(dst.get(), src.get(), &huge, 0, 0), -1)
        << "the source's pixels land far outside the destination";
    // The refill before this call lets the check show the refused copy wrote nothing.
    EXPECT_EQ(dst.At(0, 0), 0u);
}

}  // namespace
