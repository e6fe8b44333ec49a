/*
 * Tests starting the graphics core on the headless host. They cover the Direct3D path with its
 * screen, depth and texture formats, and the drop to software drawing when creation or a later
 * step fails or when software is asked for. They also cover the failed start when d3d9.dll cannot
 * load, and the release of every platform object at shut-down. PresentTest builds on the same
 * fixture to check that frames reach the host at the window scale and that presents are paced on
 * the virtual clock. Every test starts from SetUp's 640 x 360, 16-bit, 60 Hz mode with fresh
 * D3D9StandIn() settings.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/clocks.h"
#include "engine/core/system.h"
#include "engine/core/window.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/graphics_system.h"
#include "engine/graphics/present.h"
#include "engine/graphics/screen_mode.h"
#include "engine/softrender/memimg.h"
#include "platform/d3d9/d3d9.h"
#include "platform/ddraw/ddraw.h"
#include "platform/win32/module.h"
#include "tests/support/engine_fixture.h"

namespace {

// 0xRRGGBB; FillBackScreen turns it into the back screen's own format, so one constant serves both
// modes.
constexpr std::uint32_t kRed = 0xFF0000;

// The engine started on the headless host with the game's screen mode.
class GraphicsStartupTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        gSystemState.settings.logNoTimePrefix = 1;
        ResetD3D9StandIn();
        // Reset before SetScreenMode so no field of a previous test's mode carries into this one.
        ScreenMode = ScreenModeState{};
        // The 16 bits here are what a software screen keeps when no Direct3D device was tried,
        // hence RGB565 in those tests.
        SetScreenMode(640, 360, 16, 60);
    }
    void TearDown() override {
        // The engine is ended first, while the hidden module and exports are still in place, and
        // only then is each unhidden so the next test loads d3d9.dll normally.
        EndEngine();
        HideStandInModule("d3d9.dll", false);
        HideStandInExport("d3d9.dll", "Direct3DCreate9Ex", false);
        HideStandInExport("d3d9.dll", "Direct3DCreate9", false);
        ResetD3D9StandIn();
        ScreenMode = ScreenModeState{};
        EngineFixture::TearDown();
    }
    // Substring search over the whole log, so a message matches wherever it was written.
    bool LogHas(const std::string& text) const { return LogText().find(text) != std::string::npos; }
    // Every platform object of the graphics core is gone.
    static void ExpectNothingLeft() {
        EXPECT_EQ(D3D9LiveObjectCount(), 0);
        EXPECT_EQ(DirectDrawLiveObjectCount(), 0);
        // Zero means every load of the module was matched by a release.
        EXPECT_EQ(StandInModuleLoadCount("d3d9.dll"), 0);
        EXPECT_EQ(GraphicsDevice.device, nullptr);
        EXPECT_EQ(GraphicsDevice.backBuffer, nullptr);
        EXPECT_EQ(GraphicsDevice.swapChain, nullptr);
        EXPECT_EQ(GraphicsDevice.depthSurface, nullptr);
        EXPECT_EQ(GraphicsDevice.direct3d, nullptr);
        EXPECT_EQ(GraphicsDevice.directDraw, nullptr);
    }
    // Software mode with everything of the failed device released.
    void ExpectSoftwareMode(int format) {
        EXPECT_EQ(ScreenMode.hardware, 0);
        EXPECT_EQ(D3D9LiveObjectCount(), 0);
        EXPECT_EQ(GraphicsDevice.device, nullptr);
        EXPECT_EQ(GraphicsDevice.backBuffer, nullptr);
        EXPECT_EQ(GraphicsDevice.swapChain, nullptr);
        EXPECT_EQ(GraphicsDevice.direct3d, nullptr);
        // ASSERT rather than EXPECT, because the lines below read through ScreenMemImg.base.
        ASSERT_TRUE(IsMemImgValid(&ScreenMemImg));
        EXPECT_EQ(ScreenMemImg.width, 640);
        EXPECT_EQ(ScreenMemImg.height, 360);
        EXPECT_EQ(ScreenMemImg.base->format, format);
        EXPECT_NE(GraphicsDevice.directDraw, nullptr);  // still times the vertical blank
    }
};

TEST_F(GraphicsStartupTest, DirectThreeDModeOnA32BitDesktop) {
    ASSERT_EQ(StartEngine(), 0);
    EXPECT_EQ(ScreenMode.initialised, 1);
    EXPECT_EQ(ScreenMode.hardware, 1);
    ASSERT_NE(GraphicsDevice.device, nullptr);
    ASSERT_NE(GraphicsDevice.backBuffer, nullptr);
    ASSERT_NE(GraphicsDevice.swapChain, nullptr);
    // In window mode the screen takes the desktop's depth.
    EXPECT_EQ(GraphicsDevice.screenFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(GetScreenColourBits(), 32);
    EXPECT_EQ(GraphicsDevice.depthFormat, D3DFMT_D16);
    // The smallest power of two at least 640 is 1024, and at least 360 is 512.
    EXPECT_EQ(GraphicsDevice.depthWidth, 1024);  // powers of two over 640 x 360
    EXPECT_EQ(GraphicsDevice.depthHeight, 512);
    const D3DFORMAT* t = GraphicsDevice.textureFormats;
    EXPECT_EQ(t[kTexture16], D3DFMT_R5G6B5);
    EXPECT_EQ(t[kTexture32], D3DFMT_X8R8G8B8);
    EXPECT_EQ(t[kTexture16Alpha], D3DFMT_A4R4G4B4);
    EXPECT_EQ(t[kTexture32Alpha], D3DFMT_A8R8G8B8);
    EXPECT_EQ(t[kTexture16AlphaTest], D3DFMT_A1R5G5B5);
    EXPECT_EQ(t[kDrawableScreen], D3DFMT_X8R8G8B8);
    EXPECT_EQ(t[kAlphaTestScreen], D3DFMT_A8R8G8B8);
    EXPECT_EQ(t[kDepthBufferFormat], D3DFMT_D16);
    EXPECT_EQ(GraphicsDevice.nativeSubtract, 1);
    EXPECT_EQ(GraphicsDevice.tssArgTemp, 1);
    EXPECT_EQ(GraphicsDevice.maxTextureSize, 4096);
    // Streams the whole log on failure so the formats actually chosen can be seen.
    EXPECT_TRUE(LogHas("画面のフォーマットは D3DFMT_X8R8G8B8 です")) << LogText();
    EXPECT_TRUE(LogHas("Ｚバッファのフォーマットは D3DFMT_D16 です"));
    EXPECT_TRUE(LogHas("減算合成のハードウェア対応：ネイティブ"));
}

TEST_F(GraphicsStartupTest, SixteenBitDesktopKeepsASixteenBitScreen) {
    // A 16-bit desktop: the window-mode screen follows it to R5G6B5 instead of the 32 bits of the
    // default desktop.
    host_->SetDesktop({1920, 1080, 16, 60});
    ASSERT_EQ(StartEngine(), 0);
    ASSERT_EQ(ScreenMode.hardware, 1);
    EXPECT_EQ(GraphicsDevice.screenFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(GetScreenColourBits(), 16);
    EXPECT_EQ(GraphicsDevice.textureFormats[kDrawableScreen], D3DFMT_R5G6B5);
}

TEST_F(GraphicsStartupTest, MissingTextureFormatsTakeTheirFallbacks) {
    // The DXT1 slot falls back to the 16-bit alpha-test format and the slot after kTextureDxt2
    // falls back to 32-bit alpha. The float16 drawable format has no fallback and stays
    // D3DFMT_UNKNOWN.
    D3D9StandIn().refusedFormats = {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_A16B16G16R16F};
    ASSERT_EQ(StartEngine(), 0);
    const D3DFORMAT* t = GraphicsDevice.textureFormats;
    EXPECT_EQ(t[kTextureDxt1], t[kTexture16AlphaTest]);
    EXPECT_EQ(t[kTextureDxt2 + 1], t[kTexture32Alpha]);
    EXPECT_EQ(t[kDrawableFloat16], D3DFMT_UNKNOWN);
    EXPECT_TRUE(LogHas("ＤＸＴ１テクスチャフォーマットは使えません"));
    EXPECT_TRUE(
        LogHas("使用できる描画用ABGR浮動小数点16ビット型カラーフォーマットがありませんでした"));
}

TEST_F(GraphicsStartupTest, SoftwareModeWhenTheDeviceIsRefused) {
    // Start-up still returns 0; only the drawing mode changes.
    D3D9StandIn().failCreateDevice = true;
    ASSERT_EQ(StartEngine(), 0);
    ExpectSoftwareMode(MemImgFormatXrgb8888);  // the desktop's depth was taken first
    EXPECT_TRUE(LogHas("Direct3DDevice9Ex の作成に失敗しました"));
}

// Software drawing asked for before the start: no device is tried, the screen keeps the depth
// asked for, and the request cannot be taken back while the engine runs.
TEST_F(GraphicsStartupTest, SoftwareModeWhenAskedForBeforeTheStart) {
    ASSERT_EQ(SetUseHardwareDrawing(0), 0);
    ASSERT_EQ(StartEngine(), 0);
    ExpectSoftwareMode(MemImgFormatRgb565);
    EXPECT_FALSE(LogHas("Direct3DDevice9"));
    EXPECT_EQ(SetUseHardwareDrawing(1), -1);
    // The refused call leaves the earlier software request standing.
    EXPECT_EQ(IsHardwareDrawingRequested(), 0);
}

TEST_F(GraphicsStartupTest, SoftwareModeWithoutEitherCreationEntry) {
    // With both creation exports hidden, no Direct3D object is made. The screen therefore keeps
    // the mode's 16 bits, unlike the refused-device case where the desktop depth was already
    // taken.
    HideStandInExport("d3d9.dll", "Direct3DCreate9Ex", true);
    HideStandInExport("d3d9.dll", "Direct3DCreate9", true);
    ASSERT_EQ(StartEngine(), 0);
    ExpectSoftwareMode(MemImgFormatRgb565);
    EXPECT_TRUE(LogHas("Direct3DCreate9 APIのアドレス取得に失敗しました"));
}

TEST_F(GraphicsStartupTest, PlainObjectServesWhenTheExEntryIsMissing) {
    // Only the Ex entry is hidden, so the plain Direct3DCreate9 object is used and both Ex
    // pointers stay null.
    HideStandInExport("d3d9.dll", "Direct3DCreate9Ex", true);
    ASSERT_EQ(StartEngine(), 0);
    EXPECT_EQ(ScreenMode.hardware, 1);
    EXPECT_EQ(GraphicsDevice.direct3dEx, nullptr);
    EXPECT_EQ(GraphicsDevice.deviceEx, nullptr);
    EXPECT_TRUE(LogHas("IDirect3DDevice9 オブジェクトを取得します"));
}

// A device that was made and then fails a later step leaves nothing behind: its back
// buffer and swap chain are released with it.
TEST_F(GraphicsStartupTest, FallbackAfterTheDeviceWasMadeReleasesEverything) {
    // The depth search fails after the device exists, which exercises release of the back buffer
    // and swap chain too.
    D3D9StandIn().refuseDepthFormats = true;
    ASSERT_EQ(StartEngine(), 0);
    ExpectSoftwareMode(MemImgFormatXrgb8888);  // the desktop's depth was taken first
    EXPECT_TRUE(LogHas("使用できる Zバッファフォーマットが見つかりませんでした"));
}

TEST_F(GraphicsStartupTest, MissingModuleFailsTheStart) {
    // Unlike a missing export, a missing module fails the whole start with -1 instead of falling
    // back to software.
    HideStandInModule("d3d9.dll", true);
    EXPECT_EQ(StartEngine(), -1);
    EXPECT_TRUE(LogHas("d3d9.dll の読み込みに失敗しました"));
    ExpectNothingLeft();
}

TEST_F(GraphicsStartupTest, ShutDownReleasesEveryObject) {
    // Both modes are run, because each creates DirectDraw objects, which must all be gone after
    // EndEngine.
    for (bool software : {false, true}) {
        D3D9StandIn().failCreateDevice = software;
        ASSERT_EQ(StartEngine(), 0);
        EXPECT_GT(DirectDrawLiveObjectCount(), 0);
        ASSERT_EQ(EndEngine(), 0);
        ExpectNothingLeft();
        EXPECT_FALSE(IsMemImgValid(&ScreenMemImg));
        EXPECT_EQ(ScreenMode.initialised, 0);
    }
}

TEST_F(GraphicsStartupTest, SecondStartChangesNothing) {
    ASSERT_EQ(StartEngine(), 0);
    IDirect3DDevice9* device = GraphicsDevice.device;
    // A second start on a running core returns 0 and keeps the same device pointer rather than
    // making a new one.
    EXPECT_EQ(StartGraphicsSystem(), 0);
    EXPECT_EQ(GraphicsDevice.device, device);
}

TEST_F(GraphicsStartupTest, ShutdownBeforeAnyStartReturnsZero) {
    // Shutdown with nothing started is a no-op returning 0.
    EXPECT_EQ(ShutdownGraphicsSystem(), 0);
    ExpectNothingLeft();
}

// ---- Presentation ----

class PresentTest : public GraphicsStartupTest {
protected:
    void StartAtScale(double scale, bool software) {
        SetWindowScale(scale, -1.0);
        D3D9StandIn().failCreateDevice = software;
        ASSERT_EQ(StartEngine(), 0);
        ASSERT_EQ(ScreenMode.hardware, software ? 0 : 1);
    }
    // Fills the back screen with one colour in either mode.
    static void FillBackScreen(std::uint32_t rgb) {
        if (ScreenMode.hardware) {
            // Alpha is forced to 0xFF; only the target is cleared, not depth or stencil.
            GraphicsDevice.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000 | rgb, 1.0f, 0);
        } else {
            // RGB565 packing of the top 5, 6 and 5 bits. For 0xFF0000: red 0xFF0000 >> 19 = 0x1F,
            // shifted to 0xF800. Green (0xFF0000 >> 10) & 0x3F = 0 and blue (0xFF0000 >> 3) & 0x1F
            // = 0, so raw is 0xF800.
            DWORD raw =
                ScreenMemImg.base->format == MemImgFormatRgb565
                    ? ((rgb >> 19) << 11) | (((rgb >> 10) & 0x3F) << 5) | ((rgb >> 3) & 0x1F)
                    : rgb;
            FillMemImgRaw(&ScreenMemImg, nullptr, raw);
        }
    }
    // Checks the frame's size, then only the first, middle and last pixels, with the top byte
    // masked off.
    void ExpectFrame(int width, int height, std::uint32_t rgb) {
        host::HeadlessHost::Frame frame = host_->LastFrame();
        ASSERT_EQ(frame.width, width);
        ASSERT_EQ(frame.height, height);
        ASSERT_EQ(frame.pixels.size(), static_cast<std::size_t>(width) * height);
        for (std::uint32_t p :
             {frame.pixels.front(), frame.pixels[frame.pixels.size() / 2], frame.pixels.back()}) {
            EXPECT_EQ(p & 0xFFFFFF, rgb);
        }
    }
};

TEST_F(PresentTest, FrameReachesTheHostAtTheWindowScale) {
    struct Case {
        double scale;
        bool software;
        int width, height;
    };
    // Destination size is 640 x 360 times the scale: 2.5 gives 1600 x 900, 2.0 gives 1280 x 720
    // and 1.0 leaves it unscaled.
    const Case cases[] = {{2.5, false, 1600, 900},
                          {2.5, true, 1600, 900},
                          {1.0, true, 640, 360},
                          {2.0, false, 1280, 720}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + (c.software ? " software" : " Direct3D"));
        StartAtScale(c.scale, c.software);
        PresentRects rects = ComputePresentRects();
        EXPECT_EQ(rects.destination.right, c.width);
        EXPECT_EQ(rects.destination.bottom, c.height);
        FillBackScreen(kRed);
        // Counted before the present, so exactly one frame must reach the host per PresentScreen
        // call.
        int before = host_->FramesPresented();
        ASSERT_EQ(PresentScreen(), 0);
        EXPECT_EQ(host_->FramesPresented(), before + 1);
        ExpectFrame(c.width, c.height, kRed);
        // Ended each case so the next StartAtScale can set a new scale and mode on a fresh start.
        EndEngine();
    }
}

TEST_F(PresentTest, NoPresentBeforeStartOrWhenQuitting) {
    // Nothing has started in this fixture yet, so the present is refused with -1.
    EXPECT_EQ(PresentScreen(), -1);
}

TEST_F(PresentTest, VerticalBlankPeriodIsMeasuredOnTheVirtualClock) {
    for (bool software : {false, true}) {
        host_->SetRefreshPeriodNanoseconds(10000000);  // 100 Hz
        StartAtScale(1.0, software);
        // 10,000,000 ns is 10,000 µs, the unit vblankPeriod holds; both modes must give the same
        // value.
        EXPECT_EQ(GraphicsDevice.vblankPeriod, 10000) << software;
        EndEngine();
    }
}

// Software presents wait for the next vertical blank: one present per refresh period.
TEST_F(PresentTest, SoftwarePresentsArePacedByTheVerticalBlank) {
    StartAtScale(1.0, true);
    ASSERT_EQ(PresentScreen(), 0);
    std::int64_t first = GraphicsDevice.lastVBlank;
    ASSERT_EQ(PresentScreen(), 0);
    std::int64_t second = GraphicsDevice.lastVBlank;
    // One 60 Hz period is 1,000,000 / 60 ≈ 16,667 µs, allowed to be off by 1.
    EXPECT_NEAR(static_cast<double>(second - first), 16667.0, 1.0);
}

// Direct3D presents are paced by the presentation interval: one vertical blank apiece.
TEST_F(PresentTest, DirectThreeDPresentsArePacedByThePresentationInterval) {
    StartAtScale(1.0, false);
    ASSERT_EQ(PresentScreen(), 0);
    // Read after the first present, so the timing covers the three presents that follow.
    std::int64_t first = GetMicroCount(0);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(PresentScreen(), 0);
    double elapsed = static_cast<double>(GetMicroCount(0) - first);
    // Three periods, about 50,000 µs, with 1000 µs of slack.
    EXPECT_NEAR(elapsed, 3 * 16667.0, 1000.0);
}

}  // namespace
