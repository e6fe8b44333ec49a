// The mixer's audio callback: 32 playing voices mixed into 10 ms of 44.1 kHz stereo, beside
// a plain loop that sums the same samples. 10 ms of audio must take under 0.5 ms (5 % of
// one core); the "core_share" counter is the measured time over the 10 ms (0.05 = 5 %).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

#include "platform/dsound/mixer.h"

namespace {

constexpr int kVoices = 32;
constexpr int kFrames = 441;  // 10 ms at 44100 Hz
constexpr int kSourceFrames = 44100;

struct Voices {
    std::vector<std::vector<std::int16_t>> samples;
    std::vector<dsmix::Voice> voices;

    Voices() : samples(kVoices), voices(kVoices) {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> value(-8000, 8000);
        for (int v = 0; v < kVoices; ++v) {
            samples[v].resize(kSourceFrames * 2);
            for (std::int16_t& s : samples[v])
                s = static_cast<std::int16_t>(value(random));
            dsmix::Voice& voice = voices[v];
            voice.samples = reinterpret_cast<const std::uint8_t*>(samples[v].data());
            voice.frames = kSourceFrames;
            voice.channels = 2;
            voice.bits = 16;
            voice.step = dsmix::StepFor(44100, 44100);
            voice.looping = true;
            dsmix::GainsFor(-600, (v % 5 - 2) * 1000, &voice.gainLeft, &voice.gainRight);
        }
    }
};

void SetCoreShare(benchmark::State& state) {
    // Seconds per iteration over the 10 ms of audio each iteration produces.
    state.counters["core_share"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 0.010,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void MixerCallback(benchmark::State& state) {
    Voices set;
    dsmix::Mixer mixer;
    {
        std::lock_guard lock(mixer.Mutex());
        for (dsmix::Voice& voice : set.voices)
            mixer.Link(&voice);
    }
    std::vector<std::int16_t> out(kFrames * 2);
    for (auto _ : state) {
        dsmix::Mixer::Callback(&mixer, out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kVoices);
    SetCoreShare(state);
}
BENCHMARK(MixerCallback);

// The floor: the same samples summed straight, without resampling, gains or positions.
void PlainSum(benchmark::State& state) {
    Voices set;
    std::vector<std::int32_t> sum(kFrames * 2);
    std::vector<std::int16_t> out(kFrames * 2);
    int offset = 0;
    for (auto _ : state) {
        std::fill(sum.begin(), sum.end(), 0);
        for (const std::vector<std::int16_t>& source : set.samples) {
            const std::int16_t* s = source.data() + offset * 2;
            for (int i = 0; i < kFrames * 2; ++i)
                sum[i] += s[i];
        }
        for (int i = 0; i < kFrames * 2; ++i)
            out[i] = static_cast<std::int16_t>(std::clamp(sum[i], -32768, 32767));
        offset = (offset + kFrames) % (kSourceFrames - kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kVoices);
    SetCoreShare(state);
}
BENCHMARK(PlainSum);

}  // namespace

BENCHMARK_MAIN();
