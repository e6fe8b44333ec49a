// Conversion to PCM: one record through which the loaders read any supported sound as PCM.
// It is opened over a stream (a data file or memory), tells the PCM format and size,
// delivers PCM in any portion, seeks to a sample and is closed.
//
// Behind it stand the conversion methods, each a reader (tried at open in a fixed order,
// skipped when its bit of the decoder mask is set) and a row of operations: a block reader
// that fills the block buffer, a seek, a close and the total PCM size. A method not built
// into this program has no row and its reader is not tried. The readers of this file are
// the RIFF WAVE reader (method 0) and the PCM image (method 3's block reader); compressed
// WAVE and MPEG audio (method 1) are in acm_conversion.cpp, Ogg Vorbis (method 2) in
// ogg_conversion.cpp.
#pragma once

#include <cstdint>

#include "engine/files/stream.h"
#include "platform/dsound/dsound.h"

enum ConversionMethodId {
    kConversionRiffPcm = 0,
    kConversionAcm = 1,
    kConversionOggVorbis = 2,
    kConversionPcmImage = 3,
    kConversionMethodCount = 4,
};

// Method 1's state: the compressed data in memory and two compression-manager streams, the
// main one delivering PCM and the cache one decoding ahead toward the loop cache target.
struct AcmConversionArea {
    WAVEFORMATEX* sourceFormat;  // owned; the "fmt " body or the MPEG layer-3 format
    void* mainStream;            // HACMSTREAM
    void* cacheStream;           // HACMSTREAM
    std::uint8_t* compressedData;
    int compressedSize;
    int mainSourceOffset;
    int totalSamples;  // MPEG audio: counted over the frames; compressed WAVE: -1
    // MPEG audio, alone or in a WAVE file: the PCM bytes a decode of the whole data
    // delivers; other compressed WAVE: -1 (the codec's size is exact for whole blocks).
    int decodedBytes;
    int cacheSourceOffset;
    int cacheOutputBytes;
    std::uint8_t* cacheBuffer;  // block size bytes
};

// Method 2's state: the Vorbis file reader lives in its own allocation.
struct OggConversionArea {
    int readerOpen;
    void* reader;  // the library's file state
    int sampleBytes;
};

// Method 3's state: a whole PCM image in memory.
struct PcmImage {
    std::uint8_t* block;
    int capacity;
    int used;
    int readPosition;
    int formatChanged;  // the decoded stream changed its format while it was collected
};

// A short loop's pass kept in memory: the second of the passes that start again at the same
// sample once the one before ran to the end (a loop jump or a repeat) is kept while it fits,
// and the later ones repeat it instead of seeking the decoder again, which for some methods
// reads pages back and primes the decoder anew (a method whose seeks deliver the same PCM
// wherever its decoder stood keeps the first such pass). A pass is kept whole or not at all:
// only one that ran to the decoder's end without an error is repeated. While it is repeated
// the decoder stays where that pass left it, and the next seek starts from there.
inline constexpr int kRestartReplayBytes = 64 * 1024;
struct RestartReplay {
    std::uint8_t* pcm;  // made when a pass first delivers PCM
    int capacity;       // of `pcm`
    int passBytes;      // the most the pass can deliver: the converted size after its start
    int sought;         // a restart happened: `sample` holds its sample
    int sample;         // where the last restart sought
    int startPosition;  // the output position that seek left
    int bytes;          // kept so far
    int recording;      // the pass goes on being kept
    int complete;       // the pass reached the end: it may be repeated
    int replaying;      // reads come from `pcm`, at `offset`
    int offset;
    int repeated;         // the pass was repeated since the decoder last moved: the decoder
    int decoderPosition;  // stands at this output position (the kept pass's end)
};

union ConversionMethodArea {
    AcmConversionArea acm;
    OggConversionArea ogg;
    PcmImage image;
};

struct SoundConversion {
    int opened;
    int end;
    // The decoder reported an error: it is neither read nor sought again, so the sound ends
    // where the error was, and a whole-sound conversion refuses it.
    int failed;
    int method;
    StreamDescription stream;
    int formatChunkPosition;
    int formatChunkSize;
    int dataPosition;
    int dataSize;
    WAVEFORMATEX outputFormat;
    ConversionMethodArea area;
    std::uint8_t* blockBuffer;
    int blockSize;
    int blockValid;
    int blockReadOffset;
    int outputPosition;
    int loopCacheTarget;  // LoopCacheTarget: read by the compressed-WAVE method only
    int movieVorbisFlag;
    RestartReplay replay;
};

