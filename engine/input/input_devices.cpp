// Input devices: the start and end of input, the pads (discovery, set-up, polling), the
// re-acquisition after activation changes and the force-feedback effects.
#include <cstring>

#include "engine/core/clocks.h"
#include "engine/core/log.h"
#include "engine/core/system.h"
#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "engine/input/input.h"
#include "engine/input/input_state.h"
#include "platform/win32/win32.h"
#include "platform/winmm/joystick.h"

// Holds the input state that every function here reads and changes: the DirectInput object or the
// winmm marker, the keyboard, the mouse, the pad records and the flags that survive a restart.
InputSystemState gInputState;

void InstallDefaultKeyToPadMap();  // keyboard.cpp

namespace {

InputSystemState& In() {
    return gInputState;
}

// `directInput` is either a real DirectInput object or the kWinmmMode marker. Either one counts as
// started.
bool Started() {
    return In().directInput != nullptr;
}
bool WinmmMode() {
    return In().directInput == kWinmmMode;
}
bool DirectInputMode() {
    return Started() && !WinmmMode();
}

IDirectInput7A* Input7() {
    return static_cast<IDirectInput7A*>(In().directInput);
}
IDirectInput8A* Input8() {
    return static_cast<IDirectInput8A*>(In().directInput);
}

template <class T>
void ReleaseAndClear(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

void CloseAndClear(HANDLE& handle) {
    if (handle) CloseHandle(handle);
    handle = nullptr;
}

// ---- Start ----

// The clearing of a start: the kept fields, the map and the last two flags survive it.
void ClearForStart() {
    InputSystemState& s = In();
    // The whole state is copied before the memset, which would otherwise destroy the fields to be
    // restored.
    InputSystemState kept = s;
    std::memset(&s, 0, sizeof s);
    s.useWinmm = kept.useWinmm;
    s.effectsOff = kept.effectsOff;
    s.alwaysDirectInput = kept.alwaysDirectInput;
    s.defaultMapInstalled = kept.defaultMapInstalled;
    std::memcpy(s.keyToPadMap, kept.keyToPadMap, sizeof s.keyToPadMap);
    s.refreshGuard = kept.refreshGuard;
    // StartInputSystem sets this flag just before the clear, so it stays 1 for the rest of the
    // start.
    s.startInProgress = kept.startInProgress;
}

HRESULT CreateComObject(REFCLSID clsid, REFIID iid, void** object) {
    // CoCreateInstance comes through the engine's loaded ole32 pointer. When that pointer is
    // absent, a failing HRESULT is returned, so the caller treats it like a failed creation.
    auto create =
        ProcCast<decltype(&CoCreateInstance)>(gSystemState.libraries.ole32.CoCreateInstance);
    *object = nullptr;
    if (!create) return REGDB_E_CLASSNOTREG;
    return create(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object);
}

// One DirectInput version: made through COM and initialised; false (logged) when it fails.
bool TryDirectInput(REFCLSID clsid, REFIID iid, DWORD version, bool logCode) {
    void* object = nullptr;
    HRESULT result = CreateComObject(clsid, iid, &object);
    if (FAILED(result)) {
        // `logCode` chooses whether the line is ended and the HRESULT logged. The version 8
        // attempt logs no code.
        LogWrite(logCode ? "取得に失敗。\n" : "取得に失敗。");
        if (logCode) LogWriteFormat("エラーコード 0x%x", static_cast<unsigned>(result));
        return false;
    }
    LogWrite("成功\n");
    // On success this indent stays open until StartDirectInputDevices closes it. On the failure
    // path below it is closed here.
    LogIndentIn();
    LogWrite("引き続き初期化処理... ");
    HINSTANCE instance = GetModuleHandleA(nullptr);
    HRESULT initialised;
    IUnknown* unknown;
    // The COM-made object is not usable until Initialize is called with the module instance and
    // the requested version. Version 0x0800 needs the 8 interface.
    if (version == 0x0800) {
        auto* input = static_cast<IDirectInput8A*>(object);
        initialised = input->Initialize(instance, version);
        unknown = input;
    } else {
        auto* input = static_cast<IDirectInput7A*>(object);
        initialised = input->Initialize(instance, version);
        unknown = input;
    }
    if (FAILED(initialised)) {
        LogWrite("初期化に失敗。");
        LogIndentOut();
        unknown->Release();
        return false;
    }
    // Only a successful attempt stores the object. `directInput8` then decides which creation call
    // CreateInputDevice uses.
    In().directInput = unknown;
    In().directInput8 = version == 0x0800;
    return true;
}

HRESULT CreateInputDevice(REFGUID guid, IDirectInputDevice7A** device) {
    *device = nullptr;
    // The device is created through the interface version TryDirectInput stored. Version 7 asks
    // for IDirectInputDevice7A explicitly through CreateDeviceEx.
    if (In().directInput8) {
        IDirectInputDevice8A* made = nullptr;
        HRESULT result = Input8()->CreateDevice(guid, &made, nullptr);
        *device = made;
        return result;
    }
    void* made = nullptr;
    HRESULT result = Input7()->CreateDeviceEx(guid, IID_IDirectInputDevice7A, &made, nullptr);
    *device = static_cast<IDirectInputDevice7A*>(made);
    return result;
}

// Releases the keyboard, the mouse and the DirectInput object.
void ReleaseKeyboardMouseAndObject() {
    InputSystemState& s = In();
    // Each device is unacquired before it is released.
    if (s.keyboard) s.keyboard->Unacquire();
    ReleaseAndClear(s.keyboard);
    CloseAndClear(s.keyboardEvent);
    if (s.mouse) s.mouse->Unacquire();
    ReleaseAndClear(s.mouse);
    // Only a real DirectInput object is released. The winmm marker is simply cleared.
    if (DirectInputMode()) s.directInput->Release();
    s.directInput = nullptr;
}

[[noreturn]] void FailStart(const char* message) {
    // What the start has made so far is released and the start flag cleared before
    // EngineFatalExit, which does not return.
    ReleaseAllPads();
    ReleaseKeyboardMouseAndObject();
    In().startInProgress = 0;
    EngineFatalExit(message);
}

// Every mouse set-up failure is fatal. Non-exclusive background access lets the mouse be read
// while the window is not in front.
void SetUpMouse() {
    InputSystemState& s = In();
    LogWrite("マウスデバイスの初期化... ");
    if (FAILED(CreateInputDevice(GUID_SysMouse, &s.mouse))) {
        FailStart("マウスデバイスの取得に失敗しました");
    }
    if (FAILED(s.mouse->SetDataFormat(&c_dfDIMouse2))) {
        FailStart("マウスデバイスのデータ形式の設定に失敗しました");
    }
    if (FAILED(
            s.mouse->SetCooperativeLevel(GetMainWindow(), DISCL_NONEXCLUSIVE | DISCL_BACKGROUND))) {
        FailStart("マウスデバイスの協調レベルの設定に失敗しました");
    }
    LogWrite("初期化成功\n");
}

bool NotificationAccepted(HRESULT result) {
    // DI_POLLEDDEVICE is a success code for devices that need polling, so it is accepted alongside
    // DI_OK.
    return result == DI_OK || result == DI_POLLEDDEVICE;
}

// -1 when the keyboard's notification event is refused.
int SetUpKeyboard() {
    InputSystemState& s = In();
    LogWrite("キーボードデバイスの初期化... ");
    if (FAILED(CreateInputDevice(GUID_SysKeyboard, &s.keyboard))) {
        FailStart("キーボードデバイスの取得に失敗しました");
    }
    if (FAILED(s.keyboard->SetDataFormat(&c_dfDIKeyboard))) {
        FailStart("キーボードデバイスのデータ形式の設定に失敗しました");
    }
    if (FAILED(s.keyboard->SetCooperativeLevel(GetMainWindow(),
                                               DISCL_NONEXCLUSIVE | DISCL_BACKGROUND))) {
        FailStart("キーボードデバイスの協調レベルの設定に失敗しました");
    }
    // Buffered keyboard data is given room for 100 entries. A failure here is only logged.
    DIPROPDWORD buffer{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 100};
    if (FAILED(s.keyboard->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph))) {
        LogWrite("キーボードのプロパティ設定に失敗しました\n");
    }
    // The event is manual-reset and starts unsignalled.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!NotificationAccepted(s.keyboard->SetEventNotification(event))) {
        LogWrite("キーボードイベントのセットアップが失敗しました\n");
        CloseHandle(event);
        // Unlike the fatal paths, this path returns -1 and leaves the mouse and the DirectInput
        // object in place. Only the start flag is cleared.
        s.startInProgress = 0;
        return -1;
    }
    s.keyboardEvent = event;
    // Acquire is tried a second time before the failure is treated as fatal.
    if (FAILED(s.keyboard->Acquire()) && FAILED(s.keyboard->Acquire())) {
        FailStart("キーボードデバイスの取得に失敗しました");
    }
    LogWrite("初期化成功\n");
    s.keyboardLastRefresh = timeGetTime();
    return 0;
}

