// One scene of every kind of 2-D draw, rendered in software mode and on the Direct3D device,
// each compared with its stored golden picture, and the two modes with each other.
// The scene loads a PNG with alpha, a key-colour BMP and a divided sheet, and draws them at a
// point, stretched, mirrored, in part and on four corners, with filled and outlined boxes,
// tint, and blend modes 0 and 1 at several parameters, partly clipped by the draw area.
//
// A failing comparison writes <name>_actual.png and <name>_diff.png into the build folder.
// Regenerate the golden pictures with:
//   BRASK_REGENERATE_GOLDEN=1 ctest --preset test -L golden
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/system.h"
#include "engine/graphics/draw_calls.h"
#include "engine/graphics/present.h"
#include "graphics_fixture.h"
#include "platform/d3d9/d3d9.h"
#include "test_images.h"

namespace {

const std::string kGoldenFolder = std::string(BRASK_SOURCE_DIR) + "/tests/engine/graphics/golden/";

class GoldenSceneTest : public SoftwareGraphicsFixture {
protected:
    static constexpr int kWidth = 160, kHeight = 120;

    void SetUp() override {
        EngineFixture::SetUp();
        buildFolder_ = std::filesystem::current_path().string() + "/";
        EnterFolder();
        StartScreen(kWidth, kHeight, 16);
    }

    void WriteInputs() {
        // A 24 x 24 disc whose alpha falls off from the middle, in orange.
        RgbaPicture disc;
        disc.width = disc.height = 24;
        disc.pixels.assign(24 * 24 * 4, 0);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                const double d = std::hypot(x - 11.5, y - 11.5);
                uint8_t* p = disc.At(x, y);
                p[0] = 255;
                p[1] = uint8_t(100 + 4 * y);
                p[2] = 20;
                p[3] = d >= 12 ? 0 : uint8_t(255 - d * 20);
            }
        ASSERT_TRUE(WritePng("disc.png", disc));
        // A 20 x 16 arrow pointing right on the key colour (0, 255, 255).
        WriteBytes("arrow.bmp", MakeBmp24(20, 16, [](int x, int y) {
                       const int half = std::abs(y - 8);
                       return x >= 2 && x < 18 - half ? 0x2040E0u - uint32_t(x) * 0x000008
                                                      : 0x00FFFFu;
                   }));
        // A sheet of 4 x 2 cells of 12 x 12: each cell a frame and a number of dots.
        WriteBytes("sheet.bmp", MakeBmp24(48, 24, [](int x, int y) {
                       const int cell = (y / 12) * 4 + x / 12, cx = x % 12, cy = y % 12;
                       if (cx == 0 || cy == 0 || cx == 11 || cy == 11) return 0xF0F0F0u;
                       const bool dot = cy == 5 && cx >= 2 && cx < 2 + cell + 1;
                       return dot ? 0xE02020u : 0x305030u + uint32_t(cell) * 0x100010u;
                   }));
    }

