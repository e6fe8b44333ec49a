/*
 * In-place and copying pixel operations on BaseImage: mirroring, 180-degree rotation, clearing a
 * rectangle, halving a block for a smaller level, clipped copy, scaling, and conversion to a
 * top-down DIB. Mirror and rotate work only on uncompressed images of 1 to 4 bytes per pixel. The
 * copy decodes DXT images to ARGB first and then converts through ConvertPixelFormatBlt. Scaling
 * reads and writes one pixel at a time through FetchBaseImagePixel and PutBaseImagePixel; when the
 * sizes match it uses the copy instead. BaseImageToDib either lends the image's own block or
 * returns a fresh one, and its result tells the caller which happened.
 */
#include "engine/images/operations.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/memory.h"
#include "engine/images/convert.h"
#include "engine/images/dxt.h"

namespace {

// The offset is computed in ptrdiff_t so a large row index times the pitch does not overflow int.
uint8_t* RowAt(const BaseImage* image, int y) {
    return image->pixels + static_cast<std::ptrdiff_t>(y) * image->pitch;
}

// bytes is at most 4, the size of the temporary; callers pass a bytesPerPixel that PlainImage has
// checked.
void SwapPixels(uint8_t* a, uint8_t* b, int bytes) {
    uint8_t t[4];
    std::memcpy(t, a, bytes);
    std::memcpy(a, b, bytes);
    std::memcpy(b, t, bytes);
}

void ReverseRow(uint8_t* row, int width, int bytes) {
    for (int l = 0, r = width - 1; l < r; ++l, --r)
        SwapPixels(row + l * bytes, row + r * bytes, bytes);
}

// The 1 to 4 byte range is what SwapPixels and ReverseRow can handle.
bool PlainImage(const BaseImage* image) {
    return image->pixels && image->format.compression == 0 && image->format.bytesPerPixel >= 1 &&
           image->format.bytesPerPixel <= 4;
}

// Per-channel mean of `count` pixel codes, bits outside the channels cleared.
uint32_t MeanPixel(const PixelFormat& f, const uint32_t* codes, int count) {
    // Each channel is summed in 64 bits and divided with truncation: red values 10 and 13 give 11.
    // Bits outside every mask, such as padding, come out as zero.
    const uint32_t masks[4] = {f.redMask, f.greenMask, f.blueMask, f.alphaMask};
    const uint8_t shifts[4] = {f.redShift, f.greenShift, f.blueShift, f.alphaShift};
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        uint64_t sum = 0;
        for (int i = 0; i < count; ++i)
            sum += ExtractChannel(codes[i], masks[c], shifts[c]);
        out |= PlaceChannel(static_cast<uint32_t>(sum / count), shifts[c]) & masks[c];
    }
    return out;
}

void FetchOrKeep(BaseImage* image, int x, int y, int rgba[4]) {
    FetchBaseImagePixel(image, x, y, &rgba[0], &rgba[1], &rgba[2], &rgba[3]);
}

// sx and sy are 16.16 fixed-point source positions: the integer part picks the top-left pixel and
// the fraction weights its right and lower neighbours.
void ScaleBilinearPixel(BaseImage* source, uint32_t sx, uint32_t sy, int out[4]) {
    int x = static_cast<int>(sx >> 16), y = static_cast<int>(sy >> 16);
    uint32_t fx = sx & 0xFFFF, fy = sy & 0xFFFF;
    // At the last column and row the missing neighbour is the edge pixel itself.
    int x1 = std::min(x + 1, source->width - 1), y1 = std::min(y + 1, source->height - 1);
    int p00[4] = {}, p10[4] = {}, p01[4] = {}, p11[4] = {};
    FetchOrKeep(source, x, y, p00);
    FetchOrKeep(source, x1, y, p10);
    FetchOrKeep(source, x, y1, p01);
    FetchOrKeep(source, x1, y1, p11);
    // The weights are 16-bit fractions. At fx = fy = 0x8000 they come out as 16383, 16383, 16383
    // and 16384, and the >> 16 below brings the weighted sum back to channel range.
    uint32_t w00 = ((65535 - fx) * (65535 - fy)) >> 16, w10 = (fx * (65535 - fy)) >> 16;
    uint32_t w01 = ((65535 - fx) * fy) >> 16, w11 = (fx * fy) >> 16;
    for (int c = 0; c < 4; ++c) {
        out[c] =
            static_cast<int>((w00 * p00[c] + w10 * p10[c] + w01 * p01[c] + w11 * p11[c]) >> 16);
    }
}

