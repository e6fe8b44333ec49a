// The main window's menu bar, keyboard accelerators, cursor, region, hit testing, desktop
// composition, a caller's own window and the fixed window position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/system.h"
#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "engine/core/window_services.h"
#include "engine/graphics/draw_calls.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/graphics_mode.h"
#include "engine/graphics/present.h"
#include "engine/graphics/screen_mode.h"
#include "engine/images/base_image.h"
#include "platform/d3d9/d3d9.h"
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
    EXPECT_EQ(host_->CursorVisible(), c.shownAfterStart);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(SendMessageA(Window(), WM_SETCURSOR, reinterpret_cast<WPARAM>(Window()), 0),
                  c.setCursorResult);
    }
    EXPECT_EQ(CursorDisplayCount(), afterStart);
    if (!c.shownAfterStart) {
        EXPECT_EQ(CurrentCursor(), nullptr);
    }
    EXPECT_EQ(EndEngine(), 0);
    EXPECT_GE(CursorDisplayCount(), 0);
    EXPECT_TRUE(host_->CursorVisible());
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
        EXPECT_EQ(host_->CursorVisible(), step.count >= 0) << "flag " << step.flag;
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
    EXPECT_EQ(gNamedCommands[0].first, "Save");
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

// A full-screen start brings the window to the foreground and keeps it topmost.
TEST_F(WindowExtrasTest, FullScreenStartTakesTheForeground) {
    gSystemState.settings.windowMode = 0;
    Start();
    const std::vector<std::string> calls = host_->Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetForegroundWindow"), calls.end());
    EXPECT_NE(GetWindowLongA(Window(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

// The menu's items are recorded at window creation, depth first, separators left out; the
// text of an item is read by its id.
TEST_F(WindowExtrasTest, MenuItemsAreCollectedAndReadById) {
    HMENU menu = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 11, "Open");
    AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(file, MF_STRING, 12, "Save");
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "File");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, 20, "Help");
    gSystemState.settings.menu = menu;
    Start();
    struct Expected {
        HMENU menu;
        int position;
        int id;
        std::string text;
    };
    const Expected expected[] = {
        {menu, 0, 0, "File"}, {file, 0, 11, "Open"}, {file, 2, 12, "Save"}, {menu, 2, 20, "Help"}};
    const WindowServices& s = gSystemState.run.services;
    ASSERT_EQ(s.menuItemCount, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.menuItems[i].menu, expected[i].menu) << i;
        EXPECT_EQ(s.menuItems[i].position, expected[i].position) << i;
        EXPECT_EQ(s.menuItems[i].id, expected[i].id) << i;
        EXPECT_EQ(std::string(s.menuItems[i].text), expected[i].text) << i;
    }
    char text[kMenuTextSize] = "x";
    EXPECT_EQ(GetMenuItemText(12, text), 0);
    EXPECT_EQ(std::string(text), "Save");
    EXPECT_EQ(GetMenuItemText(20, text), 0);
    EXPECT_EQ(std::string(text), "Help");
    EXPECT_EQ(GetMenuItemText(99, text), -1);
    EXPECT_EQ(std::string(text), "");
    MENUITEMINFOA info;
    EXPECT_EQ(ReadMenuItem(1, menu, &info), 1);   // the separator
    EXPECT_EQ(ReadMenuItem(3, menu, &info), -1);  // no such position
}

// A menu of more items than the record holds: the first 128 are kept; without a menu no
// text is found.
TEST_F(WindowExtrasTest, MenuRecordIsBounded) {
    HMENU menu = CreateMenu();
    for (int id = 1; id <= kMenuItemRecordsSize + 2; ++id)
        AppendMenuA(menu, MF_STRING, id, ("Item " + std::to_string(id)).c_str());
    gSystemState.settings.menu = menu;
    Start();
    EXPECT_EQ(gSystemState.run.services.menuItemCount, kMenuItemRecordsSize);
    char text[kMenuTextSize];
    EXPECT_EQ(GetMenuItemText(kMenuItemRecordsSize, text), 0);
    EXPECT_EQ(std::string(text), "Item 128");
    EXPECT_EQ(GetMenuItemText(kMenuItemRecordsSize + 1, text), -1);
    EndMenuBar();
    EXPECT_EQ(GetMenuItemText(1, text), -1);
}

