// Operations on whole base images and on rectangles of them.
#pragma once

#include <cstdint>

#include "engine/images/base_image.h"
#include "platform/gdi/dib.h"

int MirrorBaseImage(BaseImage* image);
int RotateBaseImage180(BaseImage* image);
int ClearBaseImageRect(BaseImage* image, int x, int y, int width, int height);
int HalveBaseImageBlock(const PixelFormat* format, uint8_t* destPixels, int destPitch,
                        const uint8_t* sourcePixels, int sourcePitch, int destX, int destY,
                        int sourceX, int sourceY, int sourceWidth, int sourceHeight);
int CopyBaseImageRect(int sourceX, int sourceY, int width, int height, int destX, int destY,
                      BaseImage* source, BaseImage* dest);
int ScaleBaseImageRect(int sourceX1, int sourceY1, int sourceX2, int sourceY2, BaseImage* source,
                       int destX1, int destY1, int destX2, int destY2, BaseImage* dest,
                       int bilinear);
// Fills `info` (room for 256 colours) and hands out DIB pixels: 0 the image's own block,
// 1 a new block (MemAlloc, the caller's), -1 no memory.
int BaseImageToDib(BaseImage* image, BITMAPINFO256* info, uint8_t** dibPixels, int forceCopy,
                   int force24);
