// The layered window: what the presentation and UpdateLayeredWindowImage hand to the window
// with the layered-window setting on, as the platform stand-in keeps it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/system.h"
#include "engine/core/system_report.h"
#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "engine/core/window_services.h"
#include "engine/graphics/draw_calls.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/present.h"
#include "engine/graphics/screen_mode.h"
#include "engine/images/base_image.h"
#include "platform/d3d9/d3d9.h"
#include "platform/gdi/font.h"
#include "platform/gdi/layered.h"
#include "platform/win32/win32.h"
#include "tests/support/engine_fixture.h"

namespace {

constexpr int kVista = kOsVersionVista;  // per-pixel alpha from here on
constexpr int kOlder = kOsVersionVista - 1;

class LayeredWindowTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ResetWindowManager();
        ResetD3D9StandIn();
        gdi::ResetLayeredStandIn();
        ScreenMode = ScreenModeState{};
        SetScreenMode(64, 48, 16, 60);
        gSystemState.settings.layeredWindow = 1;  // no call of the engine sets it
    }
    void TearDown() override {
        EndEngine();
        EXPECT_EQ(gdi::LiveDibSectionCount(), 0);
        ResetD3D9StandIn();
        ScreenMode = ScreenModeState{};
        gdi::ResetLayeredStandIn();
        ResetWindowManager();
        EngineFixture::TearDown();
    }
    void Start(bool software) {
        D3D9StandIn().failCreateDevice = software;
        ASSERT_EQ(StartEngine(), 0);
        ASSERT_EQ(ScreenMode.hardware, software ? 0 : 1);
        ASSERT_EQ(SelectDrawTarget(kBackScreen), 0);
    }
    static gdi::LayeredUpdate LastUpdate() {
        gdi::LayeredUpdate update;
        EXPECT_TRUE(gdi::LastLayeredUpdate(&update));
        return update;
    }
};

// Each frame's present hands the whole screen over: the key colour (magenta) transparent,
// everything else opaque, at the client area's corner.
TEST_F(LayeredWindowTest, PresentHandsTheScreenOverWithTheKeyTransparent) {
    for (bool software : {true, false}) {
        SCOPED_TRACE(software ? "software" : "Direct3D");
        Start(software);
        gSystemState.report.osVersionId = kVista;
        SetTransparentKeyColour(255, 0, 255);
        ASSERT_EQ(DrawBoxFilled(0, 0, 64, 48, MakeScreenColour(0, 0, 255)), 0);
        ASSERT_EQ(DrawBoxFilled(0, 0, 8, 8, MakeScreenColour(255, 0, 255)), 0);
        host_->ClearCalls();
        ASSERT_EQ(PresentScreen(), 0);
        const gdi::LayeredUpdate update = LastUpdate();
        EXPECT_EQ(update.window, GetMainWindow());
        POINT corner{0, 0};
        ClientToScreen(GetMainWindow(), &corner);
        EXPECT_EQ(update.position.x, corner.x);
        EXPECT_EQ(update.position.y, corner.y);
        EXPECT_EQ(update.size.cx, 64);
        EXPECT_EQ(update.size.cy, 48);
        EXPECT_EQ(update.flags, ULW_ALPHA);
        EXPECT_EQ(update.blend.BlendOp, AC_SRC_OVER);
        EXPECT_EQ(update.blend.SourceConstantAlpha, 255);
        EXPECT_EQ(update.blend.AlphaFormat, AC_SRC_ALPHA);
        ASSERT_EQ(update.pixels.size(), 64u * 48u);
        EXPECT_EQ(update.pixels[0], 0u);           // (0, 0): key
        EXPECT_EQ(update.pixels[7 * 64 + 7], 0u);  // (7, 7): key
        EXPECT_EQ(update.pixels[8], 0xFF0000FFu);  // (8, 0): opaque blue
        EXPECT_EQ(update.pixels[47 * 64 + 63], 0xFF0000FFu);
        const std::vector<std::string> calls = host_->Calls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "UpdateLayeredWindow 2"), calls.end());
        EndEngine();
        EXPECT_EQ(gdi::LiveDibSectionCount(), 0);  // the window's end deletes the bitmap
        ResetD3D9StandIn();
        ScreenMode = ScreenModeState{};
        SetScreenMode(64, 48, 16, 60);
    }
}

