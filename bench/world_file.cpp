// The world file: a full 3000 x 3000 world written (72 MB of text, replaced atomically) and
// read back, in bytes per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

// Works in a folder of its own under the system's temporary folder, which must lie on a disk
// as the game's save folder does (not in memory): most of a save's time is its sync.
class BenchFolder {
public:
    BenchFolder() {
        folder_ =
            std::filesystem::temp_directory_path() / ("world_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
    }
    ~BenchFolder() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path previous_;
};

std::int64_t FileBytes() {
    return static_cast<std::int64_t>(std::filesystem::file_size(kPath));
}

void BM_SaveWorldFile(benchmark::State& state) {
    BenchFolder folder;
    const WorldMap& world = BenchWorld();
    for (auto _ : state) {
        if (!WriteWorldFile(kPath, world)) state.SkipWithError("the world file was not written");
    }
    state.SetBytesProcessed(state.iterations() * FileBytes());
}
BENCHMARK(BM_SaveWorldFile)->Unit(benchmark::kMillisecond);

void BM_LoadWorldFile(benchmark::State& state) {
    BenchFolder folder;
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