    void DrawScene() {
        SetTransparentKeyColour(0, 255, 255);
        const int disc = LoadImageFileToGraph("disc.png", 0);
        const int arrow = LoadImageFileToGraph("arrow.bmp", 0);
        int cells[8];
        ASSERT_NE(disc, -1);
        ASSERT_NE(arrow, -1);
        ASSERT_EQ(LoadDividedImageFile("sheet.bmp", 8, 4, 2, 12, 12, cells, 0), 0);

        ClearDrawTarget(nullptr);
        // Background bands of filled boxes and an outline.
        for (int i = 0; i < 8; ++i)
            DrawRectangle(0, i * 15, kWidth, i * 15 + 15,
                          MakeScreenColour(20 + i * 10, 30, 60 - i * 5), 1);
        DrawRectangle(2, 2, kWidth - 2, kHeight - 2, MakeScreenColour(200, 200, 200), 0);

        // The sheet's cells in a row, and the key-colour arrow plain, stretched and mirrored.
        for (int i = 0; i < 8; ++i)
            BlitGraph(6 + i * 14, 6, cells[i], 1);
        BlitGraph(6, 22, arrow, 1);
        BlitGraph(30, 22, arrow, 0);
        BlitGraphStretched(54, 22, 94, 38, arrow, 1);
        BlitGraphMirrored(98, 22, arrow, 1);
        BlitGraphStretched(140, 22, 120, 46, arrow, 1);  // mirrored by its corners

        // Alpha disc: opaque copy, alpha blend at several parameters, tinted.
        BlitGraph(6, 44, disc, 1);
        for (int i = 0; i < 4; ++i) {
            SetBlendMode(1, 64 + i * 60);
            BlitGraph(32 + i * 20, 44, disc, 1);
        }
        SetBlendMode(0, 0);
        SetDrawTint(128, 255, 160);
        BlitGraph(116, 44, disc, 1);
        BlitGraphStretched(136, 44, 156, 76, disc, 1);
        SetDrawTint(255, 255, 255);

        // A part of the sheet, a quad, and boxes blended at several parameters.
        BlitGraphPart(6, 72, 4, 2, 12, 10, arrow, 1, 0);
        BlitGraphPart(6, 86, 4, 2, 12, 10, arrow, 1, 1);
        BlitGraphQuadF(40, 72, 70, 76, 66, 98, 36, 94, cells[3], 1);
        for (int i = 0; i < 3; ++i) {
            SetBlendMode(1, 80 + i * 70);
            DrawRectangle(76 + i * 10, 74, 96 + i * 10, 94, MakeScreenColour(255, 255, 0), 1);
        }
        SetBlendMode(0, 0);

        // Clipped by a draw area: a large stretched disc and an arrow running past its edges.
        SetDrawClipArea(100, 80, 150, 112);
        DrawRectangle(96, 76, 154, 116, MakeScreenColour(0, 0, 0), 1);
        BlitGraphStretched(90, 70, 140, 120, disc, 1);
        SetBlendMode(1, 160);
        BlitGraph(136, 100, arrow, 1);
        SetBlendMode(0, 0);
        DrawRectangle(96, 76, 154, 116, MakeScreenColour(255, 255, 255), 0);
        SetDrawClipArea(0, 0, kWidth, kHeight);
    }

    virtual RgbaPicture Screen() { return ScreenPicture(&screen_); }

    // The comparison with the mode's own stored picture: every pixel equal.
    void CheckAgainstGolden(const std::string& name) {
        ExpectGoldenPicture(Screen(), kGoldenFolder + name + ".png", buildFolder_, name);
    }

    std::string buildFolder_;
};

TEST_F(GoldenSceneTest, SoftwareModeMatchesItsGolden) {
    WriteInputs();
    DrawScene();
    CheckAgainstGolden("scene_software");
}

// The same scene drawn by the engine started on the Direct3D device, on a 16-bit desktop so
// that the back buffer has the software screen's format.
class DeviceGoldenSceneTest : public GoldenSceneTest {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        buildFolder_ = std::filesystem::current_path().string() + "/";
        EnterFolder();
        ResetD3D9StandIn();
        host_->SetDesktop({1920, 1080, 16, 60});
        StartEngineOnDevice(kWidth, kHeight);
    }
    void TearDown() override {
        EndEngineOnDevice();
        EngineFixture::TearDown();
    }
    RgbaPicture Screen() override { return DeviceScreenPicture(kWidth, kHeight); }
};

// The two modes round blends differently (a step of a 5-bit channel) and sample the texels
// of stretched, mirrored and four-corner draws at their own positions, which moves single
// edge pixels; anything more than that shows as many pixels far apart.
TEST_F(DeviceGoldenSceneTest, DeviceMatchesItsGoldenAndTheSoftwareModeClosely) {
    WriteInputs();
    DrawScene();
    CheckAgainstGolden("scene_direct3d");
    RgbaPicture software, diff;
    ASSERT_TRUE(ReadPng(kGoldenFolder + "scene_software.png", &software));
    const RgbaPicture device = Screen();
    ASSERT_LT(Compare(device, software, &diff), 256);
    const int farApart = CountPixelsFarApart(device, software, 32);
    if (farApart > kWidth * kHeight / 100) WritePng(buildFolder_ + "scene_modes_diff.png", diff);
    EXPECT_LE(farApart, kWidth * kHeight / 100)
        << "pixels more than 32 apart; see " << buildFolder_ << "scene_modes_diff.png";
}

}  // namespace
