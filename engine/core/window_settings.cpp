// Window mode, window scale, window fitting and the engine's small settings and queries.
#include <algorithm>
#include <cstdio>

#include "engine/core/log.h"
#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "engine/core/window_services.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/screen_mode.h"

namespace {

WindowRuntime& Run() {
    return gSystemState.run.window;
}

// True when any mode listed by EnumDisplaySettingsA has exactly the screen's width and height;
// colour depth and refresh rate are not compared, and the loop ends at the first index the call
// rejects.
bool HasDisplayModeOfScreenSize() {
    int width, height;
    GetScreenSizeOrDefault(&width, &height);
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode); ++i) {
        if (static_cast<int>(mode.dmPelsWidth) == width &&
            static_cast<int>(mode.dmPelsHeight) == height) {
            return true;
        }
    }
    return false;
}

// Waits for the display to report the new mode. A switch to the mode the display has
// already sends no report, so the wait gives up after a second; it sleeps between passes,
// so that the second passes on any clock.
void WaitForDisplayChange() {
    ULONGLONG start = GetTickCount64();
    // Ends on the first of three events: PumpWindowMessages returns nonzero, displayChanged is
    // set, or 1000 ms have passed. GetTickCount64 is used so that the subtraction cannot wrap.
    while (PumpWindowMessages() == 0 && !Run().displayChanged && GetTickCount64() - start < 1000) {
        Sleep(1);
    }
}

// Applies the window-mode styles, then sizes the frame around the wanted client area. The window
// is centred on the primary screen unless a fixed position is set.
void PlaceWindowModeWindow() {
    WindowRuntime& w = Run();
    const SystemSettings& s = gSystemState.settings;
    LONG style;
    DWORD exStyle;
    WindowModeStyle(&style, &exStyle);
    SetWindowLongA(w.mainWindow, GWL_EXSTYLE, static_cast<LONG>(exStyle));
    SetWindowLongA(w.mainWindow, GWL_STYLE, style);
    int width, height;
    // With a fixed scale and no client size set, the client size the window already has is kept;
    // otherwise WindowModeClientSize supplies it.
    if (!s.clientSizeSet && s.fixedScale) {
        RECT client;
        GetClientRect(w.mainWindow, &client);
        width = client.right;
        height = client.bottom;
    } else {
        WindowModeClientSize(&width, &height);
    }
    RECT rect{0, 0, width, height};
    // Grows the rect by the frame, so rect.left and rect.top turn negative by the border and
    // caption widths. For example, rect.left -8 with x -20 puts the client corner at -12, so x
    // becomes 0; x -5 is kept, since its client corner is at 3.
    AdjustWindowRectEx(&rect, static_cast<DWORD>(style), FALSE, exStyle);
    int windowWidth = rect.right - rect.left;
    int windowHeight = rect.bottom - rect.top;
    int x = (GetSystemMetrics(SM_CXSCREEN) - windowWidth) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - windowHeight) / 2;
    if (s.fixedPositionSet) {
        x = s.fixedPositionX;
        y = s.fixedPositionY;
    }
    // The client area's corner must stay on the desktop.
    if (x - rect.left < 0) x = 0;
    if (y - rect.top < 0) y = 0;
    // HWND_NOTOPMOST undoes the topmost placement that full screen gives the window.
    SetWindowPos(w.mainWindow, HWND_NOTOPMOST, x, y, windowWidth, windowHeight, 0);
    ShowMouseCursor(1);
}

void PlaceFullScreenWindow() {
    WindowRuntime& w = Run();
    LONG style;
    DWORD exStyle;
    FullScreenStyle(&style, &exStyle);
    SetWindowLongA(w.mainWindow, GWL_EXSTYLE, static_cast<LONG>(exStyle));
    SetWindowLongA(w.mainWindow, GWL_STYLE, style);
    int width, height;
    GetScreenSizeOrDefault(&width, &height);
    ShowWindow(w.mainWindow, SW_SHOW);
    UpdateWindow(w.mainWindow);
    // The window covers the game's screen size from the origin, topmost, and is shown before it is
    // moved.
    SetWindowPos(w.mainWindow, HWND_TOPMOST, 0, 0, width, height, SWP_NOREDRAW);
    ShowMouseCursor(0);
}

}  // namespace

