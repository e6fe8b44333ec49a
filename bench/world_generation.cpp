// A new 3000 x 3000 overworld generated in memory (the world file it is then written to is
// measured by the world file benchmark): grown ground, objects, shops, chests and doors.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/engine.h"
#include "game/play/inventory.h"
#include "game/play/world_generation.h"

namespace {

// Every item has some chance in the shops and the chests, so stocking and loot draw as
// they do with a real item table.
void GiveItemsChances(InventoryData& inventory) {
    constexpr int kItems = 200;
    const std::vector<int> limits(kItems, 99);
    const std::vector<int> prices(kItems, 10);
    std::vector<int> chances(kItems, 0);
    for (int id = 1; id < kItems; id += 3)
        chances[id] = 20;
    inventory.SetItemProperties(limits.data(), prices.data(), prices.data(), chances.data(),
                                chances.data(), kItems, chances.data(), chances.data(),
                                chances.data(), chances.data(), chances.data());
}

void BM_GenerateWorld(benchmark::State& state) {
    SeedRandom(2024);
    GeneratedWorld world;
    for (auto _ : state) {
        state.PauseTiming();
        InventoryData inventory;
        GiveItemsChances(inventory);
        state.ResumeTiming();
        if (!GenerateWorldLayers(kWorldWidth, kWorldHeight, inventory, world))
            state.SkipWithError("the world was not generated");
        benchmark::DoNotOptimize(world.terrain.data());
    }
    state.SetItemsProcessed(state.iterations() * kWorldCells);
}
BENCHMARK(BM_GenerateWorld)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
