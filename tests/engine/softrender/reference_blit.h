// A deliberately plain point blit, written straight from the blend rules with runtime
// branches, one pixel at a time. The kernels are checked against it.
#pragma once

#include "engine/softrender/memimg.h"

void ReferenceBlitAt(MEMIMG* dest, const MEMIMG* source, int x, int y, int flag,
                     const MEMIMG* blendGraph);
