// Stretched and mirrored blits, full-screen and rotated quads, fills and fades of the software
// renderer, each beside SDL2's and pixman's nearest operation, reported as pixels per second.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "engine/graphics/draw_settings.h"
#include "engine/softrender/fill_line.h"
#include "engine/softrender/memimg.h"
#include "engine/softrender/soft_blend.h"
#include "engine/softrender/stretch_blit.h"
#include "engine/softrender/triangle.h"

namespace {

// 640 * 360 = 230400 pixels, the count reported for each full-screen case.
constexpr int kScreenW = 640, kScreenH = 360;

// One image with its pixels wrapped for SDL2 and pixman, sharing the MEMIMG's buffer.
struct Surface {
    // Owns the pixel buffer; sdl and pix are views of the same memory, so a write through any of
    // the three shows in the others.
    MEMIMG image{};
    SDL_Surface* sdl = nullptr;
    pixman_image_t* pix = nullptr;

    // The seed differs per surface so that the destination and the source hold different pixels.
    Surface(int format, int w, int h, uint32_t seed) {
        SetupMemImg(&image, w, h, -1, 0, format, 0, 0, 0, nullptr);
        std::mt19937 rng(seed);
        const int pitch = image.base->pitch;
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(image.pixels + y * pitch);
            // Writes pitch / 4 32-bit words per row with the top byte cleared, whatever the
            // format's pixel size.
            for (int i = 0; i < pitch / 4; ++i)
                row[i] = rng() & 0x00FFFFFF;
        }
        const bool rgb565 = format == MemImgFormatRgb565;
        // The SDL surface borrows image.pixels and the given pitch; freeing it leaves the buffer
        // alone.
        sdl = SDL_CreateRGBSurfaceWithFormatFrom(
            image.pixels, w, h, rgb565 ? 16 : 32, pitch,
            rgb565 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888);
        pix = pixman_image_create_bits(rgb565 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8, w, h,
                                       reinterpret_cast<uint32_t*>(image.pixels), pitch);
    }
    // The two wrappers are released before ReleaseMemImg, since both point into the buffer it
    // frees.
    ~Surface() {
        pixman_image_unref(pix);
        SDL_FreeSurface(sdl);
        ReleaseMemImg(&image);
    }
};

void ResetState() {
    // The function-local static makes BuildSoftBlendTables run only on the first call in the
    // process.
    static const int built = BuildSoftBlendTables();
    (void)built;
    // Clears every setting a previous benchmark changed, then sets the whole screen as the area,
    // mode 0, P = 255 and a white tint.
    DrawSettings = {};
    DrawSettings.drawArea = {0, 0, kScreenW, kScreenH};
    DrawSettings.blendMode = 0;
    DrawSettings.blendParameter = 255;
    DrawSettings.drawTint[0] = DrawSettings.drawTint[1] = DrawSettings.drawTint[2] = 255;
}

void Report(benchmark::State& state, int64_t pixelsPerIteration) {
    state.SetItemsProcessed(state.iterations() * pixelsPerIteration);
}

// --- Stretched blits: source size for a full-screen destination. Arguments: format, kind
// (0 scale x2, 1 scale x0.5, 2 mirrored), keyed.

struct StretchShape {
    // sw and sh are the source size, and rect is the destination as left, top, right, bottom.
    int sw, sh;
    LONG rect[4];
};

// Kind 0 is a 320 x 180 source doubled, kind 1 is a 1280 x 720 source halved, and any other kind
// is a same-size source with left and right swapped, which gives the mirror.
StretchShape ShapeOf(int kind) {
    switch (kind) {
        case 0:
            return {kScreenW / 2, kScreenH / 2, {0, 0, kScreenW, kScreenH}};
        case 1:
            return {kScreenW * 2, kScreenH * 2, {0, 0, kScreenW, kScreenH}};
        default:
            return {kScreenW, kScreenH, {kScreenW, 0, 0, kScreenH}};
    }
}

void BM_SoftStretch(benchmark::State& state) {
    ResetState();
    const int format = int(state.range(0));
    const StretchShape s = ShapeOf(int(state.range(1)));
    Surface dest(format, kScreenW, kScreenH, 1), src(format, s.sw, s.sh, 2);
    for (auto _ : state) {
        // The keyed argument goes straight in as the blit flag.
        MemImgBlitStretched(&dest.image, &src.image, s.rect, int(state.range(2)), nullptr);
        benchmark::ClobberMemory();
    }
    Report(state, int64_t{kScreenW} * kScreenH);
}

