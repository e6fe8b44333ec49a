// Loading from files and memory: decoder order, alpha side files, mirroring, DIBs.
#include "engine/images/image_load.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/memory.h"
#include "engine/files/file_access.h"
#include "image_fixtures.h"
#include "tests/engine/files/temp_tree.h"

namespace {

std::string AsString(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// A 2x1 RGB PNG with the pixels 1,2,3 and 4,5,6. Loaded, its rows read {3,2,1,6,5,4}, each pixel's
// bytes reversed.
Bytes SmallPng() {
    return MakePng({2, 1, 8, PNG_COLOR_TYPE_RGB, {{1, 2, 3, 4, 5, 6}}, {}, {}});
}
// A 2x1 BMP of 24 bits: two pixels plus 2 padding bytes that make the row 8 bytes long. Loaded,
// the padding is gone.
Bytes SmallBmp() {
    return MakeBmp(2, 1, 24, 0, {}, {9, 9, 9, 8, 8, 8, 0, 0});
}

class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override { InstallFileFunctions(nullptr); }
    std::string Path(const std::string& name) { return tree_.Windows(name); }
    TempTree tree_;
};

// Each file's name suggests a different format from its content, so a correct load shows the
// decoder was picked from the bytes.
TEST_F(ImageFiles, ContentDecidesTheDecoder) {
    tree_.Write("pic.bmp", AsString(SmallPng()));
    tree_.Write("pic.png", AsString(SmallBmp()));
    tree_.Write("junk.png", "not an image at all");
    BaseImage image{};
    ASSERT_EQ(LoadImageAsBaseImage(Path("pic.bmp").c_str(), nullptr, 0, 0, &image, 0), 0);
    EXPECT_EQ(ImageRows(image), (Bytes{3, 2, 1, 6, 5, 4}));  // the PNG's pixels
    ReleaseBaseImage(&image);
    ASSERT_EQ(LoadImageAsBaseImage(Path("pic.png").c_str(), nullptr, 0, 0, &image, 0), 0);
    EXPECT_EQ(ImageRows(image), (Bytes{9, 9, 9, 8, 8, 8}));  // the BMP's pixels
    ReleaseBaseImage(&image);
    // A refused file leaves the pixels null, and a missing file also gives -1.
    EXPECT_EQ(LoadImageAsBaseImage(Path("junk.png").c_str(), nullptr, 0, 0, &image, 0), -1);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(LoadImageAsBaseImage(Path("missing.png").c_str(), nullptr, 0, 0, &image, 0), -1);
}

TEST_F(ImageFiles, AlphaSideFile) {
    tree_.Write("pic.png", AsString(SmallPng()));
    BaseImage colour{}, alpha{};
    std::string path = Path("pic.png");
    EXPECT_EQ(
        LoadBaseImageWithAlpha(path.c_str(), nullptr, 0, 0, nullptr, 0, 0, &colour, &alpha, 0), 1);
    EXPECT_NE(colour.pixels, nullptr);
    EXPECT_EQ(alpha.pixels, nullptr);
    ReleaseBaseImage(&colour);
    // The side file's name is the colour name with _a before the extension.
    tree_.Write("pic_a.png", AsString(SmallBmp()));  // another format than its colour file
    EXPECT_EQ(
        LoadBaseImageWithAlpha(path.c_str(), nullptr, 0, 0, nullptr, 0, 0, &colour, &alpha, 1), 0);
    EXPECT_EQ(ImageRows(alpha), (Bytes{8, 8, 8, 9, 9, 9}));  // mirrored like the colour image
    EXPECT_EQ(ImageRows(colour), (Bytes{6, 5, 4, 3, 2, 1}));
    ReleaseBaseImage(&colour);
    ReleaseBaseImage(&alpha);
    EXPECT_EQ(LoadBaseImageWithAlpha(Path("none.png").c_str(), nullptr, 0, 0, nullptr, 0, 0,
                                     &colour, &alpha, 0),
              -1);
}

TEST(ImageLoad, MemoryImagesMirrorAndAlpha) {
    Bytes png = SmallPng(), bmp = SmallBmp();
    BaseImage colour{}, alpha{};
    // Memory loads with the mirror value 0 or 2 both keep the pixel order of the file.
    for (int mirror : {0, 2}) {
        ASSERT_EQ(LoadImageAsBaseImage(nullptr, png.data(), static_cast<int>(png.size()), 1,
                                       &colour, mirror),
                  0);
        EXPECT_EQ(ImageRows(colour), (Bytes{3, 2, 1, 6, 5, 4}));
        ReleaseBaseImage(&colour);
    }
    EXPECT_EQ(
        LoadBaseImageWithAlpha(nullptr, png.data(), static_cast<int>(png.size()), 1, bmp.data(),
                               static_cast<int>(bmp.size()), 1, &colour, &alpha, 0),
        0);
    ReleaseBaseImage(&colour);
    ReleaseBaseImage(&alpha);
    // Without alpha data, the result is 1 whether the flag after the alpha size is 1 or 7.
    EXPECT_EQ(LoadBaseImageWithAlpha(nullptr, png.data(), static_cast<int>(png.size()), 1, nullptr,
                                     0, 1, &colour, &alpha, 0),
              1);
    ReleaseBaseImage(&colour);
    EXPECT_EQ(LoadBaseImageWithAlpha(nullptr, png.data(), static_cast<int>(png.size()), 1, nullptr,
                                     0, 7, &colour, &alpha, 0),
              1);
    ReleaseBaseImage(&colour);
}

TEST(ImageLoad, DecoderOrderOnMagicLessData) {
    // A raw header with a mixed channel word is refused, and TGA is tried next: here a
    // plain 24-bit TGA whose first bytes happen to spell nothing.
    ByteWriter tga;
    // A 1x1 TGA of 24 bits: image type 2, the colour map fields zero, then one 3-byte pixel.
    tga.U8(0).U8(0).U8(2).U16(0).U16(0).U8(0).U16(0).U16(0).U16(1).U16(1).U8(24).U8(0x20);
    tga.U8(1).U8(2).U8(3);
    BaseImage image{};
    ASSERT_EQ(LoadBytes(tga.bytes, &image), 0);
    EXPECT_EQ(image.format.bitsPerPixel, 24);
    ReleaseBaseImage(&image);
    Bytes badRaw = ByteWriter().Text("BGRA").U32(0x08081010).U32(1).U32(1).U32(0).bytes;
    // The whole load fails here, so no decoder after the raw one accepted these bytes.
    EXPECT_EQ(LoadBytes(badRaw, &image), -1);
    // A DDS is reached last.
    ByteWriter dds;
    // A 1x1 DDS with 32-bit RGB masks. The pixel 0x11223344 loses its top byte, which no mask
    // covers.
    dds.Text("DDS ").U32(124).U32(0).U32(1).U32(1).U32(0).U32(0).U32(0).Zeros(44);
    dds.U32(32).U32(0x40).U32(0).U32(32).U32(0xFF0000).U32(0xFF00).U32(0xFF).U32(0).U32(0).Zeros(
        16);
    dds.U32(0x11223344);
    ASSERT_EQ(LoadBytes(dds.bytes, &image), 0);
    EXPECT_EQ(GetBaseImagePixelArgb(&image, 0, 0), 0x00223344u);
    ReleaseBaseImage(&image);
}

TEST(ImageLoad, DibFromMemory) {
    Bytes bmp = MakeBmp(4, 1, 24, 0, {}, Bytes(12, 5));
    BITMAPINFO256* header = nullptr;
    uint8_t* pixels = nullptr;
    BaseImage unused{};
    // The DIB outputs are returned instead of the BaseImage, which stays empty. The header and
    // pixels belong to the caller and are freed with MemFree.
    ASSERT_EQ(LoadImageToBaseImage(nullptr, bmp.data(), static_cast<int>(bmp.size()), 1, 1, 0,
                                   &unused, &header, &pixels),
              0);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->bmiHeader.biBitCount, 24);
    EXPECT_EQ(pixels[11], 5);
    EXPECT_EQ(unused.pixels, nullptr);
    MemFree(header);
    MemFree(pixels);
}

