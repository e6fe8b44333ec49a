// GDI fonts of the stand-in: the bitmap layouts of GetGlyphOutlineA, the conversion of CP932
// character codes, the font objects' lifetimes, and the real gothic face through FreeType.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/font.h"
#include "tests/support/fake_glyphs.h"

namespace {

const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// A font of the source selected into a fresh context; everything released at the end.
class GdiFontTest : public testing::Test {
protected:
    void Open(const char* face, int height, int weight = FW_NORMAL) {
        font_ = CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, FIXED_PITCH, face);
        ASSERT_NE(font_, nullptr);
        dc_ = CreateCompatibleDC(nullptr);
        old_ = SelectObject(dc_, font_);
        ASSERT_NE(old_, nullptr);
    }
    void TearDown() override {
        if (dc_) {
            SelectObject(dc_, old_);
            DeleteDC(dc_);
        }
        if (font_) DeleteObject(font_);
    }
    // The glyph's bitmap as GetGlyphOutlineA writes it (buffer pre-filled with 0xAA).
    std::vector<BYTE> Bitmap(UINT code, UINT format, GLYPHMETRICS* gm) {
        const DWORD size = GetGlyphOutlineA(dc_, code, format, gm, 0, nullptr, &kIdentity);
        EXPECT_NE(size, GDI_ERROR);
        if (size == GDI_ERROR) return {};
        std::vector<BYTE> bytes(size, 0xAA);
        EXPECT_EQ(GetGlyphOutlineA(dc_, code, format, gm, size, bytes.data(), &kIdentity), size);
        return bytes;
    }

    HFONT font_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

TEST_F(GdiFontTest, BitmapsAreTopDownWithRowsPaddedToFourBytes) {
    FakeGlyphSource source;
    ScopedGlyphSource scoped(&source);
    // 'A': 10 x 2; row 0 set at x = 0, 3, 6, 9; row 1 only at x = 9.
    gdi::GlyphImage a = FakeGlyphSource::Box(10, 2, 1, 7, 11);
    for (int x = 0; x < 10; ++x) {
        a.coverage[x] = x % 3 == 0 ? 255 : 0;
        a.coverage[10 + x] = x == 9 ? 255 : 0;
    }
    // 'B': 5 x 1 of coverages 0, 128, 255, 64, 255.
    gdi::GlyphImage b = FakeGlyphSource::Box(5, 1, 0, 3, 6);
    b.coverage = {0, 128, 255, 64, 255};
    source.images = {{'A', a}, {'B', b}};
    Open(nullptr, 16);

    struct Case {
        UINT code, format;
        std::vector<BYTE> bytes;
        UINT boxX, boxY;
    };
    const Case cases[] = {
        {'A', GGO_BITMAP, {0x92, 0x40, 0, 0, 0x00, 0x40, 0, 0}, 10, 2},
        {'A',
         GGO_GRAY4_BITMAP,
         {16, 0, 0, 16, 0, 0, 16, 0, 0, 16, 0, 0,  //
          0,  0, 0, 0,  0, 0, 0,  0, 0, 16, 0, 0},
         10,
         2},
        // Levels (coverage x 16 + 127) / 255; the row of 5 bytes is padded to 8.
        {'B', GGO_GRAY4_BITMAP, {0, 8, 16, 4, 16, 0, 0, 0}, 5, 1},
        {'B', GGO_BITMAP, {0x68, 0, 0, 0}, 5, 1},  // set from coverage 128 up
        // Blank glyphs: a 1 x 1 box and one zeroed row, never a size of 0.
        {' ', GGO_BITMAP, {0, 0, 0, 0}, 1, 1},
        {0x8140, GGO_GRAY4_BITMAP, {0, 0, 0, 0}, 1, 1},
    };
    for (const Case& c : cases) {
        GLYPHMETRICS gm{};
        EXPECT_EQ(Bitmap(c.code, c.format, &gm), c.bytes) << std::hex << c.code << " " << c.format;
        EXPECT_EQ(gm.gmBlackBoxX, c.boxX);
        EXPECT_EQ(gm.gmBlackBoxY, c.boxY);
    }
    GLYPHMETRICS gm{};
    Bitmap('A', GGO_BITMAP, &gm);
    EXPECT_EQ(gm.gmptGlyphOrigin.x, 1);
    EXPECT_EQ(gm.gmptGlyphOrigin.y, 7);
    EXPECT_EQ(gm.gmCellIncX, 11);
}

TEST_F(GdiFontTest, RefusesWhatItCannotServe) {
    FakeGlyphSource source;
    ScopedGlyphSource scoped(&source);
    Open(nullptr, 16);
    GLYPHMETRICS gm{};
    BYTE small[4] = {};
    EXPECT_EQ(GetGlyphOutlineA(dc_, 'A', GGO_BITMAP, &gm, sizeof small, small, &kIdentity),
              GDI_ERROR);  // the box needs 6 rows of 4 bytes
    EXPECT_EQ(GetGlyphOutlineA(dc_, 'A', 2, &gm, 0, nullptr, &kIdentity), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(dc_, 'A', GGO_BITMAP, &gm, 0, nullptr, nullptr), GDI_ERROR);
    HDC empty = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetGlyphOutlineA(empty, 'A', GGO_BITMAP, &gm, 0, nullptr, &kIdentity), GDI_ERROR);
    TEXTMETRICA tm{};
    EXPECT_FALSE(GetTextMetricsA(empty, &tm));
    EXPECT_TRUE(DeleteDC(empty));
    EXPECT_FALSE(DeleteDC(empty));
    EXPECT_EQ(GetGlyphOutlineA(empty, 'A', GGO_BITMAP, &gm, 0, nullptr, &kIdentity), GDI_ERROR);
}