// The operations of one method. A block reader fills the block buffer from its start, sets
// block valid and returns 0, or returns -1 when it has nothing more to give.
struct ConversionMethod {
    int (*readBlock)(SoundConversion* conversion);
    int (*seekSample)(SoundConversion* conversion, int sample);
    int (*close)(SoundConversion* conversion);
    int (*convertedSize)(SoundConversion* conversion);
    // A short loop's later passes repeat a kept pass from memory (RestartReplay).
    bool replaysRestarts;
    // A seek delivers the same PCM wherever the decoder stood before (it decodes from the
    // start of the data, or takes over a decoder that did): the pass after the first restart
    // at a sample may be kept.
    bool seeksExactly;
};

// A reader tried by OpenSoundConversion: 0 when it accepted the stream and set the method,
// the output format, the data fields, its area and the block size.
struct ConversionReader {
    int maskBit;
    int (*open)(SoundConversion* conversion);
    bool rewindAfterFailure;
    bool readsRiffWave;  // a RIFF WAVE stream is offered to these readers only
};

int OpenSoundConversion(const StreamDescription* stream, SoundConversion* conversion);
int CloseSoundConversion(SoundConversion* conversion);
int GetConversionFormat(SoundConversion* conversion, WAVEFORMATEX* format);
int GetConvertedSize(SoundConversion* conversion);
int SeekConversion(SoundConversion* conversion, int sample);
// Seeks even when the sample lies within a few bytes of the output position, so that the
// end flag is cleared and decoding starts again there (a stream's repeats and loop jumps).
// Where the method allows, the passes of a short loop after its second are that second pass
// again, from memory (RestartReplay).
int RestartConversionAt(SoundConversion* conversion, int sample);
// Bytes delivered (0 at the end), or -1 when the conversion is not open.
int ReadConvertedPcm(SoundConversion* conversion, void* destination, int bytes);
// The whole sound from its start in one new MemAlloc block that the caller frees.
int ConvertWholeToPcm(SoundConversion* conversion, WAVEFORMATEX* format, std::uint8_t** data,
                      int* size);

// Where a RIFF WAVE stream keeps its "fmt " body and its "data" chunk.
struct RiffWaveLayout {
    int formatPosition;
    std::uint32_t formatSize;
    int dataPosition;
    std::uint32_t dataSize;
};
// Walks "RIFF", "WAVE", an optional "bext", "fmt " and the chunks up to "data" (odd sizes
// padded), checking each size against the stream; the stream then stands at the data.
// Records the format chunk's position and size in the conversion.
int WalkRiffWave(SoundConversion* conversion, RiffWaveLayout* layout);

// Method 0, RIFF WAVE with PCM data read in place.
int ParseRiffWave(SoundConversion* conversion);
int ReadPcmBlock(SoundConversion* conversion);
int SeekPcmSample(SoundConversion* conversion, int sample);
// Method 3's block reader over the PCM image in the area.
int CopyPcmImageBlock(SoundConversion* conversion);
// Method 3's reader: the whole stream decoded by a DirectShow graph into the PCM image
// (dshow_conversion.cpp); logs why it failed.
int ConvertMp3ToPcm(SoundConversion* conversion);

// Method 1, compressed WAVE and MPEG audio through the compression manager
// (acm_conversion.cpp).
struct MpegFrameInfo {
    std::uint8_t layerIndex;              // 0 layer I, 1 layer II, 2 layer III
    std::uint8_t lowerSamplingFrequency;  // 0 MPEG-1, 1 MPEG-2
    std::uint8_t bitRateIndex;
    std::uint8_t sampleRateIndex;
    std::uint8_t padding;
    std::uint8_t channels;
    std::uint32_t sampleRate;   // Hz
    std::uint32_t bitRate;      // kbit/s; 0 for the free format
    std::uint32_t frameLength;  // bytes, the 4 header bytes included
    std::uint32_t samplesPerFrame;
};
// 0, -1 for an invalid header, -2 when the bytes carry no frame sync.
int ParseMpegFrameHeader(MpegFrameInfo* info, const std::uint8_t* header);
int OpenAcmWave(SoundConversion* conversion);
int OpenMpegAudio(SoundConversion* conversion);
int ConvertAcmBlock(SoundConversion* conversion);
int SeekAcmSample(SoundConversion* conversion, int sample);
int CloseAcmConversion(SoundConversion* conversion);
int GetAcmConvertedSize(SoundConversion* conversion);

// Method 2, Ogg Vorbis (ogg_conversion.cpp).
int OpenOggSoundConversion(SoundConversion* conversion);
int DecodeOggSoundBlock(SoundConversion* conversion);
int SeekOggSoundSample(SoundConversion* conversion, int sample);
int CloseOggSoundConversion(SoundConversion* conversion);
int GetOggSoundTotalBytes(SoundConversion* conversion);

// The longest sound the conversions deliver: sizes are counted in i32 bytes.
inline constexpr std::int64_t kMaxPcmBytes = 0x7FFFFFFF;
// A PCM format that every later division can rely on: channels, rate, block align and bytes
// per second all non-zero.
bool IsUsablePcmFormat(const WAVEFORMATEX& format);
