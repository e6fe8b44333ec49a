// MEMIMG set-up, views, release and raw fills.
#include "engine/softrender/memimg.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "engine/core/memory.h"
#include "engine/graphics/draw_settings.h"

namespace {

// The palette block holds two 1024-byte halves, and secondPaletteHalf points at the second half
// inside the same allocation.
constexpr int kPaletteBlockBytes = 2 * 1024;

// Frees every buffer of a base and the base itself.
void FreeMemImgBase(MemImgBase* base) {
    // Caller-supplied pixels are left to the caller. secondPaletteHalf points into paletteBlock,
    // so it is only cleared and never freed on its own.
    if (!base->pixelsNotOwned) MemFree(base->pixelBuffer);
    base->pixelBuffer = nullptr;
    MemFree(base->premultipliedPlane);
    base->premultipliedPlane = nullptr;
    MemFree(base->runMap);
    base->runMap = nullptr;
    MemFree(base->paletteBlock);
    base->paletteBlock = nullptr;
    base->secondPaletteHalf = nullptr;
    MemFree(base);
}

// k with 2^k the smallest power of two >= n (0 for n <= 1).
int CeilLog2(std::int64_t n) {
    // Examples: n = 20 gives 5 (32), n = 400 gives 9 (512), and n = 1 gives 0.
    int k = 0;
    while ((std::int64_t{1} << k) < n)
        ++k;
    return k;
}

bool FitsInt(std::int64_t v) {
    // Rejects negative values as well as values past INT_MAX, so an accepted byte count can be
    // stored in an int.
    return v >= 0 && v <= INT_MAX;
}

// The buffers of a new base; null pointers where the image has none. Sizes are checked by
// the caller.
int AllocateMemImgBuffers(MemImgBase* base, int extraBuffers, void* callerPixels) {
    // Each buffer pointer is stored on the base as soon as it is made, so on a -1 return the
    // caller's FreeMemImgBase releases whatever was already allocated.
    const std::size_t planeBytes = std::size_t(base->pitch) * std::size_t(base->height);
    if (base->paletted) {
        base->paletteBlock = static_cast<BYTE*>(MemAllocZero(kPaletteBlockBytes, nullptr, 0));
        if (base->paletteBlock == nullptr) return -1;
        base->secondPaletteHalf = base->paletteBlock + 1024;
    }
    if (callerPixels != nullptr) {
        base->pixelBuffer = static_cast<BYTE*>(callerPixels);
        // Marks the pixels as borrowed so that FreeMemImgBase leaves them alone.
        base->pixelsNotOwned = 1;
    } else {
        base->pixelBuffer = static_cast<BYTE*>(MemAlloc(planeBytes, nullptr, 0));
        if (base->pixelBuffer == nullptr) return -1;
    }
    if (extraBuffers) {
        if (base->alpha) {
            // Has the same size and pitch as the pixel plane, so one byte offset addresses both.
            base->premultipliedPlane = static_cast<BYTE*>(MemAlloc(planeBytes, nullptr, 0));
            if (base->premultipliedPlane == nullptr) return -1;
        }
        if (base->format != MemImgFormatChannel8) {
            // BuildRunMap writes at most one byte per pixel plus one end marker per row, which
            // fits in width + 5 bytes per row.
            const std::size_t mapBytes = (std::size_t(base->width) + 5) * std::size_t(base->height);
            base->runMap = static_cast<MemImgRunMap*>(MemAlloc(mapBytes, nullptr, 0));
            if (base->runMap == nullptr) return -1;
        }
    }
    return 0;
}

void FillMemImgView(MEMIMG* view, int width, int height, BYTE* pixels, BYTE* premultiplied,
                    MemImgBase* base) {
    // The view points into its base without owning it; the base's reference count decides when the
    // buffers are freed.
    view->magic = MemImgMagic;
    view->width = width;
    view->height = height;
    view->pixels = pixels;
    view->premultiplied = premultiplied;
    view->base = base;
}

// Run kind of one pixel: 0 transparent, 1 opaque, 2 semi-transparent.
int PixelRunKind(const MemImgBase* base, const BYTE* p) {
    // Reads bytesPerPixel bytes into a zeroed DWORD. Paletted formats and formats without alpha
    // compare the whole value to transparentColour.
    DWORD v = 0;
    std::memcpy(&v, p, std::size_t(base->bytesPerPixel));
    if (base->paletted) return v == base->transparentColour ? 0 : 1;
    if (base->alpha) {
        // An alpha Rgb565 pixel keeps its alpha in bits 16-23, and other alpha formats keep it in
        // the top byte; for example, a = 128 gives kind 2.
        const DWORD a = base->format == MemImgFormatRgb565 ? (v >> 16) & 0xFF : v >> 24;
        return a == 0 ? 0 : a == 255 ? 1 : 2;
    }
    return v == base->transparentColour ? 0 : 1;
}

void BuildRunMap(const MEMIMG* image) {
    const MemImgBase* base = image->base;
    MemImgRunMap* out = base->runMap;
    for (int y = 0; y < image->height; ++y) {
        // Rows are walked with the view's width and pixels, which is why the caller requires a
        // whole view.
        const BYTE* row = image->pixels + std::size_t(y) * base->pitch;
        int x = 0;
        while (x < image->width) {
            const int kind = PixelRunKind(base, row + std::size_t(x) * base->bytesPerPixel);
            int length = 1;
            // Runs stop at 64 pixels so that length - 1 fits in six bits under the kind. For
            // example, 70 opaque pixels give 64 + 63 = 127 and then 64 + 5 = 69.
            while (x + length < image->width && length < 64 &&
                   PixelRunKind(base, row + std::size_t(x + length) * base->bytesPerPixel) ==
                       kind) {
                ++length;
            }
            *out++ = BYTE(kind * 64 + length - 1);
            x += length;
        }
        *out++ = MemImgRunEnd;
    }
}

// Each colour channel multiplied by alpha / 256, alpha kept beside it.
DWORD Premultiply(int format, DWORD v) {
    // Each channel becomes channel * a >> 8: red 31 with a = 128 gives 15, and a = 255 turns 200
    // into 199.
    if (format == MemImgFormatRgb565) {
        const DWORD a = (v >> 16) & 0xFF;
        const DWORD r = (((v >> 11) & 31) * a) >> 8;
        const DWORD g = (((v >> 5) & 63) * a) >> 8;
        const DWORD b = ((v & 31) * a) >> 8;
        return (r << 11) | (g << 5) | b | (a << 16);
    }
    const DWORD a = v >> 24;
    DWORD out = a << 24;
    for (int c = 0; c < 3; ++c)
        out |= ((((v >> (8 * c)) & 0xFF) * a) >> 8) << (8 * c);
    return out;
}

void BuildPremultipliedPlane(const MEMIMG* image) {
    const MemImgBase* base = image->base;
    for (int y = 0; y < image->height; ++y) {
        const BYTE* src = image->pixels + std::size_t(y) * base->pitch;
        BYTE* dst = image->premultiplied + std::size_t(y) * base->pitch;
        for (int x = 0; x < image->width; ++x) {
            DWORD v;
            // Four bytes per pixel holds for every image with alpha: paletted and channel formats
            // clear alpha, and alpha Rgb565 is widened to 4 bytes.
            std::memcpy(&v, src + 4 * x, 4);
            v = Premultiply(base->format, v);
            std::memcpy(dst + 4 * x, &v, 4);
        }
    }
}

}  // namespace

