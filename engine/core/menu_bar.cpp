// The menu bar of the main window and the mouse cursor's visibility, which the menu bar
// decides as well: the cursor shows while the menu bar is wanted.
#include "engine/core/pending_steps.h"
#include "engine/core/system_state.h"
#include "engine/core/window.h"

namespace {

WindowRuntime& Run() {
    return gSystemState.run.window;
}

// In full screen the menu bar comes down while the mouse is this close to the top.
constexpr int kAutoShowHeight = 60;

}  // namespace

int IsMenuBarWanted() {
    const WindowRuntime& w = Run();
    const SystemSettings& s = gSystemState.settings;
    if (!w.mainWindow || !w.menuInUse || !s.menu || s.menuHiddenByUser) return 0;
    return s.menuAlwaysShown || s.windowMode || w.menuAutoShown ? 1 : 0;
}

int SetMenuBarShown(int flag) {
    WindowRuntime& w = Run();
    flag = flag ? 1 : 0;
    if (!w.mainWindow || !w.menuInUse || flag == w.menuShown) return 0;
    SetMenu(w.mainWindow, flag ? gSystemState.settings.menu : nullptr);
    DrawMenuBar(w.mainWindow);
    w.menuShown = flag;
    return 0;
}

int UpdateMenuBarAutoShow() {
    WindowRuntime& w = Run();
    if (!w.mainWindow || !w.menuInUse || gSystemState.settings.windowMode) return 0;
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(w.mainWindow, &cursor);
    w.menuAutoShown = cursor.y < kAutoShowHeight ? 1 : 0;
    int wanted = IsMenuBarWanted();
    if (wanted != w.menuShown) {
        SetMenuBarShown(wanted);
        ShowMouseCursor(-1);
    }
    return 0;
}

int ShowMouseCursor(int flag) {
    WindowRuntime& w = Run();
    if (flag == 0 || flag == 1) w.cursorShown = flag;
    int show = w.cursorShown == 1 || IsMenuBarWanted();
    // Nothing applied yet counts as different from both states, so the first call always
    // brings the system's cursor in line with the wish.
    int applied = show ? 2 : 1;
    if (flag != -1 && w.cursorApplied == applied) return 0;
    if (show) {
        while (ShowCursor(TRUE) < 0) {
        }
    } else {
        while (ShowCursor(FALSE) >= 0) {
        }
    }
    if (w.mainWindow) {
        PostMessageA(w.mainWindow, WM_SETCURSOR, reinterpret_cast<WPARAM>(w.mainWindow), 0);
    }
    w.cursorApplied = applied;
    return 0;
}

int HandleMenuCommand(int id) {
    WindowRuntime& w = Run();
    const SystemSettings& s = gSystemState.settings;
    if (!w.menuInUse) return -1;
    if (s.menuCommandCallback) s.menuCommandCallback(id);
    if (s.menuNameCallback) {
        char text[128] = "";
        if (GetMenuItemText(id, text) != 0) text[0] = '\0';
        s.menuNameCallback(text, id);
    }
    for (int i = 0; i < w.chosenMenuCount; ++i) {
        if (w.chosenMenuIds[i] == id) return 0;
    }
    if (w.chosenMenuCount < kChosenMenuItemsSize) w.chosenMenuIds[w.chosenMenuCount++] = id;
    return 0;
}

int EndMenuBar() {
    WindowRuntime& w = Run();
    SystemSettings& s = gSystemState.settings;
    if (!w.menuInUse) return 0;
    SetMenuBarShown(0);
    DestroyMenu(s.menu);
    s.menu = nullptr;
    w.menuInUse = 0;
    w.menuShown = 0;
    w.menuAutoShown = 0;
    w.menuDialogCount = 0;
    w.chosenMenuCount = 0;
    return 0;
}