// The rectangle is half-open, with x2 and y2 exclusive, must be non-empty, and must lie fully
// inside the image.
bool RectInside(int x1, int y1, int x2, int y2, const BaseImage* image) {
    return x1 < x2 && y1 < y2 && x1 >= 0 && x1 < image->width && y1 >= 0 && y1 < image->height &&
           x2 > 0 && x2 <= image->width && y2 > 0 && y2 <= image->height;
}

void FillDibHeader(BITMAPINFO256* info, const BaseImage* image, int bits) {
    std::memset(&info->bmiHeader, 0, sizeof(info->bmiHeader));
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = image->width;
    // A negative height marks the DIB as top-down, so row 0 of the image is the first row in
    // memory.
    info->bmiHeader.biHeight = -image->height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = static_cast<WORD>(bits);
    info->bmiHeader.biCompression = BI_RGB;
}

}  // namespace

int MirrorBaseImage(BaseImage* image) {
    // An empty or unsuitable image gives -1 and is left untouched.
    if (image->width <= 0 || image->height <= 0 || !PlainImage(image)) return -1;
    for (int y = 0; y < image->height; ++y)
        ReverseRow(RowAt(image, y), image->width, image->format.bytesPerPixel);
    return 0;
}

// Only a compressed image returns -1; other unusable images return 0 with nothing done. Row top
// swaps with row bottom while reversing, pixel x going to w - 1 - x, so the two rows meet in the
// middle.
int RotateBaseImage180(BaseImage* image) {
    if (image->format.compression != 0) return -1;
    if (!PlainImage(image) || image->width <= 0 || image->height <= 0) return 0;
    int bytes = image->format.bytesPerPixel;
    int w = image->width;
    for (int top = 0, bottom = image->height - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = RowAt(image, top);
        uint8_t* b = RowAt(image, bottom);
        for (int x = 0; x < w; ++x)
            SwapPixels(a + x * bytes, b + (w - 1 - x) * bytes, bytes);
    }
    // With an odd height, such as 3, rows 0 and 2 swap and row 1 has no partner, so it is only
    // reversed in place.
    if (image->height % 2 == 1) ReverseRow(RowAt(image, image->height / 2), w, bytes);
    return 0;
}

int ClearBaseImageRect(BaseImage* image, int x, int y, int width, int height) {
    // The rectangle is not clipped: the caller keeps it inside the image. A height of 0 or less
    // clears nothing.
    if (!image->pixels || width <= 0) return 0;
    int bytes = image->format.bytesPerPixel;
    for (int row = 0; row < height; ++row)
        std::memset(RowAt(image, y + row) + static_cast<std::ptrdiff_t>(x) * bytes, 0,
                    static_cast<std::size_t>(width) * bytes);
    return 0;
}

