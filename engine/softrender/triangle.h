// Software triangle rasteriser: an affine-textured triangle, or one filled with a flat colour
// when no texture is given, under the drawing state's blend mode, parameter, tint and area.
#pragma once

#include "engine/softrender/triangle_steps.h"
#include "platform/win32/win32_types.h"

struct MEMIMG;

// vertices: three records. flatColour is a raw pixel of the destination's format, read only
// when texture is null.
void MemImgRasterTriangle(MEMIMG* dest, MEMIMG* texture, const SoftTriVertex* vertices,
                          int transparencyFlag, MEMIMG* blendGraph, DWORD flatColour);
