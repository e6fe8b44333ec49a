// Input: the keyboard, the mouse and up to 16 game pads, read through DirectInput (version 7,
// else 8) or, without it, through the winmm joystick calls and the Windows keyboard state.
// The game reads keys by DirectInput key code and pads as PadStateBits; the engine's message
// pass keeps the key state fresh and the window's activation re-acquires the devices.
#pragma once

#include "platform/win32/win32_types.h"

// PadStateBits: bit 0 down, 1 left, 2 right, 3 up, bits 4-27 pad buttons 0-23.
inline constexpr unsigned kPadDown = 1u << 0;
inline constexpr unsigned kPadLeft = 1u << 1;
inline constexpr unsigned kPadRight = 1u << 2;
inline constexpr unsigned kPadUp = 1u << 3;
// InputId: a pad number 1-16, optionally with this bit to add the pad's keys of the
// KeyToPadMap; the bit alone is the keyboard with pad 1's keys.
inline constexpr int kInputWithKeys = 0x1000;

// ---- Devices ----
// 0 when input runs afterwards; -1 when the keyboard's notification is refused.
int StartInputSystem();
// Releases everything the start made; 0.
int EndInputSystem();
// (Re)discovers the attached pads (each set up by the enumeration callback OnPadDeviceFound); -1
// when no DirectInput object exists.
int EnumeratePads();
// Releases every pad; -1 when input is not started.
int ReleaseAllPads();
// Brings a pad's state up to date (index 0-15); -1 for a bad index or when the program must
// end during a re-acquisition.
int RefreshPadState(int padIndex);
// After the main window's activation changed (called by the activation handling).
int ReacquireInputDevices();
// Starts and stops the pads' effects to match their requested vibration.
int RefreshForceFeedbackState();
// Ends a pad's vibration request (pad number 1-16; the key bit is ignored).
int CancelPadRumble(int padNumber);
// Counts down the vibration time limits; runs in every message pass.
int ProcessForceFeedbackTimers();

// ---- Keys, pads and the key-to-pad map ----
// 1 while the key (DirectInput key code 0-255) is down, else 0.
int CheckKeyDown(int keyCode);
// The PadStateBits of a device.
unsigned GetPadStateBits(int inputId);
// 0 when nothing is pressed, the key code of a pressed key, or -1 for a pad or mouse button.
// Flags: 1 keyboard then pads, 4 mouse.
int CheckAnyInput(int flags);
// The mouse buttons as bits: 0 left, 1 right, 2 middle, 3-7 further DirectInput buttons.
int GetMouseButtonBits();
// Refreshes the key state; 1 when it did, 0 when it was not due or not possible.
int RefreshKeyboardState();
// The window procedure's key-message flags.
int SetF10HeldFlag();
int ClearF10HeldFlag();
int SetKeyMessageFlag2();
int ClearKeyMessageFlag2();