// Fills the side buffers that were made with extraBuffers at set-up. It returns -1 with nothing
// changed when the image is invalid, has no run map, has a format above Xrgb8888, or is a part
// view.
int BuildMemImgSideBuffers(MEMIMG* image) {
    if (!IsMemImgValid(image)) return -1;
    MemImgBase* base = image->base;
    if (base->format > MemImgFormatXrgb8888 || base->runMap == nullptr) return -1;
    // The map describes the base's rows; a part view would walk it with the wrong width.
    if (!MemImgViewIsWhole(image)) return -1;
    base->runMapValid = 1;
    // The premultiplied plane is rebuilt only when the image has alpha and owns that plane;
    // otherwise its valid flag is left as it was.
    if (base->alpha && base->premultipliedPlane != nullptr) {
        BuildPremultipliedPlane(image);
        base->premultipliedValid = 1;
    }
    BuildRunMap(image);
    return 0;
}

int MemImgBytesPerPixel(int format, int paletted, int alpha) {
    // A paletted pixel is one index byte whatever the format; an unknown format gives 0.
    if (paletted) return 1;
    switch (format) {
        case MemImgFormatRgb565:
            return alpha ? 4 : 2;
        case MemImgFormatXrgb8888:
            return 4;
        case MemImgFormatChannel8:
            return 1;
        case MemImgFormatChannel16:
            return 2;
        default:
            return 0;
    }
}

