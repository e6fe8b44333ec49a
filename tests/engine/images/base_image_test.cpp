/*
 * Checks how pixel formats are built and how they encode and decode colours, then the size, pitch,
 * pixel access and release of base images, and the removal of soft-image handles. Formats come
 * either from channel masks or from the fixed setters. Images are then made over them with
 * CreateBaseImage or CreateArgb8BaseImage and read back through the fetch and ARGB getters. The
 * soft-image test ends by clearing every handle that is left.
 */
#include "engine/images/base_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/memory.h"
#include "engine/images/soft_image.h"

namespace {

// 16-bit 5-6-5 layout with no alpha mask: red in bits 11-15, green in bits 5-10, blue in bits 0-4.
PixelFormat Format565() {
    PixelFormat f{};
    SetPixelFormatFromMasks(&f, 16, 0xF800, 0x07E0, 0x001F, 0);
    return f;
}

TEST(PixelFormat, EncodeStandardFormats) {
    PixelFormat xrgb{}, argb{};
    SetXrgb8PixelFormat(&xrgb);
    SetArgb8PixelFormat(&argb);
    PixelFormat r565 = Format565();
    // Bits outside every channel mask are set, so X8R8G8B8 gets 0xFF on top even for alpha 0, and
    // 5-6-5 white fills all 16 bits.
    EXPECT_EQ(EncodePixelColour(&xrgb, 0x12, 0x34, 0x56, 0x00), 0xFF123456u);
    EXPECT_EQ(EncodePixelColour(&argb, 0x12, 0x34, 0x56, 0x78), 0x78123456u);
    EXPECT_EQ(EncodePixelColour(&r565, 255, 255, 255, 0), 0xFFFFu);
    // Only the low 8 bits of each channel count.
    EXPECT_EQ(EncodePixelColour(&argb, 0x112, 0x134, 0x156, 0x178), 0x78123456u);
}

TEST(PixelFormat, PaletteEncodeTakesFirstNearest) {
    PixelFormat pal{};
    SetPalette8PixelFormat(&pal);
    for (int i = 0; i < 256; ++i)
        pal.palette[i][0] = pal.palette[i][1] = pal.palette[i][2] = 0;
    // Entries 3 and 7 hold the same colour and all others are black. Index 0 is the blue byte and
    // index 2 the red one, so red 10, green 20, blue 30 matches both entries exactly, and the
    // lower index wins.
    for (int i : {3, 7}) {
        pal.palette[i][0] = 30;
        pal.palette[i][1] = 20;
        pal.palette[i][2] = 10;
    }
    EXPECT_EQ(EncodePixelColour(&pal, 10, 20, 30, 0), 3u);
    // Each channel is off by one, and entry 3 is still the nearest; the alpha argument of 99 does
    // not change the pick here.
    EXPECT_EQ(EncodePixelColour(&pal, 11, 19, 31, 99), 3u);
}

TEST(PixelFormat, DecodeScalesNarrowChannels) {
    PixelFormat f{};
    SetPixelFormatFromMasks(&f, 16, 0x7C00, 0x03E0, 0x001F, 0x8000);
    int r, g, b, a;
    // Red 31 of 31 gives 255. Green 16 of 31 gives 16 * 255 / 31 = 131 after truncation. The set
    // 1-bit alpha gives 255.
    DecodePixelColour(&f, (31 << 10) | (16 << 5) | 0 | 0x8000, &r, &g, &b, &a);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 131);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(a, 255);
    DecodePixelColour(&f, 0, nullptr, nullptr, nullptr, nullptr);  // null outs are fine
}

