/*
 * Implements a set of Win32 window-manager calls on top of the host layer: window classes,
 * windows, per-thread message queues, timers, activation, painting, key state and the cursor. All
 * state lives in global maps guarded by one recursive mutex, and that mutex is released before any
 * window procedure is called, so procedures can call back into these functions. The first
 * top-level window that is shown is bound to the host's real window. PeekMessageA drains host
 * events into Windows messages and polls the registered message sources, then returns posted
 * messages, WM_QUIT, WM_PAINT and WM_TIMER in that order. Host instance locks named after a window
 * class let FindWindowA see a window of that class in another process.
 */
#include "platform/win32/window.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/text_encoding.h"
#include "platform/imm/imm.h"
#include "platform/win32/drop.h"
#include "platform/win32/files.h"
#include "platform/win32/menu.h"
#include "platform/win32/region.h"
#include "platform/win32/sync.h"
#include "platform/win32/time.h"

namespace {

// Win32 error codes with the usual values, set through SetLastError by the functions below.
constexpr DWORD kErrorAccessDenied = 5;
constexpr DWORD kErrorInvalidWindowHandle = 1400;
constexpr DWORD kErrorCannotFindClass = 1407;
constexpr DWORD kErrorClassAlreadyExists = 1410;
constexpr DWORD kErrorClassDoesNotExist = 1411;
constexpr DWORD kErrorClassHasWindows = 1412;

// A window of the same class in another process: found, but nothing can be done to it.
const HWND kForeignWindow = reinterpret_cast<HWND>(std::uintptr_t{0x7FFF0010});
// Fixed handles returned where no object is kept: the module instance from GetModuleHandleA, every
// icon and cursor from LoadIconA and LoadCursorA, and the device context from BeginPaint.
const HINSTANCE kProgramInstance = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x400000});
const HICON kStockIcon = reinterpret_cast<HICON>(std::uintptr_t{0x10003});
const HDC kPaintDc = reinterpret_cast<HDC>(std::uintptr_t{0x1010001});

// The state of one window, keyed by its handle in gWindows. The style never holds WS_VISIBLE,
// because visibility is kept in `visible` and merged back in by GetWindowLongA. `invalid` keeps
// WM_PAINT coming from TakePaint until BeginPaint clears it. A window marked `destroying` is
// treated as gone by IsWindow, ProcOf, PostMessageA, FindWindowA, SetTimer, TakePaint and
// TakeTimer.
struct Window {
    HWND handle = nullptr;
    std::string className;  // as registered (case kept)
    std::string title;
    WNDPROC proc = nullptr;
    DWORD thread = 0;
    HWND parent = nullptr;
    LONG style = 0;
    DWORD exStyle = 0;
    RECT rect{};  // the whole window, screen coordinates
    bool visible = false;
    bool minimised = false;
    bool invalid = false;
    bool destroying = false;
    HMENU menu = nullptr;
    bool hasRegion = false;
    RECT region{};
    // The client size and origin last told to the window procedure: WM_SIZE and
    // WM_MOVE go out only when these really change.
    int reportedWidth = -1;
    // -1 can never equal a client size, which ClientScreenRect clamps to at least 0, so the first
    // ReportGeometry always sends WM_SIZE.
    int reportedHeight = -1;
    // An origin far off any real screen, so the first ReportGeometry also sends WM_MOVE unless the
    // client origin is exactly this point.
    POINT reportedOrigin{-100000, -100000};
};

// A registered class. `info` is the caller's WNDCLASSA with its string pointers cleared, `name` is
// an owned copy of the name as given, and `icon` can be replaced later through SetClassLongA with
// GCL_HICON.
struct WindowClass {
    WNDCLASSA info{};
    std::string name;
    HICON icon = nullptr;
};

// A timer of a window. `due` is a timeGetTime tick compared by signed difference, and `procedure`,
// when set, travels in the WM_TIMER lParam so that DispatchMessageA can call it.
struct Timer {
    HWND window;
    UINT_PTR id;
    DWORD period;
    DWORD due;
    TIMERPROC procedure;
};

// The queue of one thread, created on first use through gQueues[]. `keys` follows the
// GetKeyboardState layout: 0x80 means down and 0x01 is the toggle. It changes only as key and
// button messages are removed from `posted`.
struct ThreadQueue {
    std::deque<MSG> posted;
    std::vector<Timer> timers;
    bool quit = false;
    int quitCode = 0;
    BYTE keys[256]{};
};

// Guards the tables below. It is never held while a window procedure runs.
std::recursive_mutex gMutex;
std::map<HWND, Window> gWindows;
std::map<std::string, WindowClass> gClasses;  // keyed by the upper-cased name
std::map<DWORD, ThreadQueue> gQueues;
// Window handles count up from here in steps of 4 and are never reused until the process ends.
std::uintptr_t gNextHandle = 0x10010;
ATOM gNextAtom = 0xC000;
HWND gActive = nullptr;
HWND gHostWindow = nullptr;  // the window that the host shows for real
// Whether Alt is held according to the host's key events; while it is set, every key is posted as
// a WM_SYSKEY message.
bool gHostAltDown = false;
HCURSOR gCursor = nullptr;
// The ShowCursor display counter. The cursor counts as shown while it is at least 0.
int gCursorCount = 0;
POINT gCursorPos{};  // screen coordinates

// Upper-cases only the ASCII letters a to z, so class names match without regard to case:
// "MyClass" and "MYCLASS" give the same key. A null name gives the empty key.
std::string ClassKey(LPCSTR name) {
    std::string key = name ? name : "";
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

}  // namespace

// Building the name from the upper-cased key makes differently cased spellings of one class share
// a single host lock.
std::string WindowClassLockName(LPCSTR className) {
    return "window class " + ClassKey(className);
}