int SetupMemImg(MEMIMG* image, int width, int height, int pitch, DWORD transparentColour,
                int format, int paletted, int alpha, int extraBuffers, void* callerPixels) {
    // A record that already carries the magic is refused, so a live image must be released before
    // it is set up again.
    if (image->magic == MemImgMagic) return -1;
    if (width <= 0 || height <= 0 || format < 0 || format > MemImgFormatChannel16) return -1;
    paletted = paletted ? 1 : 0;
    alpha = alpha ? 1 : 0;
    if (paletted) alpha = 0;
    // Paletted overrides alpha, and channel formats take neither, so the byte-size lookup sees a
    // consistent combination.
    if (format >= MemImgFormatChannel8) paletted = alpha = 0;

    const int bytesPerPixel = MemImgBytesPerPixel(format, paletted, alpha);
    const std::int64_t rowBytes = std::int64_t(bytesPerPixel) * width;
    std::int64_t usedPitch;
    // With the default pitch, width 10 in a 2-byte format gives 20 row bytes, which round up to a
    // 32-byte pitch.
    if (pitch == -1) {
        // Rounded up to 16 bytes, also over caller pixels: callers size their buffers by it.
        usedPitch = (rowBytes + 15) / 16 * 16;
    } else {
        if (pitch < rowBytes) return -1;
        usedPitch = pitch;
    }
    // These checks run in 64 bits: the pitch, the pixel plane's size and the run map's size must
    // each fit in an int.
    if (!FitsInt(usedPitch) || !FitsInt(usedPitch * height) ||
        !FitsInt((std::int64_t(width) + 5) * height)) {
        return -1;
    }
    // pitchShift is set only when the pitch is an exact power of two. For example, 20 row bytes
    // give shift 5 and pitch 32, a match. 400 row bytes give 9, and since 512 differs from 400,
    // the result is -1.
    const int shift = CeilLog2(pitch == -1 ? rowBytes : pitch);
    const int pitchShift = (std::int64_t{1} << shift) == usedPitch ? shift : -1;

    // A fresh base every time: a failed set-up frees what it made, so a record that is not
    // valid never owns anything, whatever its base field holds.
    auto* base = static_cast<MemImgBase*>(MemAllocZero(sizeof(MemImgBase), nullptr, 0));
    if (base == nullptr) return -1;
    *base = MemImgBase{.referenceCount = 1,
                       .width = width,
                       .height = height,
                       .pitch = int(usedPitch),
                       .pitchShift = pitchShift,
                       .transparentColour = transparentColour,
                       .format = format,
                       .paletted = paletted,
                       .alpha = alpha,
                       .bytesPerPixel = bytesPerPixel};
    base->pixelFormat = MemImgPixelFormat(format, alpha, paletted);
    if (AllocateMemImgBuffers(base, extraBuffers, callerPixels) != 0) {
        // The record itself is untouched on failure, so it keeps no magic and owns nothing.
        FreeMemImgBase(base);
        return -1;
    }

    // The first view covers the whole base from offset 0 and holds the base's single initial
    // reference.
    FillMemImgView(image, width, height, base->pixelBuffer, base->premultipliedPlane, base);
    return 0;
}

