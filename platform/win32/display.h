// The display of the platform interface: screen metrics, the screen's device context
// and its capabilities, display modes, and system parameters. The desktop is the
// host's; it has one display mode, 32 bits per pixel unless a test says otherwise.
#pragma once

#include "platform/win32/win32_types.h"

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CMONITORS = 80;
int GetSystemMetrics(int index);

inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int VREFRESH = 116;
// GetDC (null) is the screen's context; a window's context draws into that window (the
// DIB copies of platform/gdi/window_dib.h).
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
int GetDeviceCaps(HDC dc, int index);

inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
HGDIOBJ GetStockObject(int object);

inline constexpr DWORD DM_BITSPERPEL = 0x00040000;
inline constexpr DWORD DM_PELSWIDTH = 0x00080000;
inline constexpr DWORD DM_PELSHEIGHT = 0x00100000;
inline constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;
inline constexpr DWORD ENUM_CURRENT_SETTINGS = 0xFFFFFFFFu;
inline constexpr DWORD CDS_FULLSCREEN = 0x00000004;
inline constexpr DWORD CDS_TEST = 0x00000002;
inline constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
inline constexpr LONG DISP_CHANGE_FAILED = -1;
inline constexpr LONG DISP_CHANGE_BADMODE = -2;

// The fields of the display-mode record that callers read or fill.
struct DEVMODEA {
    char dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
};

// Mode 0 (and ENUM_CURRENT_SETTINGS) is the desktop; later indices fail.
BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeIndex, DEVMODEA* mode);
// Null puts the desktop mode back; a mode equal to the desktop's succeeds; any other
// mode is refused, as on a display that offers only its own mode.
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags);

inline constexpr UINT SPI_GETSCREENSAVEACTIVE = 0x0010;
inline constexpr UINT SPI_SETSCREENSAVEACTIVE = 0x0011;
inline constexpr UINT SPI_GETFOREGROUNDLOCKTIMEOUT = 0x2000;
inline constexpr UINT SPI_SETFOREGROUNDLOCKTIMEOUT = 0x2001;
inline constexpr UINT SPIF_UPDATEINIFILE = 0x0001;
inline constexpr UINT SPIF_SENDCHANGE = 0x0002;
// Only the screen-saver switch and the foreground-lock time-out (milliseconds; its setter
// carries the value in the pointer itself, its getter writes a DWORD) are kept, per process;
// nothing leaves the stand-in. Setting the time-out is recorded with its value.
BOOL SystemParametersInfoA(UINT action, UINT param, void* value, UINT winIni);
// Stand-in only: the foreground-lock time-out back to its default of 200000 ms.
void ResetForegroundLockTimeout();
