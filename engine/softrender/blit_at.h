// The point blit: a whole source image drawn with its top-left corner at a point.
#pragma once

#include "engine/softrender/memimg.h"

// Draws source at (x, y) of dest, clipped to the draw area and to dest, under the current
// blend mode, blend parameter and draw tint. flag: skip key pixels, or weight by alpha.
// blendGraph: a one-channel image laid over the source whose bytes weight each pixel.
void MemImgBlitAt(MEMIMG* dest, MEMIMG* source, int x, int y, int flag, MEMIMG* blendGraph);

// A packed copy (rows of rowBytes) of height rows that start pitch bytes apart, from the
// tracked memory manager (MemFree it); null when it cannot be allocated. A view drawn onto
// its own base reads such a copy, taken before anything is written.
BYTE* CopySourceRows(const BYTE* first, int pitch, std::size_t rowBytes, int height);
