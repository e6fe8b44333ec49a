/*
 * Converts colours to and from pixel codes laid out by a PixelFormat's masks, shifts and widths,
 * sets up the standard formats, allocates and releases base images, sizes their pixel blocks and
 * reads or writes single pixels. The format setters share SetRgb888Channels and then fill in depth
 * and unused bits themselves. PutBaseImagePixel and FetchBaseImagePixel first go through
 * PreparePixelAccess, which decodes a block-compressed image in place. They then find the pixel
 * from pitch and bytesPerPixel and go through EncodePixelColour or DecodePixelColour. One-byte
 * images go through the 256-entry palette instead.
 */
#include "engine/images/base_image.h"

#include <cstring>

#include "engine/core/memory.h"
#include "engine/images/dxt.h"

namespace {

// Clears alpha and compression but leaves depth and the unused fields to the calling setter.
void SetRgb888Channels(PixelFormat* format) {
    format->redWidth = format->greenWidth = format->blueWidth = 8;
    format->redShift = 16;
    format->greenShift = 8;
    format->blueShift = 0;
    format->redMask = 0x00FF0000;
    format->greenMask = 0x0000FF00;
    format->blueMask = 0x000000FF;
    format->alphaWidth = 0;
    format->alphaShift = 0;
    format->alphaMask = 0;
    format->compression = 0;
}

// Shift and width of the lowest run of one bits of a mask.
void MeasureMask(uint32_t mask, uint8_t* shift, uint8_t* width) {
    *shift = 0;
    *width = 0;
    // A zero mask would never leave the first loop; both results stay 0. Example: 0x0000FF00 gives
    // shift 8, width 8; for 0x0F0F only the lowest run counts, giving shift 0, width 4.
    if (mask == 0) return;
    uint8_t s = 0;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++s;
    }
    uint8_t w = 0;
    while (mask & 1u) {
        mask >>= 1;
        ++w;
    }
    *shift = s;
    *width = w;
}

// value * 255 / (2^width - 1), 0 for width 0.
int ScaleTo8(uint32_t value, unsigned width) {
    if (width == 0) return 0;
    // The 64-bit top keeps width 32 from overflowing. Example with 5 bits: 31 * 255 / 31 = 255,
    // and 16 gives 131.
    uint64_t top = width >= 32 ? 0xFFFFFFFFull : (1ull << width) - 1;
    return static_cast<int>(static_cast<uint64_t>(value) * 255 / top);
}

// Top bits of a channel placed at the top of an 8-bit byte (no replication into the low bits).
uint32_t ChannelToByteTop(uint32_t code, uint32_t mask, unsigned shift, unsigned width) {
    uint32_t v = ExtractChannel(code, mask, shift);
    if (width == 0) return 0;
    // Example with 5 bits: 31 << 3 = 248, not 255. Widths above 8 keep only the top 8 bits.
    if (width <= 8) return (v << (8 - width)) & 0xFF;
    return (v >> (width - 8)) & 0xFF;
}

// The unsigned casts turn a negative coordinate into a huge value, so one compare rejects both
// negative and too-large coordinates.
bool PixelInside(const BaseImage* image, int x, int y) {
    return static_cast<unsigned>(x) < static_cast<unsigned>(image->width) &&
           static_cast<unsigned>(y) < static_cast<unsigned>(image->height);
}

// Pixel access needs real pixels: block-compressed images are decoded first.
bool PreparePixelAccess(BaseImage* image) {
    // A failed decode fails the access. The depth check rejects 0 and anything above 4 bytes.
    if (image->format.compression != 0 && DecodeDxtBaseImageToArgb(image) != 0) return false;
    return image->pixels != nullptr && image->format.bytesPerPixel >= 1 &&
           image->format.bytesPerPixel <= 4;
}

}  // namespace

uint32_t ConvertChannelWidth(uint32_t value, unsigned from, unsigned to) {
    if (from == 0 || to == 0) return 0;
    if (from > 32) from = 32;
    if (to > 32) to = 32;
    if (from > to) return value >> (from - to);
    if (from == to) return value;
    uint64_t v = value;
    // Widening shifts up and fills the low bits with v * (2^k - 1) / (2^from - 1). Example from 5
    // to 8: 31 gives 248 + 7 = 255, and 16 gives 128 + 3 = 131. Narrowing truncates, so 255 from 8
    // to 5 gives 31.
    uint64_t up = (v << (to - from)) + v * ((1ull << (to - from)) - 1) / ((1ull << from) - 1);
    return static_cast<uint32_t>(up);
}

