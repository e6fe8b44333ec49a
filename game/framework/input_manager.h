// A scene's input: once a frame it processes the window's messages and reads the pad
// state of every configured device (pad 1 together with the keyboard's key-to-pad map,
// pads 2 to 16), keeps the previous frame's state and a hold counter per button, and
// answers the scene's questions about actions. Actions are masks in a table that the
// options scene can change and the save file keeps; index 0 to 13 of device 0 are the
// ActionIndex entries.
#pragma once

#include <array>
#include <vector>

// ActionIndex: entries of device 0's mask table.
inline constexpr int kActionCancel = 0;
inline constexpr int kActionDecide = 1;
inline constexpr int kActionStart = 9;
inline constexpr int kActionDown = 10;
inline constexpr int kActionLeft = 11;
inline constexpr int kActionRight = 12;
inline constexpr int kActionUp = 13;
inline constexpr int kActionCount = 14;
// Indexes 0 to 9 can be reassigned; 10 to 13 stay on the directions.
inline constexpr int kReassignableActions = 10;
// The masks of pad buttons 0 to 9: the buttons a reassigned action can take.
inline constexpr std::array<int, 10> kPadButtonMasks = {16,  32,   64,   128,  256,
                                                        512, 1024, 2048, 4096, 8192};

// QueryInput kinds.
inline constexpr int kQueryDown = 1;
inline constexpr int kQueryUp = 2;
inline constexpr int kQueryPressed = 3;
inline constexpr int kQueryReleased = 4;
inline constexpr int kQueryRepeat = 5;
inline constexpr int kQueryHeld = 6;

inline constexpr int kMaxInputDevices = 16;

// The mask an action has before any reassignment (0 outside the ActionIndex).
int DefaultActionMask(int action);

// Reads one device's pad state bits by its InputId.
using PadReader = unsigned (*)(int inputId);

class InputManager {
public:
    // Reads the input configuration (data directory line 1); a missing or malformed one
    // gives one device of 14 buttons. The devices are read through `readPad` (the engine's
    // pad state by default).
    explicit InputManager(PadReader readPad = nullptr);

    // Processes this frame's window messages and reads the devices; true once the program
    // must end (the states then stay as they were).
    bool UpdateInput();
    bool QueryInput(int mask, int device, int kind, int frames);

    // The window has closed.
    bool QuitRequested() const { return quit_; }
    // The window was asked to close this frame (its close button) and is still there.
    bool CloseRequested() const { return closeRequested_; }
    // Escape is held down.
    bool EscapeDown() const;

    int DeviceCount() const { return deviceCount_; }
    int ButtonsPerDevice() const { return buttons_; }
    int Mask(int index) const { return masks_[static_cast<std::size_t>(index)]; }
    void SetMask(int index, int mask) { masks_[static_cast<std::size_t>(index)] = mask; }
    // Copies the saved key configuration over the masks of the reassignable actions where
    // a saved value is one of the pad buttons; decide and cancel saved onto one button keep
    // their defaults.
    void ApplyKeyConfiguration(const std::vector<int>& saved);

private:
    int HoldIndexOf(int mask) const;

    PadReader readPad_;
    std::array<int, kMaxInputDevices> deviceIds_{};
    int deviceCount_ = 0;
    int buttons_ = 0;
    std::vector<int> current_;
    std::vector<int> previous_;
    std::vector<int> hold_;
    std::vector<int> masks_;
    bool quit_ = false;
    bool closeRequested_ = false;
};
