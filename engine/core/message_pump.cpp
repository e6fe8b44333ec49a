// The main window's procedure and the per-frame message processing.
#include <algorithm>

#include "engine/core/call_lock.h"
#include "engine/core/char_input.h"
#include "engine/core/log.h"
#include "engine/core/network.h"
#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "engine/core/window_services.h"
#include "engine/graphics/device_restore.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/graphics_mode.h"
#include "engine/graphics/graphics_system.h"
#include "engine/graphics/present.h"
#include "engine/graphics/screen_mode.h"
#include "engine/graphics/vertex_batch.h"
#include "engine/input/input.h"
#include "engine/movies/movie.h"
#include "engine/sound/sound.h"

namespace {

// Key-message flags some input-method helpers send: wParam 1 sets, anything else clears.
constexpr UINT kF10HeldMessage = 0x46F;
constexpr UINT kKeyFlag2Message = 0x470;

WindowRuntime& Run() {
    return gSystemState.run.window;
}
const SystemSettings& Settings() {
    return gSystemState.settings;
}

bool IsInactive() {
    return (!Run().active || Run().minimised) && !Settings().runWhileInactive;
}

// Without a second processor there is no sound refill thread: the streams are refilled here,
// once per pass and once per pass of the wait while the window is inactive.
void RefillSoundWithoutThread() {
    if (gSystemState.report.processorCount != 1) return;
    RefillAllStreamSounds();
    RefillAllSoftSoundPlayers();
}

bool OnMainThread() {
    return GetCurrentThreadId() == Run().mainThreadId;
}

// Milliseconds of the 64-bit clock: differences of these survive the 32-bit wrap.
ULONGLONG NowMilliseconds() {
    return GetTickCount64();
}

void TakeInactiveSince() {
    gSystemState.run.inactiveSince = static_cast<LONGLONG>(NowMilliseconds());
}

// The next message: any window's first, then thread messages, then the main window's.
bool TakeMessage(MSG* msg) {
    if (PeekMessageA(msg, nullptr, 0, 0, PM_NOREMOVE)) {
        return PeekMessageA(msg, nullptr, 0, 0, PM_REMOVE);
    }
    if (PeekMessageA(msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE)) return true;
    return PeekMessageA(msg, Run().mainWindow, 0, 0, PM_REMOVE);
}

enum class DrainEnd { kEmpty, kFull, kQuit };

// Dispatches waiting messages; at most 5 per pass all drains together.
DrainEnd Drain(int* dispatched, bool* more) {
    MSG msg;
    while (TakeMessage(&msg)) {
        if (msg.message == WM_ACTIVATEAPP && Settings().windowMode) {
            Run().active = LOWORD(msg.wParam) != 0;
        }
        if (Run().quit) return DrainEnd::kQuit;
        if (msg.message == WM_QUIT) Run().quit = 1;
        if (!TranslateAcceleratorA(Run().mainWindow, Settings().accelerators, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (++*dispatched == 5) {
            *dispatched = 0;
            *more = true;
            return DrainEnd::kFull;
        }
        *more = false;
    }
    return DrainEnd::kEmpty;
}

void RunMessageLoop() {
    WindowRuntime& w = Run();
    if (w.modeSwitchRequest && Settings().modeSwitchAllowed && OnMainThread()) {
        w.modeSwitchRequest = 0;
        ChangeWindowMode(Settings().windowMode ? 0 : 1);
    }
    int dispatched = 0;
    bool more = false;
    bool sinceTaken = false;
    for (;;) {
        bool inactive = IsInactive();
        // A close request left to the caller ends the hold, as a destroyed window does: an
        // inactive or minimised window can be closed from outside.
        bool held =
            inactive && !w.closePosted && !IsWindowCloseRequested() && w.activationCount == 0;
        if (!held && (more || w.quit)) break;
        if (inactive && !sinceTaken) {
            TakeInactiveSince();
            sinceTaken = true;
        }
        more = true;
        if (inactive) {
            RefillSoundWithoutThread();
            Sleep(1);
            ULONGLONG now = NowMilliseconds();
            if (now - w.lastRepresentTime > 64) {
                PresentScreenViaSubBuffer();
                w.lastRepresentTime = now;
                w.representArmed = 0;
            }
        }
        if (Drain(&dispatched, &more) == DrainEnd::kQuit) break;
        if (inactive) {
            ProcessNetworkMessages(0);
            RedrawMovieOverlays();
            Sleep(24);
        }
        if (w.quit || !OnMainThread()) break;
    }
    if (OnMainThread() && !Settings().menuAutoShowOff) UpdateMenuBarAutoShow();
}

void ReplayActivations() {
    WindowRuntime& w = Run();
    while (w.activationCount > 0) {
        WPARAM wParam = w.activationQueue[w.activationRead];
        w.activationRead = (w.activationRead + 1) % kActivationQueueSize;
        --w.activationCount;
        HandleActivation(wParam);
    }
}

void QueueOrHandleActivation(WPARAM wParam) {
    WindowRuntime& w = Run();
    if (w.pumping && !w.creating && w.activationCount < kActivationQueueSize) {
        w.activationQueue[w.activationWrite] = wParam;
        w.activationWrite = (w.activationWrite + 1) % kActivationQueueSize;
        ++w.activationCount;
        return;
    }
    HandleActivation(wParam);
}

void OnDestroy() {
    LogWrite("ウインドウが破棄されようとしています\n");
    Run().destroyed = 1;
    if (!Settings().destroyDoesNotQuit) PostQuitMessage(0);
    Run().quit = 1;
    LogWrite("ソフトを終了する準備が整いました\n");
}

// The cursor hides while neither the game nor the menu bar wants it; the display count is
// kept just below 0 however often the message comes.
bool HideCursorIfUnwanted() {
    if (Run().cursorShown == 1 || IsMenuBarWanted()) return false;
    SetCursor(nullptr);
    int count = ShowCursor(FALSE);
    while (count >= 0)
        count = ShowCursor(FALSE);
    if (count < -1) ShowCursor(TRUE);
    return true;
}

// Full screen on the Direct3D device with a menu: while the cursor is over the menu bar or the
// caption the device lets the system draw there (at most kMenuDialogLimit times until the
// next mode change, so that the cursor message this posts cannot switch it on and off
// without end); elsewhere the mode goes off again.
constexpr int kMenuDialogLimit = 5;

void FollowMenuDialogMode(LPARAM lParam) {
    WindowRuntime& w = Run();
    if (Settings().windowMode || !IsHardwareMode() || !w.menuInUse) return;
    LRESULT hit = LOWORD(static_cast<std::uintptr_t>(lParam));
    if (hit == HTMENU || hit == HTCAPTION) {
        if (w.menuDialogCount >= kMenuDialogLimit) return;
        ++w.menuDialogCount;
        SetDeviceDialogBoxMode(1);
        w.menuDialogMode = 1;
        DrawMenuBar(w.mainWindow);
        ShowMouseCursor(-1);
    } else if (w.menuDialogMode) {
        SetDeviceDialogBoxMode(0);
        w.menuDialogMode = 0;
    }
}

// A button press joins the click log: 1 left, 2 right, 4 middle; 0 for other messages.
int ClickedButton(UINT message) {
    switch (message) {
        case WM_LBUTTONDOWN:
            return 1;
        case WM_RBUTTONDOWN:
            return 2;
        case WM_MBUTTONDOWN:
            return 4;
        default:
            return 0;
    }
}

// A toolbar button's command (ids from kToolbarCommandBase) marks it clicked unless it is
// disabled: true when the command was a toolbar button's.
constexpr int kToolbarCommandBase = 0x500;

bool ClickToolbarButton(int id) {
    if (id < kToolbarCommandBase) return false;
    int index = FindToolbarButton(id - kToolbarCommandBase);
    if (index < 0) return false;
    ToolbarButton& button = gSystemState.run.services.toolbarButtons[index];
    if (!button.disabled) button.clicked = 1;
    return true;
}

// Full screen on the Direct3D device: the top rows stand for the hidden menu bar.
bool OverHiddenMenuBar(LPARAM lParam) {
    int y = static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam)));
    return !Settings().windowMode && IsHardwareMode() && y < 8;
}

