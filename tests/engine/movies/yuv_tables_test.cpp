// The colour tables and both conversion rules, with values worked out by hand from the
// BT.601 coefficients.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/movies/yuv_tables.h"

namespace {

class YuvTables : public ::testing::Test {
protected:
    void SetUp() override { BuildYuvToRgbTables(); }
};

TEST_F(YuvTables, EntriesFollowTheCoefficients) {
    EXPECT_EQ(YuvToRgbTables.vToRed[0], -3346944);     // 26148 x -128
    EXPECT_EQ(YuvToRgbTables.uToGreen[255], -813562);  // -6406 x 127
    EXPECT_EQ(YuvToRgbTables.vToGreen[0], 1704960);    // -13320 x -128
    EXPECT_EQ(YuvToRgbTables.uToBlue[255], 4198874);   // 33062 x 127
    EXPECT_EQ(YuvToRgbTables.luma[16], 0);
    EXPECT_EQ(YuvToRgbTables.luma[0], -305120);  // 19070 x -16
    EXPECT_EQ(YuvClampTable[0], 0);              // index -512
    EXPECT_EQ(YuvClampTable[512 + 100], 100);
    EXPECT_EQ(YuvClampTable[512 + 256], 255);
    EXPECT_EQ(YuvClampTable[kYuvClampSize - 1], 255);  // index 767
}

struct PixelCase {
    const char* name;
    int y, u, v;
    int red, green, blue;
};

class IntegerRule : public YuvTables, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(IntegerRule, PixelComesOutAsWorkedOut) {
    const PixelCase& c = GetParam();
    int r = -1, g = -1, b = -1;
    YuvPixelToRgb(c.y, c.u, c.v, &r, &g, &b);
    EXPECT_EQ(r, c.red);
    EXPECT_EQ(g, c.green);
    EXPECT_EQ(b, c.blue);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, IntegerRule, ::testing::Values(
    // 19070 x 110 / 16384 = 128.03
    PixelCase{"mid grey", 126, 128, 128, 128, 128, 128},
    PixelCase{"studio black", 16, 128, 128, 0, 0, 0},
    // 19070 x 219 / 16384 = 254.9, truncated
    PixelCase{"studio white", 235, 128, 128, 254, 254, 254},
    PixelCase{"above white clamps", 255, 128, 128, 255, 255, 255},
    PixelCase{"below black clamps", 0, 128, 128, 0, 0, 0},
    // red (1239550 + 2928576) / 16384 = 254.4; green -8862 / 16384 -> 0; blue -16806 / 16384 -> -1 -> 0
    PixelCase{"red", 81, 90, 240, 254, 0, 0},
    // y 145: 2460030; u 54 (-74): green +474044, blue -2446588; v 34 (-94): red -2457912, green +1252080
    // red 2118 / 16384 = 0; green 4186154 / 16384 = 255.5 -> 255; blue 13442 / 16384 = 0
    PixelCase{"green", 145, 54, 34, 0, 255, 0}),
    [](const auto& info) { std::string n = info.param.name; for (char& ch : n) if (ch == ' ') ch = '_'; return n; });
// clang-format on

struct LayoutCase {
    const char* name;
    int uvWidth, uvHeight;          // chroma plane of a 4 x 2 picture
    int sampleX, sampleY;           // the one chroma sample that is not grey
    std::vector<int> markedPixels;  // y * 4 + x of the pixels that take it
};

class OtherLayouts : public YuvTables, public ::testing::WithParamInterface<LayoutCase> {};

// A 4 x 2 picture of luma 126 whose chroma is grey but for one sample (u 255, v 0): the
// float rule gives exactly the pixels of the layout that own that sample its colour.
TEST_P(OtherLayouts, EachPixelTakesItsOwnChromaSample) {
    const LayoutCase& c = GetParam();
    std::vector<std::uint8_t> y(8, 126), u(c.uvWidth * c.uvHeight, 128),
        v(c.uvWidth * c.uvHeight, 128);
    u[c.sampleY * c.uvWidth + c.sampleX] = 255;
    v[c.sampleY * c.uvWidth + c.sampleX] = 0;
    const YuvPlanes planes{y.data(), u.data(), v.data(), 4, 2, 4, c.uvWidth, c.uvHeight, c.uvWidth};
    ASSERT_FALSE(IsYuv420(planes));
    std::vector<std::uint8_t> out(4 * 2 * 4, 0);
    ConvertYuvToXrgb(planes, out.data(), 16, 4, 2);
    for (int pixel = 0; pixel < 8; ++pixel) {
        const std::uint8_t* p = &out[pixel * 4];
        const bool marked =
            std::find(c.markedPixels.begin(), c.markedPixels.end(), pixel) != c.markedPixels.end();
        // Grey: l = 1.164 x 110 = 128.04. Marked: red 128.04 - 204.29 -> 0; green
        // 128.04 - 49.66 + 104.06 = 182.4; blue 128.04 + 256.3 -> 255.
        const std::vector<int> want =
            marked ? std::vector<int>{255, 182, 0, 255} : std::vector<int>{128, 128, 128, 255};
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), want)
            << "pixel " << pixel % 4 << "," << pixel / 4;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, OtherLayouts, ::testing::Values(
    // Every pixel its own sample.
    LayoutCase{"FourFourFour", 4, 2, 1, 0, {1}},
    LayoutCase{"FourFourFourLastPixel", 4, 2, 3, 1, {7}},
    // A sample for each pair of pixels in a row, rows not shared.
    LayoutCase{"FourTwoTwo", 2, 2, 1, 0, {2, 3}},
    LayoutCase{"FourTwoTwoSecondRow", 2, 2, 0, 1, {4, 5}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A 4:2:0 picture shares each chroma sample among a 2 x 2 block and stops at the image's edge.
TEST_F(YuvTables, FourTwoZeroSharesChromaPerBlock) {
    std::vector<std::uint8_t> y = {126, 126, 126, 126, 126, 126, 126, 126};  // 4 x 2
    std::vector<std::uint8_t> u = {128, 54}, v = {128, 34};                  // 2 x 1
    const YuvPlanes planes{y.data(), u.data(), v.data(), 4, 2, 4, 2, 1, 2};
    ASSERT_TRUE(IsYuv420(planes));
    std::vector<std::uint8_t> out(3 * 2 * 4 + 4, 0xEE);  // a 3 x 2 image and a guard
    ConvertYuvToXrgb(planes, out.data(), 12, 3, 2);
    int r, g, b;
    YuvPixelToRgb(126, 54, 34, &r, &g, &b);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(out[row * 12 + 4 + 2], 128) << "pixel (1, row) is grey";
        EXPECT_EQ(out[row * 12 + 8 + 0], b) << "pixel (2, row) takes the second sample";
        EXPECT_EQ(out[row * 12 + 8 + 1], g);
        EXPECT_EQ(out[row * 12 + 8 + 2], r);
    }
    EXPECT_EQ(out[24], 0xEE) << "nothing past the image";
}

}  // namespace
