// DirectInput 7 and 8 of the platform interface: the input object, keyboard, mouse and
// joystick devices over the host's devices, and force-feedback effects over the host's
// rumble. Objects are made through CoCreateInstance with CLSID_DirectInput (serving the
// version 7 interfaces) or CLSID_DirectInput8; both need Initialize first.
//
// Only what the engine calls is here. A device reads its host device when asked
// (GetDeviceState); the notification event it is given is kept but never set, so readers
// fall back on their own pacing.
#pragma once

#include "platform/win32/com.h"
#include "platform/win32/win32_types.h"

inline constexpr HRESULT DI_OK = S_OK;
inline constexpr HRESULT DI_NOEFFECT = S_FALSE;
inline constexpr HRESULT DI_POLLEDDEVICE = 2;
inline constexpr HRESULT DIERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DIERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015u);
inline constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
inline constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
inline constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AAu);
inline constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005u);
inline constexpr HRESULT DIERR_DEVICENOTREG = REGDB_E_CLASSNOTREG;
inline constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = static_cast<HRESULT>(0x8007047Eu);

// Class, interface, device and effect ids.
extern const CLSID CLSID_DirectInput;
extern const CLSID CLSID_DirectInput8;
extern const IID IID_IDirectInput7A;
extern const IID IID_IDirectInput8A;
extern const IID IID_IDirectInputDevice7A;
extern const IID IID_IDirectInputDevice8A;
extern const GUID GUID_SysMouse;
extern const GUID GUID_SysKeyboard;
extern const GUID GUID_Sine;
extern const GUID GUID_ConstantForce;
// Device properties (SetProperty).
extern const GUID DIPROP_BUFFERSIZE;
extern const GUID DIPROP_RANGE;
extern const GUID DIPROP_DEADZONE;

// Device kinds and enumeration.
inline constexpr DWORD DIDEVTYPE_JOYSTICK = 4;    // version 7 device type
inline constexpr DWORD DI8DEVCLASS_GAMECTRL = 4;  // version 8 device class
inline constexpr DWORD DIEDFL_ATTACHEDONLY = 0x1;
inline constexpr BOOL DIENUM_STOP = 0;
inline constexpr BOOL DIENUM_CONTINUE = 1;

// Cooperative levels.
inline constexpr DWORD DISCL_EXCLUSIVE = 0x1;
inline constexpr DWORD DISCL_NONEXCLUSIVE = 0x2;
inline constexpr DWORD DISCL_FOREGROUND = 0x4;
inline constexpr DWORD DISCL_BACKGROUND = 0x8;

// Property addressing.
inline constexpr DWORD DIPH_DEVICE = 0;
inline constexpr DWORD DIPH_BYOFFSET = 1;

struct DIPROPHEADER {
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj;
    DWORD dwHow;
};
struct DIPROPDWORD {
    DIPROPHEADER diph;
    DWORD dwData;
};
struct DIPROPRANGE {
    DIPROPHEADER diph;
    LONG lMin;
    LONG lMax;
};

// Data formats: the stand-in tells them apart by the size of the state they describe.
struct DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwObjSize;
    DWORD dwFlags;
    DWORD dwDataSize;
    DWORD dwNumObjs;
    const void* rgodf;
};
extern const DIDATAFORMAT c_dfDIKeyboard;  // 256 key bytes
extern const DIDATAFORMAT c_dfDIMouse2;    // DIMOUSESTATE2
extern const DIDATAFORMAT c_dfDIJoystick;  // DIJOYSTATE

// A joystick's state: axes in the range set through DIPROP_RANGE (0-65535 until then),
// point-of-view hats in hundredths of a degree (0xFFFFFFFF centred), bit 7 of a button
// byte set while it is down.
struct DIJOYSTATE {
    LONG lX, lY, lZ;
    LONG lRx, lRy, lRz;
    LONG rglSlider[2];
    DWORD rgdwPOV[4];
    BYTE rgbButtons[32];
};
// Offsets of the axes in DIJOYSTATE, as properties and effects address them.
inline constexpr DWORD DIJOFS_X = 0;
inline constexpr DWORD DIJOFS_Y = 4;
inline constexpr DWORD DIJOFS_Z = 8;
inline constexpr DWORD DIJOFS_RX = 12;
inline constexpr DWORD DIJOFS_RY = 16;
inline constexpr DWORD DIJOFS_RZ = 20;