void OnClose() {
    LogWrite("ウインドウを閉じようとしています\n");
    // Close-does-not-destroy holds until the shut-down. One click can bring two requests (a
    // host reports the window's close and the program's quit): the second one, arriving
    // while the first waits for the caller, is the same request.
    const int ending = gSystemState.run.ending;
    const bool shuttingDown = ending != 0 && ending != kEndingCloseRequested;
    if (!Settings().closeDoesNotDestroy || shuttingDown) DestroyWindow(Run().mainWindow);
    if (ending == 0) gSystemState.run.ending = kEndingCloseRequested;
}

void OnSize(HWND window, WPARAM type) {
    WindowRuntime& w = Run();
    GetWindowRect(window, &w.windowRect);
    w.minimised = type == SIZE_MINIMIZED;
    if (type == SIZE_MAXIMIZED) {
        if (Settings().windowMode && Settings().modeSwitchAllowed && !w.modeChangeInProgress &&
            !w.creating) {
            w.modeSwitchRequest = 1;
        }
        return;
    }
    // A minimised window keeps its size: fitting it then would shrink it to nothing.
    if (type != SIZE_MINIMIZED) FitMainWindow();
}

void PostCloseOnce() {
    WindowRuntime& w = Run();
    if (w.closePosted) return;
    w.closePosted = 1;
    PostMessageA(w.mainWindow, WM_CLOSE, 0, 0);
}

