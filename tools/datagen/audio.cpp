/*
 * Synthesizes sound effects and looping music and packs them into file images. Render mixes each
 * Layer through AddVoice into one mono buffer, soft-limits it, and WaveFile wraps the samples as
 * 16-bit PCM. Compose builds a two-bar intro followed by two melody sections of stereo from a
 * TrackStyle. One Dice seeded by the style drives every random choice and every noise sample, so
 * the order of the add calls fixes the result. Voices that run past the end are mixed a second
 * time from the loop start. OggVorbisFile encodes the stereo with libvorbis and libogg and tags
 * the loop sample.
 */
#include "tools/datagen/audio.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTau = 2.0 * std::numbers::pi;

// A small deterministic generator for noise and composition choices.
class Dice {
public:
    // An xorshift state of zero stays zero, so the seed is multiplied and offset rather than used
    // as is; a seed of 0 starts at 12345.
    explicit Dice(std::uint32_t seed) : state_(seed * 2654435761u + 12345u) {}
    // One xorshift step with shifts 13, 17 and 5. Each call advances the shared state, so every
    // draw changes all later values.
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // The top 24 bits divided by 2^24 give a value in [0, 1) in steps of 2^-24.
    double Unit() { return (Next() >> 8) / 16777216.0; }
    // n must be positive; the result is in 0..n-1.
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }

private:
    std::uint32_t state_;
};

// Only the fractional part of phase matters, so callers can keep adding to it. Square and saw peak
// at ±0.7, while sine and triangle reach ±1. Noise ignores the phase and takes one Dice value per
// sample.
double WaveValue(Wave wave, double phase, Dice* dice) {
    double p = phase - std::floor(phase);
    switch (wave) {
        case Wave::Sine:
            return std::sin(kTau * p);
        case Wave::Square:
            return p < 0.5 ? 0.7 : -0.7;
        case Wave::Saw:
            return (2.0 * p - 1.0) * 0.7;
        case Wave::Triangle:
            // Rises from -1 at p 0 to 1 at p 0.5, then falls back to -1; p 0.25 gives 0.
            return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
        case Wave::Noise:
            return dice->Unit() * 2.0 - 1.0;
    }
    return 0;
}

// Adds one voice into an interleaved buffer of the given channel count: channel c gets the
// voice times gains[c]. Samples before firstFrame are skipped (used for wrapped tails).
void AddVoice(std::vector<float>* out, int channels, int rate, const Layer& layer,
              const double* gains, Dice* dice, std::size_t firstFrame = 0) {
    // Start and length are converted from seconds to frames: at 0.5 s and 22050 Hz the voice
    // starts at frame 11025.
    long start = std::lround(layer.at * rate);
    long count = std::lround(layer.length * rate);
    std::size_t frames = out->size() / channels;
    double phase = 0, smooth = 0;
    // Pitch and decay advance by a constant factor per sample.
    double hz = layer.startHz;
    // Per-sample ratio that brings hz from startHz to endHz over count samples. A kick of 140 to
    // 45 Hz over 0.18 s (3969 samples) multiplies by (45/140)^(1/3969) each step. The max keeps a
    // zero length from dividing by zero.
    double hzStep = std::pow(layer.endHz / layer.startHz, 1.0 / std::max(count, 1L));
    // decay is in e-folds per second, so each sample scales the envelope by e^(-decay/rate); decay
    // 8 halves it in about 0.087 s.
    double decayStep = std::exp(-layer.decay / rate);
    double env = 1.0;
    long attackSamples = std::lround(layer.attack * rate);
    for (long i = 0; i < count; ++i, hz *= hzStep) {
        long frame = start + i;
        // Stops once the voice passes the end of the buffer. Negative frames count as 0 here and
        // are skipped below, so a voice that starts before the buffer still runs.
        if (static_cast<std::size_t>(std::max(frame, 0L)) >= frames) break;
        double step = hz;
        // Vibrato scales the frequency by 1 ± depth: depth 0.006 swings a 440 Hz note by about 2.6
        // Hz.
        if (layer.vibratoDepth > 0)
            step *= 1.0 + layer.vibratoDepth * std::sin(kTau * layer.vibratoHz * i / rate);
        phase += step / rate;
        double v = WaveValue(layer.wave, phase, dice);
        // One-pole lowpass: 1 passes v straight through, and smaller values move smooth only part
        // of the way toward v.
        smooth += (v - smooth) * layer.lowpass;
        // A linear ramp from 0 to 1 over the attack, then the decaying envelope starting at 1.
        // With zero attack samples the ramp branch is never taken, so there is no division by
        // zero.
        double level = i < attackSamples ? static_cast<double>(i) / attackSamples : env;
        if (i >= attackSamples) env *= decayStep;
        // Skipped frames have already advanced the phase, filter, envelope and noise draws above.
        // A wrapped copy therefore resumes at firstFrame in the same state it would have reached
        // there.
        if (frame < 0 || static_cast<std::size_t>(frame) < firstFrame) continue;
        // A short fade at the very end keeps the cut silent.
        double tail = std::min(1.0, (count - i) / (0.004 * rate));
        // The tail fades over the last 4 ms, about 88 samples at 22050 Hz; the final sample (count
        // - i = 1) gets about 1/88 of full level.
        double value = smooth * level * tail * layer.volume;
        // The buffer is interleaved: frame f of channel c is element f * channels + c, and voices
        // add into it rather than replace.
        for (int c = 0; c < channels; ++c)
            (*out)[static_cast<std::size_t>(frame) * channels + c] +=
                static_cast<float>(value * gains[c]);
    }
}

