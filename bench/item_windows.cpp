// One frame of the item windows over the play scene on the software renderer's 640 x 360
// screen, with the generated data set's pictures and the engine's fonts: the hotbar alone,
// and the storage window with stacks in the chest, the bag and the hotbar, the selected
// item's name and the held stack. Every window frame sets the default font to size 10 for
// its grids and back to 16; both fonts are kept after their first making, so a change hands
// back a kept font with an emptied glyph cache, and the second figure includes the glyphs
// cached again; the third figure is that change alone. Reported in frames per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "game/play/inventory.h"
#include "game/play/item_window_drawing.h"
#include "platform/d3d9/d3d9.h"
#include "platform/host/headless.h"

namespace {

constexpr int kChestKey = 3000 * 40 + 17;

// The engine started in software mode on the headless host, in a folder that sees the
// generated data set; everything is put back when it ends.
class WindowBench {
public:
    WindowBench() {
        previousHost_ = host::Install(std::make_unique<host::HeadlessHost>());
        folder_ =
            std::filesystem::temp_directory_path() / ("item_windows_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        std::filesystem::create_directory_symlink(BRASK_DATASET_DIR "/Data", folder_ / "Data");
        previousFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
        D3D9StandIn().failCreateDevice = true;
        ChangeWindowMode(1);
        SetLogFileOutput(0);
        SetScreenMode(640, 360, 16, 60);
        started_ = StartEngine() == 0;
        SelectDrawTarget(kBackScreen);
        SetTransparentKeyColour(0, 255, 255);
        if (!started_) return;
        inventory_ = std::make_unique<InventoryData>();
        started_ = !inventory_->LoadInventoryAssets();
        inventory_->ResetInventoryData();
    }
    ~WindowBench() {
        inventory_.reset();
        EndEngine();
        ResetD3D9StandIn();
        std::filesystem::current_path(previousFolder_);
        std::filesystem::remove_all(folder_);
        host::Install(std::move(previousHost_));
    }
    bool Started() const { return started_; }
    InventoryData& Inventory() { return *inventory_; }

private:
    std::unique_ptr<host::Host> previousHost_;
    std::filesystem::path folder_;
    std::filesystem::path previousFolder_;
    std::unique_ptr<InventoryData> inventory_;
    bool started_ = false;
};

// Item names are not loaded: the name boxes stay empty, the rest is as in play.
void FillInventory(InventoryData& inventory) {
    for (int slot = 0; slot < kInventorySlotCount; slot += 3) {
        inventory.inventoryIds[slot] = 1 + slot % 40;
        inventory.inventoryCounts[slot] = 10 + slot;
    }
    const int chest = inventory.storage.StorageAlloc(kChestKey);
    for (int k = 0; k < kStorageStacks; k += 2) {
        inventory.storage.itemIds[chest * kStorageStacks + k] = 2 + k;
        inventory.storage.counts[chest * kStorageStacks + k] = 64;
    }
    inventory.heldId = 23;
    inventory.heldCount = 5;
    inventory.gridCursor = 13;
}

void DrawFrames(benchmark::State& state, int kind) {
    WindowBench bench;
    if (!bench.Started()) {
        state.SkipWithError("the engine or the window pictures did not start");
        return;
    }
    InventoryData& inventory = bench.Inventory();
    FillInventory(inventory);
    inventory.windowKind = kind;
    inventory.windowKey = kChestKey;
    for (auto _ : state)
        DrawInventoryWindow(inventory);
    state.counters["frames_per_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DrawHotbar(benchmark::State& state) {
    DrawFrames(state, kWindowNone);
}
BENCHMARK(BM_DrawHotbar)->Unit(benchmark::kMicrosecond);

void BM_DrawStorageWindow(benchmark::State& state) {
    DrawFrames(state, kWindowStorage);
}
BENCHMARK(BM_DrawStorageWindow)->Unit(benchmark::kMicrosecond);

// The part of every window frame that is the font's size change: size 10 and back to 16.
void BM_FontSizeChangeAndBack(benchmark::State& state) {
    WindowBench bench;
    if (!bench.Started()) {
        state.SkipWithError("the engine did not start");
        return;
    }
    for (auto _ : state) {
        SetDefaultFontSize(10);
        SetDefaultFontSize(16);
    }
}
BENCHMARK(BM_FontSizeChangeAndBack)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
