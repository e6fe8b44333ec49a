// PNG and JPEG fixtures made with the libraries' own encoders.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
// After <cstdio>: the JPEG header needs FILE and size_t.
#include <jpeglib.h>

#include "engine/core/memory.h"
#include "image_fixtures.h"

namespace {

TEST(PngDecoder, OneBitPaletteGivesIndices) {
    // Width 10: indices 1,0,1,1,0,0,0,1 | 1,0 packed high bit first.
    PngSpec spec{10, 1, 1, PNG_COLOR_TYPE_PALETTE, {{0xB1, 0x80}}, {1, 2, 3, 250, 251, 252}, {}};
    Decoded d(DecodePngImage, MakePng(spec));
    ASSERT_EQ(d.result, 0);
    // Indices come out one byte each with no row padding, so ten pixels give a pitch of 10.
    EXPECT_EQ(d.image.format.bytesPerPixel, 1);
    EXPECT_EQ(d.image.pitch, 10);
    EXPECT_EQ(d.Rows(), (Bytes{1, 0, 1, 1, 0, 0, 0, 1, 1, 0}));
    // File entry 1 is red 250, green 251, blue 252; stored blue first, that gives [1][0] = 252 and
    // [1][2] = 250.
    EXPECT_EQ(d.image.format.palette[1][0], 252);  // blue, green, red, 0
    EXPECT_EQ(d.image.format.palette[1][2], 250);
    EXPECT_EQ(d.image.format.palette[2][2], 0);  // beyond the file's palette: black
}

// The transparency list {0} gives palette entry 0 alpha 0 and leaves entry 1, past the list's end,
// opaque; the colours (10, 20, 30) and (40, 50, 60) read back as 0x0A141E and 0x28323C under those
// alphas.
TEST(PngDecoder, PaletteWithTransparencyGivesArgb) {
    PngSpec spec{2, 1, 8, PNG_COLOR_TYPE_PALETTE, {{0, 1}}, {10, 20, 30, 40, 50, 60}, {0}};
    Decoded d(DecodePngImage, MakePng(spec));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.image.format.alphaMask, 0xFF000000u);
    EXPECT_EQ(GetBaseImagePixelArgb(&d.image, 0, 0), 0x000A141Eu);
    EXPECT_EQ(GetBaseImagePixelArgb(&d.image, 1, 0), 0xFF28323Cu);
}

TEST(PngDecoder, SixteenBitAndGreyForms) {
    // Each 16-bit sample keeps its high byte: 0x1299, 0x3499 and 0x5699 become 0x12, 0x34 and
    // 0x56, stored blue first as 0x56, 0x34, 0x12 in a 24-bit pixel.
    PngSpec rgb16{1, 1, 16, PNG_COLOR_TYPE_RGB, {{0x12, 0x99, 0x34, 0x99, 0x56, 0x99}}, {}, {}};
    Decoded a(DecodePngImage, MakePng(rgb16));
    ASSERT_EQ(a.result, 0);
    EXPECT_EQ(a.image.format.bitsPerPixel, 24);
    EXPECT_EQ(a.Rows(), (Bytes{0x56, 0x34, 0x12}));

    // Grey 7 and 9 with alphas 100 and 200 take two bytes a pixel, and the decoder reports the
    // upper byte, mask 0xFF00, as unused.
    PngSpec greyAlpha{2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {{7, 100, 9, 200}}, {}, {}};
    Decoded b(DecodePngImage, MakePng(greyAlpha));
    ASSERT_EQ(b.result, 0);
    EXPECT_EQ(b.image.format.bytesPerPixel, 2);
    EXPECT_EQ(b.image.format.unusedMask, 0xFF00u);
    int r, g, bl;
    FetchBaseImagePixel(&b.image, 1, 0, &r, &g, &bl, nullptr);
    // Packs the three channels into one number: grey 9 in each channel gives 90909.
    EXPECT_EQ(r * 10000 + g * 100 + bl, 90909);

    // Four-bit grey 15, 0 and 8 (0xF0 and the high nibble of 0x80) widens to eight bits by
    // multiplying by 17: 255, 0, 136.
    PngSpec grey4{3, 1, 4, PNG_COLOR_TYPE_GRAY, {{0xF0, 0x80}}, {}, {}};
    Decoded c(DecodePngImage, MakePng(grey4));
    ASSERT_EQ(c.result, 0);
    EXPECT_EQ(c.image.format.bytesPerPixel, 1);
    EXPECT_EQ(c.Rows(), (Bytes{255, 0, 136}));

    // An RGBA pixel (1, 2, 3, 4) reads back with alpha in the top byte: 0x04010203.
    PngSpec rgba{1, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, {{1, 2, 3, 4}}, {}, {}};
    Decoded e(DecodePngImage, MakePng(rgba));
    ASSERT_EQ(e.result, 0);
    EXPECT_EQ(GetBaseImagePixelArgb(&e.image, 0, 0), 0x04010203u);
}

