// DDS files and DXT blocks written by hand; raw BGRA files.
#include <gtest/gtest.h>

#include "engine/images/dxt.h"
#include "image_fixtures.h"

namespace {

struct DdsSpec {
    uint32_t width = 4, height = 4, headerFlags = 0, pitch = 0, mips = 0;
    uint32_t formatFlags = 0x4, fourCc = 0, bits = 0, masks[4] = {};
    uint32_t caps = 0;
    char magic4 = ' ';
};

uint32_t FourCc(const char* s) {
    return s[0] | (s[1] << 8) | (s[2] << 16) | (static_cast<uint32_t>(s[3]) << 24);
}

Bytes MakeDds(const DdsSpec& s, const Bytes& data) {
    ByteWriter w;
    w.Text("DDS").U8(s.magic4).U32(124).U32(s.headerFlags).U32(s.height).U32(s.width);
    w.U32(s.pitch).U32(0).U32(s.mips).Zeros(44).U32(32).U32(s.formatFlags).U32(s.fourCc);
    w.U32(s.bits).U32(s.masks[0]).U32(s.masks[1]).U32(s.masks[2]).U32(s.masks[3]);
    w.U32(s.caps).Zeros(16).Raw(data);
    return w.bytes;
}

// Seven mip levels are only reported when the header flags carry 0x20000 and the caps carry both
// 0x400000 and 0x8. Each level must then be present in the file.
TEST(DdsDecoder, MipLevelsAndCaps) {
    DdsSpec s;
    s.width = s.height = 64;
    s.fourCc = FourCc("DXT5");
    s.headerFlags = 0x20000;
    s.mips = 7;
    s.caps = 0x400000 | 0x8;
    // This is the byte total the test expects for levels 64x64 down to 1x1 at the asserted 8 bits
    // per pixel: 4096, 1024, 256, 64 and 16 bytes, then 8 bytes for each of the two smallest
    // levels. GetBaseImageByteSize must report the same total.
    const std::size_t full = 4096 + 1024 + 256 + 64 + 16 + 8 + 8;
    Decoded withMips(DecodeDdsImage, MakeDds(s, Bytes(full, 0)));
    ASSERT_EQ(withMips.result, 0);
    EXPECT_EQ(withMips.image.mipCount, 7);
    EXPECT_EQ(withMips.image.pitch, 0);
    EXPECT_EQ(withMips.image.format.compression, 5u);
    EXPECT_EQ(withMips.image.format.bitsPerPixel, 8);
    EXPECT_EQ(GetBaseImageByteSize(&withMips.image), full);
    // A file one byte short of that total is refused, so every level counted in the total has to
    // be present.
    Decoded shortFile(DecodeDdsImage, MakeDds(s, Bytes(full - 1, 0)));
    EXPECT_EQ(shortFile.result, -1);
    // Without 0x8 in the caps, the decoder reports no mip levels even though the header still says
    // 7. The 4096 bytes of the base level alone are then enough.
    s.caps = 0x400000;
    Decoded noComplex(DecodeDdsImage, MakeDds(s, Bytes(4096, 0)));
    ASSERT_EQ(noComplex.result, 0);
    EXPECT_EQ(noComplex.image.mipCount, 0);
    // The fourth magic byte is not checked: 'X' in place of the space still decodes.
    s.magic4 = 'X';
    Decoded anyFourth(DecodeDdsImage, MakeDds(s, Bytes(4096, 0)));
    EXPECT_EQ(anyFourth.result, 0);
}

TEST(DdsDecoder, UncompressedFormats) {
    DdsSpec rgb;
    rgb.formatFlags = 0x40;
    rgb.bits = 32;
    rgb.masks[0] = 0xFF0000;
    rgb.masks[1] = 0xFF00;
    rgb.masks[2] = 0xFF;
    rgb.width = 2;
    rgb.height = 1;
    // Two 32-bit pixels, with masks for red, green and blue but none for alpha. The top byte,
    // which no mask covers, becomes unusedMask.
    Decoded x(DecodeDdsImage, MakeDds(rgb, {1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_EQ(x.result, 0);
    EXPECT_EQ(x.image.format.unusedMask, 0xFF000000u);
    EXPECT_EQ(x.image.pitch, 8);
    // Pixel 1 is the bytes 5, 6, 7, 8, which read little-endian as 0x08070605. The unused top byte
    // is dropped, which leaves 0x00070605.
    EXPECT_EQ(GetBaseImagePixelArgb(&x.image, 1, 0), 0x00070605u);

    // With 0x8 in the header flags, the stored pitch is taken as given: 12 bytes for a row holding
    // 8 bytes of pixels. The single row fills all 12 data bytes.
    rgb.headerFlags = 0x8;
    rgb.pitch = 12;  // padded rows
    Decoded padded(DecodeDdsImage, MakeDds(rgb, Bytes(12, 0)));
    ASSERT_EQ(padded.result, 0);
    EXPECT_EQ(padded.image.pitch, 12);

    DdsSpec a1;
    a1.fourCc = 25;
    a1.width = 1;
    a1.height = 1;
    // The value 25 in the FourCC field, with no masks given, still yields the masks asserted
    // below. The pixel bytes 0, 0x80 read as 0x8000.
    Decoded d25(DecodeDdsImage, MakeDds(a1, {0, 0x80}));
    ASSERT_EQ(d25.result, 0);
    EXPECT_EQ(d25.image.format.alphaMask, 0x8000u);
    EXPECT_EQ(d25.image.format.redMask, 0x7C00u);
    // Adding 0x1 to the format flags makes the same file refused.
    a1.formatFlags = 0x5;
    Decoded refused(DecodeDdsImage, MakeDds(a1, {0, 0x80}));
    EXPECT_EQ(refused.result, -1);
}

TEST(DdsDecoder, RefusesWhatCannotDescribeTheImage) {
    DdsSpec base;
    base.formatFlags = 0x40;
    base.bits = 16;
    base.masks[0] = 0xF800;
    // Six copies of a 4x4 image with 16-bit pixels, each with exactly one field broken. The 64
    // data bytes are more than the 32 the unbroken image needs.
    std::vector<DdsSpec> cases(6, base);
    cases[0].width = 0x40000000;  // sizes past every bound
    cases[1].height = 0;
    cases[2].bits = 12;          // no whole-byte pixel
    cases[3].headerFlags = 0x8;  // pitch shorter than a row
    // A row of 4 two-byte pixels takes 8 bytes, so a pitch of 4 cannot hold it.
    cases[3].pitch = 4;
    cases[4].headerFlags = 0x20000;  // more mip levels than any image has
    cases[4].caps = 0x400008;
    cases[4].mips = 1000;
    cases[5].formatFlags = 0;  // neither FourCC nor masks
    for (const DdsSpec& s : cases) {
        Decoded d(DecodeDdsImage, MakeDds(s, Bytes(64, 0)));
        EXPECT_EQ(d.result, -1);
        // A refused decode leaves the pixel pointer null.
        EXPECT_EQ(d.image.pixels, nullptr);
    }
}

// --- DXT blocks -------------------------------------------------------------------------

std::vector<uint32_t> Block(const Bytes& bytes, uint32_t compression) {
    // A block is 8 bytes for compression 1 and 16 bytes for 3, 5 and 2 as used below.
    // DecodeDxtBlock writes 16 ARGB values into out.
    std::vector<uint32_t> out(16);
    DecodeDxtBlock(bytes.data(), compression, out.data());
    return out;
}

TEST(DxtDecoding, ColourHalf) {
    auto white = Block(ByteWriter().U16(0xFFFF).U16(0xFFFF).U32(0xFFFFFFFF).bytes, 1);
    EXPECT_EQ(white[0], 0x00FFFFFFu);  // c0 <= c1: colour 3 is transparent
    // c0 0xF800 is pure red and c1 0x001F pure blue; with c0 > c1 the block uses four colours. The
    // indices are taken two bits at a time from the low end of 0b11100100, giving pixels 0 to 3
    // the indices 0, 1, 2, 3 and pixel 4 the index 0.
    auto ramp = Block(ByteWriter().U16(0xF800).U16(0x001F).U32(0b11100100).bytes, 1);
    EXPECT_EQ(ramp[0], 0xFFFF0000u);
    EXPECT_EQ(ramp[1], 0xFF0000FFu);
    // Colour 2 is two thirds c0 plus one third c1: red is 2 * 255 / 3 = 170 (0xAA) and blue is 255
    // / 3 = 85 (0x55). Colour 3 swaps the weights.
    EXPECT_EQ(ramp[2], 0xFFAA0055u);
    EXPECT_EQ(ramp[3], 0xFF5500AAu);
    EXPECT_EQ(ramp[4], 0xFFFF0000u);
}

TEST(DxtDecoding, AlphaHalves) {
    // Alpha endpoints first, then 48 bits of 3-bit indices, then an all-zero colour half. Every
    // pixel is therefore black and only its alpha varies.
    Bytes dxt5 = ByteWriter().U8(255).U8(0).bytes;
    // indices 0..7 for pixels 0..7: 3 bits each
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(i) << (3 * i);
    for (int i = 0; i < 6; ++i)
        dxt5.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    dxt5.insert(dxt5.end(), 8, 0);
    auto a5 = Block(dxt5, 5);
    // With a0 = 255 above a1 = 0, index i from 2 to 7 gives (8 - i) * 255 / 7, truncated. Index 2
    // is 6 * 255 / 7 = 218.57, read as 218; index 7 is 255 / 7 = 36.
    const uint32_t expected[8] = {255, 0, 218, 182, 145, 109, 72, 36};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(a5[i] >> 24, expected[i]) << i;
    Bytes low = dxt5;
    // With a0 = 0 not above a1 = 100, indices 2 to 5 interpolate in fifths, and 6 and 7 are fixed
    // at 0 and 255. Index 2 is (4 * 0 + 100) / 5 = 20.
    low[0] = 0;
    low[1] = 100;
    auto a5b = Block(low, 5);
    EXPECT_EQ(a5b[2] >> 24, 20u);
    EXPECT_EQ(a5b[6] >> 24, 0u);
    EXPECT_EQ(a5b[7] >> 24, 255u);

    // The DXT3 alpha half holds 4-bit values, low nibble first. Byte 0x5F gives pixel 0 the nibble
    // 0xF and pixel 1 the nibble 0x5, widened to 0xFF and 0x55. The colour half makes every pixel
    // white.
    Bytes dxt3 = ByteWriter().U8(0x5F).Zeros(7).U16(0xFFFF).U16(0).U32(0).bytes;
    auto a3 = Block(dxt3, 3);
    EXPECT_EQ(a3[0], 0xFFFFFFFFu);
    EXPECT_EQ(a3[1], 0x55FFFFFFu);
    // Premultiplied forms: alpha 0 keeps its colour, others are divided back.
    auto pre = Block(dxt3, 2);
    EXPECT_EQ(pre[2], 0x00FFFFFFu);
    Bytes grey = ByteWriter().U8(0x88).Zeros(7).U16(0x8410).U16(0x8410).U32(0).bytes;
    auto half = Block(grey, 2);
    // The nibble 8 widens to 0x88 = 136. Dividing the 131 back gives 131 * 255 / 136 = 245 in
    // integer division.
    EXPECT_EQ(half[0] >> 24, 0x88u);
    EXPECT_EQ((half[0] >> 16) & 0xFF, 131u * 255 / 0x88);  // red 16 of 31 is 131
}

// A 6 x 6 DXT1 image is stored as 2 x 2 blocks, the right and bottom ones partial: red,
// blue (top row), green, white (bottom row), each block all index 0 (its first colour).
TEST(DxtDecoding, WholeImageAndPartialEdgeBlocks) {
    DdsSpec s;
    s.width = s.height = 6;
    s.fourCc = FourCc("DXT1");
    Bytes blocks = ByteWriter()
                       .U16(0xF800)
                       .U16(0)
                       .U32(0)
                       .U16(0x001F)
                       .U16(0)
                       .U32(0)
                       .U16(0x07E0)
                       .U16(0)
                       .U32(0)
                       .U16(0xFFFF)
                       .U16(0xFFFF)
                       .U32(0)
                       .bytes;
    // Rounded up, the 6x6 image covers 2 x 2 blocks, so it needs four 8-byte blocks: 32 bytes.
    Decoded d(DecodeDdsImage, MakeDds(s, blocks));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(GetBaseImageByteSize(&d.image), 32u);
    // The image is converted to ARGB in place. After that its pitch is 6 * 4 = 24 and its
    // compression field reads 0.
    ASSERT_EQ(DecodeDxtBaseImageToArgb(&d.image), 0);
    EXPECT_EQ(d.image.pitch, 24);
    EXPECT_EQ(d.image.format.compression, 0u);
    struct Pixel {
        int x, y;
        uint32_t argb;
    };
    for (Pixel p : {Pixel{0, 0, 0xFFFF0000u}, Pixel{3, 3, 0xFFFF0000u}, Pixel{4, 0, 0xFF0000FFu},
                    Pixel{5, 3, 0xFF0000FFu}, Pixel{0, 4, 0xFF00FF00u}, Pixel{3, 5, 0xFF00FF00u},
                    Pixel{4, 4, 0xFFFFFFFFu}, Pixel{5, 5, 0xFFFFFFFFu}}) {
        EXPECT_EQ(GetBaseImagePixelArgb(&d.image, p.x, p.y), p.argb) << p.x << "," << p.y;
    }
    // Pixel access decodes a compressed image on its own.
    Decoded again(DecodeDdsImage, MakeDds(s, blocks));
    int b = 0;
    // This copy is still compressed. Only the blue output is asked for; pixel (4, 0) lies in the
    // blue block and gives 255.
    EXPECT_EQ(FetchBaseImagePixel(&again.image, 4, 0, nullptr, nullptr, &b, nullptr), 0);
    EXPECT_EQ(b, 255);
    // A file with whole blocks only is too short for the image.
    s.width = s.height = 6;
    // Eight bytes hold only the first of the four blocks.
    Decoded shortFile(DecodeDdsImage, MakeDds(s, Bytes(blocks.begin(), blocks.begin() + 8)));
    EXPECT_EQ(shortFile.result, -1);
}

// --- raw BGRA ---------------------------------------------------------------------------

TEST(RawBgraDecoder, EightAndSixteenBitChannels) {
    Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    // Header layout: the magic BGRA, a word with one bit-depth byte per channel, the width 2 and
    // the height 1, then the pixels.
    Bytes narrow = ByteWriter().Text("BGRA").U32(0x08080808).U32(2).U32(1).Raw(pixels).bytes;
    Decoded a(DecodeRawBgraImage, narrow);
    ASSERT_EQ(a.result, 0);
    EXPECT_EQ(a.image.pitch, 8);
    EXPECT_EQ(ImageRows(a.image), pixels);
    EXPECT_EQ(a.image.format.alphaMask, 0xFF000000u);
    ByteWriter wide;
    wide.Text("BGRA").U32(0x10101010).U32(2).U32(1);
    // Each 16-bit sample is written as 0xEE followed by the 8-bit value. The rows still equal the
    // 8-bit case, so only the second byte of each sample is kept.
    for (uint8_t p : pixels)
        wide.U8(0xEE).U8(p);
    Decoded b(DecodeRawBgraImage, wide.bytes);
    ASSERT_EQ(b.result, 0);
    EXPECT_EQ(ImageRows(b.image), pixels);
    // Each of these is refused: a channel word mixing 8 and 16 bits, width 3 that needs 12 pixel
    // bytes but gets 8, a 65536 x 65536 header with no pixel data, and the magic BGRX.
    const Bytes refused[] = {
        ByteWriter().Text("BGRA").U32(0x08081010).U32(2).U32(1).Raw(pixels).bytes,
        ByteWriter().Text("BGRA").U32(0x08080808).U32(3).U32(1).Raw(pixels).bytes,
        ByteWriter().Text("BGRA").U32(0x08080808).U32(0x10000).U32(0x10000).bytes,
        ByteWriter().Text("BGRX").U32(0x08080808).U32(2).U32(1).Raw(pixels).bytes,
    };
    for (const Bytes& bytes : refused) {
        Decoded d(DecodeRawBgraImage, bytes);
        EXPECT_EQ(d.result, -1);
    }
}

}  // namespace
