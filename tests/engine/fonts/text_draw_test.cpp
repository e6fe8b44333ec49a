// Glyph caches and text drawing in software mode, over the fake glyph source: every visible
// character of the default fake face is a 4 x 6 box, 1 pixel right of the pen and 6 below
// the top of the line (ascent 14 - origin 8), advancing 6 pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/memory.h"
#include "engine/graphics/masks.h"
#include "font_fixture.h"

namespace {

constexpr uint32_t kMarker = 0x1234;

class TextDrawTest : public FontFixture {
protected:
    void SetUp() override {
        FontFixture::SetUp();
        FillScreen(kMarker);
    }
    void TearDown() override {
        SetDrawTint(255, 255, 255);
        SetBlendMode(0, 0);
        FontFixture::TearDown();
    }
    // True when every pixel of [x1, x2) x [y1, y2) is `raw`.
    bool AllAre(int x1, int y1, int x2, int y2, uint32_t raw) const {
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x)
                if (Pixel(x, y) != raw) return false;
        return true;
    }
    bool Untouched(int x1, int y1, int x2, int y2) const { return AllAre(x1, y1, x2, y2, kMarker); }
    static DWORD White() { return MakeScreenColour(255, 255, 255); }
};

TEST_F(TextDrawTest, TextColourIsMultipliedByTheTint) {
    struct Case {
        int tint[3];
        int colour[3];
        uint32_t raw;
    };
    const Case cases[] = {
        {{255, 255, 255}, {255, 255, 255}, 0xFFFF},
        {{128, 128, 128}, {255, 255, 255}, 0x8410},  // 128 of 255 in each channel
        {{255, 255, 255}, {0, 0, 255}, 0x001F},      // blue stays blue
        {{255, 0, 255}, {255, 255, 0}, 0xF800},
    };
    for (const Case& c : cases) {
        FillScreen(kMarker);
        SetDrawTint(c.tint[0], c.tint[1], c.tint[2]);
        const DWORD colour = MakeScreenColour(c.colour[0], c.colour[1], c.colour[2]);
        ASSERT_EQ(DrawTextWithDefaultFont(10, 4, "A", colour, 0), 0);
        EXPECT_TRUE(AllAre(11, 10, 15, 16, c.raw)) << std::hex << c.raw;
        EXPECT_TRUE(Untouched(10, 4, 11, 20));
        EXPECT_TRUE(Untouched(15, 4, 20, 20));
        EXPECT_TRUE(Untouched(11, 4, 15, 10));
    }
}

TEST_F(TextDrawTest, ThePenMovesByAdvanceAndExtraSpacing) {
    const int font = QueryDefaultFontHandle();
    EXPECT_EQ(GetTextWidthWithFont("AAA", -1, font), 18);
    EXPECT_EQ(GetTextWidthWithFont("AAA", 2, font), 12);
    EXPECT_EQ(GetTextWidthWithFont("A A\x81\x40", -1, font), 24);  // both spaces advance
    ASSERT_EQ(SetFontExtraSpacing(2, font), 0);
    EXPECT_EQ(GetTextWidthWithFont("AAA", -1, font), 24);
    int size[2] = {};
    const int drawn =
        RenderFontText(1, 0, 0, "AAA", White(), &screen_, nullptr, font, 0, -1, 0, size);
    EXPECT_EQ(drawn, 24);
    EXPECT_EQ(size[0], 24);
    EXPECT_EQ(size[1], 16);
    EXPECT_EQ(RenderFontText(0, 0, 0, "", White(), nullptr, nullptr, font, 0, -1, 0, nullptr), 0);
    EXPECT_EQ(RenderFontText(0, 0, 0, "A", White(), nullptr, nullptr, 0, 0, -1, 0, nullptr), -1);
}

TEST_F(TextDrawTest, FormattedNumbersPadWithSpacesThatOnlyMoveThePen) {
    ASSERT_EQ(DrawFormattedText(0, 0, White(), "%10d", 42), 0);
    // Eight spaces of 6 pixels, then '4' at 48 and '2' at 54.
    EXPECT_TRUE(Untouched(0, 0, 49, 48));
    EXPECT_TRUE(AllAre(49, 6, 53, 12, 0xFFFF));
    EXPECT_TRUE(AllAre(55, 6, 59, 12, 0xFFFF));
    // A result longer than the buffer is cut, not written past it.
    const std::string longText(3000, 'A');
    EXPECT_EQ(DrawFormattedText(0, 20, White(), "%s%s", longText.c_str(), longText.c_str()), 0);
}