// SDL2's nearest-neighbour scaler; it has no mirrored blit.
void BM_SdlStretch(benchmark::State& state) {
    const int format = int(state.range(0));
    const StretchShape s = ShapeOf(int(state.range(1)));
    Surface dest(format, kScreenW, kScreenH, 1), src(format, s.sw, s.sh, 2);
    if (state.range(2)) SDL_SetColorKey(src.sdl, SDL_TRUE, 0x0000FF);
    SDL_Rect to{0, 0, kScreenW, kScreenH};
    for (auto _ : state) {
        SDL_BlitScaled(src.sdl, nullptr, dest.sdl, &to);
        benchmark::ClobberMemory();
    }
    Report(state, int64_t{kScreenW} * kScreenH);
}

// pixman with a nearest filter and a scale (negative for the mirror) transform.
void BM_PixmanStretch(benchmark::State& state) {
    const int format = int(state.range(0));
    const int kind = int(state.range(1));
    const StretchShape s = ShapeOf(kind);
    Surface dest(format, kScreenW, kScreenH, 1), src(format, s.sw, s.sh, 2);
    pixman_transform_t t;
    // These are the source-to-destination ratios: 0.5 for kind 0 and 2 for kind 1, because pixman
    // maps destination coordinates back to the source.
    const double sx = double(s.sw) / kScreenW, sy = double(s.sh) / kScreenH;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(kind == 2 ? -sx : sx),
                                pixman_double_to_fixed(sy));
    // For the mirror, x is scaled by -1 and shifted by the source width, so destination x near 0
    // reads near the source's right edge.
    if (kind == 2) pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(s.sw), 0);
    pixman_image_set_transform(src.pix, &t);
    pixman_image_set_filter(src.pix, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src.pix, nullptr, dest.pix, 0, 0, 0, 0, 0, 0,
                                 kScreenW, kScreenH);
        benchmark::ClobberMemory();
    }
    Report(state, int64_t{kScreenW} * kScreenH);
}

// Produces 2 formats * 3 shapes * 2 keyed values = 12 runs; SDL2 below gets only shapes 0 and 1 (8
// runs), and pixman gets keyed 0 only (6 runs).
void StretchArgs(benchmark::internal::Benchmark* b) {
    for (int format : {0, 1}) {
        for (int kind : {0, 1, 2}) {
            for (int keyed : {0, 1})
                b->Args({format, kind, keyed});
        }
    }
}
BENCHMARK(BM_SoftStretch)->Apply(StretchArgs)->ArgNames({"format", "shape", "keyed"});
BENCHMARK(BM_SdlStretch)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->ArgNames({"format", "shape", "keyed"});
BENCHMARK(BM_PixmanStretch)
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {0}})
    ->ArgNames({"format", "shape", "keyed"});

// --- Quads: a full-screen quad of a full-screen texture, and the same texture turned by 30
// degrees about the screen's centre (scaled to half size). Arguments: format, rotated, mode.

void QuadCorners(bool rotated, SoftTriVertex v[4]) {
    // 0.5236 radians is about 30 degrees, and k halves the size when rotated.
    const float a = rotated ? 0.5236f : 0.0f, k = rotated ? 0.5f : 1.0f;
    const float c = std::cos(a) * k, s = std::sin(a) * k;
    // Corners relative to the screen centre, in the order top-left, top-right, bottom-left,
    // bottom-right, each with its full-texture coordinate.
    const float xs[4] = {-320, 320, -320, 320}, ys[4] = {-180, -180, 180, 180};
    const int us[4] = {0, kScreenW, 0, kScreenW}, vs[4] = {0, 0, kScreenH, kScreenH};
    for (int i = 0; i < 4; ++i) {
        // Rotates, scales and moves each corner to the centre (320, 180), and the int32_t
        // conversion truncates. Rotated corner 0: c ≈ 0.433 and s = 0.25 give x = 320 - 138.6 + 45
        // ≈ 226 and y = 180 - 80 - 77.9 ≈ 22.
        v[i] = {int32_t(320 + xs[i] * c - ys[i] * s), int32_t(180 + xs[i] * s + ys[i] * c), us[i],
                vs[i]};
    }
}

void BM_SoftQuad(benchmark::State& state) {
    ResetState();
    const int format = int(state.range(0));
    // The third argument chooses the blend mode, and P = 128 matters only when that mode is 1.
    DrawSettings.blendMode = int(state.range(2));
    DrawSettings.blendParameter = 128;
    Surface dest(format, kScreenW, kScreenH, 1), tex(format, kScreenW, kScreenH, 3);
    SoftTriVertex v[4];
    QuadCorners(state.range(1) != 0, v);
    // The quad is split along the top-right to bottom-left diagonal, which both triangles share.
    const SoftTriVertex a[3] = {v[0], v[1], v[2]}, b[3] = {v[1], v[2], v[3]};
    for (auto _ : state) {
        MemImgRasterTriangle(&dest.image, &tex.image, a, 0, nullptr, 0);
        MemImgRasterTriangle(&dest.image, &tex.image, b, 0, nullptr, 0);
        benchmark::ClobberMemory();
    }
    // At half scale the rotated quad covers a quarter of the screen, 230400 / 4 = 57600 pixels.
    Report(state, state.range(1) ? int64_t{kScreenW} * kScreenH / 4 : int64_t{kScreenW} * kScreenH);
}
BENCHMARK(BM_SoftQuad)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->ArgNames({"format", "rotated", "mode"});