// -1 when the keyboard's notification event is refused.
int StartDirectInputDevices() {
    InputSystemState& s = In();
    LogWrite("初期化成功\n");
    // This closes the indent that TryDirectInput opened on success.
    LogIndentOut();
    // The window is raised and messages pumped before the pads are enumerated. The pads are set to
    // exclusive foreground access, which DirectInput only grants to a foreground window.
    BringWindowToTop(GetMainWindow());
    PumpWindowMessages();
    EnumeratePads();
    SetUpMouse();
    s.keyboardLastRefresh = timeGetTime();
    // The keyboard pointer is cleared, so it stays null when `keyboardOff` skips the set-up.
    s.keyboard = nullptr;
    if (!s.keyboardOff && SetUpKeyboard() == -1) return -1;
    // This closes the indent that StartDirectInput opened.
    LogIndentOut();
    LogWrite("DirectInput 関連の初期化は正常に終了しました\n");
    return 0;
}

// DirectInput 7, else 8; false when neither can be used.
bool StartDirectInput() {
    LogWrite("DirectInput関係初期化処理\n");
    LogIndentIn();
    LogWrite("DirectInput7 の取得中... ");
    if (TryDirectInput(CLSID_DirectInput, IID_IDirectInput7A, 0x0700, true)) return true;
    LogWrite("DirectInput8 の取得を試みます...");
    if (TryDirectInput(CLSID_DirectInput8, IID_IDirectInput8A, 0x0800, false)) return true;
    LogWrite("DirectInput を使用しません。\n");
    LogIndentOut();
    // Setting `useWinmm` survives ClearForStart, so later starts go straight to winmm.
    In().directInput = nullptr;
    In().useWinmm = 1;
    return false;
}

