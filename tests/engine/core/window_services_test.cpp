#include "engine/core/window_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/system_state.h"
#include "engine/graphics/draw_calls.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/masks.h"
#include "engine/graphics/present.h"
#include "engine/images/base_image.h"
#include "tests/engine/core/started_engine.h"

namespace {

std::string Utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

class WindowServicesTest : public StartedEngineTest {
protected:
    void TearDown() override {
        ResetForegroundLockTimeout();
        StartedEngineTest::TearDown();
    }

    // The client area's top-left corner on the screen.
    POINT ClientCorner() const {
        POINT corner{0, 0};
        ClientToScreen(Window(), &corner);
        return corner;
    }
    // Passes enough frames for every queued message (at most 5 go per frame).
    void PassFrames(int count) {
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(ProcessWindowMessages(), 0);
    }
    void PushMouse(host::EventKind kind, int x, int y, int button = 0) {
        host::Event event;
        event.kind = kind;
        event.x = x;
        event.y = y;
        event.button = button;
        host_->Push(event);
    }
};

TEST_F(WindowServicesTest, ClipboardTextIsReadWithinTheBuffer) {
    struct Case {
        std::string held;  // UTF-8 on the host; empty: no text
        int outSize;
        int sizeQuery;
        int result;
        std::string read;
    };
    const Case cases[] = {
        {"", 16, -1, -1, ""},
        {"abc", 5, 5, 0, "abc"},            // block of 4 bytes, + 1
        {Utf8(u8"aあb"), 6, 6, 0, "aあb"},  // あ is two bytes here
        {Utf8(u8"aあb"), 3, 6, 0, "a"},     // cut before the two-byte character
        {"abcdef", 4, 8, 0, "abc"},
        {"abc", 0, 5, -1, ""},
    };
    for (const Case& c : cases) {
        if (c.held.empty()) {
            host_->ClearClipboard();
        } else {
            host_->SetClipboardText(c.held);
        }
        EXPECT_EQ(ReadClipboardText(nullptr, 0), c.sizeQuery) << c.held;
        char out[16] = "untouched";
        EXPECT_EQ(ReadClipboardText(out, c.outSize), c.result) << c.held;
        if (c.result == 0) {
            EXPECT_EQ(std::string(out), c.read) << c.held;
        }
    }
}

TEST_F(WindowServicesTest, ClipboardThatCannotBeOpenedIsNeitherReadNorWritten) {
    host_->SetClipboardText("kept");
    host_->FailCall("OpenClipboard");
    char out[16];
    EXPECT_EQ(ReadClipboardText(nullptr, 0), -1);
    EXPECT_EQ(ReadClipboardText(out, sizeof out), -1);
    EXPECT_EQ(WriteClipboardText("new"), 0);
    std::string held;
    ASSERT_TRUE(host_->GetClipboardText(&held));
    EXPECT_EQ(held, "kept");
}

TEST_F(WindowServicesTest, WrittenTextReachesTheHostAsUtf8) {
    EXPECT_EQ(WriteClipboardText("xあ"), 0);
    std::string held;
    ASSERT_TRUE(host_->GetClipboardText(&held));
    EXPECT_EQ(held, Utf8(u8"xあ"));
    char out[8];
    ASSERT_EQ(ReadClipboardText(out, sizeof out), 0);
    EXPECT_EQ(std::string(out), "xあ");
}

// The window scale divides the offset from the client corner, truncated toward zero; full
// screen gives the screen position as it is.
TEST_F(WindowServicesTest, MousePositionIsInScreenUnitsOfTheGame) {
    struct Case {
        int windowMode;
        double scale;
        int clientX, clientY;  // where the host puts the mouse, client pixels
        int x, y;
    };
    const Case cases[] = {
        {1, 1.0, 100, 50, 100, 50}, {1, 2.0, 100, 50, 50, 25}, {1, 2.5, 101, 50, 40, 20},
        {1, 2.0, -5, -3, -2, -1},   {1, 2.0, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SetWindowScale(c.scale, c.scale);
        PassFrames(1);
        PushMouse(host::EventKind::kMouseMove, c.clientX, c.clientY);
        PassFrames(1);
        int x = -99, y = -99;
        EXPECT_EQ(GetMousePosition(&x, &y), 0);
        EXPECT_EQ(x, c.x) << c.scale << " " << c.clientX;
        EXPECT_EQ(y, c.y) << c.scale << " " << c.clientY;
    }
    EXPECT_EQ(GetMousePosition(nullptr, nullptr), 0);
    // Full screen: the screen position unchanged.
    POINT corner = ClientCorner();
    gSystemState.settings.windowMode = 0;
    int x = 0, y = 0;
    GetMousePosition(&x, &y);
    gSystemState.settings.windowMode = 1;
    EXPECT_EQ(x, corner.x + 1);
    EXPECT_EQ(y, corner.y + 1);
}

// Left, right and middle presses are logged with the mouse's place when they are handled;
// the log stops at 32.
TEST_F(WindowServicesTest, ClickLogKeepsTheFirst32Presses) {
    for (int i = 0; i < 33; ++i) {
        PushMouse(host::EventKind::kMouseButtonDown, i, 2 * i, i % 3);
        PushMouse(host::EventKind::kMouseButtonUp, i, 2 * i, i % 3);
        PassFrames(1);
    }
    const WindowServices& s = gSystemState.run.services;
    ASSERT_EQ(s.clickCount, kClickLogSize);
    const int buttons[] = {1, 2, 4};
    for (int i = 0; i < kClickLogSize; ++i) {
        EXPECT_EQ(s.clicks[i].button, buttons[i % 3]) << i;
        EXPECT_EQ(s.clicks[i].x, i);
        EXPECT_EQ(s.clicks[i].y, 2 * i);
    }
}

// A move stores the client area's new place, also left of and above the desktop.
TEST_F(WindowServicesTest, WindowMoveKeepsTheClientAreaInScreenCoordinates) {
    RECT frame, size;
    GetWindowRect(Window(), &frame);
    GetClientRect(Window(), &size);
    struct Case {
        int x, y;
        int left, top;  // the captioned style's frame: 5 pixels at the side, 28 at the top
    };
    const Case cases[] = {{300, 200, 305, 228}, {-50, -20, -45, 8}, {-50, -40, -45, -12}};
    for (const Case& c : cases) {
        MoveWindow(Window(), c.x, c.y, frame.right - frame.left, frame.bottom - frame.top, TRUE);
        const RECT& stored = gSystemState.run.window.clientScreenRect;
        EXPECT_EQ(stored.left, c.left) << c.x;
        EXPECT_EQ(stored.top, c.top) << c.y;
        EXPECT_EQ(stored.right, c.left + size.right) << c.x;
        EXPECT_EQ(stored.bottom, c.top + size.bottom) << c.y;
        PushMouse(host::EventKind::kMouseMove, 7, 9);
        PassFrames(1);
        int x, y;
        GetMousePosition(&x, &y);
        EXPECT_EQ(x, 7);
        EXPECT_EQ(y, 9);
    }
}

// The screen pixel at (x, y), 0x00RRGGBB.
std::uint32_t ScreenPixel(int x, int y) {
    RECT one{x, y, x + 1, y + 1};
    BaseImage view;
    if (LockDrawScreenBuffer(&one, &view, -2) != 0) return 0xDEADBEEF;
    std::uint32_t pixel = GetBaseImagePixelArgb(&view, 0, 0) & 0xFFFFFF;
    UnlockDrawScreenBuffer();
    return pixel;
}

// A move re-applies the mask switch while the window itself is drawn into, and leaves it as
// it was for every target: a white box drawn after the move keeps out of the blocked corner
// (x, y < 8) exactly when masks were on.
TEST_F(WindowServicesTest, WindowMoveLeavesTheMaskSwitchAsItWas) {
    RECT frame;
    GetWindowRect(Window(), &frame);
    ASSERT_EQ(CreateMaskScreen(), 0);
    ASSERT_EQ(FillMaskBitmapRect(0, 0, 8, 8, 1), 0);
    struct Case {
        int target;
        int maskOn;
        std::uint32_t blockedCorner;  // the pixel at (4, 4) after the box
    };
    const Case cases[] = {{kFrontScreen, 1, 0x000000},
                          {kFrontScreen, 0, 0xFFFFFF},
                          {kBackScreen, 1, 0x000000},
                          {kBackScreen, 0, 0xFFFFFF}};
    int shift = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target << " masks " << c.maskOn);
        ASSERT_EQ(SelectDrawTarget(c.target), 0);
        ASSERT_EQ(SwitchMaskScreenUse(0), 0);
        ASSERT_EQ(DrawBoxFilled(0, 0, 16, 16, MakeScreenColour(0, 0, 0)), 0);
        ASSERT_EQ(SwitchMaskScreenUse(c.maskOn), 0);
        shift += 10;
        MoveWindow(Window(), frame.left + shift, frame.top, frame.right - frame.left,
                   frame.bottom - frame.top, TRUE);
        EXPECT_EQ(IsMaskScreenInUse(), c.maskOn);
        EXPECT_EQ(IsMaskDrawValid(), c.maskOn);
        ASSERT_EQ(DrawBoxFilled(0, 0, 16, 16, MakeScreenColour(255, 255, 255)), 0);
        ASSERT_EQ(SwitchMaskScreenUse(0), 0);  // finishes the masked draw
        EXPECT_EQ(ScreenPixel(4, 4), c.blockedCorner);
        EXPECT_EQ(ScreenPixel(12, 12), 0xFFFFFFu);
    }
    SelectDrawTarget(kBackScreen);
    EndMaskScreen();
}

