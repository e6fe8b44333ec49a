// The leaves that draw whole groups of pixels at once, against the plain reference renderers on
// rows long enough to hold several groups plus a tail, at every blend parameter, with start
// columns that leave the rows unaligned.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "blit_test_support.h"
#include "engine/softrender/blit_at.h"
#include "engine/softrender/fill_line.h"
#include "engine/softrender/stretch_blit.h"
#include "reference_blit.h"
#include "soft_images.h"

namespace {

// Each test draws into images 70 columns wide; three rows are enough to cover more than one row
// per draw.
constexpr int kDestW = 70, kDestH = 3;

// One blit configuration: format picks the pixel layout (format 0 direct pixels are kept to 16
// bits below), kind the source type, mode the blend handed to SetDrawState, tint whether red,
// green and blue are randomised instead of left at 255, and flag the value both blitters receive.
struct PointCase {
    int format;
    Src kind;
    int mode;
    bool tint;
    int flag;
};

// The configurations with a row operation of their own, keyed and not.
constexpr PointCase kPointCases[] = {
    {0, Src::Direct, 1, false, 0}, {0, Src::Direct, 1, false, 1}, {1, Src::Direct, 1, false, 0},
    {1, Src::Direct, 1, false, 1}, {1, Src::Direct, 2, false, 0}, {1, Src::Direct, 2, false, 1},
    {1, Src::Direct, 0, true, 0},  {1, Src::Direct, 0, true, 1},  {1, Src::Alpha, 0, false, 1},
};

TEST(WideRows, PointBlitRowsMatchTheReference) {
    BuildSoftBlendTables();
    std::mt19937 rng(77);
    for (const PointCase& c : kPointCases) {
        // Every nonzero P from 1 to 255 goes through both the optimised and the reference renderer
        // for each configuration.
        for (int p = 1; p < 256; ++p) {
            // Source widths run from 1 to 60, so the row operation sees very short rows as well as
            // ones close to the destination width.
            const int sw = 1 + int(rng() % 60);
            // RGB565 keys above 0xFFFF match no pixel.
            const DWORD key = c.format == 0 && rng() % 8 == 0 ? 0x12345 : rng() & 0xFFFF;
            ScopedImage src(c.format, c.kind, sw, kDestH, key);
            ScopedImage got(c.format, Src::Direct, kDestW, kDestH);
            ScopedImage want(c.format, Src::Direct, kDestW, kDestH);
            for (int y = 0; y < kDestH; ++y) {
                for (int x = 0; x < sw; ++x) {
                    DWORD v = rng();
                    if (c.kind == Src::Alpha) {
                        // Alpha 0 and alpha 255 each come up a quarter of the time, beside two
                        // arbitrary bytes of the same draw; for example, v = 0xAABBCCDD chooses
                        // among 0, 255, 0xAA and 0xCC.
                        const DWORD alphas[] = {0, 255, v >> 24, (v >> 8) & 0xFF};
                        v = (v & 0xFFFFFF) | alphas[rng() % 4] << 24;
                    } else if (rng() % 4 == 0) {
                        v = key;
                    }
                    // Direct format 0 pixels keep only their low 16 bits, so a drawn key of
                    // 0x12345 is stored as 0x2345.
                    src.Set(x, y, c.format == 0 && c.kind == Src::Direct ? v & 0xFFFF : v);
                }
                for (int x = 0; x < kDestW; ++x)
                    got.Set(x, y, rng());
            }
            // want starts as an exact copy of the random background in got, so any difference
            // afterwards comes from the two blitters.
            want.CopyPixelsFrom(got);
            // Red ranges over 0 to 254 while green and blue range over 0 to 255; untinted cases
            // keep all three at 255.
            const int red = c.tint ? int(rng() % 255) : 255;
            const int green = c.tint ? int(rng() % 256) : 255;
            const int blue = c.tint ? int(rng() % 256) : 255;
            SetDrawState(c.mode, p, red, green, blue, RECT{0, 0, kDestW, kDestH});
            // Start columns run from -3 to 8: negative starts clip the source's left columns, and
            // the others shift the first written pixel to different offsets in the row.
            const int x = int(rng() % 12) - 3;
            MemImgBlitAt(got.get(), src.get(), x, 0, c.flag, nullptr);
            ReferenceBlitAt(want.get(), src.get(), x, 0, c.flag, nullptr);
            // The whole byte buffers are compared, so pixels outside the drawn span must also be
            // left untouched.
            ASSERT_EQ(got.Bytes(), want.Bytes())
                << "format " << c.format << " kind " << int(c.kind) << " mode " << c.mode << " P "
                << p << " flag " << c.flag << " width " << sw;
        }
    }
}

// Reads both images pixel by pixel over got's size, so a failure names the first differing
// coordinate. ASSERT_EQ only returns from this helper, which is why callers check HasFatalFailure
// after calling it.
void ExpectSame(const MEMIMG* got, const MEMIMG* want, const std::string& what) {
    for (int y = 0; y < got->height; ++y) {
        for (int x = 0; x < got->width; ++x) {
            ASSERT_EQ(ref::ReadPixel(got, x, y), ref::ReadPixel(want, x, y))
                << what << " at " << x << "," << y;
        }
    }
}

TEST(WideRows, FillsAndFadesMatchTheReference) {
    std::mt19937 rng(78);
    for (int format : {0, 1}) {
        for (int mode : {0, 1}) {
            for (int p = 1; p < 256; ++p) {
                auto got = softtest::MakeImage(format, kDestW, kDestH);
                auto want = softtest::MakeImage(format, kDestW, kDestH);
                softtest::Randomise(got.get(), rng, 0);
                // want gets got's random pixels through the reference writer, so both fills start
                // from the same image.
                for (int y = 0; y < kDestH; ++y) {
                    for (int x = 0; x < kDestW; ++x)
                        ref::WritePixel(want.get(), x, y, ref::ReadPixel(got.get(), x, y));
                }
                softtest::ResetDrawState(kDestW, kDestH);
                softtest::SetBlend(mode, p);
                const uint32_t colour = format == 0 ? rng() & 0xFFFF : rng();
                // The left edge is 0 to 8 and the right edge 10 to 69, so every fill is at least
                // two columns wide (left 8 and right 10, for example) and spans all three rows.
                const int32_t rect[4] = {int32_t(rng() % 9), 0, int32_t(10 + rng() % 60), kDestH};
                MemImgFillRect(got.get(), rect, colour);
                ref::FillRect(want.get(), rect, colour);
                std::ostringstream what;
                what << "format " << format << " mode " << mode << " P " << p;
                ExpectSame(got.get(), want.get(), what.str());
                // Stops at the first mismatching P instead of reporting the same fault for every
                // later case.
                if (HasFatalFailure()) return;
            }
        }
    }
}

// Stretched copies whose rows are moved in bulk: doubled, halved and mirrored columns, repeated
// rows, with draw areas that start the visible part at odd columns and rows.
TEST(WideRows, StretchedCopiesMatchTheReference) {
    // A source size and the destination rectangle it is stretched to; a left edge past the right
    // edge mirrors the columns, and a top past the bottom mirrors the rows.
    struct Shape {
        int sw, sh;
        int32_t rect[4];
    };
    const Shape shapes[] = {
        {30, 2, {0, 0, 60, 4}},   // doubled both ways
        {60, 3, {5, 0, 35, 3}},   // every other column
        {40, 2, {50, 0, 10, 3}},  // mirrored, one texel per column
        {25, 3, {0, 3, 75, 0}},   // tripled, mirrored top-bottom
        {33, 2, {-3, 0, 63, 5}},  // doubled from outside the left edge
        {64, 3, {0, 0, 70, 3}},   // uneven scale
        {35, 1, {70, 0, 0, 2}},   // mirrored and doubled
    };
    std::mt19937 rng(79);
    for (int format : {0, 1}) {
        for (auto kind : {softtest::Kind::Direct, softtest::Kind::Paletted}) {
            for (const Shape& s : shapes) {
                for (int clip = 0; clip < 4; ++clip) {
                    auto got = softtest::MakeImage(format, kDestW, 5);
                    auto want = softtest::MakeImage(format, kDestW, 5);
                    auto src = softtest::MakeImage(format, s.sw, s.sh, kind, 0);
                    softtest::Randomise(src.get(), rng, 0x1234);
                    softtest::Randomise(got.get(), rng, 0);
                    for (int y = 0; y < 5; ++y) {
                        for (int x = 0; x < kDestW; ++x)
                            ref::WritePixel(want.get(), x, y, ref::ReadPixel(got.get(), x, y));
                    }
                    softtest::ResetDrawState(kDestW, 5);
                    // The draw area shrinks with clip: clip 3 gives {3, 1, 67, 5}, so odd clips
                    // also drop the top row and every clip trims both sides.
                    DrawSettings.drawArea = {clip, clip % 2, kDestW - clip, 5};
                    MemImgBlitStretched(got.get(), src.get(), s.rect, 0, nullptr);
                    ref::StretchBlit(want.get(), src.get(), s.rect, false, nullptr);
                    std::ostringstream what;
                    what << "format " << format << " kind " << int(kind) << " source " << s.sw
                         << "x" << s.sh << " clip " << clip;
                    ExpectSame(got.get(), want.get(), what.str());
                    // One failing shape ends the test so later cases don't repeat the report.
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

}  // namespace
