// A line of mixed text (Latin letters, digits, kana and kanji) in the gothic face through
// FreeType at sizes 10, 14 and 16, plain, edged, anti-aliased and both, drawn as it is and
// tinted at 50 %, in software mode (glyphs cached in memory) and on the Direct3D device
// (glyphs cached in a texture), each compared with its golden picture.
//
// A failing comparison writes text_<mode>_actual.png and text_<mode>_diff.png into the build
// folder. Regenerate the golden pictures with:
//   BRASK_REGENERATE_GOLDEN=1 ctest --preset test -L golden
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/graphics/draw_calls.h"
#include "font_fixture.h"
#include "tests/support/golden_picture.h"

namespace {

const std::string kGoldenFolder = std::string(BRASK_SOURCE_DIR) + "/tests/engine/fonts/golden/";
constexpr int kWidth = 500, kHeight = 240;

// The picture both modes draw: each size and type on a line of its own, plain on the left and
// tinted at 50 % on the right.
void DrawMixedTextLines() {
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
}

class GoldenTextTest : public FontFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        StartScreen(kWidth, kHeight, 16);
        StartFonts(nullptr);
    }
};

TEST_F(GoldenTextTest, MixedTextInEveryTypeMatchesItsGolden) {
    DrawMixedTextLines();
    ExpectGoldenPicture(LockedScreenPicture(kWidth, kHeight), kGoldenFolder + "text_software.png",
                        std::filesystem::current_path().string(), "text_software");
}

// The same lines drawn by the engine started on the Direct3D device, on a 16-bit desktop so
// that the back buffer has the software screen's format.
class DeviceGoldenTextTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ResetD3D9StandIn();
        host_->SetDesktop({1920, 1080, 16, 60});
        StartEngineOnDevice(kWidth, kHeight);
        SetEngineCharset(CharsetShiftJis, 932);  // as the software fixture has it
    }
    void TearDown() override {
        EndEngineOnDevice();
        EngineFixture::TearDown();
    }
};

// The texture path blends the cached coverage through the device, the memory path through
// the software renderer: the two pictures differ by rounding at glyph edges only.
TEST_F(DeviceGoldenTextTest, MixedTextInEveryTypeMatchesItsGoldenAndTheSoftwareOneClosely) {
    DrawMixedTextLines();
    const RgbaPicture device = LockedScreenPicture(kWidth, kHeight);
    ExpectGoldenPicture(device, kGoldenFolder + "text_direct3d.png",
                        std::filesystem::current_path().string(), "text_direct3d");
    RgbaPicture software;
    ASSERT_TRUE(ReadPng(kGoldenFolder + "text_software.png", &software));
    const int farApart = CountPixelsFarApart(device, software, 48);
    EXPECT_LE(farApart, kWidth * kHeight / 100) << "pixels far apart between the two modes";
}

}  // namespace
