#include "engine/sound/conversion.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/memory.h"
#include "engine/sound/conversion_stream.h"
#include "engine/sound/sound_state.h"

namespace {

struct ChunkHead {
    char id[4];
    std::uint32_t size;
};

bool ReadChunkHead(SoundConversion* c, ChunkHead* head) {
    std::uint8_t bytes[8];
    if (!ReadExact(c, bytes, 8)) return false;
    std::memcpy(head->id, bytes, 4);
    head->size = Le32(bytes + 4);
    return true;
}

bool IsId(const char* id, const char* want) {
    return std::memcmp(id, want, 4) == 0;
}

// A chunk body that starts here must lie inside the stream and inside the signed range.
bool FitsStream(SoundConversion* c, std::uint64_t size, std::int64_t length) {
    return size <= 0x7FFFFFFFu && StreamTell(c) + static_cast<std::int64_t>(size) <= length;
}

bool SkipBody(SoundConversion* c, std::uint64_t bytes, std::int64_t length) {
    if (!FitsStream(c, bytes, length)) return false;
    StreamSeek(c, static_cast<int>(bytes), 1);
    return true;
}

// Reads the "fmt " body at the layout's position into the output format: at most 18 bytes
// are kept.
bool ReadPcmFormat(SoundConversion* c, const RiffWaveLayout& layout) {
    constexpr std::uint32_t kLeast = 14;  // tag, channels, rate, bytes per second, block align
    if (layout.formatSize < kLeast) return false;
    std::uint8_t body[sizeof(WAVEFORMATEX)] = {};
    const std::uint32_t kept = std::min<std::uint32_t>(layout.formatSize, sizeof body);
    StreamSeek(c, layout.formatPosition, 0);
    if (!ReadExact(c, body, kept)) return false;
    WAVEFORMATEX& f = c->outputFormat;
    std::memset(&f, 0, sizeof f);
    std::memcpy(&f, body, kept);
    if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (layout.formatSize == 16) {
        f.wBitsPerSample = f.nChannels ? static_cast<WORD>(f.nBlockAlign / f.nChannels * 8) : 0;
        f.cbSize = 0;
    }
    return IsUsablePcmFormat(f);
}

// ---- Method 0's data and method 3's image ----

int DataSizeOf(SoundConversion* c) {
    return c->dataSize;
}

int SeekPcmImage(SoundConversion* c, int sample) {
    const std::int64_t bytes = std::int64_t{sample} * c->outputFormat.nBlockAlign;
    c->outputPosition = static_cast<int>(std::clamp<std::int64_t>(bytes, 0, kMaxPcmBytes));
    c->blockValid = 0;
    c->blockReadOffset = 0;
    c->area.image.readPosition = c->outputPosition;
    return 0;
}

int ClosePcmImage(SoundConversion* c) {
    MemFree(c->area.image.block);
    c->area.image.block = nullptr;
    return 0;
}

int PcmImageUsed(SoundConversion* c) {
    return c->area.image.used;
}

// The methods by number.
const ConversionMethod kMethods[kConversionMethodCount] = {
    {ReadPcmBlock, SeekPcmSample, nullptr, DataSizeOf, false, false},
    {ConvertAcmBlock, SeekAcmSample, CloseAcmConversion, GetAcmConvertedSize, true, true},
    {DecodeOggSoundBlock, SeekOggSoundSample, CloseOggSoundConversion, GetOggSoundTotalBytes, true,
     false},
    {CopyPcmImageBlock, SeekPcmImage, ClosePcmImage, PcmImageUsed, false, false},
};

// The readers in the order they are tried, with their decoder-mask bits. MPEG audio leaves
// the stream where its walk stopped; the in-memory decode through DirectShow, tried last,
// measures and rewinds it itself.
const ConversionReader kReaders[] = {
    {0, ParseRiffWave, true, true},           {1, OpenAcmWave, true, true},
    {2, OpenOggSoundConversion, true, false}, {3, OpenMpegAudio, false, false},
    {4, ConvertMp3ToPcm, false, false},
};

// Whether the stream begins as a RIFF WAVE file; it is rewound afterwards. Such a file is
// read by the WAVE readers or refused: the MPEG readers would find frame syncs in its
// samples and play them as noise.
bool IsRiffWave(SoundConversion* c) {
    std::uint8_t head[12];
    const bool wave = ReadExact(c, head, sizeof head) && std::memcmp(head, "RIFF", 4) == 0 &&
                      std::memcmp(head + 8, "WAVE", 4) == 0;
    Rewind(c);
    return wave;
}

const ConversionMethod* MethodOf(const SoundConversion* c) {
    if (c->method < 0 || c->method >= kConversionMethodCount) return nullptr;
    const ConversionMethod* method = &kMethods[c->method];
    return method->readBlock ? method : nullptr;
}

void CloseMethod(SoundConversion* c) {
    const ConversionMethod* method = MethodOf(c);
    if (method && method->close) method->close(c);
}

// ---- A restarted pass kept and repeated from memory ----

// Starts keeping the pass that a seek to `sample` has just begun, when `again` (the pass
// from there ran to its end before) or the method seeks exactly, and it cannot outgrow
// kRestartReplayBytes: the methods that replay deliver no more than their converted size.
// What was kept before is dropped.
void StartKeepingPass(SoundConversion* c, int sample, bool again) {
    const ConversionMethod* method = MethodOf(c);
    RestartReplay& r = c->replay;
    r.sought = 1;
    r.sample = sample;
    r.startPosition = c->outputPosition;
    r.passBytes = std::max(GetConvertedSize(c) - c->outputPosition, 0);
    r.bytes = 0;
    r.complete = 0;
    r.replaying = 0;
    r.recording = (again || method->seeksExactly) && method->replaysRestarts && !c->end &&
                  r.passBytes <= kRestartReplayBytes;
}

// Keeps `bytes` of delivered PCM; a pass that delivers more than it could is not kept.
void KeepPcm(SoundConversion* c, const std::uint8_t* pcm, int bytes) {
    RestartReplay& r = c->replay;
    if (!r.recording) return;
    if (bytes > r.passBytes - r.bytes) {
        r.recording = 0;
        return;
    }
    if (r.capacity < r.passBytes) {
        MemFree(r.pcm);
        r.pcm = static_cast<std::uint8_t*>(MemAlloc(static_cast<std::size_t>(r.passBytes), "", 0));
        r.capacity = r.pcm ? r.passBytes : 0;
        if (!r.pcm) {
            r.recording = 0;
            return;
        }
    }
    std::memcpy(r.pcm + r.bytes, pcm, static_cast<std::size_t>(bytes));
    r.bytes += bytes;
}

// The decoder has nothing more: a pass kept whole, without an error, may be repeated.
void EndKeptPass(SoundConversion* c) {
    RestartReplay& r = c->replay;
    r.complete = r.recording && !c->failed;
    r.recording = 0;
}

// Restarts from the kept pass, as its seek left the record.
bool ReplayKeptPass(SoundConversion* c) {
    RestartReplay& r = c->replay;
    if (!r.complete) return false;
    if (!r.repeated) r.decoderPosition = c->outputPosition;
    r.repeated = 1;
    r.replaying = 1;
    r.offset = 0;
    c->outputPosition = r.startPosition;
    c->blockValid = 0;
    c->blockReadOffset = 0;
    c->end = 0;
    return true;
}

// Reads as the decoder did on the kept pass: what is left of it, then the end.
int ReadKeptPass(SoundConversion* c, std::uint8_t* out, int bytes) {
    RestartReplay& r = c->replay;
    const int n = std::min(bytes, r.bytes - r.offset);
    if (n > 0) std::memcpy(out, r.pcm + r.offset, static_cast<std::size_t>(n));
    r.offset += n;
    c->outputPosition += n;
    if (n < bytes) {
        c->end = 1;
        r.replaying = 0;
    }
    return n;
}

// A seek starts from where the decoder stands, not from where a repeated pass left off.
void ReturnToDecoder(SoundConversion* c) {
    RestartReplay& r = c->replay;
    r.replaying = 0;
    if (!r.repeated) return;
    r.repeated = 0;
    c->outputPosition = r.decoderPosition;
    c->blockValid = 0;
    c->blockReadOffset = 0;
}

}  // namespace

