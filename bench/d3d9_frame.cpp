// The software Direct3D 9 device drawing a play-scene-like 640 x 360 frame (one clear, 700
// point-sampled 32 x 32 sprites with key colour or alpha, 330 alpha-blended 32 x 32 boxes,
// 30 tinted sprites), beside SDL2's software renderer on the same frame and a memcpy of the
// target.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace {

// Sprites and boxes are all kSprite wide and high, so positions below are drawn from the screen
// size less 32 to keep every one fully on screen.
constexpr int kScreenW = 640, kScreenH = 360, kSprite = 32;
// 350 keyed plus 350 alpha sprites make the 700 textured sprites; the 30 tinted ones reuse the
// alpha textures.
constexpr int kKeyed = 350, kAlpha = 350, kBoxes = 330, kTinted = 30;

// Top-left pixel of one quad and which of the four textures of its kind it uses (0 to 3).
struct Placement {
    int x, y, texture;
};

// The same positions for both renderers.
struct Scene {
    std::vector<Placement> keyed, alpha, boxes, tinted;
    std::vector<std::uint32_t> keyedTexels, alphaTexels;
    Scene() {
        // A fixed seed gives the same scene on every run, so the device and SDL2 benchmarks draw
        // identical frames.
        std::mt19937 rng(7);
        // Every list draws from the one rng in turn, so the call order keyed, alpha, boxes,
        // tinted, and then the texels, fixes which numbers each gets; reordering the calls changes
        // the scene.
        auto place = [&](int count) {
            std::vector<Placement> list;
            for (int i = 0; i < count; ++i) {
                // x is rng() % 608, so 0 to 607; with a 32-pixel sprite the right edge reaches at
                // most 639.
                list.push_back({static_cast<int>(rng() % (kScreenW - kSprite)),
                                static_cast<int>(rng() % (kScreenH - kSprite)),
                                static_cast<int>(rng() % 4)});
            }
            return list;
        };
        keyed = place(kKeyed);
        alpha = place(kAlpha);
        boxes = place(kBoxes);
        tinted = place(kTinted);
        // Keyed sprites: a disc of opaque texels, the rest transparent; alpha sprites: a ramp.
        for (int y = 0; y < kSprite; ++y) {
            for (int x = 0; x < kSprite; ++x) {
                // Distances from the texel (16, 16); 225 is 15 squared, so e.g. texel (0, 0) gives
                // 256 + 256 = 512 and is outside the disc.
                const int dx = x - 16, dy = y - 16;
                const bool inside = dx * dx + dy * dy < 225;
                // Inside texels have alpha 0xFF and random RGB; outside ones have alpha 0, which
                // the device's alpha test rejects and SDL2's blending leaves invisible.
                keyedTexels.push_back(inside ? 0xFF000000u | (rng() & 0xFFFFFF) : 0x00FF00FFu);
                // Alpha rises with the column, x * 8: 0 at column 0 and 248 at column 31, so the
                // ramp never becomes fully opaque.
                alphaTexels.push_back((static_cast<std::uint32_t>(x * 8) << 24) |
                                      (rng() & 0xFFFFFF));
            }
        }
    }
};

// Built on first call and then shared by every benchmark in this program.
const Scene& TheScene() {
    static Scene scene;
    return scene;
}

// Field order must match D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1: pre-transformed position
// with rhw 1, a colour, one texture coordinate pair.
struct Vertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};
// Matches D3DFVF_XYZRHW | D3DFVF_DIFFUSE, used for the untextured boxes.
struct PlainVertex {
    float x, y, z, rhw;
    DWORD diffuse;
};

void AddQuad(std::vector<Vertex>* out, const Placement& p, DWORD colour) {
    // The half-pixel shift lines texel centres up with pixel centres under Direct3D 9's
    // convention, so each point-sampled texel lands on exactly one pixel.
    const float x0 = p.x - 0.5f, y0 = p.y - 0.5f, x1 = x0 + kSprite, y1 = y0 + kSprite;
    const Vertex tl{x0, y0, 0, 1, colour, 0, 0}, tr{x1, y0, 0, 1, colour, 1, 0};
    const Vertex bl{x0, y1, 0, 1, colour, 0, 1}, br{x1, y1, 0, 1, colour, 1, 1};
    // Two triangles (tl, tr, bl) and (br, bl, tr): six vertices per sprite, hence the vertex count
    // divided by 3 as the primitive count.
    out->insert(out->end(), {tl, tr, bl, br, bl, tr});
}