TEST(PngDecoder, RefusesTruncatedAndForeignData) {
    // A 4x4 RGB image whose 12-byte rows are all 77.
    PngSpec spec{4, 4, 8, PNG_COLOR_TYPE_RGB, std::vector<Bytes>(4, Bytes(12, 77)), {}, {}};
    Bytes good = MakePng(spec);
    // Dropping 20 bytes removes the 12-byte IEND chunk and the end of the image data; 40 bytes
    // keep only the 8-byte signature, the 25-byte header chunk and 7 bytes more.
    Bytes cut(good.begin(), good.end() - 20);
    Bytes header(good.begin(), good.begin() + 40);
    // A bitmap-like start and an empty buffer are refused as well; each refusal must leave no
    // pixel block behind.
    for (const Bytes& bytes : {cut, header, Bytes{'B', 'M', 0, 0}, Bytes{}}) {
        Decoded d(DecodePngImage, bytes);
        EXPECT_EQ(d.result, -1);
        EXPECT_EQ(d.image.pixels, nullptr);
    }
    // Byte 16 is the first byte of the header's width, after the 8-byte signature and the chunk's
    // 4-byte length and 4-byte type; 0x7F there makes the width at least 0x7F000000.
    Bytes wide = good;
    wide[16] = 0x7F;  // width past the limits (the header's CRC no longer matches either)
    Decoded d(DecodePngImage, wide);
    EXPECT_EQ(d.result, -1);
}

// --- JPEG ---------------------------------------------------------------------------------

Bytes Gradient(int width, int height, int components) {
    // Interleaved samples x * 20 + y * 7 + c * 60, wrapping at 256; for x 4, y 2, c 2 that is 80 +
    // 14 + 120 = 214.
    Bytes samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                samples.push_back(static_cast<uint8_t>(x * 20 + y * 7 + c * 60));
    return samples;
}

// The decoder's rows are compared with the library's own decode of the same file, not with the
// source samples, since JPEG is lossy.
TEST(JpegDecoder, GreyMatchesLibraryDecode) {
    Bytes file = MakeJpeg(5, 3, 1, Gradient(5, 3, 1));
    int components = 0;
    Bytes reference = DecodeJpegReference(file, &components);
    Decoded d(DecodeJpegImage, file);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(components, 1);
    EXPECT_EQ(d.image.pitch, 5);
    EXPECT_EQ(d.image.format.bytesPerPixel, 1);
    // Grey images get an identity palette, so entry 200 holds 200.
    EXPECT_EQ(d.image.format.palette[200][0], 200);
    EXPECT_EQ(d.Rows(), reference);
}

TEST(JpegDecoder, ColourIsStoredBlueFirst) {
    Bytes file = MakeJpeg(3, 2, 3, Gradient(3, 2, 3));
    int components = 0;
    Bytes reference = DecodeJpegReference(file, &components);
    Decoded d(DecodeJpegImage, file);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.image.pitch, 9);  // no rounding to 4
    EXPECT_EQ(d.image.format.bitsPerPixel, 24);
    // The library returns red first; swapping bytes 0 and 2 of each triple gives the blue-first
    // order the image keeps.
    for (std::size_t i = 0; i < reference.size(); i += 3)
        std::swap(reference[i], reference[i + 2]);
    EXPECT_EQ(d.Rows(), reference);
}

TEST(JpegDecoder, TruncatedDecodesEmptyAndCmykRefused) {
    Bytes file = MakeJpeg(16, 16, 3, Gradient(16, 16, 3));
    // Dropping the last 40 bytes still decodes with result 0, while an empty buffer or one that
    // does not start as a JPEG is refused.
    Decoded cut(DecodeJpegImage, Bytes(file.begin(), file.end() - 40));
    EXPECT_EQ(cut.result, 0);
    Decoded empty(DecodeJpegImage, Bytes{});
    EXPECT_EQ(empty.result, -1);
    Decoded notJpeg(DecodeJpegImage, Bytes{'B', 'M', 1, 2, 3});
    EXPECT_EQ(notJpeg.result, -1);

    // Builds a 2x2 CMYK JPEG with the library's encoder: four components, so each row is 8 bytes;
    // the decoder must refuse it and keep no pixel block.
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = 2;
    c.image_height = 2;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    Bytes row(8, 100);
    while (c.next_scanline < 2) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // jpeg_mem_dest allocated the output itself with malloc, so it is copied out and then released
    // with free.
    Bytes cmyk(buffer, buffer + size);
    free(buffer);
    Decoded refused(DecodeJpegImage, cmyk);
    EXPECT_EQ(refused.result, -1);
    EXPECT_EQ(refused.image.pixels, nullptr);
}

}  // namespace