TEST_F(TextDrawTest, TextIsCutAtTheDrawArea) {
    SetDrawClipArea(0, 0, 20, 48);
    ASSERT_EQ(DrawTextWithDefaultFont(10, 0, "AAAA", White(), 0), 0);
    EXPECT_TRUE(AllAre(11, 6, 15, 12, 0xFFFF));
    EXPECT_TRUE(AllAre(17, 6, 20, 12, 0xFFFF));
    EXPECT_TRUE(Untouched(20, 0, 64, 48));
    SetDrawClipArea(0, 0, kScreenWidth, kScreenHeight);
}

TEST_F(TextDrawTest, VerticalTextTurnsEachGlyphClockwise) {
    const int font = QueryDefaultFontHandle();
    // A glyph with one marked corner: its top-left pixel is the only one of row 0.
    gdi::GlyphImage corner = FakeGlyphSource::Box(4, 6, 1, 8, 6);
    std::fill(corner.coverage.begin() + 1, corner.coverage.begin() + 4, 0);
    fake_.images['B'] = corner;
    int size[2] = {};
    EXPECT_EQ(RenderFontText(0, 10, 2, "AAB", White(), nullptr, nullptr, font, 0, -1, 1, size), 18);
    EXPECT_EQ(size[0], 16);
    EXPECT_EQ(size[1], 18);
    ASSERT_EQ(DrawTextWithFont(10, 2, "AAB", White(), font, 0, 1), 0);
    // Each box lands 6 wide (its height) at x 14..19 and 4 tall (its width) from y 3, 9, 15.
    EXPECT_TRUE(AllAre(14, 3, 20, 7, 0xFFFF));
    EXPECT_TRUE(AllAre(14, 9, 20, 13, 0xFFFF));
    EXPECT_TRUE(Untouched(14, 7, 20, 9));
    EXPECT_TRUE(Untouched(0, 0, 14, 48));
    EXPECT_TRUE(Untouched(20, 0, 64, 48));
    // The glyph's top row is the right column: B's lone top-left pixel is at (19, 15).
    EXPECT_EQ(Pixel(19, 15), 0xFFFFu);
    EXPECT_TRUE(Untouched(19, 16, 20, 19));
    EXPECT_TRUE(AllAre(14, 15, 19, 19, 0xFFFF));
}

TEST_F(TextDrawTest, NothingToDrawAndBadHandles) {
    EXPECT_EQ(DrawTextWithDefaultFont(0, 0, "", White(), 0), 0);
    EXPECT_EQ(DrawTextWithDefaultFont(0, 0, nullptr, White(), 0), 0);
    EXPECT_EQ(DrawTextWithFont(0, 0, "A", White(), 12345, 0, 0), -1);
    EXPECT_NE(LogText().find("フォントハンドル値が異常です"), std::string::npos);
    EXPECT_TRUE(Untouched(0, 0, kScreenWidth, kScreenHeight));
    // A glyph that is blank without being a space draws nothing but moves the pen.
    gdi::GlyphImage blank;
    blank.advance = 6;
    fake_.images['\t'] = blank;
    EXPECT_EQ(GetTextWidthWithFont("\tA", -1, QueryDefaultFontHandle()), 12);
    ASSERT_EQ(DrawTextWithDefaultFont(0, 0, "\t", White(), 0), 0);
    EXPECT_TRUE(Untouched(0, 0, kScreenWidth, kScreenHeight));
}

