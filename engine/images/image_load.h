// Image loading: a file or an image in memory into a BaseImage, with an optional alpha image
// from a side file ("_a" before the extension) or from memory.
#pragma once

#include <cstdint>

#include "engine/images/base_image.h"
#include "engine/images/decoders.h"
#include "platform/gdi/dib.h"

// Size of the side-file name buffer; colour file names may be at most 257 bytes long.
constexpr int kAlphaFileNameSize = 260;

int LoadBaseImageFromStream(StreamDescription* stream, BaseImage* image);
int LoadImageToBaseImage(const char* fileName, const void* memoryImage, int memorySize,
                         int fromMemory, int makeDib, int mirror, BaseImage* image,
                         BITMAPINFO256** dibHeader, uint8_t** dibPixels);
int LoadImageAsBaseImage(const char* fileName, const void* memoryImage, int memorySize,
                         int fromMemory, BaseImage* image, int mirror);
// 0 with both images, 1 with the colour image only, -1 when the colour image failed.
int LoadBaseImageWithAlpha(const char* fileName, const void* memoryImage, int memorySize,
                           int fromMemory, const void* alphaMemoryImage, int alphaMemorySize,
                           int alphaSource, BaseImage* colourImage, BaseImage* alphaImage,
                           int mirror);
// Writes the side-file name into `dest` (kAlphaFileNameSize bytes); 0, or -1 when the name
// would not fit (dest then holds an empty string).
int MakeAlphaImageFileName(const char* source, char* dest);