int SetupScreenFormatMemImg(MEMIMG* image, int width, int height, int format) {
    // The record is zeroed first so the magic check in SetupMemImg passes; whatever it held is
    // cleared, not released.
    std::memset(image, 0, sizeof(*image));
    // A format of -1 picks format 0 for a 16-bit screen and 1 otherwise. The image gets the
    // default pitch and no palette, alpha or side buffers.
    if (format == -1) format = GetScreenColourBits() == 16 ? 0 : 1;
    return SetupMemImg(image, width, height, -1, 0, format, 0, 0, 0, nullptr);
}

void MakeSubMemImg(MEMIMG* view, MEMIMG* source, int x, int y, int width, int height) {
    if (!IsMemImgValid(source)) return;
    if (x < 0 || y < 0 || width <= 0 || height <= 0) return;
    // The bounds are summed in 64 bits so a huge x or width cannot wrap; any rejected request
    // returns and leaves the view untouched.
    if (std::int64_t(x) + width > source->width || std::int64_t(y) + height > source->height) {
        return;
    }
    MemImgBase* base = source->base;
    // For example, x 3 and y 2 with 4 bytes per pixel and pitch 64 give an offset of 12 + 128 =
    // 140. The premultiplied plane uses the same offset because it shares the pitch.
    const std::size_t offset = std::size_t(x) * base->bytesPerPixel + std::size_t(y) * base->pitch;
    BYTE* pixels = source->pixels + offset;
    BYTE* premultiplied =
        base->premultipliedPlane != nullptr ? source->premultiplied + offset : nullptr;
    // The view record is overwritten, not released: it may be a by-value copy of another
    // view that holds no reference of its own. A caller replacing a view of its own
    // releases it first.
    ++base->referenceCount;
    FillMemImgView(view, width, height, pixels, premultiplied, base);
}

void ReleaseMemImg(MEMIMG* image) {
    if (image->magic != MemImgMagic) return;
    MemImgBase* base = image->base;
    // The base and its buffers are freed only when the last view lets go. The magic is cleared
    // afterwards, so a second release of the same record does nothing.
    if (base != nullptr && --base->referenceCount <= 0) FreeMemImgBase(base);
    image->base = nullptr;
    image->magic = 0;
}

int IsMemImgValid(const MEMIMG* image) {
    return image != nullptr && image->magic == MemImgMagic && image->base != nullptr ? 1 : 0;
}

void FillMemImgRaw(MEMIMG* image, const RECT* rect, DWORD raw) {
    if (!IsMemImgValid(image)) return;
    const RECT whole{0, 0, image->width, image->height};
    // The rectangle is clipped to the view, not the base, and each row start uses the base's
    // pitch, so a part view fills only its own pixels.
    RECT r = rect != nullptr ? *rect : whole;
    ClipRectToRect(&r, &whole);
    if (r.right <= r.left || r.bottom <= r.top) return;
    const int bytes = image->base->bytesPerPixel;
    const int pitch = image->base->pitch;
    for (int y = r.top; y < r.bottom; ++y) {
        BYTE* row = image->pixels + std::size_t(y) * pitch + std::size_t(r.left) * bytes;
        const int count = r.right - r.left;
        // raw is written without tint or blending: its low byte, low 16 bits or all 32 bits, by
        // pixel size. Any other pixel size writes nothing.
        switch (bytes) {
            case 1:
                std::memset(row, int(raw & 0xFF), count);
                break;
            case 2:
                for (int i = 0; i < count; ++i) {
                    const WORD v = WORD(raw);
                    std::memcpy(row + 2 * i, &v, 2);
                }
                break;
            case 4:
                for (int i = 0; i < count; ++i)
                    std::memcpy(row + 4 * i, &raw, 4);
                break;
            default:
                break;
        }
    }
}
