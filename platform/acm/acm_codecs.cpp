#include "platform/acm/acm_codecs.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/acm/mpeg_library.h"

namespace {

// ---- Shared helpers ----

std::int16_t Clamp16(int value) {
    return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

std::int16_t Le16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}

void Store16(BYTE* out, std::int16_t value) {
    out[0] = static_cast<BYTE>(value & 0xFF);
    out[1] = static_cast<BYTE>((value >> 8) & 0xFF);
}

WAVEFORMATEX Pcm16(int channels, DWORD rate) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = static_cast<WORD>(channels);
    f.nSamplesPerSec = rate;
    f.nBlockAlign = static_cast<WORD>(channels * 2);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.wBitsPerSample = 16;
    return f;
}

// ---- IMA ADPCM ----

constexpr int kImaSteps[] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
static_assert(std::size(kImaSteps) == 89);
constexpr int kImaLastStep = 88;
constexpr int kImaIndexShift[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

struct ImaChannel {
    int predictor;
    int index;

    std::int16_t Next(int code) {
        const int step = kImaSteps[index];
        int diff = step >> 3;
        if (code & 4) diff += step;
        if (code & 2) diff += step >> 1;
        if (code & 1) diff += step >> 2;
        predictor = Clamp16(code & 8 ? predictor - diff : predictor + diff);
        index = std::clamp(index + kImaIndexShift[code & 7], 0, kImaLastStep);
        return static_cast<std::int16_t>(predictor);
    }
};

// ---- MS ADPCM ----

constexpr int kMsAdaption[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                 768, 614, 512, 409, 307, 230, 230, 230};
constexpr int kMsLeastDelta = 16;
constexpr int kMsMostDelta = 0x3FFFFFFF;

struct MsChannel {
    int coefficient1;
    int coefficient2;
    int delta;
    int sample1;
    int sample2;

    // Worked in 64 bits: a file's own coefficients and a delta that keeps growing on
    // large codes would overflow 32. The delta is kept below what the sum can carry.
    std::int16_t Next(int code) {
        const std::int64_t predicted =
            (std::int64_t{sample1} * coefficient1 + std::int64_t{sample2} * coefficient2) / 256;
        const int signedCode = code & 8 ? code - 16 : code;
        const std::int64_t value = predicted + std::int64_t{signedCode} * delta;
        const std::int16_t sample =
            static_cast<std::int16_t>(std::clamp<std::int64_t>(value, -32768, 32767));
        sample2 = sample1;
        sample1 = sample;
        const std::int64_t adapted = std::int64_t{delta} * kMsAdaption[code] / 256;
        delta = static_cast<int>(std::clamp<std::int64_t>(adapted, kMsLeastDelta, kMsMostDelta));
        return sample;
    }
};

// ---- Codecs ----

// Codecs that read whole blocks of a fixed size, each giving a fixed number of frames.
class BlockCodec : public AcmCodec {
public:
    DWORD DestinationBytesFor(DWORD sourceBytes) const override {
        return sourceBytes / blockBytes_ * blockPcmBytes_;
    }
    DWORD SourceBytesFor(DWORD destinationBytes) const override {
        return destinationBytes / blockPcmBytes_ * blockBytes_;
    }
    void Convert(const BYTE* source, DWORD sourceBytes, BYTE* destination, DWORD destinationBytes,
                 DWORD* sourceUsed, DWORD* destinationUsed) override {
        const DWORD blocks = std::min(sourceBytes / blockBytes_, destinationBytes / blockPcmBytes_);
        for (DWORD b = 0; b < blocks; ++b) {
            DecodeBlock(source + b * blockBytes_, destination + b * blockPcmBytes_);
        }
        *sourceUsed = blocks * blockBytes_;
        *destinationUsed = blocks * blockPcmBytes_;
    }

protected:
    virtual void DecodeBlock(const BYTE* block, BYTE* out) = 0;
    DWORD blockBytes_ = 1;
    DWORD blockPcmBytes_ = 1;
};

class PcmCodec : public BlockCodec {
public:
    explicit PcmCodec(const WAVEFORMATEX& source) {
        output_ = source;
        output_.cbSize = 0;
        blockBytes_ = blockPcmBytes_ = source.nBlockAlign;
    }

private:
    void DecodeBlock(const BYTE* block, BYTE* out) override {
        std::memcpy(out, block, blockBytes_);
    }
};

class G711Codec : public BlockCodec {
public:
    G711Codec(const WAVEFORMATEX& source, bool aLaw) : aLaw_(aLaw) {
        output_ = Pcm16(source.nChannels, source.nSamplesPerSec);
        blockBytes_ = source.nChannels;
        blockPcmBytes_ = output_.nBlockAlign;
    }

private:
    void DecodeBlock(const BYTE* block, BYTE* out) override {
        for (DWORD i = 0; i < blockBytes_; ++i) {
            Store16(out + 2 * i, aLaw_ ? DecodeALaw(block[i]) : DecodeMuLaw(block[i]));
        }
    }
    bool aLaw_;
};

// ADPCM: a block of 4-bit codes becomes a fixed number of 16-bit frames.
class AdpcmCodec : public BlockCodec {
public:
    AdpcmCodec(const WAVEFORMATEX& source, int frames) {
        output_ = Pcm16(source.nChannels, source.nSamplesPerSec);
        blockBytes_ = source.nBlockAlign;
        blockPcmBytes_ = static_cast<DWORD>(frames) * output_.nBlockAlign;
        samples_.resize(static_cast<std::size_t>(frames) * source.nChannels);
    }

protected:
    virtual void DecodeSamples(const BYTE* block, std::int16_t* samples) = 0;

private:
    void DecodeBlock(const BYTE* block, BYTE* out) override {
        DecodeSamples(block, samples_.data());
        for (std::size_t i = 0; i < samples_.size(); ++i)
            Store16(out + 2 * i, samples_[i]);
    }
    std::vector<std::int16_t> samples_;
};

class ImaAdpcmCodec : public AdpcmCodec {
public:
    explicit ImaAdpcmCodec(const WAVEFORMATEX& source)
        : AdpcmCodec(source, SamplesPerImaBlock(source.nBlockAlign, source.nChannels)) {}

private:
    void DecodeSamples(const BYTE* block, std::int16_t* samples) override {
        DecodeImaAdpcmBlock(block, static_cast<int>(blockBytes_), output_.nChannels, samples);
    }
};

class MsAdpcmCodec : public AdpcmCodec {
public:
    MsAdpcmCodec(const WAVEFORMATEX& source, std::vector<std::array<std::int16_t, 2>> pairs)
        : AdpcmCodec(source, SamplesPerMsAdpcmBlock(source.nBlockAlign, source.nChannels)),
          pairs_(std::move(pairs)) {}

private:
    void DecodeSamples(const BYTE* block, std::int16_t* samples) override {
        DecodeMsAdpcmBlock(block, static_cast<int>(blockBytes_), output_.nChannels,
                           reinterpret_cast<const std::int16_t(*)[2]>(pairs_.data()),
                           static_cast<int>(pairs_.size()), samples);
    }
    std::vector<std::array<std::int16_t, 2>> pairs_;
};

// Decoder handles of closed MPEG streams, kept for the next ones: a handle costs some 70 KB
// of tables and buffers to build, and a conversion opens several streams (one to learn
// the format, one to measure, main and cache streams, a new one on each jump back). A
// handle here was only ever opened as a feed and is closed, so it starts like a new one.
struct IdleMpegHandles {
    static constexpr std::size_t kMost = 4;
    std::mutex lock;
    std::vector<mpg123_handle*> handles;
};

IdleMpegHandles& Idle() {
    // Left to the process's end: the handles are never freed after the library is gone.
    static auto* idle = new IdleMpegHandles;
    return *idle;
}

mpg123_handle* TakeMpegHandle() {
    {
        IdleMpegHandles& idle = Idle();
        std::lock_guard guard(idle.lock);
        if (!idle.handles.empty()) {
            mpg123_handle* handle = idle.handles.back();
            idle.handles.pop_back();
            return handle;
        }
    }
    return NewMpegDecoderHandle();
}

void GiveBackMpegHandle(mpg123_handle* handle) {
    mpg123_close(handle);
    IdleMpegHandles& idle = Idle();
    std::lock_guard guard(idle.lock);
    if (idle.handles.size() < IdleMpegHandles::kMost) {
        idle.handles.push_back(handle);
    } else {
        mpg123_delete(handle);
    }
}

// MPEG audio: the source bytes are fed to the library a little at a time and what it
// decodes is drained into the destination. Feeding stops while the destination could not
// take what the next piece may decode, so the bytes reported used are all delivered.
class MpegCodec : public AcmCodec {
public:
    MpegCodec(const WAVEFORMATEX& source, mpg123_handle* handle) : handle_(handle) {
        output_ = Pcm16(source.nChannels, source.nSamplesPerSec);
        sourceBytesPerSecond_ = source.nAvgBytesPerSec;
        mpg123_open_feed(handle_);
    }
    ~MpegCodec() override { GiveBackMpegHandle(handle_); }

    DWORD DestinationBytesFor(DWORD sourceBytes) const override {
        const std::uint64_t bytes =
            std::uint64_t{sourceBytes} * output_.nAvgBytesPerSec / sourceBytesPerSecond_;
        const std::uint64_t whole = bytes / output_.nBlockAlign * output_.nBlockAlign;
        return static_cast<DWORD>(std::min<std::uint64_t>(whole, 0xFFFFFFFFu));
    }
    DWORD SourceBytesFor(DWORD destinationBytes) const override {
        return static_cast<DWORD>(std::uint64_t{destinationBytes} * sourceBytesPerSecond_ /
                                  output_.nAvgBytesPerSec);
    }

    void Convert(const BYTE* source, DWORD sourceBytes, BYTE* destination, DWORD destinationBytes,
                 DWORD* sourceUsed, DWORD* destinationUsed) override {
        const DWORD room = destinationBytes / output_.nBlockAlign * output_.nBlockAlign;
        DWORD fed = 0;
        DWORD out = 0;
        while (!broken_) {
            out += Drain(destination + out, room - out);
            if (fed == sourceBytes || room - out < kPieceBytes * kMostPcmPerByte + kFramePcm) {
                break;
            }
            const DWORD piece = std::min(kPieceBytes, sourceBytes - fed);
            if (mpg123_feed(handle_, source + fed, piece) != MPG123_OK) break;
            fed += piece;
        }
        // A broken stream is consumed whole: nothing more comes of it.
        *sourceUsed = broken_ ? sourceBytes : fed;
        *destinationUsed = out;
    }

    void Restart() override {
        mpg123_close(handle_);
        mpg123_open_feed(handle_);
        broken_ = false;
        formatChecked_ = false;
    }

private:
    static constexpr DWORD kPieceBytes = 256;
    // No frame yields more than 96 PCM bytes per byte of it (MPEG-2 layer III at 8 kbit/s),
    // nor more than 4608 bytes in all.
    static constexpr DWORD kMostPcmPerByte = 96;
    static constexpr DWORD kFramePcm = 4608;

    DWORD Drain(BYTE* destination, DWORD room) {
        DWORD out = 0;
        while (out < room) {
            std::size_t done = 0;
            const int result = mpg123_read(handle_, destination + out, room - out, &done);
            // The output format cannot change inside one stream. A decoder that served a
            // closed stream need not tell the format of the next one when it is the closed
            // stream's, so the first samples are checked too.
            if (result == MPG123_NEW_FORMAT || (done > 0 && !formatChecked_)) {
                if (!SameFormat()) {
                    broken_ = true;
                    break;
                }
                formatChecked_ = true;
            }
            out += static_cast<DWORD>(done);
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
            if (done == 0 && result == MPG123_OK) break;
        }
        return out / output_.nBlockAlign * output_.nBlockAlign;
    }

    bool SameFormat() {
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        mpg123_getformat(handle_, &rate, &channels, &encoding);
        return rate == static_cast<long>(output_.nSamplesPerSec) && channels == output_.nChannels;
    }

    mpg123_handle* handle_;
    DWORD sourceBytesPerSecond_;
    bool broken_ = false;
    bool formatChecked_ = false;  // the samples since the open are in the output format
};

bool IsMpegRate(DWORD rate) {
    for (DWORD r : {44100u, 48000u, 32000u, 22050u, 24000u, 16000u}) {
        if (r == rate) return true;
    }
    return false;
}

// MS ADPCM's own table when its extra bytes hold one, else the standard pairs.
std::vector<std::array<std::int16_t, 2>> MsAdpcmPairs(const WAVEFORMATEX& source) {
    std::vector<std::array<std::int16_t, 2>> pairs;
    const auto* extra = reinterpret_cast<const std::uint8_t*>(&source) + sizeof(WAVEFORMATEX);
    // Extra: samples per block (2 bytes), pair count (2 bytes), the pairs (4 bytes each).
    if (source.cbSize >= 4) {
        const int count = static_cast<std::uint16_t>(Le16(extra + 2));
        if (count >= 1 && count <= 256 && 4 + 4 * count <= source.cbSize) {
            for (int i = 0; i < count; ++i) {
                pairs.push_back({Le16(extra + 4 + 4 * i), Le16(extra + 6 + 4 * i)});
            }
            return pairs;
        }
        if (count != 0) return {};  // a table that does not fit its format
    }
    for (const auto& pair : kMsAdpcmStandardCoefficients)
        pairs.push_back({pair[0], pair[1]});
    return pairs;
}

}  // namespace

