// Keys, pads and the key-to-pad map through the engine's queries, on the headless host: keys
// arrive as window messages and are read in the message pass; pads are plugged into host slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/call_lock.h"
#include "engine/core/clocks.h"
#include "engine/core/system.h"
#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "engine/input/input.h"
#include "engine/input/input_state.h"
#include "platform/dinput/dinput.h"
#include "platform/win32/win32.h"
#include "tests/support/engine_fixture.h"

namespace {

// Advance counts nanoseconds, so a million of them make one millisecond.
constexpr std::uint64_t kMillisecond = 1000000;

// A key by its Windows virtual key and DirectInput key code.
struct Key {
    // Goes into the event's virtualKey; keyCode goes into its scanCode and is the code that
    // CheckKeyDown and the key-to-pad map use.
    int virtualKey;
    int keyCode;
};
constexpr Key kEscape{0x1B, 0x01};
constexpr Key kUpArrow{0x26, 0xC8};
constexpr Key kZ{0x5A, 0x2C};

// The host's description of a pad: "Pad <id>" is the name FailedPadLeavesNothingForTheNext reads
// back as instanceName, and rumble decides whether the pad offers force feedback.
host::PadInfo Pad(std::uint64_t id, bool rumble = false) {
    host::PadInfo pad;
    pad.id = id;
    pad.name = "Pad " + std::to_string(id);
    pad.product = "Test pad";
    pad.axes = 0x3F;
    pad.buttons = 24;
    pad.rumble = rumble;
    return pad;
}

class InputTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ResetWindowManager();
        // Keeps the log off; WinmmPadCountLineEndsOnce turns it back on so it can read the log.
        gSystemState.settings.logOff = 1;
    }
    void TearDown() override {
        // The engine ends before the modules are unhidden and DirectInput objects are counted, so
        // the count covers every object the run made.
        EndEngine();
        ResetWindowManager();
        HideStandInModule("dinput.dll", false);
        HideStandInModule("dinput8.dll", false);
        EXPECT_EQ(LiveDirectInputObjects(), 0);
        EngineFixture::TearDown();
    }

    void Start() { ASSERT_EQ(StartEngine(), 0); }
    // Without DirectInput: the pads through winmm.
    void StartWithoutDirectInput() {
        HideStandInModule("dinput.dll", true);
        HideStandInModule("dinput8.dll", true);
        Start();
    }

    // One frame: the clock moves on a millisecond and the message pass runs.
    void Frame() {
        // The clock moves before the pass so that the pass runs in a new millisecond; a refresh in
        // the same millisecond does nothing (see RefreshIsOncePerMillisecondAndNotReentered).
        host_->Advance(kMillisecond);
        ASSERT_EQ(ProcessWindowMessages(), 0);
    }
    void Press(Key key, bool down = true) {
        host::Event event;
        event.kind = down ? host::EventKind::kKeyDown : host::EventKind::kKeyUp;
        event.virtualKey = key.virtualKey;
        // The scan code carries the DirectInput key code, which is what CheckKeyDown and the map
        // see.
        event.scanCode = key.keyCode;
        host_->Push(event);
        Frame();
    }
    // Sets axis 0 (x), axis 1 (y) and at most one button in a host slot, then moves the clock; no
    // message pass runs, and the queries still see the new state.
    void SetPad(int slot, int x, int y, int button = -1) {
        host::PadState state;
        state.axes[0] = x;
        state.axes[1] = y;
        if (button >= 0) state.buttons[button] = true;
        host_->SetPadState(slot, state);
        host_->Advance(kMillisecond);
    }
};

// ---- The key-to-pad map ----

struct MappedKey {
    Key key;
    int bit;
};