int HalveBaseImageBlock(const PixelFormat* format, uint8_t* destPixels, int destPitch,
                        const uint8_t* sourcePixels, int sourcePitch, int destX, int destY,
                        int sourceX, int sourceY, int sourceWidth, int sourceHeight) {
    // Each side must be even or exactly 1; a side of 1 is kept, not halved. For example, 4 x 1
    // becomes 2 x 1, with horizontal pairs averaged, and 1 x 1 copies its single pixel.
    if ((sourceWidth % 2 && sourceWidth != 1) || (sourceHeight % 2 && sourceHeight != 1)) return -1;
    int bytes = format->bytesPerPixel;
    // Formats other than 16 or 32 bits per pixel return 0 with nothing written.
    if (format->bitsPerPixel != 16 && format->bitsPerPixel != 32) return 0;
    int stepX = sourceWidth == 1 ? 1 : 2, stepY = sourceHeight == 1 ? 1 : 2;
    int outWidth = sourceWidth / stepX, outHeight = sourceHeight / stepY;
    for (int oy = 0; oy < outHeight; ++oy) {
        for (int ox = 0; ox < outWidth; ++ox) {
            uint32_t codes[4];
            int count = 0;
            for (int dy = 0; dy < stepY; ++dy) {
                for (int dx = 0; dx < stepX; ++dx) {
                    const uint8_t* p =
                        sourcePixels +
                        static_cast<std::ptrdiff_t>(sourceY + oy * stepY + dy) * sourcePitch +
                        static_cast<std::ptrdiff_t>(sourceX + ox * stepX + dx) * bytes;
                    codes[count++] = LoadPixelCode(p, bytes);
                }
            }
            uint8_t* d = destPixels + static_cast<std::ptrdiff_t>(destY + oy) * destPitch +
                         static_cast<std::ptrdiff_t>(destX + ox) * bytes;
            // A single code is stored as read, with no channel masking.
            StorePixelCode(d, bytes, count == 1 ? codes[0] : MeanPixel(*format, codes, count));
        }
    }
    return 0;
}

int CopyBaseImageRect(int sourceX, int sourceY, int width, int height, int destX, int destY,
                      BaseImage* source, BaseImage* dest) {
    // The destination is decoded too, because the copy writes in its pixel format.
    if (DecodeDxtBaseImageToArgb(source) != 0 || DecodeDxtBaseImageToArgb(dest) != 0) return -1;
    // Clipped in 64 bits: positions and sizes near the int limits cannot overflow.
    std::int64_t sx = sourceX, sy = sourceY, dx = destX, dy = destY, w = width, h = height;
    // Negative positions are cut from both rectangles alike. For example, sourceX = -3, destX = 5
    // and width 10 give cutX = 3, so the copy starts at source 0 and destination 8 with width 7,
    // before the right edges trim it further.
    const std::int64_t cutX = std::max({std::int64_t{0}, -sx, -dx});
    const std::int64_t cutY = std::max({std::int64_t{0}, -sy, -dy});
    sx += cutX;
    dx += cutX;
    w -= cutX;
    sy += cutY;
    dy += cutY;
    h -= cutY;
    w = std::min({w, std::int64_t{dest->width} - dx, std::int64_t{source->width} - sx});
    h = std::min({h, std::int64_t{dest->height} - dy, std::int64_t{source->height} - sy});
    // A rectangle that clips to nothing is not an error.
    if (w <= 0 || h <= 0 || !source->pixels || !dest->pixels) return 0;
    sourceX = int(sx), sourceY = int(sy), destX = int(dx), destY = int(dy);
    width = int(w), height = int(h);
    RECT rect{sourceX, sourceY, sourceX + width, sourceY + height};
    ConvertPixelFormatBlt(dest->pixels, dest->pitch, &dest->format, source->pixels, source->pitch,
                          &source->format, nullptr, 0, nullptr, destX, destY, &rect, 0, 0, 0, 0, 0,
                          0, 0, 1);
    return 0;
}

