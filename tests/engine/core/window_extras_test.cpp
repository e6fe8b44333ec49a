// The main window's menu bar, keyboard accelerators, cursor, region, hit testing, desktop
// composition, a caller's own window and the fixed window position.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/pending_steps.h"
#include "engine/core/system.h"
#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "engine/graphics/graphics_mode.h"
#include "engine/graphics/screen_mode.h"
#include "platform/win32/win32.h"
#include "tests/support/engine_fixture.h"

namespace {

std::vector<UINT> gSeen;
std::vector<int> gCommands;
std::vector<std::pair<std::string, int>> gNamedCommands;

LRESULT RecordingHook(HWND, UINT message, WPARAM, LPARAM) {
    gSeen.push_back(message);
    return 0;
}

int CountSeen(UINT message) {
    int count = 0;
    for (UINT seen : gSeen)
        count += seen == message;
    return count;
}

void OnCommand(int id) {
    gCommands.push_back(id);
}

void OnNamedCommand(const char* text, int id) {
    gNamedCommands.emplace_back(text, id);
}

host::Event MouseAt(int x, int y) {
    host::Event event;
    event.kind = host::EventKind::kMouseMove;
    event.x = x;
    event.y = y;
    return event;
}

class WindowExtrasTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ResetWindowManager();
        ResetDesktopComposition();
        SetGraphicsModeFlags(0, 0);
        gSeen.clear();
        gCommands.clear();
        gNamedCommands.clear();
        SetScreenMode(640, 360, 16, 60);
        gSystemState.settings.userMessageHook = RecordingHook;
    }
    void TearDown() override {
        EndEngine();
        SetGraphicsModeFlags(0, 0);
        ResetDesktopComposition();
        ResetWindowManager();
        EngineFixture::TearDown();
    }

    void Start() {
        // Full screen stays only in a mode the display offers: the desktop's own.
        if (!gSystemState.settings.windowMode) {
            host::DesktopMode desktop = host_->Desktop();
            SetScreenMode(desktop.width, desktop.height, desktop.bitsPerPixel, desktop.refreshRate);
        }
        ASSERT_EQ(StartEngine(), 0);
        ASSERT_EQ(gSystemState.settings.windowMode == 0, IsFullScreenMode() == 1);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(ProcessWindowMessages(), 0);
        gSeen.clear();
    }

    // A menu of one item, set up before start as the caller would.
    HMENU SetMenuBeforeStart() {
        HMENU menu = CreateMenu();
        AppendMenuA(menu, MF_STRING, 101, "Save");
        gSystemState.settings.menu = menu;
        return menu;
    }

    HWND Window() const { return gSystemState.run.window.mainWindow; }
};

struct CompositionCase {
    const char* name;
    bool moduleHidden;
    bool exportHidden;
    std::vector<int> calls;
    std::vector<std::string> recorded;
    int onAfter;
};

void PrintTo(const CompositionCase& c, std::ostream* os) {
    *os << c.name;
}

class CompositionTest : public WindowExtrasTest,
                        public ::testing::WithParamInterface<CompositionCase> {};