// The flag is normalised to 0 or 1, and asking for the current mode returns 0 at once. Without a
// main window, or while driving the caller's window, only the flag is stored. Otherwise the result
// is ApplyScreenMode's.
int ChangeWindowMode(int flag) {
    WindowRuntime& w = Run();
    LogWrite("ChangeWindowMode実行 \n");
    flag = flag ? 1 : 0;
    if (flag == gSystemState.settings.windowMode) return 0;
    if (!flag && w.mainWindow) {
        // Full screen runs a 320 x 240 screen as 640 x 480 shown doubled, even where the
        // display has no mode of that size (unless drawing is kept to software).
        int width, height;
        GetScreenSizeOrDefault(&width, &height);
        bool small = width == 320 && height == 240;
        // For example, an 800 x 600 screen with no such display mode returns -1 here. A 320 x 240
        // screen with no such mode continues only while hardware drawing is requested, and is then
        // emulated.
        if (!HasDisplayModeOfScreenSize() && !(small && IsHardwareDrawingRequested())) return -1;
        if (small) {
            ScreenMode.emulation320 = 1;
            ScreenMode.width = 640;
            ScreenMode.height = 480;
        }
    }
    // Cleared before the switch so that WaitForDisplayChange reacts only to the report of this
    // change.
    w.displayChanged = 0;
    StoreWindowModeFlag(flag);
    if (!w.mainWindow || DrivesCallerWindow()) return 0;
    // Set for the restyle, the mode switch and the wait, and cleared only once the wait is over.
    w.modeChangeInProgress = 1;
    ApplyWindowStyle();
    // The screen as the game sees it (320 x 240 while emulated) goes to the graphics core,
    // which turns it into the mode of the new window mode.
    int width, height, colourBits;
    GetScreenModeSize(&width, &height, &colourBits);
    int result = ApplyScreenMode(width, height, colourBits, 1, ScreenMode.refreshRate);
    WaitForDisplayChange();
    w.modeChangeInProgress = 0;
    if (!flag) w.menuDialogCount = 0;
    return result;
}

// Stores the flag and shows or hides the menu bar; the window itself is not restyled here.
int StoreWindowModeFlag(int flag) {
    gSystemState.settings.windowMode = flag ? 1 : 0;
    LogWrite(flag ? "ウインドウモードフラグが立てられました\n"
                  : "ウインドウモードフラグが倒されました\n");
    // The menu bar belongs to window mode; full screen brings it down only on demand.
    SetMenuBarShown(flag);
    return 0;
}

// A y of zero or less takes x's value, and each scale still not above zero becomes 1.0. (2, 0)
// becomes 2 x 2, and (-1, 0) becomes 1 x 1. The comparison runs before this repair, so (-1, 0)
// still clears fixedScale.
int SetWindowScale(double x, double y) {
    SystemSettings& s = gSystemState.settings;
    if (y <= 0) y = x;
    if (x == s.windowScaleX && y == s.windowScaleY) return 0;
    s.windowScaleX = x > 0 ? x : 1.0;
    s.windowScaleY = y > 0 ? y : 1.0;
    s.fixedScale = 0;
    if (s.windowMode) ApplyWindowStyle();
    return 0;
}

int SetWindowTitle(const char* title) {
    SystemSettings& s = gSystemState.settings;
    // A null title stores an empty one; snprintf cuts a long title to the buffer and always
    // terminates it.
    std::snprintf(s.windowTitle, sizeof s.windowTitle, "%s", title ? title : "");
    if (Run().mainWindow) {
        SetWindowTextA(Run().mainWindow, s.windowTitle);
    } else {
        // Before start-up the title names the window class too.
        std::snprintf(s.windowClassName, sizeof s.windowClassName, "%s", s.windowTitle);
    }
    return 0;
}

