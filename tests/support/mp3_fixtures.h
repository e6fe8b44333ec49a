// MP3 data made at test time with the MPEG layer III encoder (also wrapped in a RIFF WAVE
// file), and the reference decode of such data with the MPEG audio library alone (no
// stand-in in between).
#pragma once

#include <lame/lame.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "platform/acm/mpeg_library.h"
#include "tests/support/wave_images.h"

// The encoder makes MPEG-2.5 (sample rates below 16 kHz) at up to 64 kbit/s.
constexpr int kMostEncodedMpeg25Kilobits = 64;

// MPEG-2.5 layer III frames made without the bit reservoir (each holds all its own data),
// relabelled with a higher bit rate and filled to their new length with zeros, which a
// decoder passes over as ancillary data. The padding bit is cleared: the lengths are the
// rate's shorter ones.
inline std::vector<std::uint8_t> RaiseMpeg25BitRate(const std::vector<std::uint8_t>& frames,
                                                    int rate, int kilobits) {
    // The lower sampling frequencies' layer II and III row, by bit-rate index.
    constexpr int kRow[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    const auto index = std::find(std::begin(kRow), std::end(kRow), kilobits) - std::begin(kRow);
    const std::size_t raised = static_cast<std::size_t>(72000 * kilobits / rate);
    std::vector<std::uint8_t> out;
    for (std::size_t at = 0; at + 4 <= frames.size();) {
        const std::uint8_t* header = frames.data() + at;
        const std::size_t length = std::min<std::size_t>(
            72000 * kRow[header[2] >> 4] / rate + ((header[2] >> 1) & 1), frames.size() - at);
        const std::size_t start = out.size();
        out.insert(out.end(), header, header + length);
        out[start + 2] = static_cast<std::uint8_t>((index << 4) | (header[2] & 0x0D));
        out.resize(start + raised, 0);
        at += length;
    }
    return out;
}

// An encoder of interleaved 16-bit samples at the rate, without tags; with `infoFrame`, the
// first frame is the encoder's information frame, which tells a decoder the encoder's delay
// and padding to trim (and holds no sound of its own). Null when none can be made.
inline lame_t NewMp3Encoder(int channels, int rate, bool infoFrame) {
    lame_t lame = lame_init();
    if (!lame) return nullptr;
    lame_set_num_channels(lame, channels);
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_mode(lame, channels == 1 ? MONO : STEREO);
    lame_set_bWriteVbrTag(lame, infoFrame ? 1 : 0);
    lame_set_write_id3tag_automatic(lame, 0);
    lame_set_quality(lame, 7);
    return lame;
}

// The frames the encoder (set up by NewMp3Encoder and its rate settings) makes of the samples,
// its information frame filled in; empty when it cannot. Closes the encoder.
inline std::vector<std::uint8_t> EncodeAndClose(lame_t lame, int channels,
                                                const std::vector<std::int16_t>& samples,
                                                bool infoFrame) {
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return {};
    }
    const int frames = static_cast<int>(samples.size()) / channels;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(frames) * 5 / 4 + 7200 + 16384);
    int n = 0;
    std::vector<std::int16_t> copy(samples);
    if (channels == 2) {
        n = lame_encode_buffer_interleaved(lame, copy.data(), frames, out.data(),
                                           static_cast<int>(out.size()));
    } else {
        n = lame_encode_buffer(lame, copy.data(), copy.data(), frames, out.data(),
                               static_cast<int>(out.size()));
    }
    if (n < 0) n = 0;
    const int flushed = lame_encode_flush(lame, out.data() + n, static_cast<int>(out.size()) - n);
    out.resize(static_cast<std::size_t>(n + (flushed > 0 ? flushed : 0)));
    if (infoFrame) {
        // The encoder left room for the frame at the start; it is filled in now.
        std::vector<std::uint8_t> frame(4096);
        const std::size_t bytes = lame_get_lametag_frame(lame, frame.data(), frame.size());
        if (bytes == 0 || bytes > out.size()) {
            out.clear();
        } else {
            std::copy(frame.begin(), frame.begin() + static_cast<long>(bytes), out.begin());
        }
    }
    lame_close(lame);
    return out;
}

