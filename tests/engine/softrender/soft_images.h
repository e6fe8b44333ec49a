// Small software images for the drawing tests: owned MEMIMGs with random or given pixels and a
// drawing state that each test sets up afresh.
#pragma once

#include <cstdint>
#include <memory>
#include <random>

#include "engine/graphics/draw_settings.h"
#include "engine/softrender/memimg.h"
#include "engine/softrender/soft_blend.h"
#include "soft_reference.h"

namespace softtest {

struct ImageDeleter {
    void operator()(MEMIMG* img) const {
        ReleaseMemImg(img);
        delete img;
    }
};
using Image = std::unique_ptr<MEMIMG, ImageDeleter>;

enum class Kind { Direct, Paletted, Alpha };

// An image of format 0 or 1 (or 2 for blend graphs); pixels are not cleared.
inline Image MakeImage(int format, int w, int h, Kind kind = Kind::Direct, uint32_t key = 0) {
    Image img(new MEMIMG{});
    const int rc = SetupMemImg(img.get(), w, h, -1, key, format, kind == Kind::Paletted,
                               kind == Kind::Alpha, 0, nullptr);
    if (rc != 0) return nullptr;
    return img;
}

inline void Fill(MEMIMG* img, uint32_t v) {
    for (int y = 0; y < img->height; ++y) {
        for (int x = 0; x < img->width; ++x)
            ref::WritePixel(img, x, y, v);
    }
}

// Random pixels; about one in four equals `key` so that the colour key is exercised, and alpha
// images get many 0 and 255 alphas.
inline void Randomise(MEMIMG* img, std::mt19937& rng, uint32_t key) {
    const MemImgBase* b = img->base;
    for (int y = 0; y < img->height; ++y) {
        for (int x = 0; x < img->width; ++x) {
            uint32_t v = rng();
            if (b->paletted) {
                v &= 0xFF;
            } else if (b->format == MemImgFormatRgb565 && b->alpha) {
                const uint32_t alphas[4] = {0, 255, uint32_t(rng() & 0xFF), uint32_t(rng() & 0xFF)};
                v = (v & 0xFFFF) | alphas[rng() % 4] << 16 | (rng() & 0xFF000000u);
            } else if (b->format == MemImgFormatXrgb8888 && b->alpha) {
                const uint32_t alphas[4] = {0, 255, uint32_t(rng() & 0xFF), uint32_t(rng() & 0xFF)};
                v = (v & 0xFFFFFF) | alphas[rng() % 4] << 24;
            } else if (b->format == MemImgFormatRgb565) {
                v &= 0xFFFF;
            } else if (b->format == MemImgFormatChannel8) {
                v &= 0xFF;
            }
            if (!b->alpha && rng() % 4 == 0) v = key;
            ref::WritePixel(img, x, y, v);
        }
    }
    if (b->paletted) {
        for (int i = 0; i < 256; ++i) {
            if (b->format == MemImgFormatRgb565) {
                reinterpret_cast<WORD*>(b->paletteBlock)[i] = WORD(rng());
            } else {
                reinterpret_cast<DWORD*>(b->paletteBlock)[i] = rng() & 0xFFFFFF;
            }
        }
    }
}

// Default drawing state over a w x h target: copy, P = 255, no tint, whole area.
inline void ResetDrawState(int w, int h) {
    static const int built = BuildSoftBlendTables();
    (void)built;
    DrawSettings = {};
    DrawSettings.drawArea = {0, 0, w, h};
    DrawSettings.blendMode = 0;
    DrawSettings.blendParameter = 255;
    DrawSettings.drawTint[0] = DrawSettings.drawTint[1] = DrawSettings.drawTint[2] = 255;
    SetupBlendGraphRamp(128, 255);
}

inline void SetTint(int red, int green, int blue) {
    DrawSettings.drawTint[0] = BYTE(blue);
    DrawSettings.drawTint[1] = BYTE(green);
    DrawSettings.drawTint[2] = BYTE(red);
}

inline void SetBlend(int mode, int p) {
    DrawSettings.blendMode = mode;
    DrawSettings.blendParameter = p;
}

}  // namespace softtest