void StartWinmm() {
    InputSystemState& s = In();
    LogIndentIn();
    auto getCaps = ProcCast<decltype(&joyGetDevCapsA)>(gSystemState.libraries.winmm.joyGetDevCapsA);
    int found = 0;
    // The loop stops at the first joystick id whose capabilities call fails. Z and R are read
    // later only for pads that report both.
    for (int id = 0; getCaps && id < kMaxPads; ++id) {
        JOYCAPSA caps;
        std::memset(&caps, 0, sizeof caps);
        if (getCaps(static_cast<UINT_PTR>(id), &caps, sizeof caps) != JOYERR_NOERROR) break;
        UINT both = JOYCAPS_HASZ | JOYCAPS_HASR;
        s.pads[id].hasZAndR = (caps.wCaps & both) == both;
        ++found;
    }
    LogWriteFormat("パッドの数は %d 個です", found);
    LogIndentOut();
    // The marker makes Started true and DirectInputMode false.
    s.directInput = kWinmmMode;
    LogWrite("入力関連の初期化をしました\n");
    // All 16 slots count as pads in winmm mode. A slot with no joystick reads as zero, because
    // RefreshWinmmPad clears the state when the position call fails.
    s.padCount = kMaxPads;
}

// ---- Pads ----

void ReleasePad(PadRecord& pad) {
    if (pad.device) {
        // The device is unacquired and its event detached before it is released.
        pad.device->Unacquire();
        pad.device->SetEventNotification(nullptr);
    }
    for (IDirectInputEffect** effect : {&pad.constantEffect, &pad.periodicEffect}) {
        if (*effect) (*effect)->Stop();
        ReleaseAndClear(*effect);
    }
    ReleaseAndClear(pad.device);
    CloseAndClear(pad.event);
    // The record is zeroed, so a second release finds only nulls.
    std::memset(&pad, 0, sizeof pad);
}

