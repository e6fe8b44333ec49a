// Drawing through a mask. Software mode: masks stay off without a mask screen, a masked draw
// lands on the mask screen and reaches the target only where the bitmap lets it, the nesting
// and the finish of a pending draw, the switch around a target change, handles. Direct3D
// mode: the composite through the alpha test, the mask kept across device loss, the fatal
// ends of a mask screen that cannot be made, and nothing left behind at shut-down.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/core/system.h"
#include "engine/graphics/device_restore.h"
#include "engine/graphics/draw_calls.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/masks.h"
#include "engine/graphics/screen_mode.h"
#include "graphics_fixture.h"
#include "platform/d3d9/d3d9.h"

namespace {

constexpr uint32_t kBlue = 0x001F;  // RGB565
constexpr uint32_t kRed = 0xF800;

// A mask screen whose bitmap blocks `blocked` (byte 1), masks on.
void TurnMasksOn(const RECT& blocked, int reverse) {
    ASSERT_EQ(CreateMaskScreen(), 0);
    ASSERT_EQ(FillMaskBitmapRect(blocked.left, blocked.top, blocked.right, blocked.bottom, 1), 0);
    ASSERT_EQ(SetMaskReverse(reverse), 0);
    ASSERT_EQ(SwitchMaskScreenUse(1), 0);
    ASSERT_EQ(IsMaskDrawValid(), 1);
}

bool Inside(const RECT& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

class MaskTest : public SoftwareGraphicsFixture {
protected:
    void TearDown() override {
        EndMaskScreen();
        SoftwareGraphicsFixture::TearDown();
    }

    void StartMasks(const RECT& blocked, int reverse) {
        TurnMasksOn(blocked, reverse);
        ASSERT_NE(DrawTargetMemImg, &screen_);  // draws land on the mask screen
    }

    // Every pixel of the image is red inside `red` and blue elsewhere.
    static void ExpectRedOnly(const MEMIMG* image, const RECT& red) {
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                ASSERT_EQ(PixelOf(image, x, y), Inside(red, x, y) ? kRed : kBlue) << x << "," << y;
            }
    }
};

TEST_F(MaskTest, MasksStayOffWithoutAMaskScreen) {
    EXPECT_EQ(IsMaskScreenInUse(), 1);  // the drawing defaults ask for masks
    EXPECT_EQ(IsMaskDrawValid(), 0);
    for (int flag : {1, 0}) {
        EXPECT_EQ(SwitchMaskScreenUse(flag), -1);
        EXPECT_EQ(IsMaskScreenInUse(), 1);
        EXPECT_EQ(IsMaskDrawValid(), 0);
        EXPECT_EQ(DrawTargetMemImg, &screen_);
    }
    EXPECT_EQ(FillMaskBitmapRect(0, 0, 8, 8, 1), -1);
    EXPECT_EQ(SetMaskReverse(1), -1);
    EXPECT_EQ(SetupMaskScreen(0), 0);  // asks for nothing
    EXPECT_EQ(SwitchMaskScreenUse(1), -1);
    EXPECT_EQ(ReleaseAllMaskHandles(), 0);
    EXPECT_EQ(EndMaskScreen(), 0);
    EXPECT_EQ(IsMaskDrawValid(), 0);
}

TEST_F(MaskTest, BadMaskHandlesAreRefused) {
    const int kind5 = kMaskHandleKind << 27;
    for (int handle : {-1, 0, kind5, kind5 | 511, kind5 | 512, kind5 | 0xFFFF, 1 << 27, INT_MAX})
        EXPECT_EQ(ReleaseMaskHandle(handle), -1) << std::hex << handle;
}

TEST_F(MaskTest, ABitmapWithoutAMaskScreenLeavesDrawingAlone) {
    ASSERT_EQ(SetupMaskScreen(1), 0);
    ASSERT_EQ(FillMaskBitmapRect(0, 0, kScreenWidth, kScreenHeight, 1), 0);
    EXPECT_EQ(SwitchMaskScreenUse(1), 0);
    EXPECT_EQ(IsMaskDrawValid(), 0);
    EXPECT_EQ(DrawTargetMemImg, &screen_);
    FillScreen(kBlue);
    DrawRectangle(0, 0, kScreenWidth, kScreenHeight, kRed, 1);
    ExpectRedOnly(&screen_, {0, 0, kScreenWidth, kScreenHeight});
}

// One masked draw: a red box drawn inside Begin/EndMaskedDraw over `bracket`, on a blue screen.
TEST_F(MaskTest, MaskedDrawReachesTheTargetWhereTheBitmapLetsIt) {
    struct Case {
        const char* name;
        RECT blocked;
        int reverse;
        RECT area, bracket, box;
        RECT red;  // worked out: box within area and bracket, where the mask lets through
    };
    const Case cases[] = {
        {"left half blocked",
         {0, 0, 32, 48},
         0,
         {0, 0, 64, 48},
         {0, 0, 64, 48},
         {0, 0, 64, 48},
         {32, 0, 64, 48}},
        {"reversed",
         {0, 0, 32, 48},
         1,
         {0, 0, 64, 48},
         {0, 0, 64, 48},
         {0, 0, 64, 48},
         {0, 0, 32, 48}},
        // Around the box the mask screen holds the target's own pixels.
        {"box inside a wider bracket",
         {0, 0, 0, 0},
         0,
         {0, 0, 64, 48},
         {0, 0, 64, 48},
         {10, 10, 20, 20},
         {10, 10, 20, 20}},
        {"draw area narrows",
         {0, 0, 0, 0},
         0,
         {0, 0, 16, 48},
         {0, 0, 64, 48},
         {8, 4, 40, 12},
         {8, 4, 16, 12}},
        {"bracket narrows",
         {0, 0, 0, 0},
         0,
         {0, 0, 64, 48},
         {8, 0, 24, 48},
         {0, 0, 64, 8},
         {8, 0, 24, 8}},
        {"off the screen, blocked top",
         {-5, -5, 100, 20},
         0,
         {0, 0, 64, 48},
         {-20, -20, 90, 90},
         {-20, -20, 90, 90},
         {0, 20, 64, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartMasks(c.blocked, c.reverse);
        FillScreen(kBlue);
        SetDrawClipArea(c.area.left, c.area.top, c.area.right, c.area.bottom);
        const RECT& b = c.bracket;
        EXPECT_EQ(BeginMaskedDraw(b.left, b.top, b.right, b.bottom), 0);
        DrawRectangle(c.box.left, c.box.top, c.box.right, c.box.bottom, kRed, 1);
        EXPECT_EQ(EndMaskedDraw(b.left, b.top, b.right, b.bottom), 0);
        ExpectRedOnly(&screen_, c.red);
        EndMaskScreen();
        SetDrawClipArea(0, 0, kScreenWidth, kScreenHeight);
    }
}

TEST_F(MaskTest, DrawCallsGoThroughTheMaskByThemselves) {
    struct Case {
        const char* name;
        int (*draw)(int graph);
        RECT red;  // the drawn rectangle's right of x 32
    };
    const Case cases[] = {
        {"graph", [](int g) { return BlitGraph(24, 8, g, 0); }, {32, 8, 40, 24}},
        {"stretched",
         [](int g) { return BlitGraphStretched(0, 0, 64, 48, g, 0); },
         {32, 0, 64, 48}},
        {"filled box", [](int) { return DrawRectangle(8, 40, 48, 44, kRed, 1); }, {32, 40, 48, 44}},
    };
    StartMasks({0, 0, 32, 48}, 0);
    const int graph = MakePatternGraph(16, 16, [](int, int) { return 0xFF0000u; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillScreen(kBlue);
        EXPECT_EQ(c.draw(graph), 0);
        ExpectRedOnly(&screen_, c.red);
    }
    // A clear reaches the target itself.
    ClearDrawTarget(nullptr);
    EXPECT_EQ(Pixel(0, 0), 0u);
    EXPECT_EQ(Pixel(63, 47), 0u);
}

TEST_F(MaskTest, OnlyTheOutermostBracketComposites) {
    StartMasks({0, 0, 0, 0}, 0);
    FillScreen(kBlue);
    BeginMaskedDraw(0, 0, 64, 48);
    BeginMaskedDraw(0, 0, 8, 8);
    DrawRectangle(0, 0, 16, 16, kRed, 1);
    EndMaskedDraw(0, 0, 8, 8);
    ExpectRedOnly(&screen_, {0, 0, 0, 0});  // still on the mask screen
    EndMaskedDraw(0, 0, 64, 48);
    ExpectRedOnly(&screen_, {0, 0, 16, 16});
    EndMaskedDraw(0, 0, 64, 48);  // one end too many changes nothing
    ExpectRedOnly(&screen_, {0, 0, 16, 16});
}

TEST_F(MaskTest, PendingDrawIsFinishedOverTheDrawAreaBeforeItChanges) {
    StartMasks({0, 0, 0, 0}, 0);
    FillScreen(kBlue);
    SetDrawClipArea(0, 0, 32, 48);
    BeginMaskedDraw(0, 0, 64, 48);
    DrawRectangle(0, 0, 64, 16, kRed, 1);
    SetDrawClipArea(0, 0, 64, 48);
    ExpectRedOnly(&screen_, {0, 0, 32, 16});
    EndMaskedDraw(0, 0, 64, 48);  // nothing was left open
    ExpectRedOnly(&screen_, {0, 0, 32, 16});
    // The next bracket starts afresh, over the whole area now.
    BeginMaskedDraw(0, 0, 64, 48);
    DrawRectangle(32, 32, 64, 48, kRed, 1);
    EndMaskedDraw(0, 0, 64, 48);
    EXPECT_EQ(Pixel(40, 40), kRed);
    EXPECT_EQ(Pixel(40, 8), kBlue);
    EXPECT_EQ(Pixel(8, 8), kRed);
}

TEST_F(MaskTest, MasksFollowTheDrawTargetAndSurviveARefusedSwitch) {
    StartMasks({0, 0, 32, 48}, 0);
    const int graph = MakeBlankGraph(kScreenWidth, kScreenHeight);
    ASSERT_EQ(SelectDrawTarget(graph), 0);
    EXPECT_EQ(IsMaskScreenInUse(), 1);
    EXPECT_EQ(IsMaskDrawValid(), 1);
    MEMIMG* image = &GraphHandleToRecord(graph)->softImage;
    EXPECT_NE(DrawTargetMemImg, image);
    FillMemImgRaw(image, nullptr, kBlue);
    BeginMaskedDraw(0, 0, 64, 48);
    DrawRectangle(0, 0, 64, 48, kRed, 1);
    EndMaskedDraw(0, 0, 64, 48);
    ExpectRedOnly(image, {32, 0, 64, 48});

    EXPECT_EQ(SelectDrawTarget(-3), -1);
    EXPECT_EQ(IsMaskScreenInUse(), 1);
    EXPECT_EQ(IsMaskDrawValid(), 1);
    EXPECT_EQ(GetDrawTarget(), graph);

    ASSERT_EQ(SwitchMaskScreenUse(0), 0);
    EXPECT_EQ(DrawTargetMemImg, image);
    EXPECT_EQ(IsMaskScreenInUse(), 0);
    ASSERT_EQ(SelectDrawTarget(kBackScreen), 0);
    EXPECT_EQ(IsMaskDrawValid(), 0);
    EXPECT_EQ(DrawTargetMemImg, &screen_);
}

TEST_F(MaskTest, EndingTheMaskScreenPointsDrawingBackAtTheTarget) {
    StartMasks({0, 0, 8, 8}, 0);
    BeginMaskedDraw(0, 0, 64, 48);
    EXPECT_EQ(EndMaskScreen(), 0);
    EXPECT_EQ(IsMaskDrawValid(), 0);
    EXPECT_EQ(DrawTargetMemImg, &screen_);
    EXPECT_EQ(SwitchMaskScreenUse(1), -1);  // the bitmap is gone
    FillScreen(kBlue);
    DrawRectangle(0, 0, 64, 48, kRed, 1);
    ExpectRedOnly(&screen_, {0, 0, 64, 48});
}

// ---- On the Direct3D device of the headless host ------------------------------------------

constexpr int kWidth = 64, kHeight = 48;
constexpr D3DCOLOR kBlueX = 0x0000FF, kRedX = 0xFF0000;  // X8R8G8B8

class MaskDirect3DTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        gSystemState.settings.logNoTimePrefix = 1;
        ResetD3D9StandIn();
        ScreenMode = ScreenModeState{};
        SetScreenMode(kWidth, kHeight, 32, 60);
    }
    void TearDown() override {
        EndEngine();
        ResetD3D9StandIn();
        ScreenMode = ScreenModeState{};
        EngineFixture::TearDown();
    }

    void StartMasks(const RECT& blocked, int reverse) {
        ASSERT_EQ(StartEngine(), 0);
        ASSERT_EQ(ScreenMode.hardware, 1);
        SetDrawClipArea(0, 0, kWidth, kHeight);
        TurnMasksOn(blocked, reverse);
    }

    static IDirect3DSurface9* ScreenSurface() {
        return GraphicsDevice.subBackBuffer ? GraphicsDevice.subBackBuffer
                                            : GraphicsDevice.backBuffer;
    }

    // A masked draw whose drawing is a fill of `box` on the render target the masks chose.
    static void MaskedFill(const RECT& box) {
        BeginMaskedDraw(0, 0, kWidth, kHeight);
        IDirect3DSurface9* target = nullptr;
        ASSERT_EQ(GraphicsDevice.device->GetRenderTarget(0, &target), D3D_OK);
        EXPECT_NE(target, ScreenSurface());  // the draw goes to the mask screen
        GraphicsDevice.device->ColorFill(target, &box, kRedX);
        target->Release();
        EndMaskedDraw(0, 0, kWidth, kHeight);
    }

    // The screen's pixels as 0xRRGGBB, read back through a system-memory copy.
    static std::vector<D3DCOLOR> ReadScreen() {
        IDirect3DDevice9* device = GraphicsDevice.device;
        D3DSURFACE_DESC desc{};
        ScreenSurface()->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                      D3DPOOL_SYSTEMMEM, &copy, nullptr),
                  D3D_OK);
        EXPECT_EQ(device->GetRenderTargetData(ScreenSurface(), copy), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(copy->LockRect(&locked, nullptr, 0), D3D_OK);
        std::vector<D3DCOLOR> pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pixels.push_back(
                    static_cast<const D3DCOLOR*>(locked.pBits)[y * (locked.Pitch / 4) + x] &
                    0xFFFFFF);
        copy->UnlockRect();
        copy->Release();
        return pixels;
    }

    static void ExpectRedOnly(const RECT& red) {
        const std::vector<D3DCOLOR> pixels = ReadScreen();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                ASSERT_EQ(pixels[y * kWidth + x], Inside(red, x, y) ? kRedX : kBlueX)
                    << x << "," << y;
            }
    }
};

