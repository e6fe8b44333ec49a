// MEMIMG pixel formats, imports from base images and rectangle copies: the operations that go
// through the images subsystem's pixel-format conversion.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/images/base_image.h"
#include "engine/images/convert.h"
#include "engine/softrender/memimg.h"

namespace {

// A one-channel format: every channel the whole pixel.
void SetChannelPixelFormat(PixelFormat* f, int bits) {
    // Zeroing first leaves every field not set below at zero; with one mask over the whole pixel,
    // 8 bits gives 1 byte per pixel and 16 bits gives 2.
    std::memset(f, 0, sizeof(*f));
    const std::uint32_t mask = bits == 8 ? 0xFFu : 0xFFFFu;
    f->bitsPerPixel = std::uint16_t(bits);
    f->bytesPerPixel = std::uint16_t(bits / 8);
    f->redWidth = f->greenWidth = f->blueWidth = f->alphaWidth = std::uint8_t(bits);
    f->redMask = f->greenMask = f->blueMask = f->alphaMask = mask;
}

// Formats 2 and 3 take the one-channel layout. Otherwise the bit count follows the bytes-per-pixel
// rule: 8 for paletted images, 16 for RGB565 (32 with alpha in bits 16-23), and 32 for XRGB8888
// with alpha in the top byte.
void BuildPixelFormat(PixelFormat* f, int format, int alpha, int paletted) {
    if (format >= MemImgFormatChannel8) {
        SetChannelPixelFormat(f, format == MemImgFormatChannel8 ? 8 : 16);
        return;
    }
    std::memset(f, 0, sizeof(*f));
    if (format == MemImgFormatRgb565) {
        SetPixelFormatFromMasks(f,
                                paletted ? 8
                                : alpha  ? 32
                                         : 16,
                                0xF800, 0x07E0, 0x001F, alpha ? 0xFF0000 : 0);
    } else {
        SetPixelFormatFromMasks(f, paletted ? 8 : 32, 0xFF0000, 0xFF00, 0xFF,
                                alpha ? 0xFF000000 : 0);
    }
}

// A rectangle of width x height at (sx, sy) of a source of sw x sh placed at (dx, dy) of a
// destination of dw x dh, cut so that it lies inside both. False when nothing is left.
struct Placement {
    // Held in 64 bits so that negating an origin or subtracting right - left cannot overflow, even
    // for coordinates near the int limits.
    std::int64_t sx, sy, dx, dy, width, height;
};

// Both origins are moved right and down by the larger of their negative parts, and the size
// shrinks by the same amount; then each size is cut at whichever far edge comes first. Example: sx
// -3, dx 2, width 10, source width 20, destination width 8 gives a cut of 3, so sx 0, dx 5, width
// min(7, 20, 3) = 3.
bool ClipPlacement(Placement* p, std::int64_t sw, std::int64_t sh, std::int64_t dw,
                   std::int64_t dh) {
    const std::int64_t cutX = std::max({std::int64_t{0}, -p->sx, -p->dx});
    const std::int64_t cutY = std::max({std::int64_t{0}, -p->sy, -p->dy});
    p->sx += cutX;
    p->dx += cutX;
    p->width -= cutX;
    p->sy += cutY;
    p->dy += cutY;
    p->height -= cutY;
    p->width = std::min({p->width, sw - p->sx, dw - p->dx});
    p->height = std::min({p->height, sh - p->sy, dh - p->dy});
    // A size that goes negative also fails, for example when an origin starts beyond the far edge
    // of its image.
    return p->width > 0 && p->height > 0;
}

RECT SourceRect(const Placement& p) {
    return RECT{LONG(p.sx), LONG(p.sy), LONG(p.sx + p.width), LONG(p.sy + p.height)};
}

// The palette in the image's colour layout from the colour image's blue, green, red entries;
// the second half holds a copy.
void RebuildPalette(MemImgBase* base, const PixelFormat& source) {
    // Palette entries are read as blue, green and red. For RGB565 the top 5, 6 and 5 bits are
    // packed: r 0xFF, g 0x80, b 0x10 gives 0xF800 | 0x0400 | 0x0002 = 0xFC02. All 256 entries are
    // rebuilt whatever paletteEntries holds.
    const int bytes = base->format == MemImgFormatRgb565 ? 2 : 4;
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t b = source.palette[i][0], g = source.palette[i][1],
                            r = source.palette[i][2];
        if (bytes == 2) {
            const WORD v = WORD(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
            std::memcpy(base->paletteBlock + 2 * i, &v, 2);
        } else {
            const DWORD v = (r << 16) | (g << 8) | b;
            std::memcpy(base->paletteBlock + 4 * i, &v, 4);
        }
    }
    // Only the first 256 entries' worth of the second half is written: 512 bytes for RGB565, 1024
    // for XRGB8888.
    std::memcpy(base->secondPaletteHalf, base->paletteBlock, std::size_t(256) * bytes);
}

}  // namespace

