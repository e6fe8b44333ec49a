/*
 * Keeps menus and accelerator tables in process-wide maps, all under one recursive mutex. Their
 * handle values come from counters that step by 4. Each menu item holds either a command id or a
 * sub-menu handle, and lookups by id walk the sub-menu tree depth first. TranslateAcceleratorA
 * reads the thread's key state for the modifiers, finds a matching entry under the lock, and sends
 * WM_COMMAND after releasing it.
 */
#include "platform/win32/menu.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/keyboard.h"
#include "platform/win32/window.h"

namespace {

// For MF_POPUP, subMenu is set and id stays 0; otherwise id holds the command and subMenu is null.
// A separator keeps empty text.
struct MenuItem {
    UINT flags;
    UINT id;
    HMENU subMenu;
    std::string text;
};

// Recursive because DestroyMenu calls itself for sub-menus while it holds the lock.
std::recursive_mutex gMenuMutex;
std::map<HMENU, std::vector<MenuItem>> gMenus;
std::map<HACCEL, std::vector<ACCEL>> gAccelerators;
std::uintptr_t gNextMenu = 0x1B00010;
std::uintptr_t gNextAccelerator = 0x1C00010;

HMENU NewMenu() {
    std::lock_guard lock(gMenuMutex);
    HMENU menu = reinterpret_cast<HMENU>(gNextMenu);
    gNextMenu += 4;
    // Inserts an empty item list, so IsMenu and AppendMenuA accept the handle at once.
    gMenus[menu];
    return menu;
}

bool Down(const BYTE* keys, int vk) {
    return (keys[vk] & 0x80) != 0;
}

}  // namespace

HMENU CreateMenu() {
    return NewMenu();
}

HMENU CreatePopupMenu() {
    return NewMenu();
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrSubMenu, LPCSTR text) {
    std::lock_guard lock(gMenuMutex);
    auto it = gMenus.find(menu);
    if (it == gMenus.end()) return FALSE;
    // Separator text is dropped and a null text becomes empty, so item.text is always a valid
    // string.
    MenuItem item{flags, 0, nullptr, text && !(flags & MF_SEPARATOR) ? text : ""};
    if (flags & MF_POPUP) {
        item.subMenu = reinterpret_cast<HMENU>(idOrSubMenu);
        if (!gMenus.count(item.subMenu)) return FALSE;
    } else {
        item.id = static_cast<UINT>(idOrSubMenu);
    }
    it->second.push_back(item);
    return TRUE;
}

BOOL DestroyMenu(HMENU menu) {
    std::lock_guard lock(gMenuMutex);
    auto it = gMenus.find(menu);
    if (it == gMenus.end()) return FALSE;
    // The entry is erased before its sub-menus are destroyed, so the recursion cannot come back to
    // this menu.
    std::vector<MenuItem> items = std::move(it->second);
    gMenus.erase(it);
    for (const MenuItem& item : items) {
        if (item.subMenu) DestroyMenu(item.subMenu);
    }
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    std::lock_guard lock(gMenuMutex);
    return gMenus.count(menu) ? TRUE : FALSE;
}

int GetMenuItemCount(HMENU menu) {
    std::lock_guard lock(gMenuMutex);
    auto it = gMenus.find(menu);
    return it == gMenus.end() ? -1 : static_cast<int>(it->second.size());
}

namespace {

// The item with a command id in a menu or its sub-menus; with gMenuMutex held.
const MenuItem* FindItemById(HMENU menu, UINT id) {
    auto it = gMenus.find(menu);
    if (it == gMenus.end()) return nullptr;
    for (const MenuItem& item : it->second) {
        // Only command items match, since popups and separators keep id 0. A popup's own items are
        // searched before the next sibling.
        if (!(item.flags & (MF_POPUP | MF_SEPARATOR)) && item.id == id) return &item;
        if (item.subMenu) {
            if (const MenuItem* found = FindItemById(item.subMenu, id)) return found;
        }
    }
    return nullptr;
}

void CopyItemText(const MenuItem& item, MENUITEMINFOA* info) {
    UINT length = static_cast<UINT>(item.text.size());
    // Copies at most cch - 1 bytes and a terminator. For example, text "Open File" (9 bytes) with
    // cch 5 writes "Open" and sets cch to 9.
    if (info->dwTypeData && info->cch > 0) {
        UINT copied = std::min(length, info->cch - 1);
        std::memcpy(info->dwTypeData, item.text.data(), copied);
        info->dwTypeData[copied] = '\0';
    }
    info->cch = length;
}

}  // namespace