int SetMainWindowIcon(int iconId) {
    gSystemState.settings.iconId = iconId;
    HWND window = Run().mainWindow;
    if (window) {
        // Icon id 0 loads the system's application icon. SetClassLongA sets the icon of the
        // window's class.
        HICON icon = LoadIconA(Run().instance, iconId ? MAKEINTRESOURCEA(iconId) : IDI_APPLICATION);
        SetClassLongA(window, GCL_HICON, static_cast<LONG>(reinterpret_cast<std::uintptr_t>(icon)));
    }
    return 0;
}

int SetLogFileOutput(int flag) {
    // The stored value is inverted: a nonzero flag turns the log on.
    gSystemState.settings.logOff = flag ? 0 : 1;
    return 0;
}

int EnableDesktopComposition(int flag) {
    WindowRuntime& w = Run();
    int off = flag ? 0 : 1;
    // Without DwmEnableComposition in the loaded library nothing is recorded, so a later call
    // tries again. The call's HRESULT is not checked before the state is stored.
    if (off == w.compositionOff) return 0;
    auto enable = ProcCast<HRESULT (*)(UINT)>(gSystemState.libraries.dwmapi.DwmEnableComposition);
    if (!enable) return 0;
    enable(flag ? DWM_EC_ENABLECOMPOSITION : DWM_EC_DISABLECOMPOSITION);
    w.compositionOff = off;
    return 0;
}

int SetCloseDoesNotDestroy(int flag) {
    gSystemState.settings.closeDoesNotDestroy = flag ? 1 : 0;
    return 0;
}

int IsQuitRequested() {
    return Run().quit;
}
int IsSecondCopyRefused() {
    return Run().secondCopyRefused;
}
int IsWindowDestroyed() {
    return Run().destroyed;
}
int IsWindowActive() {
    return Run().active;
}
HWND GetMainWindow() {
    return Run().mainWindow;
}
int IsWindowMode() {
    return gSystemState.settings.windowMode;
}
int IsRunWhileInactive() {
    return gSystemState.settings.runWhileInactive;
}
int IsWindowClosePosted() {
    return Run().closePosted;
}
int IsWindowCloseRequested() {
    return gSystemState.run.ending == kEndingCloseRequested ? 1 : 0;
}
// Returns 1 once per close request and resets ending to 0, so the next call returns 0 until a new
// request arrives.
int TakeWindowCloseRequest() {
    if (!IsWindowCloseRequested()) return 0;
    gSystemState.run.ending = 0;
    return 1;
}
int HasMmx() {
    return gSystemState.report.mmx ? 1 : 0;
}
int DrivesCallerWindow() {
    const SystemSettings& s = gSystemState.settings;
    return s.userWindowMode && s.userWindow ? 1 : 0;
}

int GetDesktopMode(int* width, int* height, int* colourBits) {
    const WindowRuntime& w = Run();
    int desktopWidth = w.desktopWidth;
    int desktopHeight = w.desktopHeight;
    int desktopBits = w.desktopBits;
    // Before initialisation the live desktop is read. Afterwards the values stored in the runtime
    // are returned, even if the display has since changed.
    if (!gSystemState.run.initialised) {
        desktopWidth = GetSystemMetrics(SM_CXSCREEN);
        desktopHeight = GetSystemMetrics(SM_CYSCREEN);
        HDC screen = GetDC(nullptr);
        desktopBits = GetDeviceCaps(screen, PLANES) * GetDeviceCaps(screen, BITSPIXEL);
        ReleaseDC(nullptr, screen);
    }
    if (width) *width = desktopWidth;
    if (height) *height = desktopHeight;
    if (colourBits) *colourBits = desktopBits;
    return 0;
}

double GetWindowScale(double* x, double* y) {
    SystemSettings& s = gSystemState.settings;
    // Repairs stored scales of zero or less to 1.0 as a side effect. Full screen reports 1.0
    // without touching the settings; the return value is the x scale.
    if (s.windowScaleX <= 0) s.windowScaleX = 1.0;
    if (s.windowScaleY <= 0) s.windowScaleY = 1.0;
    double scaleX = s.windowMode ? s.windowScaleX : 1.0;
    double scaleY = s.windowMode ? s.windowScaleY : 1.0;
    if (x) *x = scaleX;
    if (y) *y = scaleY;
    return scaleX;
}

