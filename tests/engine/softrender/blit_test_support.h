// Small helpers shared by the point-blit tests: images filled with chosen or random pixels,
// and the drawing state set in one call.
#pragma once

#include <cstring>
#include <random>
#include <vector>

#include "engine/graphics/draw_settings.h"
#include "engine/softrender/memimg.h"
#include "engine/softrender/soft_blend.h"

// Direct sets neither the paletted nor the alpha argument of SetupMemImg; Paletted and Alpha each
// set one.
enum class Src { Direct, Alpha, Paletted };

// Owns one MEMIMG and releases it on destruction; copying is deleted so the release happens
// exactly once.
struct ScopedImage {
    MEMIMG img{};
    ScopedImage() = default;
    ScopedImage(int format, Src kind, int w, int h, DWORD key = 0, int extra = 0) {
        // Pitch -1, and the key and extra arguments go through as given.
        SetupMemImg(&img, w, h, -1, key, format, kind == Src::Paletted, kind == Src::Alpha, extra,
                    nullptr);
    }
    ScopedImage(const ScopedImage&) = delete;
    ScopedImage& operator=(const ScopedImage&) = delete;
    ~ScopedImage() { ReleaseMemImg(&img); }
    MEMIMG* operator->() { return &img; }
    MEMIMG* get() { return &img; }

    DWORD At(int x, int y) const {
        // Copies bytesPerPixel bytes into a DWORD started at 0, so narrower pixels leave the
        // remaining bytes zero; x and y are not bounds-checked.
        DWORD v = 0;
        const int b = img.base->bytesPerPixel;
        std::memcpy(&v, img.pixels + y * img.base->pitch + x * b, b);
        return v;
    }
    void Set(int x, int y, DWORD v) {
        // Writes only the first bytesPerPixel bytes of v, so wider values are cut to the pixel
        // size.
        const int b = img.base->bytesPerPixel;
        std::memcpy(img.pixels + y * img.base->pitch + x * b, &v, b);
    }
    void SetPalette(int index, DWORD colour) {
        // RGB565 palettes hold 2-byte entries and others 4-byte, so the offset is 2 or 4 times the
        // index; for RGB565 only the low 16 bits of colour are kept.
        if (img.base->format == MemImgFormatRgb565) {
            const WORD c = WORD(colour);
            std::memcpy(img.base->paletteBlock + 2 * index, &c, 2);
        } else {
            std::memcpy(img.base->paletteBlock + 4 * index, &colour, 4);
        }
    }
    // The visible bytes of every row, for comparing two images.
    std::vector<BYTE> Bytes() const {
        std::vector<BYTE> out;
        // The row length excludes any padding up to pitch, so padding never affects a comparison.
        const int row = img.width * img.base->bytesPerPixel;
        for (int y = 0; y < img.height; ++y) {
            const BYTE* p = img.pixels + y * img.base->pitch;
            out.insert(out.end(), p, p + row);
        }
        return out;
    }
    void CopyPixelsFrom(const ScopedImage& other) {
        // Row by row because the two pitches may differ; both images must share size and pixel
        // size, as nothing here checks.
        for (int y = 0; y < img.height; ++y) {
            std::memcpy(img.pixels + y * img.base->pitch,
                        other.img.pixels + y * other.img.base->pitch,
                        std::size_t(img.width) * img.base->bytesPerPixel);
        }
    }
};

// Blend mode, parameter, tint (red, green, blue) and a draw area covering w x h.
inline void SetDrawState(int mode, int p, int red = 255, int green = 255, int blue = 255,
                         RECT area = RECT{0, 0, 4096, 4096}) {
    // DrawSettings holds the tint as blue, green, red with a zero fourth byte, the reverse of this
    // function's argument order; the default area is 4096 x 4096.
    DrawSettings.blendMode = mode;
    DrawSettings.blendParameter = p;
    DrawSettings.drawTint[0] = BYTE(blue);
    DrawSettings.drawTint[1] = BYTE(green);
    DrawSettings.drawTint[2] = BYTE(red);
    DrawSettings.drawTint[3] = 0;
    DrawSettings.drawArea = area;
}

inline DWORD Rgb565(int r, int g, int b) {
    // No masking: r and b must be 0-31 and g 0-63, e.g. Rgb565(20, 45, 7) = 0xA5A7.
    return DWORD((r << 11) | (g << 5) | b);
}