BOOL GetMenuItemInfoA(HMENU menu, UINT position, BOOL byPosition, MENUITEMINFOA* info) {
    if (!info) return FALSE;
    std::lock_guard lock(gMenuMutex);
    const MenuItem* item = nullptr;
    if (byPosition) {
        auto it = gMenus.find(menu);
        if (it == gMenus.end() || position >= it->second.size()) return FALSE;
        item = &it->second[position];
    } else {
        item = FindItemById(menu, position);
    }
    if (!item) return FALSE;
    bool separator = (item->flags & MF_SEPARATOR) != 0;
    if (info->fMask & (MIIM_FTYPE | MIIM_TYPE))
        info->fType = separator ? MFT_SEPARATOR : MFT_STRING;
    if (info->fMask & MIIM_STATE) info->fState = 0;
    if (info->fMask & MIIM_ID) info->wID = item->id;
    if (info->fMask & MIIM_SUBMENU) info->hSubMenu = item->subMenu;
    // MIIM_TYPE returns text only for non-separator items, while MIIM_STRING always does.
    bool text = (info->fMask & MIIM_STRING) || ((info->fMask & MIIM_TYPE) && !separator);
    if (text) CopyItemText(*item, info);
    return TRUE;
}

HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count) {
    if (!entries || count <= 0) return nullptr;
    std::lock_guard lock(gMenuMutex);
    HACCEL table = reinterpret_cast<HACCEL>(gNextAccelerator);
    gNextAccelerator += 4;
    gAccelerators[table].assign(entries, entries + count);
    return table;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    std::lock_guard lock(gMenuMutex);
    return gAccelerators.erase(table) ? TRUE : FALSE;
}

int TranslateAcceleratorA(HWND window, HACCEL table, MSG* message) {
    if (!table || !message) return 0;
    if (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN) return 0;
    BYTE keys[256];
    GetKeyboardState(keys);
    // Modifiers must match exactly, so an entry with FCONTROL alone does not fire while Shift is
    // also down. WM_SYSKEYDOWN counts as Alt even if the state of VK_MENU does not.
    BYTE modifiers = (Down(keys, VK_SHIFT) ? FSHIFT : 0) | (Down(keys, VK_CONTROL) ? FCONTROL : 0) |
                     (Down(keys, VK_MENU) || message->message == WM_SYSKEYDOWN ? FALT : 0);
    WORD command = 0;
    bool found = false;
    {
        std::lock_guard lock(gMenuMutex);
        auto it = gAccelerators.find(table);
        if (it == gAccelerators.end()) return 0;
        for (const ACCEL& entry : it->second) {
            // Only the low byte of wParam is compared with the entry's virtual key.
            if (!(entry.fVirt & FVIRTKEY) || entry.key != (message->wParam & 0xFF)) continue;
            if ((entry.fVirt & (FSHIFT | FCONTROL | FALT)) != modifiers) continue;
            command = entry.cmd;
            found = true;
            break;
        }
    }
    if (!found) return 0;
    // Sent outside the lock, so the window handles the command without gMenuMutex held. High word
    // 1 marks an accelerator as the source.
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(command, 1), 0);
    return 1;
}

int LiveMenuCount() {
    std::lock_guard lock(gMenuMutex);
    return static_cast<int>(gMenus.size());
}

int LiveAcceleratorTableCount() {
    std::lock_guard lock(gMenuMutex);
    return static_cast<int>(gAccelerators.size());
}