TEST(PixelFormat, OddChannelWidthsStaySafe) {
    // Widths of 0, above 8 and 32 must neither shift out of range nor divide by zero.
    PixelFormat wide{};
    // One channel spans all 32 bits: its width must be 32, and full-scale 255 must fill every bit.
    SetPixelFormatFromMasks(&wide, 32, 0xFFFFFFFF, 0, 0, 0);
    EXPECT_EQ(wide.redWidth, 32);
    EXPECT_EQ(EncodePixelColour(&wide, 255, 0, 0, 0), 0xFFFFFFFFu);
    int r = -1, g = -1, b = -1, a = -1;
    DecodePixelColour(&wide, 0xFFFFFFFF, &r, &g, &b, &a);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(a, 0);
    PixelFormat ten{};
    // 10-10-10-2 layout: red 255 fills the 10-bit field and alpha 255 fills the 2-bit one.
    SetPixelFormatFromMasks(&ten, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000);
    EXPECT_EQ(EncodePixelColour(&ten, 255, 0, 0, 255), 0x3FF00000u | 0xC0000000u);
    DecodePixelColour(&ten, 0x200u << 20, &r, nullptr, nullptr, nullptr);
    // 512 of 1023 scales to 512 * 255 / 1023 = 127.
    EXPECT_EQ(r, 0x200 * 255 / 1023);
    PixelFormat none{};
    // With no masks at all, encoding yields only the unused bits, and decoding returns 0 for every
    // channel.
    SetPixelFormatFromMasks(&none, 16, 0, 0, 0, 0);
    EXPECT_EQ(EncodePixelColour(&none, 255, 255, 255, 255), 0xFFFFu);  // unused bits only
    DecodePixelColour(&none, 0xFFFF, &r, &g, &b, &a);
    EXPECT_EQ(r + g + b + a, 0);
}

// Expected width and shift for each channel in red, green, blue, alpha order, plus the unused-bit
// mask with the shift and width of its lowest run.
struct MaskCase {
    int bits;
    uint32_t r, g, b, a;
    uint8_t widths[4], shifts[4];
    uint32_t unusedMask;
    uint8_t unusedShift, unusedWidth;
};

TEST(PixelFormat, FromMasks) {
    // In the last case the red mask has two separate 4-bit runs. Red gets the lowest run (shift 0,
    // width 4). The unused mask is every other bit of the 32, 0xFFFFF0F0, whose lowest run starts
    // at bit 4 and is 4 wide.
    const MaskCase cases[] = {
        {16, 0x7C00, 0x03E0, 0x001F, 0, {5, 5, 5, 0}, {10, 5, 0, 0}, 0x8000, 15, 1},
        {32, 0xFF0000, 0xFF00, 0xFF, 0, {8, 8, 8, 0}, {16, 8, 0, 0}, 0xFF000000, 24, 8},
        {16, 0xF800, 0x07E0, 0x001F, 0, {5, 6, 5, 0}, {11, 5, 0, 0}, 0, 0, 0},
        {16, 0x0F00, 0x00F0, 0x000F, 0xF000, {4, 4, 4, 4}, {8, 4, 0, 12}, 0, 0, 0},
        {32, 0x0F0F, 0, 0, 0, {4, 0, 0, 0}, {0, 0, 0, 0}, 0xFFFFF0F0, 4, 4},
    };
    for (const MaskCase& c : cases) {
        PixelFormat f{};
        SetPixelFormatFromMasks(&f, c.bits, c.r, c.g, c.b, c.a);
        SCOPED_TRACE(c.r);
        EXPECT_EQ(f.bytesPerPixel, c.bits / 8);
        EXPECT_EQ(f.redWidth, c.widths[0]);
        EXPECT_EQ(f.greenWidth, c.widths[1]);
        EXPECT_EQ(f.blueWidth, c.widths[2]);
        EXPECT_EQ(f.alphaWidth, c.widths[3]);
        EXPECT_EQ(f.redShift, c.shifts[0]);
        EXPECT_EQ(f.greenShift, c.shifts[1]);
        EXPECT_EQ(f.blueShift, c.shifts[2]);
        EXPECT_EQ(f.alphaShift, c.shifts[3]);
        EXPECT_EQ(f.unusedMask, c.unusedMask);
        EXPECT_EQ(f.unusedShift, c.unusedShift);
        EXPECT_EQ(f.unusedWidth, c.unusedWidth);
    }
}

