// The main window: its creation and end, its window procedure, the per-frame message
// processing, and the window-related settings and queries.
#pragma once

#include "platform/win32/win32.h"

// ---- Creation and end ----

// 0, or -1 when a second copy of the program is refused or the window cannot be made
// (the quit flag is then set).
int CreateMainWindow();
// Gives back what the window changed, closes it and waits until it is destroyed. 0.
int EndWindow();
// The end of the shut-down: the class goes, and windows of it still found are destroyed
// (a bounded number of tries).
int UnregisterMainWindowClass();
int DestroyRemainingMainWindows();

// ---- Messages ----

LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// One pass of the message processing without the engine call lock: 0, or -1 once the
// program must end. While the window is inactive it does not return until it is active
// again, the program must end or the engine has posted a close.
int PumpWindowMessages();
// The per-frame call: the same pass under the engine call lock.
int ProcessWindowMessages();
// Runs passes while the window is inactive or minimised.
void WaitWhileInactive();
// 0, or -1 when the program is being closed because the screen cannot be restored.
int HandleActivation(WPARAM wParam);

// ---- Settings ----

int ChangeWindowMode(int flag);
int StoreWindowModeFlag(int flag);
int SetWindowScale(double x, double y);
int SetWindowTitle(const char* title);
int SetMainWindowIcon(int iconId);
int SetLogFileOutput(int flag);

// ---- Queries ----

int IsQuitRequested();
int IsWindowDestroyed();
int IsWindowActive();
HWND GetMainWindow();
int IsWindowMode();
int IsRunWhileInactive();
int IsWindowClosePosted();
int GetDesktopMode(int* width, int* height, int* colourBits);
double GetWindowScale(double* x, double* y);
int GetClientScreenRect(RECT* rect);

// ---- Window work ----

// Re-applies the style, size and position of the window for the current mode and scale.
int ApplyWindowStyle();
// Resizes and moves the window around its client area.
int FitMainWindow();

// ---- Shared between the window's own files ----

// The style row of the settings, with the extra bits of window mode.
void WindowModeStyle(LONG* style, DWORD* exStyle);
void FullScreenStyle(LONG* style, DWORD* exStyle);
// The client size of window mode: the client-size setting, or the screen size times the
// window scale, each truncated toward zero.
void WindowModeClientSize(int* width, int* height);