// The device set up as the engine leaves it for 2-D drawing, with four textures of each kind.
struct DeviceFrame {
    // Every pointer here is owned by the frame and released in the destructor.
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DSurface9* back = nullptr;
    IDirect3DTexture9* keyed[4] = {};
    IDirect3DTexture9* alpha[4] = {};

    explicit DeviceFrame(D3DFORMAT format) {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = kScreenW;
        p.BackBufferHeight = kScreenH;
        p.BackBufferFormat = format;
        p.SwapEffect = D3DSWAPEFFECT_COPY;
        p.Windowed = TRUE;
        p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        // Software vertex processing on a HAL device; the present parameters make a windowed,
        // lockable back buffer of the requested format.
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p,
                          &device);
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        // The four textures of a kind share one texel set, so only the number of texture switches
        // matches a real sheet, not the image content.
        for (int i = 0; i < 4; ++i) {
            keyed[i] = MakeTexture(TheScene().keyedTexels);
            alpha[i] = MakeTexture(TheScene().alphaTexels);
        }
        // Culling off since the quads' winding is not relied on, lighting off for pre-lit
        // vertices, and clamped addressing so u and v of 0 and 1 do not wrap.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    ~DeviceFrame() {
        for (int i = 0; i < 4; ++i) {
            keyed[i]->Release();
            alpha[i]->Release();
        }
        back->Release();
        device->Release();
        d3d->Release();
    }
    // One 32 x 32 A8R8G8B8 level in the managed pool, filled by locking level 0.
    IDirect3DTexture9* MakeTexture(const std::vector<std::uint32_t>& texels) {
        IDirect3DTexture9* texture = nullptr;
        device->CreateTexture(kSprite, kSprite, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                              nullptr);
        D3DLOCKED_RECT locked{};
        texture->LockRect(0, &locked, nullptr, 0);
        for (int y = 0; y < kSprite; ++y) {
            // Rows are copied one by one because the locked Pitch may be wider than the 128 bytes
            // of a source row.
            std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch,
                        texels.data() + y * kSprite, kSprite * 4);
        }
        texture->UnlockRect(0);
        return texture;
    }
    // Argument 2 is always the vertex colour: SELECTARG1 with the texture passes texels unchanged,
    // MODULATE multiplies them by the vertex colour.
    void Stage(DWORD colorOp, DWORD colorArg1, DWORD alphaOp, DWORD alphaArg1) {
        device->SetTextureStageState(0, D3DTSS_COLOROP, colorOp);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, colorArg1);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, alphaOp);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, alphaArg1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }
    // Sprites grouped by texture, one DrawPrimitiveUP per group, as the vertex batch does.
    void Sprites(const std::vector<Placement>& list, IDirect3DTexture9* const* textures,
                 DWORD colour) {
        std::vector<Vertex> vertices;
        // One pass per texture index picks out its sprites, so the 350 keyed sprites become at
        // most four draw calls.
        for (int t = 0; t < 4; ++t) {
            vertices.clear();
            for (const Placement& p : list) {
                if (p.texture == t) AddQuad(&vertices, p, colour);
            }
            if (vertices.empty()) continue;
            device->SetTexture(0, textures[t]);
            // E.g. 90 sprites make 540 vertices and 180 triangles.
            device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(vertices.size() / 3),
                                    vertices.data(), sizeof(Vertex));
        }
    }
    void Draw() {
        const Scene& scene = TheScene();
        // The clear colour matches the SDL2 clear of 0x20, 0x30, 0x40.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        // Key colour: alpha test, no blending.
        Stage(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        // With GREATER and reference 16, the disc's alpha 0xFF passes and the outside alpha 0 is
        // skipped.
        device->SetRenderState(D3DRS_ALPHAREF, 16);
        Sprites(scene.keyed, keyed, 0xFFFFFFFF);
        // Alpha channel: source-alpha blending.
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        // Result = source * alpha + target * (1 - alpha); blending stays on for the tinted sprites
        // and boxes after this.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        Sprites(scene.alpha, alpha, 0xFFFFFFFF);
        // Tinted sprites: the vertex colour modulates the texel.
        Stage(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_TEXTURE);
        Sprites(scene.tinted, alpha, 0xFF80C0FF);
        // Filled boxes: untextured, half-transparent.
        device->SetTexture(0, nullptr);
        Stage(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        std::vector<PlainVertex> boxes;
        for (const Placement& p : scene.boxes) {
            // Untextured, so the boxes get no half-pixel shift.
            const float x0 = static_cast<float>(p.x), y0 = static_cast<float>(p.y);
            const float x1 = x0 + kSprite, y1 = y0 + kSprite;
            const DWORD c = 0x80FF8040;
            boxes.insert(boxes.end(), {{x0, y0, 0, 1, c},
                                       {x1, y0, 0, 1, c},
                                       {x0, y1, 0, 1, c},
                                       {x1, y1, 0, 1, c},
                                       {x0, y1, 0, 1, c},
                                       {x1, y0, 0, 1, c}});
        }
        // 330 boxes make 1,980 vertices and 660 triangles.
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(boxes.size() / 3),
                                boxes.data(), sizeof(PlainVertex));
    }
};

