// BlitGraph of 1,000 keyed 32 x 32 sprites of one sheet per frame on a 640 x 360 screen,
// through the engine's draw call in software mode and on the Direct3D device, beside SDL2's
// software renderer drawing the same sprites from the same sheet in the same run. Reported
// as sprites per second.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_engines.h"
#include "engine/core/system.h"
#include "engine/core/system_state.h"
#include "engine/graphics/draw_calls.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_loader.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/graphics_mode.h"
#include "engine/graphics/screen_mode.h"
#include "engine/graphics/vertex_batch.h"
#include "engine/images/base_image.h"
#include "engine/softrender/memimg.h"
#include "engine/softrender/soft_blend.h"

namespace {

constexpr int kScreenW = 640, kScreenH = 360;
constexpr int kSprites = 1000, kCell = 32, kAcross = 8, kDown = 4;
// The transparent colour, cyan; it matches SetTransparentKeyColour(0, 255, 255) and the SDL2
// colour key.
constexpr uint32_t kKey = 0x00FFFF;

// The sheet: 8 x 4 cells of 32 x 32, each a coloured disc on the key colour.
uint32_t SheetColour(int x, int y) {
    // Offsets from the cell centre (16, 16); beyond radius 14 (196) the pixel is key, e.g. (0, 0)
    // gives 512.
    const int cx = x % kCell - 16, cy = y % kCell - 16;
    if (cx * cx + cy * cy > 14 * 14) return kKey;
    // Row-major cell index: pixel (40, 70) lies in row 2, column 1, so cell 2 * 8 + 1 = 17.
    const int cell = (y / kCell) * kAcross + x / kCell;
    // Blue is 0x60 plus the column, at most 0x7F, so no disc pixel equals the key; e.g. cell 17,
    // column 8 gives 0x422068.
    return 0x400000u * uint32_t(cell % 4) + 0x2000u * uint32_t(cell) + 0x60u + uint32_t(x % kCell);
}

struct Placement {
    int x, y, cell;
};

std::vector<Placement> Placements() {
    std::mt19937 rng(7);
    std::vector<Placement> out;
    // x runs from -32 to 639 and y from -32 to 359, so some sprites are clipped at the left or top
    // edge.
    for (int i = 0; i < kSprites; ++i)
        out.push_back({int(rng() % (kScreenW + kCell)) - kCell,
                       int(rng() % (kScreenH + kCell)) - kCell, int(rng() % (kAcross * kDown))});
    return out;
}

// The sheet cut into its 32 cells, in the current mode.
std::vector<int> MakeSheetCells() {
    SetTransparentKeyColour(0, 255, 255);
    BaseImage sheet{};
    CreateXrgb8BaseImage(kCell * kAcross, kCell * kDown, &sheet);
    for (int y = 0; y < sheet.height; ++y)
        for (int x = 0; x < sheet.width; ++x) {
            const uint32_t c = SheetColour(x, y);
            // Splits 0xRRGGBB into its three channels, fully opaque.
            PutBaseImagePixel(&sheet, x, y, c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF, 255);
        }
    std::vector<int> cells(kAcross * kDown);
    // Cuts 32 cells of 32 x 32, 8 across and 4 down, writing their handles row by row, in the same
    // order as SheetColour's cell index.
    CreateDivGraphFromGraphImage(&sheet, nullptr, kAcross * kDown, kAcross, kDown, kCell, kCell,
                                 cells.data(), 0, 0);
    ReleaseBaseImage(&sheet);
    return cells;
}

// A software-mode graphics core on a 640 x 360 RGB565 screen, without a window.
class SoftwareEngine {
public:
    // screen_ is declared before cells_, so the screen exists before the cells are made in
    // software mode, and its destructor runs after cells_ is gone.
    SoftwareEngine() : cells_(MakeSheetCells()) {}
    int Cell(int i) const { return cells_[i]; }

private:
    SoftwareScreenEngine screen_{kScreenW, kScreenH};
    std::vector<int> cells_;
};

void BM_BlitGraphSoftware(benchmark::State& state) {
    SoftwareEngine engine;
    const std::vector<Placement> sprites = Placements();
    for (auto _ : state) {
        // Clears each frame so every frame starts from the same screen.
        ClearDrawTarget(nullptr);
        for (const Placement& p : sprites)
            BlitGraph(p.x, p.y, engine.Cell(p.cell), 1);
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_BlitGraphSoftware);

// The whole engine started on the headless host, drawing through the Direct3D device.
class DeviceEngine {
public:
    // engine_ is declared first, so the cells are made only after the engine has started on the
    // device.
    DeviceEngine() : cells_(MakeSheetCells()) {}
    bool Started() const { return engine_.Started(); }
    int Cell(int i) const { return cells_[i]; }

private:
    HeadlessDeviceEngine engine_{kScreenW, kScreenH, "bench_graph_blit.log"};
    std::vector<int> cells_;
};

void BM_BlitGraphDirect3D(benchmark::State& state) {
    DeviceEngine engine;
    // Without Direct3D mode the numbers would measure another path, so the benchmark stops.
    if (!engine.Started()) {
        state.SkipWithError("the engine did not start in Direct3D mode");
        return;
    }
    const std::vector<Placement> sprites = Placements();
    for (auto _ : state) {
        ClearDrawTarget(nullptr);
        for (const Placement& p : sprites)
            BlitGraph(p.x, p.y, engine.Cell(p.cell), 1);
        // Queued quads are flushed and the scene ended inside the loop, so the device's drawing is
        // timed too.
        FlushVertexBatch();
        EndDeviceScene();
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_BlitGraphDirect3D);

void BM_SdlSoftwareRenderer(benchmark::State& state) {
    SDL_Surface* screen =
        SDL_CreateRGBSurfaceWithFormat(0, kScreenW, kScreenH, 16, SDL_PIXELFORMAT_RGB565);
    SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, kCell * kAcross, kCell * kDown, 32,
                                                        SDL_PIXELFORMAT_RGB888);
    for (int y = 0; y < sheet->h; ++y) {
        auto* row =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(sheet->pixels) + y * sheet->pitch);
        for (int x = 0; x < sheet->w; ++x)
            row[x] = SheetColour(x, y);
    }
    // The key is set before the texture is made from the sheet, so the texture is built with the
    // key applied.
    SDL_SetColorKey(sheet, SDL_TRUE, kKey);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(screen);
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, sheet);
    const std::vector<Placement> sprites = Placements();
    for (auto _ : state) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        for (const Placement& p : sprites) {
            // Source rectangle of the cell: e.g. cell 17 starts at (32, 64).
            const SDL_Rect from{(p.cell % kAcross) * kCell, (p.cell / kAcross) * kCell, kCell,
                                kCell};
            const SDL_Rect to{p.x, p.y, kCell, kCell};
            SDL_RenderCopy(renderer, texture, &from, &to);
        }
        // Forces the batched copies to be drawn before the iteration ends.
        SDL_RenderFlush(renderer);
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(sheet);
    SDL_FreeSurface(screen);
}
BENCHMARK(BM_SdlSoftwareRenderer);

}  // namespace

BENCHMARK_MAIN();
