// The point blit: a whole source image drawn with its top-left corner at a point.
#pragma once

#include "engine/softrender/memimg.h"

// Draws source at (x, y) of dest, clipped to the draw area and to dest, under the current
// blend mode, blend parameter and draw tint. flag: skip key pixels, or weight by alpha.
// blendGraph: a one-channel image laid over the source whose bytes weight each pixel.
void MemImgBlitAt(MEMIMG* dest, MEMIMG* source, int x, int y, int flag, MEMIMG* blendGraph);
