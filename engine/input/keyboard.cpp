// The key state, the key-to-pad map and the queries the game makes: keys, pad state bits,
// any input, mouse buttons.
#include <cstring>

#include "engine/core/call_lock.h"
#include "engine/core/system_report.h"
#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "engine/input/input.h"
#include "engine/input/input_state.h"
#include "platform/win32/win32.h"

namespace {

InputSystemState& In() {
    return gInputState;
}

// ---- The Windows virtual keys and the DirectInput key codes they stand for ----

struct VirtualKeyScan {
    WORD virtualKey;
    WORD keyCode;
    WORD flag;  // read by nothing
};

constexpr WORD kTableEnd = 0xFFFF;

// Table order matters: Return (0x0D) fills both the main and the keypad Enter.
constexpr VirtualKeyScan kVirtualKeyScanTable[] = {
    // Letters A-Z.
    {0x41, 0x1E, 0},
    {0x42, 0x30, 0},
    {0x43, 0x2E, 0},
    {0x44, 0x20, 0},
    {0x45, 0x12, 0},
    {0x46, 0x21, 0},
    {0x47, 0x22, 0},
    {0x48, 0x23, 0},
    {0x49, 0x17, 0},
    {0x4A, 0x24, 0},
    {0x4B, 0x25, 0},
    {0x4C, 0x26, 0},
    {0x4D, 0x32, 0},
    {0x4E, 0x31, 0},
    {0x4F, 0x18, 0},
    {0x50, 0x19, 0},
    {0x51, 0x10, 0},
    {0x52, 0x13, 0},
    {0x53, 0x1F, 0},
    {0x54, 0x14, 0},
    {0x55, 0x16, 0},
    {0x56, 0x2F, 0},
    {0x57, 0x11, 0},
    {0x58, 0x2D, 0},
    {0x59, 0x15, 0},
    {0x5A, 0x2C, 0},
    // Digits 0-9.
    {0x30, 0x0B, 0},
    {0x31, 0x02, 0},
    {0x32, 0x03, 0},
    {0x33, 0x04, 0},
    {0x34, 0x05, 0},
    {0x35, 0x06, 0},
    {0x36, 0x07, 0},
    {0x37, 0x08, 0},
    {0x38, 0x09, 0},
    {0x39, 0x0A, 0},
    // Arrows.
    {0x25, 0xCB, 0},
    {0x26, 0xC8, 0},
    {0x27, 0xCD, 0},
    {0x28, 0xD0, 0},
    // Punctuation.
    {0xBB, 0x27, 0},
    {0xBA, 0x92, 0},
    {0xDB, 0x1A, 0},
    {0xDD, 0x1B, 0},
    {0xC0, 0x91, 0},
    {0xE2, 0x2B, 0},
    {0xBC, 0x33, 0},
    {0xDE, 0x90, 0},
    {0xBD, 0x0C, 0},
    {0xDC, 0x7D, 0},
    {0xBE, 0x34, 0},
    {0xBF, 0x35, 0},
    // Delete, Escape, Space, Backspace, Tab, Return.
    {0x2E, 0xD3, 0},
    {0x1B, 0x01, 0},
    {0x20, 0x39, 0},
    {0x08, 0x0E, 0},
    {0x09, 0x0F, 0},
    {0x0D, 0x1C, 0},
    // Numeric keypad 0-9, operators, and Return again as the keypad Enter.
    {0x60, 0x52, 0},
    {0x61, 0x4F, 0},
    {0x62, 0x50, 0},
    {0x63, 0x51, 0},
    {0x64, 0x4B, 0},
    {0x65, 0x4C, 0},
    {0x66, 0x4D, 0},
    {0x67, 0x47, 0},
    {0x68, 0x48, 0},
    {0x69, 0x49, 0},
    {0x6A, 0x37, 0},
    {0x6B, 0x4E, 0},
    {0x6D, 0x4A, 0},
    {0x6E, 0x53, 0},
    {0x6F, 0xB5, 0},
    {0x0D, 0x9C, 0},
    // Shift and Ctrl by side.
    {0xA0, 0x2A, 0},
    {0xA1, 0x36, 0},
    {0xA2, 0x1D, 0},
    {0xA3, 0x9D, 0},
    // Page Up, Page Down, End, Home, Insert.
    {0x21, 0xC9, 0},
    {0x22, 0xD1, 0},
    {0x23, 0xCF, 0},
    {0x24, 0xC7, 0},
    {0x2D, 0xD2, 0},
    // Alt by side, Scroll Lock, Caps Lock, Pause.
    {0xA4, 0x38, 0},
    {0xA5, 0xB8, 0},
    {0x91, 0x46, 0},
    {0x14, 0x3A, 0},
    {0x13, 0xC5, 0},
    // F1-F12.
    {0x70, 0x3B, 0},
    {0x71, 0x3C, 0},
    {0x72, 0x3D, 0},
    {0x73, 0x3E, 0},
    {0x74, 0x3F, 0},
    {0x75, 0x40, 0},
    {0x76, 0x41, 0},
    {0x77, 0x42, 0},
    {0x78, 0x43, 0},
    {0x79, 0x44, 0},
    {0x7A, 0x57, 0},
    {0x7B, 0x58, 0},
    {kTableEnd, 0, 0},
};
static_assert(sizeof kVirtualKeyScanTable / sizeof kVirtualKeyScanTable[0] == 100 + 1);

constexpr int kKeyF10 = 0x44;
constexpr int kKeyRightShift = 0x36;
// Lock keys that stay "down" while locked: never taken as a key press.
constexpr int kKeyCapsLock = 0x3A;
constexpr int kKeyKana = 0x70;
constexpr int kKeyKanji = 0x94;

bool IsDown(BYTE state) {
    return (state & 0x80) != 0;
}

bool UseKeyboardStatePath() {
    const InputSystemState& s = In();
    return s.directInput == kWinmmMode || s.keyboardOff || !s.keyboard ||
           (!s.alwaysDirectInput && gSystemState.report.osVersionId >= kOsVersionVista);
}

bool EventSignalled(HANDLE event) {
    return event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

int RefreshFromDevice() {
    InputSystemState& s = In();
    DWORD now = timeGetTime();
    if (now == s.keyboardLastRefresh && !EventSignalled(s.keyboardEvent)) return 0;
    if (PumpWindowMessages() == -1) return 0;
    if (!s.keyboard || s.directInput == nullptr || s.directInput == kWinmmMode) return 0;
    if (FAILED(s.keyboard->GetDeviceState(sizeof s.keyState, s.keyState))) {
        if (FAILED(s.keyboard->Acquire())) return 0;
        if (FAILED(s.keyboard->GetDeviceState(sizeof s.keyState, s.keyState))) return 0;
    }
    s.keyState[0] = 0;  // code 0 is no key: the map's empty entries must never match
    s.keyboardLastRefresh = now;
    if (EventSignalled(s.keyboardEvent)) ResetEvent(s.keyboardEvent);
    BYTE windowsKeys[256];
    if (GetKeyboardState(windowsKeys)) s.keyState[kKeyRightShift] = windowsKeys[0xA1];
    return 1;
}

int RefreshFromWindowsState() {
    InputSystemState& s = In();
    if (GetEngineCallLockOwner() != GetCurrentThreadId()) return 0;
    DWORD now = timeGetTime();
    if (now == s.keyboardLastRefresh) return 0;
    s.keyboardLastRefresh = now;
    if (PumpWindowMessages() == -1) return 0;
    BYTE windowsKeys[256];
    if (!GetKeyboardState(windowsKeys)) return 0;
    std::memset(s.keyState, 0, sizeof s.keyState);
    for (const VirtualKeyScan* row = kVirtualKeyScanTable; row->virtualKey != kTableEnd; ++row) {
        if (row->virtualKey < 256 && row->keyCode != 0 && row->keyCode < 256)
            s.keyState[row->keyCode] = windowsKeys[row->virtualKey];
    }
    s.mouseLeft = IsDown(windowsKeys[0x01]);
    s.mouseRight = IsDown(windowsKeys[0x02]);
    s.mouseMiddle = IsDown(windowsKeys[0x04]);
    s.mouseFromKeyboard = 1;
    return 1;
}

// The start that every query makes. True when the query must return at once: input was not
// running and has been started now (or could not be).
bool StartsInputInstead() {
    WaitWhileInactive();
    if (In().directInput) return false;
    if (IsWindowClosePosted()) return false;  // shut-down: never start input again
    StartInputSystem();
    return true;
}

// The pad index an InputId names: its pad number less one, -1 for the keyboard alone.
// False for a pad number outside 0-16.
bool PadIndexOf(int inputId, int* index) {
    int number = inputId & ~kInputWithKeys;
    if (number < 0 || number > kMaxPads) return false;
    *index = number - 1;
    return true;
}

unsigned PadBits(const DIJOYSTATE& state) {
    unsigned bits = 0;
    if (state.lX < 0) bits |= kPadLeft;
    if (state.lX > 0) bits |= kPadRight;
    if (state.lY < 0) bits |= kPadUp;
    if (state.lY > 0) bits |= kPadDown;
    for (int i = 0; i < 24; ++i) {
        if (IsDown(state.rgbButtons[i])) bits |= 1u << (i + 4);
    }
    return bits;
}

unsigned MappedKeyBits(int row) {
    const InputSystemState& s = In();
    unsigned bits = 0;
    for (int bit = 0; bit < kPadMapBits; ++bit) {
        for (int key : s.keyToPadMap[row][bit]) {
            if (key >= 0 && key < 256 && IsDown(s.keyState[key])) {
                bits |= 1u << bit;
                break;
            }
        }
    }
    return bits;
}

bool ReadsDirectInputMouse() {
    const InputSystemState& s = In();
    return s.directInput != kWinmmMode && s.mouse &&
           (s.alwaysDirectInput || gSystemState.report.osVersionId < kOsVersionVista);
}

// The mouse lies on the client area (both far edges included) of the active window.
bool MouseOverActiveWindow() {
    POINT point;
    RECT client;
    if (!GetCursorPos(&point) || !ScreenToClient(GetMainWindow(), &point)) return false;
    GetClientScreenRect(&client);
    return point.x >= 0 && point.y >= 0 && IsWindowActive() &&
           point.x <= client.right - client.left && point.y <= client.bottom - client.top;
}

}  // namespace

void InstallDefaultKeyToPadMap() {
    InputSystemState& s = In();
    for (auto& pad : s.keyToPadMap) {
        for (auto& bit : pad) {
            bit[0] = -1;
            bit[1] = -1;
        }
    }
    static constexpr int kPadOneKeys[14][2] = {
        {0x50, 0xD0}, {0x4B, 0xCB}, {0x4D, 0xCD}, {0x48, 0xC8}, {0x2C, -1}, {0x2D, -1}, {0x2E, -1},
        {0x1E, -1},   {0x1F, -1},   {0x20, -1},   {0x10, -1},   {0x11, -1}, {0x01, -1}, {0x39, -1},
    };
    for (int bit = 0; bit < 14; ++bit) {
        s.keyToPadMap[0][bit][0] = kPadOneKeys[bit][0];
        s.keyToPadMap[0][bit][1] = kPadOneKeys[bit][1];
    }
}

int RefreshKeyboardState() {
    InputSystemState& s = In();
    if (s.refreshGuard) return 0;
    s.refreshGuard = 1;
    int refreshed = UseKeyboardStatePath() ? RefreshFromWindowsState() : RefreshFromDevice();
    s.refreshGuard = 0;
    return refreshed;
}

int CheckKeyDown(int keyCode) {
    if (keyCode < 0 || keyCode > 255) return 0;
    WaitWhileInactive();
    if (!In().directInput) {
        // A start made here reports the key up: its -1 would read as "down" to the caller.
        if (!IsWindowClosePosted()) StartInputSystem();
        return 0;
    }
    RefreshKeyboardState();
    return IsDown(In().keyState[keyCode]) ? 1 : 0;
}

unsigned GetPadStateBits(int inputId) {
    int index;
    if (!PadIndexOf(inputId, &index)) return 0;
    // A start made here reports nothing pressed: its -1 would read as every bit set.
    if (StartsInputInstead()) return 0;
    unsigned bits = 0;
    if (index >= 0 && index < In().padCount) {
        RefreshPadState(index);
        bits = PadBits(In().pads[index].state);
    } else if (!(inputId & kInputWithKeys)) {
        return 0;
    }
    if (inputId & kInputWithKeys) {
        RefreshKeyboardState();
        bits |= MappedKeyBits(index < 0 ? 0 : index);
    }
    return bits;
}

int CheckAnyInput(int flags) {
    if (StartsInputInstead()) return 0;
    InputSystemState& s = In();
    if (flags & 1) {
        RefreshKeyboardState();
        for (int key = 0; key < 256; ++key) {
            if (key == kKeyCapsLock || key == kKeyKana || key == kKeyKanji) continue;
            if (IsDown(s.keyState[key])) return key;
        }
        if (s.f10Held) return kKeyF10;
        for (int pad = 1; pad <= s.padCount && pad <= kMaxPads; ++pad) {
            if (GetPadStateBits(pad) != 0) return -1;
        }
    }
    if ((flags & 4) && MouseOverActiveWindow() && GetMouseButtonBits() != 0) return -1;
    return 0;
}

int GetMouseButtonBits() {
    InputSystemState& s = In();
    if (ReadsDirectInputMouse()) {
        DIMOUSESTATE2 state;
        if (FAILED(s.mouse->GetDeviceState(sizeof state, &state))) {
            if (FAILED(s.mouse->Acquire())) return 0;
            if (FAILED(s.mouse->GetDeviceState(sizeof state, &state))) return 0;
        }
        int bits = 0;
        for (int i = 0; i < 8; ++i) {
            if (IsDown(state.rgbButtons[i])) bits |= 1 << i;
        }
        return bits;
    }
    RefreshKeyboardState();
    if (s.mouseFromKeyboard == 1) {
        return (s.mouseLeft ? 1 : 0) | (s.mouseRight ? 2 : 0) | (s.mouseMiddle ? 4 : 0);
    }
    BYTE windowsKeys[256];
    if (!GetKeyboardState(windowsKeys)) return 0;
    return (IsDown(windowsKeys[0x01]) ? 1 : 0) | (IsDown(windowsKeys[0x02]) ? 2 : 0) |
           (IsDown(windowsKeys[0x04]) ? 4 : 0);
}

int SetF10HeldFlag() {
    In().f10Held = 1;
    return 0;
}
int ClearF10HeldFlag() {
    In().f10Held = 0;
    return 0;
}
int SetKeyMessageFlag2() {
    In().keyMessageFlag2 = 1;
    return 0;
}
int ClearKeyMessageFlag2() {
    In().keyMessageFlag2 = 0;
    return 0;
}
