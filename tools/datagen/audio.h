// Sounds made by program: layered oscillators with sweeps and envelopes for the effects,
// written as 16-bit PCM RIFF WAVE; music composed from chord progressions (melody, bass,
// drums) and written as Ogg Vorbis with a loop point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kEffectRate = 22050;
inline constexpr int kMusicRate = 22050;

enum class Wave { Sine, Square, Saw, Triangle, Noise };

// One voice of an effect: a wave whose pitch sweeps exponentially from startHz to endHz,
// with a linear attack and an exponential decay.
struct Layer {
    Wave wave = Wave::Sine;
    double startHz = 440, endHz = 440;
    double at = 0, length = 0.1;         // seconds
    double attack = 0.005, decay = 8.0;  // decay: e-folds per second
    double volume = 0.5;
    double lowpass = 1.0;  // one-pole smoothing 0..1 (1 = none), noise mostly
    double vibratoHz = 0, vibratoDepth = 0;
};

// Mixes the layers into mono samples in -1..1 (soft-limited).
std::vector<float> Render(const std::vector<Layer>& layers, std::uint32_t seed);
// A RIFF WAVE image, mono 16-bit at the effect rate.
std::vector<std::uint8_t> WaveFile(const std::vector<float>& samples);

// A piece of music: interleaved stereo samples and where its loop starts.
struct Music {
    std::vector<float> stereo;
    int loopStartMs = 0;
    int loopStartSample = 0;
};

// The style of one track; everything else follows from it deterministically.
struct TrackStyle {
    int bpm = 110;
    int rootNote = 60;  // MIDI note of the key
    bool minor = false;
    std::vector<int> progression;  // scale degrees 0..6, one chord per bar
    int barsPerSection = 8;
    Wave leadWave = Wave::Square;
    Wave bassWave = Wave::Triangle;
    double drumLevel = 0.6;
    double swing = 0.0;
    std::uint32_t seed = 1;
};

// Where the loop starts: after the two bars of intro.
int LoopStartMs(const TrackStyle& style);
Music Compose(const TrackStyle& style);
// Encodes as Ogg Vorbis (LOOPSTART comment in samples); empty on failure.
std::vector<std::uint8_t> OggVorbisFile(const Music& music, std::uint32_t serial);
