// Glyph caches in a texture on the Direct3D device, over the fake glyph source: every visible
// character is a 4 x 6 box, 1 pixel right of the pen and 6 below the top of the line (ascent
// 14 - origin 8), advancing 6 pixels. The cache graph's texels and the back screen are read
// back through the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/graphics/draw_calls.h"
#include "font_fixture.h"

namespace {

class TextureCacheTest : public EngineFixture {
protected:
    static constexpr int kWidth = 64, kHeight = 48;

    void SetUp() override {
        EngineFixture::SetUp();
        previous_ = gdi::SetGlyphSource(&fake_);
        ResetD3D9StandIn();
        host_->SetDesktop({1920, 1080, 16, 60});
        StartEngineOnDevice(kWidth, kHeight);
        SetEngineCharset(CharsetShiftJis, 932);
    }
    void TearDown() override {
        EndEngineOnDevice();
        gdi::SetGlyphSource(previous_);
        EngineFixture::TearDown();
    }

    // The raw texel of the font's cache graph at (x, y) of the cache image.
    static uint32_t CacheTexel(const FontRecord& f, int x, int y) {
        const GraphRecord* g = GraphHandleToRecord(f.cacheGraph);
        EXPECT_NE(g, nullptr);
        if (g == nullptr) return 0xDEAD;
        const GraphTextureTile& t = *g->drawTiles[0].tile;
        const RECT one{x, y, x + 1, y + 1};
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(t.texture->LockRect(0, &locked, &one, D3DLOCK_READONLY), D3D_OK);
        uint16_t v = 0;
        std::memcpy(&v, locked.pBits, 2);
        t.texture->UnlockRect(0);
        return v;
    }
    static DWORD White() { return MakeScreenColour(255, 255, 255); }

    FakeGlyphSource fake_;
    gdi::GlyphSource* previous_ = nullptr;
};

TEST_F(TextureCacheTest, GlyphsGoIntoTheCacheTextureAndDrawTinted) {
    const int font = CreateFontToHandle(nullptr, 16, -1, 0, -1, -1, 0, -1, -1);
    const FontRecord* f = GetFontRecord(font);
    ASSERT_NE(f, nullptr);
    // Cell: 8 + 2 rounded up to 16 wide, 16 high: 32 x 32 cells in 512 x 512.
    EXPECT_EQ(f->textureFlag, 1);
    EXPECT_EQ(f->cellSize, 16);
    EXPECT_EQ(f->cellCount, 1024);
    EXPECT_EQ(f->cellsPerColumn, 32);
    ASSERT_EQ(IsGraphHandleValid(f->cacheGraph), 1);

    ClearDrawTarget(nullptr);
    SetDrawTint(128, 128, 128);
    ASSERT_EQ(DrawTextWithFont(10, 4, "AB", White(), font, 0, 0), 0);
    SetDrawTint(255, 255, 255);
    // A in cell 0 and B in cell 1 (the next row of the column), each one pixel in from the
    // cell's corner: white with the alpha bit on the box; the rest of the cell as cleared.
    EXPECT_EQ(CacheTexel(*f, 1, 1), 0xFFFFu);
    EXPECT_EQ(CacheTexel(*f, 4, 6), 0xFFFFu);
    EXPECT_EQ(CacheTexel(*f, 5, 1), 0u);
    EXPECT_EQ(CacheTexel(*f, 1, 17), 0xFFFFu);
    EXPECT_EQ(CacheTexel(*f, 1, 23), 0u);
    // On the screen: the boxes at x 11-14 and 17-20, y 10-15, grey at 128 of 255.
    EXPECT_EQ(DeviceScreenRawPixel(11, 10), 0x8410u);
    EXPECT_EQ(DeviceScreenRawPixel(20, 15), 0x8410u);
    EXPECT_EQ(DeviceScreenRawPixel(15, 12), 0u);
    EXPECT_EQ(DeviceScreenRawPixel(11, 16), 0u);
}

TEST_F(TextureCacheTest, ALostCacheGraphIsMadeAgainEmptyAtTheNextDraw) {
    const int font = CreateFontToHandle(nullptr, 16, -1, 0, -1, -1, 0, -1, -1);
    FontRecord* f = GetFontRecord(font);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(DrawTextWithFont(10, 4, "A", White(), font, 0, 0), 0);
    ASSERT_EQ(DestroyGraph(f->cacheGraph), 0);
    EXPECT_EQ(f->needsSetup, 1);  // the cache graph's lost flag
    const int callsBefore = fake_.glyphCalls;

    ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawTextWithFont(10, 4, "A", White(), font, 0, 0), 0);
    EXPECT_EQ(f->needsSetup, 0);
    ASSERT_EQ(IsGraphHandleValid(f->cacheGraph), 1);
    EXPECT_GT(fake_.glyphCalls, callsBefore) << "the emptied cache renders A again";
    EXPECT_EQ(CacheTexel(*f, 1, 1), 0xFFFFu);
    EXPECT_EQ(DeviceScreenRawPixel(11, 10), 0xFFFFu);
}

// A cleared font takes a glyph its ring's next cell still holds instead of rendering it
// again (the default font switched back to draws the same texts), and renders every other
// one into its cell afresh: what it draws is what a new font of its settings draws.
TEST_F(TextureCacheTest, AClearedFontDrawsWhatANewFontDrawsFromTheGlyphsItsCellsHold) {
    SetVariedGlyphs(fake_);
    for (const int flags : {0, kFontEdged, kFontAntiAliased, kFontEdged | kFontAntiAliased}) {
        SCOPED_TRACE(flags);
        const int cleared = CreateFontToHandle(nullptr, 16, -1, flags, -1, -1, 0, -1, -1);
        const int fresh = CreateFontToHandle(nullptr, 16, -1, flags, -1, -1, 0, -1, -1);
        ASSERT_NE(cleared, -1);
        ASSERT_NE(fresh, -1);
        ASSERT_EQ(DrawTextWithFont(0, 0, "ABC", White(), cleared, 0, 0), 0);
        ASSERT_EQ(ClearFontCache(cleared), 0);

        // A goes to the cell that holds A; C, the space and B to cells that hold another
        // glyph or none.
        fake_.codePoints.clear();
        ClearDrawTarget(nullptr);
        const DWORD edge = MakeScreenColour(0, 0, 255);
        ASSERT_EQ(DrawTextWithFont(0, 0, "AC B", White(), cleared, edge, 0), 0);
        const auto& calls = fake_.codePoints;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), uint32_t{'A'}), 0);
        EXPECT_GT(std::count(calls.begin(), calls.end(), uint32_t{'C'}), 0);
        EXPECT_GT(std::count(calls.begin(), calls.end(), uint32_t{'B'}), 0);
        ASSERT_EQ(DrawTextWithFont(0, kHeight / 2, "AC B", White(), fresh, edge, 0), 0);
        int drawn = 0;
        for (int y = 0; y < kHeight / 2; ++y)
            for (int x = 0; x < kWidth; ++x) {
                ASSERT_EQ(DeviceScreenRawPixel(x, y), DeviceScreenRawPixel(x, y + kHeight / 2))
                    << x << "," << y;
                drawn += DeviceScreenRawPixel(x, y) != 0;
            }
        EXPECT_GT(drawn, 20);
        DeleteFontHandle(cleared);
        DeleteFontHandle(fresh);
    }
}

}  // namespace
