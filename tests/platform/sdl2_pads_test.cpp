// The sdl2 host's pads, over SDL's virtual joysticks and its screenless video driver: the
// controller layout, slots that survive unplugging, and rumble where the pad can.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/host/sdl2_host.h"

#if BRASK_HAVE_SDL2
#include <SDL.h>

namespace {

class Sdl2PadsTest : public ::testing::Test {
protected:
    // SDL reads SDL_VIDEODRIVER when its video subsystem starts, so it is set before the host is
    // made; if the host did not start, the test is skipped rather than failed.
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        host_ = std::make_unique<host::Sdl2Host>();
        if (!host_->Started()) GTEST_SKIP() << "SDL has no screenless driver here";
    }
    // Closes every joystick Plug opened, then detaches the virtual joysticks still attached, from
    // the highest device index down, because detaching one moves the indices of those after it;
    // the host goes last and the driver setting is removed.
    void TearDown() override {
        for (SDL_Joystick* joystick : opened_)
            SDL_JoystickClose(joystick);
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i) {
            if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
        }
        host_.reset();
        unsetenv("SDL_VIDEODRIVER");
    }

    // Plugs a virtual pad in; returns its joystick for setting its controls.
    SDL_Joystick* Plug(SDL_JoystickType type, int axes, int buttons, int hats) {
        // The returned device index is only valid until devices are added or removed, so the
        // joystick is opened straight away and kept in opened_ for TearDown to close.
        int index = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        opened_.push_back(joystick);
        return joystick;
    }
    // Matches the open joystick's instance id against each device index and detaches that device;
    // the joystick handle stays in opened_, so TearDown still closes it.
    void Unplug(SDL_Joystick* joystick) {
        SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        }
    }

    std::unique_ptr<host::Sdl2Host> host_;
    std::vector<SDL_Joystick*> opened_;
};

TEST_F(Sdl2PadsTest, ControllerGivesButtonsInOrderSticksAndDpad) {
    SDL_Joystick* pad = Plug(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                             SDL_CONTROLLER_BUTTON_MAX, 0);
    host::PadInfo info;
    ASSERT_TRUE(host_->PadInSlot(0, &info));
    // SDL offers more controller buttons than this, but the four d-pad buttons are read as a hat,
    // so ten remain as buttons.
    EXPECT_EQ(info.buttons, 10);
    // One bit per axis slot: 0x1F is slots 0 to 4, and the right stick's vertical axis comes back
    // in slot 4 below.
    EXPECT_EQ(info.axes, 0x1F);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_Y, 1);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, 1);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY, 1000);
    host::PadState state;
    ASSERT_TRUE(host_->ReadPad(0, &state));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(state.buttons[i], i == 3 || i == 7) << i;  // Y is the 4th, Start the 8th
    EXPECT_EQ(state.axes[0], -32768);
    EXPECT_EQ(state.axes[4], 1000);
    // Hat values are hundredths of a degree clockwise from up: down is 18000 and left 27000, so
    // down-left is halfway, 22500.
    EXPECT_EQ(state.hats[0], 22500);  // down and left
}

TEST_F(Sdl2PadsTest, RawJoystickGivesItsControlsInOrder) {
    SDL_Joystick* pad = Plug(SDL_JOYSTICK_TYPE_UNKNOWN, 3, 12, 1);
    host::PadInfo info;
    ASSERT_TRUE(host_->PadInSlot(0, &info));
    EXPECT_EQ(info.axes, 0x7);
    EXPECT_EQ(info.buttons, 12);
    SDL_JoystickSetVirtualButton(pad, 11, 1);
    SDL_JoystickSetVirtualAxis(pad, 2, 20000);
    SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_RIGHTUP);
    host::PadState state;
    ASSERT_TRUE(host_->ReadPad(0, &state));
    EXPECT_TRUE(state.buttons[11]);
    EXPECT_EQ(state.axes[2], 20000);
    // SDL_HAT_RIGHTUP lies halfway between up (0) and right (9000), which gives 4500.
    EXPECT_EQ(state.hats[0], 4500);
}

TEST_F(Sdl2PadsTest, UnpluggedPadLeavesTheOthersInTheirSlots) {
    SDL_Joystick* first = Plug(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    // A null info asks only whether the slot is filled.
    ASSERT_TRUE(host_->PadInSlot(0, nullptr));
    Plug(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 5, 0);
    host::PadInfo info;
    ASSERT_TRUE(host_->PadInSlot(1, &info));
    EXPECT_EQ(info.buttons, 5);
    // Slot 0 empties while the second pad keeps slot 1, so slots are not closed up; rumble on the
    // empty slot returns false.
    Unplug(first);
    EXPECT_FALSE(host_->PadInSlot(0, nullptr));
    ASSERT_TRUE(host_->PadInSlot(1, &info));
    EXPECT_EQ(info.buttons, 5);
    EXPECT_FALSE(host_->SetPadRumble(0, 100, 100));
}

}  // namespace

#endif
