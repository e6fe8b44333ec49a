// Geometry of the software renderer without pixels: stretched sampling, line clipping and
// stepping, triangle set-up and spans.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <utility>
#include <vector>

#include "engine/softrender/line_steps.h"
#include "engine/softrender/stretch_steps.h"
#include "engine/softrender/triangle_steps.h"

namespace {

// Texels shown by the visible pixels of one axis, walked as the kernels walk them.
std::vector<int64_t> SampleAxis(int64_t dest, int64_t src, int64_t skipped, int64_t visible) {
    // Lists each visible pixel's texel. The first comes from the set-up, and each later one adds
    // one stepper.Next(), called visible - 1 times. A refused set-up gives an empty list.
    StretchAxis axis{};
    if (!SetupStretchAxis(dest, src, skipped, visible, &axis)) return {};
    StretchStepper stepper(axis);
    std::vector<int64_t> texels;
    int64_t texel = axis.first;
    for (int64_t i = 0; i < visible; ++i) {
        texels.push_back(texel);
        if (i + 1 < visible) texel += stepper.Next();
    }
    return texels;
}

// dest pixels show src texels; the first skipped pixels are clipped away and the next visible ones
// are drawn.
struct SamplingCase {
    int64_t dest, src, skipped, visible;
    std::vector<int64_t> texels;
};

TEST(StretchSampling, TableOfScales) {
    // Texel j is j * 65536 / scale, where scale = dest * 65536 / src. For 32 from 8 the scale is
    // 262144, so pixels 6..11 read 1, 1, 2, 2, 2, 2. For 3 from 7 the scale is 28086, so pixels 1
    // and 2 read 2 and 4.
    const SamplingCase cases[] = {
        {4, 8, 0, 4, {0, 2, 4, 6}},
        {16, 8, 0, 16, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}},
        {2, 3, 0, 2, {0, 1}},
        // 8 texels stretched to 32 pixels from x = -6, clipped at 0.
        {32, 8, 6, 6, {1, 1, 2, 2, 2, 2}},
        {40, 40, 0, 5, {0, 1, 2, 3, 4}},
        {5, 3, 0, 5, {0, 0, 1, 1, 2}},
        {3, 7, 1, 2, {2, 4}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SampleAxis(c.dest, c.src, c.skipped, c.visible), c.texels)
            << c.src << " -> " << c.dest << " skipping " << c.skipped;
    }
}

TEST(StretchSampling, StepsMatchClosedForm) {
    // Each stepped texel must match the closed form and stay below src. This holds when walking
    // from 0, from a third of the way in, and for the last pixel alone.
    for (int64_t src : {1, 2, 3, 7, 8, 33, 100, 640, 1000}) {
        for (int64_t dest : {1, 2, 3, 5, 16, 99, 320, 641, 1280, 2049}) {
            StretchAxis axis{};
            ASSERT_TRUE(SetupStretchAxis(dest, src, 0, dest, &axis));
            for (int64_t skipped : {int64_t{0}, dest / 3, dest - 1}) {
                const auto texels = SampleAxis(dest, src, skipped, dest - skipped);
                for (size_t i = 0; i < texels.size(); ++i) {
                    const int64_t j = skipped + static_cast<int64_t>(i);
                    ASSERT_EQ(texels[i], j * 65536 / axis.scale) << src << "->" << dest;
                    ASSERT_LT(texels[i], src);
                }
            }
        }
    }
}

TEST(StretchSampling, RefusesWhatCannotBeStepped) {
    StretchAxis axis{};
    EXPECT_FALSE(SetupStretchAxis(10, 0, 0, 10, &axis));               // empty source
    EXPECT_FALSE(SetupStretchAxis(0, 10, 0, 0, &axis));                // empty side
    // 65536 / 70000 truncates to 0.
    EXPECT_FALSE(SetupStretchAxis(1, 70000, 0, 1, &axis));             // scale truncates to 0
    // The scale 100001 * 65536 / 100000 truncates to 65536, so the last pixel would read texel
    // 100000, one past the end.
    EXPECT_FALSE(SetupStretchAxis(100001, 100000, 0, 100001, &axis));  // would pass the last texel
    // Sizes whose 16.16 products leave 32 bits are computed wide.
    ASSERT_TRUE(SetupStretchAxis(4294967295LL, 2, 4000000000LL, 3, &axis));
    // The scale is (2^32 - 1) * 32768, and pixel 4000000000 reads 8000000000 / 4294967295 = 1.86,
    // truncated to 1.
    EXPECT_EQ(SampleAxis(4294967295LL, 2, 4000000000LL, 3), (std::vector<int64_t>{1, 1, 1}));
    // The scale is 655360000, so pixels 69990..69999 read 6.999 and less, all truncated to 6.
    EXPECT_EQ(SampleAxis(70000, 7, 69990, 10), std::vector<int64_t>(10, 6));
}

