// The world file: a full 3000 x 3000 world written (72 MB of text, replaced atomically) and
// read back, in bytes per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_folder.h"
#include "game/play/world_file.h"

namespace {

constexpr const char* kPath = "world_bench.txt";

// A world whose cells hold varied ids, so that no digit pattern repeats evenly.
const WorldMap& BenchWorld() {
    static const WorldMap world = [] {
        WorldMap w;
        w.AllocateLayers();
        for (int i = 0; i < kWorldCells; ++i) {
            w.terrain[i] = (i * 7) % 1000;
            w.objects[i] = (i % 13 == 0) ? (i * 31) % 1000 : 0;
        }
        w.info = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 150'050};
        return w;
    }();
    return world;
}

std::int64_t FileBytes() {
    return static_cast<std::int64_t>(std::filesystem::file_size(kPath));
}

void BM_SaveWorldFile(benchmark::State& state) {
    BenchFolder folder("world_bench");
    const WorldMap& world = BenchWorld();
    for (auto _ : state) {
        if (!WriteWorldFile(kPath, world)) state.SkipWithError("the world file was not written");
    }
    state.SetBytesProcessed(state.iterations() * FileBytes());
}
BENCHMARK(BM_SaveWorldFile)->Unit(benchmark::kMillisecond);

void BM_LoadWorldFile(benchmark::State& state) {
    BenchFolder folder("world_bench");
    if (!WriteWorldFile(kPath, BenchWorld())) {
        state.SkipWithError("the world file was not written");
        return;
    }
    WorldMap world;
    world.AllocateLayers();
    for (auto _ : state) {
        if (ReadWorldFile(kPath, world) != WorldFileStatus::kLoaded)
            state.SkipWithError("the world file was not read");
    }
    state.SetBytesProcessed(state.iterations() * FileBytes());
}
BENCHMARK(BM_LoadWorldFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
