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
// again, the program must end, the engine has posted a close or a close request waits for
// the caller (IsWindowCloseRequested).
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
// Turns desktop composition on (1) or off (0) when that differs from the state the engine
// left it in; without the composition switch of the desktop nothing changes.
int EnableDesktopComposition(int flag);
// Attaches (1) or detaches (0) the menu bar of a window that has a menu.
int SetMenuBarShown(int flag);
// 1: a request to close the window (its close button, the system's close) no longer
// destroys it while the engine runs, and the caller takes it with TakeWindowCloseRequest.
// Kept across starts, like the other settings made before one. 0.
int SetCloseDoesNotDestroy(int flag);

// ---- Queries ----

int IsQuitRequested();
// 1 when the last StartEngine ended because another copy of the program runs and a second
// is not allowed: a start refused on purpose, not one that failed.
int IsSecondCopyRefused();
int IsWindowDestroyed();
int IsWindowActive();
HWND GetMainWindow();
int IsWindowMode();
int IsRunWhileInactive();
int IsWindowClosePosted();
// 1 while a request to close the window that close-does-not-destroy left to the caller
// waits to be taken. The message passes that wait for the window's activation end on it, as
// they do when the program is to end: the caller must see the request.
int IsWindowCloseRequested();
// IsWindowCloseRequested, and the request is taken: the next call gives 0 until another
// arrives.
int TakeWindowCloseRequest();
// 1 when the system report found MMX.
int HasMmx();
// 1 while the engine drives a window that the caller made instead of its own.
int DrivesCallerWindow();
int GetDesktopMode(int* width, int* height, int* colourBits);
double GetWindowScale(double* x, double* y);
int GetClientScreenRect(RECT* rect);

// ---- Window work ----

// Re-applies the style, size and position of the window for the current mode and scale.
int ApplyWindowStyle();
// Resizes and moves the window around its client area.
int FitMainWindow();
// In full screen with a menu: the menu bar shows while the mouse is near the top.
int UpdateMenuBarAutoShow();

// ---- Menu bar and mouse cursor ----

// 1 when the window has a menu that is to be seen now: in window mode, when always shown,
// or (full screen) while the mouse is near the top; never once the user hid it.
int IsMenuBarWanted();
// 1 or 0 becomes the wish to see the cursor; -1 only applies the wish again. The cursor
// shows when wished or while the menu bar is wanted.
int ShowMouseCursor(int flag);
// A menu command: the menu callbacks, and the id joins the chosen items. -1 without menu.
int HandleMenuCommand(int id);
// The end of the menu: the bar detached, the menu destroyed, the menu state cleared.
int EndMenuBar();

// ---- Shared between the window's own files ----

// The style row of the settings, with the extra bits of window mode.
void WindowModeStyle(LONG* style, DWORD* exStyle);
void FullScreenStyle(LONG* style, DWORD* exStyle);
// The client size of window mode: the client-size setting, or the screen size times the
// window scale, each truncated toward zero.
void WindowModeClientSize(int* width, int* height);
