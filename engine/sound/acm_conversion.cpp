// Conversion method 1: compressed RIFF WAVE and raw MPEG audio decoded through the audio
// compression manager. The whole compressed data is read into memory at open; each block
// converts one 2048-byte chunk (more while the codec takes chunks without giving PCM). A
// second stream runs ahead toward the loop cache target, so that a looping stream's jump
// back to its loop start takes over that stream's work instead of decoding from the
// beginning.
#include <algorithm>
#include <cstring>

#include "engine/core/memory.h"
#include "engine/sound/conversion.h"
#include "engine/sound/conversion_stream.h"
#include "engine/sound/sound_state.h"
#include "platform/acm/msacm.h"

namespace {

constexpr int kChunkBytes = 2048;
// The cache stream rests once it is this close to its target.
constexpr int kCacheSlack = 10240;
constexpr std::uint32_t kTrailingTagBytes = 128;
constexpr std::uint32_t kMpegFormatBytes = sizeof(MPEGLAYER3WAVEFORMAT);
constexpr WORD kMpegCodecDelay = 700;
// Beyond what the data is counted or estimated to give, what a block leaves room for: the
// MPEG decoder holds back until the destination can take what its next fed bytes may give.
constexpr std::int64_t kBlockMargin = 64 * 1024;

// ---- The compression manager's entry points, taken at sound start-up ----

using FormatSuggestCall = MMRESULT (*)(HACMDRIVER, WAVEFORMATEX*, WAVEFORMATEX*, DWORD, DWORD);
using StreamOpenCall = MMRESULT (*)(HACMSTREAM*, HACMDRIVER, WAVEFORMATEX*, WAVEFORMATEX*, void*,
                                    DWORD_PTR, DWORD_PTR, DWORD);
using StreamCloseCall = MMRESULT (*)(HACMSTREAM, DWORD);
using MetricsCall = MMRESULT (*)(HACMOBJ, UINT, void*);
using StreamSizeCall = MMRESULT (*)(HACMSTREAM, DWORD, DWORD*, DWORD);
using StreamHeaderCall = MMRESULT (*)(HACMSTREAM, ACMSTREAMHEADER*, DWORD);

// A missing library or entry point makes both readers refuse: nothing is called through
// a null entry.
bool AcmLoaded() {
    const AcmEntries& a = gSound.acm;
    return a.acmFormatSuggest && a.acmStreamOpen && a.acmStreamClose && a.acmMetrics &&
           a.acmStreamPrepareHeader && a.acmStreamConvert && a.acmStreamUnprepareHeader &&
           a.acmStreamSize;
}

HACMSTREAM Handle(void* stream) {
    return static_cast<HACMSTREAM>(stream);
}

AcmConversionArea& Area(SoundConversion* c) {
    return c->area.acm;
}

bool SuggestPcm(SoundConversion* c) {
    std::memset(&c->outputFormat, 0, sizeof c->outputFormat);
    c->outputFormat.wFormatTag = WAVE_FORMAT_PCM;
    const auto suggest = ProcCast<FormatSuggestCall>(gSound.acm.acmFormatSuggest);
    if (suggest(nullptr, Area(c).sourceFormat, &c->outputFormat, sizeof(WAVEFORMATEX),
                ACM_FORMATSUGGESTF_WFORMATTAG) != MMSYSERR_NOERROR) {
        return false;
    }
    return c->outputFormat.wFormatTag == WAVE_FORMAT_PCM && IsUsablePcmFormat(c->outputFormat);
}

void* OpenStream(SoundConversion* c) {
    HACMSTREAM stream = nullptr;
    const auto open = ProcCast<StreamOpenCall>(gSound.acm.acmStreamOpen);
    if (open(&stream, nullptr, Area(c).sourceFormat, &c->outputFormat, nullptr, 0, 0,
             ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR) {
        return nullptr;
    }
    return stream;
}

void CloseStream(void** stream) {
    if (*stream) ProcCast<StreamCloseCall>(gSound.acm.acmStreamClose)(Handle(*stream), 0);
    *stream = nullptr;
}

// Converts one chunk of the compressed data from the offset into the destination. False
// when the header cannot be prepared.
bool ConvertChunk(SoundConversion* c, void* stream, int sourceOffset, std::uint8_t* destination,
                  int destinationBytes, int* sourceUsed, int* destinationUsed) {
    AcmConversionArea& a = Area(c);
    ACMSTREAMHEADER header{};
    header.cbStruct = sizeof header;
    header.pbSrc = a.compressedData + sourceOffset;
    header.cbSrcLength = static_cast<DWORD>(std::min(kChunkBytes, a.compressedSize - sourceOffset));
    header.pbDst = destination;
    header.cbDstLength = static_cast<DWORD>(destinationBytes);
    if (ProcCast<StreamHeaderCall>(gSound.acm.acmStreamPrepareHeader)(Handle(stream), &header, 0) !=
        MMSYSERR_NOERROR) {
        return false;
    }
    ProcCast<StreamHeaderCall>(gSound.acm.acmStreamConvert)(Handle(stream), &header,
                                                            ACM_STREAMCONVERTF_BLOCKALIGN);
    // What the codec reports is kept inside what was offered.
    *sourceUsed = static_cast<int>(std::min(header.cbSrcLengthUsed, header.cbSrcLength));
    *destinationUsed = static_cast<int>(std::min(header.cbDstLengthUsed, header.cbDstLength));
    ProcCast<StreamHeaderCall>(gSound.acm.acmStreamUnprepareHeader)(Handle(stream), &header, 0);
    return true;
}

// Converts chunks from the offset on until one yields PCM, the codec takes nothing more or
// the data ends, moving the offset past what was used. A chunk taken whole without PCM is
// not the end: an MPEG information frame (which decodes to nothing) and the first sound
// frame together may be longer than a chunk. False when a header cannot be prepared.
bool ConvertUntilPcm(SoundConversion* c, void* stream, int* sourceOffset, std::uint8_t* destination,
                     int destinationBytes, int* produced) {
    *produced = 0;
    while (*sourceOffset < Area(c).compressedSize) {
        int used = 0;
        if (!ConvertChunk(c, stream, *sourceOffset, destination, destinationBytes, &used,
                          produced)) {
            return false;
        }
        *sourceOffset += used;
        if (*produced > 0 || used == 0) break;
    }
    return true;
}

void ReleaseArea(SoundConversion* c) {
    AcmConversionArea& a = Area(c);
    CloseStream(&a.mainStream);
    CloseStream(&a.cacheStream);
    MemFree(a.cacheBuffer);
    MemFree(a.sourceFormat);
    MemFree(a.compressedData);
    a.cacheBuffer = nullptr;
    a.sourceFormat = nullptr;
    a.compressedData = nullptr;
}

// The block size, cut to what the whole data converts to and the margin: a short file with
// a high rate claimed does not take buffers for a second of sound it cannot hold.
int BlockForData(SoundConversion* c, int blockSize) {
    DWORD bytes = 0;
    if (ProcCast<StreamSizeCall>(gSound.acm.acmStreamSize)(
            Handle(Area(c).mainStream), static_cast<DWORD>(c->dataSize), &bytes,
            ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR) {
        return blockSize;
    }
    return static_cast<int>(std::min<std::int64_t>(blockSize, std::int64_t{bytes} + kBlockMargin));
}

// Steps shared by both readers once the source format and the data's place are known:
// the whole data into memory, both streams, the block size and the cache buffer.
int FinishOpen(SoundConversion* c, int blockSize) {
    AcmConversionArea& a = Area(c);
    if (c->dataSize <= 0 || blockSize <= 0) return -1;
    a.compressedData =
        static_cast<std::uint8_t*>(MemAlloc(static_cast<std::size_t>(c->dataSize), "", 0));
    if (!a.compressedData) return -1;
    StreamSeek(c, c->dataPosition, 0);
    if (!ReadExact(c, a.compressedData, static_cast<std::size_t>(c->dataSize))) return -1;
    StreamSeek(c, c->dataPosition, 0);
    a.compressedSize = c->dataSize;
    a.mainSourceOffset = 0;
    a.mainStream = OpenStream(c);
    if (!a.mainStream) return -1;
    a.cacheStream = OpenStream(c);
    if (!a.cacheStream) return -1;
    c->blockSize = BlockForData(c, blockSize);
    a.cacheBuffer =
        static_cast<std::uint8_t*>(MemAlloc(static_cast<std::size_t>(c->blockSize), "", 0));
    if (!a.cacheBuffer) return -1;
    c->method = kConversionAcm;
    return 0;
}

// The PCM bytes that the main stream delivers from the start of the data to its end, found
// by one decode of it all on a stream of its own, chunk by chunk as ConvertAcmBlock goes.
// The frames promise more than a decoder gives back that leaves out an information frame
// and trims the encoder's delay and padding; a stream's length must be what it plays.
int MeasureDecodedBytes(SoundConversion* c) {
    AcmConversionArea& a = Area(c);
    void* stream = OpenStream(c);
    if (!stream) return -1;
    std::int64_t total = 0;
    int offset = 0;
    int produced = 0;
    while (ConvertUntilPcm(c, stream, &offset, a.cacheBuffer, c->blockSize, &produced) &&
           produced > 0) {
        total += produced;
    }
    CloseStream(&stream);
    return static_cast<int>(std::min<std::int64_t>(total, kMaxPcmBytes));
}

bool IsMpegFormat(WORD tag) {
    return tag == WAVE_FORMAT_MPEG || tag == WAVE_FORMAT_MPEGLAYER3;
}

int Fail(SoundConversion* c) {
    ReleaseArea(c);
    std::memset(&Area(c), 0, sizeof(AcmConversionArea));
    return -1;
}

// ---- MPEG audio frames ----

// Bit rates in kbit/s by index 1..14: MPEG-1 layers I, II, III, then the lower sampling
// frequencies' layer I and their shared row for layers II and III.
constexpr std::uint16_t kBitRates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
constexpr std::uint32_t kSampleRates[2][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}};

std::int64_t Id3TagBytes(const std::uint8_t* head) {
    // head: "ID3", major version, revision, flags, four size bytes of seven bits each.
    const std::int64_t size =
        ((std::int64_t{head[6]} * 128 + head[7]) * 128 + head[8]) * 128 + head[9] + 10;
    const bool footer = head[3] == 4 && (head[5] & 0x10);
    return footer ? size + 10 : size;
}

struct FrameWalk {
    int firstFrame = -1;
    std::int64_t dataEnd = -1;
    std::int64_t totalSamples = 0;
};

// The sync of an MPEG-2.5 frame (0xFFE and version bits 00), which this reader does not
// read.
bool IsMpeg25Sync(const std::uint8_t* header) {
    return header[0] == 0xFF && (header[1] & 0xF8) == 0xE0;
}

// Walks the frames from the leading tag's end; -1 for a header that is not a usable
// frame (an invalid header, a free-format or too short frame), and for an MPEG-2.5 frame
// before any other: the walk would go on to a false sync inside its data.
int WalkFrames(SoundConversion* c, std::int64_t endLimit, FrameWalk* walk) {
    std::int64_t lastFrameEnd = -1;
    std::uint8_t header[4];
    for (;;) {
        if (!ReadExact(c, header, 1)) break;
        if (header[0] != 0xFF) continue;
        if (!ReadExact(c, header + 1, 1)) break;
        if (walk->firstFrame < 0 && IsMpeg25Sync(header)) return -1;
        if ((header[1] & 0xF0) != 0xF0) continue;
        if (!ReadExact(c, header + 2, 2)) break;
        MpegFrameInfo info{};
        if (ParseMpegFrameHeader(&info, header) != 0 || info.frameLength < 4) return -1;
        const std::int64_t here = StreamTell(c);
        if (walk->firstFrame < 0) walk->firstFrame = static_cast<int>(here - 4);
        walk->totalSamples += info.samplesPerFrame;
        const std::int64_t frameEnd = here + info.frameLength - 4;
        if (frameEnd >= endLimit) {
            walk->dataEnd = std::min(frameEnd, endLimit);
            return 0;
        }
        lastFrameEnd = frameEnd;
        StreamSeek(c, static_cast<int>(info.frameLength - 4), 1);
    }
    walk->dataEnd = lastFrameEnd;
    return 0;
}

// The MPEG layer-3 wave format of the first frame, in an allocation at least as large as
// the compression manager's largest format.
WAVEFORMATEX* MakeMpegFormat(const MpegFrameInfo& frame) {
    DWORD largest = 0;
    if (ProcCast<MetricsCall>(gSound.acm.acmMetrics)(nullptr, ACM_METRIC_MAX_SIZE_FORMAT,
                                                     &largest) != MMSYSERR_NOERROR) {
        largest = 0;
    }
    const std::size_t bytes = std::max<std::size_t>(largest, kMpegFormatBytes);
    auto* format = static_cast<MPEGLAYER3WAVEFORMAT*>(MemAllocZero(bytes, "", 0));
    if (!format) return nullptr;
    format->wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    format->wfx.nChannels = frame.channels;
    format->wfx.nSamplesPerSec = frame.sampleRate;
    format->wfx.nAvgBytesPerSec = frame.bitRate * 1000 / 8;
    format->wfx.nBlockAlign = 1;
    format->wfx.wBitsPerSample = 0;
    format->wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    format->wID = MPEGLAYER3_ID_MPEG;
    format->fdwFlags = frame.padding;
    format->nBlockSize = static_cast<WORD>(frame.frameLength);
    format->nFramesPerBlock = 1;
    format->nCodecDelay = kMpegCodecDelay;
    return &format->wfx;
}

void ReopenCacheStream(SoundConversion* c) {
    AcmConversionArea& a = Area(c);
    CloseStream(&a.cacheStream);
    a.cacheStream = OpenStream(c);
    a.cacheOutputBytes = 0;
    a.cacheSourceOffset = 0;
}

// One chunk on the cache stream toward the target, when it is behind by more than the
// slack. False when a header cannot be prepared.
bool AdvanceCache(SoundConversion* c) {
    AcmConversionArea& a = Area(c);
    const int target = c->loopCacheTarget;
    if (a.cacheOutputBytes == target) return true;
    if (a.cacheOutputBytes > target) ReopenCacheStream(c);
    if (!a.cacheStream || a.cacheOutputBytes >= target - kCacheSlack ||
        a.cacheSourceOffset >= a.compressedSize) {
        return true;
    }
    int room = c->blockSize;
    if (a.cacheOutputBytes + room > target) room = target - a.cacheOutputBytes;
    int used = 0;
    int produced = 0;
    if (!ConvertChunk(c, a.cacheStream, a.cacheSourceOffset, a.cacheBuffer, room, &used,
                      &produced)) {
        return false;
    }
    a.cacheOutputBytes += produced;
    a.cacheSourceOffset += used;
    return true;
}

}  // namespace

int ParseMpegFrameHeader(MpegFrameInfo* info, const std::uint8_t* b) {
    if (b[0] != 0xFF || (b[1] & 0xF0) != 0xF0) return -2;
    *info = MpegFrameInfo{};
    const int lower = (b[1] & 0x08) ? 0 : 1;
    const int layerBits = (b[1] >> 1) & 3;
    if (layerBits == 0) return -1;
    const int layer = 3 - layerBits;
    const int bitRateIndex = b[2] >> 4;
    if (bitRateIndex == 15) return -1;
    const int sampleRateIndex = (b[2] >> 2) & 3;
    if (sampleRateIndex == 3) return -1;
    info->layerIndex = static_cast<std::uint8_t>(layer);
    info->lowerSamplingFrequency = static_cast<std::uint8_t>(lower);
    info->bitRateIndex = static_cast<std::uint8_t>(bitRateIndex);
    info->sampleRateIndex = static_cast<std::uint8_t>(sampleRateIndex);
    info->padding = static_cast<std::uint8_t>((b[2] >> 1) & 1);
    info->channels = static_cast<std::uint8_t>((b[3] >> 6) == 3 ? 1 : 2);
    const int row = lower == 0 ? layer : (layer == 0 ? 3 : 4);
    info->bitRate = kBitRates[row][bitRateIndex];
    info->sampleRate = kSampleRates[lower][sampleRateIndex];
    const std::uint32_t rate = info->sampleRate;
    if (layer == 0) {
        info->frameLength = (12000 * info->bitRate / rate + info->padding) * 4;
        info->samplesPerFrame = 384;
    } else if (lower == 1 && layer == 2) {
        info->frameLength = 72000 * info->bitRate / rate + info->padding;
        info->samplesPerFrame = 576;
    } else {
        info->frameLength = 144000 * info->bitRate / rate + info->padding;
        info->samplesPerFrame = 1152;
    }
    return 0;
}

int OpenAcmWave(SoundConversion* c) {
    AcmConversionArea& a = Area(c);
    std::memset(&a, 0, sizeof a);
    a.totalSamples = -1;
    a.decodedBytes = -1;
    if (!AcmLoaded()) return -1;
    RiffWaveLayout layout{};
    if (WalkRiffWave(c, &layout) != 0) return Fail(c);
    // The body, at least a whole wave format's 18 bytes (zero beyond what the file holds).
    const std::size_t bytes = std::max<std::size_t>(layout.formatSize, sizeof(WAVEFORMATEX));
    a.sourceFormat = static_cast<WAVEFORMATEX*>(MemAllocZero(bytes, "", 0));
    if (!a.sourceFormat) return Fail(c);
    StreamSeek(c, layout.formatPosition, 0);
    if (!ReadExact(c, a.sourceFormat, layout.formatSize)) return Fail(c);
    WAVEFORMATEX& source = *a.sourceFormat;
    if (layout.formatSize < sizeof(WAVEFORMATEX)) source.cbSize = 0;
    // Extra bytes claimed beyond the body would be read past the allocation by the codec.
    if (layout.formatSize >= sizeof(WAVEFORMATEX) &&
        source.cbSize > layout.formatSize - sizeof(WAVEFORMATEX)) {
        return Fail(c);
    }
    if (source.wFormatTag == WAVE_FORMAT_PCM && layout.formatSize == 16) {
        source.wBitsPerSample =
            source.nChannels ? static_cast<WORD>(source.nBlockAlign / source.nChannels * 8) : 0;
        source.cbSize = 0;
    }
    c->dataPosition = layout.dataPosition;
    c->dataSize = static_cast<int>(layout.dataSize);
    if (!SuggestPcm(c)) return Fail(c);
    if (FinishOpen(c, static_cast<int>(c->outputFormat.nAvgBytesPerSec)) != 0) return Fail(c);
    if (IsMpegFormat(source.wFormatTag)) {
        // The header's average rate only estimates what MPEG frames decode to (a variable
        // rate, an information frame, the encoder's delay and padding); their length is
        // measured as the MPEG reader's is. Frames that decode to nothing, or not in the
        // header's format, leave nothing to play.
        a.decodedBytes = MeasureDecodedBytes(c);
        if (a.decodedBytes <= 0) return Fail(c);
    }
    return 0;
}

int OpenMpegAudio(SoundConversion* c) {
    AcmConversionArea& a = Area(c);
    std::memset(&a, 0, sizeof a);
    a.totalSamples = 0;
    if (!AcmLoaded()) return -1;
    const std::int64_t length = StreamLength(c);
    Rewind(c);
    std::uint8_t head[10];
    std::int64_t leadingTag = 0;
    if (!ReadExact(c, head, 3)) return -1;
    if (std::memcmp(head, "ID3", 3) == 0) {
        if (!ReadExact(c, head + 3, 7)) return -1;
        leadingTag = Id3TagBytes(head);
    }
    std::int64_t endLimit = length;
    if (length > kTrailingTagBytes) {
        StreamSeek(c, static_cast<int>(length - kTrailingTagBytes), 0);
        std::uint8_t tag[3];
        if (ReadExact(c, tag, 3) && std::memcmp(tag, "TAG", 3) == 0) endLimit -= kTrailingTagBytes;
    }
    if (leadingTag >= length) return -1;
    StreamSeek(c, static_cast<int>(leadingTag), 0);
    FrameWalk walk;
    if (WalkFrames(c, endLimit, &walk) != 0 || walk.firstFrame < 0 ||
        walk.dataEnd <= walk.firstFrame) {
        return -1;
    }
    StreamSeek(c, walk.firstFrame, 0);
    std::uint8_t header[4];
    MpegFrameInfo first{};
    if (!ReadExact(c, header, 4) || ParseMpegFrameHeader(&first, header) != 0) return -1;
    a.sourceFormat = MakeMpegFormat(first);
    if (!a.sourceFormat) return Fail(c);
    c->dataPosition = walk.firstFrame;
    c->dataSize = static_cast<int>(walk.dataEnd - walk.firstFrame);
    if (!SuggestPcm(c)) return Fail(c);
    // The counted samples must stay countable in the conversion's 32-bit sizes.
    if (walk.totalSamples * c->outputFormat.nBlockAlign > kMaxPcmBytes) return Fail(c);
    a.totalSamples = static_cast<int>(walk.totalSamples);
    // A block of 4/3 s, but no larger than the counted samples and room for a frame's work in
    // progress: a file of a few frames does not take two buffers of seconds of sound.
    const std::int64_t counted = walk.totalSamples * c->outputFormat.nBlockAlign + kBlockMargin;
    const int blockSize =
        static_cast<int>(std::min(std::int64_t{4} * c->outputFormat.nAvgBytesPerSec / 3, counted));
    if (FinishOpen(c, blockSize) != 0) return Fail(c);
    a.decodedBytes = MeasureDecodedBytes(c);
    if (a.decodedBytes < 0) return Fail(c);
    return 0;
}

int ConvertAcmBlock(SoundConversion* c) {
    AcmConversionArea& a = Area(c);
    if (!AdvanceCache(c)) return -1;
    if (a.mainSourceOffset >= a.compressedSize || !a.mainStream) return -1;
    int produced = 0;
    if (!ConvertUntilPcm(c, a.mainStream, &a.mainSourceOffset, c->blockBuffer, c->blockSize,
                         &produced)) {
        return -1;
    }
    c->blockValid = produced;
    if (produced == 0) {
        c->blockValid = 0;
        a.mainSourceOffset = a.compressedSize;
        return -1;
    }
    return 0;
}

int SeekAcmSample(SoundConversion* c, int sample) {
    AcmConversionArea& a = Area(c);
    const std::int64_t target = std::clamp<std::int64_t>(
        std::int64_t{sample} * c->outputFormat.nBlockAlign, 0, kMaxPcmBytes);
    const int b = static_cast<int>(target);
    int& p = c->outputPosition;
    if (b >= p && b <= p + c->blockValid) {
        c->blockReadOffset += b - p;
        c->blockValid -= b - p;
        p = b;
        return 0;
    }
    if (b < p) {
        if (b >= a.cacheOutputBytes && a.cacheStream) {
            // The cache stream has decoded up to a point at or before the target: it
            // carries on as the main stream, and the cache starts again from the beginning.
            std::swap(a.mainStream, a.cacheStream);
            a.mainSourceOffset = a.cacheSourceOffset;
            p = a.cacheOutputBytes;
            ReopenCacheStream(c);
        } else {
            CloseStream(&a.mainStream);
            a.mainStream = OpenStream(c);
            StreamSeek(c, c->dataPosition, 0);
            a.mainSourceOffset = 0;
            p = 0;
        }
        c->blockValid = 0;
        c->blockReadOffset = 0;
    }
    while (p + c->blockValid < b) {
        p += c->blockValid;
        c->blockValid = 0;
        c->blockReadOffset = 0;
        if (ConvertAcmBlock(c) == -1) {
            c->blockValid = 0;
            c->end = 1;
            return 0;
        }
    }
    c->blockValid -= b - p;
    c->blockReadOffset += b - p;
    p = b;
    return 0;
}

int CloseAcmConversion(SoundConversion* c) {
    ReleaseArea(c);
    return 0;
}

int GetAcmConvertedSize(SoundConversion* c) {
    AcmConversionArea& a = Area(c);
    if (a.decodedBytes >= 0) return a.decodedBytes;
    DWORD bytes = 0;
    if (!a.mainStream || ProcCast<StreamSizeCall>(gSound.acm.acmStreamSize)(
                             Handle(a.mainStream), static_cast<DWORD>(a.compressedSize), &bytes,
                             ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR) {
        return 0;
    }
    return static_cast<int>(std::min<std::int64_t>(bytes, kMaxPcmBytes));
}