// The mouse's motion since the last read and its eight buttons.
struct DIMOUSESTATE2 {
    LONG lX, lY, lZ;
    BYTE rgbButtons[8];
};

struct DIDEVICEINSTANCEA {
    DWORD dwSize;
    GUID guidInstance;
    GUID guidProduct;
    DWORD dwDevType;
    CHAR tszInstanceName[260];
    CHAR tszProductName[260];
    GUID guidFFDriver;
    WORD wUsagePage;
    WORD wUsage;
};
using LPDIENUMDEVICESCALLBACKA = BOOL(CALLBACK*)(const DIDEVICEINSTANCEA* instance, LPVOID context);

// Force feedback.
inline constexpr DWORD DIEFF_OBJECTOFFSETS = 0x02;
inline constexpr DWORD DIEFF_CARTESIAN = 0x10;
inline constexpr DWORD DIEFF_POLAR = 0x20;
inline constexpr DWORD DI_FFNOMINALMAX = 10000;
inline constexpr DWORD DIEB_NOTRIGGER = 0xFFFFFFFFu;

struct DIENVELOPE {
    DWORD dwSize;
    DWORD dwAttackLevel;
    DWORD dwAttackTime;  // microseconds
    DWORD dwFadeLevel;
    DWORD dwFadeTime;
};
struct DIPERIODIC {
    DWORD dwMagnitude;
    LONG lOffset;
    DWORD dwPhase;
    DWORD dwPeriod;  // microseconds
};
struct DICONSTANTFORCE {
    LONG lMagnitude;
};
struct DIEFFECT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwDuration;  // microseconds; 0xFFFFFFFF endless
    DWORD dwSamplePeriod;
    DWORD dwGain;
    DWORD dwTriggerButton;
    DWORD dwTriggerRepeatInterval;
    DWORD cAxes;
    DWORD* rgdwAxes;
    LONG* rglDirection;
    DIENVELOPE* lpEnvelope;
    DWORD cbTypeSpecificParams;
    void* lpvTypeSpecificParams;
    DWORD dwStartDelay;
};

struct IDirectInputEffect : IUnknown {
    // Plays the effect (iterations 0xFFFFFFFF: endless) on the pad's motors.
    virtual HRESULT Start(DWORD iterations, DWORD flags) = 0;
    virtual HRESULT Stop() = 0;
};

// One device. The version 8 interface adds nothing that the engine calls.
struct IDirectInputDevice7A : IUnknown {
    virtual HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info) = 0;
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT SetProperty(REFGUID property, const DIPROPHEADER* header) = 0;
    virtual HRESULT SetEventNotification(HANDLE event) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    virtual HRESULT Poll() = 0;
    virtual HRESULT GetDeviceState(DWORD size, LPVOID data) = 0;
    virtual HRESULT CreateEffect(REFGUID kind, const DIEFFECT* effect, IDirectInputEffect** created,
                                 LPUNKNOWN outer) = 0;
};
struct IDirectInputDevice8A : IDirectInputDevice7A {};

struct IDirectInput7A : IUnknown {
    virtual HRESULT Initialize(HINSTANCE instance, DWORD version) = 0;
    virtual HRESULT EnumDevices(DWORD type, LPDIENUMDEVICESCALLBACKA callback, LPVOID context,
                                DWORD flags) = 0;
    virtual HRESULT CreateDeviceEx(REFGUID device, REFIID iid, LPVOID* created,
                                   LPUNKNOWN outer) = 0;
};
struct IDirectInput8A : IUnknown {
    virtual HRESULT Initialize(HINSTANCE instance, DWORD version) = 0;
    virtual HRESULT EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKA callback,
                                LPVOID context, DWORD flags) = 0;
    virtual HRESULT CreateDevice(REFGUID device, IDirectInputDevice8A** created,
                                 LPUNKNOWN outer) = 0;
};

// The makers behind CoCreateInstance of CLSID_DirectInput (version 7 interfaces) and
// CLSID_DirectInput8.
HRESULT CreateDirectInput7Object(REFIID iid, void** object);
HRESULT CreateDirectInput8Object(REFIID iid, void** object);
// Objects and devices not yet released (tests check that everything made is let go).
int LiveDirectInputObjects();
