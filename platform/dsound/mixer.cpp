/*
 * Mixes the playing voices into the host's audio output. The host calls Callback, and Render takes
 * the mixer lock and splits the request into chunks of at most kChunkFrames frames. RenderChunk
 * clears the 32-bit stereo accumulator, lets MixVoice add each linked voice and unlinks those that
 * ended, then clamps the sums into 16-bit samples in the device's channel count. Voices step
 * through their samples in 32.32 fixed point with linear interpolation. Link and Unlink change the
 * same list, so they need the same lock.
 */
#include "platform/dsound/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dsmix {
namespace {

// One sample as a signed 16-bit value: 8-bit samples are unsigned around 128, wider ones
// keep their top 16 bits.
template <int Bits>
inline int SampleAt(const std::uint8_t* p) {
    if constexpr (Bits == 8) {
        return (static_cast<int>(p[0]) - 128) * 256;
    } else {
        // For 24 bits top is 1 and for 32 bits it is 2, so the two highest little-endian bytes are
        // read; for 16 bits it is 0.
        constexpr int top = Bits / 8 - 2;
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[top] | (p[top + 1] << 8)));
    }
}

// Linear interpolation with a 15-bit fraction: the product stays inside 32 bits.
inline int Between(int a, int b, int fraction) {
    // Example: a = 0, b = 1000 and a half step (fraction 16384) give (1000 * 16384) >> 15 = 500.
    return a + (((b - a) * fraction) >> 15);
}

template <int Bits, int Channels>
bool MixFrames(Voice& v, std::int32_t* acc, int frames) {
    constexpr int kSampleBytes = Bits / 8;
    constexpr int kFrameBytes = kSampleBytes * Channels;
    // A position at or past end lies beyond the last frame.
    const std::uint64_t end = std::uint64_t{v.frames} << 32;
    const std::uint32_t last = v.frames - 1;
    const std::uint8_t* data = v.samples;
    const std::uint64_t step = v.step;
    const std::int32_t gainLeft = v.gainLeft;
    const std::int32_t gainRight = v.gainRight;
    const bool looping = v.looping;
    std::uint64_t pos = v.position;
    for (int i = 0; i < frames; ++i) {
        if (pos >= end) {
            if (!looping) {
                v.position = 0;
                return false;
            }
            // The modulo folds any number of laps, so even a step longer than the buffer lands
            // inside it.
            pos %= end;
        }
        const std::uint32_t index = static_cast<std::uint32_t>(pos >> 32);
        // At the last frame, a looping voice leans toward frame 0 and a one-shot voice holds the
        // last frame.
        const std::uint32_t following = index < last ? index + 1 : (looping ? 0 : last);
        // The top 15 of the 32 fraction bits match the 15-bit fraction that Between expects.
        const int fraction = static_cast<int>((pos >> 17) & 0x7FFF);
        const std::uint8_t* a = data + std::size_t{index} * kFrameBytes;
        const std::uint8_t* b = data + std::size_t{following} * kFrameBytes;
        const int left = Between(SampleAt<Bits>(a), SampleAt<Bits>(b), fraction);
        int right = left;
        if constexpr (Channels == 2) {
            right = Between(SampleAt<Bits>(a + kSampleBytes), SampleAt<Bits>(b + kSampleBytes),
                            fraction);
        }
        // With 16.16 gains, 65536 keeps the sample as it is and 32768 halves it.
        acc[2 * i] += (left * gainLeft) >> 16;
        acc[2 * i + 1] += (right * gainRight) >> 16;
        pos += step;
    }
    v.position = pos;
    return true;
}

// Moves a voice on without output: the same end and wrap rules as the mix.
bool Skip(Voice& v, int frames) {
    const std::uint64_t end = std::uint64_t{v.frames} << 32;
    // One product covers the whole run, and the end is checked once, after it.
    std::uint64_t pos = v.position + v.step * static_cast<std::uint64_t>(frames);
    if (pos >= end) {
        if (!v.looping) {
            v.position = 0;
            return false;
        }
        pos %= end;
    }
    v.position = pos;
    return true;
}

template <int Bits>
bool MixChannels(Voice& v, std::int32_t* acc, int frames) {
    return v.channels == 2 ? MixFrames<Bits, 2>(v, acc, frames)
                           : MixFrames<Bits, 1>(v, acc, frames);
}

std::int32_t GainOf(double hundredthsOfDecibel) {
    // DSBVOLUME_MIN and anything below it are silence.
    if (hundredthsOfDecibel <= -10000) return 0;
    // A decibel value is hundredths / 100 and amplitude is 10^(dB / 20), hence / 2000; -600 gives
    // about 0.501, or 32846.
    double linear = std::pow(10.0, hundredthsOfDecibel / 2000.0);
    return static_cast<std::int32_t>(std::lround(linear * kUnityGain));
}

}  // namespace