TEST_F(InputTest, DefaultMapPutsKeysOnPadOneBits) {
    Start();
    // Pad 1's default map: numpad 2 or Down sets bit 0, numpad 4 or Left bit 1, numpad 6 or Right
    // bit 2, numpad 8 or Up bit 3, then Z, X, C, A, S, D, Q, W, Escape and Space take bits 4 to
    // 13.
    const MappedKey kCases[] = {
        {{0x62, 0x50}, 0}, {{0x28, 0xD0}, 0},  {{0x64, 0x4B}, 1},  {{0x25, 0xCB}, 1},
        {{0x66, 0x4D}, 2}, {{0x27, 0xCD}, 2},  {{0x68, 0x48}, 3},  {kUpArrow, 3},
        {kZ, 4},           {{0x58, 0x2D}, 5},  {{0x43, 0x2E}, 6},  {{0x41, 0x1E}, 7},
        {{0x53, 0x1F}, 8}, {{0x44, 0x20}, 9},  {{0x51, 0x10}, 10}, {{0x57, 0x11}, 11},
        {kEscape, 12},     {{0x20, 0x39}, 13},
    };
    // Each key is released before the next one, so only its own bit can be set.
    for (const MappedKey& c : kCases) {
        Press(c.key);
        // 0x1000 adds the keyboard to a pad number: 0x1001 is pad 1 with its keys, and 0x1000 is
        // the keys alone.
        EXPECT_EQ(GetPadStateBits(0x1001), 1u << c.bit) << std::hex << c.key.keyCode;
        EXPECT_EQ(GetPadStateBits(0x1000), 1u << c.bit) << "the keyboard alone uses pad 1's keys";
        EXPECT_EQ(GetPadStateBits(0x1002), 0u) << "pad 2 has no keys";
        EXPECT_EQ(GetPadStateBits(1), 0u) << "no pad: the plain number reads nothing";
        Press(c.key, false);
        EXPECT_EQ(GetPadStateBits(0x1001), 0u);
    }
}

TEST_F(InputTest, KeysWithoutARowOrTheLockKeysSetNothing) {
    Start();
    Press({0x15, 0x70});  // Kana: no row, so the map's empty (code 0) entries must not fire
    EXPECT_EQ(GetPadStateBits(0x1001), 0u);
    EXPECT_EQ(CheckAnyInput(7), 0);
    Press({0x14, 0x3A});  // Caps Lock
    EXPECT_EQ(CheckKeyDown(0x3A), 1);
    EXPECT_EQ(CheckAnyInput(7), 0) << "a lock key is no key press";
    Press(kZ);
    // CheckAnyInput reports the pressed key's code, 0x2C for Z, where Kana and Caps Lock gave 0.
    EXPECT_EQ(CheckAnyInput(7), 0x2C);
}

TEST_F(InputTest, ReturnFillsBothEnterKeys) {
    Start();
    // Return, code 0x1C, marks both 0x1C and the keypad Enter code 0x9C as down.
    Press({0x0D, 0x1C});
    EXPECT_EQ(CheckKeyDown(0x1C), 1);
    EXPECT_EQ(CheckKeyDown(0x9C), 1);
}

TEST_F(InputTest, QueriesOutsideTheirRangeAreRefused) {
    Start();
    Press(kEscape);
    // Key codes run 0 to 255; anything outside that reads 0, even while Escape (code 1) is down.
    for (int code : {-1, 256, 0x101, 1 << 20})
        EXPECT_EQ(CheckKeyDown(code), 0) << code;
    EXPECT_EQ(CheckKeyDown(1), 1);
    // Pad number 17, the keys-added numbers 17 and 127, negative numbers and a 0x2000 flag all
    // read 0.
    for (int id : {17, 0x1011, 0x1000 | 0x7F, -1, -0x1000, 0x2001})
        EXPECT_EQ(GetPadStateBits(id), 0u) << std::hex << id;
}