bool IsUsablePcmFormat(const WAVEFORMATEX& f) {
    return f.nChannels != 0 && f.nSamplesPerSec != 0 && f.nBlockAlign != 0 &&
           f.nAvgBytesPerSec != 0 && f.nAvgBytesPerSec <= 0x7FFFFFFFu;
}

int OpenSoundConversion(const StreamDescription* stream, SoundConversion* conversion) {
    if (!stream || !conversion) return -1;
    SoundConversion& c = *conversion;
    std::memset(&c, 0, sizeof c);
    c.movieVorbisFlag = gSound.movieVorbisFlag;
    c.stream = *stream;
    c.loopCacheTarget = 0;
    c.method = -1;
    Rewind(&c);
    const bool riffWave = IsRiffWave(&c);
    bool accepted = false;
    for (const ConversionReader& reader : kReaders) {
        if (gSound.decoderMask & (1 << reader.maskBit)) continue;
        if (riffWave && !reader.readsRiffWave) continue;
        if (reader.open(&c) == 0) {
            accepted = true;
            break;
        }
        if (reader.rewindAfterFailure) Rewind(&c);
    }
    if (!accepted || !MethodOf(&c) || c.blockSize <= 0) {
        if (accepted) CloseMethod(&c);
        c.opened = 0;
        return -1;
    }
    c.end = 0;
    c.blockBuffer =
        static_cast<std::uint8_t*>(MemAlloc(static_cast<std::size_t>(c.blockSize), "", 0));
    if (!c.blockBuffer) {
        CloseMethod(&c);
        return -1;
    }
    c.blockValid = 0;
    c.blockReadOffset = 0;
    c.outputPosition = 0;
    c.opened = 1;
    return 0;
}