void OnDisplayChange(WPARAM bits, LPARAM size) {
    WindowRuntime& w = Run();
    if (!Settings().windowMode || w.modeChangeInProgress) return;
    int width = LOWORD(static_cast<std::uintptr_t>(size));
    int height = HIWORD(static_cast<std::uintptr_t>(size));
    int screenWidth, screenHeight;
    GetScreenSizeOrDefault(&screenWidth, &screenHeight);
    int screenBits = GetScreenColourBits();
    int newBits = static_cast<int>(bits);
    if (newBits != screenBits || width != screenWidth || height != screenHeight) {
        bool unusable = newBits == 24 || (newBits == 8 && screenBits != 8) || width < screenWidth ||
                        height < screenHeight;
        if (unusable) {
            LogWrite(
                "復元関数が登録されていないためか画面が２４ビットカラーに変更されたため終了しま"
                "す\n");
            LogWrite(
                "またはスクリーンが小さすぎるためか色ビット数の違いが大きいためか終了します\n");
            PostCloseOnce();
        } else {
            ResumeAllMovies();
        }
    }
    w.displayChanged = 1;
}

// Shows the back screen again for a paint: at once for the whole client area; for a part,
// at most every 64 ms (the first part paint only arms the re-present). Never waits for the
// vertical blank.
void RepresentForPaint(HWND window, const RECT& paintRect) {
    WindowRuntime& w = Run();
    int vsyncWait = GetVSyncWait();
    SetVSyncWait(0);
    RECT client;
    GetClientRect(window, &client);
    ULONGLONG now = NowMilliseconds();
    bool whole = paintRect.left == client.left && paintRect.top == client.top &&
                 paintRect.right == client.right && paintRect.bottom == client.bottom;
    if (whole || (w.representArmed && now - w.lastRepresentTime > 64)) {
        PresentScreenViaSubBuffer();
    } else if (!w.representArmed) {
        w.representArmed = 1;
    }
    w.lastRepresentTime = now;
    SetVSyncWait(vsyncWait);
}

