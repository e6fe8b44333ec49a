// A started font system over the software screen of the graphics fixture, with the fake
// glyph source of tests/support in place of FreeType (unless a test asks for the real one).
#pragma once

#include "engine/core/log.h"
#include "engine/fonts/double_byte.h"
#include "engine/fonts/font_handle.h"
#include "engine/fonts/glyph_cache.h"
#include "engine/fonts/text_draw.h"
#include "tests/engine/graphics/graphics_fixture.h"
#include "tests/support/fake_glyphs.h"

class FontFixture : public SoftwareGraphicsFixture {
protected:
    void SetUp() override {
        SoftwareGraphicsFixture::SetUp();
        StartFonts(&fake_);
    }
    void TearDown() override {
        EndFontSystem();
        gdi::SetGlyphSource(previous_);
        SoftwareGraphicsFixture::TearDown();
    }
    // Starts the font system with the source (null: FreeType).
    void StartFonts(gdi::GlyphSource* source) {
        SetEngineCharset(CharsetShiftJis, 932);
        previous_ = gdi::SetGlyphSource(source);
        ASSERT_EQ(StartFontSystem(), 0);
    }

    // A plain font of the fake source (size 16 unless given).
    int MakeFont(int typeFlags = 0, int size = 16, int edgeSize = -1) {
        return CreateFontToHandle(nullptr, size, -1, typeFlags, -1, edgeSize, 0, -1, -1);
    }
    static int SlotOf(int handle) { return handle & 0xFFFF; }
    static int CheckOf(int handle) { return (handle >> 16) & 0x7FF; }

    FakeGlyphSource fake_;
    gdi::GlyphSource* previous_ = nullptr;
};

// Glyphs of different boxes, origins, advances and coverages for A, B and C.
inline void SetVariedGlyphs(FakeGlyphSource& fake) {
    fake.images['A'] = FakeGlyphSource::Box(3, 5, 0, 7, 5);
    fake.images['B'] = FakeGlyphSource::Box(5, 2, 2, 4, 7);
    fake.images['C'] = FakeGlyphSource::Box(2, 7, 1, 9, 4);
    for (gdi::GlyphImage* g : {&fake.images['A'], &fake.images['B'], &fake.images['C']})
        for (size_t i = 0; i < g->coverage.size(); ++i)
            g->coverage[i] = static_cast<BYTE>(255 - 37 * i % 200);
}
