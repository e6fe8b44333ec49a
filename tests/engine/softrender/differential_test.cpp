// Every generated leaf against the plain reference renderer, on random images and settings.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "engine/softrender/fill_line.h"
#include "engine/softrender/stretch_blit.h"
#include "engine/softrender/triangle.h"
#include "soft_images.h"
#include "soft_reference.h"

namespace {

using softtest::Image;
using softtest::Kind;

// Modes swept by every combination, including 7, 12 and -1 besides the lower ones.
constexpr int kModes[] = {0, 1, 2, 3, 4, 10, 11, 7, 12, -1};
constexpr int kParams[] = {0, 1, 100, 128, 200, 254, 255};

// graph, tint and flag come from three bits of one counter in ForEveryCombo.
struct Combo {
    int format;
    Kind kind;
    int mode;
    bool graph, tint, flag;
    int p;

    std::string Describe() const {
        std::ostringstream s;
        s << "format " << format << " kind " << int(kind) << " mode " << mode << " P " << p
          << " graph " << graph << " tint " << tint << " flag " << flag;
        return s.str();
    }
};

// Applies the combination's drawing state with a random tint and ramp.
void ApplyState(const Combo& c, std::mt19937& rng, int w, int h) {
    // Starts from the default state sized to the target, then layers on the blend and optional
    // tint.
    softtest::ResetDrawState(w, h);
    softtest::SetBlend(c.mode, c.p);
    // The third tint value comes from rng() % 255, so it is 0 to 254 and never 255.
    if (c.tint) softtest::SetTint(rng() % 256, rng() % 256, int(rng() % 255));
    // A random ramp is set whether or not the combination passes a graph.
    SetupBlendGraphRamp(rng() % 256, rng() % 256);
    // Sometimes a draw area smaller than the target.
    if (rng() % 3 == 0) DrawSettings.drawArea = {LONG(rng() % 5), LONG(rng() % 5), w - 3, h - 2};
}

uint32_t KeyFor(const Combo& c, std::mt19937& rng) {
    // Paletted keys are half the time a valid index and half the time 0xFFFF, above any index.
    if (c.kind == Kind::Paletted) return rng() % 2 ? rng() % 256 : 0xFFFF;
    return c.format == 0 ? rng() & 0xFFFF : rng();
}

template <class Each>
void ForEveryCombo(Each&& each) {
    // 2 x 3 x 10 x 8 x 7 = 3360 combinations share one rng seeded 1234 in loop order, so each
    // scene depends on all earlier draws; adding or removing a draw changes every later scene.
    std::mt19937 rng(1234);
    for (int format : {0, 1}) {
        for (Kind kind : {Kind::Direct, Kind::Paletted, Kind::Alpha}) {
            for (int mode : kModes) {
                // bits 0-7 cover every on/off mix of graph, tint and flag.
                for (int bits = 0; bits < 8; ++bits) {
                    for (int p : kParams) {
                        Combo c{format,         kind,           mode, bool(bits & 1),
                                bool(bits & 2), bool(bits & 4), p};
                        each(c, rng);
                    }
                }
            }
        }
    }
}

void ExpectSameImage(const MEMIMG* got, const MEMIMG* want, const std::string& what) {
    for (int y = 0; y < got->height; ++y) {
        for (int x = 0; x < got->width; ++x) {
            // ASSERT returns from this helper at the first differing pixel; ForEveryCombo still
            // goes on to the next combination.
            ASSERT_EQ(ref::ReadPixel(got, x, y), ref::ReadPixel(want, x, y))
                << what << " at " << x << "," << y;
        }
    }
}

// dest is drawn by the renderer under test and expect by the reference, both from identical
// starting pixels.
struct Scene {
    Image dest, expect, src, graph;
    int flag;  // 0, or 1 or 2 (both count as set)
};

// Random target, source (at most 9 x 7) and blend graph, and the combination's drawing state.
Scene MakeScene(const Combo& c, std::mt19937& rng, int dw, int dh) {
    // The source is 1-9 wide and 1-7 high.
    const int sw = 1 + rng() % 9, sh = 1 + rng() % 7;
    Scene s;
    s.flag = c.flag ? 1 + int(rng() % 2) : 0;
    s.dest = softtest::MakeImage(c.format, dw, dh);
    s.expect = softtest::MakeImage(c.format, dw, dh);
    const uint32_t key = KeyFor(c, rng);
    s.src = softtest::MakeImage(c.format, sw, sh, c.kind, key);
    softtest::Randomise(s.src.get(), rng, key);
    softtest::Randomise(s.dest.get(), rng, 0x12345);
    // expect gets dest's pixels one by one through the reference accessors, so both start the
    // same.
    for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
            ref::WritePixel(s.expect.get(), x, y, ref::ReadPixel(s.dest.get(), x, y));
        }
    }
    if (c.graph) {
        // The graph is one column and two rows larger than the source, never smaller.
        s.graph = softtest::MakeImage(MemImgFormatChannel8, sw + 1, sh + 2);
        softtest::Randomise(s.graph.get(), rng, 0);
    }
    // The drawing state is applied last, after all images exist.
    ApplyState(c, rng, dw, dh);
    return s;
}