DIPROPHEADER AxisHeader(DWORD size, DWORD offset) {
    return {size, sizeof(DIPROPHEADER), offset, DIPH_BYOFFSET};
}

HRESULT SetAxisRange(IDirectInputDevice7A* device, DWORD offset) {
    // Axis values are scaled to -1000 .. 1000.
    DIPROPRANGE range{AxisHeader(sizeof(DIPROPRANGE), offset), -1000, 1000};
    return device->SetProperty(DIPROP_RANGE, &range.diph);
}

HRESULT SetAxisDeadZone(IDirectInputDevice7A* device, DWORD offset) {
    // The dead zone is 3500 of DirectInput's 10000 scale, so the 35% of travel around the centre
    // reads as the centre.
    DIPROPDWORD zone{AxisHeader(sizeof(DIPROPDWORD), offset), 3500};
    return device->SetProperty(DIPROP_DEADZONE, &zone.diph);
}

constexpr DWORD kOtherAxes[] = {DIJOFS_Z, DIJOFS_RX, DIJOFS_RY, DIJOFS_RZ};

// Ranges and dead zones: X and Y must take them, the other axes may refuse.
bool SetUpAxes(IDirectInputDevice7A* device) {
    if (FAILED(SetAxisRange(device, DIJOFS_X))) {
        LogWrite("ジョイパッドデバイスのＸ軸関係の設定に失敗しました\n");
        return false;
    }
    if (FAILED(SetAxisRange(device, DIJOFS_Y))) {
        LogWrite("ジョイパッドデバイスのＹ軸関係の設定に失敗しました\n");
        return false;
    }
    // Results for the other axes are ignored, since a pad may lack them.
    for (DWORD offset : kOtherAxes)
        SetAxisRange(device, offset);
    if (FAILED(SetAxisDeadZone(device, DIJOFS_X))) {
        LogWrite("ジョイパッドデバイスのＸ軸の無効ゾーンの設定に失敗しました\n");
        return false;
    }
    if (FAILED(SetAxisDeadZone(device, DIJOFS_Y))) {
        LogWrite("ジョイパッドデバイスのＹ軸の無効ゾーンの設定に失敗しました\n");
        return false;
    }
    for (DWORD offset : kOtherAxes)
        SetAxisDeadZone(device, offset);
    return true;
}

