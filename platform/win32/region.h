// GDI regions of the platform interface, as far as windows use them: rectangles.
#pragma once

#include "platform/win32/win32_types.h"

inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;

HRGN CreateRectRgn(int left, int top, int right, int bottom);
// The region's bounding rectangle and its kind; 0 (ERROR) for a bad region.
int GetRgnBox(HRGN region, RECT* box);
// Replaces the region's shape by the rectangle.
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
// Deletes a GDI object; FALSE for a handle that names none (or a stock object).
BOOL DeleteObject(HGDIOBJ object);

// Stand-in only: regions made and not yet deleted.
int LiveRegionCount();
