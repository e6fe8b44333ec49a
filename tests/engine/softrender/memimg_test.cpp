// MEMIMG set-up, views, release and fills.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "engine/core/memory.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/screen_mode.h"
#include "engine/softrender/memimg.h"

namespace {

// One SetupMemImg call and the row layout it should produce; pitch -1 asks for the automatic
// pitch.
struct PitchCase {
    int width, pitch, format, paletted, alpha;
    int expectPitch, expectShift, expectBytes;
};

// Per the rows, the automatic pitch rounds the row size up to a multiple of 16: 2 -> 16, 20 -> 32,
// 400 stays 400. pitchShift is the log2 of 32, 256 and 1024 but -1 for 16 and 400. Paletted images
// take 1 byte per pixel even with alpha, and RGB565 with alpha takes 4.
TEST(MemImgSetup, PitchShiftAndBytesPerPixel) {
    const PitchCase cases[] = {
        {100, -1, 1, 0, 0, 400, -1, 4},   {64, -1, 1, 0, 0, 256, 8, 4},
        {64, 1024, 1, 0, 0, 1024, 10, 4}, {1, -1, 0, 0, 0, 16, -1, 2},
        {128, -1, 0, 0, 0, 256, 8, 2},    {5, -1, 0, 0, 1, 32, 5, 4},
        {7, -1, 1, 1, 1, 16, -1, 1},      {3, -1, 2, 1, 1, 16, -1, 1},
        {3, -1, 3, 0, 0, 16, -1, 2},
    };
    for (const PitchCase& c : cases) {
        MEMIMG img{};
        ASSERT_EQ(
            SetupMemImg(&img, c.width, 2, c.pitch, 0, c.format, c.paletted, c.alpha, 0, nullptr),
            0);
        EXPECT_EQ(img.base->pitch, c.expectPitch) << c.width;
        EXPECT_EQ(img.base->pitchShift, c.expectShift) << c.width;
        EXPECT_EQ(img.base->bytesPerPixel, c.expectBytes) << c.width;
        // Released each pass, so every case starts from a fresh zeroed record.
        ReleaseMemImg(&img);
    }
}

// Paletted wins over alpha: the alpha flag is dropped, and a zeroed 2048-byte palette block is
// allocated whose second half starts 1024 bytes in.
TEST(MemImgSetup, PalettedImageDropsAlphaAndGetsZeroedPaletteBlock) {
    MEMIMG img{};
    ASSERT_EQ(SetupMemImg(&img, 4, 4, -1, 0, 1, 1, 1, 0, nullptr), 0);
    EXPECT_EQ(img.base->alpha, 0);
    EXPECT_EQ(img.base->paletted, 1);
    ASSERT_NE(img.base->paletteBlock, nullptr);
    EXPECT_EQ(img.base->secondPaletteHalf, img.base->paletteBlock + 1024);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(img.base->paletteBlock[i], 0);
    ReleaseMemImg(&img);
}

TEST(MemImgSetup, ValidRecordIsRefusedUnchanged) {
    MEMIMG img{};
    ASSERT_EQ(SetupMemImg(&img, 4, 4, -1, 0, 0, 0, 0, 0, nullptr), 0);
    // By-value snapshot, compared bytewise after the refused call.
    const MEMIMG before = img;
    // Setting up a record that is already valid returns -1 and neither replaces nor leaks its
    // base.
    EXPECT_EQ(SetupMemImg(&img, 8, 8, -1, 0, 1, 0, 0, 0, nullptr), -1);
    EXPECT_EQ(std::memcmp(&before, &img, sizeof(img)), 0);
    ReleaseMemImg(&img);
}

TEST(MemImgSetup, RefusesBadSizesAndLeavesRecordInvalid) {
    struct Bad {
        int width, height, pitch, format;
    };
    // Refused: zero or negative sizes, pitch 7 below a 16-byte row, byte counts that overflow or
    // are huge, formats outside 0 to 3, and a negative pitch other than -1.
    const Bad cases[] = {
        {0, 4, -1, 0},         {4, 0, -1, 0}, {-3, 4, -1, 1}, {4, 4, 7, 1},  {INT_MAX, 2, -1, 1},
        {65536, 65536, -1, 1}, {4, 4, -1, 4}, {4, 4, -1, -1}, {2, 2, -5, 0},
    };
    for (const Bad& c : cases) {
        MEMIMG img{};
        EXPECT_EQ(SetupMemImg(&img, c.width, c.height, c.pitch, 0, c.format, 0, 0, 1, nullptr), -1)
            << c.width << "x" << c.height;
        EXPECT_EQ(IsMemImgValid(&img), 0);
        // Failure leaves no base, so nothing needs releasing.
        EXPECT_EQ(img.base, nullptr);
    }
}

// Three RGB565 pixels make 6 bytes a row; the automatic pitch rounds that up to 16, over
// the caller's pixels too (the caller sizes its buffer by it: 2 rows of 16 bytes).
TEST(MemImgSetup, CallerPixelsTakeTheRoundedAutomaticPitch) {
    // Two rows of 16 bytes, held as 8 WORDs each.
    std::vector<WORD> pixels(2 * 8, 0);
    MEMIMG img{};
    ASSERT_EQ(SetupMemImg(&img, 3, 2, -1, 0, 0, 0, 0, 0, pixels.data()), 0);
    EXPECT_EQ(img.base->pitch, 16);
    EXPECT_EQ(img.base->pitchShift, -1);
    EXPECT_EQ(img.base->pixelsNotOwned, 1);
    FillMemImgRaw(&img, nullptr, 0xABCD);
    // Only the first three WORDs of each row are filled; the padding up to the pitch stays 0.
    EXPECT_EQ(pixels, (std::vector<WORD>{0xABCD, 0xABCD, 0xABCD, 0, 0, 0, 0, 0,  //
                                         0xABCD, 0xABCD, 0xABCD, 0, 0, 0, 0, 0}));
    ReleaseMemImg(&img);
}

TEST(MemImgSetup, ExtraBuffersBySizeAndFormat) {
    MEMIMG a{}, b{}, c{};
    // Format 1 with alpha gets a premultiplied plane, also exposed through the record's own
    // pointer, and a run map. Format 0 without alpha gets only the run map, and format 2 gets no
    // run map.
    ASSERT_EQ(SetupMemImg(&a, 10, 3, -1, 0, 1, 0, 1, 1, nullptr), 0);
    EXPECT_NE(a.base->premultipliedPlane, nullptr);
    EXPECT_EQ(a.premultiplied, a.base->premultipliedPlane);
    EXPECT_NE(a.base->runMap, nullptr);
    ASSERT_EQ(SetupMemImg(&b, 10, 3, -1, 0, 0, 0, 0, 1, nullptr), 0);
    EXPECT_EQ(b.base->premultipliedPlane, nullptr);
    EXPECT_NE(b.base->runMap, nullptr);
    ASSERT_EQ(SetupMemImg(&c, 10, 3, -1, 0, 2, 0, 0, 1, nullptr), 0);
    EXPECT_EQ(c.base->runMap, nullptr);
    ReleaseMemImg(&a);
    ReleaseMemImg(&b);
    ReleaseMemImg(&c);
}

TEST(MemImgSetup, ScreenFormatFollowsScreenDepth) {
    for (int bits : {0, 16, 32}) {
        ScreenMode.colourBits = bits;
        MEMIMG img;
        std::memset(&img, 0x5A, sizeof(img));  // garbage is cleared first
        ASSERT_EQ(SetupScreenFormatMemImg(&img, 8, 2, -1), 0);
        // Depth 32 selects format 1; depths 0 and 16 select format 0.
        EXPECT_EQ(img.base->format, bits == 32 ? 1 : 0);
        ReleaseMemImg(&img);
    }
    // Restores the global depth so later tests see the default.
    ScreenMode.colourBits = 0;
}

TEST(MemImgViews, SubViewOffsetAndSharedLifetime) {
    MEMIMG src{};
    ASSERT_EQ(SetupMemImg(&src, 128, 8, -1, 0, 0, 0, 0, 0, nullptr), 0);
    // 128 RGB565 pixels fill 256 bytes, already a multiple of 16, so no padding is added.
    ASSERT_EQ(src.base->pitch, 256);
    MEMIMG v1{}, v2{};
    MakeSubMemImg(&v1, &src, 3, 2, 10, 4);
    ASSERT_EQ(IsMemImgValid(&v1), 1);
    // The view origin is 3 pixels of 2 bytes plus 2 rows of 256 bytes into the source.
    EXPECT_EQ(v1.pixels, src.pixels + 3 * 2 + 2 * 256);
    MakeSubMemImg(&v2, &v1, 1, 1, 2, 2);
    // A view of a view counts on the same base: the source plus two views give 3.
    EXPECT_EQ(src.base->referenceCount, 3);
    FillMemImgRaw(&src, nullptr, 0x1234);
    // Releasing the source and the first view drops the count to 1 without freeing the base, which
    // the last view still reads.
    ReleaseMemImg(&src);
    ReleaseMemImg(&v1);
    WORD p;
    std::memcpy(&p, v2.pixels, 2);
    EXPECT_EQ(p, 0x1234);  // base still alive through the last view
    EXPECT_EQ(v2.base->referenceCount, 1);
    ReleaseMemImg(&v2);
    EXPECT_EQ(IsMemImgValid(&v2), 0);
}

TEST(MemImgViews, RectangleOutsideSourceDoesNothing) {
    MEMIMG src{};
    ASSERT_EQ(SetupMemImg(&src, 16, 16, -1, 0, 1, 0, 0, 0, nullptr), 0);
    struct R {
        int x, y, w, h;
    };
    // Each rectangle starts outside the 16 x 16 source, ends past it (13 + 4 > 16), overflows int
    // when x and width are added, or has zero or negative width.
    const R bad[] = {{-1, 0, 4, 4},      {0, -1, 4, 4},      {13, 0, 4, 4}, {0, 13, 4, 4},
                     {8, 8, INT_MAX, 1}, {INT_MAX, 0, 2, 2}, {0, 0, 0, 3},  {0, 0, -4, 3}};
    for (const R& r : bad) {
        MEMIMG v{};
        MakeSubMemImg(&v, &src, r.x, r.y, r.w, r.h);
        EXPECT_EQ(IsMemImgValid(&v), 0) << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
    // Refused views take no reference.
    EXPECT_EQ(src.base->referenceCount, 1);
    ReleaseMemImg(&src);
}

// The record a view is made in is overwritten without being released: a by-value copy of
// a view holds no reference of its own, so making a view in it must not take one away.
TEST(MemImgViews, OverwrittenViewRecordIsNotReleased) {
    MEMIMG a{};
    ASSERT_EQ(SetupMemImg(&a, 8, 8, -1, 0, 1, 0, 0, 0, nullptr), 0);
    MEMIMG v{};
    MakeSubMemImg(&v, &a, 0, 0, 4, 4);
    EXPECT_EQ(a.base->referenceCount, 2);
    MEMIMG copy = v;
    // Making a view in copy must not release the reference v holds, so the count rises from 2 to
    // 3.
    MakeSubMemImg(&copy, &a, 1, 1, 2, 2);
    EXPECT_EQ(a.base->referenceCount, 3);
    ReleaseMemImg(&copy);
    ReleaseMemImg(&v);
    ASSERT_EQ(a.base->referenceCount, 1);
    FillMemImgRaw(&a, nullptr, 0x123456);  // the base is still alive
    ReleaseMemImg(&a);
    // Once everything is released, CheckAllocations must report 0.
    EXPECT_EQ(CheckAllocations(), 0);
}

TEST(MemImgViews, ReleaseAndValidityAcceptInvalidRecords) {
    MEMIMG img{};
    // Releasing a zeroed record is accepted and leaves it invalid.
    ReleaseMemImg(&img);
    EXPECT_EQ(IsMemImgValid(&img), 0);
    EXPECT_EQ(IsMemImgValid(nullptr), 0);
    ASSERT_EQ(SetupMemImg(&img, 2, 2, -1, 0, 0, 0, 0, 0, nullptr), 0);
    ReleaseMemImg(&img);
    ReleaseMemImg(&img);  // second release leaves it alone
    // Release zeroes magic and base, so the repeated call finds nothing to free.
    EXPECT_EQ(img.magic, 0u);
    EXPECT_EQ(img.base, nullptr);
}

TEST(MemImgFill, ClipsToTheImage) {
    MEMIMG img{};
    ASSERT_EQ(SetupMemImg(&img, 4, 4, -1, 0, 1, 0, 0, 0, nullptr), 0);
    FillMemImgRaw(&img, nullptr, 0);
    const RECT around{-5, -5, 10, 10};
    // A rectangle larger than the image is clipped to its 16 pixels.
    FillMemImgRaw(&img, &around, 0x11223344);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            DWORD p;
            std::memcpy(&p, img.pixels + y * img.base->pitch + 4 * x, 4);
            EXPECT_EQ(p, 0x11223344u);
        }
    }
    const RECT outside{10, 10, 20, 20};
    FillMemImgRaw(&img, &outside, 0);
    DWORD p;
    // A rectangle wholly outside writes nothing; the last pixel, at byte 3 * pitch + 12, keeps the
    // earlier value.
    std::memcpy(&p, img.pixels + 3 * img.base->pitch + 12, 4);
    EXPECT_EQ(p, 0x11223344u);
    ReleaseMemImg(&img);
}

