/*
 * Decodes DXT1 to DXT5 data into 0xAARRGGBB pixels and converts a whole block-compressed BaseImage
 * into an A8R8G8B8 one. DecodeDxtBlock picks a path from the compression code. Code 1 decodes only
 * the colour half, which may carry a transparent index. Codes 2 and 3 add explicit 4-bit alpha,
 * and 4 and 5 add interpolated alpha. Codes 2 and 4 are afterwards turned from premultiplied
 * colour back to straight colour. DecodeDxtBaseImageToArgb walks the stored blocks left to right
 * and top to bottom, writes them into a fresh block, and then swaps that block and the format into
 * the image.
 */
#include "engine/images/dxt.h"

#include <cstring>

#include "engine/core/memory.h"

namespace {

struct Rgb {
    uint32_t r, g, b;
};

// Each field is scaled to 0..255 with truncation: 5-bit 31 becomes 255 and 16 becomes 131, and
// 6-bit 63 becomes 255.
Rgb Expand565(uint16_t c) {
    return {((c >> 11) & 31) * 255u / 31, ((c >> 5) & 63) * 255u / 63, (c & 31) * 255u / 31};
}

uint32_t Pack(uint32_t a, const Rgb& c) {
    return (a << 24) | (c.r << 16) | (c.g << 8) | c.b;
}

// The two endpoints are little-endian 565 colours. In DXT1 a first endpoint not above the second
// selects three colours plus transparent index 3; otherwise indices 2 and 3 are the colours one
// third and two thirds of the way from e0 to e1.
void DecodeColourHalf(const uint8_t* half, bool dxt1, uint32_t out[16]) {
    uint16_t c0 = static_cast<uint16_t>(half[0] | (half[1] << 8));
    uint16_t c1 = static_cast<uint16_t>(half[2] | (half[3] << 8));
    Rgb e0 = Expand565(c0), e1 = Expand565(c1);
    uint32_t colours[4];
    colours[0] = Pack(255, e0);
    colours[1] = Pack(255, e1);
    if (dxt1 && c0 <= c1) {
        Rgb mid{(e0.r + e1.r) / 2, (e0.g + e1.g) / 2, (e0.b + e1.b) / 2};
        colours[2] = Pack(255, mid);
        colours[3] = Pack(0, mid);
    } else {
        colours[2] =
            Pack(255, {(2 * e0.r + e1.r) / 3, (2 * e0.g + e1.g) / 3, (2 * e0.b + e1.b) / 3});
        colours[3] =
            Pack(255, {(e0.r + 2 * e1.r) / 3, (e0.g + 2 * e1.g) / 3, (e0.b + 2 * e1.b) / 3});
    }
    // Two index bits per pixel, with pixel 0 in the lowest bits and rows in order, so half[4] =
    // 0xE4 gives the first row indices 0, 1, 2, 3.
    uint32_t indices =
        half[4] | (half[5] << 8) | (half[6] << 16) | (static_cast<uint32_t>(half[7]) << 24);
    for (int i = 0; i < 16; ++i)
        out[i] = colours[(indices >> (2 * i)) & 3];
}

// Low nibble first, two pixels per byte; multiplying by 17 maps 0..15 onto 0..255, so 8 becomes
// 136.
void ApplyExplicitAlpha(const uint8_t* half, uint32_t out[16]) {
    for (int i = 0; i < 16; ++i) {
        uint32_t a = (half[i / 2] >> (4 * (i & 1))) & 0xF;
        out[i] = (out[i] & 0x00FFFFFF) | ((a * 17) << 24);
    }
}

// When a0 > a1 there are eight levels with six blended between them; otherwise four are blended
// and levels 6 and 7 are fixed at 0 and 255. For example, a0 = 255 and a1 = 0 give alphas[2] = 6 *
// 255 / 7 = 218.
void ApplyInterpolatedAlpha(const uint8_t* half, uint32_t out[16]) {
    uint32_t a0 = half[0], a1 = half[1];
    uint32_t alphas[8] = {a0, a1};
    if (a0 > a1) {
        for (uint32_t i = 1; i <= 6; ++i)
            alphas[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (uint32_t i = 1; i <= 4; ++i)
            alphas[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        alphas[6] = 0;
        alphas[7] = 255;
    }
    // Sixteen 3-bit indices fill the 48 little-endian bits of bytes 2 to 7.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= static_cast<uint64_t>(half[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) {
        uint32_t a = alphas[(bits >> (3 * i)) & 7];
        out[i] = (out[i] & 0x00FFFFFF) | (a << 24);
    }
}

// Premultiplied colour back to straight colour. A pixel of alpha 0 carries no colour to
// recover and is left as stored.
void Unpremultiply(uint32_t out[16]) {
    for (int i = 0; i < 16; ++i) {
        uint32_t a = out[i] >> 24;
        if (a == 0) continue;
        // For example, stored red 64 under alpha 128 becomes 64 * 255 / 128 = 127.
        uint32_t r = ((out[i] >> 16) & 0xFF) * 255 / a & 0xFF;
        uint32_t g = ((out[i] >> 8) & 0xFF) * 255 / a & 0xFF;
        uint32_t b = (out[i] & 0xFF) * 255 / a & 0xFF;
        out[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
}

}  // namespace

void DecodeDxtBlock(const uint8_t* block, uint32_t compression, uint32_t out[16]) {
    if (compression == 1) {
        DecodeColourHalf(block, true, out);
        return;
    }
    // The colour half follows the 8 alpha bytes. It is decoded in four-colour opaque mode, so the
    // alpha steps below overwrite only the top byte.
    DecodeColourHalf(block + 8, false, out);
    if (compression == 2 || compression == 3) {
        ApplyExplicitAlpha(block, out);
    } else {
        ApplyInterpolatedAlpha(block, out);
    }
    if (compression == 2 || compression == 4) Unpremultiply(out);
}

int DecodeDxtBaseImageToArgb(BaseImage* image) {
    uint32_t compression = image->format.compression;
    if (compression == 0) return 0;
    // Any refusal happens before allocation, which leaves the image unchanged.
    if (compression > 5 || !image->pixels || image->width < 0 || image->height < 0 ||
        image->width > kMaxImageSide || image->height > kMaxImageSide)
        return -1;
    std::size_t width = image->width, height = image->height;
    std::size_t pitch = width * 4;
    uint8_t* argb = static_cast<uint8_t*>(MemAlloc(pitch * height, __FILE__, __LINE__));
    if (!argb) return -1;
    std::memset(argb, 0, pitch * height);
    std::size_t blockSize = compression == 1 ? 8 : 16;
    const uint8_t* block = image->pixels;
    // Rows of blocks hold a partial block at the right end and the last row may be partial
    // too: only the pixels inside the image are written.
    const std::size_t blocksX = DxtBlocksAlong(image->width),
                      blocksY = DxtBlocksAlong(image->height);
    for (std::size_t by = 0; by < blocksY; ++by) {
        for (std::size_t bx = 0; bx < blocksX; ++bx, block += blockSize) {
            uint32_t decoded[16];
            DecodeDxtBlock(block, compression, decoded);
            for (std::size_t row = 0; row < 4 && by * 4 + row < height; ++row) {
                // bx * 16 is four pixels of four bytes each.
                uint8_t* dst = argb + (by * 4 + row) * pitch + bx * 16;
                for (std::size_t col = 0; col < 4 && bx * 4 + col < width; ++col)
                    StorePixelCode(dst + col * 4, 4, decoded[row * 4 + col]);
            }
        }
    }
    MemFree(image->pixels);
    image->pixels = argb;
    SetArgb8PixelFormat(&image->format);
    image->pitch = static_cast<int32_t>(pitch);
    // Only level 0 was converted; the smaller levels went with the freed block.
    image->mipCount = 0;
    return 0;
}
