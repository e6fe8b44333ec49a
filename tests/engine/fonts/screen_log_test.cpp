// The on-screen log: it starts only with the graphics core and a main window, makes its
// edged font once, makes it again after the font was deleted, and lets it go at the end.
#include <gtest/gtest.h>

#include "engine/core/screen_log.h"
#include "font_fixture.h"

namespace {

class ScreenLogTest : public FontFixture {
protected:
    void TearDown() override {
        EndScreenLog();
        FontFixture::TearDown();
    }
    // The font the log made: the newest font besides the default one.
    static int LogFont() {
        for (int slot = kFontSlots - 1; slot > 0; --slot)
            for (int check = 0; check <= kMaxCheckNumber; ++check)
                if (IsFontHandleValid(MakeFontHandle(check, slot)))
                    return MakeFontHandle(check, slot);
        return -1;
    }
};

TEST_F(ScreenLogTest, StartsWithAWindowAndKeepsItsFont) {
    EXPECT_EQ(InitScreenLog(), -1);  // no main window yet
    EXPECT_EQ(LogFont(), -1);
    gSystemState.run.window.mainWindow = reinterpret_cast<HWND>(uintptr_t{0x100});
    ASSERT_EQ(InitScreenLog(), 0);
    const int font = LogFont();
    ASSERT_NE(font, -1);
    const FontRecord* f = GetFontRecord(font);
    EXPECT_EQ(f->size, 16);
    EXPECT_EQ(f->thickness, 4);
    EXPECT_EQ(f->typeFlags, kFontEdged);
    EXPECT_EQ(GetScreenLogState(), 0);
    EXPECT_EQ(InitScreenLog(), 0);
    EXPECT_EQ(LogFont(), font);  // made once

    // Lost with the device: the next draw makes it again. Empty lines draw nothing.
    FillScreen(0x1234);
    DeleteFontHandle(font);
    ASSERT_EQ(DrawScreenLog(), 0);
    EXPECT_NE(LogFont(), -1);
    EXPECT_EQ(Pixel(0, 0), 0x1234u);
    EXPECT_EQ(Pixel(kScreenWidth - 1, kScreenHeight - 1), 0x1234u);

    ASSERT_EQ(EndScreenLog(), 0);
    EXPECT_EQ(LogFont(), -1);
    gSystemState.run.window.mainWindow = nullptr;
}

}  // namespace