int CloseSoundConversion(SoundConversion* c) {
    if (!c || !c->opened) return -1;
    MemFree(c->blockBuffer);
    c->blockBuffer = nullptr;
    MemFree(c->replay.pcm);
    c->replay = RestartReplay{};
    CloseMethod(c);
    c->opened = 0;
    return 0;
}

int GetConversionFormat(SoundConversion* c, WAVEFORMATEX* format) {
    if (format) *format = c->outputFormat;
    return 0;
}

int GetConvertedSize(SoundConversion* c) {
    const ConversionMethod* method = MethodOf(c);
    return method && method->convertedSize ? method->convertedSize(c) : 0;
}

int SeekConversion(SoundConversion* c, int sample) {
    if (!c->opened) return -1;
    const std::int64_t bytes = std::int64_t{sample} * c->outputFormat.nBlockAlign;
    if (std::llabs(bytes - c->outputPosition) < 16) return 0;
    return RestartConversionAt(c, sample);
}

int RestartConversionAt(SoundConversion* c, int sample) {
    if (!c->opened) return -1;
    if (c->failed) return 0;
    // Again: the pass that ran from `sample` to the end starts there once more (a loop jump
    // or a repeat), with the decoder where each such pass leaves it. The second of those
    // passes is kept and the later ones repeat it. A seek from anywhere else decodes: in a
    // damaged stream it may deliver otherwise.
    const RestartReplay& r = c->replay;
    const bool again = c->end && r.sought && r.sample == sample;
    if (again && ReplayKeptPass(c)) return 0;
    ReturnToDecoder(c);
    MethodOf(c)->seekSample(c, sample);
    c->end = c->failed;  // a seek the decoder refused ends the sound
    StartKeepingPass(c, sample, again);
    return 0;
}

int ReadConvertedPcm(SoundConversion* c, void* destination, int bytes) {
    if (!c || !c->opened) return -1;
    if (c->end || c->failed || bytes <= 0) return 0;
    auto* out = static_cast<std::uint8_t*>(destination);
    if (c->replay.replaying) return ReadKeptPass(c, out, bytes);
    int delivered = 0;
    const ConversionMethod* method = MethodOf(c);
    while (delivered < bytes) {
        if (c->blockValid == 0) {
            c->blockReadOffset = 0;
            if (method->readBlock(c) == -1 || c->blockValid <= 0) {
                c->blockValid = 0;
                c->end = 1;
                EndKeptPass(c);
                return delivered;
            }
        }
        const int n = std::min(bytes - delivered, c->blockValid);
        std::memcpy(out + delivered, c->blockBuffer + c->blockReadOffset,
                    static_cast<std::size_t>(n));
        KeepPcm(c, out + delivered, n);
        c->blockValid -= n;
        c->blockReadOffset += n;
        c->outputPosition += n;
        delivered += n;
    }
    return delivered;
}