int GetClientScreenRect(RECT* rect) {
    if (!rect) return -1;
    HWND window = Run().mainWindow;
    RECT client{};
    GetClientRect(window, &client);
    POINT topLeft{0, 0};
    ClientToScreen(window, &topLeft);
    // The toolbar takes the top of the client area.
    int toolbar = MeasureToolbarHeight();
    *rect = {topLeft.x, topLeft.y + toolbar, topLeft.x + client.right,
             topLeft.y + client.bottom + toolbar};
    return 0;
}

int ApplyWindowStyle() {
    WindowRuntime& w = Run();
    if (!w.mainWindow) return 0;
    if (DrivesCallerWindow()) {
        // Driving the caller's window, only ShowMouseCursor(-1) is called; the styles and the
        // placement are left alone.
        ShowMouseCursor(-1);
        return 0;
    }
    if (gSystemState.settings.windowMode) {
        LogWrite("ウインドウスタイルをウインドウモード用に変更します... ");
        PlaceWindowModeWindow();
    } else {
        LogWrite("ウインドウスタイルをフルスクリーンモード用に変更します... ");
        PlaceFullScreenWindow();
    }
    LogWrite("完了\n");
    SetActiveWindow(w.mainWindow);
    // The posted WM_SETCURSOR lets the window procedure set the cursor anew for the new style.
    PostMessageA(w.mainWindow, WM_SETCURSOR, reinterpret_cast<WPARAM>(w.mainWindow), 0);
    return 0;
}

int FitMainWindow() {
    WindowRuntime& w = Run();
    SystemSettings& s = gSystemState.settings;
    if (!w.mainWindow || DrivesCallerWindow()) return 0;
    RECT client;
    GetClientRect(w.mainWindow, &client);
    int width = client.right;
    int height = client.bottom;
    // A fixed scale takes the stored client size instead of the current one.
    if (s.fixedScale) {
        width = s.clientWidth;
        height = s.clientHeight;
        // A resizable window or a set client size drops the fixed scale, but during initialisation
        // only clearFixedScaleAtStart is set.
        if (s.resizable || s.clientSizeSet) {
            if (gSystemState.initialising) {
                w.clearFixedScaleAtStart = 1;
            } else {
                s.fixedScale = 0;
            }
        }
    }
    if (s.clientSizeSet || s.fixedScale) {
        int screenWidth, screenHeight;
        GetScreenSizeOrDefault(&screenWidth, &screenHeight);
        double scaleX, scaleY;
        GetWindowScale(&scaleX, &scaleY);
        // Clamped to the screen size times the scale: a 320 x 240 screen at scale 2 allows at most
        // 640 x 480, so an 800-pixel width becomes 640. In full screen the scale is 1.0.
        width = std::min(width, static_cast<int>(screenWidth * scaleX));
        height = std::min(height, static_cast<int>(screenHeight * scaleY));
    }
    // Taken before MoveWindow, so it records the client area as it was before this fitting.
    GetClientScreenRect(&w.clientScreenRect);
    RECT frame;
    GetWindowRect(w.mainWindow, &frame);
    RECT rect{0, 0, width, height};
    AdjustWindowRectEx(&rect, static_cast<DWORD>(GetWindowLongA(w.mainWindow, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(w.mainWindow, GWL_EXSTYLE)));
    // The fixed position places the window once; later fittings keep where it was moved.
    int x = frame.left;
    int y = frame.top;
    if (s.fixedPositionSet && !w.fixedPositionApplied) {
        w.fixedPositionApplied = 1;
        x = s.fixedPositionX;
        y = s.fixedPositionY;
    }
    // Moving sends WM_SIZE only when the client size really changes, so the window
    // procedure's fitting does not come back here without end.
    MoveWindow(w.mainWindow, x, y, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    // The first fitting in window mode also applies the window style; styleApplied keeps it to
    // that once.
    if (s.windowMode && !w.styleApplied) {
        w.styleApplied = 1;
        ApplyWindowStyle();
    }
    return 0;
}
