// The main window's creation and end.
#include <cstdio>
#include <cstring>

#include "engine/core/char_input.h"
#include "engine/core/clocks.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "engine/core/window_services.h"
#include "engine/fonts/double_byte.h"
#include "engine/graphics/screen_mode.h"

namespace {

// One row per window style setting: the style and extended style for window mode, then the pair
// for full screen. In every row the full-screen pair is WS_POPUP with WS_EX_TOPMOST, so the index
// only changes window mode.
struct WindowStyleRow {
    LONG style;
    DWORD exStyle;
    LONG fullScreenStyle;
    DWORD fullScreenExStyle;
};

constexpr LONG kCaptioned = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr LONG kPlain = WS_POPUP | WS_SYSMENU;
constexpr DWORD kEdges = WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE;

// Ten rows, chosen by settings.windowStyleIndex through StyleRow. The rows add a maximize box, a
// maximized start, the tool-window style or edge styles to the captioned or the plain base.
constexpr WindowStyleRow kWindowStyles[] = {
    {kCaptioned, kEdges, WS_POPUP, WS_EX_TOPMOST},
    {kPlain, kEdges, WS_POPUP, WS_EX_TOPMOST},
    {kPlain, 0, WS_POPUP, WS_EX_TOPMOST},
    {kCaptioned, WS_EX_TOOLWINDOW, WS_POPUP, WS_EX_TOPMOST},
    {kPlain, WS_EX_TOOLWINDOW, WS_POPUP, WS_EX_TOPMOST},
    {WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_WINDOWEDGE, WS_POPUP, WS_EX_TOPMOST},
    {kCaptioned, kEdges, WS_POPUP, WS_EX_TOPMOST},
    {kCaptioned | WS_MAXIMIZEBOX, kEdges, WS_POPUP, WS_EX_TOPMOST},
    {kCaptioned | WS_MAXIMIZEBOX | WS_MAXIMIZE, kEdges, WS_POPUP, WS_EX_TOPMOST},
    {kCaptioned, WS_EX_WINDOWEDGE, WS_POPUP, WS_EX_TOPMOST},
};

// Used as the class name only when neither a class name nor a title is set. CheckSecondCopy names
// its mutex after whatever class name is chosen.
const char kDefaultClassName[] = "D123987X";
const char kDefaultTitle[] = "Korvane";

// snprintf writes at most 255 characters and always ends with a terminator inside the 256 bytes,
// so a long source is cut rather than overrun.
void CopyText(char (&to)[256], const char* from) {
    std::snprintf(to, sizeof to, "%s", from);
}

// A class name that is already set is kept; otherwise the title is used, so programs with
// different titles get different classes and different second-copy mutexes. This must run before
// CheckSecondCopy and RegisterMainClass, because both read the name.
void ChooseClassName() {
    SystemSettings& s = gSystemState.settings;
    if (s.windowClassName[0]) return;
    CopyText(s.windowClassName, s.windowTitle[0] ? s.windowTitle : kDefaultClassName);
}

// Asks the 64-bit GlobalMemoryStatusEx first and falls back to GlobalMemoryStatus only when it
// fails. The results are logged in MB: 8589934592 bytes prints as 8192.00.
void LogMemory() {
    MEMORYSTATUSEX extended{};
    extended.dwLength = sizeof extended;
    double total = 0;
    double available = 0;
    if (GlobalMemoryStatusEx(&extended)) {
        total = static_cast<double>(extended.ullTotalPhys);
        available = static_cast<double>(extended.ullAvailPhys);
    } else {
        MEMORYSTATUS plain{};
        plain.dwLength = sizeof plain;
        GlobalMemoryStatus(&plain);
        // The old structure's sizes are cut to 32 bits unsigned before widening, so this path
        // reports at most just under 4096 MB.
        total = static_cast<double>(static_cast<std::uint32_t>(plain.dwTotalPhys));
        available = static_cast<double>(static_cast<std::uint32_t>(plain.dwAvailPhys));
    }
    LogWriteFormat("メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", total / 1048576.0,
                   available / 1048576.0);
}

// Records the desktop size in pixels, which CreateWindowModeWindow uses to centre the window. The
// colour depth is planes times bits per pixel, e.g. 1 × 32 = 32.
void RecordDesktop() {
    WindowRuntime& w = gSystemState.run.window;
    w.desktopWidth = GetSystemMetrics(SM_CXSCREEN);
    w.desktopHeight = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    w.desktopBits = GetDeviceCaps(screen, PLANES) * GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
}

// Counts, for at most a second, how often each clock moves; the finer one serves the
// engine's clocks. Stops as soon as either has moved 60 times.
void ChooseClock() {
    WindowRuntime& w = gSystemState.run.window;
    LogWrite("タイマーの精度を検査します\n");
    int milliChanges = 0;
    int counterChanges = 0;
    ULONGLONG start = GetTickCount64();
    DWORD lastMilli = timeGetTime();
    LARGE_INTEGER lastCounter{};
    QueryPerformanceCounter(&lastCounter);
    // Busy-waits, yielding the core on each pass. A clock that ticks faster reaches 60 changes
    // first and ends the test early.
    while (milliChanges < 60 && counterChanges < 60 && GetTickCount64() - start < 1000) {
        DWORD milli = timeGetTime();
        LARGE_INTEGER counter{};
        QueryPerformanceCounter(&counter);
        if (milli != lastMilli) ++milliChanges;
        if (counter.QuadPart != lastCounter.QuadPart) ++counterChanges;
        lastMilli = milli;
        lastCounter = counter;
        YieldProcessor();
    }
    LogWriteFormat("精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d",
                   milliChanges, counterChanges);
    // Only a strictly higher millisecond count selects the multimedia timer; a tie, such as 60
    // against 60, keeps the performance counter. Clearing performanceCounterUsable is what takes
    // the counter out of use.
    if (milliChanges > counterChanges) {
        LogWriteFormat("Multi Media Timer を使用します Timer 精度 : %d.00 ms ",
                       static_cast<int>(w.timerPeriodMin));
        gSystemState.performanceCounterUsable = 0;
    } else {
        LogWriteFormat("パフォーマンスカウンターを使用します タイマー精度 : %lf KHz ",
                       static_cast<double>(gSystemState.performanceFrequency) / 1000.0);
    }
}

// A frequency of 0 means there is no performance counter, and then the comparison test is skipped.
void SetUpClocks() {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    gSystemState.performanceFrequency = frequency.QuadPart;
    gSystemState.performanceCounterUsable = frequency.QuadPart != 0;
    TIMECAPS caps{};
    timeGetDevCaps(&caps, sizeof caps);
    gSystemState.run.window.timerPeriodMin = caps.wPeriodMin;
    // Raises the system timer resolution to the smallest period the device reports. The period is
    // kept in timerPeriodMin so that EndWindow can make the matching timeEndPeriod call.
    timeBeginPeriod(caps.wPeriodMin);
    if (gSystemState.performanceCounterUsable) ChooseClock();
}

// 0 when the program may go on; -1 when another copy runs and a second is not allowed.
// The mutex named after the window class is made, or found made by another copy, in one
// step, so that of two copies started together exactly one finds none; a copy that cannot
// have the name at all goes on as when none is found. The handle stays open until
// EndWindow: the name stays taken while the copy that made it runs.
int CheckSecondCopy() {
    LogWrite("ソフトの二重起動検査... ");
    gSystemState.run.window.copyMutex =
        CreateMutexA(nullptr, FALSE, gSystemState.settings.windowClassName);
    // GetLastError is read immediately after CreateMutexA, before any other call can overwrite it.
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        LogWrite("二重起動はされていませんでした\n");
        return 0;
    }
    // When a second copy is allowed, its mutex handle still stays open, and EndWindow closes it
    // like any other.
    if (gSystemState.settings.secondCopyAllowed) {
        LogWrite("二重起動されていますが続行します\n");
        return 0;
    }
    LogWrite("二重起動されています、ソフトを終了します\n");
    // Setting quit together with the -1 return makes CreateMainWindow stop before any class or
    // window is made.
    gSystemState.run.window.quit = 1;
    gSystemState.run.window.secondCopyRefused = 1;
    return -1;
}

