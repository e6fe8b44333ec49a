// Conversion method 2: Ogg Vorbis through the library's file reader, fed from the
// conversion's own stream by four callbacks, delivered as interleaved signed 16-bit
// little-endian PCM. A movie's Vorbis track uses the same reader.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/memory.h"
#include "engine/sound/conversion.h"
#include "engine/sound/conversion_stream.h"
#include "engine/sound/sound_state.h"

namespace {

constexpr int kOggBlockSize = 4096;
// A hole in the data is skipped; this many in a row end the sound.
constexpr int kMaxHolesInARow = 64;

StreamDescription* SourceOf(void* source) {
    return static_cast<StreamDescription*>(source);
}

std::size_t OggReadCallback(void* buffer, std::size_t itemSize, std::size_t itemCount,
                            void* source) {
    StreamDescription* stream = SourceOf(source);
    if (!stream || itemSize == 0) return 0;
    const std::size_t bytes =
        stream->functions.Read(buffer, 1, itemSize * itemCount, stream->handle);
    return bytes / itemSize;
}

int OggSeekCallback(void* source, ogg_int64_t offset, int origin) {
    StreamDescription* stream = SourceOf(source);
    if (!stream) return -1;
    // The streams count in 32 bits: an offset they cannot hold is refused, not cut.
    if (offset < INT32_MIN || offset > INT32_MAX) return -1;
    return stream->functions.Seek(stream->handle, static_cast<int>(offset), origin);
}

long OggTellCallback(void* source) {
    StreamDescription* stream = SourceOf(source);
    if (!stream) return -1;
    return stream->functions.Tell(stream->handle);
}

int OggCloseCallback(void*) {
    return 0;  // the stream belongs to the conversion's owner
}

// Each of the three header packets that open a Vorbis stream begins with its type (1, 3 or
// 5) and "vorbis". The library takes packets from whole pages only (the 27-byte head, the
// segment table and a body as long as the table adds up to, all in the stream), and the
// first bytes of a packet always lie together in one body: a packet that runs on into the
// next page fills whole 255-byte segments first. A stream in which one of the three starts
// in no whole page's body is not one the library opens; it is refused here, as the library's
// open allocates its stream and sync state before it finds that out. Short streams are
// checked, read whole into a window; a longer one, or one with more whole pages than are
// counted, is left to the library.
constexpr std::size_t kCheckedBytes = 8192;
constexpr std::size_t kMaxPages = 64;
constexpr char kHeaderName[] = "vorbis";
constexpr std::size_t kHeaderStartBytes = sizeof kHeaderName;  // the type and the name

// The bodies of the whole pages that begin at a capture pattern in a window.
struct PageBodies {
    struct {
        std::size_t begin;
        std::size_t end;
    } body[kMaxPages];
    std::size_t count;
    bool overflow;  // more whole pages than kMaxPages
};

PageBodies FindPageBodies(const std::uint8_t* bytes, std::size_t size) {
    constexpr std::size_t kHeadBytes = 27;  // up to and with the segment count
    PageBodies pages{};
    for (std::size_t at = 0; at < size; ++at) {
        const void* found = memmem(bytes + at, size - at, "OggS", 4);
        if (!found) break;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes);
        if (at + kHeadBytes > size) continue;
        const std::size_t head = at + kHeadBytes + bytes[at + kHeadBytes - 1];
        if (head > size) continue;
        std::size_t body = 0;
        for (std::size_t i = at + kHeadBytes; i < head; ++i)
            body += bytes[i];
        if (head + body > size) continue;
        if (pages.count == kMaxPages) {
            pages.overflow = true;
            break;
        }
        pages.body[pages.count++] = {head, head + body};
    }
    return pages;
}

// The header types (bit 1 << type / 2) whose start lies inside one of the bodies.
unsigned HeaderTypesInBodies(const std::uint8_t* bytes, std::size_t size, const PageBodies& pages) {
    unsigned types = 0;
    for (std::size_t at = 1; at < size; ++at) {
        const void* found = memmem(bytes + at, size - at, kHeaderName, kHeaderStartBytes - 1);
        if (!found) break;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes);
        const std::size_t start = at - 1;
        const std::uint8_t type = bytes[start];
        if (type != 1 && type != 3 && type != 5) continue;
        for (std::size_t i = 0; i < pages.count; ++i) {
            if (pages.body[i].begin <= start && start + kHeaderStartBytes <= pages.body[i].end)
                types |= 1u << (type / 2);
        }
    }
    return types;
}

// False when the stream, read from where it stands, certainly holds no Vorbis stream that
// the library would open; the stream is left where it stood.
bool MayHoldVorbisHeaders(SoundConversion* c) {
    constexpr unsigned kAllTypes = 7;
    const int start = StreamTell(c);
    // A longer stream is left to the library without reading a window of it (a stream of
    // unknown length is read).
    if (StreamLength(c) - start > static_cast<std::int64_t>(kCheckedBytes)) return true;
    std::uint8_t window[kCheckedBytes + 1];
    std::size_t size = 0;
    for (std::size_t got = 1; got > 0 && size < sizeof window; size += got)
        got = StreamRead(c, window + size, sizeof window - size);
    StreamSeek(c, start, 0);
    if (size > kCheckedBytes) return true;
    const PageBodies pages = FindPageBodies(window, size);
    return pages.overflow || HeaderTypesInBodies(window, size, pages) == kAllTypes;
}