std::uint64_t StepFor(std::uint32_t sourceRate, int outputRate) {
    // A rate of zero or less falls back to one source frame per output frame.
    if (outputRate <= 0) return std::uint64_t{1} << 32;
    // Example: 22050 played at 44100 gives 2^31, half a frame per output frame.
    return (std::uint64_t{sourceRate} << 32) / static_cast<std::uint64_t>(outputRate);
}

void GainsFor(int volume, int pan, std::int32_t* left, std::int32_t* right) {
    // A pan attenuates the far side only: +10000 silences the left, -10000 the right.
    *left = GainOf(volume - std::max(pan, 0));
    *right = GainOf(volume + std::min(pan, 0));
}

bool MixVoice(Voice& voice, std::int32_t* accumulator, int frames) {
    // Returning false makes RenderChunk unlink an empty voice.
    if (voice.frames == 0 || !voice.samples) return false;
    if (!accumulator) return Skip(voice, frames);
    switch (voice.bits) {
        case 8:
            return MixChannels<8>(voice, accumulator, frames);
        case 16:
            return MixChannels<16>(voice, accumulator, frames);
        case 24:
            return MixChannels<24>(voice, accumulator, frames);
        case 32:
            return MixChannels<32>(voice, accumulator, frames);
        // A voice of any other depth is unlinked at its first mix.
        default:
            return false;
    }
}

Mixer::~Mixer() {
    Close();
}

bool Mixer::Open() {
    if (host_) return false;
    host::Host& current = host::Current();
    host::AudioFormat format;
    // host_ is set only on success, so IsOpen stays false after a failed open.
    if (!current.OpenAudio(&Mixer::Callback, this, &format)) return false;
    host_ = &current;
    format_ = format;
    return true;
}

void Mixer::Close() {
    if (!host_) return;
    host_->CloseAudio();
    host_ = nullptr;
}

std::string Mixer::DeviceName() {
    return host_ ? host_->AudioDeviceName() : "";
}

void Mixer::CatchUp() {
    if (host_) host_->AudioCatchUp();
}

void Mixer::Link(Voice* voice) {
    // A second Link does nothing, and a new voice goes to the head of the list.
    if (voice->playing) return;
    voice->playing = true;
    voice->prev = nullptr;
    voice->next = playing_;
    if (playing_) playing_->prev = voice;
    playing_ = voice;
}

void Mixer::Unlink(Voice* voice) {
    if (!voice->playing) return;
    voice->playing = false;
    if (voice->prev) {
        voice->prev->next = voice->next;
    } else {
        playing_ = voice->next;
    }
    if (voice->next) voice->next->prev = voice->prev;
    voice->prev = voice->next = nullptr;
}

void Mixer::Render(std::int16_t* out, int frames) {
    std::lock_guard lock(mutex_);
    while (frames > 0) {
        // With no output the accumulator is unused, so the whole request can go in one chunk.
        const int chunk = std::min(frames, out ? kChunkFrames : frames);
        RenderChunk(out, chunk);
        if (out) out += static_cast<std::ptrdiff_t>(chunk) * format_.channels;
        frames -= chunk;
    }
}

void Mixer::Callback(void* mixer, std::int16_t* out, int frames) {
    static_cast<Mixer*>(mixer)->Render(out, frames);
}

void Mixer::RenderChunk(std::int16_t* out, int frames) {
    std::int32_t* acc = out ? accumulator_ : nullptr;
    if (acc) std::memset(acc, 0, sizeof(std::int32_t) * 2 * static_cast<std::size_t>(frames));
    for (Voice* voice = playing_; voice;) {
        // next is read first because Unlink clears voice->next.
        Voice* next = voice->next;
        if (!MixVoice(*voice, acc, frames)) Unlink(voice);
        voice = next;
    }
    if (!out) return;
    // Channels past the second get silence, and a mono device gets the average of left and right.
    const bool stereo = format_.channels >= 2;
    for (int i = 0; i < frames; ++i) {
        const std::int32_t left = std::clamp(acc[2 * i], -32768, 32767);
        const std::int32_t right = std::clamp(acc[2 * i + 1], -32768, 32767);
        if (stereo) {
            out[format_.channels * i] = static_cast<std::int16_t>(left);
            out[format_.channels * i + 1] = static_cast<std::int16_t>(right);
            for (int c = 2; c < format_.channels; ++c)
                out[format_.channels * i + c] = 0;
        } else {
            out[i] = static_cast<std::int16_t>((left + right) / 2);
        }
    }
}

}  // namespace dsmix
