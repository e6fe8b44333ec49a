// Steps of the engine's start-up and shut-down whose subsystems are not built yet, and the
// few settings calls that the game's start-up makes on them.
//
// Each is a stand-in with its final name and the signature the callers use: it notes itself
// through the platform's pending-step trace point (platform/win32/pending_step.h), so the
// order of the sequences can be checked on the headless host's call record; a start step
// fails when a test asks the host to fail it, and everything else reports success. The subsystem
// that builds the real call deletes its stand-in here and declares the call in its own
// header (and brings tests/engine/core/startup_test.cpp's expected order up to date).
#pragma once

#include "platform/win32/win32_types.h"

// Main window extras and archive settings.
int ForceWindowForeground();
int ChangeArchiveExtension(const char* extension);
// The menu's items as the window meets them: recorded at window creation, read by id.
int CollectMenuItems(HMENU menu);
int GetMenuItemText(int id, char* text);  // text holds 128 bytes; -1 for no such item

// Graphics and the model layer.
int SettleFullScreenMode();  // the full-screen mode search of the start-up
int SetScreenMode(int width, int height, int colourBits, int refreshRate);
// 1 while a full-screen mode that the engine set is on the display.
int IsDisplayChangedByEngine();
// The screen size asked for (640 x 480 until a mode is set).
int GetScreenSize(int* width, int* height);
int InstallGraphRestoreCallback(void (*callback)(void));
int StartGraphicsSystem();
int ShutdownGraphicsSystem();
int InitModelSystem();
int TerminateModelSystem();

// Presentation (game framework's stand-in until the graphics core's own returns): shows
// nothing and waits one frame of 60 per second, so scene loops keep the frame rate. 0.
int PresentScreen();