namespace {

// The caller must hold gMutex. The pointer stays usable only while the lock is held and the entry
// has not been erased.
Window* FindLocked(HWND handle) {
    auto it = gWindows.find(handle);
    return it == gWindows.end() ? nullptr : &it->second;
}

// The frame around the client area for a style: left, top, right, bottom insets.
RECT FrameInsets(LONG style, DWORD exStyle) {
    // WS_CAPTION is WS_BORDER|WS_DLGFRAME, so a captioned window takes the WS_DLGFRAME branch. For
    // example, WS_OVERLAPPEDWINDOW has WS_THICKFRAME and the full caption, which gives {4, 27, 4,
    // 4}.
    int border = 0;
    if (style & WS_THICKFRAME) {
        border = 4;
    } else if (style & WS_DLGFRAME) {
        border = 3;
    } else if (style & WS_BORDER) {
        border = 1;
    }
    if (exStyle & WS_EX_CLIENTEDGE) border += 2;
    int caption = 0;
    // Both caption bits must be set. Tool windows get the shorter caption, so WS_CAPTION with
    // WS_EX_TOOLWINDOW gives a top inset of 3 + 17 = 20.
    if ((style & WS_CAPTION) == WS_CAPTION) caption = (exStyle & WS_EX_TOOLWINDOW) ? 17 : 23;
    return {border, border + caption, border, border};
}

// The client area in screen coordinates is the window rectangle shrunk by the frame insets. When
// the frame is larger than the window, the size clamps to 0: a 100x20 window with
// WS_OVERLAPPEDWINDOW has top 27 and bottom 16, so the bottom is raised to 27 and the height
// becomes 0.
RECT ClientScreenRect(const Window& window) {
    RECT inset = FrameInsets(window.style, window.exStyle);
    RECT client{window.rect.left + inset.left, window.rect.top + inset.top,
                window.rect.right - inset.right, window.rect.bottom - inset.bottom};
    if (client.right < client.left) client.right = client.left;
    if (client.bottom < client.top) client.bottom = client.top;
    return client;
}

// Returns null for a missing or destroying window, so DispatchMessageA drops messages aimed at it.
WNDPROC ProcOf(HWND handle) {
    std::lock_guard lock(gMutex);
    Window* window = FindLocked(handle);
    return window && !window->destroying ? window->proc : nullptr;
}

// The procedure is copied under the lock and called after the lock is released. Unlike ProcOf, a
// window marked destroying still receives the call here.
LRESULT Send(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc;
    {
        std::lock_guard lock(gMutex);
        Window* window = FindLocked(handle);
        if (!window) return 0;
        proc = window->proc;
    }
    return proc ? proc(handle, message, wParam, lParam) : 0;
}

// The caller must hold gMutex, because the queue reference points into gQueues. The cursor point
// in the message is always zero.
void Post(ThreadQueue& queue, HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{handle, message, wParam, lParam, timeGetTime(), {0, 0}};
    queue.posted.push_back(msg);
}

// Only the bound host window is mirrored. The host gets the client size and the client origin, not
// the outer frame. Called with gMutex held.
void TellHostGeometry(const Window& window) {
    if (window.handle != gHostWindow) return;
    RECT client = ClientScreenRect(window);
    host::Host& h = host::Current();
    h.SetWindowClientSize(client.right - client.left, client.bottom - client.top);
    h.SetWindowPosition(client.left, client.top);
}

// Sends WM_SIZE and WM_MOVE for what has changed since they were last sent.
void ReportGeometry(HWND handle) {
    int width, height;
    POINT origin;
    bool sizeChanged, moved, minimised;
    {
        std::lock_guard lock(gMutex);
        Window* window = FindLocked(handle);
        if (!window) return;
        RECT client = ClientScreenRect(*window);
        width = client.right - client.left;
        height = client.bottom - client.top;
        origin = {client.left, client.top};
        minimised = window->minimised;
        sizeChanged = width != window->reportedWidth || height != window->reportedHeight;
        moved = origin.x != window->reportedOrigin.x || origin.y != window->reportedOrigin.y;
        window->reportedWidth = width;
        window->reportedHeight = height;
        window->reportedOrigin = origin;
        if (sizeChanged || moved) TellHostGeometry(*window);
    }
    if (sizeChanged && !minimised) Send(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    if (moved) Send(handle, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
}

// Does nothing if the window is already active or unknown. WM_ACTIVATEAPP is sent only when no
// window was active before. The old active window is passed to WM_ACTIVATE and WM_SETFOCUS, and
// the messages go out in the order ACTIVATEAPP, ACTIVATE, SETFOCUS.
void Activate(HWND handle, bool fromMinimised) {
    HWND previous;
    {
        std::lock_guard lock(gMutex);
        if (gActive == handle || !FindLocked(handle)) return;
        previous = gActive;
        gActive = handle;
    }
    if (!previous) Send(handle, WM_ACTIVATEAPP, TRUE, 0);
    // 0x10000 sets the high word of wParam, which WM_ACTIVATE uses to say the window is minimised.
    Send(handle, WM_ACTIVATE, WA_ACTIVE | (fromMinimised ? 0x10000 : 0),
         reinterpret_cast<LPARAM>(previous));
    Send(handle, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
}

// Acts only on the window that is currently active. gActive is cleared before the messages go out,
// so a procedure that calls GetActiveWindow while handling them sees null.
void Deactivate(HWND handle) {
    bool minimised;
    {
        std::lock_guard lock(gMutex);
        Window* window = FindLocked(handle);
        if (gActive != handle || !window) return;
        gActive = nullptr;
        minimised = window->minimised;
    }
    Send(handle, WM_ACTIVATE, WA_INACTIVE | (minimised ? 0x10000 : 0), 0);
    Send(handle, WM_ACTIVATEAPP, FALSE, 0);
    Send(handle, WM_KILLFOCUS, 0, 0);
}

// The flag is set before WM_SIZE, so a handler that calls IsIconic already sees TRUE. A second
// call does nothing.
void Minimise(HWND handle) {
    {
        std::lock_guard lock(gMutex);
        Window* window = FindLocked(handle);
        if (!window || window->minimised) return;
        window->minimised = true;
    }
    Send(handle, WM_SIZE, SIZE_MINIMIZED, 0);
    Deactivate(handle);
}

void Restore(HWND handle) {
    {
        std::lock_guard lock(gMutex);
        Window* window = FindLocked(handle);
        if (!window || !window->minimised) return;
    }
    // Windows activates a window being restored while it still counts as minimised.
    Activate(handle, true);
    // The reported size is recorded here, so a later ReportGeometry does not send a second
    // WM_SIZE. The origin is left alone. Setting `invalid` makes the restored window repaint.
    int width, height;
    {
        std::lock_guard lock(gMutex);
        Window* window = FindLocked(handle);
        if (!window) return;
        window->minimised = false;
        window->invalid = true;
        RECT client = ClientScreenRect(*window);
        width = client.right - client.left;
        height = client.bottom - client.top;
        window->reportedWidth = width;
        window->reportedHeight = height;
    }
    Send(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
}

// The first top-level window shown becomes the host's real window.
void BindHostWindow(Window& window) {
    // The binding happens once per host window, and child windows never bind. If OpenWindow fails,
    // gHostWindow stays null and the next top-level window that is shown tries again.
    if (gHostWindow || window.parent) return;
    RECT client = ClientScreenRect(window);
    host::WindowSpec spec;
    spec.clientWidth = client.right - client.left;
    spec.clientHeight = client.bottom - client.top;
    spec.x = client.left;
    spec.y = client.top;
    spec.title = host::Cp932ToUtf8(window.title);
    if (host::Current().OpenWindow(spec)) gHostWindow = window.handle;
}

// A filter of 0 to 0 accepts every message, as in PeekMessage.
bool InRange(UINT message, UINT filterMin, UINT filterMax) {
    if (filterMin == 0 && filterMax == 0) return true;
    return message >= filterMin && message <= filterMax;
}

// A null filter matches every message. A filter of -1 matches only thread messages, those posted
// with a null window.
bool MatchesWindow(HWND messageWindow, HWND filter) {
    if (filter == nullptr) return true;
    if (filter == reinterpret_cast<HWND>(-1)) return messageWindow == nullptr;
    return messageWindow == filter;
}

// The key-state bits that a key or button message changes as it leaves the queue.
void SetKey(BYTE* keys, int vk, bool down) {
    // Indexes outside 1..255 are ignored. The toggle bit flips only on an up-to-down change, so
    // auto-repeat key-downs leave it alone. For example, Caps Lock at 0x00 pressed becomes 0x81, a
    // repeat leaves it at 0x81, and the release gives 0x01.
    if (vk <= 0 || vk > 255) return;
    if (down && !(keys[vk] & 0x80)) keys[vk] ^= 0x01;
    keys[vk] = static_cast<BYTE>(down ? (keys[vk] | 0x80) : (keys[vk] & ~0x80));
}

// Called only when a message is removed from the queue. For keys, the virtual key is the low byte
// of wParam, the scan code is bits 16–23 of lParam and the extended flag is bit 24. These also set
// the left or right Shift, Ctrl and Alt entries next to the generic ones.
void UpdateKeyState(ThreadQueue& queue, const MSG& msg) {
    bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
    if (down || up) {
        int vk = static_cast<int>(msg.wParam & 0xFF);
        int scan = static_cast<int>((msg.lParam >> 16) & 0xFF);
        bool extended = (msg.lParam >> 24) & 1;
        SetKey(queue.keys, vk, down);
        // Scan code 0x36 marks the right Shift key. Ctrl and Alt are told apart by the extended
        // bit instead.
        if (vk == VK_SHIFT) SetKey(queue.keys, scan == 0x36 ? VK_RSHIFT : VK_LSHIFT, down);
        if (vk == VK_CONTROL) SetKey(queue.keys, extended ? VK_RCONTROL : VK_LCONTROL, down);
        if (vk == VK_MENU) SetKey(queue.keys, extended ? VK_RMENU : VK_LMENU, down);
        return;
    }
    switch (msg.message) {
        case WM_LBUTTONDOWN:
            SetKey(queue.keys, VK_LBUTTON, true);
            break;
        case WM_LBUTTONUP:
            SetKey(queue.keys, VK_LBUTTON, false);
            break;
        case WM_RBUTTONDOWN:
            SetKey(queue.keys, VK_RBUTTON, true);
            break;
        case WM_RBUTTONUP:
            SetKey(queue.keys, VK_RBUTTON, false);
            break;
        case WM_MBUTTONDOWN:
            SetKey(queue.keys, VK_MBUTTON, true);
            break;
        case WM_MBUTTONUP:
            SetKey(queue.keys, VK_MBUTTON, false);
            break;
        default:
            break;
    }
}

// Side-specific keys arrive as the generic key that Windows puts in key messages.
int GenericKey(int vk) {
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) return VK_SHIFT;
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) return VK_CONTROL;
    if (vk == VK_LMENU || vk == VK_RMENU) return VK_MENU;
    return vk;
}

// Builds the lParam with a repeat count of 1, the low 7 bits of the scan code in bits 16–23, bit
// 24 for extended keys and bits 30–31 on release. Called with gMutex held. For example, Alt down
// followed by X down sets gHostAltDown, so X is posted as WM_SYSKEYDOWN with wParam 'X'.
void PostHostKey(ThreadQueue& queue, HWND handle, const host::Event& event, bool down) {
    int vk = GenericKey(event.virtualKey);
    if (vk == VK_MENU) gHostAltDown = down;
    bool extended =
        event.scanCode >= 0x80 || event.virtualKey == VK_RCONTROL || event.virtualKey == VK_RMENU;
    LPARAM lParam = 1 | ((event.scanCode & 0x7F) << 16) | (extended ? (1 << 24) : 0);
    if (!down) lParam |= static_cast<LPARAM>(0xC0000000u);
    // F10 (VK_F1 + 9) and Alt itself always count as system keys, as do all keys while Alt is
    // held.
    bool system = gHostAltDown || vk == VK_MENU || vk == VK_F1 + 9;
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    Post(queue, handle, message, static_cast<WPARAM>(vk), lParam);
}

// Called with gMutex held. Button numbers are clamped to 0..2, so button 5 becomes the middle
// button. Move and button messages carry client coordinates packed by MAKELPARAM into 16 bits
// each. Each non-wheel event also records the screen position of the cursor for GetCursorPos.
void PostHostMouse(ThreadQueue& queue, HWND handle, const host::Event& event) {
    static constexpr UINT kDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static constexpr UINT kUp[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    int button = std::clamp(event.button, 0, 2);
    LPARAM position = MAKELPARAM(event.x, event.y);
    if (event.kind != host::EventKind::kMouseWheel) {
        Window* window = FindLocked(handle);
        RECT client = window ? ClientScreenRect(*window) : RECT{};
        gCursorPos = {client.left + event.x, client.top + event.y};
    }
    switch (event.kind) {
        case host::EventKind::kMouseMove:
            Post(queue, handle, WM_MOUSEMOVE, 0, position);
            break;
        case host::EventKind::kMouseButtonDown:
            Post(queue, handle, kDown[button], 0, position);
            break;
        case host::EventKind::kMouseButtonUp:
            Post(queue, handle, kUp[button], 0, position);
            break;
        default: {
            // Wheel messages carry screen coordinates.
            Window* window = FindLocked(handle);
            RECT client = window ? ClientScreenRect(*window) : RECT{};
            UINT message = event.horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL;
            // The wheel delta goes in the high word of wParam, and the low word, which holds the
            // key flags, stays 0.
            WPARAM wParam = static_cast<WPARAM>(static_cast<WORD>(event.wheelDelta)) << 16;
            Post(queue, handle, message, wParam,
                 MAKELPARAM(client.left + event.x, client.top + event.y));
            break;
        }
    }
}

// A file dropped on the window comes as WM_DROPFILES with a drop of its Windows path.
void PostDroppedFile(ThreadQueue& queue, HWND handle, const std::string& hostPath) {
    // A path that HostPathToWindows cannot convert is dropped without a message. Each event
    // carries one file, so each dropped file posts its own WM_DROPFILES.
    std::string windowsPath;
    if (!HostPathToWindows(hostPath.c_str(), &windowsPath)) return;
    const char* name = windowsPath.c_str();
    HDROP drop = MakeDropHandle(&name, 1);
    Post(queue, handle, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
}

// Input goes to the queue; focus, minimise and restore are sent at once, as Windows
// sends them to the window procedure from inside PeekMessage.
void HandleHostEvent(HWND handle, const host::Event& event) {
    using host::EventKind;
    // This first switch runs without gMutex, because its cases send messages to window procedures.
    // Kinds it does not finish fall through to the locked switch below.
    switch (event.kind) {
        case EventKind::kActivate: {
            bool minimised;
            {
                std::lock_guard lock(gMutex);
                Window* window = FindLocked(handle);
                minimised = window && window->minimised;
            }
            if (minimised) {
                Restore(handle);
            } else {
                Activate(handle, false);
            }
            return;
        }
        case EventKind::kDeactivate:
            Deactivate(handle);
            return;
        case EventKind::kMinimise:
            Minimise(handle);
            return;
        case EventKind::kRestore:
            Restore(handle);
            return;
        case EventKind::kExpose:
            InvalidateRect(handle, nullptr, FALSE);
            return;
        case EventKind::kComposition:
            DeliverImeComposition(handle, host::Utf8ToCp932(event.text), event.cursor);
            return;
        case EventKind::kText:
            // The IME delivers committed text itself; without it the text comes as characters.
            if (DeliverImeResult(handle, host::Utf8ToCp932(event.text))) return;
            break;
        default:
            break;
    }
    // Posting happens under the lock, on the calling thread's queue. PumpHostEvents only runs on
    // the thread that owns the host window.
    std::lock_guard lock(gMutex);
    ThreadQueue& queue = gQueues[GetCurrentThreadId()];
    switch (event.kind) {
        case EventKind::kClose:
            // DefWindowProcA turns this into WM_CLOSE and then DestroyWindow, unless the procedure
            // handles it itself.
            Post(queue, handle, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case EventKind::kKeyDown:
            PostHostKey(queue, handle, event, true);
            break;
        case EventKind::kKeyUp:
            PostHostKey(queue, handle, event, false);
            break;
        case EventKind::kText:
            // Each CP932 byte becomes a separate WM_CHAR with a repeat count of 1, so a
            // double-byte character posts its lead byte and then its trail byte.
            for (unsigned char byte : host::Utf8ToCp932(event.text)) {
                Post(queue, handle, WM_CHAR, byte, 1);
            }
            break;
        case EventKind::kDropFile:
            PostDroppedFile(queue, handle, event.text);
            break;
        default:
            // Every kind not named above goes to PostHostMouse.
            PostHostMouse(queue, handle, event);
            break;
    }
}

// Only the thread that created the host window drains host events. On any other thread, and before
// a host window exists, this does nothing. The lock is not held while polling, so each event is
// handled on its own.
void PumpHostEvents() {
    HWND handle;
    {
        std::lock_guard lock(gMutex);
        Window* window = FindLocked(gHostWindow);
        if (!window || window->thread != GetCurrentThreadId()) return;
        handle = gHostWindow;
    }
    host::Host& h = host::Current();
    host::Event event;
    while (h.PollEvent(&event))
        HandleHostEvent(handle, event);
}

// Asks for the length first with a null buffer, then fetches the result string, and posts each
// byte as its own WM_CHAR. Nothing is posted when the length is 0 or negative.
void PostImeResultAsCharacters(HWND handle) {
    HIMC context = ImmGetContext(handle);
    LONG length = ImmGetCompositionStringA(context, GCS_RESULTSTR, nullptr, 0);
    std::string result(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) ImmGetCompositionStringA(context, GCS_RESULTSTR, result.data(), length);
    ImmReleaseContext(handle, context);
    for (unsigned char byte : result)
        PostMessageA(handle, WM_CHAR, byte, 1);
}

// The character a key gives on the Japanese layout, or 0.
int KeyCharacter(int vk, const BYTE* keys) {
    // Only Shift, Ctrl and Caps Lock from the key state affect the result, and Ctrl affects
    // letters only.
    bool shift = keys[VK_SHIFT] & 0x80;
    bool control = keys[VK_CONTROL] & 0x80;
    bool caps = keys[VK_CAPITAL] & 0x01;
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl with a letter gives the control codes 1 to 26, so Ctrl+C gives 3.
        if (control) return vk - 'A' + 1;
        // Shift reverses Caps Lock: with Caps Lock on, Shift+A gives 'a'.
        return (shift != caps) ? vk : vk - 'A' + 'a';
    }
    if (vk >= '0' && vk <= '9') {
        static const char kShifted[] = "\0!\"#$%&'()";
        if (!shift) return vk;
        // The table is indexed by the digit, so Shift+2 gives '"'. Shift+0 gives 0, which means
        // TranslateMessage posts no character for it.
        return static_cast<unsigned char>(kShifted[vk - '0']);
    }
    // Numpad digits ignore Shift and NumLock.
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return '0' + vk - VK_NUMPAD0;
    struct Pair {
        int vk;
        char plain;
        char shifted;
    };
    static constexpr Pair kKeys[] = {
        {VK_SPACE, ' ', ' '},     {VK_RETURN, 13, 13},
        {VK_BACK, 8, 8},          {VK_TAB, 9, 9},
        {VK_ESCAPE, 27, 27},      {VK_OEM_1, ':', '*'},
        {VK_OEM_PLUS, ';', '+'},  {VK_OEM_COMMA, ',', '<'},
        {VK_OEM_MINUS, '-', '='}, {VK_OEM_PERIOD, '.', '>'},
        {VK_OEM_2, '/', '?'},     {VK_OEM_3, '@', '`'},
        {VK_OEM_4, '[', '{'},     {VK_OEM_5, '\\', '|'},
        {VK_OEM_6, ']', '}'},     {VK_OEM_7, '^', '~'},
        {VK_OEM_102, '\\', '_'},  {VK_MULTIPLY, '*', '*'},
        {VK_ADD, '+', '+'},       {VK_SUBTRACT, '-', '-'},
        {VK_DECIMAL, '.', '.'},   {VK_DIVIDE, '/', '/'},
    };
    for (const Pair& key : kKeys) {
        if (key.vk == vk) return static_cast<unsigned char>(shift ? key.shifted : key.plain);
    }
    return 0;
}

// Takes the first matching message in FIFO order, which is not always the front of the queue. Key
// state changes only when the message is removed, so a message that is only peeked leaves
// GetKeyboardState unchanged. Called with gMutex held.
bool TakePosted(ThreadQueue& queue, MSG* out, HWND filter, UINT filterMin, UINT filterMax,
                bool remove) {
    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
        if (!MatchesWindow(it->hwnd, filter) || !InRange(it->message, filterMin, filterMax)) {
            continue;
        }
        *out = *it;
        if (remove) {
            queue.posted.erase(it);
            UpdateKeyState(queue, *out);
        }
        return true;
    }
    return false;
}

// WM_PAINT is produced here rather than queued, and `invalid` is not cleared. The same window's
// WM_PAINT therefore returns on every peek until its procedure calls BeginPaint, which
// DefWindowProcA also does. Windows are scanned in handle order, so the lowest-handle invalid
// window comes first.
bool TakePaint(DWORD thread, MSG* out, HWND filter, UINT filterMin, UINT filterMax) {
    if (filter == reinterpret_cast<HWND>(-1) || !InRange(WM_PAINT, filterMin, filterMax)) {
        return false;
    }
    for (auto& [handle, window] : gWindows) {
        if (window.thread != thread || !window.invalid || window.destroying) continue;
        if (!MatchesWindow(handle, filter)) continue;
        *out = {handle, WM_PAINT, 0, 0, timeGetTime(), {0, 0}};
        return true;
    }
    return false;
}

// The first due timer of the thread's windows; taking it starts its next period. Timers of
// windows that are gone are dropped here.
bool TakeTimer(ThreadQueue& queue, MSG* out, HWND filter, UINT filterMin, UINT filterMax,
               bool remove) {
    if (filter == reinterpret_cast<HWND>(-1) || !InRange(WM_TIMER, filterMin, filterMax)) {
        return false;
    }
    std::erase_if(queue.timers, [](const Timer& t) {
        auto it = gWindows.find(t.window);
        return it == gWindows.end() || it->second.destroying;
    });
    const DWORD now = timeGetTime();
    for (Timer& t : queue.timers) {
        // The signed difference keeps wrap-around working. For example, due 0xFFFFFFF0 and now
        // 0x10 differ by +0x20, so the timer counts as due.
        if (!MatchesWindow(t.window, filter) || static_cast<int32_t>(now - t.due) < 0) continue;
        *out = {t.window, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.procedure), now, {0, 0}};
        // The next period starts from now rather than from `due`, so a late timer does not fire in
        // bursts to catch up. When the message is only peeked, the timer stays due.
        if (remove) t.due = now + t.period;
        return true;
    }
    return false;
}

}  // namespace

// Fails without setting an error when the structure, the name or the procedure is null. A name
// already registered in any letter case fails with the class-already-exists error. Each success
// returns the next atom.
ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) return 0;
    std::lock_guard lock(gMutex);
    std::string key = ClassKey(windowClass->lpszClassName);
    if (gClasses.count(key)) {
        SetLastError(kErrorClassAlreadyExists);
        return 0;
    }
    WindowClass& entry = gClasses[key];
    entry.info = *windowClass;
    entry.name = windowClass->lpszClassName;
    // Both string pointers are cleared, and the name is kept in `name` instead.
    entry.info.lpszClassName = nullptr;  // the caller's string may not outlive the class
    entry.info.lpszMenuName = nullptr;
    entry.icon = windowClass->hIcon;
    return gNextAtom++;
}

