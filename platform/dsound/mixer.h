// The software mixer under the DirectSound stand-in: every playing secondary buffer is a
// voice, resampled to the device's rate, scaled by its volume and pan, summed in 32 bits and
// clamped to 16-bit stereo frames for the host's audio output.
//
// Lock order: the engine's sound lock, then the mixer lock; the host's audio thread takes
// only the mixer lock, never allocates, and voices are linked through nodes embedded in
// their buffers, so starting and stopping a voice allocates nothing either.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/host/host.h"

namespace dsmix {

// Gains are 16.16 fixed point (65536 = full level).
inline constexpr std::int32_t kUnityGain = 65536;

struct Voice {
    const std::uint8_t* samples = nullptr;
    std::uint32_t frames = 0;
    int channels = 1;
    int bits = 16;
    std::uint64_t position = 0;  // 32.32 frames into the samples
    std::uint64_t step = 0;      // 32.32 frames per output frame
    std::int32_t gainLeft = kUnityGain;
    std::int32_t gainRight = kUnityGain;
    bool looping = false;
    bool playing = false;  // linked into the mixer's playing list
    Voice* prev = nullptr;
    Voice* next = nullptr;
};

// The 32.32 step that plays `sourceRate` frames per second at `outputRate`.
std::uint64_t StepFor(std::uint32_t sourceRate, int outputRate);
// Linear left and right gains of a volume and pan in hundredths of a decibel.
void GainsFor(int volume, int pan, std::int32_t* left, std::int32_t* right);

// Adds `frames` output frames of the voice into the stereo accumulator and moves it on;
// false when a one-shot voice reached its end (its position is then 0). A null
// accumulator only moves the voice on.
bool MixVoice(Voice& voice, std::int32_t* accumulator, int frames);

class Mixer {
public:
    // A mixer not yet on a device renders at 44100 Hz when driven by hand (benchmarks).
    Mixer() = default;
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;
    ~Mixer();

    // Opens the current host's audio device; false when the machine has none.
    bool Open();
    void Close();
    bool IsOpen() const { return host_ != nullptr; }
    int OutputRate() const { return format_.rate; }
    std::string DeviceName();

    // Lets a headless device render what its clock has passed. Call without the lock.
    void CatchUp();

    std::mutex& Mutex() { return mutex_; }
    // Under the lock: a voice starts or stops taking part in the mix.
    void Link(Voice* voice);
    void Unlink(Voice* voice);

    // Mixes `frames` frames of the device's format into `out` (null: only moves the voices
    // on); takes the lock. This is the audio callback's whole work.
    void Render(std::int16_t* out, int frames);
    static void Callback(void* mixer, std::int16_t* out, int frames);

private:
    static constexpr int kChunkFrames = 512;
    void RenderChunk(std::int16_t* out, int frames);

    host::Host* host_ = nullptr;
    host::AudioFormat format_{};
    std::mutex mutex_;
    Voice* playing_ = nullptr;
    std::int32_t accumulator_[kChunkFrames * 2] = {};
};

}  // namespace dsmix
