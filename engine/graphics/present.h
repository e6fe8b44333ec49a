// Presentation of the back screen in the main window, the vertical-blank timing, the sub back
// buffer of full-screen redraws, and the device's dialog-box mode. In hardware mode the swap
// chain presents (paced by its presentation interval); in software mode the screen image goes
// through GDI after a paced wait for the vertical blank.
#pragma once

#include "platform/win32/win32_types.h"

int PresentScreen();
// 0, or -1 when the engine is not initialised, is quitting, or the present fails.
int PresentScreenRect(const RECT* part);
int PresentScreenViaSubBuffer();
int UseSubBackBuffer();
// While the front screen is the draw target it is shown every 32 ms: selecting it starts
// this window timer on the main window, and each tick presents and starts the next one.
inline constexpr UINT_PTR kFrontScreenRefreshTimer = 0x7FFF;
int StartFrontScreenRefresh();
void FrontScreenRefreshTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
int MeasureVBlankPeriod();
void WaitForVBlankPaced();
int SetDialogBoxModeForMenu(const void* menu);
int SetDeviceDialogBoxMode(int flag);
struct BaseImage;
// Reads a rectangle of a draw target (-1: the current one; a value that is no live graph: the
// screen) into a view image until UnlockDrawScreenBuffer: 0, or -1 for a rectangle outside
// that target, a graph of several textures, or a failed copy.
int LockDrawScreenBuffer(const RECT* rect, BaseImage* out, int target);
int UnlockDrawScreenBuffer();

// The rectangles of a present: the part of the back screen shown and where it goes.
struct PresentRects {
    RECT source;
    RECT destination;
    bool smallScreen;  // the 320 x 240 case
};
PresentRects ComputePresentRects();