// The instance argument is ignored. Any window of the class blocks unregistering, including child
// windows.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    host::RecordCall("UnregisterClassA");
    std::lock_guard lock(gMutex);
    std::string key = ClassKey(className);
    if (!gClasses.count(key)) {
        SetLastError(kErrorClassDoesNotExist);
        return FALSE;
    }
    for (auto& [handle, window] : gWindows) {
        if (ClassKey(window.className.c_str()) == key) {
            SetLastError(kErrorClassHasWindows);
            return FALSE;
        }
    }
    gClasses.erase(key);
    return TRUE;
}

// A null name gives the program's instance, and any named module gives null.
HMODULE GetModuleHandleA(LPCSTR moduleName) {
    return moduleName ? nullptr : kProgramInstance;
}

HICON LoadIconA(HINSTANCE, LPCSTR) {
    return kStockIcon;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR) {
    return kStockIcon;
}

// Only GCL_HICON is supported. The icon is stored and returned as a 32-bit value, and other
// indexes return 0.
DWORD SetClassLongA(HWND handle, int index, LONG value) {
    std::lock_guard lock(gMutex);
    Window* window = FindLocked(handle);
    if (!window || index != GCL_HICON) return 0;
    WindowClass& entry = gClasses[ClassKey(window->className.c_str())];
    DWORD previous = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(entry.icon));
    entry.icon = reinterpret_cast<HICON>(static_cast<std::uintptr_t>(static_cast<DWORD>(value)));
    return previous;
}