TEST_F(MaskDirect3DTest, CompositeKeepsWhatTheMaskLetsThrough) {
    struct Case {
        const char* name;
        RECT blocked;
        int reverse;
        RECT box, red;
    };
    const Case cases[] = {
        {"left half blocked", {0, 0, 32, 48}, 0, {0, 0, 64, 16}, {32, 0, 64, 16}},
        {"reversed", {0, 0, 32, 48}, 1, {0, 0, 64, 16}, {0, 0, 32, 16}},
        // The rest of the bracket holds the screen's own pixels, copied before the draw.
        {"nothing blocked", {0, 0, 0, 0}, 0, {8, 8, 24, 40}, {8, 8, 24, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartMasks(c.blocked, c.reverse);
        GraphicsDevice.device->ColorFill(ScreenSurface(), nullptr, kBlueX);
        MaskedFill(c.box);
        ExpectRedOnly(c.red);
        EndEngine();
    }
}

TEST_F(MaskDirect3DTest, DrawCallsAndClearsOnTheDevice) {
    StartMasks({0, 0, 32, 48}, 0);
    GraphicsDevice.device->ColorFill(ScreenSurface(), nullptr, kBlueX);
    ASSERT_EQ(DrawRectangle(0, 0, 64, 16, MakeScreenColour(255, 0, 0), 1), 0);
    ExpectRedOnly({32, 0, 64, 16});
    // The batch draws its own vertex layout again after the composite's.
    ASSERT_EQ(DrawRectangle(0, 16, 64, 32, MakeScreenColour(255, 0, 0), 1), 0);
    ExpectRedOnly({32, 0, 64, 32});
    ClearDrawTarget(nullptr);  // the screen itself, black
    for (D3DCOLOR pixel : ReadScreen())
        ASSERT_EQ(pixel, 0u);
    EXPECT_EQ(IsMaskDrawValid(), 1);
}

TEST_F(MaskDirect3DTest, MaskSurvivesDeviceLoss) {
    StartMasks({0, 0, 32, 48}, 0);
    LoseD3D9Devices();
    ASSERT_EQ(RestoreGraphicsAfterLoss(), 0);
    ASSERT_EQ(ScreenMode.hardware, 1);
    EXPECT_EQ(IsMaskDrawValid(), 1);
    SetDrawClipArea(0, 0, kWidth, kHeight);
    GraphicsDevice.device->ColorFill(ScreenSurface(), nullptr, kBlueX);
    MaskedFill({0, 0, 64, 48});
    ExpectRedOnly({32, 0, 64, 48});
}

TEST_F(MaskDirect3DTest, ShutDownLeavesNothingBehind) {
    StartMasks({0, 0, 8, 8}, 0);
    BeginMaskedDraw(0, 0, kWidth, kHeight);  // left open
    ASSERT_EQ(EndEngine(), 0);
    EXPECT_EQ(IsMaskDrawValid(), 0);
    EXPECT_EQ(D3D9LiveObjectCount(), 0);
    const std::string tail = "\tTotal size:0(0.000kb)  Alloc num:0\r\n\r\n";
    const std::string log = LogText();
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

TEST_F(MaskDirect3DTest, MaskScreenThatCannotBeMadeEndsTheProgram) {
    struct Case {
        const char* name;
        void (*breakIt)();
        const char* message;
    };
    const Case cases[] = {
        {"no colour format",
         [] { GraphicsDevice.textureFormats[kDrawableScreen] = D3DFMT_UNKNOWN; },
         "マスク描画用カラーバッファで使用できるテクスチャフォーマットがありませんでした"},
        {"no alpha format", [] { GraphicsDevice.textureFormats[kTexture32Alpha] = D3DFMT_UNKNOWN; },
         "マスク描画用アルファチャンネルバッファで使用できるテクスチャフォーマットがありませんでし"
         "た"},
        {"textures refused", [] { D3D9StandIn().failResourceCreation = true; },
         "マスク用イメージテクスチャの作成に失敗しました"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The engine starts inside the child: see the start-up tests.
        EXPECT_EXIT(
            {
                if (StartEngine() == 0) {
                    c.breakIt();
                    CreateMaskScreen();
                }
            },
            ::testing::ExitedWithCode(255), "");
        EXPECT_NE(LogText().find(c.message), std::string::npos) << LogText();
    }
}

}  // namespace
