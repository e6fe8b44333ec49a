// Pixel formats and base images: how a pixel's bits carry colour, and a block of such pixels.
#pragma once

#include <cstddef>
#include <cstdint>

struct PixelFormat {
    uint16_t bitsPerPixel;   // 8, 16, 24, 32; 4 (DXT1) or 8 (DXT2-5) when block-compressed
    uint16_t bytesPerPixel;  // 1 (palette index), 2, 3 or 4; 4 when block-compressed
    uint8_t redWidth, greenWidth, blueWidth, alphaWidth;
    uint8_t redShift, greenShift, blueShift, alphaShift;
    uint32_t redMask, greenMask, blueMask, alphaMask;
    uint32_t unusedMask;      // bits of no channel; added into every encoded pixel
    uint8_t palette[256][4];  // blue, green, red, fourth byte (reported as alpha)
    uint8_t unusedShift;
    uint8_t unusedWidth;
    uint32_t compression;  // 0 none, 1-5 DXT1-DXT5
};

struct BaseImage {
    PixelFormat format;
    int32_t width;
    int32_t height;
    int32_t pitch;     // 0 for block-compressed images
    uint8_t* pixels;   // MemAlloc block owned by the image
    int32_t mipCount;  // levels stored in the block; 0 or 1 means level 0 only
};

// Largest side any decoder or creator accepts; keeps every size product well inside size_t
// and int32 pitches.
constexpr int32_t kMaxImageSide = 16384;

// Format set-up; each returns 0.
int SetPalette8PixelFormat(PixelFormat* format);
int SetXrgb8PixelFormat(PixelFormat* format);
int SetArgb8PixelFormat(PixelFormat* format);
int SetRgb8PixelFormat(PixelFormat* format);
int SetGreyPalettePixelFormat(PixelFormat* format);
int SetPixelFormatFromMasks(PixelFormat* format, int bits, uint32_t redMask, uint32_t greenMask,
                            uint32_t blueMask, uint32_t alphaMask);
PixelFormat* RecalcPixelFormatUnusedMask(PixelFormat* format);

// Pixel codes.
uint32_t EncodePixelColour(const PixelFormat* format, int red, int green, int blue, int alpha);
int DecodePixelColour(const PixelFormat* format, uint32_t code, int* red, int* green, int* blue,
                      int* alpha);
uint32_t GetBaseImagePixelArgb(const BaseImage* image, int x, int y);

// Base images.
int CreateBaseImage(int width, int height, const PixelFormat* format, BaseImage* image);
int CreateArgb8BaseImage(int width, int height, BaseImage* image);
int CreateXrgb8BaseImage(int width, int height, BaseImage* image);
int ReleaseBaseImage(BaseImage* image);
std::size_t GetBaseImageByteSize(const BaseImage* image);

// Single pixels; a block-compressed image is decoded to A8R8G8B8 first.
int PutBaseImagePixel(BaseImage* image, int x, int y, int red, int green, int blue, int alpha);
int FetchBaseImagePixel(BaseImage* image, int x, int y, int* red, int* green, int* blue,
                        int* alpha);

// Shared by the conversion and the operations: channel value (code & mask) >> shift, safe for
// any shift.
inline uint32_t ExtractChannel(uint32_t code, uint32_t mask, unsigned shift) {
    return shift >= 32 ? 0 : (code & mask) >> shift;
}
// Moves a value up by shift bits; shifts of 32 or more give 0.
inline uint32_t PlaceChannel(uint32_t value, unsigned shift) {
    return shift >= 32 ? 0 : value << shift;
}
// Changes a channel value from width `from` to width `to`: narrowing truncates, widening
// maps the top value to the top value. Widths of 0 give 0; widths up to 32 are safe.
uint32_t ConvertChannelWidth(uint32_t value, unsigned from, unsigned to);

// All bits of a pixel of this depth (all 32 from 32 bits on, none for 0 or less).
inline uint32_t DepthMask(int bits) {
    if (bits <= 0) return 0;
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

// A 1- to 4-byte pixel code stored low byte first.
inline uint32_t LoadPixelCode(const uint8_t* p, int bytes) {
    uint32_t code = 0;
    for (int i = 0; i < bytes && i < 4; ++i)
        code |= static_cast<uint32_t>(p[i]) << (8 * i);
    return code;
}
inline void StorePixelCode(uint8_t* p, int bytes, uint32_t code) {
    for (int i = 0; i < bytes && i < 4; ++i)
        p[i] = static_cast<uint8_t>(code >> (8 * i));
}