int SetPalette8PixelFormat(PixelFormat* format) {
    format->bitsPerPixel = 8;
    format->bytesPerPixel = 1;
    SetRgb888Channels(format);
    // Pixels of this format are palette indices; EncodePixelColour and FetchBaseImagePixel use the
    // palette for one-byte formats, not these masks.
    format->unusedMask = 0xFF000000;
    return 0;
}

int SetXrgb8PixelFormat(PixelFormat* format) {
    format->bitsPerPixel = 32;
    format->bytesPerPixel = 4;
    SetRgb888Channels(format);
    format->unusedMask = 0xFF000000;
    format->unusedShift = 24;
    format->unusedWidth = 8;
    return 0;
}

int SetArgb8PixelFormat(PixelFormat* format) {
    format->bitsPerPixel = 32;
    format->bytesPerPixel = 4;
    SetRgb888Channels(format);
    format->alphaWidth = 8;
    format->alphaShift = 24;
    format->alphaMask = 0xFF000000;
    format->unusedMask = 0;
    return 0;
}

int SetRgb8PixelFormat(PixelFormat* format) {
    format->bitsPerPixel = 24;
    format->bytesPerPixel = 3;
    SetRgb888Channels(format);
    format->unusedMask = 0;
    return 0;
}

int SetGreyPalettePixelFormat(PixelFormat* format) {
    SetPalette8PixelFormat(format);
    for (int i = 0; i < 256; ++i) {
        format->palette[i][0] = format->palette[i][1] = format->palette[i][2] =
            static_cast<uint8_t>(i);
        // The fourth byte is 0, so FetchBaseImagePixel reports alpha 0 for every grey entry.
        format->palette[i][3] = 0;
    }
    return 0;
}

int SetPixelFormatFromMasks(PixelFormat* format, int bits, uint32_t redMask, uint32_t greenMask,
                            uint32_t blueMask, uint32_t alphaMask) {
    format->bitsPerPixel = static_cast<uint16_t>(bits);
    // Integer division, so a depth that is not a multiple of 8 rounds down.
    format->bytesPerPixel = static_cast<uint16_t>(bits / 8);
    format->redMask = redMask;
    format->greenMask = greenMask;
    format->blueMask = blueMask;
    format->alphaMask = alphaMask;
    MeasureMask(redMask, &format->redShift, &format->redWidth);
    MeasureMask(greenMask, &format->greenShift, &format->greenWidth);
    MeasureMask(blueMask, &format->blueShift, &format->blueWidth);
    MeasureMask(alphaMask, &format->alphaShift, &format->alphaWidth);
    // Example: 16 bits with masks 0x7C00, 0x03E0, 0x001F and no alpha leave unused 0x8000, with
    // shift 15 and width 1.
    format->unusedMask = DepthMask(bits) & ~(redMask | greenMask | blueMask | alphaMask);
    MeasureMask(format->unusedMask, &format->unusedShift, &format->unusedWidth);
    format->compression = 0;
    return 0;
}

PixelFormat* RecalcPixelFormatUnusedMask(PixelFormat* format) {
    int sum = format->redWidth + format->greenWidth + format->blueWidth + format->alphaWidth;
    // When the widths fill the depth exactly, the unused mask is 0 without looking at the masks.
    if (sum == format->bitsPerPixel) {
        format->unusedMask = 0;
    } else {
        format->unusedMask =
            DepthMask(format->bitsPerPixel) &
            ~(format->redMask | format->greenMask | format->blueMask | format->alphaMask);
    }
    return format;
}

