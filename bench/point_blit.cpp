// The point blit in pixels per second, beside memcpy of the same bytes and beside SDL2's
// software blitter and pixman doing the nearest operation, for both destination formats.
//   copy      mode 0                  SDL: BLENDMODE_NONE           pixman: SRC
//   keyed     mode 0, colour key      SDL: colour key               pixman: (none)
//   alpha     mode 1, P = 100         SDL: surface alpha mod 100    pixman: OVER, solid mask
//   add255    mode 2, P = 255         SDL: BLENDMODE_ADD            pixman: ADD
//   add100    mode 2, P = 100         SDL: ADD, alpha mod 100       pixman: ADD, solid mask
//   sub255    mode 3, P = 255         SDL: (none)                   pixman: DIFFERENCE
//   srcalpha  source alpha, flag set  SDL: ARGB8888 source, BLEND   pixman: OVER a8r8g8b8
//   tint      mode 0, tint            SDL: colour mod               pixman: SRC, component mask
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <SDL.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/graphics/draw_settings.h"
#include "engine/softrender/blit_at.h"
#include "engine/softrender/memimg.h"
#include "engine/softrender/soft_blend.h"

namespace {

enum class Op { Copy, Keyed, Alpha, Add255, Add100, Sub255, SrcAlpha, Tint };

// mode and p go into DrawSettings.blendMode and blendParameter, and name becomes the middle part
// of each registered benchmark name.
struct OpInfo {
    Op op;
    const char* name;
    int mode, p;
};

const OpInfo kOps[] = {
    {Op::Copy, "copy", 0, 0},         {Op::Keyed, "keyed", 0, 0},
    {Op::Alpha, "alpha", 1, 100},     {Op::Add255, "add255", 2, 255},
    {Op::Add100, "add100", 2, 100},   {Op::Sub255, "sub255", 3, 255},
    {Op::SrcAlpha, "srcalpha", 0, 0}, {Op::Tint, "tint", 0, 0},
};

// One key for each destination format. The same value is given to SetupMemImg as the source key
// and to SDL_SetColorKey, so both blitters skip the same pixel value.
constexpr DWORD kKey565 = 0x07FF;
constexpr DWORD kKey8888 = 0x0000FFFF;

// Random pixels; a quarter of them the key, alpha sources with a mix of 0, 255 and others.
void FillRandom(MEMIMG* img, bool alpha, std::mt19937& rng) {
    const bool is565 = img->base->format == MemImgFormatRgb565;
    for (int y = 0; y < img->height; ++y) {
        for (int x = 0; x < img->width; ++x) {
            DWORD v = rng();
            if (alpha) {
                // The top random byte picks the alpha: below 64 it becomes 0, from 64 to 159 it
                // becomes 255, and from 160 up it is kept. That gives about 25% clear, 37.5%
                // opaque and 37.5% partial.
                const DWORD a = (v >> 24) < 64 ? 0 : (v >> 24) < 160 ? 255 : (v >> 24);
                // In the 5-6-5 case the alpha goes just above the 16 colour bits; otherwise it
                // goes in the top byte, above 24 colour bits.
                v = is565 ? (v & 0xFFFF) | a << 16 : (v & 0xFFFFFF) | a << 24;
            } else if (rng() % 4 == 0) {
                v = is565 ? kKey565 : kKey8888;
            } else if (is565) {
                v &= 0xFFFF;
            }
            // Copies only the low bytesPerPixel bytes of v into column x of row y, which is
            // reached through the image's pitch.
            std::memcpy(img->pixels + y * img->base->pitch + x * img->base->bytesPerPixel, &v,
                        img->base->bytesPerPixel);
        }
    }
}

struct Images {
    MEMIMG src{}, dst{};
    Images(int format, int w, int h, bool alpha) {
        // The fixed seed makes the pixels the same on every run, so results can be compared
        // between runs.
        std::mt19937 rng(7);
        // Format 0 gets the 5-6-5 key. The alpha flag is set only for the srcalpha case, matching
        // the alpha pixels FillRandom writes.
        SetupMemImg(&src, w, h, -1, format == 0 ? kKey565 : kKey8888, format, 0, alpha, 0, nullptr);
        SetupMemImg(&dst, w, h, -1, 0, format, 0, 0, 0, nullptr);
        FillRandom(&src, alpha, rng);
        // The destination draws from the same generator after the source, with no alpha, so about
        // a quarter of its pixels also hold the key value.
        FillRandom(&dst, false, rng);
    }
    ~Images() {
        ReleaseMemImg(&src);
        ReleaseMemImg(&dst);
    }
};

// Writes the global DrawSettings that MemImgBlitAt reads. The draw area covers the whole image,
// and the tint is 180, 120, 180 only for Tint (matching SDL's colour mod) and plain 255 otherwise.
void SetState(const OpInfo& op, int w, int h) {
    DrawSettings.drawArea = RECT{0, 0, w, h};
    DrawSettings.blendMode = op.mode;
    DrawSettings.blendParameter = op.p;
    const BYTE tint = op.op == Op::Tint ? 180 : 255;
    DrawSettings.drawTint[0] = tint;
    DrawSettings.drawTint[1] = op.op == Op::Tint ? 120 : 255;
    DrawSettings.drawTint[2] = tint;
}

void Ours(benchmark::State& state, int format, OpInfo op, int w, int h) {
    // The blend tables are built before any blit, once per benchmark run.
    BuildSoftBlendTables();
    Images im(format, w, h, op.op == Op::SrcAlpha);
    SetState(op, w, h);
    // The header table marks both keyed and srcalpha as "flag set"; every other case blits with
    // flag 0.
    const int flag = op.op == Op::Keyed || op.op == Op::SrcAlpha ? 1 : 0;
    for (auto _ : state) {
        MemImgBlitAt(&im.dst, &im.src, 0, 0, flag, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}

void Memcpy(benchmark::State& state, int format, int w, int h) {
    // Uses 2 bytes per pixel for rgb565 and 4 for xrgb8888, e.g. 640 * 360 * 4 = 921600 bytes, the
    // same byte count the blit moves.
    const std::size_t bytes = std::size_t(w) * h * (format == 0 ? 2 : 4);
    std::vector<BYTE> a(bytes, 1), b(bytes, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}

Uint32 SdlFormat(int format) {
    // SDL2's RGB888 is a 32-bit layout with an unused top byte, which matches xrgb8888.
    return format == 0 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
}

void Sdl(benchmark::State& state, int format, OpInfo op, int w, int h) {
    const bool argbSource = op.op == Op::SrcAlpha;
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(
        0, w, h, 32, argbSource ? Uint32(SDL_PIXELFORMAT_ARGB8888) : SdlFormat(format));
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SdlFormat(format));
    std::mt19937 rng(7);
    // Random bytes fill every row across the full pitch, so a pixel matches the colour key only by
    // chance, unlike the quarter keyed in our images.
    for (SDL_Surface* s : {src, dst}) {
        auto* p = static_cast<BYTE*>(s->pixels);
        for (int i = 0; i < s->pitch * h; ++i)
            p[i] = BYTE(rng());
    }
    // Starts every case from no blending, because an ARGB8888 surface would otherwise default to
    // BLEND; the cases below then opt in.
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
    switch (op.op) {
        case Op::Keyed:
            SDL_SetColorKey(src, SDL_TRUE, format == 0 ? kKey565 : kKey8888);
            break;
        case Op::Alpha:
            SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
            SDL_SetSurfaceAlphaMod(src, 100);
            break;
        case Op::Add255:
        case Op::Add100:
            SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_ADD);
            if (op.op == Op::Add100) SDL_SetSurfaceAlphaMod(src, 100);
            break;
        case Op::SrcAlpha:
            SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
            break;
        case Op::Tint:
            // Colour mod scales each source channel by 180/255, 120/255 and 180/255.
            SDL_SetSurfaceColorMod(src, 180, 120, 180);
            break;
        default:
            break;
    }
    for (auto _ : state) {
        // The rectangle is rebuilt in every iteration because SDL_BlitSurface writes the final
        // clipped rectangle back into it.
        SDL_Rect r{0, 0, w, h};
        SDL_BlitSurface(src, nullptr, dst, &r);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * w * h);
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}

pixman_format_code_t PixmanFormat(int format) {
    return format == 0 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8;
}

void Pixman(benchmark::State& state, int format, OpInfo op, int w, int h) {
    const bool argbSource = op.op == Op::SrcAlpha;
    // The source is 2 bytes per pixel only for rgb565 without an ARGB source; the srcalpha case
    // always uses a 32-bit a8r8g8b8 source.
    const int bpp = format == 0 && !argbSource ? 2 : 4;
    // Strides are rounded up to a multiple of 4 bytes, as pixman's bits images need; for example w
    // = 33 at 2 bytes gives (66 + 3) & ~3 = 68.
    const int srcStride = (w * bpp + 3) & ~3, dstStride = (w * (format == 0 ? 2 : 4) + 3) & ~3;
    // Buffers are counted in 32-bit words, stride * h / 4 plus one spare word.
    std::vector<uint32_t> srcBits(std::size_t(srcStride) * h / 4 + 1),
        dstBits(std::size_t(dstStride) * h / 4 + 1);
    std::mt19937 rng(7);
    for (auto& v : srcBits)
        v = rng();
    for (auto& v : dstBits)
        v = rng();
    pixman_image_t* src = pixman_image_create_bits(
        argbSource ? PIXMAN_a8r8g8b8 : PixmanFormat(format), w, h, srcBits.data(), srcStride);
    pixman_image_t* dst =
        pixman_image_create_bits(PixmanFormat(format), w, h, dstBits.data(), dstStride);
    pixman_image_t* mask = nullptr;
    pixman_op_t pop = PIXMAN_OP_SRC;
    switch (op.op) {
        case Op::Alpha: {
            // pixman colours are 16-bit per channel, so 100 * 257 scales 8-bit 100 the same way
            // 255 * 257 gives 65535.
            const pixman_color_t c{0, 0, 0, 100 * 257};
            mask = pixman_image_create_solid_fill(&c);
            pop = PIXMAN_OP_OVER;
            break;
        }
        case Op::Add100: {
            const pixman_color_t c{0, 0, 0, 100 * 257};
            mask = pixman_image_create_solid_fill(&c);
            pop = PIXMAN_OP_ADD;
            break;
        }
        case Op::Add255:
            pop = PIXMAN_OP_ADD;
            break;
        case Op::Sub255:
            pop = PIXMAN_OP_DIFFERENCE;
            break;
        case Op::SrcAlpha:
            pop = PIXMAN_OP_OVER;
            break;
        case Op::Tint: {
            // A component-alpha mask multiplies each source channel by its own mask channel,
            // giving the same 180, 120, 180 tint as the others under SRC.
            const pixman_color_t c{180 * 257, 120 * 257, 180 * 257, 0xFFFF};
            mask = pixman_image_create_solid_fill(&c);
            pixman_image_set_component_alpha(mask, 1);
            break;
        }
        default:
            break;
    }
    for (auto _ : state) {
        pixman_image_composite32(pop, src, mask, dst, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * w * h);
    // Only the alpha, add100 and tint cases create a mask.
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

// Registers two formats times two sizes. Each pair gets one memcpy run, 8 of ours, 7 SDL runs (no
// sub255) and 7 pixman runs (no keyed), so 23 per pair and 92 in all.
void RegisterAll() {
    const int sizes[][2] = {{32, 32}, {640, 360}};
    for (int format : {0, 1}) {
        const std::string fmt = format == 0 ? "rgb565" : "xrgb8888";
        for (const auto& size : sizes) {
            const int w = size[0], h = size[1];
            std::string dims = "/";
            dims += std::to_string(w);
            dims += 'x';
            dims += std::to_string(h);
            // Names follow "memcpy/rgb565/32x32"; the trailing arguments are passed through to the
            // function on every run.
            benchmark::RegisterBenchmark(("memcpy/" + fmt + dims).c_str(), Memcpy, format, w, h);
            for (const OpInfo& op : kOps) {
                const std::string tail = std::string(op.name) + "/" + fmt + dims;
                benchmark::RegisterBenchmark(("ours/" + tail).c_str(), Ours, format, op, w, h);
                if (op.op != Op::Sub255) {
                    benchmark::RegisterBenchmark(("sdl2/" + tail).c_str(), Sdl, format, op, w, h);
                }
                if (op.op != Op::Keyed) {
                    benchmark::RegisterBenchmark(("pixman/" + tail).c_str(), Pixman, format, op, w,
                                                 h);
                }
            }
        }
    }
}

}  // namespace

// Registration happens first so that RunSpecifiedBenchmarks, with any filter from the command
// line, sees every name.
int main(int argc, char** argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