// Clearing the cache empties every code and cell, after the ring went round too (codes of
// evicted cells and of cells that hold a glyph again), and the next text renders again.
TEST_F(TextDrawTest, ClearingTheCacheEmptiesEveryCodeAndCell) {
    fake_.maxCharWidth = 198;  // 20 cells
    const int font = MakeFont();
    FontRecord* f = GetFontRecord(font);
    ASSERT_EQ(DrawTextWithFont(0, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", White(), font, 0, 0), 0);
    ASSERT_EQ(DrawTextWithFont(0, 0, "AB\x82\xA0", White(), font, 0, 0), 0);
    ASSERT_EQ(ClearFontCache(font), 0);
    for (int code = 0; code < kCharCodes; ++code) {
        ASSERT_EQ(f->chars[code].cached, 0) << code;
        ASSERT_EQ(f->chars[code].cell, nullptr) << code;
    }
    for (int i = 0; i < f->cellCount; ++i) {
        EXPECT_EQ(f->cells[i].used, 0) << i;
        EXPECT_EQ(f->cells[i].position, i);
    }
    EXPECT_EQ(f->ringIndex, 0);
    ASSERT_EQ(DrawTextWithFont(0, 0, "Z", White(), font, 0, 0), 0);
    ASSERT_EQ(f->chars['Z'].cached, 1);
    EXPECT_EQ(f->chars['Z'].cell->position, 0);
}

// A cleared font takes a glyph its ring's next cell still holds instead of rendering it
// again, and renders every other one afresh: its cells end as a new font's of its settings.
TEST_F(TextDrawTest, AClearedFontsCellsEndAsANewFontsFromTheGlyphsTheyHold) {
    SetVariedGlyphs(fake_);
    for (const int flags : {0, kFontEdged, kFontAntiAliased, kFontEdged | kFontAntiAliased}) {
        SCOPED_TRACE(flags);
        const int cleared = MakeFont(flags), fresh = MakeFont(flags);
        const FontRecord* c = GetFontRecord(cleared);
        const FontRecord* f = GetFontRecord(fresh);
        ASSERT_GT(GetTextWidthWithFont("ABC", -1, cleared), 0);
        ASSERT_EQ(ClearFontCache(cleared), 0);
        fake_.codePoints.clear();
        const char* text = "AC B";  // A where A is held; C and B where another glyph is
        const int width = GetTextWidthWithFont(text, -1, cleared);
        EXPECT_EQ(std::count(fake_.codePoints.begin(), fake_.codePoints.end(), uint32_t{'A'}), 0);
        EXPECT_EQ(width, GetTextWidthWithFont(text, -1, fresh));
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const GlyphCell& a = c->cells[i];
            const GlyphCell& b = f->cells[i];
            EXPECT_EQ(a.used, 1);
            EXPECT_EQ(a.entry - c->chars, b.entry - f->chars);  // the same code
            EXPECT_EQ(a.xOffset, b.xOffset);
            EXPECT_EQ(a.yOffset, b.yOffset);
            EXPECT_EQ(a.width, b.width);
            EXPECT_EQ(a.height, b.height);
            const size_t cellBytes = size_t(c->cellSize) * c->memoryPitch;
            EXPECT_EQ(std::memcmp(c->memoryCache + i * cellBytes, f->memoryCache + i * cellBytes,
                                  cellBytes),
                      0);
        }
        DeleteFontHandle(cleared);
        DeleteFontHandle(fresh);
    }
}

TEST_F(TextDrawTest, TheRingEvictsTheOldestCell) {
    fake_.maxCharWidth = 198;  // cells of 200: the smallest cache, 20 cells
    const int font = MakeFont();
    const FontRecord* f = GetFontRecord(font);
    ASSERT_EQ(f->cellCount, 20);
    const char* text = "ABCDEFGHIJKLMNOPQRSTU";
    // One text of 21 characters: A-T fill the 20 cells, U then takes cell 0 from A.
    ASSERT_EQ(DrawTextWithFont(0, 0, text, White(), font, 0, 0), 0);
    EXPECT_EQ(f->chars['A'].cached, 0);
    ASSERT_EQ(f->chars['U'].cached, 1);
    EXPECT_EQ(f->chars['U'].cell->position, 0);
    ASSERT_EQ(DrawTextWithFont(0, 0, "A", White(), font, 0, 0), 0);
    ASSERT_EQ(f->chars['A'].cached, 1);
    EXPECT_EQ(f->chars['A'].cell->position, 1);
    EXPECT_EQ(f->chars['B'].cached, 0);

    // Collecting alone renders no more characters than there are cells.
    const int other = MakeFont();
    const FontRecord* g = GetFontRecord(other);
    int count = 0;
    ASSERT_EQ(CollectUncachedGlyphs(-1, text, other, nullptr, &count), 0);
    EXPECT_EQ(count, 21);
    for (char c = 'A'; c <= 'T'; ++c)
        EXPECT_EQ(g->chars[int(c)].cached, 1) << c;
    EXPECT_EQ(g->chars['U'].cached, 0);
}

TEST_F(TextDrawTest, ACharacterRepeatedIsRenderedOnce) {
    auto callsFor = [this](uint32_t c) {
        return std::count(fake_.codePoints.begin(), fake_.codePoints.end(), c);
    };
    ASSERT_EQ(DrawTextWithDefaultFont(0, 0, std::string(100, 'Q').c_str(), White(), 0), 0);
    ASSERT_EQ(DrawTextWithDefaultFont(0, 0, "R", White(), 0), 0);
    EXPECT_EQ(callsFor('Q'), callsFor('R'));
    ASSERT_EQ(DrawTextWithDefaultFont(0, 0, "QRQR", White(), 0), 0);
    EXPECT_EQ(callsFor('Q'), callsFor('R'));
    EXPECT_GT(callsFor('Q'), 0);
}

TEST_F(TextDrawTest, EdgedGlyphsCarryTheirOutlinePattern) {
    struct Case {
        int edge, outlinePixels;
    };
    // Counted from the patterns: the 4 neighbours; 5 x 5 without 4 corners; rows of
    // 1, 5, 5, 7, 5, 5, 1; rows of 5, 7, 9, 9, 9, 9, 9, 7, 5; the full 11 x 11 square;
    // each without the glyph pixel itself.
    const Case cases[] = {{1, 4}, {2, 20}, {3, 28}, {4, 68}, {5, 120}};
    fake_.images['A'] = FakeGlyphSource::Box(1, 1, 0, 8, 6);
    for (const Case& c : cases) {
        const int font = MakeFont(kFontEdged, 16, c.edge);
        const FontRecord* f = GetFontRecord(font);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(CollectUncachedGlyphs(-1, "A", font, nullptr, nullptr), 0);
        const GlyphCell* cell = f->chars['A'].cell;
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->width, 1 + 2 * c.edge);
        EXPECT_EQ(cell->height, 1 + 2 * c.edge);
        EXPECT_EQ(cell->advance, 6 + 2 * c.edge);
        const BYTE* rows = f->memoryCache + size_t(cell->position) * f->cellSize * f->memoryPitch;
        int glyph = 0, outline = 0;
        for (int y = 0; y < f->cellSize; ++y)
            for (int x = 0; x < f->cellSize; ++x) {
                const BYTE v = rows[y * f->memoryPitch + x];
                glyph += v == 1;
                outline += v == 2;
            }
        EXPECT_EQ(glyph, 1) << c.edge;
        EXPECT_EQ(outline, c.outlinePixels) << c.edge;
        EXPECT_EQ(rows[c.edge * f->memoryPitch + c.edge], 1);
        EXPECT_EQ(rows[c.edge * f->memoryPitch + c.edge + c.edge], 2);  // e pixels right
        DeleteFontHandle(font);
    }
}