// The reverse of ClientScreenRect, using the same insets; the menu flag is ignored. For example, a
// client area of {0, 0, 640, 480} with WS_OVERLAPPEDWINDOW becomes {-4, -27, 644, 484}.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle) {
    if (!rect) return FALSE;
    RECT inset = FrameInsets(static_cast<LONG>(style), exStyle);
    rect->left -= inset.left;
    rect->top -= inset.top;
    rect->right += inset.right;
    rect->bottom += inset.bottom;
    return TRUE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    host::RecordCall("CreateWindowExA");
    // The host's failure switch lets a caller force this call to return null before anything is
    // created.
    if (host::ShouldFail("CreateWindowExA")) return nullptr;
    HWND handle;
    {
        std::lock_guard lock(gMutex);
        auto cls = gClasses.find(ClassKey(className));
        if (cls == gClasses.end()) {
            SetLastError(kErrorCannotFindClass);
            return nullptr;
        }
        // The window is recorded under the lock before WM_CREATE, so the procedure can already use
        // its handle with these functions.
        handle = reinterpret_cast<HWND>(gNextHandle);
        gNextHandle += 4;
        Window& window = gWindows[handle];
        window.handle = handle;
        window.className = cls->second.name;
        window.title = windowName ? windowName : "";
        window.proc = cls->second.info.lpfnWndProc;
        window.thread = GetCurrentThreadId();
        window.parent = parent;
        // WS_VISIBLE is held back so that the ShowWindow call at the end does the showing and
        // sends WM_SHOWWINDOW.
        window.style = static_cast<LONG>(style) & ~WS_VISIBLE;
        window.exStyle = exStyle;
        // Negative sizes are clamped to 0.
        window.rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
        // Only top-level windows take the menu, and only a handle that IsMenu accepts.
        if (!parent && menu && IsMenu(menu)) window.menu = menu;
        // Creates the owner thread's queue if it is missing, so posts and timers have somewhere to
        // go.
        gQueues[window.thread];
        // The class's lock only lets FindWindowA in other processes find the window. When
        // another process holds it (it shows a window of the class too), FindWindowA finds
        // that one; the window is made all the same, as on the platform.
        if (!parent) host::Current().AcquireInstanceLock(WindowClassLockName(className));
    }
    // The fields follow the CREATESTRUCTA order: params, instance, menu, parent, cy, cx, y, x,
    // style, name, class, exStyle.
    CREATESTRUCTA create{
        param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    // A WM_CREATE result of -1 rejects the window, which is then destroyed so that null can be
    // returned.
    if (Send(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    // Sends the first WM_SIZE and WM_MOVE.
    ReportGeometry(handle);
    if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
    // The window procedure may have destroyed the window during creation or showing, and then null
    // is returned.
    return IsWindow(handle) ? handle : nullptr;
}

// A handle of another process, or a window owned by another thread, fails with access denied. A
// window already being destroyed returns TRUE. The active window stops being active here without
// any WM_ACTIVATE message.
BOOL DestroyWindow(HWND handle) {
    {
        std::lock_guard lock(gMutex);
        Window* window = FindLocked(handle);
        if (!window) {
            SetLastError(handle == kForeignWindow ? kErrorAccessDenied : kErrorInvalidWindowHandle);
            return FALSE;
        }
        if (window->thread != GetCurrentThreadId()) {
            SetLastError(kErrorAccessDenied);
            return FALSE;
        }
        if (window->destroying) return TRUE;
        if (gActive == handle) gActive = nullptr;
    }
    // Only destructions that pass the checks above are recorded.
    host::RecordCall("DestroyWindow");
    Send(handle, WM_DESTROY, 0, 0);
    std::lock_guard lock(gMutex);
    // WM_DESTROY ran without the lock, and the procedure may already have destroyed the window
    // itself, so it is looked up again.
    Window* window = FindLocked(handle);
    if (!window) return TRUE;
    window->destroying = true;
    std::string className = window->className;
    bool topLevel = !window->parent;
    auto& posted = gQueues[window->thread].posted;
    // Messages already posted to the window are removed. Its timers are left in place until
    // TakeTimer drops them.
    posted.erase(std::remove_if(posted.begin(), posted.end(),
                                [handle](const MSG& m) { return m.hwnd == handle; }),
                 posted.end());
    if (gHostWindow == handle) {
        host::Current().CloseWindow();
        gHostWindow = nullptr;
        gHostAltDown = false;
    }
    gWindows.erase(handle);
    // The class lock is released only when no top-level window of the same class remains, compared
    // without regard to case.
    if (topLevel) {
        bool classStillShown = std::any_of(gWindows.begin(), gWindows.end(), [&](auto& entry) {
            return !entry.second.parent &&
                   ClassKey(entry.second.className.c_str()) == ClassKey(className.c_str());
        });
        if (!classStillShown) {
            host::Current().ReleaseInstanceLock(WindowClassLockName(className.c_str()));
        }
    }
    return TRUE;
}

BOOL IsWindow(HWND handle) {
    std::lock_guard lock(gMutex);
    Window* window = FindLocked(handle);
    return window && !window->destroying;
}

// Returns the first match in handle order, skipping child windows and windows being destroyed. The
// class is compared without regard to case and the title exactly. When nothing local matches but
// another process holds the class lock, kForeignWindow is returned, which DestroyWindow and
// PostMessageA reject with access denied.
HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
    std::lock_guard lock(gMutex);
    std::string key = className ? ClassKey(className) : "";
    for (auto& [handle, window] : gWindows) {
        if (window.destroying || window.parent) continue;
        if (className && ClassKey(window.className.c_str()) != key) continue;
        if (windowName && window.title != windowName) continue;
        return handle;
    }
    if (className && host::Current().IsInstanceLockHeldElsewhere(WindowClassLockName(className))) {
        return kForeignWindow;
    }
    return nullptr;
}

// Returns the earlier visibility. Any command other than SW_HIDE shows the window and marks it for
// painting. SW_MINIMIZE then minimises it, a minimised window is restored even for SW_SHOW, and
// otherwise the window is activated. The first SW_SHOW of a top-level window opens the host window
// and sends WM_SHOWWINDOW, WM_ACTIVATEAPP, WM_ACTIVATE and WM_SETFOCUS, in that order.
BOOL ShowWindow(HWND handle, int command) {
    bool wasVisible;
    {
        std::lock_guard lock(gMutex);
        Window* window = FindLocked(handle);
        if (!window) return FALSE;
        wasVisible = window->visible;
        if (command == SW_HIDE) {
            window->visible = false;
            if (handle == gHostWindow) host::Current().SetWindowVisible(false);
        } else {
            window->visible = true;
            window->invalid = true;
            if (handle == gHostWindow) {
                host::Current().SetWindowVisible(true);
            } else {
                // BindHostWindow does nothing for child windows or once a host window exists.
                BindHostWindow(*window);
            }
        }
    }
    if (command == SW_HIDE) {
        if (wasVisible) Send(handle, WM_SHOWWINDOW, FALSE, 0);
        Deactivate(handle);
        return wasVisible;
    }
    if (!wasVisible) Send(handle, WM_SHOWWINDOW, TRUE, 0);
    if (command == SW_MINIMIZE) {
        Minimise(handle);
    } else if (IsIconic(handle)) {
        Restore(handle);
    } else {
        Activate(handle, false);
    }
    return wasVisible;
}

// Sends WM_PAINT directly, bypassing the queue, but only when the window is both invalid and
// visible. The flag is cleared only if the procedure calls BeginPaint.
BOOL UpdateWindow(HWND handle) {
    bool invalid;
    {
        std::lock_guard lock(gMutex);
        Window* window = FindLocked(handle);
        if (!window) return FALSE;
        invalid = window->invalid && window->visible;
    }
    if (invalid) Send(handle, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL IsIconic(HWND handle) {
    std::lock_guard lock(gMutex);
    Window* window = FindLocked(handle);
    return window && window->minimised;
}

BOOL MoveWindow(HWND handle, int x, int y, int width, int height, BOOL repaint) {
    // The position change goes through SetWindowPos without touching the Z order.
    return SetWindowPos(handle, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// The size is applied first, keeping the left and top edges, and then the move, keeping the new
// size, so both can apply in one call. For example, SWP_NOMOVE with 300x200 keeps the corner and
// sets the size. Of the insertAfter values, only HWND_TOPMOST and HWND_NOTOPMOST change anything,
// and activation is never touched.
BOOL SetWindowPos(HWND handle, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    {
        std::lock_guard lock(gMutex);
        Window* window = FindLocked(handle);
        if (!window) return FALSE;
        RECT& rect = window->rect;
        if (!(flags & SWP_NOSIZE)) {
            rect.right = rect.left + std::max(width, 0);
            rect.bottom = rect.top + std::max(height, 0);
        }
        if (!(flags & SWP_NOMOVE)) {
            int w = rect.right - rect.left;
            int h = rect.bottom - rect.top;
            rect = {x, y, x + w, y + h};
        }
        if (!(flags & SWP_NOREDRAW)) window->invalid = true;
        if (!(flags & SWP_NOZORDER) && insertAfter == HWND_TOPMOST) {
            window->exStyle |= WS_EX_TOPMOST;
        } else if (!(flags & SWP_NOZORDER) && insertAfter == HWND_NOTOPMOST) {
            window->exStyle &= ~WS_EX_TOPMOST;
        }
    }
    ReportGeometry(handle);
    if (flags & SWP_SHOWWINDOW) ShowWindow(handle, SW_SHOW);
    return TRUE;
}

BOOL SetWindowTextA(HWND handle, LPCSTR text) {
    std::lock_guard lock(gMutex);
    Window* window = FindLocked(handle);
    if (!window) return FALSE;
    window->title = text ? text : "";
    // The host title follows only for the bound host window, converted from CP932 to UTF-8.
    if (handle == gHostWindow) host::Current().SetWindowTitle(host::Cp932ToUtf8(window->title));
    return TRUE;
}

int GetWindowTextA(HWND handle, LPSTR text, int size) {
    std::lock_guard lock(gMutex);
    Window* window = FindLocked(handle);
    if (!window || !text || size <= 0) return 0;
    // Copies at most size - 1 bytes and always terminates the string. For example, the title
    // "Hello" with a size of 4 gives "Hel" and returns 3.
    int length = static_cast<int>(std::min<std::size_t>(window->title.size(), size - 1));
    std::memcpy(text, window->title.data(), length);
    text[length] = '\0';
    return length;
}

BOOL GetClientRect(HWND handle, RECT* rect) {
    std::lock_guard lock(gMutex);
    Window* window = FindLocked(handle);
    if (!window || !rect) return FALSE;
    RECT client = ClientScreenRect(*window);
    *rect = {0, 0, client.right - client.left, client.bottom - client.top};
    return TRUE;
}

BOOL GetWindowRect(HWND handle, RECT* rect) {
    std::lock_guard lock(gMutex);
    Window* window = FindLocked(handle);
    if (!window || !rect) return FALSE;
    *rect = window->rect;
    return TRUE;
}

BOOL ClientToScreen(HWND handle, POINT* point) {
    std::lock_guard lock(gMutex);
    Window* window = FindLocked(handle);
    if (!window || !point) return FALSE;
    RECT client = ClientScreenRect(*window);
    point->x += client.left;
    point->y += client.top;
    return TRUE;
}

// Only GWL_STYLE and GWL_EXSTYLE are supported, and every other index returns 0.
LONG GetWindowLongA(HWND handle, int index) {
    std::lock_guard lock(gMutex);
    Window* window = FindLocked(handle);
    if (!window) return 0;
    if (index == GWL_STYLE) return window->style | (window->visible ? WS_VISIBLE : 0);
    if (index == GWL_EXSTYLE) return static_cast<LONG>(window->exStyle);
    return 0;
}

// The frame follows the new style; the client area is reported at the next move.
LONG SetWindowLongA(HWND handle, int index, LONG value) {
    std::lock_guard lock(gMutex);
    Window* window = FindLocked(handle);
    if (!window) return 0;
    // The recursive mutex allows this nested call. The returned style includes WS_VISIBLE.
    LONG previous = GetWindowLongA(handle, index);
    // WS_VISIBLE in the new value is dropped, so visibility does not change through this call.
    if (index == GWL_STYLE) window->style = value & ~WS_VISIBLE;
    if (index == GWL_EXSTYLE) window->exStyle = static_cast<DWORD>(value);
    return previous;
}

// Every index except GWLP_WNDPROC falls back to the 32-bit value, which is sign-extended.
LONG_PTR GetWindowLongPtrA(HWND handle, int index) {
    std::lock_guard lock(gMutex);
    Window* window = FindLocked(handle);
    if (!window) return 0;
    if (index == GWLP_WNDPROC) return reinterpret_cast<LONG_PTR>(window->proc);
    return GetWindowLongA(handle, index);
}

// Replacing the procedure takes effect at the next message, because Send and ProcOf read it on
// each call. Any other index is cut to a LONG and handled by SetWindowLongA.
LONG_PTR SetWindowLongPtrA(HWND handle, int index, LONG_PTR value) {
    std::lock_guard lock(gMutex);
    Window* window = FindLocked(handle);
    if (!window) {
        SetLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    if (index != GWLP_WNDPROC) return SetWindowLongA(handle, index, static_cast<LONG>(value));
    LONG_PTR previous = reinterpret_cast<LONG_PTR>(window->proc);
    window->proc = reinterpret_cast<WNDPROC>(value);
    return previous;
}

LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam) {
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

// Only the bounding box of the region is kept. A region whose box cannot be read fails before the
// window changes, and a null region removes the window's region.
int SetWindowRgn(HWND handle, HRGN region, BOOL redraw) {
    RECT box{};
    if (region && GetRgnBox(region, &box) == 0) return 0;
    std::lock_guard lock(gMutex);
    Window* window = FindLocked(handle);
    if (!window) return 0;
    window->hasRegion = region != nullptr;
    window->region = box;
    if (redraw) window->invalid = true;
    return 1;
}

// Rebuilds a rectangle from the stored box in the caller's region and returns that region's type,
// so a region set from a non-rectangular shape comes back as its bounding rectangle.
int GetWindowRgn(HWND handle, HRGN region) {
    RECT box{};
    {
        std::lock_guard lock(gMutex);
        Window* window = FindLocked(handle);
        if (!window) return 0;
        if (!window->hasRegion) return NULLREGION;
        box = window->region;
    }
    if (!SetRectRgn(region, box.left, box.top, box.right, box.bottom)) return 0;
    return GetRgnBox(region, &box);
}

BOOL SetMenu(HWND handle, HMENU menu) {
    // A non-null handle must be a menu, and null removes the menu. Unlike CreateWindowExA, child
    // windows are accepted here.
    if (menu && !IsMenu(menu)) return FALSE;
    std::lock_guard lock(gMutex);
    Window* window = FindLocked(handle);
    if (!window) return FALSE;
    window->menu = menu;
    return TRUE;
}

HMENU GetMenu(HWND handle) {
    std::lock_guard lock(gMutex);
    Window* window = FindLocked(handle);
    return window ? window->menu : nullptr;
}

// This and BringWindowToTop only check that the window exists.
BOOL DrawMenuBar(HWND handle) {
    return IsWindow(handle);
}

BOOL BringWindowToTop(HWND handle) {
    return IsWindow(handle);
}

// Activation follows the user's focus on the host; asking for it changes nothing.
HWND SetActiveWindow(HWND) {
    std::lock_guard lock(gMutex);
    // Returns the currently active window, not the previous one.
    return gActive;
}

HWND GetForegroundWindow() {
    std::lock_guard lock(gMutex);
    return gActive;
}

// Records the call and reports success when the window exists.
BOOL SetForegroundWindow(HWND handle) {
    host::RecordCall("SetForegroundWindow");
    return IsWindow(handle);
}

DWORD GetWindowThreadProcessId(HWND handle, DWORD* processId) {
    std::lock_guard lock(gMutex);
    Window* window = FindLocked(handle);
    if (!window) return 0;
    // Every window reports the same process id, 1. The thread is the one that created the window.
    if (processId) *processId = 1;
    return window->thread;
}

BOOL AttachThreadInput(DWORD attach, DWORD attachTo, BOOL join) {
    // Rejects zero ids and a thread attached to itself. Otherwise it only records whether the call
    // attaches or detaches.
    if (attach == 0 || attachTo == 0 || attach == attachTo) return FALSE;
    host::RecordCall(join ? "AttachThreadInput 1" : "AttachThreadInput 0");
    return TRUE;
}

HWND GetDesktopWindow() {
    static HWND__* const desktop = reinterpret_cast<HWND__*>(std::uintptr_t{0x10010});
    return desktop;
}

HWND GetActiveWindow() {
    std::lock_guard lock(gMutex);
    return gActive;
}

// Always marks the whole window; the rectangle and the erase flag are ignored. The WM_PAINT then
// comes from TakePaint at the next PeekMessageA.
BOOL InvalidateRect(HWND handle, const RECT*, BOOL) {
    std::lock_guard lock(gMutex);
    Window* window = FindLocked(handle);
    if (!window) return FALSE;
    window->invalid = true;
    return TRUE;
}

HDC BeginPaint(HWND handle, PAINTSTRUCT* paint) {
    std::lock_guard lock(gMutex);
    Window* window = FindLocked(handle);
    if (!window || !paint) return nullptr;
    // Clearing `invalid` stops the repeated WM_PAINT from TakePaint. The update area is always the
    // whole client area.
    window->invalid = false;
    RECT client = ClientScreenRect(*window);
    *paint = {};
    paint->hdc = kPaintDc;
    paint->rcPaint = {0, 0, client.right - client.left, client.bottom - client.top};
    return kPaintDc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT*) {
    return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH) {
    return dc && rect ? 1 : 0;
}

// Only remembered for CurrentCursor; the host is not told.
HCURSOR SetCursor(HCURSOR cursor) {
    std::lock_guard lock(gMutex);
    HCURSOR previous = gCursor;
    gCursor = cursor;
    return previous;
}

// The host is told only when the count crosses between -1 and 0. For example, from 0, FALSE gives
// -1 and hides the cursor, a second FALSE gives -2 with no host call, and two TRUE calls bring it
// back to 0 and show it.
int ShowCursor(BOOL show) {
    std::lock_guard lock(gMutex);
    bool wasShown = gCursorCount >= 0;
    gCursorCount += show ? 1 : -1;
    bool shown = gCursorCount >= 0;
    if (shown != wasShown) host::Current().SetCursorVisible(shown);
    return gCursorCount;
}

LRESULT SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    // Synchronous on the calling thread, even for a window created by another thread.
    return Send(handle, message, wParam, lParam);
}

// A null handle posts a thread message to the caller's own queue. Any other handle posts to the
// queue of the thread that owns the window.
BOOL PostMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard lock(gMutex);
    DWORD thread = GetCurrentThreadId();
    if (handle) {
        Window* window = FindLocked(handle);
        if (!window || window->destroying) {
            SetLastError(handle == kForeignWindow ? kErrorAccessDenied : kErrorInvalidWindowHandle);
            return FALSE;
        }
        thread = window->thread;
    }
    Post(gQueues[thread], handle, message, wParam, lParam);
    return TRUE;
}

// Only a flag is set, not a queued message. PeekMessageA reports WM_QUIT after the posted messages
// that match, and a second call overwrites the exit code.
void PostQuitMessage(int exitCode) {
    std::lock_guard lock(gMutex);
    ThreadQueue& queue = gQueues[GetCurrentThreadId()];
    queue.quit = true;
    queue.quitCode = exitCode;
}

namespace {

std::mutex gSourcesMutex;
// Extra pollers run at the start of every PeekMessageA call.
std::vector<void (*)()> gMessageSources;

// The list is copied under its own mutex and called without it, so a poller can add sources. A
// source added during a poll first runs on the next call.
void PollMessageSources() {
    std::vector<void (*)()> sources;
    {
        std::lock_guard lock(gSourcesMutex);
        sources = gMessageSources;
    }
    for (auto poll : sources)
        poll();
}

}  // namespace

// Adding the same function twice keeps a single entry.
void AddMessageSource(void (*poll)()) {
    std::lock_guard lock(gSourcesMutex);
    if (std::find(gMessageSources.begin(), gMessageSources.end(), poll) == gMessageSources.end())
        gMessageSources.push_back(poll);
}

// Never blocks. Host events and message sources are pumped first, and then the queue is searched
// in Windows' priority order. For example, with WM_USER posted and quit set, PM_REMOVE returns
// WM_USER first and WM_QUIT on the next call. WM_PAINT is never removed by this call.
BOOL PeekMessageA(MSG* message, HWND filter, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!message) return FALSE;
    PumpHostEvents();
    PollMessageSources();
    std::lock_guard lock(gMutex);
    const DWORD thread = GetCurrentThreadId();
    ThreadQueue& queue = gQueues[thread];
    const bool remove = removeFlags & PM_REMOVE;
    if (TakePosted(queue, message, filter, filterMin, filterMax, remove)) return TRUE;
    // The quit message ignores the window filter and is checked only against the message range.
    if (queue.quit && InRange(WM_QUIT, filterMin, filterMax)) {
        *message = {nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, timeGetTime(), {}};
        if (remove) queue.quit = false;
        return TRUE;
    }
    if (TakePaint(thread, message, filter, filterMin, filterMax)) return TRUE;
    return TakeTimer(queue, message, filter, filterMin, filterMax, remove);
}

// Works only on key-down messages. The character comes from the thread's key state, which was
// already updated when the key-down was removed: with Shift held, a removed '1' key-down puts '!'
// as WM_CHAR at the front of the queue.
BOOL TranslateMessage(const MSG* message) {
    if (!message) return FALSE;
    if (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN) return FALSE;
    std::lock_guard lock(gMutex);
    ThreadQueue& queue = gQueues[GetCurrentThreadId()];
    int character = KeyCharacter(static_cast<int>(message->wParam & 0xFF), queue.keys);
    if (!character) return FALSE;
    UINT charMessage = message->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    // The character is the next message the thread takes.
    queue.posted.push_front({message->hwnd, charMessage, static_cast<WPARAM>(character),
                             message->lParam, message->time, message->pt});
    return TRUE;
}

// Thread messages, which have a null window, are not dispatched. A WM_TIMER with a procedure calls
// that procedure with the message time, and a WM_TIMER without one goes to the window procedure.
LRESULT DispatchMessageA(const MSG* message) {
    if (!message || !message->hwnd) return 0;
    if (message->message == WM_TIMER && message->lParam != 0) {
        reinterpret_cast<TIMERPROC>(message->lParam)(message->hwnd, WM_TIMER, message->wParam,
                                                     message->time);
        return 0;
    }
    WNDPROC proc = ProcOf(message->hwnd);
    if (!proc) return 0;
    return proc(message->hwnd, message->message, message->wParam, message->lParam);
}

// Messages not named here return 0 without any action.
LRESULT DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_IME_COMPOSITION:
            // A window that leaves the IME's result to the system gets it as characters.
            if (lParam & GCS_RESULTSTR) PostImeResultAsCharacters(handle);
            return 0;
        case WM_CLOSE:
            DestroyWindow(handle);
            return 0;
        case WM_SYSCOMMAND:
            // The low 4 bits of SC_ codes are masked off, as in Windows.
            switch (wParam & 0xFFF0) {
                case SC_CLOSE:
                    Send(handle, WM_CLOSE, 0, 0);
                    break;
                case SC_MINIMIZE:
                    ShowWindow(handle, SW_MINIMIZE);
                    break;
                case SC_RESTORE:
                    ShowWindow(handle, SW_RESTORE);
                    break;
                default:
                    break;
            }
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // Validating here keeps a window that leaves WM_PAINT to this function from getting
            // WM_PAINT again on every peek.
            BeginPaint(handle, &paint);
            EndPaint(handle, &paint);
            return 0;
        }
        default:
            return 0;
    }
}

