// The media control interface of the platform interface (winmm), as far as MIDI playback
// needs it: a sequencer device opened on a file, played with a notification at its end,
// stopped and closed. The stand-in has no synthesiser: a device plays silently and ends
// only when a test says so (FinishMciPlayback), which posts MM_MCINOTIFY to the window
// given with the play.
#pragma once

#include "platform/win32/win32_types.h"

using MCIDEVICEID = UINT;
using MCIERROR = DWORD;

inline constexpr UINT MCI_OPEN = 0x0803;
inline constexpr UINT MCI_CLOSE = 0x0804;
inline constexpr UINT MCI_PLAY = 0x0806;
inline constexpr UINT MCI_STOP = 0x0808;
inline constexpr DWORD MCI_NOTIFY = 0x00000001;
inline constexpr DWORD MCI_FROM = 0x00000004;
inline constexpr DWORD MCI_OPEN_TYPE = 0x00002000;
inline constexpr DWORD MCI_OPEN_ELEMENT = 0x00000200;
inline constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 0x0001;
inline constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = 257;
inline constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = 261;
inline constexpr MCIERROR MCIERR_FILE_NOT_FOUND = 275;

struct MCI_OPEN_PARMSA {
    DWORD_PTR dwCallback;
    MCIDEVICEID wDeviceID;
    LPCSTR lpstrDeviceType;
    LPCSTR lpstrElementName;
    LPCSTR lpstrAlias;
};

struct MCI_PLAY_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwFrom;
    DWORD dwTo;
};

struct MCI_GENERIC_PARMS {
    DWORD_PTR dwCallback;
};

MCIERROR WINAPI mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags,
                                DWORD_PTR parameters);

// Test controls: the devices open now, whether one plays, and the end of its playback.
int MciOpenDeviceCount();
bool MciDevicePlaying(MCIDEVICEID device);
void FinishMciPlayback(MCIDEVICEID device);
void ResetMciStandIn();