namespace {

// Library errors raised after the pixel block and row pointers exist must free them.
TEST(ImageDecoders, LibraryErrorsLeaveNothingAllocated) {
    PngSpec spec{8, 8, 8, PNG_COLOR_TYPE_RGB, std::vector<Bytes>(8, Bytes(24, 3)), {}, {}};
    Bytes png = MakePng(spec);
    // IEND is the file's last 12 bytes, so size - 13 is the last byte of the image data chunk's
    // CRC; cutting 14 bytes removes IEND and two of those CRC bytes.
    Bytes badCrc = png;
    badCrc[badCrc.size() - 13] ^= 0xFF;  // the IDAT's CRC: the error comes while reading rows
    Bytes cutPng(png.begin(), png.end() - 14);
    Bytes jpeg = MakeJpeg(16, 16, 3, Bytes(16 * 16 * 3, 90));
    Bytes badJpeg = jpeg;
    // Finds the scan header marker FF DA; byte i + 5 comes after the marker, the two-byte length
    // and the component count, so it is the first component's selector.
    for (std::size_t i = 0; i + 1 < badJpeg.size(); ++i) {
        if (badJpeg[i] == 0xFF && badJpeg[i + 1] == 0xDA) {  // scan header: bad component
            badJpeg[i + 5] = 0x77;
            break;
        }
    }
    struct Case {
        ImageDecoder decoder;
        Bytes bytes;
    };
    // The last case keeps only the JPEG's first two bytes, its start-of-image marker.
    const Case cases[] = {{DecodePngImage, badCrc},
                          {DecodePngImage, cutPng},
                          {DecodeJpegImage, badJpeg},
                          {DecodeJpegImage, Bytes(jpeg.begin(), jpeg.begin() + 2)}};
    for (const Case& c : cases) {
        // The block count is read per case, so each failed decode must return it to where it
        // stood.
        std::int32_t blocks = AllocatedBlocks();
        BaseImage image{};
        EXPECT_EQ(DecodeBytes(c.decoder, c.bytes, &image), -1);
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(AllocatedBlocks(), blocks);
    }
}

}  // namespace

namespace {

// The loader tries every decoder on every file, and the libraries report refusals, damaged
// data and interlaced images: none of it may reach the console.
TEST(ImageDecoders, LibraryMessagesStayOffTheConsole) {
    // Nine rows of 27 bytes (nine RGB pixels) with values x * 7 + y * 31, wrapping at 256.
    std::vector<Bytes> rows;
    for (int y = 0; y < 9; ++y) {
        Bytes row;
        for (int x = 0; x < 9 * 3; ++x)
            row.push_back(static_cast<uint8_t>(x * 7 + y * 31));
        rows.push_back(row);
    }
    PngSpec plain{9, 9, 8, PNG_COLOR_TYPE_RGB, rows, {}, {}};
    // The same pixels stored interlaced; LoadBytes must give, byte for byte, what the plain file
    // gives.
    PngSpec interlaced = plain;
    interlaced.interlaced = true;
    Bytes jpeg = MakeJpeg(16, 16, 3, Gradient(16, 16, 3));
    Bytes cutJpeg(jpeg.begin(), jpeg.end() - 40);

    // Only the three decodes run while stderr is captured, so any text the libraries print lands
    // in console.
    testing::internal::CaptureStderr();
    BaseImage a{}, b{}, c{};
    const int plainResult = LoadBytes(MakePng(plain), &a);
    const int interlacedResult = LoadBytes(MakePng(interlaced), &b);
    const int cutResult = DecodeBytes(DecodeJpegImage, cutJpeg, &c);
    const std::string console = testing::internal::GetCapturedStderr();

    EXPECT_EQ(console, "");
    ASSERT_EQ(plainResult, 0);
    ASSERT_EQ(interlacedResult, 0);
    EXPECT_EQ(cutResult, 0);  // a cut JPEG decodes, its missing rows grey
    ASSERT_EQ(a.pitch, b.pitch);
    // Both images span 9 rows of a.pitch bytes.
    EXPECT_EQ(Bytes(a.pixels, a.pixels + a.pitch * 9), Bytes(b.pixels, b.pixels + b.pitch * 9));
    ReleaseBaseImage(&a);
    ReleaseBaseImage(&b);
    ReleaseBaseImage(&c);
}

}  // namespace
