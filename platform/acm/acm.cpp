// The compression manager's streams over the codecs.
#include <atomic>
#include <mutex>
#include <new>
#include <set>

#include "platform/acm/acm_codecs.h"
#include "platform/acm/msacm.h"

// Each stream owns its codec, so deleting the stream in acmStreamClose frees the codec too; the
// handle given to callers is the address of this struct.
struct HACMSTREAM__ {
    std::unique_ptr<AcmCodec> codec;
};

namespace {

// The open streams: a handle not among them is refused, never followed.
std::mutex gStreamsLock;
// Guarded by gStreamsLock: acmStreamOpen inserts each new stream, and acmStreamClose erases it
// before deleting it.
std::set<HACMSTREAM> gStreams;
// Total source bytes consumed by every conversion on every stream, read by
// AcmConvertedSourceBytes; it is atomic because acmStreamConvert adds to it without holding the
// lock.
std::atomic<long long> gConvertedSourceBytes{0};

// The codec's output fixed by the flags: each set flag takes the destination's field.
bool MatchesSuggestion(const WAVEFORMATEX& offered, const WAVEFORMATEX& wanted, DWORD flags) {
    // A clear flag lets that field differ. For example, with only NCHANNELS set, a stereo offer
    // matches a wanted stereo format whatever its rate; with no flags set, every offer matches.
    if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) && wanted.wFormatTag != offered.wFormatTag) {
        return false;
    }
    if ((flags & ACM_FORMATSUGGESTF_NCHANNELS) && wanted.nChannels != offered.nChannels) {
        return false;
    }
    if ((flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC) &&
        wanted.nSamplesPerSec != offered.nSamplesPerSec) {
        return false;
    }
    return !(flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE) ||
           wanted.wBitsPerSample == offered.wBitsPerSample;
}

// Compares the fields that fix the sample layout; nAvgBytesPerSec and cbSize are not compared.
bool SamePcm(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels &&
           a.nSamplesPerSec == b.nSamplesPerSec && a.nBlockAlign == b.nBlockAlign &&
           a.wBitsPerSample == b.wBitsPerSample;
}

// The stream of a handle, or null; the caller holds the lock.
HACMSTREAM__* Find(HACMSTREAM stream) {
    // Looks up the pointer value alone, so an unknown handle is never dereferenced.
    return gStreams.count(stream) ? stream : nullptr;
}

// cbStruct must cover the whole header, and a null buffer is allowed only with a zero length.
bool HeaderUsable(const ACMSTREAMHEADER* header) {
    return header && header->cbStruct >= sizeof(ACMSTREAMHEADER) &&
           (header->pbSrc || header->cbSrcLength == 0) &&
           (header->pbDst || header->cbDstLength == 0);
}

}  // namespace