int ConvertWholeToPcm(SoundConversion* c, WAVEFORMATEX* format, std::uint8_t** data, int* size) {
    if (!c || !c->opened || !format || !data || !size) return -1;
    const int total = GetConvertedSize(c);
    if (total < 0) return -1;
    auto* block = static_cast<std::uint8_t*>(MemAlloc(static_cast<std::size_t>(total), "", 0));
    if (!block) return -1;
    SeekConversion(c, 0);
    int got = total;
    if (c->method == kConversionRiffPcm) {
        // Straight from the stream, which stands at the data; a short read is refused rather
        // than handed on with stale bytes.
        StreamSeek(c, c->dataPosition, 0);
        if (total > 0 && !ReadExact(c, block, static_cast<std::size_t>(total))) {
            MemFree(block);
            return -1;
        }
        c->outputPosition = total;
    } else {
        got = ReadConvertedPcm(c, block, total);
        if (got < 0 || c->failed) {
            MemFree(block);
            return -1;
        }
    }
    *format = c->outputFormat;
    *data = block;
    *size = got;
    return 0;
}

int WalkRiffWave(SoundConversion* c, RiffWaveLayout* layout) {
    const std::int64_t length = StreamLength(c);
    ChunkHead head;
    std::uint8_t wave[4];
    if (!ReadChunkHead(c, &head) || !IsId(head.id, "RIFF")) return -1;
    if (!ReadExact(c, wave, 4) || std::memcmp(wave, "WAVE", 4) != 0) return -1;
    if (!ReadChunkHead(c, &head)) return -1;
    if (IsId(head.id, "bext")) {
        if (!SkipBody(c, head.size, length) || !ReadChunkHead(c, &head)) return -1;
    }
    if (!IsId(head.id, "fmt ") || !FitsStream(c, head.size, length)) return -1;
    layout->formatPosition = StreamTell(c);
    layout->formatSize = head.size;
    c->formatChunkPosition = layout->formatPosition;
    c->formatChunkSize = static_cast<int>(head.size);
    if (!SkipBody(c, head.size, length)) return -1;
    for (;;) {
        if (!ReadChunkHead(c, &head)) return -1;  // no "data" chunk
        if (IsId(head.id, "data")) break;
        if (!SkipBody(c, std::uint64_t{head.size} + (head.size & 1u), length)) return -1;
    }
    // A "data" head that ends the stream holds nothing to play.
    if (StreamTell(c) >= length || !FitsStream(c, head.size, length)) return -1;
    layout->dataPosition = StreamTell(c);
    layout->dataSize = head.size;
    return 0;
}

int ParseRiffWave(SoundConversion* c) {
    RiffWaveLayout layout{};
    if (WalkRiffWave(c, &layout) != 0 || layout.dataSize == 0) return -1;
    if (!ReadPcmFormat(c, layout)) return -1;
    StreamSeek(c, layout.dataPosition, 0);
    c->dataPosition = layout.dataPosition;
    c->dataSize = static_cast<int>(layout.dataSize);
    // One second a block, but never more than the data: a header that claims a huge rate
    // does not make the reader allocate for it.
    c->blockSize =
        static_cast<int>(std::min<std::uint32_t>(c->outputFormat.nAvgBytesPerSec, layout.dataSize));
    c->method = kConversionRiffPcm;
    return 0;
}

int ReadPcmBlock(SoundConversion* c) {
    const std::int64_t remaining =
        std::int64_t{c->dataSize} - (std::int64_t{StreamTell(c)} - c->dataPosition);
    if (remaining <= 0) return -1;
    const int n = static_cast<int>(std::min<std::int64_t>(c->blockSize, remaining));
    const std::size_t got = StreamRead(c, c->blockBuffer, static_cast<std::size_t>(n));
    if (got == 0) return -1;
    c->blockValid = static_cast<int>(got);
    return 0;
}

int SeekPcmSample(SoundConversion* c, int sample) {
    const std::int64_t bytes = std::clamp<std::int64_t>(
        std::int64_t{sample} * c->outputFormat.nBlockAlign, 0, c->dataSize);
    StreamSeek(c, static_cast<int>(c->dataPosition + bytes), 0);
    c->outputPosition = static_cast<int>(bytes);
    c->blockValid = 0;
    c->blockReadOffset = 0;
    return 0;
}

int CopyPcmImageBlock(SoundConversion* c) {
    PcmImage& image = c->area.image;
    if (!image.block || image.readPosition < 0 || image.readPosition >= image.used) return -1;
    const int n = std::min(c->blockSize, image.used - image.readPosition);
    std::memcpy(c->blockBuffer, image.block + image.readPosition, static_cast<std::size_t>(n));
    c->blockValid = n;
    image.readPosition += n;
    return 0;
}
