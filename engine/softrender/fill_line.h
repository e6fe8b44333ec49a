// Single-colour drawing: rectangle fill, one-pixel line and line list, under the drawing
// state's blend mode, parameter, tint and draw area. Colours are raw pixels of the destination.
#pragma once

#include "platform/win32/win32_types.h"

struct MEMIMG;

// One line of a line list; records lie 24 bytes apart.
struct SoftLineRecord {
    LONG x1, y1;  // start point, drawn
    LONG x2, y2;  // end point, not drawn
    DWORD colour;
    LONG parameter;  // set by the line-box drawer; not read here
};
static_assert(sizeof(SoftLineRecord) == 24);

// rect is {x1, y1, x2, y2} in any order, or null for the whole view.
void MemImgFillRect(MEMIMG* dest, const LONG* rect, DWORD colour);
void MemImgRasterLine(MEMIMG* dest, LONG x1, LONG y1, LONG x2, LONG y2, DWORD colour);
void MemImgRasterLineList(MEMIMG* dest, const SoftLineRecord* records, int count);
