// Menus and keyboard accelerators of the platform interface. A menu is a list of items
// (text with a command id, a separator, or a sub-menu); a window shows one as its menu bar
// (SetMenu, platform/win32/window.h). An accelerator table turns key presses into the
// WM_COMMAND of their command id.
#pragma once

#include "platform/win32/win32_types.h"

struct MSG;
struct HACCEL__;
using HACCEL = HACCEL__*;

inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_SEPARATOR = 0x0800;

// What GetMenuItemInfoA reads: fMask says which fields; with MIIM_STRING (or MIIM_TYPE for a
// text item) the text goes into dwTypeData (at most cch - 1 bytes and a zero) and cch gets
// the text's length; a null dwTypeData only asks for the length.
struct MENUITEMINFOA {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    void* hbmpChecked;
    void* hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPSTR dwTypeData;
    UINT cch;
    void* hbmpItem;
};

inline constexpr UINT MIIM_STATE = 0x0001;
inline constexpr UINT MIIM_ID = 0x0002;
inline constexpr UINT MIIM_SUBMENU = 0x0004;
inline constexpr UINT MIIM_TYPE = 0x0010;
inline constexpr UINT MIIM_STRING = 0x0040;
inline constexpr UINT MIIM_FTYPE = 0x0100;
inline constexpr UINT MFT_STRING = 0x0000;
inline constexpr UINT MFT_SEPARATOR = 0x0800;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// MF_POPUP: idOrSubMenu is the sub-menu's handle, which the menu then owns.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrSubMenu, LPCSTR text);
// Destroys the menu and its sub-menus.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
int GetMenuItemCount(HMENU menu);
// The item at a position (byPosition TRUE) or with a command id (searched through the
// sub-menus too). FALSE for a bad menu, position or id, or a null info.
BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOA* info);

// Modifier flags of an accelerator; FVIRTKEY: key is a virtual-key code.
inline constexpr BYTE FVIRTKEY = 0x01;
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;

struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};

HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// A WM_KEYDOWN or WM_SYSKEYDOWN whose virtual key and modifiers (as the thread's key state
// holds them) match an entry of the table sends WM_COMMAND (command id, 1) to the window
// and returns 1; anything else returns 0, also for a null table. Only virtual-key entries
// are matched.
int TranslateAcceleratorA(HWND window, HACCEL table, MSG* message);

// Stand-in only: menus and accelerator tables made and not yet destroyed.
int LiveMenuCount();
int LiveAcceleratorTableCount();