struct DialogModeCase {
    const char* name;
    int windowMode;
    bool menu;
    std::vector<LRESULT> hits;  // the hit-test code of each WM_SETCURSOR
    std::vector<std::string> trace;
};

void PrintTo(const DialogModeCase& c, std::ostream* os) {
    *os << c.name;
}

class DialogModeTest : public WindowExtrasTest,
                       public ::testing::WithParamInterface<DialogModeCase> {
protected:
    void TearDown() override {
        ResetD3D9StandIn();
        WindowExtrasTest::TearDown();
    }
};

// Full screen on the device with a menu: over the menu bar or the caption the device lets
// dialog boxes show, at most five times; elsewhere the mode goes off once.
TEST_P(DialogModeTest, CursorOverTheMenuBarSwitchesTheDevice) {
    const DialogModeCase& c = GetParam();
    gSystemState.settings.windowMode = c.windowMode;
    if (c.menu) SetMenuBeforeStart();
    Start();
    ASSERT_EQ(IsHardwareMode(), 1);
    D3D9StandIn().trace = true;
    ClearD3D9CallTrace();
    for (LRESULT hit : c.hits)
        SendMessageA(Window(), WM_SETCURSOR, reinterpret_cast<WPARAM>(Window()),
                     MAKELPARAM(static_cast<int>(hit), WM_MOUSEMOVE));
    std::vector<std::string> trace;
    for (const std::string& call : D3D9CallTrace()) {
        if (call.rfind("SetDialogBoxMode", 0) == 0) trace.push_back(call);
    }
    EXPECT_EQ(trace, c.trace);
}

