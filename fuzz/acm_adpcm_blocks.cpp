// Arbitrary blocks through the IMA and MS ADPCM block decoders. The first byte picks the
// codec (bit 0: MS ADPCM) and the channel count (bit 1: stereo); the rest is one block,
// which must decode into exactly its frame count without reading past it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/acm/acm_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 8192) return 0;
    const bool ms = data[0] & 1;
    const int channels = (data[0] & 2) ? 2 : 1;
    const int blockBytes = static_cast<int>(size - 1);
    // A copy of exactly the block's size, so that any read beyond it is caught.
    std::vector<std::uint8_t> block(data + 1, data + size);
    const int frames = ms ? SamplesPerMsAdpcmBlock(blockBytes, channels)
                          : SamplesPerImaBlock(blockBytes, channels);
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * channels);
    if (ms) {
        DecodeMsAdpcmBlock(block.data(), blockBytes, channels, kMsAdpcmStandardCoefficients, 7,
                           out.data());
    } else {
        DecodeImaAdpcmBlock(block.data(), blockBytes, channels, out.data());
    }
    return 0;
}