TEST_F(TextDrawTest, EdgedTextDrawsItsOutlineInTheEdgeColour) {
    const int font = MakeFont(kFontEdged, 16, 1);
    const DWORD red = MakeScreenColour(255, 0, 0);
    ASSERT_EQ(DrawTextWithFont(0, 0, "A", White(), font, red, 0), 0);
    // The 4 x 6 box sits one pixel in: x 2..5, y 7..12; its outline around it.
    EXPECT_TRUE(AllAre(2, 7, 6, 13, 0xFFFF));
    EXPECT_TRUE(AllAre(2, 6, 6, 7, 0xF800));
    EXPECT_TRUE(AllAre(1, 7, 2, 13, 0xF800));
    EXPECT_TRUE(Untouched(1, 6, 2, 7));  // no corner at edge size 1
}

TEST_F(TextDrawTest, BlendedAndAntiAliasedTextGoesThroughAWorkImage) {
    // Anti-aliased at blend mode 0: the alpha work image holds white with alpha 16 x 15.
    const int smooth = MakeFont(kFontAntiAliased);
    FillScreen(0);
    ASSERT_EQ(DrawTextWithFont(20, 10, "A", White(), smooth, 0, 0), 0);
    const MEMIMG* work = TextWorkAlphaMemImg();
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(PixelOf(work, 1, 6), 0xF0FFFFu);
    EXPECT_NE(Pixel(21, 16), 0u);
    EXPECT_EQ(Pixel(20, 16), 0u);

    // Black text at half blend: the work image's key steps away from the text colour.
    FillScreen(0xFFFF);
    SetBlendMode(1, 128);
    const DWORD black = MakeScreenColour(0, 0, 0);
    ASSERT_EQ(DrawTextWithDefaultFont(20, 10, "A", black, black), 0);
    EXPECT_EQ(TextWorkMemImg()->base->transparentColour, 1u);
    const uint32_t mixed = Pixel(21, 16);
    EXPECT_NE(mixed, 0xFFFFu);
    EXPECT_NE(mixed, 0u);
    EXPECT_EQ(Pixel(20, 16), 0xFFFFu);
    EXPECT_EQ(Pixel(25, 16), 0xFFFFu);
}

