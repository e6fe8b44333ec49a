// A new 3000 x 3000 overworld generated in memory (the world file it is then written to is
// measured by the world file benchmark): grown ground, objects, shops, chests and doors.
// A second benchmark checks what every full world must hold, over several seeds: the
// generation at full size is too slow for the sanitizer build of the tests.
#include <benchmark/benchmark.h>

#include <string>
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

// What a full world must hold; the first thing it lacks, or "" when it holds all. Without
// a data set there is no start structure to cover any of it: 900 shops and 1,800 loot
// chests, each on land of its own with its slot under its cell, ten warp doors with free
// land below them, and nothing but empty border in the first 15 and last 14 columns and
// the first 10 and last 9 rows.
std::string FullWorldFault(const GeneratedWorld& world, const InventoryData& inventory) {
    constexpr int kShops = kWorldCells / 10'000;
    const int w = world.width;
    const int h = world.height;
    int shops = 0;
    int chests = 0;
    for (CellIndex k = 0; k < kWorldCells; ++k) {
        const int r = k / w;
        const int c = k % w;
        const int terrain = world.terrain[k];
        const int object = world.objects[k];
        const bool border = r < 10 || r > h - 10 || c < 15 || c > w - 15;
        if (border && (terrain != 0 || object != 0)) return "land in the border";
        if (!border && terrain == 0) return "a hole in the land";
        if (object != kObjectShop && object != kObjectChest) continue;
        if (terrain == kTerrainWater) return "a shop or chest on water";
        if (object == kObjectShop && (++shops, inventory.shops.ShopFind(k) < 0))
            return "a shop without its slot";
        if (object == kObjectChest) {
            ++chests;
            const int slot = inventory.storage.StorageFind(k);
            if (slot < 0 || inventory.storage.itemIds[slot * kStorageStacks] == 0)
                return "a chest without its slot or loot";
        }
    }
    if (shops != kShops) return std::to_string(shops) + " shops";
    if (chests != 2 * kShops) return std::to_string(chests) + " loot chests";
    for (int i = 0; i < kWarpDoorCount; ++i) {
        const CellIndex door = world.info[static_cast<std::size_t>(i)];
        if (world.objects[door] != kObjectWarpDoor || world.terrain[door + w] == 0 ||
            world.objects[door + w] != 0)
            return "door " + std::to_string(i) + " missing or without room below";
    }
    return "";
}

void BM_FullWorldCounts(benchmark::State& state) {
    GeneratedWorld world;
    std::uint32_t seed = 1;
    for (auto _ : state) {
        SeedRandom(seed);
        InventoryData inventory;
        GiveItemsChances(inventory);
        if (!GenerateWorldLayers(kWorldWidth, kWorldHeight, inventory, world)) {
            state.SkipWithError("the world was not generated");
            break;
        }
        state.PauseTiming();
        const std::string fault = FullWorldFault(world, inventory);
        state.ResumeTiming();
        if (!fault.empty()) {
            state.SkipWithError(("seed " + std::to_string(seed) + ": " + fault).c_str());
            break;
        }
        seed = seed * 7919 + 13;
    }
}
BENCHMARK(BM_FullWorldCounts)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
