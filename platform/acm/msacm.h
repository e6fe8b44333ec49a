// The audio compression manager of the platform interface ("msacm32.dll"): conversion
// streams from a compressed wave format to PCM. Only what the engine calls is here.
//
// The stand-in's codecs: PCM (unchanged), IMA ADPCM, MS ADPCM, A-law and mu-law, decoded
// here, and MPEG audio layers I-III (format tags 0x50 and 0x55) through the MPEG audio
// library fed with the source bytes. Every decode gives 16-bit PCM at the source's rate
// and channel count. A conversion takes whole source blocks only and never writes past
// the destination's length.
#pragma once

#include "platform/dsound/dsound.h"
#include "platform/win32/win32_types.h"

using MMRESULT = UINT;
struct HACMSTREAM__;
using HACMSTREAM = HACMSTREAM__*;
struct HACMDRIVER__;
using HACMDRIVER = HACMDRIVER__*;
using HACMOBJ = void*;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT ACMERR_NOTPOSSIBLE = 512;
inline constexpr MMRESULT ACMERR_UNPREPARED = 514;

inline constexpr WORD WAVE_FORMAT_ADPCM = 0x0002;
inline constexpr WORD WAVE_FORMAT_ALAW = 0x0006;
inline constexpr WORD WAVE_FORMAT_MULAW = 0x0007;
inline constexpr WORD WAVE_FORMAT_IMA_ADPCM = 0x0011;
inline constexpr WORD WAVE_FORMAT_MPEG = 0x0050;
inline constexpr WORD WAVE_FORMAT_MPEGLAYER3 = 0x0055;

inline constexpr DWORD ACM_FORMATSUGGESTF_WFORMATTAG = 0x00010000;
inline constexpr DWORD ACM_FORMATSUGGESTF_NCHANNELS = 0x00020000;
inline constexpr DWORD ACM_FORMATSUGGESTF_NSAMPLESPERSEC = 0x00040000;
inline constexpr DWORD ACM_FORMATSUGGESTF_WBITSPERSAMPLE = 0x00080000;
inline constexpr DWORD ACM_STREAMOPENF_QUERY = 0x00000001;
inline constexpr DWORD ACM_STREAMOPENF_NONREALTIME = 0x00000004;
inline constexpr UINT ACM_METRIC_MAX_SIZE_FORMAT = 50;
inline constexpr DWORD ACM_STREAMSIZEF_SOURCE = 0x00000000;
inline constexpr DWORD ACM_STREAMSIZEF_DESTINATION = 0x00000001;
inline constexpr DWORD ACM_STREAMCONVERTF_BLOCKALIGN = 0x00000004;
inline constexpr DWORD ACM_STREAMCONVERTF_START = 0x00000010;
inline constexpr DWORD ACM_STREAMCONVERTF_END = 0x00000020;
inline constexpr DWORD ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;
inline constexpr DWORD ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;

// One conversion: the caller's source and destination and the lengths used.
struct ACMSTREAMHEADER {
    DWORD cbStruct;
    DWORD fdwStatus;
    DWORD_PTR dwUser;
    BYTE* pbSrc;
    DWORD cbSrcLength;
    DWORD cbSrcLengthUsed;
    DWORD_PTR dwSrcUser;
    BYTE* pbDst;
    DWORD cbDstLength;
    DWORD cbDstLengthUsed;
    DWORD_PTR dwDstUser;
    DWORD dwReservedDriver[10];
};

// MPEG layer III as a wave format: the 18-byte head (tag 0x55, extra size 12) and its
// extra fields.
#pragma pack(push, 2)
struct MPEGLAYER3WAVEFORMAT {
    WAVEFORMATEX wfx;
    WORD wID;
    DWORD fdwFlags;
    WORD nBlockSize;
    WORD nFramesPerBlock;
    WORD nCodecDelay;
};
#pragma pack(pop)
static_assert(sizeof(MPEGLAYER3WAVEFORMAT) == 30);
inline constexpr WORD MPEGLAYER3_ID_MPEG = 1;
inline constexpr WORD MPEGLAYER3_WFX_EXTRA_BYTES = 12;

// The PCM format the source decodes to: tag 1 and, unless the flags fix them in the
// destination, the source's channels and rate at 16 bits. ACMERR_NOTPOSSIBLE for a format
// no codec reads.
MMRESULT WINAPI acmFormatSuggest(HACMDRIVER driver, WAVEFORMATEX* source, WAVEFORMATEX* destination,
                                 DWORD destinationBytes, DWORD flags);
MMRESULT WINAPI acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, WAVEFORMATEX* source,
                              WAVEFORMATEX* destination, void* filter, DWORD_PTR callback,
                              DWORD_PTR instance, DWORD flags);
MMRESULT WINAPI acmStreamClose(HACMSTREAM stream, DWORD flags);
// ACM_METRIC_MAX_SIZE_FORMAT: the largest wave format a codec uses, in bytes (a DWORD).
MMRESULT WINAPI acmMetrics(HACMOBJ object, UINT metric, void* value);
// The destination bytes for source bytes (ACM_STREAMSIZEF_SOURCE), exact for whole
// blocks, or the source bytes a destination can take (ACM_STREAMSIZEF_DESTINATION).
MMRESULT WINAPI acmStreamSize(HACMSTREAM stream, DWORD input, DWORD* output, DWORD flags);
MMRESULT WINAPI acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
MMRESULT WINAPI acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
MMRESULT WINAPI acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);

// Conversion streams still open (tests).
int AcmOpenStreamCount();
// Source bytes that all conversions have taken since the process started (tests count the
// decoding work of a stretch of playing with it).
long long AcmConvertedSourceBytes();
