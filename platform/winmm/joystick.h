// The joystick calls of the platform interface (winmm): up to 16 joysticks by id, each the
// host's pad in the slot of that number.
#pragma once

#include "platform/win32/time.h"
#include "platform/win32/win32_types.h"

inline constexpr MMRESULT JOYERR_NOERROR = 0;
inline constexpr MMRESULT JOYERR_PARMS = 165;
inline constexpr MMRESULT JOYERR_UNPLUGGED = 167;

// Capability flags.
inline constexpr UINT JOYCAPS_HASZ = 0x01;
inline constexpr UINT JOYCAPS_HASR = 0x02;
inline constexpr UINT JOYCAPS_HASU = 0x04;
inline constexpr UINT JOYCAPS_HASV = 0x08;
inline constexpr UINT JOYCAPS_HASPOV = 0x10;

// What joyGetPosEx fills.
inline constexpr DWORD JOY_RETURNALL = 0xFF;
inline constexpr DWORD JOY_POVCENTERED = 0xFFFF;

struct JOYCAPSA {
    WORD wMid;
    WORD wPid;
    CHAR szPname[32];
    UINT wXmin, wXmax, wYmin, wYmax, wZmin, wZmax;
    UINT wNumButtons;
    UINT wPeriodMin, wPeriodMax;
    UINT wRmin, wRmax, wUmin, wUmax, wVmin, wVmax;
    UINT wCaps;
    UINT wMaxAxes;
    UINT wNumAxes;
    UINT wMaxButtons;
    CHAR szRegKey[32];
    CHAR szOEMVxD[260];
};

// Positions run from 0 to 65535 with the centre at 32767 or 32768; bit i of dwButtons is
// button i; dwPOV is hundredths of a degree or JOY_POVCENTERED.
struct JOYINFOEX {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwXpos, dwYpos, dwZpos, dwRpos, dwUpos, dwVpos;
    DWORD dwButtons;
    DWORD dwButtonNumber;
    DWORD dwPOV;
    DWORD dwReserved1;
    DWORD dwReserved2;
};

// JOYERR_PARMS for an id of 16 or more or a wrong size; JOYERR_UNPLUGGED for an empty slot.
MMRESULT WINAPI joyGetDevCapsA(UINT_PTR id, JOYCAPSA* caps, UINT size);
MMRESULT WINAPI joyGetPosEx(UINT id, JOYINFOEX* info);