void OnPaint(HWND window) {
    WindowRuntime& w = Run();
    w.painted = 1;
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (!dc) return;
    w.inPaint = 1;
    if (Settings().windowMode && IsInactive() && HasSavedScreen()) {
        // The window shows the picture it had when it went inactive.
        if (!w.minimised) RedrawFromSavedScreen();
    } else if (Settings().windowMode && !gSystemState.run.initialised) {
        // Before the first frame there is nothing to show but the background.
        FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    } else if (Settings().windowMode && GetDrawTarget() == kBackScreen) {
        // Drawing into another target leaves the back screen half drawn: nothing to show.
        RepresentForPaint(window, paint.rcPaint);
    }
    w.inPaint = 0;
    EndPaint(window, &paint);
}

// Keeps the screen's aspect ratio (or the fixed scale's limit) while the frame is dragged.
void OnSizing(WPARAM edge, RECT* rect) {
    const SystemSettings& s = Settings();
    if (!s.windowMode || !rect) return;
    int screenWidth, screenHeight;
    GetScreenSizeOrDefault(&screenWidth, &screenHeight);
    RECT client;
    RECT frame;
    GetClientRect(Run().mainWindow, &client);
    GetWindowRect(Run().mainWindow, &frame);
    int frameWidth = (frame.right - frame.left) - client.right;
    int frameHeight = (frame.bottom - frame.top) - client.bottom;
    int width = std::min<int>(rect->right - rect->left, GetSystemMetrics(SM_CXSCREEN)) - frameWidth;
    int height =
        std::min<int>(rect->bottom - rect->top, GetSystemMetrics(SM_CYSCREEN)) - frameHeight;
    if (!s.clientSizeSet && !s.fixedScale) {
        double ratioX = static_cast<double>(width) / screenWidth;
        double ratioY = static_cast<double>(height) / screenHeight;
        bool widthDecides = edge == WMSZ_LEFT || edge == WMSZ_RIGHT;
        if (edge != WMSZ_TOP && edge != WMSZ_BOTTOM && !widthDecides)
            widthDecides = ratioX < ratioY;
        double ratio = widthDecides ? ratioX : ratioY;
        gSystemState.settings.windowScaleX = ratio;
        gSystemState.settings.windowScaleY = ratio;
        if (widthDecides) {
            height = width * screenHeight / screenWidth;
        } else {
            width = height * screenWidth / screenHeight;
        }
    } else {
        double scaleX, scaleY;
        GetWindowScale(&scaleX, &scaleY);
        width = std::min(width, static_cast<int>(screenWidth * scaleX));
        height = std::min(height, static_cast<int>(screenHeight * scaleY));
    }
    bool left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
    bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
    if (left) {
        rect->left = rect->right - (width + frameWidth);
    } else {
        rect->right = rect->left + width + frameWidth;
    }
    if (top) {
        rect->top = rect->bottom - (height + frameHeight);
    } else {
        rect->bottom = rect->top + height + frameHeight;
    }
}

