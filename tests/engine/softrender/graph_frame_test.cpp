// Graph drawing in software: a frame of graph draws through the glue, compared with the same
// frame drawn by the plain reference renderers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "engine/graphics/graph_record.h"
#include "engine/softrender/fill_line.h"
#include "engine/softrender/graph_software.h"
#include "reference_blit.h"
#include "soft_images.h"

namespace {

using softtest::Image;
using softtest::Kind;

// Owns the pixel image and a record whose softImage is a view over it; the view must be released
// with ReleaseMemImg before the Graph goes out of use.
struct Graph {
    Image image;
    GraphRecord record{};
};

// Fills the image with random texels (respecting the key) and sizes the record to the full image.
Graph MakeGraph(int format, int w, int h, Kind kind, uint32_t key, std::mt19937& rng) {
    Graph g;
    g.image = softtest::MakeImage(format, w, h, kind, key);
    softtest::Randomise(g.image.get(), rng, key);
    g.record.width = w;
    g.record.height = h;
    // The view covers the whole image from (0, 0), so texture coordinates 0..w and 0..h span it.
    MakeSubMemImg(&g.record.softImage, g.image.get(), 0, 0, w, h);
    return g;
}

// One step of the frame: the drawing state to set, the draw through the glue and the same
// draw through the reference renderers.
struct Step {
    // Set through SetBlend and SetTint before both draws of the step run.
    int mode, p, tint;
    // glue draws onto the global DrawTargetMemImg; reference gets its target as an argument.
    std::function<void()> glue;
    std::function<void(MEMIMG* screen)> reference;
};

// The four corners of a w x h graph turned by `angle` about (cx, cy), as the glue takes them.
std::vector<float> Turned(float cx, float cy, float w, float h, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    // Corner order before turning: top-left, top-right, bottom-left, bottom-right; ReferenceQuad's
    // texture corners rely on this order.
    const float xs[4] = {-w / 2, w / 2, -w / 2, w / 2}, ys[4] = {-h / 2, -h / 2, h / 2, h / 2};
    std::vector<float> out;
    for (int i = 0; i < 4; ++i) {
        out.push_back(cx + xs[i] * c - ys[i] * s);
        // Rotation about the centre; the result is x0, y0, x1, y1, x2, y2, x3, y3.
        out.push_back(cy + xs[i] * s + ys[i] * c);
    }
    return out;
}

// Draws the quad as the two triangles (0, 1, 2) and (1, 2, 3), which share the 1-2 diagonal, with
// each corner truncated toward zero.
void ReferenceQuad(MEMIMG* screen, Graph& g, const std::vector<float>& f, int flag, MEMIMG* graph) {
    SoftTriVertex v[4];
    const int uv[4][2] = {
        {0, 0}, {g.record.width, 0}, {0, g.record.height}, {g.record.width, g.record.height}};
    for (int i = 0; i < 4; ++i) {
        // std::trunc drops the fraction toward zero, e.g. -0.9 becomes 0 and 10.9 becomes 10.
        v[i] = {int32_t(std::trunc(f[2 * i])), int32_t(std::trunc(f[2 * i + 1])), uv[i][0],
                uv[i][1]};
    }
    const SoftTriVertex a[3] = {v[0], v[1], v[2]}, b[3] = {v[1], v[2], v[3]};
    ref::Triangle(screen, &g.record.softImage, a, flag != 0, graph, 0);
    ref::Triangle(screen, &g.record.softImage, b, flag != 0, graph, 0);
}

class GraphFrame : public ::testing::TestWithParam<int> {};

TEST_P(GraphFrame, SoftwareFrameMatchesReference) {
    // When the format is 0 the 16-bit key, background and box colour are used; otherwise the
    // 24-bit ones.
    const int format = GetParam();
    std::mt19937 rng(99);
    Graph sprite = MakeGraph(format, 48, 32, Kind::Direct, format == 0 ? 0x07FF : 0x00FFFF, rng);
    Graph icons = MakeGraph(format, 16, 16, Kind::Paletted, 3, rng);
    Graph glow = MakeGraph(format, 24, 24, Kind::Alpha, 0, rng);
    Image blend = softtest::MakeImage(MemImgFormatChannel8, 48, 32);
    softtest::Randomise(blend.get(), rng, 0);
    const DWORD background = format == 0 ? 0x18E3 : 0x203040;
    const DWORD boxColour = format == 0 ? 0xF800 : 0xFF0000;
    // A 48 x 32 quad turned by 0.5236 rad (about 30 degrees); big is a 700 x 400 quad turned by
    // -0.2 rad, larger than the 640 x 360 screen.
    const auto turned = Turned(320, 200, 48, 32, 0.5236f);
    const auto big = Turned(320, 180, 700, 400, -0.2f);

    // Steps overlap, so both images must see them in the same order; the first fills the
    // background the final count relies on.
    std::vector<Step> frame = {
        {0, 255, 0xFFFFFF, [&] { FillBoxSoftware(640, 360, 0, 0, background); },
         [&](MEMIMG* s) {
             // The corners are passed as the glue received them, (640, 360) to (0, 0), not sorted.
             const int32_t r[4] = {640, 360, 0, 0};
             ref::FillRect(s, r, background);
         }},
        {0, 255, 0xFFFFFF, [&] { BlitGraphSoftware(10, 10, &sprite.record, 1); },
         [&](MEMIMG* s) { ReferenceBlitAt(s, &sprite.record.softImage, 10, 10, 1, nullptr); }},
        {0, 255, 0xFFFFFF, [&] { BlitGraphStretchedSoftware(100, 20, 196, 84, &sprite.record, 1); },
         [&](MEMIMG* s) {
             const int32_t r[4] = {100, 20, 196, 84};
             ref::StretchBlit(s, &sprite.record.softImage, r, true, nullptr);
         }},
        {0, 255, 0xFFFFFF, [&] { BlitGraphStretchedSoftware(300, 20, 252, 52, &sprite.record, 1); },
         [&](MEMIMG* s) {
             const int32_t r[4] = {300, 20, 252, 52};
             ref::StretchBlit(s, &sprite.record.softImage, r, true, nullptr);
         }},
        {1, 128, 0xFFFFFF, [&] { BlitGraphStretchedSoftware(400, 10, 412, 22, &glow.record, 1); },
         [&](MEMIMG* s) {
             const int32_t r[4] = {400, 10, 412, 22};
             ref::StretchBlit(s, &glow.record.softImage, r, true, nullptr);
         }},
        {0, 255, 0xFFFFFF,
         [&] {
             BlitGraphQuadSoftwareF(turned[0], turned[1], turned[2], turned[3], turned[4],
                                    turned[5], turned[6], turned[7], &sprite.record, 1);
         },
         [&](MEMIMG* s) { ReferenceQuad(s, sprite, turned, 1, nullptr); }},
        {2, 200, 0xFFFFFF, [&] { BlitGraphSoftware(630, 350, &icons.record, 1); },
         [&](MEMIMG* s) { ReferenceBlitAt(s, &icons.record.softImage, 630, 350, 1, nullptr); }},
        {1, 90, 0xC08040, [&] { BlitGraphStretchedSoftware(500, 300, 20, 200, &sprite.record, 0); },
         [&](MEMIMG* s) {
             // Left 500 and right 20 mirror this stretch horizontally; flag 0 and a non-white tint
             // apply.
             const int32_t r[4] = {500, 300, 20, 200};
             ref::StretchBlit(s, &sprite.record.softImage, r, false, nullptr);
         }},
        {10, 160, 0xFFFFFF,
         [&] {
             BlitGraphQuadSoftwareF(big[0], big[1], big[2], big[3], big[4], big[5], big[6], big[7],
                                    &glow.record, 0);
         },
         [&](MEMIMG* s) { ReferenceQuad(s, glow, big, 0, nullptr); }},
        {1, 200, 0xFFFFFF,
         [&] {
             // The blend graph is global state, so it is set only around this draw and cleared
             // before the next step.
             BlendGraphMemImg = blend.get();
             BlitGraphStretchedSoftware(40, 250, 136, 314, &sprite.record, 1);
             BlendGraphMemImg = nullptr;
         },
         [&](MEMIMG* s) {
             const int32_t r[4] = {40, 250, 136, 314};
             ref::StretchBlit(s, &sprite.record.softImage, r, true, blend.get());
         }},
        {3, 255, 0xFFFFFF, [&] { FillBoxSoftware(200, 100, 260, 140, boxColour); },
         [&](MEMIMG* s) {
             const int32_t r[4] = {200, 100, 260, 140};
             ref::FillRect(s, r, boxColour);
         }},
    };

    Image screen = softtest::MakeImage(format, 640, 360);
    Image expect = softtest::MakeImage(format, 640, 360);
    softtest::ResetDrawState(640, 360);
    // Set once before the frame; every step of both paths draws with this ramp.
    SetupBlendGraphRamp(100, 180);
    for (const Step& step : frame) {
        softtest::SetBlend(step.mode, step.p);
        softtest::SetTint(step.tint >> 16 & 255, step.tint >> 8 & 255, step.tint & 255);
        DrawTargetMemImg = screen.get();
        step.glue();
        step.reference(expect.get());
    }
    DrawTargetMemImg = nullptr;
    int differing = 0, drawn = 0;
    for (int y = 0; y < 360; ++y) {
        for (int x = 0; x < 640; ++x) {
            const uint32_t got = ref::ReadPixel(screen.get(), x, y);
            if (got != ref::ReadPixel(expect.get(), x, y)) ++differing;
            // Counts pixels that differ from the background fill, i.e. pixels some later step drew
            // over.
            if (got != background) ++drawn;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(drawn, 100000);  // the turned full-screen quad covers most of the frame
    // Releases each record's view before the images it points into go away.
    for (Graph* g : {&sprite, &icons, &glow})
        ReleaseMemImg(&g->record.softImage);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, GraphFrame,
                         ::testing::Values(MemImgFormatRgb565, MemImgFormatXrgb8888));

TEST(GraphGlue, FloatCornersTruncateTowardZeroAndSaturate) {
    std::mt19937 rng(5);
    Graph g = MakeGraph(0, 8, 6, Kind::Direct, 0x1234, rng);
    softtest::ResetDrawState(32, 32);
    Image a = softtest::MakeImage(0, 32, 32), b = softtest::MakeImage(0, 32, 32);
    softtest::Fill(a.get(), 0);
    softtest::Fill(b.get(), 0);
    DrawTargetMemImg = a.get();
    // Truncating toward zero turns these corners into (0, 0), (10, 0), (0, 9) and (10, 10), the
    // integer call below.
    BlitGraphQuadSoftwareF(-0.9f, -0.9f, 10.9f, 0.2f, 0.0f, 9.99f, 10.5f, 10.5f, &g.record, 0);
    DrawTargetMemImg = b.get();
    BlitGraphQuadSoftware(0, 0, 10, 0, 0, 9, 10, 10, &g.record, 0);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            ASSERT_EQ(ref::ReadPixel(a.get(), x, y), ref::ReadPixel(b.get(), x, y));
        }
    }
    // Corners far outside the i32 range or not numbers: saturated, nothing drawn, no fault.
    softtest::Fill(a.get(), 0x4444);
    DrawTargetMemImg = a.get();
    // NaN and infinite corners must saturate, draw nothing and not fault.
    BlitGraphQuadSoftwareF(-1e30f, 0, 1e30f, 0, NAN, 1e20f, INFINITY, -INFINITY, &g.record, 0);
    EXPECT_EQ(ref::ReadPixel(a.get(), 5, 5), 0x4444u);
    // A null record returns 0, the same value the stretched draw below returns for a real draw.
    EXPECT_EQ(BlitGraphSoftware(0, 0, nullptr, 0), 0);
    DrawTargetMemImg = nullptr;
    ReleaseMemImg(&g.record.softImage);
}

TEST(GraphGlue, StretchedDrawPassesTheRectangleUnsorted) {
    std::mt19937 rng(6);
    Graph g = MakeGraph(1, 40, 20, Kind::Direct, 0, rng);
    softtest::ResetDrawState(64, 24);
    Image screen = softtest::MakeImage(1, 64, 24);
    DrawTargetMemImg = screen.get();
    // Right 10 lies left of left 50, so the 40 x 20 graph is drawn mirrored without scaling.
    EXPECT_EQ(BlitGraphStretchedSoftware(50, 0, 10, 20, &g.record, 0), 0);
    DrawTargetMemImg = nullptr;
    for (int j = 0; j < 40; ++j) {
        // Destination column 10 + j holds graph column 39 - j of the same row.
        EXPECT_EQ(ref::ReadPixel(screen.get(), 10 + j, 3),
                  ref::ReadPixel(g.image.get(), 39 - j, 3));
    }
    ReleaseMemImg(&g.record.softImage);
}

}  // namespace