TEST_F(GdiFontTest, CharacterCodesAreConvertedFromTheCodePage) {
    FakeGlyphSource source;
    ScopedGlyphSource scoped(&source);
    Open(nullptr, 16);
    struct Case {
        UINT code;
        uint32_t codePoint;
    };
    const Case cases[] = {
        {0x41, 0x41},     {0x82A0, 0x3042},  // あ
        {0x8140, 0x3000},                    // full-width space
        {0xB1, 0xFF71},                      // half-width katakana
        {0x8ABF, 0x6F22},                    // 漢
        {0x5C, 0x5C},
    };
    for (const Case& c : cases) {
        source.codePoints.clear();
        GLYPHMETRICS gm{};
        ASSERT_NE(GetGlyphOutlineA(dc_, c.code, GGO_BITMAP, &gm, 0, nullptr, &kIdentity),
                  GDI_ERROR);
        ASSERT_EQ(source.codePoints.size(), 1u);
        EXPECT_EQ(source.codePoints[0], c.codePoint) << std::hex << c.code;
    }
}

TEST_F(GdiFontTest, AFontDeletedWhileSelectedStaysUsableThere) {
    FakeGlyphSource source;
    ScopedGlyphSource scoped(&source);
    Open(nullptr, 20);
    EXPECT_TRUE(DeleteObject(font_));
    TEXTMETRICA tm{};
    EXPECT_TRUE(GetTextMetricsA(dc_, &tm));
    EXPECT_EQ(tm.tmHeight, 20);
    EXPECT_FALSE(DeleteObject(font_));  // already deleted
    EXPECT_EQ(SelectObject(dc_, font_), nullptr);
    font_ = nullptr;
}

// A glyph of the given coverage rows (each row one vector of bytes, all of one length).
gdi::GlyphImage GlyphOfRows(const std::vector<std::vector<uint8_t>>& rows) {
    gdi::GlyphImage glyph;
    glyph.height = static_cast<int>(rows.size());
    glyph.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    glyph.originX = 1;
    glyph.originY = 7;
    glyph.advance = 6;
    for (const auto& row : rows)
        glyph.coverage.insert(glyph.coverage.end(), row.begin(), row.end());
    return glyph;
}

TEST(WidenForBoldTest, InkSpreadsOnePixelRightButGapsOfOnePixelStayOpen) {
    constexpr uint8_t X = 255, o = 0;
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> before, after;
    };
    const Case cases[] = {
        {"a lone pixel", {{X}}, {{X, X}}},
        {"a stroke of two", {{X, X}}, {{X, X, X}}},
        {"a one-pixel counter", {{X, o, X}}, {{X, o, X, X}}},
        {"a two-pixel counter", {{X, o, o, X}}, {{X, X, o, X, X}}},
        {"each row alone", {{X, o}, {o, X}}, {{X, X, o}, {o, X, X}}},
        // max(own, min(left, 255 - right)): a soft edge moves right by one.
        {"coverage at an edge", {{X, 128, o}}, {{X, X, 128, o}}},
        {"a faint gap between strokes", {{X, 64, X}}, {{X, 64, X, X}}},
        {"a faint left neighbour", {{100, o, o}}, {{100, 100, o, o}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gdi::GlyphImage glyph = GlyphOfRows(c.before);
        gdi::WidenForBold(&glyph);
        const gdi::GlyphImage expected = GlyphOfRows(c.after);
        EXPECT_EQ(glyph.width, expected.width);
        EXPECT_EQ(glyph.height, expected.height);
        EXPECT_EQ(glyph.coverage, expected.coverage);
        EXPECT_EQ(glyph.originX, 1);  // the glyph grows to the right only
        EXPECT_EQ(glyph.originY, 7);
        EXPECT_EQ(glyph.advance, 6);  // the face's metrics account for the wider pitch
    }
    gdi::GlyphImage blank;
    gdi::WidenForBold(&blank);
    EXPECT_EQ(blank.width, 0);
    EXPECT_TRUE(blank.coverage.empty());
}

TEST_F(GdiFontTest, TheGothicFaceComesFromFreeType) {
    Open("ＭＳ ゴシック", 16);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(dc_, &tm));
    EXPECT_EQ(tm.tmHeight, 16);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, 16);
    EXPECT_GE(tm.tmInternalLeading, 0);
    GLYPHMETRICS latin{}, kana{};
    EXPECT_FALSE(Bitmap('A', GGO_BITMAP, &latin).empty());
    EXPECT_FALSE(Bitmap(0x82A0, GGO_GRAY4_BITMAP, &kana).empty());
    // A half-width letter and a full-width kana of a fixed-pitch gothic face.
    EXPECT_GT(latin.gmBlackBoxY, 4u);
    EXPECT_GT(kana.gmCellIncX, latin.gmCellIncX);
    EXPECT_LE(kana.gmCellIncX, tm.tmMaxCharWidth);
}

}  // namespace
