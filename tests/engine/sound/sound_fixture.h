// Sound tests: a started sound system on a fresh headless host (one processor, so no
// refill thread: the test drives the virtual clock and the refills), and small WAVE
// images made in memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/memory.h"
#include "engine/core/system_state.h"
#include "engine/sound/conversion.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_state.h"
#include "platform/win32/win32.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/wave_images.h"

// A "fmt " body of 16 bytes.
inline Bytes FormatBody(int channels, int rate, int bits, int blockAlign = -1,
                        long long average = -1) {
    if (blockAlign < 0) blockAlign = channels * bits / 8;
    if (average < 0) average = blockAlign * rate;
    Bytes body;
    PutLe(body, 1, 2);
    PutLe(body, static_cast<std::uint32_t>(channels), 2);
    PutLe(body, static_cast<std::uint32_t>(rate), 4);
    PutLe(body, static_cast<std::uint32_t>(average), 4);
    PutLe(body, static_cast<std::uint32_t>(blockAlign), 2);
    PutLe(body, static_cast<std::uint32_t>(bits), 2);
    return body;
}

inline Bytes Wav(int channels, int rate, int bits, const Bytes& data) {
    Bytes chunks;
    PutChunk(chunks, "fmt ", FormatBody(channels, rate, bits));
    PutChunk(chunks, "data", data);
    return Riff(chunks);
}

// 16-bit samples as little-endian bytes.
inline Bytes Pcm16(const std::vector<std::int16_t>& samples) {
    Bytes out;
    for (std::int16_t s : samples)
        PutLe(out, static_cast<std::uint16_t>(s), 2);
    return out;
}

// Stereo frames that are all different: the left sample counts up, the right one counts
// the wraps of the left.
inline std::vector<std::int16_t> CountingFrames(int frames) {
    std::vector<std::int16_t> samples;
    for (int i = 0; i < frames; ++i) {
        samples.push_back(static_cast<std::int16_t>(i % 32768 - 16384));
        samples.push_back(static_cast<std::int16_t>(i / 32768 + 1));
    }
    return samples;
}

// A conversion over its own copy of the bytes in memory; closes what it opened.
class OpenedConversion {
public:
    explicit OpenedConversion(Bytes bytes)
        : bytes_(std::move(bytes)),
          reader_(OpenMemoryReader(bytes_.data(), static_cast<int>(bytes_.size()))) {
        StreamDescription stream{*GetMemoryReaderStreamFunctions(), ToStreamHandle(reader_)};
        result_ = OpenSoundConversion(&stream, &conversion_);
    }
    ~OpenedConversion() {
        if (result_ == 0) CloseSoundConversion(&conversion_);
        CloseMemoryReader(ToStreamHandle(reader_));
    }
    int result() const { return result_; }
    SoundConversion* operator->() { return &conversion_; }
    SoundConversion* get() { return &conversion_; }

    Bytes Read(int bytes) {
        Bytes out(static_cast<std::size_t>(bytes));
        int got = ReadConvertedPcm(&conversion_, out.data(), bytes);
        out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return out;
    }
    // Everything delivered from where the conversion stands, read in pieces of `piece` bytes.
    Bytes ReadToTheEnd(int piece) {
        Bytes all;
        for (Bytes got = Read(piece); !got.empty(); got = Read(piece))
            all.insert(all.end(), got.begin(), got.end());
        return all;
    }

private:
    Bytes bytes_;
    MemoryReader* reader_;
    SoundConversion conversion_{};
    int result_ = -1;
};

class SoundFixture : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        gSystemState.report.processorCount = 1;
        LoadOle32();
        ASSERT_EQ(InitSound(), 0);
        host_->ClearCalls();
    }
    void TearDown() override {
        EndSound();
        gSound.createType = 0;
        gSound.decoderMask = 0;
        FreeLibrary(gSystemState.libraries.ole32.module);
        gSystemState.libraries.ole32 = {};
        EngineFixture::TearDown();
    }

    void LoadOle32() {
        Ole32Entries& ole32 = gSystemState.libraries.ole32;
        ole32.module = LoadLibraryA("ole32.dll");
        ole32.CoCreateInstance = GetProcAddress(ole32.module, "CoCreateInstance");
    }

    // Moves the virtual clock on in steps of `step` milliseconds, refilling the streams
    // after each step as the message pump of a one-processor machine does.
    void Run(int milliseconds, int step = 10) {
        for (int t = 0; t < milliseconds; t += step) {
            Sleep(static_cast<DWORD>(step));
            RefillAllStreamSounds();
        }
    }

    int Load(const Bytes& image, int buffers = 1) {
        return LoadSoundFromImage(image.data(), static_cast<int>(image.size()), buffers, -1);
    }
};