using Pixels = std::vector<std::pair<int32_t, int32_t>>;

Pixels DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t l = 0, int32_t t = 0,
                int32_t r = 640, int32_t b = 360) {
    // The area's right and bottom are exclusive. Pixels are returned in walk order, and a rejected
    // line gives none.
    Pixels out;
    ClippedLine line{};
    if (!ClipSoftLine(x1, y1, x2, y2, l, t, r, b, &line)) return out;
    WalkSoftLine(line, [&](int32_t x, int32_t y) { out.emplace_back(x, y); });
    return out;
}

TEST(SoftLine, Examples) {
    EXPECT_EQ(DrawLine(0, 0, 4, 1), (Pixels{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    EXPECT_EQ(DrawLine(0, 0, 4, 2), (Pixels{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
    EXPECT_EQ(DrawLine(0, 0, 0, 3), (Pixels{{0, 0}, {0, 1}, {0, 2}}));
    EXPECT_TRUE(DrawLine(5, 5, 5, 5).empty());
    // A start clipped off the area keeps the whole line's stepping, so the slope 1/2 continues
    // from (-4, -2).
    EXPECT_EQ(DrawLine(-4, -2, 6, 3), (Pixels{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}));
    EXPECT_EQ(DrawLine(-10, 5, 5, -10, 0, 0, 10, 10), (Pixels{{0, 0}}));
}

TEST(SoftLine, HorizontalLineClippedAtBothEnds) {
    // Drawn right to left, the line starts at its clipped start 639 and ends at 0.
    const Pixels p = DrawLine(700, 5, -10, 5);
    ASSERT_EQ(p.size(), 640u);
    EXPECT_EQ(p.front(), std::make_pair(639, 5));
    EXPECT_EQ(p.back(), std::make_pair(0, 5));
}

TEST(SoftLine, RejectsEmptyAreaAndMissedBox) {
    // A zero-width area, a line above the area and a line starting on the exclusive right edge all
    // draw nothing.
    EXPECT_TRUE(DrawLine(0, 0, 10, 10, 5, 5, 5, 20).empty());
    EXPECT_TRUE(DrawLine(0, 0, 10, 0, 0, 1, 20, 20).empty());
    EXPECT_TRUE(DrawLine(20, 0, 30, 5, 0, 0, 20, 20).empty());
    // The end point counts for the rejection although it is never drawn.
    EXPECT_TRUE(DrawLine(-5, 3, -1, 3, 0, 0, 20, 20).empty());
    EXPECT_TRUE(DrawLine(-5, 3, 0, 3, 0, 0, 20, 20).empty());
}

// End points far outside the target: every drawn pixel stays inside the area, in order.
TEST(SoftLine, FarEndPointsSaturateInsideArea) {
    const int32_t ends[][4] = {
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
        {INT_MAX, 5, INT_MIN, 7},
        {-2000000000, 100, 2000000000, 101},
        {3, INT_MIN, 4, INT_MAX},
        {INT_MIN, 0, 10, 10},
        {0, INT_MAX, INT_MAX, 0},
    };
    for (const auto& e : ends) {
        const Pixels p = DrawLine(e[0], e[1], e[2], e[3], 0, 0, 64, 48);
        for (const auto& [x, y] : p) {
            ASSERT_TRUE(x >= 0 && x < 64 && y >= 0 && y < 48) << x << "," << y;
        }
    }
    // A horizontal line across the whole 64-wide area gives exactly 64 pixels.
    EXPECT_EQ(DrawLine(INT_MAX, 5, INT_MIN, 5, 0, 0, 64, 48).size(), 64u);
    // Truncates toward zero, clamps to the int range and maps NaN to 0.
    EXPECT_EQ(SaturatingTruncToInt(1e300), INT_MAX);
    EXPECT_EQ(SaturatingTruncToInt(-1e300), INT_MIN);
    EXPECT_EQ(SaturatingTruncToInt(-2.9), -2);
    EXPECT_EQ(SaturatingTruncToInt(0.0 / 0.0), 0);
}

// Outline of a box drawn as four lines round it, each starting where the last ended.
std::map<std::pair<int32_t, int32_t>, int> DrawBoxOutline(int32_t x1, int32_t y1, int32_t x2,
                                                          int32_t y2) {
    // Corners use x2 - 1 and y2 - 1. Since no line draws its end point, each corner is drawn once,
    // by the line starting there.
    const int32_t pts[5][2] = {{x1, y1}, {x2 - 1, y1}, {x2 - 1, y2 - 1}, {x1, y2 - 1}, {x1, y1}};
    std::map<std::pair<int32_t, int32_t>, int> count;
    for (int i = 0; i < 4; ++i) {
        for (auto p : DrawLine(pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1]))
            ++count[p];
    }
    return count;
}

TEST(SoftLine, BoxOutlineWritesEachPixelOnce) {
    for (auto [w, h] : {std::pair{3, 3}, std::pair{2, 2}, std::pair{7, 4}, std::pair{2, 9}}) {
        const auto count = DrawBoxOutline(10, 20, 10 + w, 20 + h);
        // A w by h outline has 2w + 2h - 4 pixels.
        EXPECT_EQ(count.size(), static_cast<size_t>(2 * w + 2 * h - 4)) << w << "x" << h;
        for (const auto& [p, n] : count)
            EXPECT_EQ(n, 1) << p.first << "," << p.second;
    }
    // In a one-wide box both horizontal lines have zero length. The line (0, 0) to (0, 2) draws
    // rows 0 and 1, and the way back draws rows 2 and 1, so (0, 1) is drawn twice.
    const auto thin = DrawBoxOutline(0, 0, 1, 3);
    EXPECT_EQ(thin.size(), 3u);
    EXPECT_EQ(thin.at({0, 1}), 2);
}

TEST(SoftTriangle, ExchangeSortOrder) {
    // Equal keys come out higher index first, so {1, 1, 0} orders as 2, 1, 0.
    const int32_t ties[3] = {1, 1, 0};
    int32_t order[3];
    SortTriangleOrder(ties, order);
    EXPECT_EQ(std::vector<int32_t>(order, order + 3), (std::vector<int32_t>{2, 1, 0}));
    const int32_t sorted[3] = {3, 5, 9};
    SortTriangleOrder(sorted, order);
    EXPECT_EQ(std::vector<int32_t>(order, order + 3), (std::vector<int32_t>{0, 1, 2}));
}

// Pixels of a triangle whose texel lies inside a w x h texture, with their texel.
struct Covered {
    std::map<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>> texel;
};

Covered Rasterise(const SoftTriVertex (&v)[3], uint32_t w, uint32_t h,
                  TriArea area = {0, 0, 640, 360}) {
    // Each span steps the walker's starting u and v by the x gradients with WrapAdd. A pixel is
    // kept only when its 18-fraction-bit coordinates fall inside w by h, and negatives fail
    // through the unsigned cast.
    Covered c;
    TriSetup s{};
    if (!SetupSoftTriangle(v, &s)) return c;
    WalkTriangleRows(s, area, [&](int32_t y, int32_t x, int32_t count, int32_t u, int32_t vv) {
        for (int32_t i = 0; i < count; ++i, ++x) {
            if (static_cast<uint32_t>(u) < (w << 18) && static_cast<uint32_t>(vv) < (h << 18)) {
                c.texel[{x, y}] = {u >> 18, vv >> 18};
            }
            u = WrapAdd(u, s.dudx);
            vv = WrapAdd(vv, s.dvdx);
        }
    });
    return c;
}

TEST(SoftTriangle, QuadHalvesShareTheDiagonalOnce) {
    const SoftTriVertex v0{2, 3, 0, 0}, v1{10, 3, 8, 0}, v2{2, 9, 0, 6}, v3{10, 9, 8, 6};
    // The two halves split the 8 by 6 quad along the diagonal from v1 (10, 3) to v2 (2, 9).
    const Covered first = Rasterise({v0, v1, v2}, 8, 6);
    const Covered second = Rasterise({v1, v2, v3}, 8, 6);
    EXPECT_EQ(first.texel.size(), 33u);
    EXPECT_EQ(second.texel.size(), 20u);
    std::map<std::pair<int32_t, int32_t>, int> writes;
    std::map<std::pair<int32_t, int32_t>, int> texelUse;
    for (const auto* c : {&first, &second}) {
        for (const auto& [p, t] : c->texel)
            ++writes[p];
    }
    int shared = 0;
    for (const auto& [p, n] : writes) {
        EXPECT_TRUE(p.first >= 2 && p.first <= 9 && p.second >= 3 && p.second <= 8);
        if (n == 2) {
            ++shared;
            EXPECT_GE(p.second, 4);
        }
    }
    // 33 + 20 = 53 writes over 48 pixels, so 5 pixels, all on row 4 or below, are drawn by both
    // halves.
    EXPECT_EQ(shared, 5);
    EXPECT_EQ(writes.size(), 48u);  // columns 2..9 of rows 3..8
    for (const auto& [p, t] : first.texel)
        ++texelUse[t];
    for (const auto& [p, t] : second.texel) {
        if (!first.texel.count(p)) ++texelUse[t];
    }
    // Leaving out the second half's copies of shared pixels, 48 distinct texels remain, one per
    // pixel.
    EXPECT_EQ(texelUse.size(), 48u);  // every texel shown once
}

TEST(SoftTriangle, HalfSquaresCoverTheirRows) {
    // Texture coordinates equal positions. On row k, half a covers x = 0..4-k and half b covers x
    // = 4-k..4, sharing one column, and neither draws row 4.
    const Covered a = Rasterise({{0, 0, 0, 0}, {4, 0, 4, 0}, {0, 4, 0, 4}}, 64, 64);
    const Covered b = Rasterise({{4, 0, 4, 0}, {0, 4, 0, 4}, {4, 4, 4, 4}}, 64, 64);
    std::map<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>> wantA, wantB;
    for (int k = 0; k < 4; ++k) {
        for (int x = 0; x <= 4 - k; ++x)
            wantA[{x, k}] = {x, k};
        for (int x = 4 - k; x <= 4; ++x)
            wantB[{x, k}] = {x, k};
    }
    EXPECT_EQ(a.texel, wantA);
    EXPECT_EQ(b.texel, wantB);
}

TEST(SoftTriangle, MiddleVertexOnTheRight) {
    // The middle vertex (21, 27) lies right of the long edge, which is at x = 14.8 on that row. A
    // 1 by 1 texture keeps every pixel, so row 29 must span x = 19..22.
    const Covered c = Rasterise({{1, 21, 0, 0}, {21, 27, 0, 0}, {24, 31, 0, 0}}, 1, 1);
    std::vector<int32_t> row29;
    for (const auto& [p, t] : c.texel) {
        if (p.second == 29) row29.push_back(p.first);
    }
    EXPECT_EQ(row29, (std::vector<int32_t>{19, 20, 21, 22}));
}

TEST(SoftTriangle, ClippedQuadKeepsItsTexels) {
    const SoftTriVertex v0{-3, 0, 0, 0}, v1{5, 0, 8, 0}, v2{-3, 4, 0, 4}, v3{5, 4, 8, 4};
    // u equals x + 3, so after clipping at 0, pixel 0 shows texel 3 and pixel 4 shows texel 7.
    Covered all = Rasterise({v0, v1, v2}, 8, 4);
    for (const auto& [p, t] : Rasterise({v1, v2, v3}, 8, 4).texel)
        all.texel[p] = t;
    EXPECT_EQ(all.texel.at({0, 2}).first, 3);
    EXPECT_EQ(all.texel.at({4, 2}).first, 7);
    for (const auto& [p, t] : all.texel)
        EXPECT_GE(p.first, 0);
}

TEST(SoftTriangle, DegenerateAndOutOfRangeDrawNothing) {
    // Collinear vertices and a repeated vertex cover nothing.
    EXPECT_TRUE(Rasterise({{0, 0, 0, 0}, {5, 5, 0, 0}, {10, 10, 0, 0}}, 8, 8).texel.empty());
    EXPECT_TRUE(Rasterise({{3, 3, 0, 0}, {3, 3, 0, 0}, {10, 1, 0, 0}}, 8, 8).texel.empty());
    TriSetup s{};
    // Set-up refuses these three triangles, yet accepts positions and coordinates from -8192 to
    // 8191.
    const SoftTriVertex far[3] = {{-9000, 0, 0, 0}, {100, 0, 8, 0}, {0, 50, 0, 8}};
    EXPECT_FALSE(SetupSoftTriangle(far, &s));
    const SoftTriVertex wide[3] = {{-5000, 0, 0, 0}, {5000, 0, 8, 0}, {0, 50, 0, 8}};
    EXPECT_FALSE(SetupSoftTriangle(wide, &s));
    const SoftTriVertex bigTexture[3] = {{0, 0, 0, 0}, {10, 0, 9000, 0}, {0, 10, 0, 8}};
    EXPECT_FALSE(SetupSoftTriangle(bigTexture, &s));
    const SoftTriVertex edge[3] = {
        {-8192, -8192, -8192, 0}, {-1, -8192, 8191, 0}, {-8192, 8191, 0, 8191}};
    EXPECT_TRUE(SetupSoftTriangle(edge, &s));
}

}  // namespace
