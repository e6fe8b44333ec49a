// Layered windows: the program draws the window's whole picture into a 32-bit DIB section,
// selects it into a memory device context and hands it over with UpdateLayeredWindow, either
// with per-pixel alpha or with a key colour that shows through. No desktop composes the
// windows here: the stand-in keeps what the last update handed over, and each update is
// recorded on the host ("UpdateLayeredWindow <flags>").
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/dib.h"
#include "platform/win32/win32_types.h"

using COLORREF = DWORD;  // 0x00BBGGRR

inline constexpr BYTE AC_SRC_OVER = 0x00;
inline constexpr BYTE AC_SRC_ALPHA = 0x01;
inline constexpr DWORD ULW_COLORKEY = 0x00000001;
inline constexpr DWORD ULW_ALPHA = 0x00000002;

struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};

// A bitmap whose pixels the program writes directly: only 32-bit BI_RGB headers of either
// row order are taken; *bits receives the pixels, all 0. Null for any other header or a
// size above 16384 on a side. Selected into memory contexts with SelectObject, deleted with
// DeleteObject.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);

// Shows size pixels of the bitmap selected into sourceDc, from sourcePosition, as the
// picture of a window made with WS_EX_LAYERED, its top-left corner moved to position (when
// given). flags: ULW_ALPHA (blend's constant and per-pixel alpha) or ULW_COLORKEY (key shows
// through). FALSE for a window that is not layered, a context without a DIB section, or a
// rectangle outside the bitmap.
BOOL UpdateLayeredWindow(HWND window, HDC screenDc, POINT* position, SIZE* size, HDC sourceDc,
                         POINT* sourcePosition, COLORREF key, const BLENDFUNCTION* blend,
                         DWORD flags);

namespace gdi {

// What an update handed over (stand-in only).
struct LayeredUpdate {
    HWND window = nullptr;
    POINT position{};
    SIZE size{};
    COLORREF key = 0;
    BLENDFUNCTION blend{};
    DWORD flags = 0;
    std::vector<std::uint32_t> pixels;  // size.cx x size.cy words as stored (0xAARRGGBB)
};
// The last update since the reset; false when none was made.
bool LastLayeredUpdate(LayeredUpdate* out);
// DIB sections made since the reset, and those not deleted yet.
int DibSectionsMade();
int LiveDibSectionCount();
void ResetLayeredStandIn();

// For the device contexts and DeleteObject: whether the object is a live DIB section, and
// its deletion (FALSE when it is none).
bool IsDibSection(HGDIOBJ object);
BOOL DeleteDibSection(HGDIOBJ object);
// The bitmap a memory context holds (its default one until a DIB section is selected).
HGDIOBJ SelectedBitmap(HDC dc);

}  // namespace gdi
