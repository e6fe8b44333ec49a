// DXT1-DXT5 block decoding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/images/base_image.h"

// Turns a block-compressed image into A8R8G8B8 (level 0 only); 0, or -1 with the image
// unchanged. An uncompressed image is left alone.
int DecodeDxtBaseImageToArgb(BaseImage* image);
// Blocks along a side of this many pixels: a partial block at the end counts whole, as
// files store it.
inline std::size_t DxtBlocksAlong(std::int64_t pixels) {
    return pixels > 0 ? static_cast<std::size_t>((pixels + 3) / 4) : 0;
}

// Decodes one 4 x 4 block (8 bytes for DXT1, 16 for the others) into 16 0xAARRGGBB pixels,
// row by row. compression is 1 to 5.
void DecodeDxtBlock(const uint8_t* block, uint32_t compression, uint32_t out[16]);
