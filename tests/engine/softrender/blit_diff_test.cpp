// Every point-blit leaf against the plain reference renderer, on random images.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "blit_test_support.h"
#include "engine/softrender/blit_at.h"
#include "reference_blit.h"

namespace {

// One drawing combination that Run draws twice, with MemImgBlitAt into one image and with
// ReferenceBlitAt into an identical copy, then compares byte for byte.
struct Case {
    int format;
    // Decides how PickKey chooses the transparent key and how FillSource builds each source pixel.
    Src kind;
    int mode, p;
    int tint[3];  // red, green, blue
    // When set, the same random 8-bit graph image is passed to both blits; otherwise both get
    // nullptr.
    bool graph;
    int flag;
    bool inside;  // whole source visible, so a valid run map is taken
};

// Text streamed after a failed assertion so the exact combination can be found again.
std::string Describe(const Case& c) {
    std::ostringstream o;
    o << "format " << c.format << " kind " << int(c.kind) << " mode " << c.mode << " P " << c.p
      << " tint " << c.tint[0] << "," << c.tint[1] << "," << c.tint[2] << " graph " << c.graph
      << " flag " << c.flag << " inside " << c.inside;
    return o.str();
}

class PointBlitDiff : public ::testing::Test {
protected:
    // Runs once for the whole suite; both renderers read these shared tables and the ramp from
    // SetupBlendGraphRamp(100, 60), so every Run sees the same blend weights.
    static void SetUpTestSuite() {
        BuildSoftBlendTables();
        SetupBlendGraphRamp(100, 60);
    }

    // The fixed seed replays the same images, keys and positions on each run, so a mismatch
    // reproduces; all combinations draw from this one stream in loop order.
    std::mt19937 rng{12345};

    DWORD Random() { return DWORD(rng()); }
    // Remainder of one draw, in [0, n); n must be positive, e.g. Below(4) indexes a four-entry
    // table.
    int Below(int n) { return int(rng() % DWORD(n)); }

    // Paletted keys are a valid index, 255, or a value above 255 (0x1FF, 0xFFFF), so keys that
    // match an index only in their low byte also occur; direct keys are masked to 16 bits for
    // format 0.
    DWORD PickKey(const Case& c) {
        if (c.kind == Src::Paletted) {
            const DWORD keys[] = {DWORD(Below(256)), 0x1FF, 0xFFFF, 255};
            return keys[Below(4)];
        }
        return c.format == 0 ? Random() & 0xFFFF : Random();
    }

    // Reads the key from the image, so PickKey's result must be stored first, as Run does.
    void FillSource(ScopedImage& s, const Case& c) {
        const DWORD key = s->base->transparentColour;
        // The kind test in the loop condition makes the palette fill run only for paletted
        // sources.
        for (int i = 0; i < 256 && c.kind == Src::Paletted; ++i) {
            s.SetPalette(i, c.format == 0 ? Random() & 0xFFFF : Random() & 0xFFFFFF);
        }
        for (int y = 0; y < s->height; ++y) {
            for (int x = 0; x < s->width; ++x) {
                DWORD v = Random();
                if (c.kind == Src::Paletted) {
                    v &= 0xFF;
                    // About one pixel in three is set to the key's low byte, so keyed skipping is
                    // exercised even for keys above 255.
                    if (Below(3) == 0) v = key & 0xFF;
                } else if (c.kind == Src::Alpha) {
                    // Alpha comes from 0, 255 or two random bytes, so fully transparent, fully
                    // opaque and partial pixels all occur.
                    const DWORD alphas[] = {0, 255, Random() & 0xFF, Random() & 0xFF};
                    const DWORD a = alphas[Below(4)];
                    // Format 0 keeps the low 16 colour bits and the top byte and puts alpha in
                    // bits 16-23, e.g. v 0x12345678 with a 0x80 gives 0x12805678; format 1 puts
                    // alpha in bits 24-31.
                    v = c.format == 0 ? (v & 0xFF00FFFF) | a << 16 : (v & 0xFFFFFF) | a << 24;
                } else {
                    if (c.format == 0) v &= 0xFFFF;
                    // Direct pixels equal the full key about one time in three.
                    if (Below(3) == 0) v = key;
                }
                s.Set(x, y, v);
            }
        }
    }