// Writes the low bytes of v, least significant first, as RIFF requires.
void PutLe(std::vector<std::uint8_t>* out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// tanh keeps every sample strictly inside -1..1; a summed value of 2 becomes tanh(2.2) ≈ 0.976.
void SoftLimit(std::vector<float>* samples) {
    for (float& s : *samples)
        s = static_cast<float>(std::tanh(s * 1.1));
}

double NoteHz(int note) {
    // Equal temperament around MIDI note 69 at 440 Hz: note 60 gives 440·2^(-9/12) ≈ 261.6 Hz.
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Semitone offsets of the seven scale degrees from the root.
constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};

// The MIDI note of scale degree d (any integer, octaves wrap) in the style's key.
int DegreeNote(const TrackStyle& style, int degree) {
    const int* scale = style.minor ? kMinor : kMajor;
    // Floor division by 7 for negative degrees: degree -1 gives octave -1 and step 6, the seventh
    // degree an octave down. Degree 9 gives octave 1 and step 2.
    int octave = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
    int step = degree - octave * 7;
    return style.rootNote + octave * 12 + scale[step];
}

struct Note {
    double at, length;
    int note;
    double volume;
};

// Melody of one section: rhythm cells over the chord of each bar, mostly chord tones with
// passing steps, ending each phrase on the chord root.
std::vector<Note> Melody(const TrackStyle& style, Dice* dice, double beat, double start) {
    // Rhythm cells in beats; each one sums to 4, so one cell fills a bar.
    static const std::vector<std::vector<double>> kRhythms = {
        {1, 1, 1, 1},     {1.5, 0.5, 1, 1},           {0.5, 0.5, 1, 2}, {2, 1, 1},
        {1, 0.5, 0.5, 2}, {0.5, 0.5, 0.5, 0.5, 1, 1}, {3, 1},           {1, 1, 2}};
    std::vector<Note> notes;
    // Degrees carry +7 so the melody sits an octave above the root. Every use of progression takes
    // a modulo by its size, so it must not be empty.
    int previous = 7 + style.progression[0];
    for (int bar = 0; bar < style.barsPerSection; ++bar) {
        int chord = style.progression[bar % style.progression.size()];
        const auto& rhythm = kRhythms[dice->Below(static_cast<int>(kRhythms.size()))];
        double t = start + bar * 4 * beat;
        bool lastBar = bar == style.barsPerSection - 1;
        for (std::size_t k = 0; k < rhythm.size(); ++k) {
            int degree;
            // The last note of the last bar lands on the chord root an octave up, closing the
            // phrase.
            if (lastBar && k + 1 == rhythm.size()) {
                degree = 7 + chord;
            } else if (k == 0 || dice->Below(3) > 0) {
                // A chord tone near the previous note.
                int options[3] = {chord, chord + 2, chord + 4};
                // Starts from a random chord tone in the middle octave. Each tone is then tried in
                // three octaves (0, 7, 14 degrees), and a closer one replaces best only on a coin
                // toss, which keeps the leaps varied.
                int best = 7 + options[dice->Below(3)];
                for (int o = 0; o < 3; ++o)
                    for (int oct = 0; oct <= 14; oct += 7)
                        if (std::abs(options[o] + oct - previous) < std::abs(best - previous) &&
                            dice->Below(2))
                            best = options[o] + oct;
                degree = best;
            } else {
                // A passing step one degree up or down from the previous note.
                degree = previous + (dice->Below(2) ? 1 : -1);
            }
            // With C major on root 60, degree 4 is MIDI 67 and degree 15 is MIDI 86, so the melody
            // stays within that range.
            degree = std::clamp(degree, 4, 15);
            // The first note of a cell always sounds. Later notes are dropped about one time in
            // nine but still move previous and t, so the rhythm keeps its place. The 0.9 factor
            // leaves a short gap between notes.
            if (!(k > 0 && dice->Below(9) == 0))  // an occasional rest
                notes.push_back({t, rhythm[k] * beat * 0.9, DegreeNote(style, degree), 0.22});
            previous = degree;
            t += rhythm[k] * beat;
        }
    }
    return notes;
}

}  // namespace

