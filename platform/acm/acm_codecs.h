// The compression manager's codecs: each turns whole source blocks into 16-bit PCM (or
// passes PCM through). The block decoders are plain functions so that tests and fuzz
// targets reach them directly.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/acm/msacm.h"

class AcmCodec {
public:
    virtual ~AcmCodec() = default;
    // The PCM format this codec delivers.
    const WAVEFORMATEX& Output() const { return output_; }
    // Destination bytes for whole source blocks in the given source bytes (an estimate for
    // MPEG audio), and the reverse.
    virtual DWORD DestinationBytesFor(DWORD sourceBytes) const = 0;
    virtual DWORD SourceBytesFor(DWORD destinationBytes) const = 0;
    // Converts as much as fits: whole blocks only, never past the destination.
    virtual void Convert(const BYTE* source, DWORD sourceBytes, BYTE* destination,
                         DWORD destinationBytes, DWORD* sourceUsed, DWORD* destinationUsed) = 0;
    // Forgets any state carried between conversions (a new start).
    virtual void Restart() {}

protected:
    WAVEFORMATEX output_{};
};

// A codec for the source format, or null when none reads it. The format's extra bytes
// (cbSize of them) follow it in memory.
std::unique_ptr<AcmCodec> MakeAcmCodec(const WAVEFORMATEX& source);

// ---- Block decoders (16-bit interleaved output) ----
// IMA ADPCM: one block of block bytes, 4-byte header per channel, then 4-byte words of
// eight 4-bit codes per channel in turn. Writes SamplesPerImaBlock frames.
int SamplesPerImaBlock(int blockBytes, int channels);
void DecodeImaAdpcmBlock(const std::uint8_t* block, int blockBytes, int channels,
                         std::int16_t* out);
// MS ADPCM: per channel a predictor index, then per channel the delta, the first and the
// second sample (16 bits each), then 4-bit codes, high nibble first, channels alternating.
// coefficients holds count pairs; an index past them takes the last pair.
int SamplesPerMsAdpcmBlock(int blockBytes, int channels);
void DecodeMsAdpcmBlock(const std::uint8_t* block, int blockBytes, int channels,
                        const std::int16_t (*coefficients)[2], int count, std::int16_t* out);
// The standard coefficient pairs of MS ADPCM (a format without its own table uses them).
extern const std::int16_t kMsAdpcmStandardCoefficients[7][2];
std::int16_t DecodeALaw(std::uint8_t code);
std::int16_t DecodeMuLaw(std::uint8_t code);