// Sets creating to 1 at the start of window creation. It goes back to 0 either at the end of
// CreateMainWindow or on failure in MakeOwnWindow. CS_HREDRAW and CS_VREDRAW repaint the whole
// client area on resize. The null brush leaves the background unerased by the system.
void RegisterMainClass() {
    WindowRuntime& w = gSystemState.run.window;
    const SystemSettings& s = gSystemState.settings;
    w.creating = 1;
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = w.instance;
    windowClass.hIcon =
        LoadIconA(w.instance, s.iconId ? MAKEINTRESOURCEA(s.iconId) : IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    windowClass.lpszClassName = s.windowClassName;
    LogWrite("ウインドウクラスを登録します... ");
    // On failure only quit is set. classRegistered stays 0, so UnregisterMainWindowClass does
    // nothing, and MakeOwnWindow sees quit and makes no window.
    if (!RegisterClassA(&windowClass)) {
        w.quit = 1;
        return;
    }
    w.classRegistered = 1;
    LogWrite("登録に成功しました\n");
}

const WindowStyleRow& StyleRow() {
    int index = gSystemState.settings.windowStyleIndex;
    // Any index outside 0..9, such as -1 or 10, falls back to row 0.
    if (index < 0 || index >= static_cast<int>(std::size(kWindowStyles))) index = 0;
    return kWindowStyles[index];
}

}  // namespace

