// Shared by the sound conversion fuzz targets: one conversion over the input in memory,
// driven through its whole-sound conversion, seeks and reads, then closed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/memory.h"
#include "engine/files/stream.h"
#include "engine/sound/conversion.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_state.h"

// Enough PCM to reach every path without spending the run on one long sound.
constexpr int kFuzzPcmLimit = 1 << 22;

inline void ExerciseConversion(SoundConversion* c, const std::uint8_t* data, std::size_t size) {
    WAVEFORMATEX format;
    GetConversionFormat(c, &format);
    if (!IsUsablePcmFormat(format)) __builtin_trap();  // an accepted format is usable
    const int total = GetConvertedSize(c);
    if (total < 0) __builtin_trap();
    if (total <= kFuzzPcmLimit) {
        std::uint8_t* pcm = nullptr;
        int bytes = 0;
        if (ConvertWholeToPcm(c, &format, &pcm, &bytes) == 0) {
            if (bytes < 0 || bytes > total) __builtin_trap();
            volatile std::uint8_t sink = 0;
            for (int i = 0; i < bytes; i += 97)
                sink = sink + pcm[i];
            MemFree(pcm);
        }
    }
    // Seeks to samples taken from the input, each followed by a short read.
    static std::uint8_t buffer[4096];
    for (std::size_t i = 0; i + 4 <= size && i < 64; i += 16) {
        int sample = static_cast<int>((data[i] | data[i + 1] << 8 | data[i + 2] << 16) % 0x100000);
        SeekConversion(c, sample);
        int got = ReadConvertedPcm(c, buffer, static_cast<int>(sizeof buffer));
        if (got < 0 || got > static_cast<int>(sizeof buffer)) __builtin_trap();
    }
}

// loopCacheTarget: the loop cache target set after the open (0 none). True when the
// conversion opened the input.
inline bool FuzzConversion(const std::uint8_t* data, std::size_t size, int decoderMask,
                           int loopCacheTarget = 0) {
    const std::int32_t blocks = AllocatedBlocks();
    gSound.oggSampleBytes = 2;
    SetSoundDecoderMask(decoderMask);
    MemoryReader* reader = OpenMemoryReader(data, static_cast<int>(size));
    if (!reader) return false;
    StreamDescription stream{*GetMemoryReaderStreamFunctions(), ToStreamHandle(reader)};
    SoundConversion conversion{};
    const bool opened = OpenSoundConversion(&stream, &conversion) == 0;
    if (opened) {
        conversion.loopCacheTarget = loopCacheTarget;
        ExerciseConversion(&conversion, data, size);
        CloseSoundConversion(&conversion);
    } else if (conversion.opened || conversion.blockBuffer) {
        __builtin_trap();  // a refusal keeps nothing
    }
    CloseMemoryReader(ToStreamHandle(reader));
    if (AllocatedBlocks() != blocks) __builtin_trap();
    return opened;
}
