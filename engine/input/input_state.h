// The input subsystem's one state block. It lives on its own, outside SystemState: the
// key-to-pad map and the path settings outlive every end and restart of input, and the
// window's reset must not touch them.
#pragma once

#include "platform/dinput/dinput.h"
#include "platform/win32/win32_types.h"

inline constexpr int kMaxPads = 16;
inline constexpr int kPadMapBits = 32;
inline constexpr int kPadMapKeys = 4;

// One pad.
struct PadRecord {
    IDirectInputDevice7A* device;  // null in winmm mode
    IDirectInputEffect* constantEffect;
    IDirectInputEffect* periodicEffect;
    HANDLE event;
    DIJOYSTATE state;
    int hasZAndR;  // winmm mode: the joystick has both a Z and an R axis
    DWORD lastPollTime;
    int vibrationRequested;  // 0 off, 1 on
    int vibrationPower;
    int vibrationTimeLimit;  // milliseconds; negative: no limit
    int vibrationElapsed;
    DWORD vibrationLastTime;
    int constantPlaying;
    int periodicPlaying;
    char instanceName[260];
    char productName[260];
};

// Entry [pad][bit][n]: a DirectInput key code that also sets that bit of the pad; below 0
// for none.
using KeyToPadMap = int[kMaxPads][kPadMapBits][kPadMapKeys];

struct InputSystemState {
    int useWinmm;           // kept: DirectInput was found unusable
    int effectsOff;         // kept
    int alwaysDirectInput;  // kept: keyboard and mouse through DirectInput on every system
    int directInput8;
    // The DirectInput object (its version 7 or 8 interface, by directInput8); null while
    // input is not started, kWinmmMode while it runs without DirectInput.
    IUnknown* directInput;
    IDirectInputDevice7A* mouse;
    IDirectInputDevice7A* keyboard;
    HANDLE keyboardEvent;
    DWORD keyboardLastRefresh;
    BYTE keyState[256];       // KeyStateArray
    int defaultMapInstalled;  // kept
    KeyToPadMap keyToPadMap;  // kept
    int mouseFromKeyboard;
    BYTE mouseLeft, mouseRight, mouseMiddle;
    int padCount;
    PadRecord pads[kMaxPads];
    int keyboardOff;
    int f10Held;
    int keyMessageFlag2;
    // Not cleared by a start.
    BYTE refreshGuard;
    int startInProgress;
};

inline IUnknown* const kWinmmMode = reinterpret_cast<IUnknown*>(static_cast<std::intptr_t>(-1));

extern InputSystemState gInputState;
