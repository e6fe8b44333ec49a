// 8-bit RGBA pictures and their PNG files, and the comparison of a drawn picture with its
// golden PNG kept beside its test. A failing comparison writes <name>_actual.png and
// <name>_diff.png (differences magnified) into the build folder; with the environment
// variable BRASK_REGENERATE_GOLDEN set the golden is written instead:
//   BRASK_REGENERATE_GOLDEN=1 ctest --preset test -L golden
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// An 8-bit RGBA picture, rows top-down, 4 bytes per pixel (red, green, blue, alpha).
struct RgbaPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::uint8_t* At(int x, int y) { return &pixels[(std::size_t(y) * width + x) * 4]; }
    const std::uint8_t* At(int x, int y) const { return &pixels[(std::size_t(y) * width + x) * 4]; }
};

// A picture of 0x00RRGGBB pixels (as the headless host keeps its presented frames), opaque.
inline RgbaPicture PictureFromXrgb(int width, int height, const std::vector<std::uint32_t>& xrgb) {
    RgbaPicture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(xrgb.size() * 4, 255);
    for (std::size_t i = 0; i < xrgb.size(); ++i) {
        picture.pixels[i * 4] = std::uint8_t(xrgb[i] >> 16);
        picture.pixels[i * 4 + 1] = std::uint8_t(xrgb[i] >> 8);
        picture.pixels[i * 4 + 2] = std::uint8_t(xrgb[i]);
    }
    return picture;
}

// PNG files through the library's own encoder and decoder; false on failure.
inline bool WritePng(const std::string& path, const RgbaPicture& picture) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, picture.pixels.data(), 0, nullptr) != 0;
}

inline bool ReadPng(const std::string& path, RgbaPicture* picture) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    picture->width = int(image.width);
    picture->height = int(image.height);
    picture->pixels.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, picture->pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

// The largest per-channel difference (256 for different sizes), and a picture of the
// differences, magnified.
inline int Compare(const RgbaPicture& a, const RgbaPicture& b, RgbaPicture* diff) {
    if (a.width != b.width || a.height != b.height) return 256;
    *diff = a;
    int worst = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int(a.At(x, y)[c]) - int(b.At(x, y)[c]));
                worst = std::max(worst, d);
                diff->At(x, y)[c] = std::uint8_t(std::min(255, d * 8));
            }
    return worst;
}

// Compares `actual` with the golden PNG `golden` (or regenerates it, see above); a
// difference writes the actual and difference pictures into `outputFolder` as `name`.
inline void ExpectGoldenPicture(const RgbaPicture& actual, const std::string& golden,
                                const std::string& outputFolder, const std::string& name) {
    if (std::getenv("BRASK_REGENERATE_GOLDEN") != nullptr) {
        std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
        ASSERT_TRUE(WritePng(golden, actual));
        return;
    }
    RgbaPicture expected;
    ASSERT_TRUE(ReadPng(golden, &expected)) << "no golden picture " << golden;
    RgbaPicture diff;
    const int worst = Compare(actual, expected, &diff);
    if (worst != 0) {
        WritePng(outputFolder + "/" + name + "_actual.png", actual);
        if (worst < 256) WritePng(outputFolder + "/" + name + "_diff.png", diff);
    }
    EXPECT_EQ(worst, 0) << "see " << outputFolder << "/" << name << "_actual.png";
}
