// Checks and clipping shared by the software drawing operations of this folder.
#pragma once

#include "engine/softrender/memimg.h"
#include "platform/win32/win32_types.h"

// A destination that the kernels can draw into: valid, in format 0 or 1, neither paletted nor
// with an alpha channel.
bool IsSoftDrawTarget(const MEMIMG* dest);

// The draw area of the drawing state, cut to the destination view so that no write can leave
// the image even when the area is stale. Empty when the area is marked empty.
RECT SoftClipArea(const MEMIMG* dest);