uint32_t EncodePixelColour(const PixelFormat* format, int red, int green, int blue, int alpha) {
    uint32_t r = red & 0xFF, g = green & 0xFF, b = blue & 0xFF, a = alpha & 0xFF;
    // One-byte formats pick the palette entry nearest by squared RGB distance, ignoring alpha. The
    // strict less-than keeps the lowest index on ties, and -1 marks "no entry yet".
    if (format->bytesPerPixel == 1) {
        int best = 0;
        long bestDistance = -1;
        for (int i = 0; i < 256; ++i) {
            long db = static_cast<long>(format->palette[i][0]) - b;
            long dg = static_cast<long>(format->palette[i][1]) - g;
            long dr = static_cast<long>(format->palette[i][2]) - r;
            long distance = db * db + dg * dg + dr * dr;
            if (bestDistance < 0 || distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        return static_cast<uint32_t>(best);
    }
    // Channels are added, not ORed, so this relies on masks that do not overlap; every unused bit
    // comes out set. Example for X8R8G8B8 with (1, 2, 3): 0x00010203 + 0xFF000000 = 0xFF010203.
    uint32_t code =
        PlaceChannel(ConvertChannelWidth(r, 8, format->redWidth), format->redShift) +
        PlaceChannel(ConvertChannelWidth(g, 8, format->greenWidth), format->greenShift) +
        PlaceChannel(ConvertChannelWidth(b, 8, format->blueWidth), format->blueShift) +
        format->unusedMask;
    if (format->alphaWidth != 0)
        code += PlaceChannel(ConvertChannelWidth(a, 8, format->alphaWidth), format->alphaShift);
    return code;
}

int DecodePixelColour(const PixelFormat* format, uint32_t code, int* red, int* green, int* blue,
                      int* alpha) {
    const PixelFormat& f = *format;
    uint32_t r = ExtractChannel(code, f.redMask, f.redShift);
    uint32_t g = ExtractChannel(code, f.greenMask, f.greenShift);
    uint32_t b = ExtractChannel(code, f.blueMask, f.blueShift);
    uint32_t a = ExtractChannel(code, f.alphaMask, f.alphaShift);
    int outR, outG, outB, outA;
    // Fast path for 8-bit RGB. Otherwise each channel is scaled to 0-255, and a missing alpha
    // (width 0) decodes as 0. Null output pointers are skipped.
    if (f.redWidth == 8 && f.greenWidth == 8 && f.blueWidth == 8) {
        outR = static_cast<int>(r);
        outG = static_cast<int>(g);
        outB = static_cast<int>(b);
        outA = f.alphaWidth == 8 ? static_cast<int>(a) : ScaleTo8(a, f.alphaWidth);
    } else {
        outR = ScaleTo8(r, f.redWidth);
        outG = ScaleTo8(g, f.greenWidth);
        outB = ScaleTo8(b, f.blueWidth);
        outA = ScaleTo8(a, f.alphaWidth);
    }
    if (red) *red = outR;
    if (green) *green = outG;
    if (blue) *blue = outB;
    if (alpha) *alpha = outA;
    return 0;
}

uint32_t GetBaseImagePixelArgb(const BaseImage* image, int x, int y) {
    if (!image->pixels) return 0;
    const PixelFormat& f = image->format;
    int bytes = f.bytesPerPixel;
    // Palette images and images without pixels give 0. The caller keeps x and y inside the image,
    // since only the pixels and depth are checked here.
    if (bytes < 2 || bytes > 4) return 0;
    const uint8_t* p = image->pixels + static_cast<std::ptrdiff_t>(y) * image->pitch +
                       static_cast<std::ptrdiff_t>(x) * bytes;
    uint32_t code = LoadPixelCode(p, bytes);
    // ChannelToByteTop does not replicate bits, so a 5-bit 31 gives 248 here, where
    // DecodePixelColour gives 255.
    return (ChannelToByteTop(code, f.alphaMask, f.alphaShift, f.alphaWidth) << 24) |
           (ChannelToByteTop(code, f.redMask, f.redShift, f.redWidth) << 16) |
           (ChannelToByteTop(code, f.greenMask, f.greenShift, f.greenWidth) << 8) |
           ChannelToByteTop(code, f.blueMask, f.blueShift, f.blueWidth);
}

int CreateBaseImage(int width, int height, const PixelFormat* format, BaseImage* image) {
    if (width < 0 || height < 0 || width > kMaxImageSide || height > kMaxImageSide) return -1;
    // Rows are padded to a multiple of 4 bytes. Example: width 5 at 3 bytes gives 15, rounded to
    // 16. kMaxImageSide keeps pitch * height small.
    std::size_t pitch = (static_cast<std::size_t>(width) * format->bytesPerPixel + 3) & ~3u;
    uint8_t* pixels = static_cast<uint8_t*>(MemAlloc(pitch * height, __FILE__, __LINE__));
    if (!pixels) return -1;
    // The format is copied, so later changes to the caller's format do not reach the image.
    std::memcpy(&image->format, format, sizeof(PixelFormat));
    image->width = width;
    image->height = height;
    image->pitch = static_cast<int32_t>(pitch);
    image->pixels = pixels;
    image->mipCount = 0;
    return 0;
}

int CreateArgb8BaseImage(int width, int height, BaseImage* image) {
    PixelFormat format{};
    SetArgb8PixelFormat(&format);
    return CreateBaseImage(width, height, &format, image);
}

int CreateXrgb8BaseImage(int width, int height, BaseImage* image) {
    PixelFormat format{};
    SetXrgb8PixelFormat(&format);
    return CreateBaseImage(width, height, &format, image);
}

int ReleaseBaseImage(BaseImage* image) {
    if (image->pixels) MemFree(image->pixels);
    // The image is left zeroed with null pixels, so a second call finds nothing to free.
    std::memset(image, 0, sizeof(BaseImage));
    return 0;
}

std::size_t GetBaseImageByteSize(const BaseImage* image) {
    bool compressed = image->format.compression != 0;
    std::size_t level;
    if (compressed) {
        // DXT1 (compression 1) takes 8 bytes per 4 x 4 block, the other kinds 16. Example: 64 x 64
        // DXT1 gives 16 * 16 * 8 = 2048.
        std::size_t blockSize = image->format.compression == 1 ? 8 : 16;
        level = DxtBlocksAlong(image->height) * DxtBlocksAlong(image->width) * blockSize;
    } else {
        level = static_cast<std::size_t>(image->pitch) * static_cast<std::size_t>(image->height);
    }
    // With a mip chain, each level is a quarter of the one before, and compressed levels are at
    // least 8 bytes. Example: 64 x 64 ARGB (pitch 256) with 3 levels gives 16384 + 4096 + 1024 =
    // 21504.
    if (image->mipCount < 2) return level;
    std::size_t total = 0;
    for (int i = 0; i < image->mipCount; ++i) {
        if (compressed && level < 8) level = 8;
        total += level;
        level /= 4;
    }
    return total;
}

int PutBaseImagePixel(BaseImage* image, int x, int y, int red, int green, int blue, int alpha) {
    // Decoding comes before the bounds check, so a compressed image is written as decoded
    // A8R8G8B8.
    if (!PreparePixelAccess(image)) return -1;
    if (!PixelInside(image, x, y)) return -1;
    int bytes = image->format.bytesPerPixel;
    uint8_t* p = image->pixels + static_cast<std::ptrdiff_t>(y) * image->pitch +
                 static_cast<std::ptrdiff_t>(x) * bytes;
    StorePixelCode(p, bytes, EncodePixelColour(&image->format, red, green, blue, alpha));
    return 0;
}

int FetchBaseImagePixel(BaseImage* image, int x, int y, int* red, int* green, int* blue,
                        int* alpha) {
    if (!PreparePixelAccess(image)) return -1;
    if (!PixelInside(image, x, y)) return -1;
    int bytes = image->format.bytesPerPixel;
    const uint8_t* p = image->pixels + static_cast<std::ptrdiff_t>(y) * image->pitch +
                       static_cast<std::ptrdiff_t>(x) * bytes;
    if (bytes == 1) {
        // Palette entries are stored blue, green, red, fourth byte, and the fourth byte is
        // reported as alpha.
        const uint8_t* entry = image->format.palette[*p];
        if (red) *red = entry[2];
        if (green) *green = entry[1];
        if (blue) *blue = entry[0];
        if (alpha) *alpha = entry[3];
        return 0;
    }
    // Two- to four-byte pixels, read low byte first.
    return DecodePixelColour(&image->format, LoadPixelCode(p, bytes), red, green, blue, alpha);
}
