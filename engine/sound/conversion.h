// Conversion to PCM: one record through which the loaders read any supported sound as PCM.
// It is opened over a stream (a data file or memory), tells the PCM format and size,
// delivers PCM in any portion, seeks to a sample and is closed.
//
// Behind it stand the conversion methods, each a reader (tried at open in a fixed order,
// skipped when its bit of the decoder mask is set) and a row of operations: a block reader
// that fills the block buffer, a seek, a close and the total PCM size. A method not built
// into this program has no row and its reader is not tried. The readers of this file are
// the RIFF WAVE reader (method 0), the PCM image (method 3's block reader) and, in
// ogg_conversion.cpp, Ogg Vorbis (method 2).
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
};

union ConversionMethodArea {
    OggConversionArea ogg;
    PcmImage image;
};

struct SoundConversion {
    int opened;
    int end;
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
};

// The operations of one method. A block reader fills the block buffer from its start, sets
// block valid and returns 0, or returns -1 when it has nothing more to give.
struct ConversionMethod {
    int (*readBlock)(SoundConversion* conversion);
    int (*seekSample)(SoundConversion* conversion, int sample);
    int (*close)(SoundConversion* conversion);
    int (*convertedSize)(SoundConversion* conversion);
};

// A reader tried by OpenSoundConversion: 0 when it accepted the stream and set the method,
// the output format, the data fields, its area and the block size.
struct ConversionReader {
    int maskBit;
    int (*open)(SoundConversion* conversion);
    bool rewindAfterFailure;
};

int OpenSoundConversion(const StreamDescription* stream, SoundConversion* conversion);
int CloseSoundConversion(SoundConversion* conversion);
int GetConversionFormat(SoundConversion* conversion, WAVEFORMATEX* format);
int GetConvertedSize(SoundConversion* conversion);
int SeekConversion(SoundConversion* conversion, int sample);
// Bytes delivered (0 at the end), or -1 when the conversion is not open.
int ReadConvertedPcm(SoundConversion* conversion, void* destination, int bytes);
// The whole sound from its start in one new MemAlloc block that the caller frees.
int ConvertWholeToPcm(SoundConversion* conversion, WAVEFORMATEX* format, std::uint8_t** data,
                      int* size);

// Method 0, RIFF WAVE with PCM data read in place.
int ParseRiffWave(SoundConversion* conversion);
int ReadPcmBlock(SoundConversion* conversion);
int SeekPcmSample(SoundConversion* conversion, int sample);
// Method 3's block reader over the PCM image in the area.
int CopyPcmImageBlock(SoundConversion* conversion);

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
