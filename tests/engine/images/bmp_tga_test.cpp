// BMP and TGA files written by hand.
#include <gtest/gtest.h>

#include "engine/images/decoders.h"
#include "image_fixtures.h"

namespace {

// Builds a BMP colour table: each 0xRRGGBB value is written as blue, green, red and a reserved
// byte of 0x55, then zero entries pad the table to the requested count.
Bytes Palette(std::initializer_list<uint32_t> rgb, int entries) {
    ByteWriter w;
    for (uint32_t c : rgb)
        w.U8(c).U8(c >> 8).U8(c >> 16).U8(0x55);
    w.Zeros((entries - rgb.size()) * 4);
    return w.bytes;
}

// A lowered pixel limit refuses pictures above it at their header, and 0 gives the full
// limit back.
TEST(BmpDecoder, PixelLimitRefusesLargerPictures) {
    // 16 x 4 = 64 pixels sits exactly on the first limit and one above the second.
    const Bytes data(16 * 4 * 4, 7);  // 16 x 4 at 32 bits
    struct Case {
        std::size_t limit;
        int result;
    };
    for (const Case& c : {Case{64, 0}, Case{63, -1}, Case{0, 0}}) {
        LimitImagePixels(c.limit);
        Decoded d(DecodeBmpImage, MakeBmp(16, 4, 32, 0, ByteWriter().Zeros(12).bytes, data));
        EXPECT_EQ(d.result, c.result) << c.limit;
    }
    // The limit is shared state, so it is put back before other tests run.
    LimitImagePixels(0);
}

TEST(BmpDecoder, TwentyFourBitBottomUp) {
    // 3 x 2, rows of 9 bytes padded to 12; the file's last row is the image's first.
    Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
    // The stored byte order of each pixel is kept; Rows() compares 9 pixel bytes per row, without
    // the 3 padding bytes.
    Decoded d(DecodeBmpImage, MakeBmp(3, 2, 24, 0, {}, data));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.image.pitch, 12);
    EXPECT_EQ(d.image.format.bitsPerPixel, 24);
    EXPECT_EQ(d.Rows(), (Bytes{11, 12, 13, 14, 15, 16, 17, 18, 19, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(BmpDecoder, EightBitTopDownAndLongerHeader) {
    // Two 2-pixel rows, each padded to 4 bytes. A height of -2 marks the file as top-down, so the
    // rows come out in stored order.
    Bytes data = {1, 2, 0, 0, 3, 4, 0, 0};
    Bytes table = Palette({0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0}, 256);
    for (int extra : {0, 84}) {  // a 124-byte header puts the palette further on
        Decoded d(DecodeBmpImage, MakeBmp(2, -2, 8, 0, table, data, extra));
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.image.height, 2);
        EXPECT_EQ(d.Rows(), (Bytes{1, 2, 3, 4}));
        // Entry 4 was written as 0xF0, 0xE0, 0xD0, 0x55, so index 0 is blue and index 2 is red.
        EXPECT_EQ(d.image.format.palette[4][2], 0xD0);
        EXPECT_EQ(d.image.format.palette[4][0], 0xF0);
        EXPECT_EQ(d.image.format.palette[4][3], 0);  // the reserved byte is cleared
    }
}

TEST(BmpDecoder, ThirtyTwoBitKeepsAlpha) {
    Bytes data = {1, 2, 3, 0, 4, 5, 6, 0};
    // 2 x 1 at 32 bits. Pixel 1 is bytes 4, 5, 6 with a zero alpha byte, and it reads back as ARGB
    // 0x00060504 with that zero alpha kept.
    Decoded d(DecodeBmpImage, MakeBmp(2, 1, 32, 0, ByteWriter().Zeros(12).bytes, data));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.image.format.alphaMask, 0xFF000000u);
    EXPECT_EQ(GetBaseImagePixelArgb(&d.image, 1, 0), 0x00060504u);
}

TEST(BmpDecoder, OtherVariantsBecomeTwentyFourBit) {
    struct Case {
        const char* name;
        int bits;
        uint32_t compression;
        Bytes table, data, expected;
    };
    // Each case converts two pixels to 24-bit, with 6 bytes rounded to a pitch of 8, and expects
    // blue, green, red for each pixel. In 5-5-5, 0x7C00 is full red and 0x001F full blue. The
    // swapped 32-bit masks put 0x11 in red and 0x33 in blue. The 1-bit byte 0x40 reads its top
    // bits as 0 then 1. The 2-bit byte 0x30 reads indices 0 then 3.
    const Case cases[] = {
        {"16-bit 5-5-5",
         16,
         0,
         ByteWriter().Zeros(12).bytes,
         ByteWriter().U16(0x7C00).U16(0x001F).bytes,
         {0, 0, 255, 255, 0, 0}},
        {"16-bit 5-6-5 bit fields",
         16,
         3,
         ByteWriter().U32(0xF800).U32(0x07E0).U32(0x001F).bytes,
         ByteWriter().U16(0x07E0).U16(0xFFFF).bytes,
         {0, 255, 0, 255, 255, 255}},
        {"32-bit bit fields",
         32,
         3,
         ByteWriter().U32(0xFF).U32(0xFF00).U32(0xFF0000).bytes,
         ByteWriter().U32(0x00332211).U32(0xFF).bytes,
         {0x33, 0x22, 0x11, 0, 0, 0xFF}},
        {"1-bit palette",
         1,
         0,
         Palette({0x0000FF, 0xFF8000}, 2),
         {0x40, 0, 0, 0},
         {0xFF, 0, 0, 0, 0x80, 0xFF}},
        {"2-bit palette",
         2,
         0,
         Palette({1, 2, 3, 0x040506}, 4),
         {0x30, 0, 0, 0},
         {1, 0, 0, 6, 5, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d(DecodeBmpImage, MakeBmp(2, 1, c.bits, c.compression, c.table, c.data));
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.image.format.bitsPerPixel, 24);
        EXPECT_EQ(d.image.pitch, 8);
        EXPECT_EQ(d.Rows(), c.expected);
    }
}

TEST(BmpDecoder, RunLengthEncoded) {
    // 8-bit runs on a 4 x 2 image: 3 pixels of 7, end of line, a delta moving right by 1, 2 pixels
    // of 9, end of bitmap. Pixels that no code reaches stay 0.
    Bytes rle8 = {3, 7, 0, 0, 0, 2, 1, 0, 2, 9, 0, 1};
    Decoded d8(DecodeBmpImage, MakeBmp(4, 2, 8, 1, Palette({}, 256), rle8));
    ASSERT_EQ(d8.result, 0);
    // Bottom-up: the file's first row is the image's last.
    EXPECT_EQ(d8.Rows(), (Bytes{0, 9, 9, 0, 7, 7, 7, 0}));
    // 4-bit data on one top-down row of 8: a run of 5 alternating nibbles 1 and 2, then an
    // absolute run of the 3 nibbles 3, 4, 5 in two bytes, then end of bitmap. Each index comes out
    // as one byte.
    Bytes rle4 = {5, 0x12, 0, 3, 0x34, 0x50, 0, 1};
    Decoded d4(DecodeBmpImage, MakeBmp(8, -1, 4, 2, Palette({}, 16), rle4));
    ASSERT_EQ(d4.result, 0);
    EXPECT_EQ(d4.Rows(), (Bytes{1, 2, 1, 2, 1, 3, 4, 5}));
    // One byte per pixel at width 8 gives a pitch of 8.
    EXPECT_EQ(d4.image.pitch, 8);
}

TEST(BmpDecoder, HostileRunsStayInsideImageAndData) {
    const Bytes streams[] = {
        {255, 1, 255, 2, 0, 0, 255, 3},        // runs far past the row's end
        {0, 2, 255, 255, 5, 5},                // a delta leaving the image
        {0, 200, 1, 2, 3},                     // an absolute run longer than the data
        {0, 2, 1},                             // a delta cut by the end of the data
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4},  // more lines than the image has
    };
    // Each stream is cut at the edge of the image or of the data and still decodes with result 0,
    // leaving the 3 x 2 image at its 4-byte pitch.
    for (const Bytes& data : streams) {
        Decoded d(DecodeBmpImage, MakeBmp(3, 2, 8, 1, Palette({}, 256), data));
        EXPECT_EQ(d.result, 0);
        EXPECT_EQ(d.image.pitch, 4);
    }
}

TEST(BmpDecoder, RefusesBadFiles) {
    // 2 x 2 at 24 bits: 6 pixel bytes plus 2 padding bytes per row, 16 bytes of data.
    Bytes good = MakeBmp(2, 2, 24, 0, {}, Bytes(16, 1));
    Bytes truncated(good.begin(), good.end() - 6);  // the last row's pixels are missing
    Bytes notBm = good;
    notBm[1] = 'X';
    Bytes pastEnd = good;
    // Byte 10 is the low byte of the file header's pixel-data offset.
    pastEnd[10] = 200;  // pixel data offset behind the end of the file
    // Refused in turn: a cut last row, a wrong second signature byte, an offset past the end, a
    // width of 100000, zero height, zero bit depth, compression 4, and a file cut 30 bytes in,
    // inside the info header.
    const Bytes cases[] = {truncated,
                           notBm,
                           pastEnd,
                           MakeBmp(100000, 1, 24, 0, {}, Bytes(16, 1)),
                           MakeBmp(2, 0, 24, 0, {}, Bytes(16, 1)),
                           MakeBmp(2, 2, 0, 0, {}, Bytes(16, 1)),
                           MakeBmp(2, 2, 24, 4, {}, Bytes(16, 1)),  // embedded JPEG
                           Bytes(good.begin(), good.begin() + 30)};
    for (const Bytes& bytes : cases) {
        Decoded d(DecodeBmpImage, bytes);
        EXPECT_EQ(d.result, -1);
        // A refused file leaves no pixel buffer behind.
        EXPECT_EQ(d.image.pixels, nullptr);
    }
    // Padding missing from the very last row is no loss of pixels.
    Decoded shortPad(DecodeBmpImage, Bytes(good.begin(), good.end() - 2));
    // Dropping only the final 2 padding bytes keeps all 6 pixel bytes of the last row.
    EXPECT_EQ(shortPad.result, 0);
}

// --- TGA ---------------------------------------------------------------------------------

Bytes MakeTga(int type, int width, int height, int bits, int descriptor, const Bytes& data,
              int idLength = 0, const Bytes& map = {}, int mapBits = 0, bool footer = false) {
    // The header fields, in order, are ID length, colour-map flag, image type, first map index,
    // map entry count, map entry bits, x and y origin, width, height, pixel depth and descriptor,
    // 18 bytes in all. Then come the ID bytes, the map, the pixel data and, if asked for, the
    // extension and developer offsets with the signature.
    ByteWriter w;
    // The entry count is the map's byte size divided by the bytes per entry: 6 / 3 = 2 for the
    // 24-bit maps below.
    int entries = mapBits ? static_cast<int>(map.size()) / (mapBits / 8) : 0;
    w.U8(idLength).U8(map.empty() ? 0 : 1).U8(type).U16(0).U16(entries).U8(mapBits);
    w.U16(0).U16(0).U16(width).U16(height).U8(bits).U8(descriptor);
    w.Zeros(idLength).Raw(map).Raw(data);
    if (footer) w.U32(0).U32(0).Text("TRUEVISION-XFILE").U8('.').U8(0);
    return w.bytes;
}

TEST(TgaDecoder, Orientation) {
    Bytes data = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};  // rows (1, 2), (3, 4) as stored
    struct Case {
        int descriptor;
        Bytes expected;
    };
    // Descriptor bit 0x20 means top-down and bit 0x10 means right-to-left. So 0x00 swaps the rows,
    // 0x20 keeps them, 0x30 mirrors each row, and 0x10 does both.
    const Case cases[] = {
        {0x00, {3, 3, 3, 4, 4, 4, 1, 1, 1, 2, 2, 2}},
        {0x20, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}},
        {0x30, {2, 2, 2, 1, 1, 1, 4, 4, 4, 3, 3, 3}},
        {0x10, {4, 4, 4, 3, 3, 3, 2, 2, 2, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        Decoded d(DecodeTgaImage, MakeTga(2, 2, 2, 24, c.descriptor, data));
        ASSERT_EQ(d.result, 0) << c.descriptor;
        // Rows are packed here: 2 pixels of 3 bytes give a pitch of 6, not rounded to 4 as in the
        // BMP results.
        EXPECT_EQ(d.image.pitch, 6);
        EXPECT_EQ(d.Rows(), c.expected) << c.descriptor;
    }
}

TEST(TgaDecoder, RunLengthPacketsAndFooter) {
    // Type 10 packets: 0x83 repeats the next pixel 4 times and 0x01 copies the next 2 pixels,
    // filling all 6 pixels of the 3 x 2 image.
    Bytes packets = ByteWriter().U8(0x83).U16(0x7C00).U8(0x01).U16(0x001F).U16(0x03E0).bytes;
    for (bool footer : {false, true}) {
        Decoded d(DecodeTgaImage, MakeTga(10, 3, 2, 16, 0x20, packets, 0, {}, 0, footer));
        ASSERT_EQ(d.result, 0);
        EXPECT_EQ(d.Rows(), ByteWriter()
                                .U16(0x7C00)
                                .U16(0x7C00)
                                .U16(0x7C00)
                                .U16(0x7C00)
                                .U16(0x001F)
                                .U16(0x03E0)
                                .bytes);
        // 16-bit pixels come out as 5-5-5 with the top bit unused.
        EXPECT_EQ(d.image.format.unusedMask, 0x8000u);
    }
    // Packets that run out early leave the rest black; a packet past the end is cut.
    Decoded cut(DecodeTgaImage, MakeTga(10, 2, 2, 24, 0x20, {0x81, 9, 9}));
    ASSERT_EQ(cut.result, 0);
    EXPECT_EQ(cut.Rows(), Bytes(12, 0));
    // 0xFF asks for 128 repeats, cut to the 2 pixels of the 2 x 1 image.
    Decoded over(DecodeTgaImage, MakeTga(10, 2, 1, 24, 0x20, {0xFF, 1, 2, 3}));
    ASSERT_EQ(over.result, 0);
    EXPECT_EQ(over.Rows(), (Bytes{1, 2, 3, 1, 2, 3}));
}

TEST(TgaDecoder, ColourMappedIdFieldAndAttributeBit) {
    // Two 24-bit map entries: index 0 is 10, 20, 30 and index 1 is 40, 50, 60.
    Bytes map = {10, 20, 30, 40, 50, 60};
    // Type 1 reads the indices 1 then 0 and expands them through the map into a 24-bit image.
    Decoded mapped(DecodeTgaImage, MakeTga(1, 2, 1, 8, 0x20, {1, 0}, 0, map, 24));
    ASSERT_EQ(mapped.result, 0);
    EXPECT_EQ(mapped.image.format.bitsPerPixel, 24);
    EXPECT_EQ(mapped.Rows(), (Bytes{40, 50, 60, 10, 20, 30}));
    // Type 9 is the run-length form: 0x81 repeats index 1 twice.
    Decoded rleMapped(DecodeTgaImage, MakeTga(9, 2, 1, 8, 0x20, {0x81, 1}, 0, map, 24));
    ASSERT_EQ(rleMapped.result, 0);
    EXPECT_EQ(rleMapped.Rows(), (Bytes{40, 50, 60, 40, 50, 60}));

    Bytes data = {1, 2, 3, 4};
    Decoded plain(DecodeTgaImage, MakeTga(2, 1, 1, 32, 0x20, data));
    // A 10-byte ID field is skipped before the pixels, so the result matches the image without
    // one.
    Decoded withId(DecodeTgaImage, MakeTga(2, 1, 1, 32, 0x20, data, 10));
    EXPECT_EQ(plain.Rows(), withId.Rows());

    // The same 16-bit pixel with its top bit clear and then set must decode to the same colour,
    // because that bit is not part of red, green or blue.
    Decoded low(DecodeTgaImage,
                MakeTga(2, 1, 1, 16, 0x20, ByteWriter().U16(0x1234 & 0x7FFF).bytes));
    Decoded high(DecodeTgaImage,
                 MakeTga(2, 1, 1, 16, 0x20, ByteWriter().U16(0x1234 | 0x8000).bytes));
    int r1, g1, b1, r2, g2, b2;
    FetchBaseImagePixel(&low.image, 0, 0, &r1, &g1, &b1, nullptr);
    FetchBaseImagePixel(&high.image, 0, 0, &r2, &g2, &b2, nullptr);
    EXPECT_EQ(r1 * 65536 + g1 * 256 + b1, r2 * 65536 + g2 * 256 + b2);
}

TEST(TgaDecoder, RefusesBadHeaders) {
    Bytes px(12, 1);
    Bytes origin = MakeTga(2, 2, 1, 24, 0, px);
    // Byte 8 is the low byte of the x origin; a nonzero origin is refused.
    origin[8] = 1;
    Bytes bigMap = MakeTga(1, 2, 1, 8, 0, {0, 0}, 0, Bytes(6, 0), 24);
    bigMap[3] = 255;  // first entry 255 + 2 entries passes the 256-entry table
    // Also refused: width 8193, image types 3 and 11, a 15-bit depth, zero width, and a width of 5
    // with data for only 4 pixels.
    const Bytes cases[] = {
        MakeTga(2, 8193, 1, 24, 0, px),
        origin,
        MakeTga(3, 2, 1, 8, 0, px),
        MakeTga(11, 2, 1, 8, 0, px),
        MakeTga(2, 2, 1, 15, 0, px),
        MakeTga(2, 0, 1, 24, 0, px),
        MakeTga(2, 5, 1, 24, 0, px),  // the pixels are not all there
        bigMap,
    };
    for (const Bytes& bytes : cases) {
        Decoded d(DecodeTgaImage, bytes);
        EXPECT_EQ(d.result, -1);
    }
}

}  // namespace
