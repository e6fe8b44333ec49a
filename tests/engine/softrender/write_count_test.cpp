// Coverage by write counting: every write adds 1 to the blue channel of a black target (add at
// P = 255), so each pixel's blue tells how often the kernel wrote it.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "engine/softrender/fill_line.h"
#include "engine/softrender/triangle.h"
#include "soft_images.h"

namespace {

using softtest::Image;
using Counts = std::map<std::pair<int, int>, int>;

// Parameterised on the destination format; each test starts on a black kSize by kSize image with
// additive blending at P 255.
class WriteCount : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        softtest::ResetDrawState(kSize, kSize);
        softtest::SetBlend(2, 255);
        dest_ = softtest::MakeImage(Format(), kSize, kSize);
        softtest::Fill(dest_.get(), 0);
    }
    int Format() const { return GetParam(); }

    // Only the low five bits are read, which is the whole blue field in RGB565 and the low part of
    // blue in XRGB8888, so a count is read correctly only up to 31. Unwritten pixels are left out
    // of the map, so its size is the number of distinct pixels written.
    Counts Writes() const {
        Counts c;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const int n = int(ref::ReadPixel(dest_.get(), x, y) & 31);
                if (n != 0) c[{x, y}] = n;
            }
        }
        return c;
    }
    void Clear() { softtest::Fill(dest_.get(), 0); }

    static constexpr int kSize = 24;
    Image dest_;
};

TEST_P(WriteCount, QuadHalvesWriteTheSharedDiagonalOnceEach) {
    Image tex = softtest::MakeImage(Format(), 8, 6);
    // Texels of 1 make each textured write add exactly one to the blue count.
    softtest::Fill(tex.get(), 1);
    // The texture coordinates span the whole 8 by 6 texture. The corners reach x 10 and y 9, but
    // the test expects only columns 2 to 9 and rows 3 to 8 to be written.
    const SoftTriVertex v0{2, 3, 0, 0}, v1{10, 3, 8, 0}, v2{2, 9, 0, 6}, v3{10, 9, 8, 6};
    const SoftTriVertex first[3] = {v0, v1, v2}, second[3] = {v1, v2, v3};
    MemImgRasterTriangle(dest_.get(), tex.get(), first, 0, nullptr, 0);
    EXPECT_EQ(Writes().size(), 33u);
    Clear();
    MemImgRasterTriangle(dest_.get(), tex.get(), second, 0, nullptr, 0);
    EXPECT_EQ(Writes().size(), 20u);
    // Drawn over the second half without clearing, so pixels written by both triangles read 2.
    MemImgRasterTriangle(dest_.get(), tex.get(), first, 0, nullptr, 0);
    const Counts c = Writes();
    int twice = 0;
    for (int y = 3; y <= 8; ++y) {
        for (int x = 2; x <= 9; ++x) {
            const auto it = c.find({x, y});
            ASSERT_NE(it, c.end()) << x << "," << y;
            if (it->second == 2) ++twice;
        }
    }
    EXPECT_EQ(c.size(), 48u);  // columns 2..9 of rows 3..8 and nothing else
    // The two halves write 33 + 20 = 53 pixels, and 53 − 48 = 5 of them are written by both.
    EXPECT_EQ(twice, 5);
}

TEST_P(WriteCount, HalfSquareTriangles) {
    Image tex = softtest::MakeImage(Format(), 16, 16);
    softtest::Fill(tex.get(), 1);
    const SoftTriVertex a[3] = {{0, 0, 0, 0}, {4, 0, 4, 0}, {0, 4, 0, 4}};
    const SoftTriVertex b[3] = {{4, 0, 4, 0}, {0, 4, 0, 4}, {4, 4, 4, 4}};
    MemImgRasterTriangle(dest_.get(), tex.get(), a, 0, nullptr, 0);
    Counts want;
    // Triangle a writes 5, 4, 3 and 2 pixels on rows 0 to 3 and nothing on row 4; row 1, for
    // example, covers columns 0 to 3.
    for (int k = 0; k < 4; ++k) {
        for (int x = 0; x <= 4 - k; ++x)
            want[{x, k}] = 1;
    }
    EXPECT_EQ(Writes(), want);
    Clear();
    MemImgRasterTriangle(dest_.get(), tex.get(), b, 0, nullptr, 0);
    want.clear();
    // Triangle b fills the other side on rows 0 to 3: column 4 alone on row 0 up to columns 1 to 4
    // on row 3. Its row k also includes column 4 − k, which a wrote as well.
    for (int k = 0; k < 4; ++k) {
        for (int x = 4 - k; x <= 4; ++x)
            want[{x, k}] = 1;
    }
    EXPECT_EQ(Writes(), want);
}

TEST_P(WriteCount, FlatTriangleCoversTheSameSpans) {
    const SoftTriVertex a[3] = {{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}};
    // With no texture, the final argument is 1 where textured calls pass 0. The expected 14 pixels
    // match triangle a of the previous test.
    MemImgRasterTriangle(dest_.get(), nullptr, a, 0, nullptr, 1);
    EXPECT_EQ(Writes().size(), 14u);  // 5 + 4 + 3 + 2
}

