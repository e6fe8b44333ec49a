// Device-independent bitmaps drawn into a window: SetDIBitsToDevice and StretchDIBits on a
// window's device context (GetDC). The window's picture is kept here as 0x00RRGGBB pixels
// of its client size and handed to the host after every copy, so software drawing reaches
// the same host window as the Direct3D device's frames.
#pragma once

#include "platform/gdi/dib.h"
#include "platform/win32/win32_types.h"

inline constexpr DWORD SRCCOPY = 0x00CC0020;

// Copies `lines` scan lines of a DIB, starting at scan line `startScan`, to the context.
// Source coordinates count from the bitmap's lower-left corner, as on the platform, for
// either row order. Returns the number of lines copied, 0 on failure.
int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info,
                      UINT colourUse);
// Copies a rectangle of a DIB into a rectangle of the context, scaled to the nearest pixel.
// Source coordinates count from the bitmap's lower-left corner. Only SRCCOPY is offered.
// Returns the number of scan lines copied, 0 on failure.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info,
                  UINT colourUse, DWORD rop);

// The window a device context from GetDC draws into, null for any other context.
HWND WindowOfDc(HDC dc);