// Ten records shared by every image and kept for the life of the program. Slots 0-7 are format * 4
// + alpha * 2 + paletted for the two colour formats (format 1 with alpha, not paletted, is slot
// 6); slots 8 and 9 are the channel formats. Unknown formats give null.
const PixelFormat* MemImgPixelFormat(int format, int alpha, int paletted) {
    static PixelFormat records[10];
    static bool built[10];
    int slot;
    if (format == MemImgFormatRgb565 || format == MemImgFormatXrgb8888) {
        slot = format * 4 + (alpha ? 2 : 0) + (paletted ? 1 : 0);
    } else if (format == MemImgFormatChannel8 || format == MemImgFormatChannel16) {
        slot = 6 + format;
    } else {
        return nullptr;
    }
    // Each record is built on its first request; later calls return the same record.
    if (!built[slot]) {
        built[slot] = true;
        BuildPixelFormat(&records[slot], format, alpha, paletted);
    }
    return &records[slot];
}

int ImportBaseImageIntoMemImg(const BaseImage* colour, const BaseImage* alphaImage, MEMIMG* image,
                              int sourceX, int sourceY, int width, int height, int destX, int destY,
                              int colourKey) {
    if (!IsMemImgValid(image) || colour == nullptr || colour->pixels == nullptr) return -1;
    // Block-compressed images hold blocks, not rows of pixels: the caller decodes them first.
    if (colour->format.compression != 0) return -1;
    if (alphaImage != nullptr && alphaImage->format.compression != 0) return -1;
    MemImgBase* base = image->base;
    Placement p{sourceX, sourceY, destX, destY, width, height};
    // With an alpha image, the source is cut to the smaller of the two images so that neither is
    // read past its edge.
    std::int64_t sw = colour->width, sh = colour->height;
    if (alphaImage != nullptr) {
        if (alphaImage->pixels == nullptr) return -1;
        sw = std::min<std::int64_t>(sw, alphaImage->width);
        sh = std::min<std::int64_t>(sh, alphaImage->height);
    }
    // Clipping happens before the branch because channel images accept an empty rectangle while
    // colour images reject it.
    const bool visible = ClipPlacement(&p, sw, sh, image->width, image->height);
    const RECT rect = SourceRect(p);
    // Channel imports reach the side-buffer steps below even when nothing was drawn, so their
    // buffers are still marked stale.
    if (base->format >= MemImgFormatChannel8) {
        // The channel receives the source's red; an empty rectangle changes nothing.
        if (visible) {
            ConvertPixelFormatBlt(image->pixels, base->pitch, base->pixelFormat, colour->pixels,
                                  colour->pitch, &colour->format, nullptr, 0, nullptr, int(p.dx),
                                  int(p.dy), &rect, 0, 0, 0, 0, 1, 1, 0, 0);
        }
    } else {
        if (!visible) return -1;
        const int result = ConvertPixelFormatBlt(
            image->pixels, base->pitch, base->pixelFormat, colour->pixels, colour->pitch,
            &colour->format, alphaImage ? alphaImage->pixels : nullptr,
            alphaImage ? alphaImage->pitch : 0, alphaImage ? &alphaImage->format : nullptr,
            int(p.dx), int(p.dy), &rect, 0, colourKey, base->transparentColour, 0, 0, 0, 0, 0);
        // A negative result is returned before the side-buffer flags are cleared, so a failed
        // import leaves them as they were.
        if (result < 0) return result;
        if (base->paletted) {
            // The converter's result sets the entry count: result 15 gives 16 entries, capped at
            // 256. With an alpha image the count is not changed.
            if (alphaImage == nullptr) base->paletteEntries = std::min(result + 1, 256);
            RebuildPalette(base, colour->format);
        }
    }
    // Any import that gets this far may have changed pixels, so both derived buffers are marked
    // stale before any rebuild.
    base->premultipliedValid = 0;
    base->runMapValid = 0;
    // The test uses the requested size, not the clipped one. The buffers are rebuilt at once only
    // when that size matches the view; BuildMemImgSideBuffers itself ignores views that do not
    // show their whole base.
    if (width == image->width && height == image->height) BuildMemImgSideBuffers(image);
    return 0;
}

int CopyMemImgRect(MEMIMG* dest, MEMIMG* source, const RECT* sourceRect, int destX, int destY) {
    if (!IsMemImgValid(dest) || !IsMemImgValid(source)) return -1;
    const RECT whole{0, 0, source->width, source->height};
    // A null rectangle copies the whole source view.
    const RECT r = sourceRect != nullptr ? *sourceRect : whole;
    // The size is formed in 64 bits; an inverted rectangle gives a negative size and fails
    // clipping.
    Placement p{r.left,
                r.top,
                destX,
                destY,
                std::int64_t(r.right) - r.left,
                std::int64_t(r.bottom) - r.top};
    if (!ClipPlacement(&p, source->width, source->height, dest->width, dest->height)) return -1;
    const RECT rect = SourceRect(p);
    return ConvertPixelFormatBlt(dest->pixels, dest->base->pitch, dest->base->pixelFormat,
                                 source->pixels, source->base->pitch, source->base->pixelFormat,
                                 nullptr, 0, nullptr, int(p.dx), int(p.dy), &rect, 0, 0, 0, 0, 0, 0,
                                 0, 0);
}
