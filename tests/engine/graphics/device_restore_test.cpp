// A lost Direct3D device made again: graph and font handles keep their values, every graph's
// texels, every font's text and the draw settings are back afterwards (read back through the
// device); a restore that gets no device goes on in software mode with a software screen that
// every graph and font draws into; a core started in software mode keeps its screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/system.h"
#include "engine/fonts/font_handle.h"
#include "engine/fonts/text_draw.h"
#include "engine/graphics/device_restore.h"
#include "engine/graphics/draw_calls.h"
#include "engine/graphics/graphics_device.h"
#include "graphics_fixture.h"
#include "platform/d3d9/d3d9.h"
#include "test_images.h"

namespace {

uint32_t Colour(int x, int y) {
    return uint32_t(40 + 7 * x) << 16 | uint32_t(30 + 9 * y) << 8 | uint32_t(200 - 5 * x);
}

// The engine started on the Direct3D device (a 16-bit desktop), with a few graphs of every
// source kind and two fonts.
class DeviceRestoreTest : public EngineFixture {
protected:
    static constexpr int kWidth = 96, kHeight = 64;

    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
        ResetD3D9StandIn();
        host_->SetDesktop({1920, 1080, 16, 60});
        StartEngineOnDevice(kWidth, kHeight);
        WriteBytes("sheet.bmp", MakeBmp24(32, 16, Colour));
        file_ = LoadImageFileToGraph("sheet.bmp", 0);
        ASSERT_EQ(LoadDividedImageFile("sheet.bmp", 8, 4, 2, 8, 8, cells_, 0), 0);
        bytes_ = MakeBmp24(8, 6, Colour);
        memory_ = CreateGraphFromImageInMemory(bytes_.data(), int(bytes_.size()), nullptr, 0, 0, 0);
        ASSERT_NE(file_, -1);
        ASSERT_NE(memory_, -1);
        plain_ = CreateFontToHandle(nullptr, 14, -1, 0, -1, -1, 0, -1, -1);
        edged_ =
            CreateFontToHandle(nullptr, 16, -1, kFontEdged | kFontAntiAliased, -1, 2, 0, -1, -1);
        ASSERT_NE(plain_, -1);
        ASSERT_NE(edged_, -1);
        SetFontExtraSpacing(3, edged_);
    }
    void TearDown() override {
        EndEngineOnDevice();
        EngineFixture::TearDown();
    }

    std::vector<int> Graphs() const {
        std::vector<int> all = {file_, memory_};
        all.insert(all.end(), std::begin(cells_), std::end(cells_));
        return all;
    }

    // The texels of every draw tile of the graph, read from the device's textures.
    static std::vector<uint8_t> Texels(int handle) {
        std::vector<uint8_t> out;
        const GraphRecord* g = GraphHandleToRecord(handle);
        EXPECT_NE(g, nullptr);
        if (g == nullptr) return out;
        for (int i = 0; i < g->tileCount; ++i) {
            const GraphDrawTile& d = g->drawTiles[i];
            EXPECT_NE(d.tile->texture, nullptr);
            if (d.tile->texture == nullptr) continue;
            const RECT r{d.sourceX, d.sourceY, d.sourceX + d.width, d.sourceY + d.height};
            D3DLOCKED_RECT locked{};
            EXPECT_EQ(d.tile->texture->LockRect(0, &locked, &r, D3DLOCK_READONLY), D3D_OK);
            const auto* bytes = static_cast<const uint8_t*>(locked.pBits);
            const size_t rowBytes = size_t(d.width) * (g->original->desc.colourBits / 8);
            for (int y = 0; y < d.height; ++y)
                out.insert(out.end(), bytes + size_t(y) * locked.Pitch,
                           bytes + size_t(y) * locked.Pitch + rowBytes);
            d.tile->texture->UnlockRect(0);
        }
        return out;
    }

    // Every graph and both fonts on the cleared back screen, read back from the device.
    RgbaPicture DrawAndRead() {
        ClearDrawTarget(nullptr);
        BlitGraph(2, 2, file_, 1);
        for (int i = 0; i < 8; ++i)
            BlitGraph(40 + (i % 4) * 9, 2 + (i / 4) * 9, cells_[i], 1);
        BlitGraph(80, 2, memory_, 1);
        DrawTextWithFont(2, 22, "Ab9 ア漢", MakeScreenColour(255, 255, 255), plain_, 0, 0);
        DrawTextWithFont(2, 40, "Wx1 カ字", MakeScreenColour(250, 220, 40), edged_,
                         MakeScreenColour(20, 20, 120), 0);
        return LockedScreenPicture(kWidth, kHeight);
    }

    int file_ = -1, memory_ = -1, cells_[8] = {};
    int plain_ = -1, edged_ = -1;
    ByteVector bytes_;
};