TEST_F(InputTest, RestartKeepsTheMap) {
    Start();
    // Index 1 is pad 2 and 5 its bit; entry 2 of that bit is set to Z's code alongside the
    // defaults, and the change must survive EndInputSystem followed by StartInputSystem.
    gInputState.keyToPadMap[1][5][2] = kZ.keyCode;  // pad 2's bit 5 on Z
    EXPECT_EQ(EndInputSystem(), 0);
    EXPECT_EQ(StartInputSystem(), 0);
    Press(kZ);
    EXPECT_EQ(GetPadStateBits(0x1002), 1u << 5);
    // Z still drives pad 1's default bit 4 as well.
    EXPECT_EQ(GetPadStateBits(0x1001), 1u << 4);
}

// ---- Pads ----

TEST_F(InputTest, PadOneWithTheKeyboardCombinesBoth) {
    // The pad is plugged before Start so that the input start finds it.
    host_->PlugPad(Pad(7));
    Start();
    ASSERT_EQ(gInputState.padCount, 1);
    // Button 0 sets bit 4 on the pad and Up sets kPadUp through the keys; plain 1 sees only the
    // button, and pad 2 sees nothing.
    SetPad(0, 0, 0, 0);
    Press(kUpArrow);
    EXPECT_EQ(GetPadStateBits(0x1001), (1u << 4) | kPadUp);
    EXPECT_EQ(GetPadStateBits(1), 1u << 4);
    EXPECT_EQ(GetPadStateBits(2), 0u);
}

struct ButtonCase {
    int button;
    unsigned bits;
};

TEST_F(InputTest, ButtonsTakeBitsFourOnOnBothPaths) {
    // Button n sets bit n + 4 up to button 23 (bit 27); buttons 24 and 31 set nothing.
    const ButtonCase kCases[] = {{0, 1u << 4}, {9, 1u << 13}, {23, 1u << 27}, {24, 0u}, {31, 0u}};
    for (bool winmm : {false, true}) {
        SCOPED_TRACE(winmm ? "winmm" : "DirectInput");
        host_->PlugPad(Pad(1));
        winmm ? StartWithoutDirectInput() : Start();
        for (const ButtonCase& c : kCases) {
            SetPad(0, 0, 0, c.button);
            EXPECT_EQ(GetPadStateBits(1), c.bits) << c.button;
        }
        // The engine ends, the input state is reset and the pad is unplugged, so the second path
        // starts from nothing.
        EndEngine();
        gInputState = InputSystemState{};
        host_->UnplugPad(0);
    }
}

struct AxisCase {
    int raw;     // the host's axis, -32768 .. 32767
    LONG value;  // as the pad state holds it
    unsigned bits;
};

// DirectInput: range -1000 .. 1000, a dead zone of 35 % (raw 11468) cut out and the rest
// stretched: (|raw| - 11468) * 1000 / 21299, truncated.
TEST_F(InputTest, DirectInputAxesAroundTheDeadZone) {
    host_->PlugPad(Pad(1));
    Start();
    // 22000 gives (22000 - 11468) * 1000 / 21299 = 494.48, truncated to 494; 11490 gives 22 * 1000
    // / 21299 = 1.03, so 1; -32768 has magnitude 32768 and gives 1000.04, so -1000.
    const AxisCase kCases[] = {
        {0, 0, 0},
        {11468, 0, 0},
        {-11468, 0, 0},
        {11490, 1, kPadRight},
        {-11490, -1, kPadLeft},
        {22000, 494, kPadRight},
        {32767, 1000, kPadRight},
        {-32768, -1000, kPadLeft},
    };
    for (const AxisCase& c : kCases) {
        SetPad(0, c.raw, 0);
        EXPECT_EQ(GetPadStateBits(1), c.bits) << c.raw;
        EXPECT_EQ(gInputState.pads[0].state.lX, c.value) << c.raw;
        SetPad(0, 0, c.raw);
        // The same value on the y axis: a right reading becomes down and a left reading becomes
        // up.
        unsigned vertical = c.bits == kPadRight ? kPadDown : c.bits == kPadLeft ? kPadUp : 0u;
        EXPECT_EQ(GetPadStateBits(1), vertical) << c.raw;
    }
}