// Creates two effects on X and Y: a sine with an envelope in polar direction 0, and a
// full-strength constant force. Only the constant force's failure is logged and cleared. The
// sine's pointer stays as CreateEffect left it.
void CreatePadEffects(PadRecord& pad) {
    DWORD axes[2] = {DIJOFS_X, DIJOFS_Y};
    LONG directions[2] = {0, 0};
    DIEFFECT effect{};
    effect.dwSize = sizeof effect;
    // With an infinite duration, an effect plays until MatchEffect stops it.
    effect.dwDuration = INFINITE;
    effect.dwSamplePeriod = 0;
    effect.dwGain = DI_FFNOMINALMAX;
    effect.dwTriggerButton = DIEB_NOTRIGGER;
    effect.dwTriggerRepeatInterval = 0;
    effect.cAxes = 2;
    effect.rgdwAxes = axes;
    effect.rglDirection = directions;
    effect.dwStartDelay = 0;

    DIENVELOPE envelope{sizeof(DIENVELOPE), 0, 500000, 0, 1000000};
    // The sine has full magnitude, no offset, no phase and a period of 1500000 microseconds (1.5
    // s). The envelope rises from level 0 over 0.5 s.
    DIPERIODIC periodic{DI_FFNOMINALMAX, 0, 0, 1500000};
    effect.dwFlags = DIEFF_OBJECTOFFSETS | DIEFF_POLAR;
    effect.lpEnvelope = &envelope;
    effect.cbTypeSpecificParams = sizeof periodic;
    effect.lpvTypeSpecificParams = &periodic;
    pad.device->CreateEffect(GUID_Sine, &effect, &pad.periodicEffect, nullptr);

    DICONSTANTFORCE constant{static_cast<LONG>(DI_FFNOMINALMAX)};
    // The same DIEFFECT is reused, switched to cartesian directions and with the envelope removed.
    effect.dwFlags = DIEFF_OBJECTOFFSETS | DIEFF_CARTESIAN;
    effect.lpEnvelope = nullptr;
    effect.cbTypeSpecificParams = sizeof constant;
    effect.lpvTypeSpecificParams = &constant;
    if (FAILED(
            pad.device->CreateEffect(GUID_ConstantForce, &effect, &pad.constantEffect, nullptr))) {
        LogWrite("周期的エフェクトの作成に失敗しました。\n");
        pad.constantEffect = nullptr;
    }
}

BOOL CALLBACK OnPadDeviceFound(const DIDEVICEINSTANCEA* instance, LPVOID context);

// ---- Winmm axes ----

// A winmm position (0-65535) on the -1000 .. 1000 scale, with the middle half read as 0.
LONG WinmmAxis(DWORD position) {
    // The position is held in a signed type, so p - 16384 can go below zero.
    long long p = position > 65535 ? 65535 : position;
    if (p == 0) return -1000;
    if (p == 32767) return 0;
    if (p == 65535) return 1000;
    // For example, 8192 gives (8192 - 16384) * 1000 / 16384 = -500, and 57344 gives 500. Anything
    // from 16384 to 49152 reads as 0.
    if (p < 16384) return static_cast<LONG>((p - 16384) * 1000 / 16384);
    if (p > 49152) return static_cast<LONG>((p - 49152) * 1000 / 16384);
    return 0;
}

int RefreshWinmmPad(PadRecord& pad, int index) {
    DWORD now = timeGetTime();
    // The pad is polled at most once per timeGetTime tick.
    if (now == pad.lastPollTime) return 0;
    pad.lastPollTime = now;
    auto getPos = ProcCast<decltype(&joyGetPosEx)>(gSystemState.libraries.winmm.joyGetPosEx);
    JOYINFOEX info{};
    info.dwSize = sizeof info;
    info.dwFlags = JOY_RETURNALL;
    if (!getPos || getPos(static_cast<UINT>(index), &info) != JOYERR_NOERROR) {
        // When the position call fails, the state is cleared, so a missing pad reads as nothing
        // pressed.
        std::memset(&pad.state, 0, sizeof pad.state);
        return 0;
    }
    pad.state.lX = WinmmAxis(info.dwXpos);
    pad.state.lY = WinmmAxis(info.dwYpos);
    pad.state.lZ = pad.hasZAndR ? WinmmAxis(info.dwZpos) : 0;
    pad.state.lRz = pad.hasZAndR ? WinmmAxis(info.dwRpos) : 0;
    for (int i = 0; i < 24; ++i)
        pad.state.rgbButtons[i] = (info.dwButtons >> i) & 1 ? 0x80 : 0;
    return 0;
}