OggVorbis_File* ReaderOf(SoundConversion* c) {
    return static_cast<OggVorbis_File*>(c->area.ogg.reader);
}

void DropReader(SoundConversion* c) {
    if (c->area.ogg.readerOpen) ov_clear(ReaderOf(c));
    MemFree(c->area.ogg.reader);
    c->area.ogg.reader = nullptr;
    c->area.ogg.readerOpen = 0;
}

}  // namespace

int OpenOggSoundConversion(SoundConversion* c) {
    OggConversionArea& area = c->area.ogg;
    area.readerOpen = 0;
    area.reader = nullptr;
    if (!MayHoldVorbisHeaders(c)) return -1;
    area.reader = MemAllocZero(sizeof(OggVorbis_File), "", 0);
    if (!area.reader) return -1;
    const ov_callbacks callbacks = {OggReadCallback, OggSeekCallback, OggCloseCallback,
                                    OggTellCallback};
    if (ov_open_callbacks(&c->stream, ReaderOf(c), nullptr, 0, callbacks) != 0) {
        DropReader(c);
        return -1;
    }
    area.readerOpen = 1;
    const vorbis_info* info = ov_info(ReaderOf(c), -1);
    const int sampleBytes = gSound.oggSampleBytes == 1 ? 1 : 2;
    area.sampleBytes = sampleBytes;
    if (!info || info->channels < 1 || info->channels > 255 || info->rate < 1) {
        DropReader(c);
        return -1;
    }
    WAVEFORMATEX& f = c->outputFormat;
    std::memset(&f, 0, sizeof f);
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = static_cast<WORD>(info->channels);
    f.nSamplesPerSec = static_cast<DWORD>(info->rate);
    f.wBitsPerSample = static_cast<WORD>(sampleBytes * 8);
    f.nBlockAlign = static_cast<WORD>(info->channels * sampleBytes);
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    // A length the library cannot tell, or one beyond the 32-bit sizes, is refused.
    const ogg_int64_t total = ov_pcm_total(ReaderOf(c), -1);
    if (total < 0 || total > kMaxPcmBytes / f.nBlockAlign || !IsUsablePcmFormat(f)) {
        DropReader(c);
        return -1;
    }
    c->blockSize = kOggBlockSize;
    c->dataSize = GetOggSoundTotalBytes(c);
    c->method = kConversionOggVorbis;
    return 0;
}

int DecodeOggSoundBlock(SoundConversion* c) {
    OggConversionArea& area = c->area.ogg;
    if (!area.readerOpen) return -1;
    // No more than the length the file states: a damaged file may decode past it, and what
    // plays must be what the sound's length says.
    const int left = std::min(c->blockSize, c->dataSize - c->outputPosition);
    if (left <= 0) return -1;
    int bitstream = 0;
    for (int holes = 0; holes < kMaxHolesInARow; ++holes) {
        long got = ov_read(ReaderOf(c), reinterpret_cast<char*>(c->blockBuffer), left, 0,
                           area.sampleBytes, area.sampleBytes != 1, &bitstream);
        if (got > 0) {
            c->blockValid = static_cast<int>(got);
            return 0;
        }
        if (got == 0) return -1;  // the end
        // Any other error leaves the reader in a state that a later read or seek may divide
        // by zero in: it is not called again.
        if (got != OV_HOLE) break;
    }
    c->failed = 1;
    return -1;
}

int SeekOggSoundSample(SoundConversion* c, int sample) {
    if (c->area.ogg.readerOpen) {
        // Past the end is a request the reader refuses without harm; the end is sought instead.
        const ogg_int64_t last = ov_pcm_total(ReaderOf(c), -1);
        const ogg_int64_t target = std::clamp<ogg_int64_t>(sample, 0, last < 0 ? 0 : last);
        if (ov_pcm_seek(ReaderOf(c), target) != 0) c->failed = 1;
    }
    c->blockValid = 0;
    c->blockReadOffset = 0;
    c->outputPosition = sample * c->outputFormat.nBlockAlign;
    return 0;
}

int CloseOggSoundConversion(SoundConversion* c) {
    DropReader(c);
    return 0;
}

int GetOggSoundTotalBytes(SoundConversion* c) {
    if (!c->area.ogg.readerOpen) return 0;
    const ogg_int64_t total = ov_pcm_total(ReaderOf(c), -1);
    const std::int64_t bytes = static_cast<std::int64_t>(static_cast<std::uint32_t>(total)) *
                               c->outputFormat.nChannels * c->area.ogg.sampleBytes;
    return bytes < 0 || bytes > kMaxPcmBytes ? 0 : static_cast<int>(bytes);
}
