// A line of mixed text (Latin letters, digits, kana and kanji) in the gothic face through
// FreeType at sizes 10, 14 and 16, plain, edged, anti-aliased and both, drawn in software
// mode as it is and tinted at 50 %, compared with its golden picture.
//
// A failing comparison writes text_software_actual.png and text_software_diff.png into the
// build folder. Regenerate the golden pictures with:
//   BRASK_REGENERATE_GOLDEN=1 ctest --preset test -R Golden
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/graphics/draw_calls.h"
#include "font_fixture.h"
#include "tests/support/golden_picture.h"

namespace {

const std::string kGoldenFolder = std::string(BRASK_SOURCE_DIR) + "/tests/engine/fonts/golden/";

class GoldenTextTest : public FontFixture {
protected:
    static constexpr int kWidth = 500, kHeight = 240;

    void SetUp() override {
        EngineFixture::SetUp();
        StartScreen(kWidth, kHeight, 16);
        StartFonts(nullptr);
    }
};

TEST_F(GoldenTextTest, MixedTextInEveryTypeMatchesItsGolden) {
    const char* text = "Brask 2026 かなカナ漢字";
    const DWORD white = MakeScreenColour(255, 255, 255);
    const DWORD edge = MakeScreenColour(200, 40, 40);
    DrawRectangle(0, 0, kWidth, kHeight, MakeScreenColour(30, 50, 80), 1);
    int y = 2;
    for (int size : {10, 14, 16}) {
        for (int type = 0; type < 4; ++type) {
            const int font = CreateFontToHandle(nullptr, size, -1, type, -1, -1, 0, -1, -1);
            ASSERT_NE(font, -1) << size << " " << type;
            ASSERT_EQ(DrawTextWithFont(4, y, text, white, font, edge, 0), 0);
            SetDrawTint(128, 128, 128);
            ASSERT_EQ(DrawTextWithFont(250, y, text, white, font, edge, 0), 0);
            SetDrawTint(255, 255, 255);
            y += GetFontRecord(font)->cellHeight + 2;
            DeleteFontHandle(font);
        }
    }
    ExpectGoldenPicture(ScreenPicture(&screen_), kGoldenFolder + "text_software.png",
                        std::filesystem::current_path().string(), "text_software");
}

}  // namespace