bool EventSignalled(HANDLE event) {
    return event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

// A pump during a re-acquisition; false when the program must end or input went away.
bool PumpStillRunning() {
    return PumpWindowMessages() != -1 && DirectInputMode();
}

int RefreshDirectInputPad(PadRecord& pad) {
    DWORD now = timeGetTime();
    // The pad is polled at most once per tick, unless its notification event is signalled.
    if (now == pad.lastPollTime && !EventSignalled(pad.event)) return 0;
    pad.lastPollTime = now;
    if (!pad.device) return 0;
    pad.device->Poll();
    DIJOYSTATE state;
    bool read = SUCCEEDED(pad.device->GetDeviceState(sizeof state, &state));
    // When the read fails, messages are pumped and the device re-acquired once, with another pump,
    // before a second read. If both reads fail, the last good state is kept.
    if (!read) {
        if (!PumpStillRunning()) return -1;
        if (SUCCEEDED(pad.device->Acquire())) {
            if (!PumpStillRunning()) return -1;
            read = SUCCEEDED(pad.device->GetDeviceState(sizeof state, &state));
        }
    }
    if (read) pad.state = state;
    // The event is manual-reset, so it must be reset here to stop signalling.
    if (EventSignalled(pad.event)) ResetEvent(pad.event);
    return 0;
}

// Starts or stops one effect so that its playing flag matches the wanted state.
void MatchEffect(IDirectInputEffect* effect, int wanted, int* playing) {
    // A null effect is skipped. The playing flag is set whatever Start or Stop returns.
    if (!effect || *playing == wanted) return;
    if (wanted) {
        effect->Start(1, 0);
    } else {
        effect->Stop();
    }
    *playing = wanted;
}

}  // namespace

int StartInputSystem() {
    InputSystemState& s = In();
    // The call returns 0 at once when input is already started or a start is under way.
    if (s.directInput || s.startInProgress) return 0;
    s.startInProgress = 1;
    ClearForStart();
    if (!s.useWinmm && StartDirectInput()) {
        // This early return skips the key-map installation. SetUpKeyboard has already cleared the
        // start flag on this path.
        if (StartDirectInputDevices() == -1) return -1;
    } else {
        StartWinmm();
    }
    // `defaultMapInstalled` survives ClearForStart, so the default map is installed only on the
    // first successful start.
    if (!s.defaultMapInstalled) {
        s.defaultMapInstalled = 1;
        InstallDefaultKeyToPadMap();
    }
    s.startInProgress = 0;
    return 0;
}

int EndInputSystem() {
    InputSystemState& s = In();
    if (!Started()) return 0;
    // In winmm mode nothing was created, so ending only clears the marker.
    if (WinmmMode()) {
        LogWrite("入力関連の終了処理... 完了\n");
        s.directInput = nullptr;
        return 0;
    }
    LogWrite("DirectInput 関連の終了処理... 完了\n");
    ReleaseAllPads();
    ReleaseKeyboardMouseAndObject();
    return 0;
}

int EnumeratePads() {
    InputSystemState& s = In();
    if (!DirectInputMode()) return -1;
    // Existing pads are released first, so each run rebuilds the list from zero.
    ReleaseAllPads();
    LogWrite("ジョイパッドの初期化... \n");
    s.padCount = 0;
    // Version 8 enumerates the game-controller class and version 7 the joystick type, both
    // attached devices only.
    if (s.directInput8) {
        Input8()->EnumDevices(DI8DEVCLASS_GAMECTRL, OnPadDeviceFound, nullptr, DIEDFL_ATTACHEDONLY);
    } else {
        Input7()->EnumDevices(DIDEVTYPE_JOYSTICK, OnPadDeviceFound, nullptr, DIEDFL_ATTACHEDONLY);
    }
    LogWrite("ジョイパッドの初期化は正常に終了しました\n");
    return 0;
}