// Only a change of the wanted state reaches the desktop, and only when its switch exists.
TEST_P(CompositionTest, OnlyChangesReachTheDesktop) {
    const CompositionCase& c = GetParam();
    HideStandInModule("dwmapi.dll", c.moduleHidden);
    HideStandInExport("dwmapi.dll", "DwmEnableComposition", c.exportHidden);
    Start();
    host_->ClearCalls();
    for (int flag : c.calls)
        EXPECT_EQ(EnableDesktopComposition(flag), 0);
    std::vector<std::string> recorded;
    for (const std::string& call : host_->Calls()) {
        if (call.rfind("Dwm", 0) == 0) recorded.push_back(call);
    }
    EXPECT_EQ(recorded, c.recorded);
    EXPECT_EQ(IsDesktopCompositionOn(), c.onAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompositionTest,
    ::testing::Values(CompositionCase{"OffTwiceThenOn",
                                      false,
                                      false,
                                      {0, 0, 1},
                                      {"DwmEnableComposition 0", "DwmEnableComposition 1"},
                                      1},
                      CompositionCase{"OnWhileOn", false, false, {1}, {}, 1},
                      CompositionCase{"Off", false, false, {0}, {"DwmEnableComposition 0"}, 0},
                      CompositionCase{"NoLibrary", true, false, {0, 1}, {}, 1},
                      CompositionCase{"NoEntryPoint", false, true, {0, 1}, {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct AutoShowCase {
    const char* name;
    int alwaysShown;
    int hiddenByUser;
    int autoShowOff;
    int mouseY;
    bool shown;
};

void PrintTo(const AutoShowCase& c, std::ostream* os) {
    *os << c.name;
}

class MenuAutoShowTest : public WindowExtrasTest,
                         public ::testing::WithParamInterface<AutoShowCase> {};

// In full screen the menu bar and the cursor come while the mouse is near the top.
TEST_P(MenuAutoShowTest, BarAndCursorFollowTheMouse) {
    const AutoShowCase& c = GetParam();
    SystemSettings& s = gSystemState.settings;
    s.windowMode = 0;
    s.menuAlwaysShown = c.alwaysShown;
    s.menuHiddenByUser = c.hiddenByUser;
    s.menuAutoShowOff = c.autoShowOff;
    HMENU menu = SetMenuBeforeStart();
    Start();
    // A move far from the top first, so that each case starts with the bar away.
    host_->Push(MouseAt(100, 300));
    ProcessWindowMessages();
    host_->Push(MouseAt(100, c.mouseY));
    ProcessWindowMessages();
    EXPECT_EQ(GetMenu(Window()), c.shown ? menu : nullptr);
    EXPECT_EQ(IsMenuBarWanted(), c.shown ? 1 : 0);
    EXPECT_EQ(CursorDisplayCount() >= 0, c.shown) << CursorDisplayCount();
}

INSTANTIATE_TEST_SUITE_P(Cases, MenuAutoShowTest,
                         ::testing::Values(AutoShowCase{"NearTheTop", 0, 0, 0, 30, true},
                                           AutoShowCase{"LastRowOfTheBand", 0, 0, 0, 59, true},
                                           AutoShowCase{"JustBelowTheBand", 0, 0, 0, 60, false},
                                           AutoShowCase{"FarFromTheTop", 0, 0, 0, 200, false},
                                           AutoShowCase{"HiddenByTheUser", 0, 1, 0, 30, false},
                                           AutoShowCase{"AutoShowOff", 0, 0, 1, 30, false},
                                           AutoShowCase{"AlwaysShown", 1, 0, 0, 200, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Window mode shows the menu; full screen takes it off. The end of the window destroys the
// menu and the region, and gives the cursor back.
TEST_F(WindowExtrasTest, MenuAndRegionFollowTheWindowAndEndWithIt) {
    const int menusBefore = LiveMenuCount();
    const int regionsBefore = LiveRegionCount();
    HMENU menu = SetMenuBeforeStart();
    gSystemState.settings.windowRegion = CreateRectRgn(0, 0, 50, 40);
    Start();
    EXPECT_EQ(GetMenu(Window()), menu);
    HRGN probe = CreateRectRgn(0, 0, 0, 0);
    RECT box{};
    EXPECT_EQ(GetWindowRgn(Window(), probe), SIMPLEREGION);
    GetRgnBox(probe, &box);
    EXPECT_EQ(box.right, 50);
    EXPECT_EQ(box.bottom, 40);

    StoreWindowModeFlag(0);
    EXPECT_EQ(GetMenu(Window()), nullptr);
    StoreWindowModeFlag(1);
    EXPECT_EQ(GetMenu(Window()), menu);

    EXPECT_EQ(EndEngine(), 0);
    EXPECT_EQ(LiveMenuCount(), menusBefore);
    EXPECT_EQ(gSystemState.settings.menu, nullptr);
    EXPECT_EQ(gSystemState.settings.windowRegion, nullptr);
    EXPECT_EQ(LiveRegionCount(), regionsBefore + 1);  // only the probe is left
    DeleteObject(probe);
}

struct CursorModeCase {
    const char* name;
    int windowMode;
    bool shownAfterStart;
    LRESULT setCursorResult;
};

void PrintTo(const CursorModeCase& c, std::ostream* os) {
    *os << c.name;
}

class CursorModeTest : public WindowExtrasTest,
                       public ::testing::WithParamInterface<CursorModeCase> {};

// Full screen hides the cursor and keeps it hidden however often the window is asked for it;
// the end of the window shows it again.
TEST_P(CursorModeTest, CursorFollowsTheModeAndComesBackAtTheEnd) {
    const CursorModeCase& c = GetParam();
    gSystemState.settings.windowMode = c.windowMode;
    Start();
    const int afterStart = CursorDisplayCount();
    EXPECT_EQ(afterStart >= 0, c.shownAfterStart) << afterStart;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(SendMessageA(Window(), WM_SETCURSOR, reinterpret_cast<WPARAM>(Window()), 0),
                  c.setCursorResult);
    }
    EXPECT_EQ(CursorDisplayCount(), afterStart);
    if (!c.shownAfterStart) EXPECT_EQ(CurrentCursor(), nullptr);
    EXPECT_EQ(EndEngine(), 0);
    EXPECT_GE(CursorDisplayCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CursorModeTest,
                         ::testing::Values(CursorModeCase{"FullScreen", 0, false, TRUE},
                                           CursorModeCase{"WindowMode", 1, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A wish equal to what was applied changes nothing; -1 applies it again.
TEST_F(WindowExtrasTest, ShowMouseCursorAppliesOnlyChangesUnlessAskedAgain) {
    Start();
    ASSERT_EQ(CursorDisplayCount(), 1);  // window mode showed it once at creation
    struct Step {
        int flag;
        int count;
    };
    const Step steps[] = {{0, -1}, {0, -1}, {-1, -2}, {1, 0}, {1, 0}};
    for (const Step& step : steps) {
        ShowMouseCursor(step.flag);
        EXPECT_EQ(CursorDisplayCount(), step.count) << "flag " << step.flag;
    }
}

// A full-screen start hides the cursor; switching to window mode shows it and back to full
// screen hides it again.
TEST_F(WindowExtrasTest, ModeSwitchesTakeTheCursorAlong) {
    host_->SetDesktop({640, 360, 32, 60});
    gSystemState.settings.windowMode = 0;
    Start();
    EXPECT_LT(CursorDisplayCount(), 0);
    EXPECT_EQ(ChangeWindowMode(1), 0);
    EXPECT_GE(CursorDisplayCount(), 0);
    EXPECT_EQ(ChangeWindowMode(0), 0);
    EXPECT_LT(CursorDisplayCount(), 0);
}

// A key with its accelerator becomes the menu command and is not dispatched as a key.
TEST_F(WindowExtrasTest, AcceleratorKeyBecomesMenuCommand) {
    SetMenuBeforeStart();
    const ACCEL save{FVIRTKEY | FCONTROL, 'S', 101};
    HACCEL table = CreateAcceleratorTableA(&save, 1);
    gSystemState.settings.accelerators = table;
    gSystemState.settings.menuCommandCallback = OnCommand;
    gSystemState.settings.menuNameCallback = OnNamedCommand;
    Start();

    PostMessageA(Window(), WM_KEYDOWN, VK_CONTROL, 0);
    PostMessageA(Window(), WM_KEYDOWN, 'S', 0);
    ProcessWindowMessages();
    EXPECT_EQ(gCommands, std::vector<int>{101});
    ASSERT_EQ(gNamedCommands.size(), 1u);
    EXPECT_EQ(gNamedCommands[0].second, 101);
    EXPECT_EQ(CountSeen(WM_KEYDOWN), 1);  // only the control key
    EXPECT_EQ(CountSeen(WM_CHAR), 0);

    PostMessageA(Window(), WM_KEYUP, VK_CONTROL, 0);
    PostMessageA(Window(), WM_KEYDOWN, 'S', 0);
    ProcessWindowMessages();
    EXPECT_EQ(gCommands.size(), 1u);  // a plain S is a key
    EXPECT_EQ(CountSeen(WM_KEYDOWN), 2);
    DestroyAcceleratorTable(table);
}

// The chosen items hold each id once, at most 64 of them.
TEST_F(WindowExtrasTest, ChosenMenuItemsAreDistinctAndBounded) {
    SetMenuBeforeStart();
    gSystemState.settings.menuCommandCallback = OnCommand;
    Start();
    for (int id : {7, 7, 8})
        SendMessageA(Window(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
    const WindowRuntime& w = gSystemState.run.window;
    ASSERT_EQ(w.chosenMenuCount, 2);
    EXPECT_EQ(w.chosenMenuIds[0], 7);
    EXPECT_EQ(w.chosenMenuIds[1], 8);
    EXPECT_EQ(gCommands.size(), 3u);  // the callback hears every choice
    for (int id = 100; id < 200; ++id)
        SendMessageA(Window(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
    EXPECT_EQ(w.chosenMenuCount, kChosenMenuItemsSize);
    EXPECT_EQ(w.chosenMenuIds[kChosenMenuItemsSize - 1], 161);
}

struct HitCase {
    const char* name;
    int windowMode;
    int hardware;
    int y;
    LRESULT expected;
};

void PrintTo(const HitCase& c, std::ostream* os) {
    *os << c.name;
}

class HitTestTest : public WindowExtrasTest, public ::testing::WithParamInterface<HitCase> {};

// Full screen on the Direct3D device: the top 8 rows answer as the hidden menu bar.
TEST_P(HitTestTest, TopRowsAnswerAsMenuBar) {
    const HitCase& c = GetParam();
    gSystemState.settings.windowMode = c.windowMode;
    Start();
    SetGraphicsModeFlags(1, c.hardware);
    EXPECT_EQ(SendMessageA(Window(), WM_NCHITTEST, 0, MAKELPARAM(20, c.y)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HitTestTest,
    ::testing::Values(HitCase{"TopRow", 0, 1, 0, HTMENU}, HitCase{"SeventhRow", 0, 1, 7, HTMENU},
                      HitCase{"EighthRow", 0, 1, 8, 0}, HitCase{"AboveTheScreen", 0, 1, -4, HTMENU},
                      HitCase{"SoftwareDrawing", 0, 0, 3, 0}, HitCase{"WindowMode", 1, 1, 3, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The caller's own procedure: it answers 77 to WM_USER and keeps its window on WM_CLOSE.
LRESULT CallerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER) return 77;
    if (message == WM_CLOSE) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

// The engine drives a window the caller made: no window of its own, the caller's procedure
// hears every message first and keeps its answers, the caller's loop dispatches, and the
// end gives the procedure back without destroying the window.
TEST_F(WindowExtrasTest, CallerWindowIsDrivenNotMade) {
    WNDCLASSA callerClass{};
    callerClass.lpfnWndProc = CallerProcedure;
    callerClass.lpszClassName = "CallerClass";
    ASSERT_NE(RegisterClassA(&callerClass), 0);
    HWND caller = CreateWindowExA(0, "CallerClass", "Caller", WS_POPUP, 10, 20, 300, 200, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(caller, nullptr);
    gSystemState.settings.userWindowMode = 1;
    gSystemState.settings.userWindow = caller;
    Start();
    EXPECT_EQ(Window(), caller);
    EXPECT_EQ(FindWindowA("D123987X", nullptr), nullptr);
    EXPECT_EQ(GetWindowLongPtrA(caller, GWLP_WNDPROC),
              reinterpret_cast<LONG_PTR>(&WindowProcedure));

    EXPECT_EQ(SendMessageA(caller, WM_USER, 0, 0), 77);
    EXPECT_EQ(CountSeen(WM_USER), 1);
    SendMessageA(caller, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(caller));  // closing is the caller's business, not the engine's
    EXPECT_EQ(IsQuitRequested(), 0);

    PostMessageA(caller, WM_USER + 1, 0, 0);
    EXPECT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(CountSeen(WM_USER + 1), 0);  // the caller's loop takes it

    RECT before{};
    GetWindowRect(caller, &before);
    SetWindowScale(2.0, 2.0);
    FitMainWindow();
    RECT after{};
    GetWindowRect(caller, &after);
    EXPECT_EQ(after.right - after.left, before.right - before.left);

    EXPECT_EQ(EndEngine(), 0);
    EXPECT_TRUE(IsWindow(caller));
    EXPECT_EQ(GetWindowLongPtrA(caller, GWLP_WNDPROC),
              reinterpret_cast<LONG_PTR>(&CallerProcedure));
    gSeen.clear();
    EXPECT_EQ(SendMessageA(caller, WM_USER, 0, 0), 77);
    EXPECT_TRUE(gSeen.empty());  // the engine no longer hears it
    DestroyWindow(caller);
}

// The fixed position places the window when it is made; a later fitting keeps the place the
// window was moved to.
TEST_F(WindowExtrasTest, FixedPositionPlacesTheWindowOnce) {
    SystemSettings& s = gSystemState.settings;
    s.fixedPositionSet = 1;
    s.fixedPositionX = 100;
    s.fixedPositionY = 50;
    Start();
    RECT frame{};
    GetWindowRect(Window(), &frame);
    EXPECT_EQ(frame.left, 100);
    EXPECT_EQ(frame.top, 50);
    SetWindowPos(Window(), nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    FitMainWindow();
    GetWindowRect(Window(), &frame);
    EXPECT_EQ(frame.left, 300);
    EXPECT_EQ(frame.top, 200);
}

TEST_F(WindowExtrasTest, HasMmxReportsWhatTheReportFound) {
    for (int found : {0, 1}) {
        gSystemState.report.mmx = found;
        EXPECT_EQ(HasMmx(), found);
    }
}

}  // namespace