// Returns the calling thread's state as of the messages it has removed so far, not the live state
// of the keys.
BOOL GetKeyboardState(BYTE* keyState) {
    if (!keyState) return FALSE;
    std::lock_guard lock(gMutex);
    std::memcpy(keyState, gQueues[GetCurrentThreadId()].keys, 256);
    return TRUE;
}

// The last screen position from a host mouse event other than the wheel.
BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    std::lock_guard lock(gMutex);
    *point = gCursorPos;
    return TRUE;
}

BOOL ScreenToClient(HWND handle, POINT* point) {
    std::lock_guard lock(gMutex);
    Window* window = FindLocked(handle);
    if (!window || !point) return FALSE;
    RECT client = ClientScreenRect(*window);
    point->x -= client.left;
    point->y -= client.top;
    return TRUE;
}

int CursorDisplayCount() {
    std::lock_guard lock(gMutex);
    return gCursorCount;
}

HCURSOR CurrentCursor() {
    std::lock_guard lock(gMutex);
    return gCursor;
}

// Clears everything without sending any message: the host window is closed and the class lock of
// each top-level window is released. Message sources, gNextHandle and gNextAtom are kept, so
// handles keep counting up after a reset.
void ResetWindowManager() {
    std::lock_guard lock(gMutex);
    if (gHostWindow) host::Current().CloseWindow();
    for (auto& [handle, window] : gWindows) {
        if (!window.parent) {
            host::Current().ReleaseInstanceLock(WindowClassLockName(window.className.c_str()));
        }
    }
    gWindows.clear();
    gClasses.clear();
    gQueues.clear();
    gActive = nullptr;
    gHostWindow = nullptr;
    gHostAltDown = false;
    gCursor = nullptr;
    gCursorCount = 0;
    gCursorPos = {};
    host::Current().SetCursorVisible(true);
    ResetImeStandIn();
}

// Fails and returns 0 for a null, unknown or destroying window. The timer is kept on the queue of
// the window's owner thread, with a minimum period of 10 ms. Setting the same window and id again
// replaces the timer and restarts its countdown. The first WM_TIMER comes one period after the
// call.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure) {
    std::lock_guard lock(gMutex);
    auto found = gWindows.find(window);
    if (found == gWindows.end() || found->second.destroying) return 0;
    ThreadQueue& queue = gQueues[found->second.thread];
    const DWORD period = std::max<DWORD>(elapse, 10);  // the shortest period a timer keeps
    const Timer timer{window, id, period, timeGetTime() + period, procedure};
    for (Timer& t : queue.timers)
        if (t.window == window && t.id == id) {
            t = timer;
            return id;
        }
    queue.timers.push_back(timer);
    return id;
}

// Searches the queues of all threads and returns TRUE as soon as one timer matching both the
// window and the id is removed.
BOOL KillTimer(HWND window, UINT_PTR id) {
    std::lock_guard lock(gMutex);
    for (auto& [thread, queue] : gQueues) {
        const auto removed = std::erase_if(
            queue.timers, [&](const Timer& t) { return t.window == window && t.id == id; });
        if (removed != 0) return TRUE;
    }
    return FALSE;
}