const std::int16_t kMsAdpcmStandardCoefficients[7][2] = {
    {256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};

std::int16_t DecodeALaw(std::uint8_t code) {
    const int a = code ^ 0x55;
    const int exponent = (a >> 4) & 7;
    const int mantissa = a & 0x0F;
    const int magnitude =
        exponent == 0 ? (mantissa << 4) + 8 : ((mantissa << 4) + 0x108) << (exponent - 1);
    return static_cast<std::int16_t>(a & 0x80 ? magnitude : -magnitude);
}

std::int16_t DecodeMuLaw(std::uint8_t code) {
    const int u = ~code & 0xFF;
    const int exponent = (u >> 4) & 7;
    const int mantissa = u & 0x0F;
    const int magnitude = (((mantissa << 3) + 0x84) << exponent) - 0x84;
    return static_cast<std::int16_t>(u & 0x80 ? -magnitude : magnitude);
}

int SamplesPerImaBlock(int blockBytes, int channels) {
    if (channels < 1 || blockBytes < 4 * channels) return 0;
    const int words = (blockBytes - 4 * channels) / (4 * channels);
    return 1 + words * 8;
}

void DecodeImaAdpcmBlock(const std::uint8_t* block, int blockBytes, int channels,
                         std::int16_t* out) {
    const int frames = SamplesPerImaBlock(blockBytes, channels);
    if (frames == 0) return;
    ImaChannel state[2];
    for (int c = 0; c < channels; ++c) {
        // A header index beyond the step table is taken as its last step.
        state[c] = {Le16(block + 4 * c), std::min<int>(block[4 * c + 2], kImaLastStep)};
        out[c] = static_cast<std::int16_t>(state[c].predictor);
    }
    const std::uint8_t* data = block + 4 * channels;
    for (int group = 0; group < (frames - 1) / 8; ++group) {
        for (int c = 0; c < channels; ++c) {
            const std::uint8_t* word = data + (group * channels + c) * 4;
            for (int k = 0; k < 8; ++k) {
                const int code = (word[k / 2] >> (k % 2 ? 4 : 0)) & 0x0F;
                out[(1 + group * 8 + k) * channels + c] = state[c].Next(code);
            }
        }
    }
}

int SamplesPerMsAdpcmBlock(int blockBytes, int channels) {
    if (channels < 1 || blockBytes < 7 * channels) return 0;
    return 2 + (blockBytes - 7 * channels) * 2 / channels;
}

void DecodeMsAdpcmBlock(const std::uint8_t* block, int blockBytes, int channels,
                        const std::int16_t (*coefficients)[2], int count, std::int16_t* out) {
    const int frames = SamplesPerMsAdpcmBlock(blockBytes, channels);
    if (frames == 0 || count < 1) return;
    MsChannel state[2];
    for (int c = 0; c < channels; ++c) {
        // An index past the table takes its last pair; a delta below the least is raised.
        const int pair = std::min<int>(block[c], count - 1);
        state[c].coefficient1 = coefficients[pair][0];
        state[c].coefficient2 = coefficients[pair][1];
        state[c].delta = std::max<int>(Le16(block + channels + 2 * c), kMsLeastDelta);
        state[c].sample1 = Le16(block + 3 * channels + 2 * c);
        state[c].sample2 = Le16(block + 5 * channels + 2 * c);
        out[c] = static_cast<std::int16_t>(state[c].sample2);
        out[channels + c] = static_cast<std::int16_t>(state[c].sample1);
    }
    const std::uint8_t* data = block + 7 * channels;
    const int codes = (frames - 2) * channels;
    for (int i = 0; i < codes; ++i) {
        const int code = (data[i / 2] >> (i % 2 ? 0 : 4)) & 0x0F;
        const int c = i % channels;
        out[(2 + i / channels) * channels + c] = state[c].Next(code);
    }
}

std::unique_ptr<AcmCodec> MakeAcmCodec(const WAVEFORMATEX& source) {
    const int channels = source.nChannels;
    if (channels < 1 || channels > 2 || source.nSamplesPerSec == 0 ||
        source.nSamplesPerSec > 384000) {
        return nullptr;
    }
    switch (source.wFormatTag) {
        case WAVE_FORMAT_PCM:
            if ((source.wBitsPerSample != 8 && source.wBitsPerSample != 16) ||
                source.nBlockAlign != channels * source.wBitsPerSample / 8 ||
                source.nAvgBytesPerSec != source.nSamplesPerSec * source.nBlockAlign) {
                // A byte rate out of step with the frames is a broken head; callers size
                // their buffers from it.
                return nullptr;
            }
            return std::make_unique<PcmCodec>(source);
        case WAVE_FORMAT_ALAW:
        case WAVE_FORMAT_MULAW:
            if (source.wBitsPerSample != 8 || source.nBlockAlign != channels) return nullptr;
            return std::make_unique<G711Codec>(source, source.wFormatTag == WAVE_FORMAT_ALAW);
        case WAVE_FORMAT_IMA_ADPCM:
            if (source.wBitsPerSample != 4 ||
                SamplesPerImaBlock(source.nBlockAlign, channels) < 9) {
                return nullptr;
            }
            return std::make_unique<ImaAdpcmCodec>(source);
        case WAVE_FORMAT_ADPCM: {
            if (source.wBitsPerSample != 4 ||
                SamplesPerMsAdpcmBlock(source.nBlockAlign, channels) < 3) {
                return nullptr;
            }
            auto pairs = MsAdpcmPairs(source);
            if (pairs.empty()) return nullptr;
            return std::make_unique<MsAdpcmCodec>(source, std::move(pairs));
        }
        case WAVE_FORMAT_MPEG:
        case WAVE_FORMAT_MPEGLAYER3: {
            if (!IsMpegRate(source.nSamplesPerSec) || source.nAvgBytesPerSec == 0) return nullptr;
            mpg123_handle* handle = TakeMpegHandle();
            if (!handle) return nullptr;
            return std::make_unique<MpegCodec>(source, handle);
        }
        default:
            return nullptr;
    }
}
