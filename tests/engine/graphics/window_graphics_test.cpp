// The window procedure's and the message pump's graphics calls: re-present on paint and while
// inactive, and the lost device made again on activation.
#include <gtest/gtest.h>

#include "engine/core/system.h"
#include "engine/core/window.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/present.h"
#include "engine/graphics/screen_mode.h"
#include "platform/d3d9/d3d9.h"
#include "tests/support/engine_fixture.h"

namespace {

constexpr std::uint64_t kMillisecond = 1000000;

class WindowGraphicsTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ResetD3D9StandIn();
        ScreenMode = ScreenModeState{};
        SetScreenMode(640, 360, 16, 60);
    }
    void TearDown() override {
        EndEngine();
        ResetD3D9StandIn();
        ScreenMode = ScreenModeState{};
        EngineFixture::TearDown();
    }
    void Start(bool software) {
        D3D9StandIn().failCreateDevice = software;
        ASSERT_EQ(StartEngine(), 0);
        ASSERT_EQ(ScreenMode.hardware, software ? 0 : 1);
        ProcessWindowMessages();  // the start-up's own messages
    }
};

// The back screen is shown again only while it is the draw target (software mode: the
// device's draw targets come with the hardware draw path).
TEST_F(WindowGraphicsTest, ExposedWindowIsPresentedAgainWhileDrawingToTheBackScreen) {
    const struct {
        int target;
        int presents;
    } kCases[] = {{kBackScreen, 1}, {kFrontScreen, 0}};
    for (const auto& c : kCases) {
        Start(true);
        ASSERT_EQ(SelectDrawTarget(c.target), 0);
        int before = host_->FramesPresented();
        host_->Push({host::EventKind::kExpose});
        EXPECT_EQ(ProcessWindowMessages(), 0);
        EXPECT_EQ(host_->FramesPresented(), before + c.presents) << c.target;
        EndEngine();
    }
}

TEST_F(WindowGraphicsTest, FrontScreenIsShownEveryTickWhileItIsTheTarget) {
    Start(false);
    ASSERT_EQ(GetDrawTarget(), kFrontScreen);  // where the start leaves it
    // Each pass: move the clock past one 32 ms period, pump, count the presents.
    auto presentsAfterATick = [this] {
        const int before = host_->FramesPresented();
        host_->Advance(40 * kMillisecond);
        ProcessWindowMessages();
        return host_->FramesPresented() - before;
    };
    EXPECT_EQ(presentsAfterATick(), 1);
    EXPECT_EQ(presentsAfterATick(), 1);
    ASSERT_EQ(SelectDrawTarget(kBackScreen), 0);
    EXPECT_EQ(presentsAfterATick(), 0);  // the tick finds another target and stops
    EXPECT_EQ(presentsAfterATick(), 0);
    ASSERT_EQ(SelectDrawTarget(kFrontScreen), 0);
    EXPECT_EQ(presentsAfterATick(), 1);
}

TEST_F(WindowGraphicsTest, InactiveWindowIsPresentedAgainEverySixtyFourMilliseconds) {
    Start(false);
    ASSERT_EQ(SelectDrawTarget(kBackScreen), 0);  // as the game does: no front-screen ticks
    host_->Push({host::EventKind::kDeactivate});
    const std::uint64_t activateAt = host_->NowNanoseconds() + 500 * kMillisecond;
    host_->PushAtTime(activateAt, {host::EventKind::kActivate});
    const int before = host_->FramesPresented();
    // The hold starts in the pass that handles the deactivation or in the next one.
    ProcessWindowMessages();
    ProcessWindowMessages();
    ASSERT_GE(host_->NowNanoseconds(), activateAt);
    // The last picture is shown for each of the two deactivation messages (WM_ACTIVATE and
    // WM_ACTIVATEAPP). Then the held loop re-presents at its first round and whenever more
    // than 64 ms have passed: one round takes 25 ms plus the present's wait for the vertical
    // blank, so 5 to 8 times over the 500 ms.
    EXPECT_GE(host_->FramesPresented() - before, 2 + 5);
    EXPECT_LE(host_->FramesPresented() - before, 2 + 8);
}

TEST_F(WindowGraphicsTest, LostDeviceIsMadeAgainOnActivation) {
    Start(false);
    LoseD3D9Devices();
    EXPECT_EQ(PresentScreen(), -1);  // presents fail while the device is lost
    host_->Push({host::EventKind::kDeactivate});
    ProcessWindowMessages();
    host_->Push({host::EventKind::kActivate});
    ProcessWindowMessages();
    ProcessWindowMessages();
    ASSERT_NE(GraphicsDevice.device, nullptr);
    EXPECT_EQ(GraphicsDevice.device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(ScreenMode.hardware, 1);
    EXPECT_EQ(PresentScreen(), 0);
    EndEngine();
    EXPECT_EQ(D3D9LiveObjectCount(), 0);
}

}  // namespace