// Interleaved 16-bit samples to MPEG layer III frames at a constant bit rate, without tags,
// with or without the information frame (NewMp3Encoder). Any rate of the standard's tables:
// MPEG-2.5 above what the encoder makes is raised from its highest.
inline std::vector<std::uint8_t> EncodeMp3(int channels, int rate, int kilobits,
                                           const std::vector<std::int16_t>& samples,
                                           bool infoFrame = false) {
    const bool raise = rate < 16000 && kilobits > kMostEncodedMpeg25Kilobits;
    lame_t lame = NewMp3Encoder(channels, rate, infoFrame);
    if (!lame) return {};
    lame_set_brate(lame, raise ? kMostEncodedMpeg25Kilobits : kilobits);
    lame_set_disable_reservoir(lame, raise ? 1 : 0);
    const std::vector<std::uint8_t> out = EncodeAndClose(lame, channels, samples, infoFrame);
    return raise && !out.empty() ? RaiseMpeg25BitRate(out, rate, kilobits) : out;
}

// The same at a variable bit rate of the encoder's quality 0 (best) to 9: each frame takes
// the rate its sound needs.
inline std::vector<std::uint8_t> EncodeVbrMp3(int channels, int rate, int quality,
                                              const std::vector<std::int16_t>& samples,
                                              bool infoFrame = false) {
    lame_t lame = NewMp3Encoder(channels, rate, infoFrame);
    if (!lame) return {};
    lame_set_VBR(lame, vbr_default);
    lame_set_VBR_q(lame, quality);
    return EncodeAndClose(lame, channels, samples, infoFrame);
}

// MPEG layer III frames as the "data" chunk of a RIFF WAVE file whose "fmt " chunk is an
// MPEG layer-3 wave format (tag 0x55) claiming `kilobits` a second on average, with the
// frame length of that rate.
inline Bytes Mp3Wave(const Bytes& frames, int channels, int rate, int kilobits) {
    const int frameBytes = (rate >= 32000 ? 144000 : 72000) * kilobits / rate;
    Bytes extra;
    PutLe(extra, 1, 2);  // id: MPEG
    PutLe(extra, 2, 4);  // flags: padding off
    PutLe(extra, static_cast<std::uint32_t>(frameBytes), 2);
    PutLe(extra, 1, 2);     // frames per block
    PutLe(extra, 1393, 2);  // codec delay
    return CompressedWave(CodecFormat(0x55, channels, rate, 1, 0, extra, kilobits * 1000 / 8),
                          frames);
}

// A sine of the given frequency, amplitude 8000, in every channel.
inline std::vector<std::int16_t> SineSamples(int channels, int rate, int frames, double hertz) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        const double v = 8000.0 * std::sin(2.0 * 3.14159265358979 * hertz * i / rate);
        for (int c = 0; c < channels; ++c)
            samples[i * channels + c] = static_cast<std::int16_t>(v);
    }
    return samples;
}

// The library's own decode of the whole data to interleaved 16-bit bytes (fed at once).
inline std::vector<std::uint8_t> ReferenceMp3Decode(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> pcm;
    mpg123_handle* handle = NewMpegDecoderHandle();
    if (!handle) return pcm;
    mpg123_open_feed(handle);
    mpg123_feed(handle, data.data(), data.size());
    std::uint8_t buffer[8192];
    for (;;) {
        std::size_t done = 0;
        const int result = mpg123_read(handle, buffer, sizeof buffer, &done);
        pcm.insert(pcm.end(), buffer, buffer + done);
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
    }
    mpg123_delete(handle);
    return pcm;
}