    void Run(const Case& c) {
        // The source is 3 to 8 wide and 2 to 6 high, always smaller than the 12 x 10 destination.
        const int sw = 3 + Below(6), sh = 2 + Below(5);
        const int dw = 12, dh = 10;
        ScopedImage src(c.format, c.kind, sw, sh, 0, 1);
        // The key is stored before FillSource reads it.
        src->base->transparentColour = PickKey(c);
        FillSource(src, c);
        // Built after the fill so the side buffers describe the final pixels.
        ASSERT_EQ(BuildMemImgSideBuffers(src.get()), 0);
        // The graph is 0 to 2 pixels larger than the source each way, never smaller.
        ScopedImage graph(2, Src::Direct, sw + Below(3), sh + Below(3));
        for (int y = 0; y < graph->height; ++y) {
            for (int x = 0; x < graph->width; ++x)
                graph.Set(x, y, Random() & 0xFF);
        }
        ScopedImage got(c.format, Src::Direct, dw, dh), want(c.format, Src::Direct, dw, dh);
        for (int y = 0; y < dh; ++y) {
            for (int x = 0; x < dw; ++x)
                got.Set(x, y, Random());
        }
        // got and want start byte-identical, so any difference after the two blits comes from the
        // blits themselves.
        want.CopyPixelsFrom(got);

        // A random area with margins of up to two pixels, kept only in the outside case.
        RECT area{Below(3), Below(3), dw - Below(3), dh - Below(3)};
        int x, y;
        // Inside: full area and a position keeping the whole source on the destination, e.g. sw 8
        // gives x in 0..4.
        if (c.inside) {
            area = RECT{0, 0, dw, dh};
            x = Below(dw - sw + 1);
            y = Below(dh - sh + 1);
        } else {
            // Outside: x in -4..11 and y in -4..9, so the source may hang off any edge or, by
            // chance, still be wholly visible.
            x = Below(dw + 4) - 4;
            y = Below(dh + 4) - 4;
        }
        // Drawing state is global, so it is set on every Run before both blits.
        SetDrawState(c.mode, c.p, c.tint[0], c.tint[1], c.tint[2], area);
        MEMIMG* g = c.graph ? graph.get() : nullptr;
        MemImgBlitAt(got.get(), src.get(), x, y, c.flag, g);
        ReferenceBlitAt(want.get(), src.get(), x, y, c.flag, g);
        ASSERT_EQ(got.Bytes(), want.Bytes()) << Describe(c) << " at " << x << "," << y;
    }
};

// The nested loops visit 2 x 3 x 9 x 7 x 3 x 2 x 3 x 2 = 13608 combinations.
TEST_F(PointBlitDiff, EveryLeafMatchesTheReference) {
    const int modes[] = {0, 1, 2, 3, 4, 5, 10, 11, 12};
    const int params[] = {0, 1, 77, 128, 200, 254, 255};
    const int tints[][3] = {{255, 255, 255}, {200, 255, 37}, {254, 255, 255}};
    for (int format : {0, 1}) {
        for (Src kind : {Src::Direct, Src::Alpha, Src::Paletted}) {
            for (int mode : modes) {
                for (int p : params) {
                    for (const auto& tint : tints) {
                        for (bool graph : {false, true}) {
                            for (int flag : {0, 1, 2}) {
                                for (bool inside : {false, true}) {
                                    Case c{format, kind, mode,  p, {tint[0], tint[1], tint[2]},
                                           graph,  flag, inside};
                                    Run(c);
                                    // A failed ASSERT only leaves Run; this check stops the sweep
                                    // at the first mismatch.
                                    if (HasFatalFailure()) return;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
