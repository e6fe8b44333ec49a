/*
 * Tests the window manager of the Win32 layer over a headless host: class registration, the
 * messages that creating, showing, moving and destroying a window send, the posted-message queue
 * and its filters, timers run by the host clock, keyboard state and Japanese-layout character
 * translation, host events such as minimise, close and expose, class locks, the display mode and
 * the screen saver switch. Each test gets a fresh headless host and a reset window manager, and
 * registers TestClass, whose procedure appends every message it receives to gSeen before default
 * handling. Tests clear gSeen before the step they check and compare its message order with the
 * expected one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/headless.h"
#include "platform/win32/win32.h"

namespace {

// One message as the window procedure received it.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Every message RecordingProc received, in order; creating and showing windows fill it, so tests
// clear it before the step under test.
std::vector<Seen> gSeen;

// The sources' narrow literals are code page 932 at run time; UTF-8 is spelled u8.
std::string Utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// Passing on to DefWindowProcA keeps default behaviour, such as the close and system-command
// handling the host-close test relies on.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    gSeen.push_back({message, wParam, lParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

std::vector<UINT> SeenMessages() {
    std::vector<UINT> messages;
    for (const Seen& seen : gSeen)
        messages.push_back(seen.message);
    return messages;
}

// Only the WM_CHAR codes, in order, since key-down messages pass through the same procedure.
std::vector<unsigned> SeenChars() {
    std::vector<unsigned> chars;
    for (const Seen& seen : gSeen) {
        if (seen.message == WM_CHAR) chars.push_back(static_cast<unsigned>(seen.wParam));
    }
    return chars;
}

// MakeWindow uses these styles both to grow the client rectangle into a frame and to create the
// window, so the client area comes back exactly as asked.
constexpr LONG kCaptionStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kEdgeStyle = WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE;

class WindowTest : public ::testing::Test {
protected:
    // Installs a fresh headless host and keeps the previous one for TearDown, and resets the
    // window manager so that nothing an earlier test registered, created or queued is seen.
    void SetUp() override {
        auto fresh = std::make_unique<host::HeadlessHost>();
        headless_ = fresh.get();
        previous_ = host::Install(std::move(fresh));
        ResetWindowManager();
        gSeen.clear();
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.lpszClassName = "TestClass";
        // A case-insensitive duplicate name is refused, so this only succeeds because the reset
        // removed the class the previous test registered.
        ASSERT_NE(RegisterClassA(&windowClass), 0);
    }
    // The window manager is reset while the headless host is still installed, then the previous
    // host goes back.
    void TearDown() override {
        ResetWindowManager();
        host::Install(std::move(previous_));
    }

    // A captioned window whose client area is width x height at (100, 50).
    HWND MakeWindow(int width, int height, const char* title = "title") {
        // For MakeWindow(640, 360) this starts as {100, 50, 740, 410}; the adjusted frame makes
        // creation report a 640 by 360 client area at (100, 50).
        RECT rect{100, 50, 100 + width, 50 + height};
        AdjustWindowRectEx(&rect, kCaptionStyle, FALSE, kEdgeStyle);
        return CreateWindowExA(kEdgeStyle, "TestClass", title, kCaptionStyle, rect.left, rect.top,
                               rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    }

    // Takes every message waiting and dispatches it, as a message loop does.
    void Drain(HWND window = nullptr) {
        // With a null window this takes messages for any window and those posted with no window;
        // WM_QUIT is skipped so a posted quit does not end the drain, and TranslateMessage turns
        // key downs into the WM_CHAR messages the translation tests read.
        MSG msg;
        while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    host::HeadlessHost* headless_ = nullptr;
    std::unique_ptr<host::Host> previous_;
};

TEST_F(WindowTest, ClassRegistersOnceAndUnregistersOnce) {
    WNDCLASSA again{};
    again.lpfnWndProc = RecordingProc;
    again.lpszClassName = "testclass";  // class names ignore case
    // Refused as a duplicate of TestClass.
    EXPECT_EQ(RegisterClassA(&again), 0);
    EXPECT_TRUE(UnregisterClassA("TestClass", nullptr));
    EXPECT_FALSE(UnregisterClassA("TestClass", nullptr));
    // Once the class is gone, creating a window of it fails.
    EXPECT_EQ(
        CreateWindowExA(0, "TestClass", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
        nullptr);
}

TEST_F(WindowTest, ClassWithWindowsCannotBeUnregistered) {
    HWND window = MakeWindow(64, 32);
    // Unregistering is refused while a window of the class exists and allowed once it is
    // destroyed.
    EXPECT_FALSE(UnregisterClassA("TestClass", nullptr));
    DestroyWindow(window);
    EXPECT_TRUE(UnregisterClassA("TestClass", nullptr));
}

TEST_F(WindowTest, CreationSendsCreateThenSizeAndMoveThenShowActivates) {
    HWND window = MakeWindow(640, 360);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SeenMessages(), (std::vector<UINT>{WM_CREATE, WM_SIZE, WM_MOVE}));
    EXPECT_EQ(gSeen[1].lParam, MAKELPARAM(640, 360));
    // WM_SIZE carries the client size and WM_MOVE the client area's top-left corner, not the
    // frame's.
    EXPECT_EQ(gSeen[2].lParam, MAKELPARAM(100, 50));
    gSeen.clear();
    ShowWindow(window, SW_SHOW);
    EXPECT_EQ(SeenMessages(),
              (std::vector<UINT>{WM_SHOWWINDOW, WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS}));
    // The activation state is in the low word of wParam.
    EXPECT_EQ(LOWORD(gSeen[2].wParam), WA_ACTIVE);
    gSeen.clear();
    UpdateWindow(window);
    EXPECT_EQ(SeenMessages(), (std::vector<UINT>{WM_PAINT}));
    gSeen.clear();
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_EQ(SeenMessages(), (std::vector<UINT>{WM_DESTROY}));
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowTest, ShownWindowIsTheHostWindowWithUtf8Title) {
    // "ブラスク" in the program's code page.
    HWND window = MakeWindow(640, 360, "\x83\x75\x83\x89\x83\x58\x83\x4E ～");
    ShowWindow(window, SW_SHOW);
    ASSERT_TRUE(headless_->WindowOpen());
    host::WindowSpec shown = headless_->Window();
    EXPECT_EQ(shown.clientWidth, 640);
    EXPECT_EQ(shown.clientHeight, 360);
    // The host receives the title converted from code page 932 to UTF-8.
    EXPECT_EQ(shown.title, Utf8(u8"ブラスク ～"));  // full-width tilde of code page 932
    SetWindowTextA(window, "abc");
    EXPECT_EQ(headless_->Window().title, "abc");
    // Resizing the window resizes the host window too, whose client width follows the new client
    // rectangle.
    MoveWindow(window, 0, 0, 800, 600, TRUE);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(headless_->Window().clientWidth, client.right);
    DestroyWindow(window);
    EXPECT_FALSE(headless_->WindowOpen());
}

TEST_F(WindowTest, SizeMessageOnlyWhenClientSizeChanges) {
    HWND window = MakeWindow(320, 240);
    RECT frame;
    GetWindowRect(window, &frame);
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    gSeen.clear();
    // Moving to the same frame sends nothing; a new position alone sends only WM_MOVE.
    MoveWindow(window, frame.left, frame.top, width, height, TRUE);
    EXPECT_TRUE(gSeen.empty());
    MoveWindow(window, 10, 20, width, height, TRUE);
    EXPECT_EQ(SeenMessages(), (std::vector<UINT>{WM_MOVE}));
    gSeen.clear();
    // SWP_NOMOVE ignores the position; four more pixels of frame width give four more of client
    // width, so 320 becomes 324 while the height stays 240.
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, width + 4, height, SWP_NOMOVE);
    EXPECT_EQ(SeenMessages(), (std::vector<UINT>{WM_SIZE}));
    EXPECT_EQ(gSeen[0].lParam, MAKELPARAM(324, 240));
}

TEST_F(WindowTest, ClientRectAndScreenPoint) {
    HWND window = MakeWindow(200, 100);
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 100);
    POINT corner{0, 0};
    ClientToScreen(window, &corner);
    EXPECT_EQ(corner.x, 100);
    EXPECT_EQ(corner.y, 50);
}

TEST_F(WindowTest, PeekFiltersByWindowAndKeepsUnremovedMessages) {
    HWND window = MakeWindow(10, 10);
    PostMessageA(window, WM_USER + 1, 0, 0);
    PostMessageA(nullptr, WM_USER + 2, 0, 0);
    MSG msg;
    // The -1 filter matches only messages posted with no window, so the second message is found
    // first; a null filter takes the oldest of all. PM_NOREMOVE leaves both queued.
    ASSERT_TRUE(PeekMessageA(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2u);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    ASSERT_TRUE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    EXPECT_FALSE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    // The thread message comes back with a null window.
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, QuitComesAfterPostedMessagesOnce) {
    // The quit is requested first yet is delivered after the posted message, carries its exit code
    // 3 in wParam, and is given only once.
    PostQuitMessage(3);
    PostMessageA(nullptr, WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

// Ids of the timers whose callback ran.
std::vector<UINT_PTR> gTicks;
void RecordTick(HWND, UINT message, UINT_PTR id, DWORD) {
    if (message == WM_TIMER) gTicks.push_back(id);
}

TEST_F(WindowTest, TimersTickAfterTheirPeriodUntilKilledOrTheWindowGoes) {
    // Advance takes nanoseconds, so kMs is one millisecond.
    constexpr std::uint64_t kMs = 1000000;
    gTicks.clear();
    HWND window = MakeWindow(10, 10);
    // Empties the queue of creation messages before the timers start.
    Drain();
    ASSERT_EQ(SetTimer(window, 7, 32, RecordTick), 7u);
    ASSERT_EQ(SetTimer(window, 9, 50, nullptr), 9u);  // the window's own procedure
    // Here a timer with no window is refused with 0.
    EXPECT_EQ(SetTimer(nullptr, 1, 32, RecordTick), 0u);
    // At 31 ms timer 7 has not ticked; at 32 ms one drain runs its callback once.
    headless_->Advance(31 * kMs);
    Drain();
    EXPECT_TRUE(gTicks.empty());
    headless_->Advance(1 * kMs);
    gSeen.clear();
    Drain();
    EXPECT_EQ(gTicks, std::vector<UINT_PTR>{7});  // once per period, not once per peek
    // A timer with a callback calls it directly, so no WM_TIMER reaches the window procedure.
    EXPECT_TRUE(SeenMessages().empty());
    headless_->Advance(18 * kMs);  // 50 ms: the second timer reaches the window's procedure
    Drain();
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].message, WM_TIMER);
    EXPECT_EQ(gSeen[0].wParam, 9u);
    EXPECT_TRUE(KillTimer(window, 9));
    // A killed timer cannot be killed again.
    EXPECT_FALSE(KillTimer(window, 9));

    // Setting an id again restarts its period.
    headless_->Advance(10 * kMs);
    ASSERT_EQ(SetTimer(window, 7, 32, RecordTick), 7u);
    headless_->Advance(31 * kMs);
    Drain();
    EXPECT_EQ(gTicks.size(), 1u);
    headless_->Advance(1 * kMs);
    Drain();
    EXPECT_EQ(gTicks.size(), 2u);

    // Destroying the window removes its timers: 100 ms later nothing has ticked and KillTimer
    // fails.
    DestroyWindow(window);
    headless_->Advance(100 * kMs);
    Drain();
    EXPECT_EQ(gTicks.size(), 2u);
    EXPECT_FALSE(KillTimer(window, 7));  // went with the window
}

TEST_F(WindowTest, KeyboardStateChangesAsKeyMessagesLeaveTheQueue) {
    HWND window = MakeWindow(10, 10);
    ShowWindow(window, SW_SHOW);
    host::Event down{host::EventKind::kKeyDown};
    down.virtualKey = VK_LSHIFT;
    down.scanCode = 0x2A;
    headless_->Push(down);
    MSG msg;
    // The left shift key is reported as VK_SHIFT in wParam, while the side-specific key appears
    // only in the keyboard state.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_SHIFT));
    BYTE keys[256];
    GetKeyboardState(keys);
    // Peeking without removing leaves the key state unchanged; the high bit, 0x80, marks a key as
    // down.
    EXPECT_EQ(keys[VK_SHIFT] & 0x80, 0);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    GetKeyboardState(keys);
    // Removing the message marks both VK_SHIFT and VK_LSHIFT down and leaves VK_RSHIFT up.
    EXPECT_EQ(keys[VK_SHIFT] & 0x80, 0x80);
    EXPECT_EQ(keys[VK_LSHIFT] & 0x80, 0x80);
    EXPECT_EQ(keys[VK_RSHIFT] & 0x80, 0);
}

// Keys pushed down first and never released, the key pressed last, and the WM_CHAR codes expected
// from it.
struct TranslateCase {
    std::vector<int> heldKeys;
    int key;
    std::vector<unsigned> chars;
};

class TranslateTest : public WindowTest, public ::testing::WithParamInterface<TranslateCase> {};

TEST_P(TranslateTest, KeyDownGivesCharacterOfJapaneseLayout) {
    HWND window = MakeWindow(10, 10);
    ShowWindow(window, SW_SHOW);
    // The held keys are drained together with the pressed key; the key state updates as each
    // message leaves the queue, so the modifiers are down by the time the last key is translated.
    for (int held : GetParam().heldKeys) {
        host::Event down{host::EventKind::kKeyDown};
        down.virtualKey = held;
        headless_->Push(down);
    }
    host::Event press{host::EventKind::kKeyDown};
    press.virtualKey = GetParam().key;
    headless_->Push(press);
    gSeen.clear();
    Drain();
    EXPECT_EQ(SeenChars(), GetParam().chars);
}

// Caps Lock gives upper case without shift, Shift with 2 gives a double quote, Control with C
// gives code 3, Return gives 13, Shift with VK_OEM_7 gives a tilde, and F1 gives no character.
INSTANTIATE_TEST_SUITE_P(
    Keys, TranslateTest,
    ::testing::Values(TranslateCase{{}, 'A', {'a'}}, TranslateCase{{VK_LSHIFT}, 'A', {'A'}},
                      TranslateCase{{VK_CAPITAL}, 'Q', {'Q'}},
                      TranslateCase{{VK_LSHIFT}, '2', {'"'}},
                      TranslateCase{{VK_LCONTROL}, 'C', {3}}, TranslateCase{{}, VK_RETURN, {13}},
                      TranslateCase{{VK_LSHIFT}, VK_OEM_7, {'~'}}, TranslateCase{{}, VK_F1, {}}));

TEST_F(WindowTest, TypedTextArrivesAsCodePageBytes) {
    HWND window = MakeWindow(10, 10);
    ShowWindow(window, SW_SHOW);
    host::Event text{host::EventKind::kText};
    text.text = Utf8(u8"あa");
    headless_->Push(text);
    gSeen.clear();
    Drain();
    // Text arrives as one WM_CHAR per code page byte, so a double-byte character gives its lead
    // and trail bytes in turn.
    EXPECT_EQ(SeenChars(), (std::vector<unsigned>{0x82, 0xA0, 'a'}));
}

TEST_F(WindowTest, HostMinimiseRestoreAndFocus) {
    HWND window = MakeWindow(64, 48);
    ShowWindow(window, SW_SHOW);
    gSeen.clear();
    // Minimising sends WM_SIZE with SIZE_MINIMIZED and then WM_ACTIVATE inactive, with the
    // minimised flag in the high word, and leaves no active window.
    headless_->Push({host::EventKind::kMinimise});
    Drain();
    ASSERT_GE(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[0].message, WM_SIZE);
    EXPECT_EQ(gSeen[0].wParam, SIZE_MINIMIZED);
    EXPECT_EQ(gSeen[1].message, WM_ACTIVATE);
    EXPECT_EQ(gSeen[1].wParam, WA_INACTIVE | 0x10000);
    EXPECT_TRUE(IsIconic(window));
    EXPECT_EQ(GetActiveWindow(), nullptr);

    gSeen.clear();
    // Restoring activates while the window still counts as minimised, then sends WM_SIZE with the
    // client size of 64 by 48.
    headless_->Push({host::EventKind::kRestore});
    Drain();
    std::vector<UINT> messages = SeenMessages();
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(messages[0], WM_ACTIVATEAPP);
    EXPECT_EQ(gSeen[1].message, WM_ACTIVATE);
    EXPECT_EQ(HIWORD(gSeen[1].wParam), 1);  // still minimised while activated
    EXPECT_EQ(messages[3], WM_SIZE);
    EXPECT_EQ(gSeen[3].lParam, MAKELPARAM(64, 48));
    EXPECT_FALSE(IsIconic(window));

    gSeen.clear();
    headless_->Push({host::EventKind::kDeactivate});
    headless_->Push({host::EventKind::kActivate});
    Drain();
    // Deactivating then activating gives this exact order, with the focus lost on deactivation and
    // set again after activation.
    EXPECT_EQ(SeenMessages(), (std::vector<UINT>{WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS,
                                                 WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS}));
}

TEST_F(WindowTest, HostCloseDestroysThroughDefaultProcedure) {
    HWND window = MakeWindow(64, 48);
    ShowWindow(window, SW_SHOW);
    gSeen.clear();
    // A host close arrives as WM_SYSCOMMAND; default handling turns it into WM_CLOSE and then
    // destroys the window, which also closes the host window.
    headless_->Push({host::EventKind::kClose});
    Drain();
    EXPECT_EQ(SeenMessages(), (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(headless_->WindowOpen());
}

TEST_F(WindowTest, ExposeGivesOnePaintUntilValidated) {
    HWND window = MakeWindow(64, 48);
    ShowWindow(window, SW_SHOW);
    // UpdateWindow paints and validates first, so the expose alone causes exactly one WM_PAINT.
    UpdateWindow(window);
    gSeen.clear();
    headless_->Push({host::EventKind::kExpose});
    Drain();
    EXPECT_EQ(SeenMessages(), (std::vector<UINT>{WM_PAINT}));
}

TEST_F(WindowTest, ScriptedEventsWaitForTheirPumpOrTime) {
    HWND window = MakeWindow(64, 48);
    ShowWindow(window, SW_SHOW);
    host::Event byPump{host::EventKind::kKeyDown};
    byPump.virtualKey = 'P';
    host::Event byTime{host::EventKind::kKeyDown};
    byTime.virtualKey = 'T';
    int pumps = headless_->Pumps();
    // Each PeekMessageA is one pump: the event due two pumps on is missed by two peeks and
    // delivered by the third.
    headless_->PushAtPump(pumps + 2, byPump);
    headless_->PushAtTime(host::Current().NowNanoseconds() + 50000000, byTime);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>('P'));
    // Sleep moves the host clock: after 49 ms the timed event, due at 50 ms, is not yet delivered,
    // and one more millisecond delivers it.
    Sleep(49);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    Sleep(1);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>('T'));
}

TEST_F(WindowTest, FindWindowSeesLocalAndOtherProcessWindows) {
    // No window before creation; the class name is matched without case, and a given title must
    // match too.
    EXPECT_EQ(FindWindowA("TestClass", nullptr), nullptr);
    HWND window = MakeWindow(10, 10, "one");
    EXPECT_EQ(FindWindowA("testclass", nullptr), window);
    EXPECT_EQ(FindWindowA("TestClass", "two"), nullptr);
    DestroyWindow(window);
    // A class lock held in another process makes FindWindowA find a window there, which can be
    // neither destroyed nor posted to.
    headless_->HoldInstanceLockElsewhere(WindowClassLockName("Other"));
    HWND foreign = FindWindowA("other", nullptr);
    EXPECT_NE(foreign, nullptr);
    EXPECT_FALSE(DestroyWindow(foreign));
    EXPECT_FALSE(PostMessageA(foreign, WM_CLOSE, 0, 0));
}

// The class's lock is the windows' own, apart from a mutex of the same name.
TEST_F(WindowTest, WindowHoldsItsClassLockWhileItLives) {
    // The mutex takes the class name itself, while the windows' lock uses the name
    // WindowClassLockName makes, so the two never collide.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "TestClass");
    HWND window = MakeWindow(10, 10);
    EXPECT_FALSE(headless_->IsInstanceLockHeldElsewhere(WindowClassLockName("TestClass")));
    EXPECT_TRUE(headless_->HoldsInstanceLock(WindowClassLockName("testclass")));
    DestroyWindow(window);
    EXPECT_FALSE(headless_->HoldsInstanceLock(WindowClassLockName("TestClass")));
    EXPECT_TRUE(headless_->HoldsInstanceLock("TestClass"));
    CloseHandle(mutex);
    // With the window and the mutex both gone, the class lock can be taken again.
    EXPECT_EQ(headless_->AcquireInstanceLock(WindowClassLockName("TestClass")),
              host::LockTake::kTaken);
}

TEST_F(WindowTest, DisplayHasOneDesktopModeOfThirtyTwoBits) {
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    // There is exactly one mode, at index 0, 32 bits deep and as wide as the screen; resetting
    // with null succeeds and a 320-wide mode is refused.
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, 0, &mode));
    EXPECT_EQ(mode.dmBitsPerPel, 32u);
    EXPECT_EQ(mode.dmPelsWidth, static_cast<DWORD>(GetSystemMetrics(SM_CXSCREEN)));
    EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 1, &mode));
    EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    mode.dmPelsWidth = 320;
    EXPECT_EQ(ChangeDisplaySettingsA(&mode, CDS_TEST), DISP_CHANGE_BADMODE);

    // Changing the desktop changes what the screen reports: planes times bits per pixel becomes
    // 24, and the height 1024.
    headless_->SetDesktop({1280, 1024, 24, 60});
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, PLANES) * GetDeviceCaps(screen, BITSPIXEL), 24);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
}

TEST_F(WindowTest, ScreenSaverSwitchIsKept) {
    // The setting passed in is stored and read back unchanged.
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, SPIF_SENDCHANGE);
    BOOL active = TRUE;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    EXPECT_FALSE(active);
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, SPIF_SENDCHANGE);
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    EXPECT_TRUE(active);
}

}  // namespace