// The messages the engine handles itself; true when it answered with *result.
bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    WindowRuntime& w = Run();
    const bool callerWindow = DrivesCallerWindow();
    switch (message) {
        case WM_CREATE:
            if (Settings().windowRegion) SetWindowRgn(window, Settings().windowRegion, FALSE);
            return false;
        case WM_DESTROY:
            if (!callerWindow) OnDestroy();
            return false;
        case WM_MOVE:
            GetWindowRect(window, &w.windowRect);
            if (Settings().windowMode && !w.modeChangeInProgress) HandleWindowMove(lParam);
            return false;
        case WM_SIZE:
            OnSize(window, wParam);
            return false;
        case WM_PAINT:
            OnPaint(window);
            return true;
        case WM_CLOSE:
            if (callerWindow) return false;
            OnClose();
            return true;
        case WM_NCHITTEST:
            if (!OverHiddenMenuBar(lParam)) return false;
            *result = HTMENU;
            return true;
        case WM_SETCURSOR:
            FollowMenuDialogMode(lParam);
            if (!HideCursorIfUnwanted()) return false;
            *result = TRUE;
            return true;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            if (int button = ClickedButton(message)) RecordMouseClick(button);
            HideCursorIfUnwanted();
            return false;
        case WM_DROPFILES:
            StoreDroppedFiles(reinterpret_cast<HDROP>(wParam));
            return false;
        case WM_COMMAND:
            if (!ClickToolbarButton(LOWORD(wParam))) HandleMenuCommand(LOWORD(wParam));
            return false;
        case WM_ACTIVATEAPP:
            if (wParam == 0) QueueOrHandleActivation(0);
            return false;
        case WM_ACTIVATE:
            QueueOrHandleActivation(wParam);
            return false;
        case WM_DISPLAYCHANGE:
            OnDisplayChange(wParam, lParam);
            return false;
        case WM_SYSCHAR:
            if (wParam == 13 && Settings().modeSwitchAllowed) {
                w.modeSwitchRequest = 1;
                return true;
            }
            return false;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER) {
                *result = 1;
                return true;
            }
            return false;
        case MM_MCINOTIFY:  // the MIDI sequencer finished playing
            HandleMidiNotify();
            return false;
        case WM_MOUSEWHEEL:
            w.wheel += GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? 1 : -1;
            return false;
        case WM_MOUSEHWHEEL:
            w.horizontalWheel += GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? 1 : -1;
            return false;
        case WM_SIZING:
            if (!callerWindow) OnSizing(wParam, reinterpret_cast<RECT*>(lParam));
            GetWindowRect(window, &w.windowRect);
            return false;
        case WM_KEYDOWN:
            PushEditKey(wParam);
            return false;
        case WM_CHAR:
            PushCharMessage(wParam);
            return false;
        case WM_IME_STARTCOMPOSITION:
        case WM_IME_ENDCOMPOSITION:
        case WM_IME_COMPOSITION:
        case WM_IME_SETCONTEXT:
        case WM_IME_NOTIFY:
            *result = HandleImeMessage(wParam, message, window, lParam);
            return true;
        case kSocketEventMessage:
            *result = HandleSocketEvent(lParam, wParam);
            return true;
        case kF10HeldMessage:
            wParam == 1 ? SetF10HeldFlag() : ClearF10HeldFlag();
            return false;
        case kKeyFlag2Message:
            wParam == 1 ? SetKeyMessageFlag2() : ClearKeyMessageFlag2();
            return false;
        case WM_MOVING:
            if (!Settings().windowMode && lParam) {
                GetWindowRect(window, reinterpret_cast<RECT*>(lParam));
            }
            GetWindowRect(window, &w.windowRect);
            return false;
        default:
            return false;
    }
}

// What must run in every pass whatever the game does.
void RunFrameServices() {
    // Input: the key state later queries of the frame read, and the rumble timers.
    RefreshKeyboardState();
    ProcessForceFeedbackTimers();
    PollMusicSegments();
    ProcessNetworkMessages(0);
    // The key-input step may process messages itself (the IME's open status): the guard
    // keeps it from running again inside.
    WindowRuntime& w = Run();
    w.keyInputGuard = 1;
    ProcessKeyInput();
    w.keyInputGuard = 0;
}

}  // namespace

LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A caller's window hears every message first; unless the engine answers one itself,
    // the window's own answer stands.
    const bool callerWindow = DrivesCallerWindow();
    LRESULT callerResult = 0;
    if (callerWindow) {
        callerResult = CallWindowProcA(Run().userWindowProc, window, message, wParam, lParam);
    }
    if (Settings().userMessageHook) Settings().userMessageHook(window, message, wParam, lParam);
    LRESULT result = 0;
    if (HandleMessage(window, message, wParam, lParam, &result)) return result;
    return callerWindow ? callerResult : DefWindowProcA(window, message, wParam, lParam);
}