namespace {

// Sets up one enumerated pad in the record at the pad count; DIENUM_STOP once 16 are set up.
BOOL CALLBACK OnPadDeviceFound(const DIDEVICEINSTANCEA* instance, LPVOID) {
    InputSystemState& s = In();
    if (!instance || s.padCount >= kMaxPads) return DIENUM_STOP;
    // The record at padCount is used, and the count is raised only at the end. A device that fails
    // leaves its slot to the next one found.
    PadRecord& pad = s.pads[s.padCount];
    // A pad that failed before left nothing here that could be released twice.
    std::memset(&pad, 0, sizeof pad);
    LogWrite("入力装置を見つけました\n");
    if (FAILED(CreateInputDevice(instance->guidInstance, &pad.device))) {
        LogWrite("入力装置の取得に失敗しました\n");
        pad.device = nullptr;
        return DIENUM_CONTINUE;
    }
    DIDEVICEINSTANCEA info{};
    info.dwSize = sizeof info;
    pad.device->GetDeviceInfo(&info);
    // Both names are terminated before copying, in case the device fills them to the end.
    info.tszInstanceName[sizeof info.tszInstanceName - 1] = '\0';
    info.tszProductName[sizeof info.tszProductName - 1] = '\0';
    std::memcpy(pad.instanceName, info.tszInstanceName, sizeof pad.instanceName);
    std::memcpy(pad.productName, info.tszProductName, sizeof pad.productName);
    LogIndentIn();
    LogWriteFormat("デバイスの登録名:%s", pad.instanceName);
    LogWriteFormat("デバイスの製品登録名:%s", pad.productName);
    LogIndentOut();
    if (FAILED(pad.device->SetDataFormat(&c_dfDIJoystick))) {
        ReleasePad(pad);
        LogWrite("ジョイパッドデバイスではありませんでした、又は設定に失敗しました\n");
        return DIENUM_CONTINUE;
    }
    if (FAILED(
            pad.device->SetCooperativeLevel(GetMainWindow(), DISCL_EXCLUSIVE | DISCL_FOREGROUND))) {
        // A failed cooperative level is only logged, and the pad is still kept.
        LogWrite("ジョイパッドデバイスの協調レベルの設定に失敗しました\n");
    }
    if (!SetUpAxes(pad.device)) {
        ReleasePad(pad);
        return DIENUM_CONTINUE;
    }
    if (s.effectsOff != 1) CreatePadEffects(pad);
    pad.vibrationRequested = 0;
    // Vibration power starts at 10000, above the 5000 that RefreshForceFeedbackState needs to play
    // the sine.
    pad.vibrationPower = 10000;
    pad.constantPlaying = 0;
    pad.periodicPlaying = 0;
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!NotificationAccepted(pad.device->SetEventNotification(event))) {
        LogWrite("ジョイパッドイベントのセットアップが失敗しました\n");
        // The event is stored first, so ReleasePad closes it.
        pad.event = event;
        ReleasePad(pad);
        return DIENUM_CONTINUE;
    }
    pad.device->Acquire();
    pad.event = event;
    std::memset(&pad.state, 0, sizeof pad.state);
    ++s.padCount;
    LogWrite("ジョイパッドの追加は正常に終了しました\n");
    return s.padCount >= kMaxPads ? DIENUM_STOP : DIENUM_CONTINUE;
}

}  // namespace

int ReleaseAllPads() {
    InputSystemState& s = In();
    if (!Started()) return -1;
    for (int i = 0; i < s.padCount && i < kMaxPads; ++i)
        ReleasePad(s.pads[i]);
    s.padCount = 0;
    return 0;
}

int RefreshPadState(int padIndex) {
    // The index is checked before the mode. When input has not started, the call returns 0.
    if (padIndex < 0 || padIndex >= kMaxPads) return -1;
    PadRecord& pad = In().pads[padIndex];
    if (WinmmMode()) return RefreshWinmmPad(pad, padIndex);
    if (!DirectInputMode()) return 0;
    return RefreshDirectInputPad(pad);
}