void BM_DeviceFrame(benchmark::State& state) {
    // Argument 32 picks an X8R8G8B8 back buffer; any other value, here 16, picks R5G6B5.
    DeviceFrame frame(state.range(0) == 32 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5);
    for (auto _ : state) {
        // Draw ends with the box draw call and does not present, so each iteration times the clear
        // and the draw calls.
        frame.Draw();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DeviceFrame)->Arg(32)->Arg(16)->Unit(benchmark::kMillisecond);

// The same frame through SDL2's software renderer into an XRGB8888 surface.
void BM_Sdl2SoftwareFrame(benchmark::State& state) {
    const Scene& scene = TheScene();
    SDL_Surface* target =
        SDL_CreateRGBSurfaceWithFormat(0, kScreenW, kScreenH, 32, SDL_PIXELFORMAT_XRGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
    // Both kinds use blend mode, so the keyed sprites rely on their alpha 0 outside the disc
    // rather than on an alpha test.
    auto makeTexture = [&](const std::vector<std::uint32_t>& texels) {
        SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                 SDL_TEXTUREACCESS_STATIC, kSprite, kSprite);
        SDL_UpdateTexture(texture, nullptr, texels.data(), kSprite * 4);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        return texture;
    };
    SDL_Texture* keyed[4];
    SDL_Texture* alpha[4];
    for (int i = 0; i < 4; ++i) {
        keyed[i] = makeTexture(scene.keyedTexels);
        alpha[i] = makeTexture(scene.alphaTexels);
    }
    auto copy = [&](const std::vector<Placement>& list, SDL_Texture* const* textures) {
        for (const Placement& p : list) {
            SDL_Rect rect{p.x, p.y, kSprite, kSprite};
            SDL_RenderCopy(renderer, textures[p.texture], nullptr, &rect);
        }
    };
    for (auto _ : state) {
        // Blending off so the clear writes its colour directly.
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer, 0x20, 0x30, 0x40, 0xFF);
        SDL_RenderClear(renderer);
        copy(scene.keyed, keyed);
        copy(scene.alpha, alpha);
        // The tint is set on all four alpha textures for the tinted copies and reset to white
        // afterwards, or the next iteration's alpha sprites would be tinted too.
        for (SDL_Texture* texture : alpha)
            SDL_SetTextureColorMod(texture, 0x80, 0xC0, 0xFF);
        copy(scene.tinted, alpha);
        for (SDL_Texture* texture : alpha)
            SDL_SetTextureColorMod(texture, 0xFF, 0xFF, 0xFF);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        // Alpha 0x80 under blend mode, matching the device's 0x80FF8040 boxes.
        SDL_SetRenderDrawColor(renderer, 0xFF, 0x80, 0x40, 0x80);
        for (const Placement& p : scene.boxes) {
            SDL_Rect rect{p.x, p.y, kSprite, kSprite};
            SDL_RenderFillRect(renderer, &rect);
        }
        // Makes the renderer carry out any drawing it has batched, so that work falls inside the
        // timed iteration.
        SDL_RenderPresent(renderer);
        benchmark::ClobberMemory();
    }
    for (int i = 0; i < 4; ++i) {
        SDL_DestroyTexture(keyed[i]);
        SDL_DestroyTexture(alpha[i]);
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
}
BENCHMARK(BM_Sdl2SoftwareFrame)->Unit(benchmark::kMillisecond);

// The floor: one copy of the 32-bit target.
void BM_MemcpyTarget(benchmark::State& state) {
    // The source holds the clear colour; each copy moves 640 * 360 * 4 = 921,600 bytes.
    std::vector<std::uint32_t> from(kScreenW * kScreenH, 0x203040), to(kScreenW * kScreenH);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyTarget)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