int PumpWindowMessages() {
    WindowRuntime& w = Run();
    if (w.keyInputGuard) return 0;
    w.pumping = 1;
    RefillSoundWithoutThread();
    if (!Settings().noWindow) {
        if (!w.mainWindow) {
            w.pumping = 0;
            return w.quit ? -1 : 0;
        }
        // A caller's window has its own message loop.
        if (!DrivesCallerWindow()) RunMessageLoop();
        ReplayActivations();
    }
    RunFrameServices();
    w.pumping = 0;
    return w.quit ? -1 : 0;
}

int ProcessWindowMessages() {
    LockEngineCall();
    int result = PumpWindowMessages();
    UnlockEngineCall();
    return result;
}

void WaitWhileInactive() {
    WindowRuntime& w = Run();
    if (w.inPaint || (w.active && !w.minimised) || Settings().noWindow) return;
    if (DrivesCallerWindow()) return;
    if (Settings().windowMode && Settings().runWhileInactive) return;
    TakeInactiveSince();
    while (PumpWindowMessages() == 0 && !(w.active && !w.minimised) && !IsWindowCloseRequested()) {
    }
}

namespace {

// A lost device is made again when the program comes back: in window mode when the device
// reports the loss, in full screen always (unless the window is only being restored).
void RestoreGraphicsOnActivation(WPARAM wParam) {
    if (!gSystemState.run.initialised || !ScreenMode.initialised) return;
    bool restore = false;
    if (Settings().windowMode) {
        if (!GraphicsDevice.device) return;
        EndDeviceScene();
        restore = GraphicsDevice.device->TestCooperativeLevel() < 0;
    } else {
        restore = HIWORD(wParam) == 0;
    }
    if (!restore) return;
    // The restart of the input devices inside the restore processes messages; that pass
    // must see the window active, or it would hold for the activation being handled.
    WindowRuntime& w = Run();
    int wasActive = w.active;
    w.active = 1;
    RestoreGraphicsAfterLoss();
    w.active = wasActive;
}

}  // namespace

int HandleActivation(WPARAM wParam) {
    WindowRuntime& w = Run();
    int active = LOWORD(wParam) != 0;
    if (w.creating) {
        w.active = active;
        return 0;
    }
    if (active) {
        RestoreGraphicsOnActivation(wParam);
        // Movies that were playing when the focus went pick up where they stopped.
        if (!Settings().windowMode ? gSystemState.run.initialised != 0
                                   : !Settings().runWhileInactive)
            ResumeAllMovies();
    } else {
        if (!Settings().windowMode) {
            // A full-screen program that loses the focus gives up its device, gives the
            // desktop its mode back and gets out of the way.
            if (ScreenMode.initialised) ShutdownGraphicsDevice();
            if (gSystemState.report.osVersionId >= 264 || !ScreenMode.hardware) {
                ChangeDisplaySettingsA(nullptr, 0);
                ShowWindow(w.mainWindow, SW_MINIMIZE);
            }
        }
        // Movies stop with the focus and remember that they were playing; with the full-screen
        // device layer up they stop even when the program runs on while inactive.
        const bool fullScreenLayer =
            !Settings().windowMode && IsFullScreenMode() && GetDirectDrawObject() != nullptr;
        if (!Settings().runWhileInactive || fullScreenLayer) PauseAllMovies();
        // The picture of the moment the window goes inactive is kept (a second deactivation
        // message finds the window inactive already), so that paints can show it again.
        if (Settings().windowMode && gSystemState.run.initialised) {
            if (w.active) SaveScreenImage();
            RedrawFromSavedScreen();
        }
    }
    // The devices follow the focus; the active flag still holds the state before the change.
    if (active) RequestImeRestore();
    ReacquireInputDevices();
    RefreshForceFeedbackState();
    w.active = active;
    return 0;
}