int ReacquireInputDevices() {
    InputSystemState& s = In();
    if (!DirectInputMode()) return 0;
    // With the window active, pads get exclusive foreground access; otherwise they get
    // non-exclusive background access. DirectInput refuses a level change on an acquired device,
    // hence the Unacquire first.
    DWORD level = IsWindowActive() ? (DISCL_EXCLUSIVE | DISCL_FOREGROUND)
                                   : (DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    for (int i = 0; i < s.padCount && i < kMaxPads; ++i) {
        IDirectInputDevice7A* device = s.pads[i].device;
        if (!device) continue;
        device->Unacquire();
        device->SetCooperativeLevel(GetMainWindow(), level);
        device->Acquire();
    }
    // The keyboard keeps its fixed level and is only re-acquired.
    if (s.keyboard) {
        s.keyboard->Unacquire();
        s.keyboard->Acquire();
    }
    return 0;
}

int RefreshForceFeedbackState() {
    InputSystemState& s = In();
    if (!DirectInputMode()) return 0;
    bool active = IsWindowActive();
    for (int i = 0; i < s.padCount && i < kMaxPads; ++i) {
        PadRecord& pad = s.pads[i];
        if (!pad.device) continue;
        // While active, the constant force follows `vibrationRequested`, and the sine plays only
        // when a request is active with power above 5000. For example, the default power 10000
        // plays both.
        if (active) {
            MatchEffect(pad.constantEffect, pad.vibrationRequested, &pad.constantPlaying);
            int periodic = pad.vibrationRequested == 1 && pad.vibrationPower > 5000;
            MatchEffect(pad.periodicEffect, periodic, &pad.periodicPlaying);
        } else {
            MatchEffect(pad.constantEffect, 0, &pad.constantPlaying);
            MatchEffect(pad.periodicEffect, 0, &pad.periodicPlaying);
            pad.constantPlaying = 0;
            pad.periodicPlaying = 0;
        }
    }
    return 0;
}

int CancelPadRumble(int padNumber) {
    InputSystemState& s = In();
    // Pad numbers start at 1, and the key bit is stripped. For example, 0x1002 gives index 1.
    int index = (padNumber & ~kInputWithKeys) - 1;
    if (index < 0 || index >= s.padCount || index >= kMaxPads) return 0;
    PadRecord& pad = s.pads[index];
    // Only a pad with an active request and a constant effect is changed. Its power returns to the
    // default before the effects are matched.
    if (!pad.device || !pad.constantEffect || pad.vibrationRequested != 1) return 0;
    pad.vibrationRequested = 0;
    pad.vibrationPower = 10000;
    RefreshForceFeedbackState();
    return 0;
}

int ProcessForceFeedbackTimers() {
    InputSystemState& s = In();
    if (!DirectInputMode()) return 0;
    DWORD now = static_cast<DWORD>(GetMilliCount());
    for (int i = 0; i < s.padCount && i < kMaxPads; ++i) {
        PadRecord& pad = s.pads[i];
        // A negative time limit means the vibration never times out.
        if (pad.vibrationRequested != 1 || !pad.device || pad.vibrationTimeLimit < 0) continue;
        if (pad.vibrationLastTime == now) continue;
        // If the clock went backwards, the last time is moved to now, so this step adds nothing.
        if (now < pad.vibrationLastTime) pad.vibrationLastTime = now;
        pad.vibrationElapsed += static_cast<int>(now - pad.vibrationLastTime);
        pad.vibrationLastTime = now;
        // The limit is checked against the summed elapsed time. The pad is cancelled by its
        // 1-based number.
        if (pad.vibrationElapsed >= pad.vibrationTimeLimit) CancelPadRumble(i + 1);
    }
    // The effects are matched for every pad on every pass, which also stops them while the window
    // is inactive.
    RefreshForceFeedbackState();
    return 0;
}
