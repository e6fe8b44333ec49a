// Stretched and mirrored blit of a whole MEMIMG onto a rectangle of another, by nearest-neighbour
// sampling, under the drawing state's blend mode, parameter, tint and draw area.
#pragma once

#include "platform/win32/win32_types.h"

struct MEMIMG;

// rect is {x1, y1, x2, y2}: x1 > x2 mirrors left-right, y1 > y2 top-bottom; the larger
// coordinate of each pair is exclusive. Unscaled, unmirrored draws go to MemImgBlitAt.
void MemImgBlitStretched(MEMIMG* dest, MEMIMG* source, const LONG* rect, int transparencyFlag,
                         MEMIMG* blendGraph);
