/*
 * Tests how screen-mode requests are checked, stored and reported, and how the full-screen search
 * and display change behave on the headless host's desktop mode. Before StartEngine, a request is
 * only validated and kept in ScreenMode, and nothing reaches the platform. The display mode list
 * is built from the host desktop and freed around each test. The second fixture starts the engine,
 * so a changed mode there restarts the graphics core. The tests detect each restart by counting
 * loads of d3d9.dll in the host call log.
 */
#include "engine/graphics/screen_mode.h"
#include "engine/graphics/draw_settings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/system.h"
#include "engine/core/system_state.h"
#include "platform/d3d9/d3d9.h"
#include "tests/support/engine_fixture.h"

namespace {

class ScreenModeTest : public EngineFixture {
protected:
    // ScreenMode and the display mode list persist between tests, so both are reset before and
    // after each one.
    void SetUp() override {
        EngineFixture::SetUp();
        gSystemState.settings.logNoTimePrefix = 1;
        ScreenMode = ScreenModeState{};
        FreeDisplayModeList();
    }
    void TearDown() override {
        ScreenMode = ScreenModeState{};
        FreeDisplayModeList();
        EngineFixture::TearDown();
    }
    // Reads the size the engine reports, which can differ from the stored ScreenMode fields, as
    // the doubled small screen shows.
    static void ExpectModeSize(int width, int height, int bits) {
        int w = 0, h = 0, b = 0;
        GetScreenModeSize(&w, &h, &b);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        EXPECT_EQ(b, bits);
    }
};

TEST_F(ScreenModeTest, ModeBeforeStartIsOnlyStoredAndBadModesAreRefused) {
    struct Case {
        int width, height, bits, result;
    };
    // Zero width, negative height and 24 or 15 bits are refused, while 8 and 16 bits are accepted.
    // The last accepted request, 640x360x16, is what remains stored.
    const Case cases[] = {{0, 360, 16, -1},   {640, -1, 16, -1}, {640, 360, 24, -1},
                          {640, 360, 15, -1}, {640, 360, 8, 0},  {640, 360, 16, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(SetScreenMode(c.width, c.height, c.bits, 60), c.result)
            << c.width << "x" << c.height << "x" << c.bits;
    }
    ExpectModeSize(640, 360, 16);
    EXPECT_EQ(ScreenMode.refreshRate, 60);
    EXPECT_EQ(ScreenMode.initialised, 0);
    // The engine is not started, so validation and storing make no host call.
    EXPECT_TRUE(host_->Calls().empty());  // nothing reached the platform
}

TEST_F(ScreenModeTest, DefaultsWhileNoModeIsSet) {
    int w = 0, h = 0;
    // With no mode set, the size falls back to 640x480 and the depth to 16. Both size getters
    // accept null output pointers.
    GetScreenSizeOrDefault(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(GetScreenColourBits(), 16);
    GetScreenSizeOrDefault(nullptr, nullptr);  // either may be null
    GetScreenModeSize(nullptr, nullptr, nullptr);
}

TEST_F(ScreenModeTest, DoubledSmallScreenReportsItsOwnSize) {
    // A stored 640x480 with emulation320 set reports half of each side, 320x240. The doubled small
    // screen flag alone gives the same halving.
    ScreenMode.width = 640;
    ScreenMode.height = 480;
    ScreenMode.colourBits = 16;
    ScreenMode.emulation320 = 1;
    ExpectModeSize(320, 240, 16);
    ScreenMode.emulation320 = 0;
    SetDoubledSmallScreenFlag(1);
    ExpectModeSize(320, 240, 16);
}

TEST_F(ScreenModeTest, VSyncWaitRequestBeforeStartIsKept) {
    // Waiting is on by default. Turning it off before start is kept as vsyncOffRequest 1, which is
    // also what the getter reports.
    EXPECT_EQ(GetVSyncWait(), 1);
    SetVSyncWait(0);
    EXPECT_EQ(GetVSyncWait(), 0);
    EXPECT_EQ(ScreenMode.vsyncOffRequest, 1);
    SetVSyncWait(1);
    EXPECT_EQ(GetVSyncWait(), 1);
}

TEST_F(ScreenModeTest, DisplayModeListHoldsTheDriversModes) {
    // The host offers only its desktop mode, so the list has one entry. Indexes -1 and 1 lie
    // outside it and fill every field with -1. Availability requires width, height and bits all to
    // match.
    host_->SetDesktop({1280, 720, 32, 75});
    ASSERT_EQ(GetDisplayModeCount(), 1);
    DisplayModeRecord m;
    GetDisplayModeEntry(&m, 0);
    EXPECT_EQ(m.width, 1280);
    EXPECT_EQ(m.height, 720);
    EXPECT_EQ(m.colourBits, 32);
    EXPECT_EQ(m.refreshRate, 75);
    for (int outside : {-1, 1}) {
        GetDisplayModeEntry(&m, outside);
        EXPECT_EQ(m.width, -1);
        EXPECT_EQ(m.height, -1);
        EXPECT_EQ(m.colourBits, -1);
        EXPECT_EQ(m.refreshRate, -1);
    }
    EXPECT_EQ(IsDisplayModeAvailable(1280, 720, 32), 1);
    EXPECT_EQ(IsDisplayModeAvailable(1280, 720, 16), 0);
}

TEST_F(ScreenModeTest, FullScreenSearchFallsBackToWindowModeWithoutAMatchingMode) {
    host_->SetDesktop({1280, 720, 32, 60});
    struct Case {
        int width, height;
        int windowMode;  // after the search
        int width2, height2, emulation;
    };
    // Each case resets ScreenMode and windowMode because the search rewrites both. 640x360 is not
    // offered, so window mode is turned on with the size kept. 1280x720 stays full screen. 320x240
    // becomes 640x480 with emulation320 set.
    const Case cases[] = {
        {640, 360, 1, 640, 360, 0},    // not offered: window mode
        {1280, 720, 0, 1280, 720, 0},  // offered: full screen stays
        {320, 240, 0, 640, 480, 1},    // emulated as 640 x 480
    };
    for (const Case& c : cases) {
        ScreenMode = ScreenModeState{};
        gSystemState.settings.windowMode = 0;
        SetScreenMode(c.width, c.height, 16, 60);
        SettleFullScreenMode();
        EXPECT_EQ(gSystemState.settings.windowMode, c.windowMode) << c.width;
        EXPECT_EQ(ScreenMode.width, c.width2) << c.width;
        EXPECT_EQ(ScreenMode.height, c.height2) << c.width;
        EXPECT_EQ(ScreenMode.emulation320, c.emulation) << c.width;
    }
}

TEST_F(ScreenModeTest, FullScreenDisplayModeIsSetOnlyWhenTheDisplayOffersIt) {
    host_->SetDesktop({1280, 720, 32, 60});
    // The desktop mode with refresh rate 0 is accepted. It marks the display as changed by the
    // engine until RestoreDesktopDisplayMode clears the mark.
    SetScreenMode(1280, 720, 32, 0);
    EXPECT_EQ(SetFullScreenDisplayMode(), 0);
    EXPECT_EQ(IsDisplayChangedByEngine(), 1);
    RestoreDesktopDisplayMode();
    EXPECT_EQ(IsDisplayChangedByEngine(), 0);

    // A mode the display refuses: the refresh rate is dropped, then the change fails.
    SetScreenMode(800, 600, 16, 75);
    // After the failure, the stored refresh rate stays at 0 rather than returning to 75.
    EXPECT_EQ(SetFullScreenDisplayMode(), -1);
    EXPECT_EQ(ScreenMode.refreshRate, 0);
    EXPECT_EQ(IsDisplayChangedByEngine(), 0);

    SetScreenMode(640, 480, 24, 0);
    // SetScreenMode refuses 24 bits, so the depth is written into ScreenMode directly to reach a
    // full-screen change that must fail.
    ScreenMode.colourBits = 24;
    EXPECT_EQ(SetFullScreenDisplayMode(), -1);
}

}  // namespace

namespace {

// Mode changes of a running engine restart the graphics core.
class RunningScreenModeTest : public ScreenModeTest {
protected:
    // The mode is stored before StartEngine, so every test begins with a graphics core running at
    // 640x360.
    void SetUp() override {
        ScreenModeTest::SetUp();
        ResetD3D9StandIn();
        SetScreenMode(640, 360, 16, 60);
        ASSERT_EQ(StartEngine(), 0);
    }
    void TearDown() override {
        EndEngine();
        ResetD3D9StandIn();
        ScreenModeTest::TearDown();
    }
    // Each restart of the graphics core loads d3d9.dll again, so these loads in the host call log
    // count restarts.
    int Loads() const {
        auto calls = host_->Calls();
        return static_cast<int>(std::count(calls.begin(), calls.end(), "LoadLibraryA d3d9.dll"));
    }
};

TEST_F(RunningScreenModeTest, CurrentModeAgainDoesNotRestart) {
    // On the 32-bit desktop the window-mode screen runs at 32 bits.
    ASSERT_EQ(ScreenMode.colourBits, 32);
    host_->ClearCalls();
    // Requesting the running mode, at the 32 bits it actually runs at, returns 0 without loading
    // the library again.
    EXPECT_EQ(SetScreenMode(640, 360, 32, 60), 0);
    EXPECT_EQ(Loads(), 0);
}

TEST_F(RunningScreenModeTest, NewSizeRestartsTheGraphicsCoreAndFitsTheWindow) {
    host_->ClearCalls();
    // A new size reloads the library exactly once. The engine stays initialised on hardware, the
    // window's client area is resized to 800x600, and device objects exist afterwards.
    EXPECT_EQ(SetScreenMode(800, 600, 32, 60), 0);
    EXPECT_EQ(Loads(), 1);
    EXPECT_EQ(ScreenMode.width, 800);
    EXPECT_EQ(ScreenMode.initialised, 1);
    EXPECT_EQ(ScreenMode.hardware, 1);
    EXPECT_EQ(host_->Window().clientWidth, 800);
    EXPECT_EQ(host_->Window().clientHeight, 600);
    EXPECT_EQ(D3D9LiveObjectCount() > 0, true);
}

}  // namespace