TEST(AlphaFileName, InsertsBeforeTheLastDot) {
    struct Case {
        const char* source;
        const char* expected;
    };
    // _a goes before the last dot in the whole path, even when that dot is in a directory name.
    // With no dot it is appended.
    const Case cases[] = {
        {"chr/man.png", "chr/man_a.png"},
        {"maps.old/tile", "maps_a.old/tile"},
        {"tile", "tile_a"},
        {"\x83\x5C\x83\x5C.png", "\x83\x5C\x83\x5C_a.png"},
    };
    char out[kAlphaFileNameSize];
    for (const Case& c : cases) {
        EXPECT_EQ(MakeAlphaImageFileName(c.source, out), 0);
        EXPECT_STREQ(out, c.expected);
    }
    // 257 characters are accepted and give 259, so out holds at least 260 bytes. 258 are refused,
    // and out is left empty.
    std::string longest(257, 'x');
    EXPECT_EQ(MakeAlphaImageFileName(longest.c_str(), out), 0);
    EXPECT_EQ(std::string(out), longest + "_a");
    std::string tooLong(258, 'x');
    EXPECT_EQ(MakeAlphaImageFileName(tooLong.c_str(), out), -1);
    EXPECT_STREQ(out, "");
}

}  // namespace

namespace {

// Every seed of the loader's fuzz corpus is a good file, except the CMYK JPEG.
TEST(ImageLoad, FuzzSeedsDecode) {
    // Every file in the corpus directory is loaded; only cmyk.jpg is expected to fail. At least 21
    // files must be present.
    std::filesystem::path dir = std::filesystem::path(BRASK_SOURCE_DIR) / "fuzz/corpus/image_load";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        BaseImage image{};
        int expected = entry.path().filename() == "cmyk.jpg" ? -1 : 0;
        EXPECT_EQ(LoadBytes(bytes, &image), expected) << entry.path().filename();
        ReleaseBaseImage(&image);
        ++seen;
    }
    EXPECT_GT(seen, 20);
}

}  // namespace