TEST(SoftDifferential, StretchedBlitMatchesReference) {
    ForEveryCombo([](const Combo& c, std::mt19937& rng) {
        Scene s = MakeScene(c, rng, 26, 20);
        const int sw = s.src->width, sh = s.src->height;
        int32_t rect[4];
        // Coordinates run from -4 to 29 and may be reversed or empty; the loop redraws while both
        // sizes equal the source's, so no case is an unscaled copy.
        do {
            for (int i = 0; i < 4; ++i)
                rect[i] = int32_t(rng() % 34) - 4;
        } while (rect[2] - rect[0] == sw && rect[3] - rect[1] == sh);
        MemImgBlitStretched(s.dest.get(), s.src.get(), rect, s.flag, s.graph.get());
        // The reference takes the flag as a bool, so flags 1 and 2 must draw alike.
        ref::StretchBlit(s.expect.get(), s.src.get(), rect, s.flag != 0, s.graph.get());
        ExpectSameImage(s.dest.get(), s.expect.get(), c.Describe());
    });
}

TEST(SoftDifferential, TexturedTriangleMatchesReference) {
    ForEveryCombo([](const Combo& c, std::mt19937& rng) {
        Scene s = MakeScene(c, rng, 24, 20);
        const int sw = s.src->width, sh = s.src->height;
        SoftTriVertex v[3];
        // Screen x from -4 to 27 and y from -4 to 23; texture coordinates from -1 to sw + 1 and sh
        // + 1.
        for (auto& vx : v) {
            vx = {int32_t(rng() % 32) - 4, int32_t(rng() % 28) - 4, int32_t(rng() % (sw + 3)) - 1,
                  int32_t(rng() % (sh + 3)) - 1};
        }
        MemImgRasterTriangle(s.dest.get(), s.src.get(), v, s.flag, s.graph.get(), 0);
        ref::Triangle(s.expect.get(), s.src.get(), v, s.flag != 0, s.graph.get(), 0);
        ExpectSameImage(s.dest.get(), s.expect.get(), c.Describe());
    });
}

TEST(SoftDifferential, FlatTriangleAndFillMatchReference) {
    ForEveryCombo([](const Combo& c, std::mt19937& rng) {
        // Only direct sources with neither graph nor flag take this path; other combinations
        // return before any random draw.
        if (c.kind != Kind::Direct || c.graph || c.flag) return;
        Scene s = MakeScene(c, rng, 24, 20);
        const uint32_t colour = c.format == 0 ? rng() & 0xFFFF : rng();
        SoftTriVertex v[3];
        for (auto& vx : v)
            vx = {int32_t(rng() % 32) - 4, int32_t(rng() % 28) - 4, 0, 0};
        // No source image, so the triangle is drawn in colour.
        MemImgRasterTriangle(s.dest.get(), nullptr, v, 1, nullptr, colour);
        ref::Triangle(s.expect.get(), nullptr, v, true, nullptr, colour);
        int32_t rect[4];
        for (int i = 0; i < 4; ++i)
            rect[i] = int32_t(rng() % 34) - 4;
        // One time in four the fill gets nullptr instead of a rectangle.
        const bool whole = rng() % 4 == 0;
        MemImgFillRect(s.dest.get(), whole ? nullptr : rect, colour);
        ref::FillRect(s.expect.get(), whole ? nullptr : rect, colour);
        ExpectSameImage(s.dest.get(), s.expect.get(), c.Describe());
    });
}

}  // namespace