// pixman's affine transform of the same texture with a nearest filter.
void BM_PixmanQuad(benchmark::State& state) {
    const int format = int(state.range(0));
    const bool rotated = state.range(1) != 0;
    Surface dest(format, kScreenW, kScreenH, 1), tex(format, kScreenW, kScreenH, 3);
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    if (rotated) {
        // Destination to texture: about the centre, turned back by 30 degrees and scaled x2.
        pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(-320),
                                   pixman_int_to_fixed(-180));
        pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(-0.5236)),
                                pixman_double_to_fixed(std::sin(-0.5236)));
        // Scaling by 2 from destination to texture undoes the half size the software quad is drawn
        // at.
        pixman_transform_scale(&t, nullptr, pixman_int_to_fixed(2), pixman_int_to_fixed(2));
        pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(320), pixman_int_to_fixed(180));
    }
    pixman_image_set_transform(tex.pix, &t);
    pixman_image_set_filter(tex.pix, PIXMAN_FILTER_NEAREST, nullptr, 0);
    const pixman_op_t op = state.range(2) ? PIXMAN_OP_OVER : PIXMAN_OP_SRC;
    for (auto _ : state) {
        pixman_image_composite32(op, tex.pix, nullptr, dest.pix, 0, 0, 0, 0, 0, 0, kScreenW,
                                 kScreenH);
        benchmark::ClobberMemory();
    }
    Report(state, rotated ? int64_t{kScreenW} * kScreenH / 4 : int64_t{kScreenW} * kScreenH);
}
BENCHMARK(BM_PixmanQuad)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->ArgNames({"format", "rotated", "op"});

// --- Fill (mode 0) and fade (mode 1 at P = 128, the screen fade's black box).

void BM_SoftFill(benchmark::State& state) {
    ResetState();
    const int format = int(state.range(0));
    // fade = 1 selects mode 1 at P = 128; otherwise it is a plain mode 0 fill at P = 255.
    DrawSettings.blendMode = state.range(1) ? 1 : 0;
    DrawSettings.blendParameter = state.range(1) ? 128 : 255;
    Surface dest(format, kScreenW, kScreenH, 1);
    for (auto _ : state) {
        MemImgFillRect(&dest.image, nullptr, 0x000000);
        benchmark::ClobberMemory();
    }
    Report(state, int64_t{kScreenW} * kScreenH);
}
BENCHMARK(BM_SoftFill)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"format", "fade"});

void BM_SdlFill(benchmark::State& state) {
    Surface dest(int(state.range(0)), kScreenW, kScreenH, 1);
    for (auto _ : state) {
        // A null rectangle makes SDL fill the whole surface with 0.
        SDL_FillRect(dest.sdl, nullptr, 0);
        benchmark::ClobberMemory();
    }
    Report(state, int64_t{kScreenW} * kScreenH);
}
BENCHMARK(BM_SdlFill)->ArgsProduct({{0, 1}})->ArgNames({"format"});

// pixman: a solid fill, and the fade as black at half alpha composited OVER the screen.
void BM_PixmanFill(benchmark::State& state) {
    Surface dest(int(state.range(0)), kScreenW, kScreenH, 1);
    // 0x8080 is 128 * 257, the 16-bit form of the software fade's P = 128.
    const pixman_color_t black{0, 0, 0, 0xFFFF}, halfBlack{0, 0, 0, 0x8080};
    pixman_image_t* solid = pixman_image_create_solid_fill(state.range(1) ? &halfBlack : &black);
    // The fade blends half-alpha black OVER the screen, while the plain fill writes opaque black
    // with SRC.
    const pixman_op_t op = state.range(1) ? PIXMAN_OP_OVER : PIXMAN_OP_SRC;
    for (auto _ : state) {
        pixman_image_composite32(op, solid, nullptr, dest.pix, 0, 0, 0, 0, 0, 0, kScreenW,
                                 kScreenH);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(solid);
    Report(state, int64_t{kScreenW} * kScreenH);
}
BENCHMARK(BM_PixmanFill)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"format", "fade"});

}  // namespace

BENCHMARK_MAIN();
