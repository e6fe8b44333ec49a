// The menu bar of the main window and the mouse cursor's visibility, which the menu bar
// decides as well: the cursor shows while the menu bar is wanted.
#include <cstdio>

#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "engine/core/window_services.h"

namespace {

WindowRuntime& Run() {
    return gSystemState.run.window;
}

// In full screen the menu bar comes down while the mouse is this close to the top.
constexpr int kAutoShowHeight = 60;

WindowServices& Services() {
    return gSystemState.run.services;
}

// A linear search over the collected records: with duplicate ids the earliest collected record
// wins, and nullptr comes back when none matches.
const MenuItemRecord* FindMenuItemRecord(int id) {
    const WindowServices& s = Services();
    for (int i = 0; i < s.menuItemCount; ++i) {
        if (s.menuItems[i].id == id) return &s.menuItems[i];
    }
    return nullptr;
}

}  // namespace

// The item's text lands in the shared menuText buffer, which the next read overwrites. The result
// is -1 for a negative position or a failed read, 1 for a separator and 0 for any other item.
int ReadMenuItem(int position, HMENU menu, MENUITEMINFOA* info) {
    WindowServices& s = Services();
    *info = {};
    info->cbSize = sizeof *info;
    info->fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
    info->dwTypeData = s.menuText;
    info->cch = sizeof s.menuText;
    // Cleared first so that a failed read leaves an empty string rather than the previous item's
    // text.
    s.menuText[0] = '\0';
    if (position < 0 || !GetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE, info)) return -1;
    return (info->fType & MFT_SEPARATOR) ? 1 : 0;
}

// Walks the menu depth first, recording each non-separator item before the items of its submenu.
// Items past kMenuItemRecordsSize are not recorded, but the walk still descends. Any failed read
// aborts with -1 and keeps the records already added.
int CollectMenuItems(HMENU menu) {
    WindowServices& s = Services();
    int count = GetMenuItemCount(menu);
    if (count < 0) return -1;
    for (int position = 0; position < count; ++position) {
        MENUITEMINFOA info;
        int read = ReadMenuItem(position, menu, &info);
        if (read == -1) return -1;
        if (read == 1) continue;
        if (s.menuItemCount < kMenuItemRecordsSize) {
            MenuItemRecord& record = s.menuItems[s.menuItemCount++];
            record.menu = menu;
            record.position = static_cast<short>(position);
            record.id = static_cast<WORD>(info.wID);
            std::snprintf(record.text, sizeof record.text, "%s", s.menuText);
        }
        if (info.hSubMenu && CollectMenuItems(info.hSubMenu) == -1) return -1;
    }
    return 0;
}

// The item is read again through its recorded menu and position, so the text is its current label.
// On every failure the text is left empty when a buffer was given.
int GetMenuItemText(int id, char* text) {
    if (text) text[0] = '\0';
    if (!text || !gSystemState.settings.menu) return -1;
    const MenuItemRecord* record = FindMenuItemRecord(id);
    if (!record) return -1;
    MENUITEMINFOA info;
    if (ReadMenuItem(record->position, record->menu, &info) != 0) return -1;
    // The caller's buffer must hold kMenuTextSize bytes.
    std::snprintf(text, kMenuTextSize, "%s", Services().menuText);
    return 0;
}

int IsMenuBarWanted() {
    const WindowRuntime& w = Run();
    const SystemSettings& s = gSystemState.settings;
    if (!w.mainWindow || !w.menuInUse || !s.menu || s.menuHiddenByUser) return 0;
    // For example, in full screen with the bar not always shown, it is wanted only while the
    // cursor keeps menuAutoShown set.
    return s.menuAlwaysShown || s.windowMode || w.menuAutoShown ? 1 : 0;
}

int SetMenuBarShown(int flag) {
    WindowRuntime& w = Run();
    // Normalised so that any nonzero flag compares equal to a stored 1.
    flag = flag ? 1 : 0;
    if (!w.mainWindow || !w.menuInUse || flag == w.menuShown) return 0;
    SetMenu(w.mainWindow, flag ? gSystemState.settings.menu : nullptr);
    DrawMenuBar(w.mainWindow);
    w.menuShown = flag;
    return 0;
}

// Runs only in full screen. A cursor at client y 30 sets menuAutoShown and y 60 clears it. When
// the wanted state changes, the cursor is applied again with -1 because its visibility follows the
// bar.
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
    // Other values keep the current wish, and -1 also forces the system cursor to be applied
    // again.
    if (flag == 0 || flag == 1) w.cursorShown = flag;
    int show = w.cursorShown == 1 || IsMenuBarWanted();
    // Nothing applied yet counts as different from both states, so the first call always
    // brings the system's cursor in line with the wish.
    int applied = show ? 2 : 1;
    if (flag != -1 && w.cursorApplied == applied) return 0;
    if (show) {
        // ShowCursor moves a display counter, so looping until it crosses 0 undoes any number of
        // stacked hides.
        while (ShowCursor(TRUE) < 0) {
        }
    } else {
        while (ShowCursor(FALSE) >= 0) {
        }
    }
    if (w.mainWindow) {
        // Makes the window procedure decide the cursor again at once.
        PostMessageA(w.mainWindow, WM_SETCURSOR, reinterpret_cast<WPARAM>(w.mainWindow), 0);
    }
    w.cursorApplied = applied;
    return 0;
}

// Both callbacks run before the id is logged. Each id is logged only once, and ids past
// kChosenMenuItemsSize are dropped.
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
    // Detaches the menu from the window before it is destroyed. The resets below leave the state
    // as it was before any menu was used.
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
