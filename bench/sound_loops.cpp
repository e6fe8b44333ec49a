// Short loops of compressed stream sounds: a one-second sound (MP3 at 128 kbit/s, alone and in
// a WAVE file, IMA ADPCM, MS ADPCM, all 44.1 kHz stereo) that loops over its last 1, 3, 100 or
// 1152 frames, played on the headless host's virtual clock. Each iteration moves the clock on
// by 10 ms and times the refill that follows; the "refill_over_sound" counter is the refill
// time over the sound time it covered (goal: at most 0.1 for every row).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "engine/core/system_state.h"
#include "engine/sound/sound.h"
#include "platform/host/headless.h"
#include "platform/win32/module.h"
#include "platform/win32/win32.h"
#include "tests/support/mp3_fixtures.h"
#include "tests/support/wave_images.h"

namespace {

constexpr int kRate = 44100;
constexpr int kFrames = kRate;  // one second
constexpr int kStepMilliseconds = 10;
constexpr int kBlockAlign = 2048;

// A stereo ADPCM wave of random codes, at least kFrames long.
Bytes AdpcmWave(int tag, int framesPerBlock) {
    return RandomAdpcmWave(tag, 2, kBlockAlign, (kFrames + framesPerBlock - 1) / framesPerBlock);
}

// By format: 0 MP3 (with the encoder's information frame), 1 IMA ADPCM, 2 MS ADPCM, 3 MP3
// frames (without one) in a WAVE file.
Bytes SoundOf(int format) {
    switch (format) {
        case 0:
            return EncodeMp3(2, kRate, 128, SineSamples(2, kRate, kFrames, 440.0), true);
        case 1:
            return AdpcmWave(0x11, SamplesPerImaBlock(kBlockAlign, 2));
        case 2:
            return AdpcmWave(2, SamplesPerMsAdpcmBlock(kBlockAlign, 2));
        default:
            return Mp3Wave(EncodeMp3(2, kRate, 128, SineSamples(2, kRate, kFrames, 440.0)), 2,
                           kRate, 128);
    }
}

// The sound system started on a headless host of one processor (no refill thread: the
// benchmark refills), put back when it ends.
class HeadlessSound {
public:
    HeadlessSound() {
        previousHost_ = host::Install(std::make_unique<host::HeadlessHost>());
        gSystemState = SystemState{};
        ResetStandInModules();
        std::snprintf(gSystemState.settings.logFolder, sizeof gSystemState.settings.logFolder,
                      "/tmp");
        std::snprintf(gSystemState.settings.logFileName, sizeof gSystemState.settings.logFileName,
                      "bench_sound_loops.log");
        gSystemState.report.processorCount = 1;
        // DirectSound is made through COM, as the engine's start-up loads it.
        Ole32Entries& ole32 = gSystemState.libraries.ole32;
        ole32.module = LoadLibraryA("ole32.dll");
        ole32.CoCreateInstance = GetProcAddress(ole32.module, "CoCreateInstance");
        started_ = InitSound() == 0;
    }
    ~HeadlessSound() {
        EndSound();
        FreeLibrary(gSystemState.libraries.ole32.module);
        gSystemState = SystemState{};
        host::Install(std::move(previousHost_));
    }
    bool Started() const { return started_; }

private:
    std::unique_ptr<host::Host> previousHost_;
    bool started_ = false;
};

// A monotonic clock in seconds (<chrono> does not build with the program's execution
// character set).
double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Moves the virtual clock on and refills, untimed.
void Run(int milliseconds) {
    for (int t = 0; t < milliseconds; t += kStepMilliseconds) {
        Sleep(kStepMilliseconds);
        RefillAllStreamSounds();
    }
}

void LoopRefill(benchmark::State& state) {
    HeadlessSound sound;
    const Bytes image = SoundOf(static_cast<int>(state.range(0)));
    SetSoundCreateType(2);
    const int handle = LoadSoundFromImage(image.data(), static_cast<int>(image.size()), 1, -1);
    SetSoundCreateType(0);
    const int length = GetSoundLengthSamples(handle);
    if (!sound.Started() || handle == -1 || length < kFrames - 2048 ||
        SetSoundLoopSample(length - static_cast<int>(state.range(1)), handle) != 0 ||
        PlaySoundHandle(handle, 3, 1) != 0) {
        state.SkipWithError("the looping stream could not be started");
        return;
    }
    // Past the end of the sound and the first jumps back.
    Run(500);
    double spent = 0;
    for (auto _ : state) {
        Sleep(kStepMilliseconds);
        const double start = Now();
        RefillAllStreamSounds();
        const double took = Now() - start;
        state.SetIterationTime(took);
        spent += took;
    }
    state.counters["refill_over_sound"] =
        spent / (static_cast<double>(state.iterations()) * kStepMilliseconds / 1000);
    DeleteSoundHandle(handle);
}
BENCHMARK(LoopRefill)
    ->ArgNames({"format", "loop"})
    ->ArgsProduct({{0, 1, 2, 3}, {1, 3, 100, 1152}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
