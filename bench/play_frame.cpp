// Whole frames of the play scene (its update and its drawing, presented) on a running new
// game's world made from the generated data set, on the game's own screen: by day, at
// night with the darkness and its lights, and with the hand crafting window open; each on
// the software renderer and through the Direct3D device. Creatures stand around the player.
// The first set-up makes the new world (a few seconds); the later ones load the world that
// start saved. Reported in frames per second beside the time of one frame; on the device
// also the draw calls of one frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/system_state.h"
#include "engine/engine.h"
#include "engine/graphics/screen_mode.h"
#include "engine/input/input_state.h"
#include "game/framework/startup_settings.h"
#include "game/play/item_windows.h"
#include "game/play/play_scene.h"
#include "game/play/world_start.h"
#include "platform/d3d9/d3d9.h"
#include "platform/host/headless.h"
#include "platform/win32/module.h"
#include "platform/win32/window.h"

namespace {

constexpr std::uint64_t kFrameNanoseconds = 16'666'667;
// Frames run before measuring: the start's fade in and the first clock steps.
constexpr int kWarmUpFrames = 120;
constexpr int kCreatureCount = 14;

enum class Renderer { kSoftware, kDevice };
enum class View { kDay, kNight, kWindow };

// One folder for the whole run, seeing the data set, where the first start saves its world.
class RunFolder {
public:
    RunFolder() {
        path_ = std::filesystem::temp_directory_path() / ("play_frame_" + std::to_string(getpid()));
        std::filesystem::create_directories(path_ / "Save");
        std::filesystem::create_directory_symlink(BRASK_DATASET_DIR "/Data", path_ / "Data");
    }
    ~RunFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }
    bool worldSaved = false;

private:
    std::filesystem::path path_;
};

RunFolder& Folder() {
    static RunFolder folder;
    return folder;
}

// The engine started as the game starts it, with the play scene in a running world.
class PlayBench {
public:
    explicit PlayBench(Renderer renderer) {
        auto fresh = std::make_unique<host::HeadlessHost>();
        host_ = fresh.get();
        previousHost_ = host::Install(std::move(fresh));
        gSystemState = SystemState{};
        ScreenMode = ScreenModeState{};
        ResetStandInModules();
        gInputState = InputSystemState{};
        ResetWindowManager();
        previousFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(Folder().Path());
        D3D9StandIn().failCreateDevice = renderer == Renderer::kSoftware;
        if (!ApplyStartupSettings()) return;
        if ((ScreenMode.hardware == 1) != (renderer == Renderer::kDevice)) return;
        scene_ = std::make_unique<PlayScene>();
        if (!scene_->AssetsLoaded()) return;
        scene_->Parameters().ints[kParamLoadSaved] = Folder().worldSaved ? 1 : 0;
        for (int k = 0; k < kWarmUpFrames; ++k)
            if (Frame() != kScenePlay) return;
        PlayState& s = scene_->State();
        if (!s.worldStarted || !s.world.HasLayers()) return;
        if (!Folder().worldSaved) Folder().worldSaved = !SaveGame(s, scene_->Parameters());
        started_ = true;
    }
    ~PlayBench() {
        scene_.reset();
        EndEngine();
        ResetWindowManager();
        ResetD3D9StandIn();
        std::filesystem::current_path(previousFolder_);
        host::Install(std::move(previousHost_));
    }
    bool Started() const { return started_; }
    PlayState& State() { return scene_->State(); }

    // One frame as the scene loop runs it: input, update, and the drawing while the scene
    // stays.
    SceneId Frame() {
        host_->Advance(kFrameNanoseconds);
        scene_->PollInput();
        const SceneId next = scene_->Update(kScenePlay);
        if (next == kScenePlay) scene_->Draw();
        return next;
    }

private:
    host::HeadlessHost* host_ = nullptr;
    std::unique_ptr<host::Host> previousHost_;
    std::filesystem::path previousFolder_;
    std::unique_ptr<PlayScene> scene_;
    bool started_ = false;
};

// The time of day, the creatures around the player and the window for the view; the
// monsters come at night, the animals by day.
void SetView(PlayState& s, View view) {
    WorldClock& clock = s.world.clock;
    clock.dayFlag = view == View::kNight ? 0 : 1;
    clock.timeOfDay = 300;
    s.inventory.windowKind = kWindowNone;
    s.creatures.ClearAllCreatures();
    for (int k = 0; k < kCreatureCount; ++k) {
        const int type = k == 10 ? 13 : k;
        s.creatures.SpawnCreature(type, s.playerX - 200 + 30 * k, s.playerY - 90 + 13 * (k % 5));
    }
    if (view == View::kWindow) OpenInventoryWindow(s.inventory, kWindowHandCrafting, 0);
}

// The device's draw calls in one frame: each is a flush of the vertex batch.
double DrawCallsOfOneFrame(PlayBench& bench) {
    ClearD3D9CallTrace();
    D3D9StandIn().trace = true;
    bench.Frame();
    D3D9StandIn().trace = false;
    int draws = 0;
    for (const std::string& call : D3D9CallTrace())
        if (call.rfind("DrawPrimitive", 0) == 0) ++draws;
    ClearD3D9CallTrace();
    return draws;
}

void RunFrames(benchmark::State& state, Renderer renderer, View view) {
    PlayBench bench(renderer);
    if (!bench.Started()) {
        state.SkipWithError("the engine or the play scene's world did not start");
        return;
    }
    SetView(bench.State(), view);
    if (renderer == Renderer::kDevice) state.counters["draw_calls"] = DrawCallsOfOneFrame(bench);
    for (auto _ : state) {
        if (bench.Frame() != kScenePlay) {
            state.SkipWithError("the play scene ended");
            break;
        }
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SoftwareDay(benchmark::State& state) {
    RunFrames(state, Renderer::kSoftware, View::kDay);
}
void BM_SoftwareNight(benchmark::State& state) {
    RunFrames(state, Renderer::kSoftware, View::kNight);
}
void BM_SoftwareCraftingWindow(benchmark::State& state) {
    RunFrames(state, Renderer::kSoftware, View::kWindow);
}
void BM_DeviceDay(benchmark::State& state) {
    RunFrames(state, Renderer::kDevice, View::kDay);
}
void BM_DeviceNight(benchmark::State& state) {
    RunFrames(state, Renderer::kDevice, View::kNight);
}
void BM_DeviceCraftingWindow(benchmark::State& state) {
    RunFrames(state, Renderer::kDevice, View::kWindow);
}
BENCHMARK(BM_SoftwareDay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoftwareNight)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoftwareCraftingWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeviceDay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeviceNight)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeviceCraftingWindow)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