// Starts from the row and adds bits from the settings: a maximize box when mode switching is
// allowed, a sizing frame when resizable, the click-through transparent style for a hidden window,
// and the layered style when set.
void WindowModeStyle(LONG* style, DWORD* exStyle) {
    const SystemSettings& s = gSystemState.settings;
    *style = StyleRow().style;
    *exStyle = StyleRow().exStyle;
    if (s.modeSwitchAllowed) *style |= WS_MAXIMIZEBOX;
    if (s.resizable) *style |= WS_THICKFRAME;
    if (s.hiddenWindow) *exStyle |= WS_EX_TRANSPARENT;
    if (s.layeredWindow) *exStyle |= WS_EX_LAYERED;
}

// No setting alters the full-screen pair; only the row matters.
void FullScreenStyle(LONG* style, DWORD* exStyle) {
    *style = StyleRow().fullScreenStyle;
    *exStyle = StyleRow().fullScreenExStyle;
}

// An explicitly set client size wins. Otherwise the size is the screen size times the window
// scale, truncated: 640×480 at scale 1.5 gives 960×720.
void WindowModeClientSize(int* width, int* height) {
    const SystemSettings& s = gSystemState.settings;
    if (s.clientSizeSet) {
        *width = s.clientWidth;
        *height = s.clientHeight;
        return;
    }
    int screenWidth, screenHeight;
    GetScreenSizeOrDefault(&screenWidth, &screenHeight);
    double scaleX, scaleY;
    GetWindowScale(&scaleX, &scaleY);
    *width = static_cast<int>(screenWidth * scaleX);
    *height = static_cast<int>(screenHeight * scaleY);
}

