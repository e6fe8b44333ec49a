// Movable global memory blocks and the clipboard's text (user32, kernel32). The clipboard
// is the host's: its text goes out as UTF-8 and comes back in the program's code page.
#pragma once

#include "platform/win32/win32_types.h"

using HGLOBAL = HANDLE;

inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT CF_TEXT = 1;

// A block of `bytes` bytes (zero-filled with GMEM_ZEROINIT); null when it cannot be had.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// The block's bytes; null for a handle that is no block.
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
// Null once freed; the handle back when it is no block.
HGLOBAL GlobalFree(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);

// One window at a time may hold the clipboard open.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
BOOL IsClipboardFormatAvailable(UINT format);
// The text block (CF_TEXT only) that the clipboard owns; null when it holds no text or is
// not open.
HANDLE GetClipboardData(UINT format);
// The clipboard takes the block over (CF_TEXT only); null when it is not open.
HANDLE SetClipboardData(UINT format, HANDLE block);

// Stand-in only: forgets every block and closes the clipboard (tests start from nothing).
void ResetClipboardStandIn();