const std::string kOn = "SetDialogBoxMode 1";
const std::string kOff = "SetDialogBoxMode 0";

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogModeTest,
    ::testing::Values(
        DialogModeCase{"OverMenuThenClient", 0, true, {HTMENU, HTCLIENT, HTCLIENT}, {kOn, kOff}},
        DialogModeCase{"OverCaption", 0, true, {HTCAPTION}, {kOn}},
        DialogModeCase{"AtMostFiveTimes",
                       0,
                       true,
                       {HTMENU, HTCLIENT, HTMENU, HTMENU, HTMENU, HTMENU, HTMENU, HTCLIENT},
                       {kOn, kOff, kOn, kOn, kOn, kOn, kOff}},
        DialogModeCase{"WithoutMenu", 0, false, {HTMENU, HTCLIENT}, {}},
        DialogModeCase{"WindowMode", 1, true, {HTMENU, HTCLIENT}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SmallScreenCase {
    const char* name;
    int width, height;
    int hardwareDrawing;
    int result;
    int windowModeAfter;
    int screenWidth, screenHeight;  // the back screen after the switch
    int emulated;
};

void PrintTo(const SmallScreenCase& c, std::ostream* os) {
    *os << c.name;
}

class SmallScreenTest : public WindowExtrasTest,
                        public ::testing::WithParamInterface<SmallScreenCase> {
protected:
    void TearDown() override {
        WindowExtrasTest::TearDown();
        ScreenMode.emulation320 = 0;
        SetUseHardwareDrawing(1);
    }
};

// Going full screen where the display has no mode of the screen's size: refused, except a
// 320 x 240 screen with hardware drawing, which runs as 640 x 480 shown doubled and reports
// 320 x 240 to the game.
TEST_P(SmallScreenTest, FullScreenSwitchEmulatesOnlyTheSmallScreen) {
    const SmallScreenCase& c = GetParam();
    SetUseHardwareDrawing(c.hardwareDrawing);
    SetScreenMode(c.width, c.height, 16, 60);
    Start();
    EXPECT_EQ(ChangeWindowMode(0), c.result);
    EXPECT_EQ(IsWindowMode(), c.windowModeAfter);
    EXPECT_EQ(ScreenMode.width, c.screenWidth);
    EXPECT_EQ(ScreenMode.height, c.screenHeight);
    EXPECT_EQ(ScreenMode.emulation320, c.emulated);
    int width, height;
    GetScreenModeSize(&width, &height, nullptr);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SmallScreenTest,
    ::testing::Values(SmallScreenCase{"Emulated", 320, 240, 1, 0, 0, 640, 480, 1},
                      SmallScreenCase{"SoftwareOnlyRefused", 320, 240, 0, -1, 1, 320, 240, 0},
                      SmallScreenCase{"OtherSizeRefused", 400, 300, 1, -1, 1, 400, 300, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The red and blue of a pixel (0x00RRGGBB) as the 16-bit screen keeps them: their top 5 bits.
std::pair<int, int> RedBlue(std::uint32_t rgb) {
    return {static_cast<int>((rgb >> 19) & 0x1F), static_cast<int>((rgb >> 3) & 0x1F)};
}

// Going inactive keeps the last picture and shows it; a paint while inactive shows it again
// and leaves the back screen as the game left it.
TEST_F(WindowExtrasTest, PaintWhileInactiveShowsTheKeptPicture) {
    ScreenMode.softwareOnly = 1;
    Start();
    ScreenMode.softwareOnly = 0;
    EXPECT_EQ(RedrawFromSavedScreen(), -1);  // nothing kept yet
    int width, height;
    GetScreenSizeOrDefault(&width, &height);
    ASSERT_EQ(SelectDrawTarget(-2), 0);
    ASSERT_EQ(DrawBoxFilled(0, 0, width, height, MakeScreenColour(255, 0, 0)), 0);
    host::Event event;
    event.kind = host::EventKind::kDeactivate;
    host_->Push(event);
    ASSERT_EQ(ProcessWindowMessages(), 0);
    ASSERT_EQ(IsWindowActive(), 0);
    ASSERT_EQ(HasSavedScreen(), 1);
    const int framesAfterDeactivation = host_->FramesPresented();
    EXPECT_EQ(RedBlue(host_->LastFrame().pixels.at(0)), std::make_pair(31, 0));

    // The game draws on while inactive (only possible with the setting on).
    gSystemState.settings.runWhileInactive = 1;
    ASSERT_EQ(DrawBoxFilled(0, 0, width, height, MakeScreenColour(0, 0, 255)), 0);
    gSystemState.settings.runWhileInactive = 0;
    SendMessageA(Window(), WM_PAINT, 0, 0);
    EXPECT_GT(host_->FramesPresented(), framesAfterDeactivation);
    EXPECT_EQ(RedBlue(host_->LastFrame().pixels.at(0)), std::make_pair(31, 0));
    RECT corner{0, 0, 1, 1};
    BaseImage view;
    ASSERT_EQ(LockDrawScreenBuffer(&corner, &view, -2), 0);
    EXPECT_EQ(RedBlue(GetBaseImagePixelArgb(&view, 0, 0)), std::make_pair(0, 31));
    UnlockDrawScreenBuffer();

    // While the engine ends nothing is drawn.
    gSystemState.run.ending = 1;
    EXPECT_EQ(RedrawFromSavedScreen(), 0);
    gSystemState.run.ending = 0;
    event.kind = host::EventKind::kActivate;
    host_->Push(event);
    ProcessWindowMessages();
    EXPECT_EQ(EndEngine(), 0);
    EXPECT_EQ(HasSavedScreen(), 0);
}

TEST_F(WindowExtrasTest, HasMmxReportsWhatTheReportFound) {
    for (int found : {0, 1}) {
        gSystemState.report.mmx = found;
        EXPECT_EQ(HasMmx(), found);
    }
}

}  // namespace
