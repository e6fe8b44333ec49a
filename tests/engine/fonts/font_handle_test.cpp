// Font handles: the 40-slot table, check numbers, refused arguments, the cell geometry and
// height correction by the face's metrics, the default font and re-making every font.
#include <gtest/gtest.h>

#include <string>

#include "font_fixture.h"

namespace {

using FontHandleTest = FontFixture;

TEST_F(FontHandleTest, FortyFontsAtMostAndAFreedSlotIsUsedNext) {
    const int first = QueryDefaultFontHandle();
    ASSERT_EQ(IsFontHandleValid(first), 1);
    EXPECT_EQ(SlotOf(first), 0);
    int handles[kFontSlots] = {first};
    for (int i = 1; i < kFontSlots; ++i) {
        handles[i] = MakeFont();
        ASSERT_EQ(SlotOf(handles[i]), i);
    }
    EXPECT_EQ(MakeFont(), -1);
    EXPECT_NE(LogText().find("作成できるフォントハンドル数 40 の限界を超えました"),
              std::string::npos);
    ASSERT_EQ(DeleteFontHandle(handles[5]), 0);
    EXPECT_EQ(IsFontHandleValid(handles[5]), 0);
    EXPECT_EQ(SlotOf(MakeFont()), 5);
}

TEST_F(FontHandleTest, CheckNumbersCountOnAndStaleHandlesAreRefused) {
    const int a = MakeFont();
    const int b = MakeFont();
    EXPECT_EQ(CheckOf(b), CheckOf(a) + 1);
    ASSERT_EQ(DeleteFontHandle(a), 0);
    const int c = MakeFont();  // a's slot, a new check number
    EXPECT_EQ(SlotOf(c), SlotOf(a));
    EXPECT_EQ(CheckOf(c), CheckOf(b) + 1);
    EXPECT_EQ(IsFontHandleValid(a), 0);
    EXPECT_EQ(IsFontHandleValid(c), 1);
    // A font made again with a's number in a's slot answers to a's handle.
    ASSERT_EQ(DeleteFontHandle(c), 0);
    EXPECT_EQ(CreateFontToHandle(nullptr, 16, -1, 0, -1, -1, 0, SlotOf(a), CheckOf(a)), a);
}

TEST_F(FontHandleTest, BadArgumentsAndHandlesAreRefused) {
    struct Create {
        int size, slot, check;
    };
    const Create creates[] = {
        {16, kFontSlots, -1},  // a slot beyond the table
        {16, -2, -1},          //
        {16, 0, -1},           // the default font's slot is taken
        {16, -1, 2048},        // a check number wider than its bits
        {16, -1, -5},          //
        {0, -1, -1},           // no height
        {5000, -1, -1},        // a cell far beyond any cache
    };
    for (const Create& c : creates)
        EXPECT_EQ(CreateFontToHandle(nullptr, c.size, -1, 0, -1, -1, 0, c.slot, c.check), -1)
            << c.size << " " << c.slot << " " << c.check;
    EXPECT_EQ(SlotOf(MakeFont()), 1);  // nothing was left behind

    const int good = QueryDefaultFontHandle();
    const int bad[] = {-1,
                       0,
                       good & ~0x20000000,                 // kind 0
                       (good & ~0x78000000) | 0x08000000,  // kind 1 (a graph)
                       good | 40,                          // slot 40
                       good + (1 << 16),                   // another check number
                       MakeFontHandle(0, 39)};             // an empty slot
    for (int handle : bad) {
        EXPECT_EQ(IsFontHandleValid(handle), 0) << std::hex << handle;
        EXPECT_EQ(DeleteFontHandle(handle), -1);
        EXPECT_EQ(QueryFontHandleSize(handle), -1);
        EXPECT_EQ(SetFontExtraSpacing(3, handle), -1);
    }
}

TEST_F(FontHandleTest, CellGeometryFollowsTheMetrics) {
    struct Case {
        int maxCharWidth, size, typeFlags, edgeSize;
        int typeAfter, cellHeight, cellSize, cellCount, bitsPerPixel;
    };
    const Case cases[] = {
        // 16 + 2 rounded up to 24; 327680 / 576 = 568 cells of 1 bit.
        {16, 16, 0, -1, 0, 16, 24, 568, 1},
        // 198 + 2 = 200: 327680 / 40000 = 8, raised to 20.
        {198, 16, 0, -1, 0, 16, 200, 20, 1},
        // Edge size 3 makes the font edged: width 16 + 2 + 6 -> 24, height 16 + 6 = 22.
        {16, 16, 0, 3, kFontEdged, 22, 24, 568, 8},
        // An odd height rounds up to even; width 4 + 2 -> 8; 327680 / 256 = 1280 cells.
        {4, 15, 0, -1, 0, 16, 16, 1280, 1},
        // Anti-aliased: 8 bits; 4 + 2 -> 8, 16 high -> 1280 cells; 2024 at most.
        {4, 16, kFontAntiAliased, -1, kFontAntiAliased, 16, 16, 1280, 8},
        {4, 8, kFontAntiAliased, -1, kFontAntiAliased, 8, 8, 2024, 8},
    };
    for (const Case& c : cases) {
        fake_.maxCharWidth = c.maxCharWidth;
        const int handle = MakeFont(c.typeFlags, c.size, c.edgeSize);
        const FontRecord* f = GetFontRecord(handle);
        ASSERT_NE(f, nullptr) << c.maxCharWidth << " " << c.size;
        EXPECT_EQ(f->typeFlags, c.typeAfter);
        EXPECT_EQ(f->cellHeight, c.cellHeight);
        EXPECT_EQ(f->cellSize, c.cellSize);
        EXPECT_EQ(f->cellCount, c.cellCount);
        EXPECT_EQ(f->memoryBitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(f->memoryPitch, (c.cellSize * c.bitsPerPixel + 7) / 8);
        EXPECT_EQ(f->cells[c.cellCount].position, -1);
        EXPECT_EQ(f->cells[c.cellCount - 1].position, c.cellCount - 1);
        DeleteFontHandle(handle);
    }
}

TEST_F(FontHandleTest, HeightIsCorrectedForTheLeadingOnce) {
    struct Case {
        int internalLeading, externalLeading;
        std::vector<int> heightsAsked;
        int correction;
    };
    const Case cases[] = {
        {0, 0, {16}, 0},
        // 16 / (1 - 2 / 16) = 18.28 -> 18; the second font is 18 high.
        {2, 0, {16, 18}, 2},
        {1, 1, {16, 18}, 2},
        // 16 / (1 - 1 / 16) = 17.07 -> 17.
        {1, 0, {16, 17}, 1},
        // A leading that fills the whole height would divide by zero or go negative: the
        // first font is kept uncorrected.
        {16, 0, {16}, 0},
        {10, 8, {16}, 0},
    };
    for (const Case& c : cases) {
        fake_.internalLeading = c.internalLeading;
        fake_.externalLeading = c.externalLeading;
        fake_.heights.clear();
        const int handle = MakeFont();
        const FontRecord* f = GetFontRecord(handle);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(fake_.heights, c.heightsAsked) << c.internalLeading << "+" << c.externalLeading;
        EXPECT_EQ(f->heightCorrection, c.correction);
        EXPECT_EQ(f->size, 16);
        DeleteFontHandle(handle);
    }
}

TEST_F(FontHandleTest, AnEightBitScreenHasNoAntiAliasedFonts) {
    ScreenMode.colourBits = 8;
    const int handle = MakeFont(kFontAntiAliased | kFontEdged);
    ScreenMode.colourBits = 16;
    ASSERT_NE(handle, -1);
    EXPECT_EQ(GetFontRecord(handle)->typeFlags, kFontEdged);
}

TEST_F(FontHandleTest, TheDefaultFontIsMadeAgainOnlyWhenItsSettingsChange) {
    const int before = QueryDefaultFontHandle();
    const int opened = fake_.opened;
    RefreshDefaultFont();
    RefreshDefaultFont();
    EXPECT_EQ(fake_.opened, opened);
    EXPECT_EQ(QueryDefaultFontHandle(), before);

    ASSERT_EQ(SetDefaultFontSize(10), 0);
    const int ten = QueryDefaultFontHandle();
    EXPECT_EQ(QueryFontHandleSize(ten), 10);
    EXPECT_EQ(SlotOf(ten), 0);  // the slot just freed
    EXPECT_EQ(CheckOf(ten), CheckOf(before) + 1);
    EXPECT_EQ(IsFontHandleValid(before), 0);
    ASSERT_EQ(SetDefaultFontSize(-1), 0);
    EXPECT_EQ(QueryFontHandleSize(QueryDefaultFontHandle()), 16);
    EXPECT_EQ(CheckOf(QueryDefaultFontHandle()), CheckOf(before) + 2);
    EXPECT_EQ(fake_.opened, opened + 1);  // size 16 was made before: no face is opened again

    ASSERT_EQ(SetDefaultFontSizeAndThickness(nullptr, 14, 3), 0);
    char face[256] = "x";
    int size = 0, thickness = 0;
    ASSERT_EQ(GetFontHandleInfo(face, &size, &thickness, QueryDefaultFontHandle()), 0);
    EXPECT_STREQ(face, "");
    EXPECT_EQ(size, 14);
    EXPECT_EQ(thickness, 3);
}

// Switching the default size back and forth hands out fonts made before, each time as a new
// font: a new handle in the lowest free slot, the old handle refused, its lost flag set, an
// empty glyph cache and the same text drawn. Remaking or initialising the fonts drops them.
TEST_F(FontHandleTest, DefaultSizesMadeBeforeComeBackAsNewFonts) {
    const int before = QueryDefaultFontHandle();
    const int opened = fake_.opened;
    const DWORD white = MakeScreenColour(255, 255, 255);
    const uint32_t background = 0x1234;
    FillScreen(background);
    ASSERT_EQ(DrawTextWithDefaultFont(0, 0, "AB", white, 0), 0);
    int lost = 0;
    ASSERT_EQ(SetFontHandleLostFlag(before, &lost), 0);

    const int sizes[] = {10, 16, 10, 16, 14, 10};
    const int opensAfter[] = {1, 1, 1, 1, 2, 2};  // only 10 and 14 are new
    int previous = before;
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(SetDefaultFontSize(sizes[step]), 0);
        const int now = QueryDefaultFontHandle();
        EXPECT_EQ(QueryFontHandleSize(now), sizes[step]);
        EXPECT_EQ(SlotOf(now), 0);
        EXPECT_EQ(CheckOf(now), CheckOf(before) + step + 1);
        EXPECT_EQ(IsFontHandleValid(previous), 0);
        EXPECT_EQ(GetFontRecord(now)->lostFlag, nullptr);
        EXPECT_EQ(GetFontRecord(now)->chars['A'].cached, 0);
        EXPECT_EQ(fake_.opened, opened + opensAfter[step]);
        previous = now;
    }
    EXPECT_EQ(lost, 1);

    // Size 16 again draws what the first size-16 font drew.
    ASSERT_EQ(SetDefaultFontSize(16), 0);
    ASSERT_EQ(DrawTextWithDefaultFont(0, 20, "AB", white, 0), 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(Pixel(x, y + 20), Pixel(x, y)) << x << "," << y;
    EXPECT_NE(Pixel(2, 7), background);  // inside the box of "A"

    // After the device was rebuilt every size is made afresh, and so after initialising.
    for (int (*remake)() : {RecreateAllFonts, InitializeFonts}) {
        const int made = fake_.opened;
        ASSERT_EQ(remake(), 0);
        const int kept = QueryDefaultFontHandle();
        ASSERT_EQ(IsFontHandleValid(kept), 1);
        ASSERT_EQ(SetDefaultFontSize(10), 0);
        EXPECT_EQ(QueryFontHandleSize(QueryDefaultFontHandle()), 10);
        EXPECT_EQ(IsFontHandleValid(kept), 0);
        EXPECT_EQ(fake_.opened, made + 2);  // the default font remade, then size 10 made
        ASSERT_EQ(SetDefaultFontSize(16), 0);
    }
}

TEST_F(FontHandleTest, RemakingEveryFontKeepsHandlesSizesAndSpacing) {
    const int a = MakeFont(0, 10);
    const int b = MakeFont(kFontEdged, 14, 2);
    ASSERT_EQ(SetFontExtraSpacing(3, b), 0);
    int lost = 7;
    ASSERT_EQ(SetFontHandleLostFlag(a, &lost), 0);
    EXPECT_EQ(lost, 0);
    DrawTextWithFont(0, 0, "AB", MakeScreenColour(255, 255, 255), a, 0, 0);
    ASSERT_EQ(GetFontRecord(a)->chars['A'].cached, 1);

    ASSERT_EQ(RecreateAllFonts(), 0);
    EXPECT_EQ(lost, 1);  // the old font was deleted
    ASSERT_EQ(IsFontHandleValid(a), 1);
    ASSERT_EQ(IsFontHandleValid(b), 1);
    EXPECT_EQ(QueryFontHandleSize(a), 10);
    EXPECT_EQ(QueryFontHandleSize(b), 14);
    EXPECT_EQ(GetFontRecord(b)->extraSpacing, 3);
    EXPECT_EQ(GetFontRecord(b)->edgeSize, 2);
    EXPECT_EQ(GetFontRecord(a)->chars['A'].cached, 0);  // an empty cache

    // Initialising deletes every font but makes the default font again.
    lost = 0;
    ASSERT_EQ(SetFontHandleLostFlag(a, &lost), 0);
    ASSERT_EQ(InitializeFonts(), 0);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(IsFontHandleValid(a), 0);
    EXPECT_EQ(IsFontHandleValid(b), 0);
    EXPECT_EQ(IsFontHandleValid(QueryDefaultFontHandle()), 1);
}

}  // namespace