using Pixels = std::vector<std::pair<int, int>>;

TEST_P(WriteCount, LineExamples) {
    struct Case {
        LONG x1, y1, x2, y2;
        Pixels pixels;
    };
    // The end point is never written: 0,0 to 4,1 writes columns 0 to 3. The first row ends at x 1,
    // which is where 0,0 to 4,2 steps down. The line from -4,-2 crosses the image corner at x 0, y
    // 0 and keeps that half-pixel slope until column 5. An empty line writes nothing.
    const Case cases[] = {
        {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {0, 0, 0, 3, {{0, 0}, {0, 1}, {0, 2}}},
        {5, 5, 5, 5, {}},
        {-4, -2, 6, 3, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
    };
    for (const Case& c : cases) {
        Clear();
        MemImgRasterLine(dest_.get(), c.x1, c.y1, c.x2, c.y2, 1);
        Counts want;
        for (const auto& p : c.pixels)
            want[p] = 1;
        EXPECT_EQ(Writes(), want) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    }
    Clear();
    DrawSettings.drawArea = {0, 0, 10, 10};
    MemImgRasterLine(dest_.get(), -10, 5, 5, -10, 1);
    EXPECT_EQ(Writes(), (Counts{{{0, 0}, 1}}));
}

// The line-box drawer's four records: each starts where the previous one ended.
std::vector<SoftLineRecord> BoxRecords(LONG x1, LONG y1, LONG x2, LONG y2, DWORD colour) {
    // Corners at x2 − 1 and y2 − 1 keep the outline inside x1..x2−1 and y1..y2−1. Because each
    // record leaves out its end point, each corner is written once by the side that starts there.
    const LONG pts[5][2] = {{x1, y1}, {x2 - 1, y1}, {x2 - 1, y2 - 1}, {x1, y2 - 1}, {x1, y1}};
    std::vector<SoftLineRecord> r;
    for (int i = 0; i < 4; ++i) {
        r.push_back({pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1], colour, 77});
    }
    return r;
}

TEST_P(WriteCount, OutlinedBoxesWriteEachPixelOnce) {
    for (auto [w, h] : {std::pair{3, 3}, std::pair{2, 2}, std::pair{9, 5}, std::pair{2, 7}}) {
        Clear();
        const auto recs = BoxRecords(4, 6, 4 + w, 6 + h, 1);
        MemImgRasterLineList(dest_.get(), recs.data(), int(recs.size()));
        const Counts c = Writes();
        // A w by h outline has 2w + 2h − 4 pixels; for example, 9 by 5 gives 18 + 10 − 4 = 24.
        EXPECT_EQ(c.size(), size_t(2 * w + 2 * h - 4)) << w << "x" << h;
        for (const auto& [p, n] : c) {
            EXPECT_EQ(n, 1) << w << "x" << h << " at " << p.first << "," << p.second;
            // Every written pixel lies on column 4 or 3 + w, or on row 6 or 5 + h.
            EXPECT_TRUE(p.first == 4 || p.first == 3 + w || p.second == 6 || p.second == 5 + h);
        }
    }
    Clear();
    const auto thin = BoxRecords(0, 0, 1, 3, 1);
    MemImgRasterLineList(dest_.get(), thin.data(), 4);
    // For a one-column box the records are 0,0→0,0, 0,0→0,2, 0,2→0,2 and 0,2→0,0. The second
    // writes rows 0 and 1 and the fourth writes rows 2 and 1, so row 1 reads 2.
    EXPECT_EQ(Writes(), (Counts{{{0, 0}, 1}, {{0, 1}, 2}, {{0, 2}, 1}}));
    Clear();
    // A negative record count draws nothing.
    MemImgRasterLineList(dest_.get(), thin.data(), -1);
    EXPECT_TRUE(Writes().empty());
}

TEST_P(WriteCount, LongLineClippedToTheArea) {
    DrawSettings.drawArea = {0, 0, kSize, kSize};
    // The line runs right to left from far outside the area, and only the area's 24 columns of row
    // 5 are written.
    MemImgRasterLine(dest_.get(), 700, 5, -10, 5, 1);
    const Counts c = Writes();
    EXPECT_EQ(c.size(), size_t(kSize));
    for (const auto& [p, n] : c)
        EXPECT_EQ(p.second, 5);
    Clear();
    // The extreme end points give deltas that do not fit in 32 signed bits. The test only asks
    // that every pixel it writes is written once.
    MemImgRasterLine(dest_.get(), -2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647, 1);
    for (const auto& [p, n] : Writes())
        EXPECT_EQ(n, 1);
}

TEST_P(WriteCount, FillCoversTheNormalisedRectangleOnce) {
    // Edges given in reverse order are swapped: columns 3 to 11 and rows 2 to 8, 9 × 7 = 63
    // pixels.
    const LONG backwards[4] = {12, 9, 3, 2};
    MemImgFillRect(dest_.get(), backwards, 1);
    const Counts c = Writes();
    EXPECT_EQ(c.size(), size_t(9 * 7));
    for (const auto& [p, n] : c) {
        EXPECT_EQ(n, 1);
        EXPECT_TRUE(p.first >= 3 && p.first < 12 && p.second >= 2 && p.second < 9);
    }
    Clear();
    DrawSettings.drawArea = {2, 3, 7, 5};
    // A null rectangle fills the draw area; {2, 3, 7, 5} covers 5 columns by 2 rows, which is 10
    // pixels.
    MemImgFillRect(dest_.get(), nullptr, 1);
    EXPECT_EQ(Writes().size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, WriteCount,
                         ::testing::Values(MemImgFormatRgb565, MemImgFormatXrgb8888));

// Fill and line colours: tint by (channel * tint) >> 8 only when a tint is set.
TEST(SoftFill, ExactColours) {
    // Each case runs through both the fill and the line path, and both must leave the same value
    // at pixel 2,3.
    struct Case {
        const char* what;
        int format, mode, p, tint;
        uint32_t colour, dest, expect;
    };
    // A tint of 0xFFFFFF counts as no tint: the stored 0x11 stays 0x11, whereas 0x11 × 255 >> 8
    // would give 0x10. With red 254, 255 × 254 >> 8 = 253 = 0xFD while the 255 channels give 254 =
    // 0xFE.
    const Case cases[] = {
        {"XRGB copy stores the fourth byte", 1, 0, 255, 0xFFFFFF, 0x7E112233, 0, 0x7E112233},
        {"XRGB add carry into the fourth byte", 1, 2, 255, 0xFFFFFF, 0x00800000, 0x00800000,
         0x01FF0000},
        {"tint red 254 takes one step off 255 channels", 1, 0, 255, 0xFEFFFF, 0x00FFFFFF, 0,
         0x00FDFEFE},
        {"RGB565 multiply", 0, 4, 255, 0xFFFFFF, 0xFFFF, 0xFFFF, 0xF7DE},
        {"RGB565 alpha blend P=128", 0, 1, 128, 0xFFFFFF, 0xFFFF, 0, 0x7BEF},
        {"RGB565 inverse blend P=255 of black", 0, 10, 255, 0xFFFFFF, 0, 0x1234, 0xFFFF},
        {"mode 11 P=0 keeps", 0, 11, 0, 0xFFFFFF, 0xFFFF, 0x1234, 0x1234},
        {"mode 2 P=0 draws nothing", 1, 2, 0, 0xFFFFFF, 0xFFFFFF, 0x10, 0x10},
        {"mode 12 draws nothing", 1, 12, 255, 0xFFFFFF, 0xFFFFFF, 0x10, 0x10},
    };
    for (const Case& c : cases) {
        softtest::ResetDrawState(4, 4);
        softtest::SetBlend(c.mode, c.p);
        // Splits the 24-bit tint into its red, green and blue bytes.
        softtest::SetTint(c.tint >> 16 & 255, c.tint >> 8 & 255, c.tint & 255);
        Image dest = softtest::MakeImage(c.format, 4, 4);
        softtest::Fill(dest.get(), c.dest);
        MemImgFillRect(dest.get(), nullptr, c.colour);
        EXPECT_EQ(ref::ReadPixel(dest.get(), 2, 3), c.expect) << c.what;
        softtest::Fill(dest.get(), c.dest);
        // The horizontal line from column 0 to 4 on row 3 writes column 2, the pixel the check
        // reads.
        MemImgRasterLine(dest.get(), 0, 3, 4, 3, c.colour);
        EXPECT_EQ(ref::ReadPixel(dest.get(), 2, 3), c.expect) << c.what << " (line)";
    }
}

TEST(SoftFill, RefusedTargets) {
    softtest::ResetDrawState(4, 4);
    // Paletted and alpha targets are not drawn on; the background 9 must still be there after both
    // calls.
    for (auto kind : {softtest::Kind::Paletted, softtest::Kind::Alpha}) {
        Image dest = softtest::MakeImage(1, 4, 4, kind);
        softtest::Fill(dest.get(), 9);
        MemImgFillRect(dest.get(), nullptr, 0);
        MemImgRasterLine(dest.get(), 0, 0, 3, 3, 0);
        EXPECT_EQ(ref::ReadPixel(dest.get(), 1, 1), 9u);
    }
    // A released record (magic cleared) is refused before its pixels are touched.
    Image released = softtest::MakeImage(1, 4, 4);
    ReleaseMemImg(released.get());
    MemImgFillRect(released.get(), nullptr, 0);
    MemImgRasterLine(released.get(), 0, 0, 3, 3, 0);
    // A null image is passed as well; the test only requires the call to return.
    MemImgFillRect(nullptr, nullptr, 0);
}

}  // namespace