int ScaleBaseImageRect(int sourceX1, int sourceY1, int sourceX2, int sourceY2, BaseImage* source,
                       int destX1, int destY1, int destX2, int destY2, BaseImage* dest,
                       int bilinear) {
    if (!RectInside(sourceX1, sourceY1, sourceX2, sourceY2, source) ||
        !RectInside(destX1, destY1, destX2, destY2, dest))
        return -1;
    int sw = sourceX2 - sourceX1, sh = sourceY2 - sourceY1;
    int dw = destX2 - destX1, dh = destY2 - destY1;
    if (sw == dw && sh == dh)
        return CopyBaseImageRect(sourceX1, sourceY1, sw, sh, destX1, destY1, source, dest);
    // The step is source pixels per destination pixel in 16.16 fixed point. Stretching 4 to 8
    // gives 0x8000, so each source column is used twice; shrinking 8 to 4 gives 0x20000, which
    // skips every other column.
    uint32_t stepX = static_cast<uint32_t>((static_cast<uint64_t>(sw) << 16) / dw);
    uint32_t stepY = static_cast<uint32_t>((static_cast<uint64_t>(sh) << 16) / dh);
    uint32_t sy = static_cast<uint32_t>(sourceY1) << 16;
    for (int y = destY1; y < destY2; ++y, sy += stepY) {
        uint32_t sx = static_cast<uint32_t>(sourceX1) << 16;
        for (int x = destX1; x < destX2; ++x, sx += stepX) {
            int c[4] = {};
            if (bilinear == 1) {
                ScaleBilinearPixel(source, sx, sy, c);
            } else {
                FetchOrKeep(source, static_cast<int>(sx >> 16), static_cast<int>(sy >> 16), c);
            }
            PutBaseImagePixel(dest, x, y, c[0], c[1], c[2], c[3]);
        }
    }
    return 0;
}

int BaseImageToDib(BaseImage* image, BITMAPINFO256* info, uint8_t** dibPixels, int forceCopy,
                   int force24) {
    const PixelFormat& f = image->format;
    // A negative height is treated as 0, which makes any copied block empty.
    std::size_t height = image->height > 0 ? image->height : 0;
    if (f.bitsPerPixel == 8 && f.bytesPerPixel == 1 && !force24) {
        FillDibHeader(info, image, 8);
        std::memcpy(info->bmiColors, f.palette, sizeof(f.palette));
        // DIB rows are padded to a multiple of 4 bytes: a width of 10 gives 12.
        std::size_t rowSize = (static_cast<std::size_t>(image->width) + 3) & ~std::size_t{3};
        // The image's own block is lent, with result 0, only when its pitch already matches the
        // DIB row size and no copy is forced.
        if (forceCopy != 1 && static_cast<std::size_t>(image->pitch) == rowSize) {
            *dibPixels = image->pixels;
            return 0;
        }
        uint8_t* block = static_cast<uint8_t*>(MemAllocZero(rowSize * height, __FILE__, __LINE__));
        if (!block) return -1;
        for (std::size_t y = 0; y < height; ++y)
            std::memcpy(block + y * rowSize, RowAt(image, static_cast<int>(y)), image->width);
        *dibPixels = block;
        return 1;
    }
    FillDibHeader(info, image, 24);
    std::size_t rowSize = Dib24RowSize(image->width);
    // Only 24-bit data already laid out as the DIB's red, green and blue bytes can be lent or
    // copied row by row; everything else is converted.
    bool plain24 = f.bitsPerPixel == 24 && f.redMask == 0xFF0000 && f.greenMask == 0xFF00 &&
                   f.blueMask == 0xFF;
    if (plain24 && forceCopy != 1 && static_cast<std::size_t>(image->pitch) == rowSize) {
        *dibPixels = image->pixels;
        return 0;
    }
    uint8_t* block = static_cast<uint8_t*>(MemAllocZero(rowSize * height, __FILE__, __LINE__));
    if (!block) return -1;
    // A forced copy of plain 24-bit data is also converted rather than copied by rows.
    if (plain24 && forceCopy != 1) {
        for (std::size_t y = 0; y < height; ++y)
            std::memcpy(block + y * rowSize, RowAt(image, static_cast<int>(y)),
                        static_cast<std::size_t>(image->width) * 3);
    } else if (image->width > 0 && image->height > 0) {
        PixelFormat rgb{};
        SetRgb8PixelFormat(&rgb);
        RECT rect{0, 0, image->width, image->height};
        ConvertPixelFormatBlt(block, static_cast<int>(rowSize), &rgb, image->pixels, image->pitch,
                              &image->format, nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0, 0, 0, 0,
                              0);
    }
    *dibPixels = block;
    return 1;
}