std::vector<float> Render(const std::vector<Layer>& layers, std::uint32_t seed) {
    double end = 0;
    for (const Layer& l : layers)
        end = std::max(end, l.at + l.length);
    // One sample past the end of the latest layer; an empty list yields a single silent sample.
    std::vector<float> out(static_cast<std::size_t>(end * kEffectRate) + 1, 0.0f);
    Dice dice(seed);
    const double gain[1] = {1.0};
    // All layers draw from one Dice, so the order of the layers changes the noise.
    for (const Layer& l : layers)
        AddVoice(&out, 1, kEffectRate, l, gain, &dice);
    SoftLimit(&out);
    return out;
}

std::vector<std::uint8_t> WaveFile(const std::vector<float>& samples) {
    std::uint32_t data = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> out{'R', 'I', 'F', 'F'};
    // The RIFF size counts everything after its own field: the 36 header bytes that follow plus
    // the data.
    PutLe(&out, 36 + data, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(&out, 16, 4);
    PutLe(&out, 1, 2);  // PCM
    PutLe(&out, 1, 2);  // mono
    PutLe(&out, kEffectRate, 4);
    // Byte rate is rate × 2 and block align is 2 for one 16-bit channel.
    PutLe(&out, kEffectRate * 2, 4);
    PutLe(&out, 2, 2);
    PutLe(&out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLe(&out, data, 4);
    for (float s : samples) {
        // Clamping before scaling makes out-of-range samples saturate. The signed value is stored
        // as 16-bit two's complement, so -1.0 becomes 0x8001.
        int v = static_cast<int>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
        PutLe(&out, static_cast<std::uint32_t>(static_cast<std::uint16_t>(v)), 2);
    }
    return out;
}

int LoopStartMs(const TrackStyle& style) {
    // Two intro bars of four beats: at 110 bpm, 8 × 60000 / 110 ≈ 4364 ms.
    return static_cast<int>(std::lround(2 * 4 * 60000.0 / style.bpm));
}

Music Compose(const TrackStyle& style) {
    Dice dice(style.seed);
    double beat = 60.0 / style.bpm;
    double bar = 4 * beat;
    int introBars = 2;
    int loopBars = 2 * style.barsPerSection;
    double total = (introBars + loopBars) * bar;
    std::size_t frames = static_cast<std::size_t>(total * kMusicRate);
    std::vector<float> mix(frames * 2, 0.0f);
    // The loop starts after the intro. The frame count truncates while loopFrame rounds.
    std::size_t loopFrame = static_cast<std::size_t>(std::lround(introBars * bar * kMusicRate));
    auto add = [&](const Layer& layer, double pan) {
        const double gains[2] = {1.0 - pan, pan};
        // The left gain is 1 - pan and the right gain is pan, so pan 0.35 leans left.
        AddVoice(&mix, 2, kMusicRate, layer, gains, &dice);
        // A voice that runs past the end continues at the loop start, so the loop joins.
        if (layer.at + layer.length > total) {
            Layer wrapped = layer;
            // Shifts the voice back by the loop length so its overrun falls just after the loop
            // start. Because AddVoice skips frames before loopFrame, only the part past the end is
            // heard again.
            wrapped.at = introBars * bar - (total - layer.at);
            AddVoice(&mix, 2, kMusicRate, wrapped, gains, &dice, loopFrame);
        }
    };
    // Chords: a soft pad over every bar (the intro too).
    for (int b = 0; b < introBars + loopBars; ++b) {
        int chord = style.progression[b % style.progression.size()];
        for (int tone = 0; tone < 3; ++tone) {
            // Fields follow Layer's order: 0.08 s attack, decay 0.7, volume 0.05, no lowpass and a
            // 4.5 Hz vibrato of depth 0.004. The pitch is set below.
            Layer pad{Wave::Triangle, 0, 0, b * bar, bar, 0.08, 0.7, 0.05, 1.0, 4.5, 0.004};
            // The triad is chord, chord + 2 and chord + 4, one octave down. The middle tone leans
            // left and the outer tones lean right.
            pad.startHz = pad.endHz = NoteHz(DegreeNote(style, chord + 2 * tone) - 12);
            add(pad, tone == 1 ? 0.35 : 0.65);
        }
        // Bass: root on the beats, a fifth on the offbeat of beat 3.
        for (int q = 0; q < 4; ++q) {
            // In odd bars the third quarter (q 2) plays the fifth; all bass notes sit two octaves
            // below the key.
            int degree = q == 2 && b % 2 ? chord + 4 : chord;
            Layer bass{style.bassWave, 0, 0, b * bar + q * beat, beat * 0.85, 0.005, 3.0, 0.22};
            bass.startHz = bass.endHz = NoteHz(DegreeNote(style, degree) - 24);
            bass.lowpass = 0.3;
            add(bass, 0.5);
        }
        // Drums: kick, snare, closed hats with a little swing.
        for (int e = 0; e < 8; ++e) {
            // Eighth notes, with the odd ones pushed late by swing × half a beat: swing 0.2 at 110
            // bpm delays them about 55 ms.
            double t = b * bar + e * beat / 2 + (e % 2 ? style.swing * beat / 2 : 0);
            // A 140 to 45 Hz sine drop on eighths 0 and 4, plus eighth 5 in odd bars.
            if (e % 4 == 0 || (e == 5 && b % 2)) {
                add(Layer{Wave::Sine, 140, 45, t, 0.18, 0.002, 18, 0.55 * style.drumLevel}, 0.5);
            }
            // Snare on eighths 2 and 6 from bar 1 on. It is filtered noise plus a short falling
            // triangle, so the first bar has only kick and hats.
            if (e % 4 == 2 && b >= 1) {
                Layer snare{Wave::Noise, 1, 1, t, 0.16, 0.002, 22, 0.3 * style.drumLevel};
                snare.lowpass = 0.55;
                add(snare, 0.45);
                add(Layer{Wave::Triangle, 220, 160, t, 0.08, 0.002, 30, 0.2 * style.drumLevel},
                    0.45);
            }
            Layer hat{Wave::Noise, 1, 1, t, 0.05, 0.001, 70, 0.09 * style.drumLevel};
            add(hat, 0.62);
        }
    }
    // Melody: section A, then section B a little higher and brighter, over the loop.
    for (int section = 0; section < 2; ++section) {
        // Section A starts right after the intro and section B one section later, so together they
        // fill the loop.
        double start = (introBars + section * style.barsPerSection) * bar;
        for (const Note& n : Melody(style, &dice, beat, start)) {
            Layer lead{style.leadWave, 0, 0, n.at, n.length, 0.01, 2.2, n.volume};
            lead.startHz = lead.endHz = NoteHz(n.note);
            lead.vibratoHz = 5.5;
            lead.vibratoDepth = 0.006;
            lead.lowpass = style.leadWave == Wave::Sine ? 1.0 : 0.45;
            add(lead, section ? 0.4 : 0.6);
            // A quiet echo an eighth later on the other side.
            Layer echo = lead;
            // The echo can run past the end and then wraps onto the loop start through add.
            echo.at += beat / 2;
            echo.volume *= 0.3;
            add(echo, section ? 0.7 : 0.3);
        }
    }
    Music music;
    music.stereo.resize(frames * 2);
    for (std::size_t i = 0; i < frames * 2; ++i)
        music.stereo[i] = static_cast<float>(std::tanh(mix[i] * 0.9));
    music.loopStartSample = static_cast<int>(loopFrame);
    music.loopStartMs = LoopStartMs(style);
    return music;
}

// Follows libvorbis's required order: headers, then audio in chunks, then an empty write that
// marks the end, then the remaining packets and pages.
std::vector<std::uint8_t> OggVorbisFile(const Music& music, std::uint32_t serial) {
    std::vector<std::uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    // Two-channel VBR at quality 0.1. If setup fails, the info is released and the result is
    // empty.
    if (vorbis_encode_init_vbr(&info, 2, kMusicRate, 0.1f) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", "Brask");
    vorbis_comment_add_tag(&comment, "LOOPSTART", std::to_string(music.loopStartSample).c_str());
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, static_cast<int>(serial));
    auto take = [&](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Flushing puts the three headers on their own pages before any audio page.
    while (ogg_stream_flush(&stream, &page) != 0)
        take(page);
    std::size_t frames = music.stereo.size() / 2;
    const std::size_t kChunk = 4096;
    for (std::size_t done = 0;; done += kChunk) {
        // n drops to 0 once every frame is written, which also covers empty music.
        std::size_t n = done < frames ? std::min(kChunk, frames - done) : 0;
        if (n == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            // libvorbis takes planar channels, so the interleaved frames are split into left and
            // right.
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (std::size_t i = 0; i < n; ++i) {
                buffer[0][i] = music.stereo[2 * (done + i)];
                buffer[1][i] = music.stereo[2 * (done + i) + 1];
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        }
        // Drains every finished block into packets, and packets into full pages, after each write,
        // including the final empty one.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    take(page);
            }
        }
        // Breaks only after the end-of-stream write has been drained.
        if (n == 0) break;
    }
    // Pushes out the last partial page, which pageout holds back.
    while (ogg_stream_flush(&stream, &page) != 0)
        take(page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}