// A picture of four ARGB pixels below a toolbar of two rows: the key colour, half-transparent
// (200, 100, 50), opaque (10, 20, 30) and fully transparent (40, 50, 60).
TEST_F(LayeredWindowTest, PixelsFollowTheSystemAndTheAlphaFlag) {
    Start(true);
    SetTransparentKeyColour(255, 0, 255);
    WNDCLASSA toolbarClass{};
    toolbarClass.lpfnWndProc = DefWindowProcA;
    toolbarClass.lpszClassName = "LayeredTestToolbar";
    ASSERT_NE(RegisterClassA(&toolbarClass), 0);
    HWND toolbar = CreateWindowExA(0, "LayeredTestToolbar", "", WS_POPUP, 0, 0, 4, 2,
                                   GetMainWindow(), nullptr, nullptr, nullptr);
    ASSERT_NE(toolbar, nullptr);
    WindowServices& services = gSystemState.run.services;
    services.toolbarExists = 1;
    services.toolbarWindow = toolbar;
    ASSERT_EQ(MeasureToolbarHeight(), 2);

    BaseImage image;
    ASSERT_EQ(CreateArgb8BaseImage(4, 1, &image), 0);
    const std::uint32_t source[4] = {0xFFFF00FF, 0x80C86432, 0xFF0A141E, 0x0028323C};
    for (int x = 0; x < 4; ++x)
        StorePixelCode(image.pixels + 4 * x, 4, source[x]);

    struct Case {
        int osVersion;
        int alphaFlag;
        DWORD flags;
        std::uint32_t toolbarPixel;
        std::uint32_t row[4];
    };
    const Case cases[] = {
        // The key shows through: pixels as they are, the toolbar rows in the key colour.
        {kOlder, 0, ULW_COLORKEY, 0xFF00FF, {0xFFFF00FF, 0x80C86432, 0xFF0A141E, 0x0028323C}},
        // Per-pixel alpha without the flag: the key 0, every other pixel opaque.
        {kVista, 0, ULW_ALPHA, 0, {0, 0xFFC86432, 0xFF0A141E, 0xFF28323C}},
        // With the flag: colours times alpha / 256 (200 * 128 / 256 = 100, 50, 25).
        {kOlder, 1, ULW_ALPHA, 0, {0, 0x80643219, 0xFF0A141E, 0}},
        {kVista, 1, ULW_ALPHA, 0, {0, 0x80643219, 0xFF0A141E, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "system " << c.osVersion << " flag " << c.alphaFlag);
        gSystemState.report.osVersionId = c.osVersion;
        ASSERT_EQ(UpdateLayeredWindowImage(&image, nullptr, c.alphaFlag), 0);
        const gdi::LayeredUpdate update = LastUpdate();
        EXPECT_EQ(update.flags, c.flags);
        EXPECT_EQ(update.key, 0xFF00FFu);  // COLORREF: blue in the third byte
        ASSERT_EQ(update.size.cx, 4);
        ASSERT_EQ(update.size.cy, 3);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(update.pixels[i], c.toolbarPixel) << i;
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(update.pixels[8 + x], c.row[x]) << x;
    }
    EXPECT_EQ(gdi::DibSectionsMade(), 1);
    services = WindowServices{};
    ReleaseBaseImage(&image);
}

// The bitmap is made again only when the picture's size changes; a caller's bitmap context
// goes over as it is; no image, no update.
TEST_F(LayeredWindowTest, BitmapFollowsThePictureSize) {
    Start(true);
    struct Case {
        int width, height;
        int made;
    };
    const Case cases[] = {{4, 1, 1}, {4, 1, 1}, {5, 2, 2}, {5, 2, 2}, {4, 1, 3}};
    for (const Case& c : cases) {
        BaseImage image;
        ASSERT_EQ(CreateXrgb8BaseImage(c.width, c.height, &image), 0);
        ASSERT_EQ(UpdateLayeredWindowImage(&image, nullptr, 0), 0);
        EXPECT_EQ(gdi::DibSectionsMade(), c.made) << c.width << "x" << c.height;
        EXPECT_EQ(gdi::LiveDibSectionCount(), 1);
        EXPECT_EQ(LastUpdate().size.cx, c.width);
        EXPECT_EQ(LastUpdate().size.cy, c.height);
        ReleaseBaseImage(&image);
    }
    EXPECT_EQ(UpdateLayeredWindowImage(nullptr, nullptr, 0), -1);

    // A caller's bitmap, already in its final form: handed over untouched.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    static_cast<std::uint32_t*>(bits)[0] = 0x11223344;
    static_cast<std::uint32_t*>(bits)[1] = 0x55667788;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    BaseImage size{};
    size.width = 2;
    size.height = 1;
    ASSERT_EQ(UpdateLayeredWindowImage(&size, dc, 1), 0);
    EXPECT_EQ(LastUpdate().pixels, (std::vector<std::uint32_t>{0x11223344, 0x55667788}));
    EXPECT_EQ(gdi::DibSectionsMade(), 4);  // only the caller's own
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

}  // namespace