TEST(MemImgFill, WritesOneTwoOrFourBytesPerPixel) {
    // Each row is {format, paletted, alpha} in SetupMemImg order, giving pixels of 1, 2 and 4
    // bytes.
    const int formats[][3] = {{2, 0, 0}, {0, 0, 0}, {0, 0, 1}, {1, 1, 0}};
    for (const auto& f : formats) {
        MEMIMG img{};
        ASSERT_EQ(SetupMemImg(&img, 5, 3, -1, 0, f[0], f[1], f[2], 0, nullptr), 0);
        const int bytes = img.base->bytesPerPixel;
        // Zeroed through pixelBuffer, so bytes outside the fill read 0.
        std::memset(img.base->pixelBuffer, 0, std::size_t(img.base->pitch) * 3);
        // Right and bottom are exclusive, so this covers columns 1 and 2 of row 1.
        const RECT r{1, 1, 3, 2};
        FillMemImgRaw(&img, &r, 0xA1B2C3D4);
        const BYTE* row = img.pixels + img.base->pitch;
        for (int i = 0; i < bytes; ++i)
            EXPECT_EQ(row[bytes + i], BYTE(0xA1B2C3D4 >> (8 * i)));
        // Columns 3 and 0 lie outside the rectangle and stay 0.
        EXPECT_EQ(row[3 * bytes], 0);
        EXPECT_EQ(row[0], 0);
        ReleaseMemImg(&img);
    }
}

}  // namespace
