// One scene of every kind of 2-D draw, rendered in software mode and on the Direct3D device,
// each compared with its stored golden picture, and the two modes with each other pixel by
// pixel. The scene loads a PNG with alpha, a key-colour BMP and a divided sheet, and draws
// them at a point, stretched, mirrored, in part and on four corners, with filled and outlined
// boxes, tints, and blend modes 0-4, 10 and 11 at several parameters, partly clipped by the
// draw area.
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
    static constexpr int kWidth = 160, kHeight = 165;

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
        for (int i = 0; i < kHeight / 15; ++i)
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

        // The other blend modes: the alpha disc added, subtracted, inverted and faded
        // towards white, an opaque cell multiplied, the key-colour arrow inverted; then
        // boxes in the same modes.
        const int discModes[4] = {2, 3, 10, 11};
        for (int i = 0; i < 4; ++i) {
            SetBlendMode(discModes[i], 200);
            BlitGraph(6 + i * 26, 118, disc, 1);
        }
        SetBlendMode(4, 255);
        BlitGraph(110, 124, cells[6], 1);
        SetBlendMode(10, 180);
        BlitGraph(128, 122, arrow, 1);
        const int boxModes[5] = {2, 3, 4, 10, 11};
        for (int i = 0; i < 5; ++i) {
            SetBlendMode(boxModes[i], 160);
            DrawRectangle(6 + i * 14, 144, 18 + i * 14, 160, MakeScreenColour(0, 255, 255), 1);
        }
        // Tints on key-colour, alpha and opaque textures, blended and not.
        SetBlendMode(0, 0);
        SetDrawTint(255, 128, 64);
        BlitGraph(80, 144, arrow, 1);
        SetBlendMode(1, 160);
        BlitGraph(102, 142, cells[5], 1);
        SetDrawTint(64, 200, 255);
        SetBlendMode(2, 255);
        BlitGraph(134, 136, disc, 1);
        SetBlendMode(0, 0);
        SetDrawTint(255, 255, 255);
    }

    // Read through the screen lock, in either mode.
    static RgbaPicture Screen() { return LockedScreenPicture(kWidth, kHeight); }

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
};

// The software renderer works on the 5- and 6-bit channels of the screen and floors every
// product (an alpha-weighted source twice, and its packed adds and subtracts drop the lowest
// bit of red and green), while the device rounds 8-bit products and keeps the top bits of each
// channel when it stores: a blended channel of the two modes lies up to four steps of its
// RGB565 channel apart. Stretched, mirrored and four-corner draws sample the texels at each
// mode's own positions, which moves an edge by a pixel. So each pixel of either picture must
// have a pixel of the other within one pixel and four steps; a missing, moved or miscoloured
// draw leaves pixels that have none.
constexpr int kRoundingSteps = 4;
constexpr int kSamplingReach = 1;

TEST_F(DeviceGoldenSceneTest, DeviceMatchesItsGoldenAndTheSoftwareModeClosely) {
    WriteInputs();
    DrawScene();
    CheckAgainstGolden("scene_direct3d");
    RgbaPicture software, marks;
    ASSERT_TRUE(ReadPng(kGoldenFolder + "scene_software.png", &software));
    const RgbaPicture device = Screen();
    ASSERT_EQ(device.width, software.width);
    ASSERT_EQ(device.height, software.height);
    const int beyond = CountPixelsBeyond(device, software, kRoundingSteps, kSamplingReach, &marks);
    if (beyond > 0) WritePng(buildFolder_ + "scene_modes_marks.png", marks);
    EXPECT_EQ(beyond, 0) << "pixels with no match in the other mode; see " << buildFolder_
                         << "scene_modes_marks.png";
}

// Device pixels worked out by hand: the boxes of the other blend modes, (0, 255, 255) at
// parameter 160 over the band (120, 30, 10), which the 16-bit screen holds as (123, 28, 8).
// Each channel is round((s x f + d x g) / 255) with the mode's factors, and the back buffer
// keeps its top 5, 6 and 5 bits, read back widened by repeating their top bits.
TEST_F(DeviceGoldenSceneTest, BlendedBoxesGiveTheWorkedOutPixels) {
    WriteInputs();
    DrawScene();
    const RgbaPicture device = Screen();
    struct Case {
        const char* what;
        int x;
        int red, green, blue;
    };
    const Case cases[] = {
        // 2, s x a + d: green 160 + 28 = 188 -> 47 of 63 -> 190; blue 168 -> 21 of 31 -> 173.
        {"mode 2 adds", 10, 123, 190, 173},
        // 3, d - s x a: green and blue go below 0 and stop there; red takes nothing.
        {"mode 3 subtracts", 24, 123, 0, 0},
        // 4, d x s: red x 0, green and blue x 255.
        {"mode 4 multiplies", 38, 0, 28, 8},
        // 10, (255 - s) x a + d x (1 - a): red (40800 + 11685) / 255 = 205.8 -> 25 of 31 ->
        // 206; green 2660 / 255 = 10.4 -> 2 of 63 -> 8; blue 760 / 255 = 3.0 -> 0.
        {"mode 10 inverts", 52, 206, 8, 0},
        // 11, d x (s x a + 1 - a): red 123 x 95 / 255 = 45.8 -> 5 of 31 -> 41; green and
        // blue x 255.
        {"mode 11 fades to white", 66, 41, 28, 8},
        {"the band beside them", 4, 123, 28, 8},
    };
    for (const Case& c : cases) {
        const uint8_t* p = device.At(c.x, 150);
        EXPECT_EQ(p[0], c.red) << c.what;
        EXPECT_EQ(p[1], c.green) << c.what;
        EXPECT_EQ(p[2], c.blue) << c.what;
    }
}

}  // namespace
