/*
 * Tests the image operations on small in-memory images. Image creates an A8R8G8B8 image and reads
 * and writes each pixel as a packed 32-bit code at y * pitch + x * 4; ReleaseBaseImage frees it
 * when the object goes out of scope. Each test builds its images, runs one operation and compares
 * whole pixel lists. Results are checked for mirroring, rotation, halving, clipped copies, nearest
 * and bilinear scaling, clearing and conversion to a DIB, along with the -1 results for refused
 * sizes.
 */
#include "engine/images/operations.h"

#include <gtest/gtest.h>

#include <climits>

#include <cstring>
#include <vector>

#include "engine/core/memory.h"

namespace {

// A small A8R8G8B8 image from row-major pixel codes.
struct Image {
    BaseImage base{};
    // Codes are row-major and must number w * h when given; an empty list sets every pixel to 0.
    Image(int w, int h, std::vector<uint32_t> codes = {}) {
        EXPECT_EQ(CreateArgb8BaseImage(w, h, &base), 0);
        for (int i = 0; i < w * h; ++i)
            Set(i % w, i / w, codes.empty() ? 0 : codes[i]);
    }
    ~Image() { ReleaseBaseImage(&base); }
    uint32_t At(int x, int y) const {
        return LoadPixelCode(base.pixels + y * base.pitch + x * 4, 4);
    }
    void Set(int x, int y, uint32_t c) {
        StorePixelCode(base.pixels + y * base.pitch + x * 4, 4, c);
    }
    std::vector<uint32_t> All() const {
        std::vector<uint32_t> v;
        for (int y = 0; y < base.height; ++y)
            for (int x = 0; x < base.width; ++x)
                v.push_back(At(x, y));
        return v;
    }
};

TEST(ImageOperations, MirrorAndRotate) {
    PixelFormat rgb{};
    SetRgb8PixelFormat(&rgb);
    BaseImage row{};
    ASSERT_EQ(CreateBaseImage(3, 1, &rgb, &row), 0);
    const uint8_t abc[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::memcpy(row.pixels, abc, 9);
    // Mirroring reverses pixel order within the row and keeps each pixel's three bytes in order.
    EXPECT_EQ(MirrorBaseImage(&row), 0);
    const uint8_t cba[9] = {7, 8, 9, 4, 5, 6, 1, 2, 3};
    EXPECT_EQ(std::memcmp(row.pixels, cba, 9), 0);
    ReleaseBaseImage(&row);
    BaseImage empty{};
    EXPECT_EQ(MirrorBaseImage(&empty), -1);

    // Character values serve as pixel codes. Turning by 180 degrees reverses the row-major order:
    // F first, A last.
    Image turn(2, 3, {'A', 'B', 'C', 'D', 'E', 'F'});
    EXPECT_EQ(RotateBaseImage180(&turn.base), 0);
    EXPECT_EQ(turn.All(), (std::vector<uint32_t>{'F', 'E', 'D', 'C', 'B', 'A'}));
    // With an odd width, the middle pixel stays where it is.
    Image odd(3, 1, {1, 2, 3});
    RotateBaseImage180(&odd.base);
    EXPECT_EQ(odd.All(), (std::vector<uint32_t>{3, 2, 1}));
}

TEST(ImageOperations, HalveBlock) {
    // The 2x2 blocks average with truncation. The top-left block sums to 4 + 0 + 0 + 1 = 5 per
    // channel, and 5 / 4 gives 0x01. The bottom-right alpha is (3 * 255 + 254) / 4 = 254.75,
    // giving 0xFE.
    Image src(4, 4,
              {0x04040404, 0x00000000, 0x08080808, 0x08080808,  //
               0x00000000, 0x01010101, 0x08080808, 0x08080808,  //
               0, 0, 0xFF000000, 0xFF000000,                    //
               0, 0, 0xFF000000, 0xFE000000});
    Image dst(2, 2);
    EXPECT_EQ(HalveBaseImageBlock(&src.base.format, dst.base.pixels, dst.base.pitch,
                                  src.base.pixels, src.base.pitch, 0, 0, 0, 0, 4, 4),
              0);
    EXPECT_EQ(dst.All(), (std::vector<uint32_t>{0x01010101, 0x08080808, 0, 0xFE000000}));
    // A source width of 3 cannot be halved into whole blocks and is refused.
    EXPECT_EQ(HalveBaseImageBlock(&src.base.format, dst.base.pixels, dst.base.pitch,
                                  src.base.pixels, src.base.pitch, 0, 0, 0, 0, 3, 4),
              -1);
    BaseImage x{};
    // In XRGB the channels average as (0x10 + 0x30) / 2 = 0x20, then 0x30 and 0x40. The 0xFF top
    // bytes of the inputs are not carried into the result.
    ASSERT_EQ(CreateXrgb8BaseImage(2, 1, &x), 0);
    StorePixelCode(x.pixels, 4, 0xFF102030);
    StorePixelCode(x.pixels + 4, 4, 0xFF304050);
    uint32_t out = 0;
    HalveBaseImageBlock(&x.format, reinterpret_cast<uint8_t*>(&out), 4, x.pixels, x.pitch, 0, 0, 0,
                        0, 2, 1);
    EXPECT_EQ(out, 0x00203040u);
    ReleaseBaseImage(&x);
}

TEST(ImageOperations, CopyRectClips) {
    Image src(10, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    Image dst(12, 1);
    // Source columns -2 and -1 fall outside the source, so column 0 lands at destination 2 and
    // column 7 at destination 9.
    EXPECT_EQ(CopyBaseImageRect(-2, 0, 10, 1, 0, 0, &src.base, &dst.base), 0);
    EXPECT_EQ(dst.All(), (std::vector<uint32_t>{0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 0, 0}));
    Image untouched(12, 1);
    // A destination x of 20 lies past the 12-wide image, and -8 with width 4 ends before column 0.
    // Both return 0 and write nothing.
    EXPECT_EQ(CopyBaseImageRect(0, 0, 4, 1, 20, 0, &src.base, &untouched.base), 0);
    EXPECT_EQ(CopyBaseImageRect(0, 0, 4, 1, -8, 0, &src.base, &untouched.base), 0);
    EXPECT_EQ(untouched.All(), std::vector<uint32_t>(12, 0));
    // Positions and sizes near the int limits: nothing overlaps, nothing is written.
    struct Case {
        int sx, sy, w, h, dx, dy;
    };
    // Clipping must not overflow at INT_MAX and INT_MIN. Each case returns 0 with no overlap.
    for (Case c : {Case{INT_MAX, 0, INT_MAX, 1, 0, 0}, Case{0, 0, INT_MAX, 1, INT_MAX, 0},
                   Case{INT_MIN, 0, INT_MAX, 1, 0, 0}, Case{0, 0, 4, 1, INT_MIN, 0},
                   Case{-5, 0, INT_MAX, 1, INT_MIN + 3, 0}}) {
        EXPECT_EQ(CopyBaseImageRect(c.sx, c.sy, c.w, c.h, c.dx, c.dy, &src.base, &untouched.base),
                  0);
    }
    EXPECT_EQ(untouched.All(), std::vector<uint32_t>(12, 0));
    // A width near the limit is cut to what both images hold.
    EXPECT_EQ(CopyBaseImageRect(8, 0, INT_MAX, 1, 0, 0, &src.base, &untouched.base), 0);
    EXPECT_EQ(untouched.All(), (std::vector<uint32_t>{8, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ImageOperations, ScaleNearestAndBounds) {
    Image src(2, 2, {1, 2, 3, 4});
    Image dst(4, 4);
    EXPECT_EQ(ScaleBaseImageRect(0, 0, 2, 2, &src.base, 0, 0, 4, 4, &dst.base, 0), 0);
    // Doubling with the nearest pixel turns each source pixel into a 2x2 block.
    EXPECT_EQ(dst.All(), (std::vector<uint32_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
    // A 3-wide source rectangle does not fit the 2-wide source; the rectangle starting at x 1 is
    // refused as well.
    EXPECT_EQ(ScaleBaseImageRect(0, 0, 3, 2, &src.base, 0, 0, 4, 4, &dst.base, 0), -1);
    EXPECT_EQ(ScaleBaseImageRect(1, 0, 1, 2, &src.base, 0, 0, 4, 4, &dst.base, 0), -1);
}

TEST(ImageOperations, BilinearEdgeUsesEdgePixel) {
    // The last destination pixel sits half-way past the last source column; its missing
    // neighbour is the edge pixel itself, so the value stays near 200 rather than falling.
    Image src(2, 1, {0xC8000000, 0xC8C8C8C8});
    Image dst(4, 1);
    // The last argument 1 selects bilinear scaling. Destination pixel 1 falls between blue 0 and
    // 200 and reads 99, and its alpha, 200 on both sides, reads 199.
    EXPECT_EQ(ScaleBaseImageRect(0, 0, 2, 1, &src.base, 0, 0, 4, 1, &dst.base, 1), 0);
    EXPECT_EQ(dst.At(3, 0), 0xC7C7C7C7u);
    EXPECT_EQ(dst.At(1, 0) >> 24, 199u);
    EXPECT_EQ(dst.At(1, 0) & 0xFF, 99u);
}

TEST(ImageOperations, ClearRect) {
    Image img(3, 2, {1, 2, 3, 4, 5, 6});
    // Columns 1 and 2 of both rows are zeroed. A height of 0 below changes nothing.
    ClearBaseImageRect(&img.base, 1, 0, 2, 2);
    EXPECT_EQ(img.All(), (std::vector<uint32_t>{1, 0, 0, 4, 0, 0}));
    ClearBaseImageRect(&img.base, 0, 0, 3, 0);
    EXPECT_EQ(img.At(0, 0), 1u);
}

TEST(ImageOperations, BaseImageToDib) {
    PixelFormat rgb{};
    SetRgb8PixelFormat(&rgb);
    BITMAPINFO256 info{};
    uint8_t* pixels = nullptr;
    BaseImage four{};
    ASSERT_EQ(CreateBaseImage(4, 2, &rgb, &four), 0);
    // A 4-pixel RGB row takes 12 bytes, a multiple of 4. The DIB therefore uses the image's own
    // pixels, the result is 0, and the negative height marks the rows as top-down.
    EXPECT_EQ(BaseImageToDib(&four, &info, &pixels, 0, 0), 0);
    EXPECT_EQ(pixels, four.pixels);
    EXPECT_EQ(info.bmiHeader.biHeight, -2);
    EXPECT_EQ(info.bmiHeader.biBitCount, 24);
    // Asking for a copy gives the result 1 and a new buffer, which the caller frees with MemFree.
    EXPECT_EQ(BaseImageToDib(&four, &info, &pixels, 1, 0), 1);
    EXPECT_NE(pixels, four.pixels);
    MemFree(pixels);
    ReleaseBaseImage(&four);

    Image argb(1, 1, {0x80102030});
    // ARGB is copied into 24-bit rows: bytes 0x30, 0x20, 0x10 from the code 0x80102030.
    EXPECT_EQ(BaseImageToDib(&argb.base, &info, &pixels, 0, 0), 1);
    EXPECT_EQ(pixels[0], 0x30);
    EXPECT_EQ(pixels[1], 0x20);
    EXPECT_EQ(pixels[2], 0x10);
    MemFree(pixels);

    PixelFormat grey{};
    SetGreyPalettePixelFormat(&grey);
    BaseImage pal{};
    ASSERT_EQ(CreateBaseImage(3, 1, &grey, &pal), 0);
    pal.pixels[0] = 9;
    EXPECT_EQ(BaseImageToDib(&pal, &info, &pixels, 0, 0), 0);
    EXPECT_EQ(info.bmiHeader.biBitCount, 8);
    // The palette written for the grey format makes entry i the grey i, so entry 9 has red 9.
    EXPECT_EQ(info.bmiColors[9].rgbRed, 9);
    pal.pitch = 3;  // a pitch that differs from the DIB row size forces a copy
    EXPECT_EQ(BaseImageToDib(&pal, &info, &pixels, 0, 0), 1);
    EXPECT_EQ(pixels[0], 9);
    MemFree(pixels);
    ReleaseBaseImage(&pal);
}

}  // namespace
