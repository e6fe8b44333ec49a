// The screen mode: the size and colour depth of the back screen the game draws into, the
// refresh rate asked for in full screen, the 320 x 240 handling, the vertical-blank wait
// setting, and the display-mode list of the display driver. A change of mode while the
// engine runs restarts the graphics core (graphics_system.h).
#pragma once

// The screen mode and the graphics core's mode flags; one instance, ScreenMode.
struct ScreenModeState {
    int width;   // 0 until set
    int height;  // 0 until set
    int colourBits;
    int refreshRate;  // 0: the display's default
    int initialised;  // 1 while the graphics core is started
    int hardware;     // HardwareFlag: 1 when the Direct3D 9 device draws
    int softwareOnly;
    int emulation320;  // a full-screen 320 x 240 request run as 640 x 480
    int doubledSmall;  // a 320 x 240 display mode could not be set; 640 x 480 shown
    int vsyncOff;
    int vsyncOffRequest;  // the request made before the engine started
    // 1 while a full-screen display mode that the engine set is on the display.
    int displayChangedByEngine;
};
extern ScreenModeState ScreenMode;

// One entry of the display-mode list.
struct DisplayModeRecord {
    int width;
    int height;
    int colourBits;
    int refreshRate;
};

// -1 for a bad size or depth; before start-up stores the mode; afterwards 0 when the mode in
// force is the one asked for, -2 when the restart fell back to 640 x 480 x 16, else -1.
int SetScreenMode(int width, int height, int colourBits, int refreshRate);
// Always 0 (an impossible mode ends the program); -1 in a value keeps the current one.
int ApplyScreenMode(int width, int height, int colourBits, int windowModeChange, int refreshRate);
// 320 x 240 while the emulation or doubled flag is set, else the screen size.
int GetScreenModeSize(int* width, int* height, int* colourBits);
// The screen size; 640 for a width of 0 and 480 for a height of 0.
int GetScreenSizeOrDefault(int* width, int* height);
// 1 when the engine's window-mode flag is 0.
int IsFullScreenMode();
int SetVSyncWait(int flag);
int GetVSyncWait();
int SetDoubledSmallScreenFlag(int flag);

// The display-mode list: built on first use, freed with the device layer.
int EnumerateDisplayModes(int* count, DisplayModeRecord** records);
int GetDisplayModeCount();
// Copies entry index into out (all four -1 outside the list); returns out.
DisplayModeRecord* GetDisplayModeEntry(DisplayModeRecord* out, int index);
int IsDisplayModeAvailable(int width, int height, int colourBits);
void FreeDisplayModeList();
// Sets the screen's display mode for software drawing or the 320 x 240 emulation: 0 or -1.
int SetFullScreenDisplayMode();
// Puts the desktop's display mode back when the engine changed it.
void RestoreDesktopDisplayMode();
// 1 while a full-screen mode that the engine set is on the display.
int IsDisplayChangedByEngine();

// The full-screen mode search of the engine's start-up: without a display mode of the screen
// size the engine switches to window mode, except for a 320 x 240 screen, which runs as
// 640 x 480 doubled.
int SettleFullScreenMode();