// Text through a mask blocking x < 32: every way a text is drawn reaches the screen only
// right of it, and nothing is left waiting on the mask screen.
class MaskedTextTest : public TextDrawTest {
protected:
    void TearDown() override {
        EndMaskScreen();
        TextDrawTest::TearDown();
    }
};

TEST_F(MaskedTextTest, TextReachesTheScreenOnlyWhereTheMaskLetsIt) {
    struct Case {
        const char* name;
        int typeFlags;
        int blendMode, blendParameter;
        int vertical;
        int x, y;
        RECT drawn;  // a box right of the mask (horizontal: the fifth of six)
    };
    // Horizontal boxes 4 x 6 from x + 1 every 6 pixels, 6 below the line's top; vertical ones
    // 6 x 4 at x + 4 from y + 1 every 6 pixels.
    const Case cases[] = {
        {"straight into the target", 0, 0, 0, 0, 10, 4, {35, 10, 39, 16}},
        {"through the work image", 0, 1, 128, 0, 10, 4, {35, 10, 39, 16}},
        {"anti-aliased", kFontAntiAliased, 0, 0, 0, 10, 4, {35, 10, 39, 16}},
        {"vertical", 0, 0, 0, 1, 30, 10, {34, 11, 40, 15}},
    };
    ASSERT_EQ(CreateMaskScreen(), 0);
    ASSERT_EQ(FillMaskBitmapRect(0, 0, 32, kScreenHeight, 1), 0);
    ASSERT_EQ(SwitchMaskScreenUse(1), 0);
    ASSERT_EQ(IsMaskDrawValid(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int font = MakeFont(c.typeFlags);
        FillScreen(kMarker);
        SetBlendMode(c.blendMode, c.blendParameter);
        ASSERT_EQ(DrawTextWithFont(c.x, c.y, "AAAAAA", White(), font, 0, c.vertical), 0);
        SetBlendMode(0, 0);
        EXPECT_TRUE(Untouched(0, 0, 32, kScreenHeight));
        const RECT& d = c.drawn;
        for (int py = d.top; py < d.bottom; ++py)
            for (int px = d.left; px < d.right; ++px)
                ASSERT_NE(Pixel(px, py), kMarker) << px << "," << py;
        DeleteFontHandle(font);
    }
    // Reversed, the mask lets only x < 32 through: the vertical column now shows.
    ASSERT_EQ(SetMaskReverse(1), 0);
    FillScreen(kMarker);
    ASSERT_EQ(DrawTextWithFont(14, 10, "AA", White(), QueryDefaultFontHandle(), 0, 1), 0);
    EXPECT_TRUE(AllAre(18, 11, 24, 15, 0xFFFF));
    EXPECT_TRUE(Untouched(32, 0, kScreenWidth, kScreenHeight));
}

}  // namespace