TEST_F(DeviceRestoreTest, HandlesTexelsFontsAndDrawSettingsSurviveTheLoss) {
    std::vector<std::vector<uint8_t>> texels;
    for (int handle : Graphs())
        texels.push_back(Texels(handle));
    const RgbaPicture before = DrawAndRead();
    // Settings that differ from every default.
    SetDrawClipArea(5, 6, 70, 50);
    SetBlendMode(1, 140);
    SetDrawTint(200, 150, 100);
    SetDrawFilterMode(1);
    const DrawSettingsState settings = DrawSettings;
    const int defaultFont = QueryDefaultFontHandle();

    LoseD3D9Devices();
    ASSERT_LT(GraphicsDevice.device->TestCooperativeLevel(), 0);
    ASSERT_EQ(RestoreGraphicsAfterLoss(), 0);
    ASSERT_EQ(ScreenMode.hardware, 1);
    EXPECT_EQ(GraphicsDevice.device->TestCooperativeLevel(), D3D_OK);

    const std::vector<int> graphs = Graphs();
    for (size_t i = 0; i < graphs.size(); ++i) {
        EXPECT_EQ(IsGraphHandleValid(graphs[i]), 1) << i;
        EXPECT_EQ(Texels(graphs[i]), texels[i]) << "graph " << i;
    }
    for (int font : {plain_, edged_, defaultFont})
        EXPECT_EQ(IsFontHandleValid(font), 1) << font;
    EXPECT_EQ(GetFontRecord(edged_)->extraSpacing, 3);
    EXPECT_EQ(QueryFontHandleSize(plain_), 14);
    EXPECT_EQ(GetFontRecord(plain_)->textureFlag, 1);

    const RECT& a = DrawSettings.drawArea;
    EXPECT_EQ((std::vector<LONG>{a.left, a.top, a.right, a.bottom}),
              (std::vector<LONG>{5, 6, 70, 50}));
    EXPECT_EQ(DrawSettings.blendMode, settings.blendMode);
    EXPECT_EQ(DrawSettings.blendParameter, settings.blendParameter);
    EXPECT_EQ(DrawTintRgb(), 0xC89664u);
    EXPECT_EQ(DrawSettings.filterMode, 1);
    EXPECT_EQ(DrawSettings.drawTarget, kBackScreen);

    SetDrawClipArea(0, 0, kWidth, kHeight);
    SetBlendMode(0, 0);
    SetDrawTint(255, 255, 255);
    SetDrawFilterMode(0);
    RgbaPicture diff;
    EXPECT_EQ(Compare(DrawAndRead(), before, &diff), 0) << "the frame drawn again differs";
}

TEST_F(DeviceRestoreTest, RestoreWithoutDeviceGoesOnInSoftwareWithAScreenToDrawOn) {
    const std::vector<int> graphs = Graphs();
    D3D9StandIn().failCreateDevice = true;
    LoseD3D9Devices();
    ASSERT_EQ(RestoreGraphicsAfterLoss(), 0);
    ASSERT_EQ(ScreenMode.hardware, 0);
    ASSERT_EQ(IsHardwareMode(), 0);
    MEMIMG* screen = GetScreenMemImg();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(IsMemImgValid(screen), 1);
    for (int handle : graphs)
        EXPECT_EQ(IsGraphHandleValid(handle), 1);
    EXPECT_EQ(GetFontRecord(plain_)->textureFlag, 0);  // a memory cache now

    ASSERT_EQ(SelectDrawTarget(kBackScreen), 0);
    FillMemImgRaw(screen, nullptr, 0);
    ASSERT_EQ(BlitGraph(2, 2, file_, 0), 0);
    ASSERT_EQ(BlitGraph(80, 2, cells_[5], 0), 0);
    ASSERT_EQ(DrawTextWithFont(2, 40, "AB", MakeScreenColour(255, 255, 255), plain_, 0, 0), 0);
    EXPECT_EQ(RawPixel(screen, 2, 2), To565(Colour(0, 0)));
    EXPECT_EQ(RawPixel(screen, 2 + 31, 2 + 15), To565(Colour(31, 15)));
    EXPECT_EQ(RawPixel(screen, 80, 2), To565(Colour(8, 8)));  // cell 5: (8, 8) of the sheet
    int white = 0;
    for (int y = 36; y < kHeight; ++y)
        for (int x = 0; x < 40; ++x)
            white += RawPixel(screen, x, y) == 0xFFFF;
    EXPECT_GT(white, 20) << "the text was drawn";
}

// A core started in software mode keeps its screen's pixels and its graphs through a restore.
TEST_F(DeviceRestoreTest, SoftwareCoreKeepsItsScreenAndGraphs) {
    EndEngine();
    ScreenMode = ScreenModeState{};
    SetScreenMode(kWidth, kHeight, 16, 60);
    D3D9StandIn().failCreateDevice = true;
    ASSERT_EQ(StartEngine(), 0);
    ASSERT_EQ(ScreenMode.hardware, 0);
    D3D9StandIn().failCreateDevice = false;  // a device could be made now: the core stays put
    const int graph = LoadImageFileToGraph("sheet.bmp", 0);
    ASSERT_EQ(SelectDrawTarget(kBackScreen), 0);
    MEMIMG* screen = GetScreenMemImg();
    ASSERT_NE(screen, nullptr);
    FillMemImgRaw(screen, nullptr, 0x0841);

    ASSERT_EQ(RestoreGraphicsAfterLoss(), 0);
    EXPECT_EQ(ScreenMode.hardware, 0);
    EXPECT_EQ(GetScreenMemImg(), screen);
    EXPECT_EQ(RawPixel(screen, 50, 50), 0x0841u);
    ASSERT_EQ(BlitGraph(0, 0, graph, 0), 0);
    EXPECT_EQ(RawPixel(screen, 3, 4), To565(Colour(3, 4)));
}

}  // namespace