namespace {

HWND CreateWindowModeWindow() {
    WindowRuntime& w = gSystemState.run.window;
    const SystemSettings& s = gSystemState.settings;
    LogWrite("ウインドウモード起動用のウインドウを作成します\n");
    LONG style;
    DWORD exStyle;
    WindowModeStyle(&style, &exStyle);
    int width, height;
    WindowModeClientSize(&width, &height);
    RECT rect{0, 0, width, height};
    // Grows the client rectangle to the whole window for this style. rect.top goes negative by the
    // caption and border height, which frameTop keeps as a positive number.
    AdjustWindowRectEx(&rect, static_cast<DWORD>(style), FALSE, exStyle);
    w.frameTop = -rect.top;
    int windowWidth = rect.right - rect.left;
    int windowHeight = rect.bottom - rect.top;
    // Centres the window on the desktop: a 1920-wide desktop and a 976-wide window give x = 472. A
    // fixed position set in the settings replaces this.
    int x = (w.desktopWidth - windowWidth) / 2;
    int y = (w.desktopHeight - windowHeight) / 2;
    if (s.fixedPositionSet) {
        x = s.fixedPositionX;
        y = s.fixedPositionY;
    }
    w.cursorShown = 1;
    return CreateWindowExA(exStyle, s.windowClassName, s.windowTitle, static_cast<DWORD>(style), x,
                           y, windowWidth, windowHeight, nullptr, s.menu, w.instance, nullptr);
}

// Covers the screen from 0,0 with no menu, and hides the cursor.
HWND CreateFullScreenWindow() {
    WindowRuntime& w = gSystemState.run.window;
    const SystemSettings& s = gSystemState.settings;
    LogWrite("フルスクリーンモード用のウインドウを作成します\n");
    LONG style;
    DWORD exStyle;
    FullScreenStyle(&style, &exStyle);
    int width, height;
    GetScreenSizeOrDefault(&width, &height);
    w.cursorShown = 0;
    return CreateWindowExA(exStyle, s.windowClassName, s.windowTitle, static_cast<DWORD>(style), 0,
                           0, width, height, nullptr, nullptr, w.instance, nullptr);
}

void StoreClientScreenRect() {
    WindowRuntime& w = gSystemState.run.window;
    RECT client;
    GetClientRect(w.mainWindow, &client);
    POINT topLeft{client.left, client.top};
    POINT bottomRight{client.right, client.bottom};
    ClientToScreen(w.mainWindow, &topLeft);
    // Each corner is converted separately, so clientScreenRect holds the client area in screen
    // coordinates.
    ClientToScreen(w.mainWindow, &bottomRight);
    w.clientScreenRect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void ShowMainWindow() {
    WindowRuntime& w = gSystemState.run.window;
    LogWrite("ウインドウの作成に成功しました\n");
    // A hidden window is still created, just never shown. A shown one is painted at once by
    // UpdateWindow.
    if (gSystemState.settings.hiddenWindow) {
        ShowWindow(w.mainWindow, SW_HIDE);
    } else {
        ShowWindow(w.mainWindow, SW_SHOW);
        UpdateWindow(w.mainWindow);
    }
}

// The engine's own window: its class registered, the window made and shown. Null on
// failure (the quit flag is then set).
HWND MakeOwnWindow() {
    WindowRuntime& w = gSystemState.run.window;
    SystemSettings& s = gSystemState.settings;
    RegisterMainClass();
    // Runs after ChooseClassName, so when no title was set the class takes kDefaultClassName and
    // the window takes kDefaultTitle.
    if (!s.windowTitle[0]) CopyText(s.windowTitle, kDefaultTitle);
    HWND window =
        w.quit ? nullptr : (s.windowMode ? CreateWindowModeWindow() : CreateFullScreenWindow());
    if (!window) {
        LogWrite("ウインドウの作成に失敗しました\n");
        w.quit = 1;
        w.creating = 0;
        return nullptr;
    }
    w.mainWindow = window;
    ShowMainWindow();
    return window;
}

// A window of the caller's: its messages reach the engine's procedure first, which passes
// them on to the window's own. The cursor shows in window mode as over the engine's window.
HWND TakeOverCallerWindow() {
    WindowRuntime& w = gSystemState.run.window;
    HWND window = gSystemState.settings.userWindow;
    // SetWindowLongPtrA returns the previous procedure. It is kept so that WindowProcedure can
    // pass messages on and EndWindow can put it back; a null result is treated as failure.
    w.userWindowProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProcedure)));
    if (!w.userWindowProc) {
        LogWrite("ウインドウの作成に失敗しました\n");
        w.quit = 1;
        return nullptr;
    }
    w.mainWindow = window;
    w.cursorShown = gSystemState.settings.windowMode;
    return window;
}

}  // namespace

// Returns 0 on success, and also when noWindow is set, in which case only the process-wide setup
// runs: clocks, the random seed, screen saver off and the charset. Returns -1 when a second copy
// is refused or no window could be made.
int CreateMainWindow() {
    ResetSystemStateForWindow();
    WindowRuntime& w = gSystemState.run.window;
    SystemSettings& s = gSystemState.settings;

    ChooseClassName();
    w.instance = GetModuleHandleA(nullptr);
    w.mainThreadId = GetCurrentThreadId();
    if (gSystemState.report.osVersionId >= 262) LogMemory();
    RecordDesktop();
    SetUpClocks();
    // Seeded only after SetUpClocks has set the timer resolution.
    SeedRandom(static_cast<std::uint32_t>(GetMilliCount()));
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, SPIF_SENDCHANGE);
    ChooseEngineCharset();
    // Returns before the second-copy check, so without a window no mutex is taken.
    if (s.noWindow) return 0;
    if (CheckSecondCopy() == -1) return -1;
    // Menu items are collected before any window exists.
    if (s.menu) CollectMenuItems(s.menu);

    HWND window = DrivesCallerWindow() ? TakeOverCallerWindow() : MakeOwnWindow();
    if (!window) return -1;
    w.menuInUse = s.menu != nullptr;
    // menuShown is set only when the window really carries the configured menu.
    w.menuShown = w.menuInUse && GetMenu(window) == s.menu;
    w.closePosted = 0;
    w.destroyed = 0;
    w.active = 1;
    if (!s.windowMode) {
        LogWrite("カーソルを不可視にしました\n");
        SetCursor(nullptr);
    }
    LogWrite("ＩＭＥを無効にしました\n");
    // WINNLSEnableIME is looked up at run time; when user32 lacks it, the IME step is skipped.
    auto enableIme = ProcCast<BOOL (*)(HWND, BOOL)>(gSystemState.libraries.user32.WINNLSEnableIME);
    if (enableIme) enableIme(window, FALSE);
    if (s.windowMode) StoreClientScreenRect();
    ShowMouseCursor(w.cursorShown);
    gSystemState.run.ending = 0;
    // A caller's window is not raised or fitted, and its creating flag is left as it stands.
    if (DrivesCallerWindow()) return 0;
    if (!s.hiddenWindow) {
        BringWindowToTop(window);
        FitMainWindow();
    }
    w.creating = 0;
    return 0;
}