TEST(PixelFormat, RecalcUnusedMask) {
    PixelFormat f{};
    SetXrgb8PixelFormat(&f);
    // With unusedMask cleared, the recalculation rebuilds it from the channel masks and returns
    // the format, so the new mask is read through that return value.
    f.unusedMask = 0;
    EXPECT_EQ(RecalcPixelFormatUnusedMask(&f)->unusedMask, 0xFF000000u);
    SetArgb8PixelFormat(&f);
    // A stale value is overwritten: A8R8G8B8 uses all 32 bits, so nothing is left unused.
    f.unusedMask = 0x1234;
    EXPECT_EQ(RecalcPixelFormatUnusedMask(&f)->unusedMask, 0u);
}

TEST(BaseImage, CreatePitchAndRelease) {
    PixelFormat rgb{}, r565 = Format565();
    SetRgb8PixelFormat(&rgb);
    BaseImage a{}, b{};
    // 3 pixels of 3 bytes make 9 bytes, rounded up to a pitch of 12; the 5-6-5 image below has 5
    // pixels of 2 bytes, 10 bytes, also rounded to 12.
    ASSERT_EQ(CreateBaseImage(3, 2, &rgb, &a), 0);
    EXPECT_EQ(a.pitch, 12);
    ASSERT_EQ(CreateBaseImage(5, 1, &r565, &b), 0);
    EXPECT_EQ(b.pitch, 12);
    // The byte size is pitch times height: 12 * 2 = 24.
    EXPECT_EQ(GetBaseImageByteSize(&a), 24u);
    ReleaseBaseImage(&a);
    ReleaseBaseImage(&b);
    BaseImage zero{};
    // Every field is filled with junk except the pixel pointer; releasing must still return 0 and
    // leave the whole struct zero.
    std::memset(&a, 0xAB, sizeof(a));
    a.pixels = nullptr;
    EXPECT_EQ(ReleaseBaseImage(&a), 0);
    EXPECT_EQ(std::memcmp(&a, &zero, sizeof(a)), 0);
    // Negative widths and widths above kMaxImageSide are refused with -1.
    EXPECT_EQ(CreateArgb8BaseImage(-1, 4, &a), -1);
    EXPECT_EQ(CreateArgb8BaseImage(kMaxImageSide + 1, 4, &a), -1);
}

TEST(BaseImage, CompressedByteSizeWithMips) {
    BaseImage image{};
    // 16x16 with five levels gives 184 = 128 + 32 + 8 + 8 + 8, which is 8 bytes per 4x4 block with
    // the 2x2 and 1x1 levels still costing one block each. Compression 5 with mipCount 0 is one
    // level of 16 blocks at 16 bytes, 256.
    image.format.compression = 1;
    image.width = image.height = 16;
    image.mipCount = 5;
    EXPECT_EQ(GetBaseImageByteSize(&image), 184u);
    image.format.compression = 5;
    image.mipCount = 0;
    EXPECT_EQ(GetBaseImageByteSize(&image), 256u);
}