// The foreground lock is opened for the request and closed again with its old time-out;
// topmost only when asked.
TEST_F(WindowServicesTest, ForegroundRequestGivesTheLockTimeOutBack) {
    for (int topmost : {0, 1}) {
        SetWindowPos(Window(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<void*>(12345), 0);
        host_->ClearCalls();
        EXPECT_EQ(ForceWindowForeground(Window(), topmost), 0);
        const std::vector<std::string> expected = {
            "SystemParametersInfoA SPI_SETFOREGROUNDLOCKTIMEOUT 0",
            "SetForegroundWindow",
            "SystemParametersInfoA SPI_SETFOREGROUNDLOCKTIMEOUT 12345",
        };
        EXPECT_EQ(host_->Calls(), expected);
        DWORD timeout = 0;
        SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
        EXPECT_EQ(timeout, 12345u);
        EXPECT_EQ((GetWindowLongA(Window(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, topmost == 1);
    }
}

// Dropped files arrive as Windows paths and stay until cleared; the drop is finished.
TEST_F(WindowServicesTest, DroppedFilesAreKeptUntilCleared) {
    const int dropsBefore = LiveDropHandleCount();
    PushHost(host::EventKind::kDropFile, "/tmp/a b/one.txt");
    PushHost(host::EventKind::kDropFile, "/tmp/two.png");
    PassFrames(2);
    ASSERT_EQ(GetDroppedFileCount(), 2);
    EXPECT_STREQ(GetDroppedFileName(0), "C:\\tmp\\a b\\one.txt");
    EXPECT_STREQ(GetDroppedFileName(1), "C:\\tmp\\two.png");
    EXPECT_EQ(GetDroppedFileName(2), nullptr);
    EXPECT_EQ(GetDroppedFileName(-1), nullptr);
    EXPECT_EQ(LiveDropHandleCount(), dropsBefore);
    EXPECT_EQ(ClearDroppedFiles(), 0);
    EXPECT_EQ(GetDroppedFileCount(), 0);
    EXPECT_EQ(GetDroppedFileName(0), nullptr);
}

// One drop of more names than the list holds: the first 1000 are kept.
TEST_F(WindowServicesTest, DroppedFileListHoldsAThousandNames) {
    std::vector<std::string> names;
    for (int i = 0; i < kDroppedFilesSize + 1; ++i)
        names.push_back("C:\\f" + std::to_string(i));
    std::vector<const char*> pointers;
    for (const std::string& name : names)
        pointers.push_back(name.c_str());
    const int dropsBefore = LiveDropHandleCount();
    HDROP drop = MakeDropHandle(pointers.data(), static_cast<int>(pointers.size()));
    EXPECT_EQ(StoreDroppedFiles(drop), 0);
    EXPECT_EQ(LiveDropHandleCount(), dropsBefore);
    ASSERT_EQ(GetDroppedFileCount(), kDroppedFilesSize);
    EXPECT_STREQ(GetDroppedFileName(kDroppedFilesSize - 1), "C:\\f999");
    // The end of the window frees them.
    EXPECT_EQ(EndEngine(), 0);
    EXPECT_EQ(GetDroppedFileCount(), 0);
}

int gToolbarDeletes = 0;
LRESULT ToolbarProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == TB_DELETEBUTTON) ++gToolbarDeletes;
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(WindowServicesTest, WithoutToolbarNothingIsFound) {
    EXPECT_EQ(FindToolbarButton(0), -1);
    EXPECT_EQ(MeasureToolbarHeight(), 0);
    EXPECT_EQ(RemoveToolbarButtons(), -1);
}

// A toolbar of the caller's: buttons are found past separators, its height moves the client
// area down, its commands click enabled buttons, and removal deletes every button.
TEST_F(WindowServicesTest, ToolbarButtonsAreFoundClickedAndRemoved) {
    WNDCLASSA toolbarClass{};
    toolbarClass.lpfnWndProc = ToolbarProcedure;
    toolbarClass.lpszClassName = "TestToolbar";
    ASSERT_NE(RegisterClassA(&toolbarClass), 0);
    HWND toolbar = CreateWindowExA(0, "TestToolbar", "", WS_POPUP, 0, 0, 200, 24, Window(), nullptr,
                                   nullptr, nullptr);
    ASSERT_NE(toolbar, nullptr);
    WindowServices& s = gSystemState.run.services;
    s.toolbarExists = 1;
    s.toolbarWindow = toolbar;
    s.toolbarButtons[0] = {5, 0, 0, 0, 0};
    s.toolbarButtons[1] = {7, 0, kToolbarSeparator, 0, 0};
    s.toolbarButtons[2] = {7, 1, 0, 0, 0};
    s.toolbarButtons[3] = {9, 2, 0, 1, 0};
    s.toolbarButtonCount = 4;

    EXPECT_EQ(FindToolbarButton(5), 0);
    EXPECT_EQ(FindToolbarButton(7), 2);
    EXPECT_EQ(FindToolbarButton(8), -1);
    EXPECT_EQ(MeasureToolbarHeight(), 24);
    RECT client;
    GetClientScreenRect(&client);
    EXPECT_EQ(client.top, ClientCorner().y + 24);

    SendMessageA(Window(), WM_COMMAND, MAKEWPARAM(0x500 + 7, 0), 0);
    SendMessageA(Window(), WM_COMMAND, MAKEWPARAM(0x500 + 9, 0), 0);
    EXPECT_EQ(s.toolbarButtons[2].clicked, 1);
    EXPECT_EQ(s.toolbarButtons[3].clicked, 0);  // disabled

    gToolbarDeletes = 0;
    EXPECT_EQ(RemoveToolbarButtons(), 0);
    EXPECT_EQ(gToolbarDeletes, 4);
    EXPECT_EQ(s.toolbarButtonCount, 0);
    EXPECT_EQ(FindToolbarButton(5), -1);
    s = {};
}

}  // namespace
