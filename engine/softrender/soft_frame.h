// Checks, clipping and per-call state shared by the software drawing operations.
#pragma once

#include "engine/softrender/blit_kernels.h"
#include "engine/softrender/memimg.h"
#include "platform/win32/win32_types.h"

// A destination that the kernels can draw into: valid, in format 0 or 1, neither paletted nor
// with an alpha channel.
bool IsSoftDrawTarget(const MEMIMG* dest);

// The draw area of the drawing state, cut to the destination view so that no write can leave
// the image even when the area is stale. Empty when the area is marked empty.
RECT SoftClipArea(const MEMIMG* dest);

// The image a blend graph must be: valid, one 8-bit channel, covering the source, so that it
// is never read outside its pixels.
bool BlendGraphCovers(const MEMIMG* graph, const MEMIMG* source);

// Mode after the shortcuts on P, or -1 when the call draws nothing: mode 1 at P = 255 draws as
// a copy; modes 1, 2 and 3 at P = 0 draw nothing; modes without a software kernel draw nothing.
int EffectiveSoftMode(int mode, int p);

// The table rows of P (clamped to 0..255) and of the draw tint, and the source's key and
// palette (none for single-colour draws, source null).
softkernel::BlendState PrepareBlendState(int p, const MemImgBase* source);