namespace {

// Gives the window back what the engine changed on it: the input-method editor, the
// cursor, the region and the menu.
void RestoreWindowExtras() {
    WindowRuntime& w = gSystemState.run.window;
    SystemSettings& s = gSystemState.settings;
    auto enableIme = ProcCast<BOOL (*)(HWND, BOOL)>(gSystemState.libraries.user32.WINNLSEnableIME);
    if (enableIme) enableIme(w.mainWindow, TRUE);
    if (!w.cursorShown) {
        // ShowCursor keeps a display count, so calling it until the count is no longer negative
        // undoes every earlier hide. The posted WM_SETCURSOR then has the cursor shape applied
        // again.
        while (ShowCursor(TRUE) < 0) {
        }
        PostMessageA(w.mainWindow, WM_SETCURSOR, reinterpret_cast<WPARAM>(w.mainWindow), 0);
    }
    w.cursorShown = 1;
    w.cursorApplied = 2;
    // The region is nulled after deletion so that a second EndWindow does not delete it again.
    if (s.windowRegion) {
        DeleteObject(s.windowRegion);
        s.windowRegion = nullptr;
    }
    EndMenuBar();
}

void CloseMainWindowAndWait() {
    WindowRuntime& w = gSystemState.run.window;
    // closePosted keeps WM_CLOSE from being posted twice.
    if (!w.closePosted) {
        w.closePosted = 1;
        PostMessageA(w.mainWindow, WM_CLOSE, 0, 0);
    }
    // Pumps messages until PumpWindowMessages returns nonzero or destroyed is set. Only after that
    // is the class unregistered, since a class cannot be unregistered while windows of it exist.
    while (PumpWindowMessages() == 0 && !w.destroyed) {
    }
    UnregisterMainWindowClass();
}

}  // namespace

int EndWindow() {
    WindowRuntime& w = gSystemState.run.window;
    DeleteAllKeyInputHandles();
    ReleaseSavedScreen();
    ClearDroppedFiles();
    // The window steps run only when a window was recorded; the timer and mutex steps below run in
    // every case.
    if (w.mainWindow) {
        SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, SPIF_SENDCHANGE);
        if (gSystemState.settings.noWindow) {
            w.quit = 1;
        } else {
            RestoreWindowExtras();
            // A caller's window gets its own procedure back and is not closed, because it is not
            // the engine's.
            if (DrivesCallerWindow()) {
                SetWindowLongPtrA(w.mainWindow, GWLP_WNDPROC,
                                  reinterpret_cast<LONG_PTR>(w.userWindowProc));
                w.quit = 1;
            } else {
                CloseMainWindowAndWait();
            }
        }
    }
    // Every timeBeginPeriod of the creation has its timeEndPeriod, and its second-copy
    // mutex is closed, also when the creation stopped before the window existed (a second
    // copy, a failed class).
    if (w.timerPeriodMin) {
        timeEndPeriod(w.timerPeriodMin);
        w.timerPeriodMin = 0;
    }
    if (w.copyMutex) {
        CloseHandle(w.copyMutex);
        w.copyMutex = nullptr;
    }
    ReleaseLayeredWindowImage();
    return 0;
}

int UnregisterMainWindowClass() {
    WindowRuntime& w = gSystemState.run.window;
    // classRegistered is cleared after the first call, so repeated calls return 0 at once.
    if (!w.classRegistered) return 0;
    UnregisterClassA(gSystemState.settings.windowClassName, w.instance);
    w.classRegistered = 0;
    return 0;
}

int DestroyRemainingMainWindows() {
    // A window that will not go is given up on after a few tries instead of hanging the
    // shut-down.
    constexpr int kTries = 10;
    const char* className = gSystemState.settings.windowClassName;
    HWND own = gSystemState.run.window.mainWindow;
    // Ends when no main window is recorded, when FindWindowA no longer returns this window as the
    // first of its class, or after 10 tries of 100 ms each (about a second).
    for (int i = 0; i < kTries && own && FindWindowA(className, nullptr) == own; ++i) {
        DestroyWindow(own);
        Sleep(100);
    }
    return 0;
}