// Winmm: positions 0 .. 65535; the middle half reads 0, the outer quarters scale to 1000.
TEST_F(InputTest, WinmmAxesAroundTheDeadZone) {
    host_->PlugPad(Pad(1));
    StartWithoutDirectInput();
    EXPECT_EQ(gInputState.directInput, kWinmmMode);
    // In winmm mode all 16 pad numbers count, plugged or not.
    EXPECT_EQ(gInputState.padCount, 16);
    // Positions are raw + 32768: 8192, halfway through the lower quarter, reads -500, and 57344,
    // halfway through the upper one, reads 500, while 16383 and 49153 at the quarters' inner edges
    // still read 0.
    const AxisCase kCases[] = {
        {0 - 32768, -1000, kPadLeft},    {8192 - 32768, -500, kPadLeft},
        {16383 - 32768, 0, 0},           {30000 - 32768, 0, 0},
        {32767 - 32768, 0, 0},           {49153 - 32768, 0, 0},
        {57344 - 32768, 500, kPadRight}, {65535 - 32768, 1000, kPadRight},
    };
    for (const AxisCase& c : kCases) {
        SetPad(0, c.raw, 0);
        EXPECT_EQ(GetPadStateBits(1), c.bits) << c.raw + 32768;
        EXPECT_EQ(gInputState.pads[0].state.lX, c.value) << c.raw + 32768;
    }
    for (int pad = 2; pad <= 16; ++pad)
        EXPECT_EQ(GetPadStateBits(pad), 0u) << "ids without a joystick read neutral";
}

TEST_F(InputTest, WinmmRestartNeverTriesDirectInputAgain) {
    StartWithoutDirectInput();
    // Unhiding the DirectInput modules before the restart shows that the winmm choice stays,
    // rather than being forced by their absence.
    HideStandInModule("dinput.dll", false);
    HideStandInModule("dinput8.dll", false);
    EndInputSystem();
    // Clears the call record so that only the restart's calls are searched.
    host_->ClearCalls();
    EXPECT_EQ(StartInputSystem(), 0);
    EXPECT_EQ(gInputState.directInput, kWinmmMode);
    for (const std::string& call : host_->Calls())
        EXPECT_EQ(call.find("CoCreateInstance"), std::string::npos) << call;
}

// The pad count of the winmm start is one log line: it ends once, no empty line follows.
TEST_F(InputTest, WinmmPadCountLineEndsOnce) {
    // Turns the log on so that the pad-count line is written.
    gSystemState.settings.logOff = 0;
    StartWithoutDirectInput();
    const std::string log = LogText();
    const std::size_t line = log.find("パッドの数は 0 個です");
    ASSERT_NE(line, std::string::npos) << log;
    const std::size_t end = log.find("\r\n", line);
    ASSERT_NE(end, std::string::npos);
    // The two bytes after the line's CRLF must not be another CRLF, which would make an empty
    // line.
    EXPECT_NE(log.compare(end + 2, 2, "\r\n"), 0) << log.substr(line);
}

TEST_F(InputTest, DirectInputEightServesWhenSevenIsMissing) {
    // Hiding only dinput.dll leaves dinput8.dll, which the start then uses.
    HideStandInModule("dinput.dll", true);
    host_->PlugPad(Pad(1));
    Start();
    EXPECT_EQ(gInputState.directInput8, 1);
    SetPad(0, 32767, 0, 3);
    // Full right with button 3 gives kPadRight and bit 7.
    EXPECT_EQ(GetPadStateBits(1), kPadRight | (1u << 7));
}

