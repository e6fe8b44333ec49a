// Pixel-format conversion: the one routine that copies a rectangle between any two formats.
#pragma once

#include <cstdint>

#include "engine/images/base_image.h"
#include "platform/win32/win32_types.h"

// Copies sourceRect (right and bottom exclusive) of the source to (destX, destY). The alpha
// image, when its format is given, is read at the source's positions. Returns 0; -1 for an
// empty rectangle or an 8-bit destination that cannot take the source; for the plain 8-bit
// index copy, the highest index copied. No bounds are checked.
int ConvertPixelFormatBlt(uint8_t* destPixels, int destPitch, const PixelFormat* destFormat,
                          const uint8_t* sourcePixels, int sourcePitch,
                          const PixelFormat* sourceFormat, const uint8_t* alphaPixels,
                          int alphaPitch, const PixelFormat* alphaFormat, int destX, int destY,
                          const RECT* sourceRect, int mirror, int keyToAlpha, uint32_t keyColour,
                          int ditherMode, int alphaOnly, int alphaFromRed, int skipKey,
                          int paletteRemap);