MMRESULT WINAPI acmFormatSuggest(HACMDRIVER, WAVEFORMATEX* source, WAVEFORMATEX* destination,
                                 DWORD destinationBytes, DWORD flags) {
    if (!source || !destination || destinationBytes < sizeof(WAVEFORMATEX)) {
        return MMSYSERR_INVALPARAM;
    }
    // The codec is built only to learn its output and is freed on return; an MPEG codec's decoder
    // handle goes back to the idle pool.
    const std::unique_ptr<AcmCodec> codec = MakeAcmCodec(*source);
    // Writes the codec's whole output format, including fields that no set flag constrains.
    if (!codec || !MatchesSuggestion(codec->Output(), *destination, flags)) {
        return ACMERR_NOTPOSSIBLE;
    }
    *destination = codec->Output();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI acmStreamOpen(HACMSTREAM* stream, HACMDRIVER, WAVEFORMATEX* source,
                              WAVEFORMATEX* destination, void* filter, DWORD_PTR callback,
                              DWORD_PTR, DWORD flags) {
    // Cleared first so that every failure leaves the caller holding null.
    if (stream) *stream = nullptr;
    // Filters and callbacks are not supported, so any non-null value is refused.
    if (!source || !destination || filter || callback) return MMSYSERR_INVALPARAM;
    std::unique_ptr<AcmCodec> codec = MakeAcmCodec(*source);
    // There is no resampling: the destination must equal the codec's output exactly.
    if (!codec || !SamePcm(codec->Output(), *destination)) return ACMERR_NOTPOSSIBLE;
    // A query returns before the null-stream check, so it may pass no handle pointer; the codec is
    // freed unused.
    if (flags & ACM_STREAMOPENF_QUERY) return MMSYSERR_NOERROR;
    if (!stream) return MMSYSERR_INVALPARAM;
    // With nothrow, a failed allocation returns MMSYSERR_NOMEM instead of throwing.
    auto* made = new (std::nothrow) HACMSTREAM__{std::move(codec)};
    if (!made) return MMSYSERR_NOMEM;
    std::lock_guard lock(gStreamsLock);
    gStreams.insert(made);
    *stream = made;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI acmStreamClose(HACMSTREAM stream, DWORD) {
    std::lock_guard lock(gStreamsLock);
    if (!Find(stream)) return MMSYSERR_INVALHANDLE;
    gStreams.erase(stream);
    delete stream;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI acmMetrics(HACMOBJ, UINT metric, void* value) {
    if (!value) return MMSYSERR_INVALPARAM;
    // Only this metric is answered; value is written as a DWORD.
    if (metric != ACM_METRIC_MAX_SIZE_FORMAT) return MMSYSERR_INVALPARAM;
    // MS ADPCM with its seven standard pairs is the largest format of the codecs here.
    *static_cast<DWORD*>(value) = sizeof(WAVEFORMATEX) + 4 + 7 * 4;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI acmStreamSize(HACMSTREAM stream, DWORD input, DWORD* output, DWORD flags) {
    if (!output) return MMSYSERR_INVALPARAM;
    std::lock_guard lock(gStreamsLock);
    HACMSTREAM__* s = Find(stream);
    if (!s) return MMSYSERR_INVALHANDLE;
    // Exactly one flag must be given; any combination or no flag at all is refused.
    if (flags == ACM_STREAMSIZEF_SOURCE) {
        *output = s->codec->DestinationBytesFor(input);
    } else if (flags == ACM_STREAMSIZEF_DESTINATION) {
        *output = s->codec->SourceBytesFor(input);
    } else {
        return MMSYSERR_INVALFLAG;
    }
    // A zero result from nonzero input means the input is smaller than one unit. For example, a
    // 256-byte IMA block with an input of 100 gives 100/256 = 0, so NOTPOSSIBLE; an input of 0
    // succeeds with 0.
    return *output == 0 && input != 0 ? ACMERR_NOTPOSSIBLE : MMSYSERR_NOERROR;
}

MMRESULT WINAPI acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD) {
    std::lock_guard lock(gStreamsLock);
    if (!Find(stream)) return MMSYSERR_INVALHANDLE;
    if (!HeaderUsable(header)) return MMSYSERR_INVALPARAM;
    // Preparing only checks the header and marks it; no buffer is copied or locked.
    header->fdwStatus |= ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) {
    // The lock covers only the lookup, and the conversion itself runs without it.
    HACMSTREAM__* s = nullptr;
    {
        std::lock_guard lock(gStreamsLock);
        s = Find(stream);
    }
    if (!s) return MMSYSERR_INVALHANDLE;
    if (!HeaderUsable(header)) return MMSYSERR_INVALPARAM;
    if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
    // START clears the codec's decoding state before this buffer is converted.
    if (flags & ACM_STREAMCONVERTF_START) s->codec->Restart();
    DWORD sourceUsed = 0;
    DWORD destinationUsed = 0;
    s->codec->Convert(header->pbSrc, header->cbSrcLength, header->pbDst, header->cbDstLength,
                      &sourceUsed, &destinationUsed);
    gConvertedSourceBytes += sourceUsed;
    header->cbSrcLengthUsed = sourceUsed;
    header->cbDstLengthUsed = destinationUsed;
    // DONE is set even when no bytes were consumed.
    header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD) {
    std::lock_guard lock(gStreamsLock);
    if (!Find(stream)) return MMSYSERR_INVALHANDLE;
    if (!header) return MMSYSERR_INVALPARAM;
    if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
    // Clearing both flags means the header must be prepared again before its next conversion.
    header->fdwStatus &= ~(ACMSTREAMHEADER_STATUSF_PREPARED | ACMSTREAMHEADER_STATUSF_DONE);
    return MMSYSERR_NOERROR;
}

int AcmOpenStreamCount() {
    std::lock_guard lock(gStreamsLock);
    return static_cast<int>(gStreams.size());
}

long long AcmConvertedSourceBytes() {
    return gConvertedSourceBytes;
}