TEST_F(InputTest, PadKeepsItsNumberWhenAnotherIsUnplugged) {
    host_->PlugPad(Pad(1));
    int second = host_->PlugPad(Pad(2));
    // PlugPad returns the slot: the second pad takes slot 1, which is pad number 2.
    ASSERT_EQ(second, 1);
    StartWithoutDirectInput();
    SetPad(1, 0, 0, 2);
    EXPECT_EQ(GetPadStateBits(2), 1u << 6);
    // After slot 0 is unplugged, pad 2 keeps reading its button and pad 1 reads neutral.
    host_->UnplugPad(0);
    host_->Advance(kMillisecond);
    EXPECT_EQ(GetPadStateBits(1), 0u);
    EXPECT_EQ(GetPadStateBits(2), 1u << 6);
    EXPECT_EQ(host_->PlugPad(Pad(1)), 0) << "back in its own slot";
}

// A pad whose set-up fails after its effects were made releases them once; the next pad
// takes the record afresh.
TEST_F(InputTest, FailedPadLeavesNothingForTheNext) {
    host_->PlugPad(Pad(1, true));
    host_->PlugPad(Pad(2, true));
    // Makes the first pad's event-notification set-up fail after its effects exist; that pad is
    // dropped, Pad 2 takes record 0 with effects of its own, and record 1 stays empty.
    host_->FailCall("SetEventNotification pad 0");
    Start();
    ASSERT_EQ(gInputState.padCount, 1);
    EXPECT_STREQ(gInputState.pads[0].instanceName, "Pad 2");
    EXPECT_NE(gInputState.pads[0].constantEffect, nullptr);
    EXPECT_NE(gInputState.pads[0].periodicEffect, nullptr);
    EXPECT_EQ(gInputState.pads[1].constantEffect, nullptr);
    // TearDown checks that ending released every object exactly once.
}

TEST_F(InputTest, MouseButtonsAndTheF10FlagCountAsInput) {
    Start();
    host::Event button;
    button.kind = host::EventKind::kMouseButtonDown;
    button.button = 1;  // right
    button.x = 10;
    button.y = 20;
    host_->Push(button);
    Frame();
    // The right button is bit 1, value 2.
    EXPECT_EQ(GetMouseButtonBits(), 2);
    EXPECT_EQ(CheckAnyInput(1), 0) << "the keyboard and pads only";
    EXPECT_EQ(CheckAnyInput(4), -1);
    button.kind = host::EventKind::kMouseButtonUp;
    host_->Push(button);
    Frame();
    EXPECT_EQ(CheckAnyInput(7), 0);
    // Message 0x46F with wParam 1 sets the flag that CheckAnyInput(1) reports as 0x44, and wParam
    // 0 clears it.
    PostMessageA(gSystemState.run.window.mainWindow, 0x46F, 1, 0);
    Frame();
    EXPECT_EQ(CheckAnyInput(1), 0x44) << "F10 held";
    PostMessageA(gSystemState.run.window.mainWindow, 0x46F, 0, 0);
    Frame();
    EXPECT_EQ(CheckAnyInput(1), 0);
}

// Nothing in the game asks for vibration; a request set here runs both motors, and its time
// limit ends it.
TEST_F(InputTest, RumbleFollowsTheRequestAndItsTimeLimit) {
    host_->PlugPad(Pad(1, true));
    Start();
    ASSERT_EQ(IsWindowActive(), 1);
    PadRecord& pad = gInputState.pads[0];
    // A 5 ms request that starts now; the refresh turns both motors fully on.
    pad.vibrationRequested = 1;
    pad.vibrationTimeLimit = 5;
    pad.vibrationLastTime = static_cast<DWORD>(GetMilliCount());
    RefreshForceFeedbackState();
    EXPECT_EQ(host_->PadRumble(0), std::make_pair(65535, 65535));
    // Three milliseconds on, the elapsed time is 3, under the limit of 5, so the motors stay on;
    // three more make 6, past the limit, so the request is cleared and the motors stop.
    host_->Advance(3 * kMillisecond);
    ProcessForceFeedbackTimers();
    EXPECT_EQ(pad.vibrationElapsed, 3);
    EXPECT_EQ(host_->PadRumble(0), std::make_pair(65535, 65535));
    host_->Advance(3 * kMillisecond);
    ProcessForceFeedbackTimers();
    EXPECT_EQ(pad.vibrationRequested, 0);
    EXPECT_EQ(host_->PadRumble(0), std::make_pair(0, 0));
}