TEST(BaseImage, PutFetchAndBounds) {
    BaseImage image{};
    ASSERT_EQ(CreateArgb8BaseImage(2, 2, &image), 0);
    // All 16 bytes (pitch 8, two rows) are zeroed, so the bounds checks below can see any stray
    // write.
    std::memset(image.pixels, 0, 16);
    EXPECT_EQ(PutBaseImagePixel(&image, 1, 1, 10, 20, 30, 40), 0);
    int r, g, b, a;
    EXPECT_EQ(FetchBaseImagePixel(&image, 1, 1, &r, &g, &b, &a), 0);
    EXPECT_EQ(r * 1000000 + g * 10000 + b * 100 + a, 10203040);
    // In ARGB order, alpha 40 = 0x28, red 10 = 0x0A, green 20 = 0x14, blue 30 = 0x1E.
    EXPECT_EQ(GetBaseImagePixelArgb(&image, 1, 1), 0x280A141Eu);
    // An x of -1 and an x equal to the width are both outside the image and must fail without
    // writing.
    for (int x : {-1, 2}) {
        EXPECT_EQ(PutBaseImagePixel(&image, x, 0, 1, 1, 1, 1), -1);
        EXPECT_EQ(FetchBaseImagePixel(&image, x, 0, &r, &g, &b, &a), -1);
    }
    EXPECT_EQ(PutBaseImagePixel(&image, 0, -1, 1, 1, 1, 1), -1);
    // Bytes 12-15 hold pixel (1,1), written above; every earlier byte must still be zero.
    for (int i = 0; i < 16; ++i) {
        if (i < 12) {
            EXPECT_EQ(image.pixels[i], 0) << i;
        }
    }
    ReleaseBaseImage(&image);
}

TEST(BaseImage, PaletteFetchAndArgbTopBits) {
    PixelFormat pal{};
    SetGreyPalettePixelFormat(&pal);
    // The grey palette gives entry 5 a red, green and blue of 5 each; alpha is taken from the
    // entry's fourth byte.
    pal.palette[5][3] = 77;
    BaseImage image{};
    ASSERT_EQ(CreateBaseImage(1, 1, &pal, &image), 0);
    image.pixels[0] = 5;
    int r, g, b, a;
    FetchBaseImagePixel(&image, 0, 0, &r, &g, &b, &a);
    EXPECT_EQ(r + g + b, 15);
    EXPECT_EQ(a, 77);
    ReleaseBaseImage(&image);
    PixelFormat f = Format565();
    ASSERT_EQ(CreateBaseImage(1, 1, &f, &image), 0);
    // 0xFFFF read little-endian is 5-6-5 white. The ARGB getter puts each channel at the top of
    // its byte without filling the low bits, giving 0xF8, 0xFC, 0xF8. Alpha is 0 because the
    // format has no alpha mask.
    image.pixels[0] = 0xFF;
    image.pixels[1] = 0xFF;
    EXPECT_EQ(GetBaseImagePixelArgb(&image, 0, 0), 0x00F8FCF8u);
    ReleaseBaseImage(&image);
}

TEST(SoftImages, DeleteChecksKindSlotAndCheckNumber) {
    // Each record is allocated zeroed, given a 1x1 image and a check number, then registered; the
    // returned handle is used to delete it.
    auto make = [](uint32_t check) {
        auto* record = static_cast<SoftImageRecord*>(
            MemAllocZero(sizeof(SoftImageRecord), __FILE__, __LINE__));
        CreateArgb8BaseImage(1, 1, &record->image);
        record->checkNumber = check;
        return AddSoftImageRecord(record);
    };
    int first = make(5), second = make(6);
    ASSERT_GE(first, 0);
    // Bits 27-30 hold the handle kind; another kind in those bits must be refused even though the
    // slot is valid.
    EXPECT_EQ(DeleteSoftImageHandle((first & ~(0xF << 27)) | (1 << 27)), -1);  // graph kind
    // Flipping bit 16 changes the check number carried in the handle, so it no longer matches the
    // record's.
    EXPECT_EQ(DeleteSoftImageHandle(first ^ (1 << 16)), -1);                   // stale check
    EXPECT_EQ(DeleteSoftImageHandle(-1), -1);
    EXPECT_EQ(DeleteSoftImageHandle(first), 0);
    // A second delete of the same handle fails because the slot is now empty.
    EXPECT_EQ(DeleteSoftImageHandle(first), -1);
    EXPECT_GE(second, 0);
    // Terminating removes every remaining record, so the second handle no longer resolves.
    EXPECT_EQ(TerminateSoftImageHandles(), 0);
    EXPECT_EQ(DeleteSoftImageHandle(second), -1);
}

}  // namespace
