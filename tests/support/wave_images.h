// RIFF WAVE images made in memory, for the sound tests and benchmarks: chunks, PCM and
// compressed formats, and ADPCM data of random codes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "platform/acm/acm_codecs.h"

using Bytes = std::vector<std::uint8_t>;

inline void PutLe(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void PutId(Bytes& out, const char* id) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(id[i]));
}

inline void PutChunk(Bytes& out, const char* id, const Bytes& body) {
    PutId(out, id);
    PutLe(out, static_cast<std::uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1) out.push_back(0);
}

// RIFF WAVE around the chunks given.
inline Bytes Riff(const Bytes& chunks) {
    Bytes out;
    PutId(out, "RIFF");
    PutLe(out, static_cast<std::uint32_t>(chunks.size() + 4), 4);
    PutId(out, "WAVE");
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

inline Bytes Le16s(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values)
        PutLe(out, static_cast<std::uint16_t>(v), 2);
    return out;
}

// A "fmt " body of a compressed format: the 18-byte head and its extra bytes. The average
// bytes per second are rate x block align unless given.
inline Bytes CodecFormat(int tag, int channels, int rate, int blockAlign, int bits,
                         const Bytes& extra, long long average = -1) {
    if (average < 0) average = static_cast<long long>(rate) * blockAlign;
    Bytes body;
    PutLe(body, static_cast<std::uint32_t>(tag), 2);
    PutLe(body, static_cast<std::uint32_t>(channels), 2);
    PutLe(body, static_cast<std::uint32_t>(rate), 4);
    PutLe(body, static_cast<std::uint32_t>(average), 4);
    PutLe(body, static_cast<std::uint32_t>(blockAlign), 2);
    PutLe(body, static_cast<std::uint32_t>(bits), 2);
    PutLe(body, static_cast<std::uint32_t>(extra.size()), 2);
    body.insert(body.end(), extra.begin(), extra.end());
    return body;
}

inline Bytes CompressedWave(const Bytes& format, const Bytes& data) {
    Bytes chunks;
    PutChunk(chunks, "fmt ", format);
    PutChunk(chunks, "data", data);
    return Riff(chunks);
}

// IMA ADPCM (tag 0x11) or MS ADPCM (tag 2, with the standard pairs in its format) at 44.1 kHz:
// `blocks` blocks of `blockAlign` bytes of random codes, which decode whatever they are.
inline Bytes RandomAdpcmWave(int tag, int channels, int blockAlign, int blocks) {
    Bytes extra;
    if (tag == 0x11) {
        PutLe(extra, static_cast<std::uint32_t>(SamplesPerImaBlock(blockAlign, channels)), 2);
    } else {
        PutLe(extra, static_cast<std::uint32_t>(SamplesPerMsAdpcmBlock(blockAlign, channels)), 2);
        PutLe(extra, 7, 2);
        for (const auto& pair : kMsAdpcmStandardCoefficients) {
            PutLe(extra, static_cast<std::uint16_t>(pair[0]), 2);
            PutLe(extra, static_cast<std::uint16_t>(pair[1]), 2);
        }
    }
    std::mt19937 random(static_cast<unsigned>(tag * 1000 + blockAlign));
    Bytes data(static_cast<std::size_t>(blocks) * blockAlign);
    for (std::uint8_t& b : data)
        b = static_cast<std::uint8_t>(random());
    return CompressedWave(CodecFormat(tag, channels, 44100, blockAlign, 4, extra), data);
}