// ---- The keyboard refresh ----

int gInnerRefresh = -2;

// A message hook that, on WM_USER, calls the refresh from inside the message pass and records its
// result; -2 means the hook never ran.
LRESULT RefreshingHook(HWND, UINT message, WPARAM, LPARAM) {
    if (message == WM_USER) gInnerRefresh = RefreshKeyboardState();
    return 0;
}

TEST_F(InputTest, RefreshIsOncePerMillisecondAndNotReentered) {
    Start();
    // Holds the call lock so that this thread's refreshes run;
    // KeyStateOutsideTheMessagePassIsThePassOwn shows that queries without it do not refresh.
    LockEngineCall();
    host_->Advance(kMillisecond);
    EXPECT_EQ(RefreshKeyboardState(), 1);
    EXPECT_EQ(RefreshKeyboardState(), 0) << "same millisecond";
    host_->Advance(kMillisecond);
    gInnerRefresh = -2;
    gSystemState.settings.userMessageHook = RefreshingHook;
    // The posted message is handled by the refresh's own message pass, which calls the hook.
    PostMessageA(gSystemState.run.window.mainWindow, WM_USER, 0, 0);
    EXPECT_EQ(RefreshKeyboardState(), 1);
    EXPECT_EQ(gInnerRefresh, 0) << "the refresh's own message pass does not refresh again";
    // The hook is cleared before the lock is released.
    gSystemState.settings.userMessageHook = nullptr;
    UnlockEngineCall();
}

TEST_F(InputTest, KeyStateOutsideTheMessagePassIsThePassOwn) {
    Start();
    Press(kEscape);  // the pass (under the call lock) read it
    host::Event up;
    up.kind = host::EventKind::kKeyUp;
    up.virtualKey = kEscape.virtualKey;
    up.scanCode = kEscape.keyCode;
    host_->Push(up);
    // The key-up is queued and the clock moves, but without the lock no refresh reads it.
    host_->Advance(kMillisecond);
    EXPECT_EQ(CheckKeyDown(1), 1) << "no refresh off the lock's thread-owner";
    Frame();
    EXPECT_EQ(CheckKeyDown(1), 0);
}

// Before Vista the keyboard is read from its DirectInput device, by scan code.
TEST_F(InputTest, OlderSystemsReadTheKeyboardDevice) {
    // Windows XP's version (NT 5.1, build 2600), in effect only while Start runs, is enough for
    // Start to open the keyboard device.
    SetStandInOsVersion(VER_PLATFORM_WIN32_NT, 5, 1, 2600, "");
    Start();
    ResetStandInOsVersion();
    ASSERT_NE(gInputState.keyboard, nullptr);
    // The key is set on the host keyboard, not sent as a message, and reads as down a millisecond
    // later.
    host_->SetKeyDown(0x2C, true);
    host_->Advance(kMillisecond);
    EXPECT_EQ(CheckKeyDown(0x2C), 1) << "read without the message pass";
    EXPECT_EQ(GetPadStateBits(0x1001), 1u << 4);
    host_->SetKeyDown(0x2C, false);
    host_->Advance(kMillisecond);
    EXPECT_EQ(CheckKeyDown(0x2C), 0);
}

TEST_F(InputTest, QueryBeforeStartStartsInputAndReportsNothing) {
    Start();
    EndInputSystem();
    // With input ended, the query starts it again but reports nothing; the key shows on the next
    // message pass.
    Press(kEscape);
    EXPECT_EQ(CheckKeyDown(1), 0);
    EXPECT_NE(gInputState.directInput, nullptr);
    Frame();
    EXPECT_EQ(CheckKeyDown(1), 1);
}

}  // namespace
