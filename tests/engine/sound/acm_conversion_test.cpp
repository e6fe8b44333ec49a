// Compressed WAVE and MPEG audio through the compression manager: ADPCM and G.711 files
// whose PCM is worked out by hand from the codec rules, MP3 made at test time against the
// MPEG library's own decode, tags around the frames, the frame-header table, the loop
// cache, and the refusals that keep bad files out.
#include <algorithm>
#include <atomic>
#include <random>

#include "platform/acm/acm_codecs.h"
#include "platform/win32/module.h"
#include "tests/engine/sound/sound_fixture.h"
#include "tests/support/mp3_fixtures.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc)(const volatile void*,
                                                                        std::size_t),
                                                         void (*free)(const volatile void*));
#endif

namespace {

using AcmConversionTest = SoundFixture;

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct CodecCase {
    const char* name;
    Bytes wave;
    int channels;
    std::vector<std::int16_t> expected;
};

// Every expected sample below is worked out from the codec's rules by hand:
// IMA: diff = step/8 (+step for bit 4, +step/2 for bit 2, +step/4 for bit 1), bit 8 the
// sign, the step index moving by -1,-1,-1,-1,2,4,6,8; MS ADPCM: prediction
// (s1*c1 + s2*c2)/256 truncated, plus the signed code times delta, delta scaled by the
// adaption table /256 and kept at least 16.
std::vector<CodecCase> CodecCases() {
    const Bytes imaMono = CodecFormat(0x11, 1, 8000, 8, 4, Le16s({9}));
    const Bytes imaStereo = CodecFormat(0x11, 2, 8000, 16, 4, Le16s({9}));
    // Seven standard pairs in the format, and a format with one pair of its own.
    const Bytes msStandard =
        CodecFormat(2, 1, 8000, 9, 4,
                    Le16s({6, 7, 256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232}));
    const Bytes msOnePair = CodecFormat(2, 1, 8000, 9, 4, Le16s({6, 1, 128, 0}));
    return {
        {"ImaMonoTwoBlocks",
         CompressedWave(imaMono,
                        {// predictor 0, index 0; codes 7,7,7,7,F,0,8,1
                         0, 0, 0, 0, 0x77, 0x77, 0x0F, 0x18,
                         // predictor 32000, index 100 (taken as 88); codes 7,F,0,0,0,0,0,0
                         0x00, 0x7D, 100, 0, 0xF7, 0x00, 0x00, 0x00}),
         1,
         {0, 11, 41, 104, 240, -53, -11, -49, 54, 32000, 32767, -28669, -24574, -20850, -17465,
          -14388, -11590, -9047}},
        {"ImaStereoWordsPerChannel",
         CompressedWave(imaStereo, {100, 0, 0, 0, 0x9C, 0xFF, 0, 0,  // left 100, right -100
                                    0x11, 0x11, 0x11, 0x11, 0x99, 0x99, 0x99, 0x99}),
         2,
         {100, -100, 101, -101, 102, -102, 103, -103, 104, -104, 105, -105, 106, -106, 107, -107,
          108, -108}},
        {"MsAdpcmFirstPair",
         CompressedWave(msStandard, Concat({{0}, Le16s({16, 100, 50}), {0x17, 0x8F}})),
         1,
         // delta 16 -> 16 (230) -> 38 (614) -> 114 (768)
         {50, 100, 116, 228, -76, -190}},
        {"MsAdpcmSecondPairPredictsALine",
         CompressedWave(msStandard, Concat({{1}, Le16s({20, 1000, 900}), {0x00, 0x00}})),
         1,
         {900, 1000, 1100, 1200, 1300, 1400}},
        {"MsAdpcmPredictionTruncatesTowardZero",
         CompressedWave(msStandard, Concat({{3}, Le16s({16, -101, 0}), {0x00, 0x00}})),
         1,
         // (-101*192)/256 = -75.75 -> -75; (-75*192 + -101*64)/256 = -81.5 -> -81;
         // (-81*192 + -75*64)/256 = -79.5 -> -79; (-79*192 + -81*64)/256 = -79.5 -> -79
         {0, -101, -75, -81, -79, -79}},
        {"MsAdpcmIndexPastTheTableTakesItsLastPair",
         CompressedWave(msOnePair, Concat({{9}, Le16s({16, 256, 0}), {0x00, 0x00}})),
         1,
         {0, 256, 128, 64, 32, 16}},
        {"ALaw",
         CompressedWave(CodecFormat(6, 1, 8000, 1, 8, {}), {0xD5, 0x55, 0xAA, 0x2A}),
         1,
         {8, -8, 32256, -32256}},
        {"MuLaw",
         CompressedWave(CodecFormat(7, 1, 8000, 1, 8, {}), {0xFF, 0x7F, 0x00, 0x80}),
         1,
         {0, 0, -32124, 32124}},
    };
}

std::vector<std::int16_t> Samples(const Bytes& pcm) {
    std::vector<std::int16_t> out;
    for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
        out.push_back(static_cast<std::int16_t>(pcm[i] | (pcm[i + 1] << 8)));
    }
    return out;
}

TEST_F(AcmConversionTest, CompressedWavesDecodeToThePcmOfTheirCodecRules) {
    for (const CodecCase& test : CodecCases()) {
        SCOPED_TRACE(test.name);
        OpenedConversion conversion(test.wave);
        ASSERT_EQ(conversion.result(), 0);
        EXPECT_EQ(conversion->method, kConversionAcm);
        EXPECT_EQ(conversion->area.acm.totalSamples, -1);
        WAVEFORMATEX format{};
        GetConversionFormat(conversion.get(), &format);
        EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(format.nChannels, test.channels);
        EXPECT_EQ(format.wBitsPerSample, 16);
        EXPECT_EQ(format.nSamplesPerSec, 8000u);
        // The size is the manager's estimate, exact for whole blocks.
        EXPECT_EQ(GetConvertedSize(conversion.get()), static_cast<int>(test.expected.size() * 2));
        EXPECT_EQ(Samples(conversion.Read(4096)), test.expected);
    }
}

TEST_F(AcmConversionTest, BrokenCompressedWavesAreRefused) {
    // A head claiming 10 extra bytes in a 20-byte body, an IMA block too small for one
    // word per channel, an MS ADPCM table longer than the format, a format no codec reads.
    Bytes overlong = CodecFormat(0x11, 1, 8000, 8, 4, Le16s({9}));
    overlong[16] = 10;
    const struct {
        const char* name;
        Bytes format;
    } cases[] = {
        {"ExtraBeyondBody", overlong},
        {"ImaBlockTooSmall", CodecFormat(0x11, 2, 8000, 8, 4, Le16s({1}))},
        {"MsTableBeyondFormat", CodecFormat(2, 1, 8000, 9, 4, Le16s({6, 7, 256, 0}))},
        {"UnknownTag", CodecFormat(0x1234, 1, 8000, 4, 4, {})},
    };
    gSound.decoderMask = 0x1C;  // only the WAVE readers
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(OpenedConversion(CompressedWave(test.format, Bytes(64, 0x11))).result(), -1);
    }
}

TEST_F(AcmConversionTest, PcmWhoseByteRateDisagreesWithItsFramesIsRefused) {
    // The conversion's one-second block is sized from the byte rate: a head claiming two
    // gigabytes a second must not get that far.
    Bytes format = CodecFormat(1, 1, 8000, 1, 8, {});
    format[8] = 0x40, format[9] = 0x1F, format[10] = 0x00, format[11] = 0x78;
    gSound.decoderMask = ~2;  // only the compressed-WAVE reader
    EXPECT_EQ(OpenedConversion(CompressedWave(format, {1, 2, 3, 4})).result(), -1);
    EXPECT_EQ(OpenedConversion(CompressedWave(CodecFormat(1, 1, 8000, 1, 8, {}), {1, 2})).result(),
              0);
}

TEST_F(AcmConversionTest, MissingCompressionManagerRefusesInsteadOfCallingThroughNull) {
    const Bytes wave = CompressedWave(CodecFormat(6, 1, 8000, 1, 8, {}), {0xD5, 0x55});
    const Bytes mp3 = EncodeMp3(1, 22050, 32, SineSamples(1, 22050, 2000, 300.0));
    EndSound();
    HideStandInModule("msacm32.dll", true);
    ASSERT_EQ(InitSound(), 0);
    EXPECT_EQ(gSound.acm.module, nullptr);
    gSound.decoderMask = 0x10;  // every reader but the in-memory decode
    EXPECT_EQ(OpenedConversion(wave).result(), -1);
    EXPECT_EQ(OpenedConversion(mp3).result(), -1);
    EXPECT_EQ(AcmOpenStreamCount(), 0);
}

// ---- MPEG audio ----

Bytes Id3Tag(int major, int flags, int bodyBytes) {
    Bytes tag = {
        'I', 'D', '3', static_cast<std::uint8_t>(major), 0, static_cast<std::uint8_t>(flags)};
    // The size in four bytes of seven bits.
    for (int shift = 21; shift >= 0; shift -= 7) {
        tag.push_back(static_cast<std::uint8_t>((bodyBytes >> shift) & 0x7F));
    }
    tag.insert(tag.end(), static_cast<std::size_t>(bodyBytes), 0);
    if (flags & 0x10) {
        const Bytes footer = {'3',    'D',
                              'I',    static_cast<std::uint8_t>(major),
                              0,      static_cast<std::uint8_t>(flags),
                              tag[6], tag[7],
                              tag[8], tag[9]};
        tag.insert(tag.end(), footer.begin(), footer.end());
    }
    return tag;
}

Bytes TrailingTag() {
    Bytes tag(128, ' ');
    tag[0] = 'T';
    tag[1] = 'A';
    tag[2] = 'G';
    return tag;
}

class MpegConversionTest : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        mp3_ = EncodeMp3(2, 44100, 128, SineSamples(2, 44100, 44100, 440.0));
        ASSERT_FALSE(mp3_.empty());
        expected_ = ReferenceMp3Decode(mp3_);
        ASSERT_EQ(expected_.size() % (1152 * 4), 0u);
    }
    Bytes mp3_;
    Bytes expected_;
};

Bytes ConvertWhole(OpenedConversion& conversion) {
    WAVEFORMATEX format{};
    std::uint8_t* data = nullptr;
    int size = 0;
    if (ConvertWholeToPcm(conversion.get(), &format, &data, &size) != 0) return {};
    Bytes out(data, data + size);
    MemFree(data);
    return out;
}

// The file as a whole sound and as a stream is as long as `expected`, and a conversion of it
// delivers `expected` whole and read again from its start in pieces.
void ExpectDecodesWholeAndAsAStream(const Bytes& file, const Bytes& expected) {
    const int samples = static_cast<int>(expected.size() / 4);
    for (int createType : {0, 2}) {
        SetSoundCreateType(createType);
        const int handle = LoadSoundFromImage(file.data(), static_cast<int>(file.size()), 1, -1);
        ASSERT_NE(handle, -1) << createType;
        EXPECT_EQ(GetSoundLengthSamples(handle), samples) << createType;
        EXPECT_EQ(DeleteSoundHandle(handle), 0);
    }
    SetSoundCreateType(0);
    OpenedConversion conversion(file);
    ASSERT_EQ(conversion.result(), 0);
    EXPECT_EQ(GetConvertedSize(conversion.get()), static_cast<int>(expected.size()));
    EXPECT_EQ(ConvertWhole(conversion), expected);
    RestartConversionAt(conversion.get(), 0);
    EXPECT_EQ(conversion.ReadToTheEnd(1000), expected);
}

TEST_F(MpegConversionTest, TaggedAndPlainFilesDecodeLikeTheLibraryAlone) {
    const struct {
        const char* name;
        Bytes leading;
        bool trailing;
        int firstFrame;
    } cases[] = {
        {"Plain", {}, false, 0},
        {"Id3v23", Id3Tag(3, 0, 300), false, 310},
        {"Id3v24WithFooter", Id3Tag(4, 0x10, 300), false, 320},
        {"Id3v23AndTag", Id3Tag(3, 0, 45), true, 55},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Bytes file = Concat({test.leading, mp3_, test.trailing ? TrailingTag() : Bytes{}});
        OpenedConversion conversion(file);
        ASSERT_EQ(conversion.result(), 0);
        EXPECT_EQ(conversion->method, kConversionAcm);
        EXPECT_EQ(conversion->dataPosition, test.firstFrame);
        EXPECT_EQ(conversion->dataSize, static_cast<int>(mp3_.size()));
        EXPECT_EQ(conversion->area.acm.totalSamples, static_cast<int>(expected_.size() / 4));
        EXPECT_EQ(conversion->blockSize, 4 * 176400 / 3);
        EXPECT_EQ(ConvertWhole(conversion), expected_);
    }
}

// A file of a few frames takes blocks for what its frames hold, not for 4/3 s of sound, and
// still decodes, seeks and reads like the library alone.
TEST_F(MpegConversionTest, ShortFilesTakeBlocksForTheirFramesAndDecodeTheSame) {
    const struct {
        int channels;
        int rate;
        int kbits;
        int frames;
    } cases[] = {{2, 44100, 128, 4410}, {2, 48000, 32, 2000}, {1, 32000, 48, 2000}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.rate);
        const Bytes file = EncodeMp3(test.channels, test.rate, test.kbits,
                                     SineSamples(test.channels, test.rate, test.frames, 440.0));
        const Bytes expected = ReferenceMp3Decode(file);
        ASSERT_FALSE(expected.empty());
        OpenedConversion conversion(file);
        ASSERT_EQ(conversion.result(), 0);
        const int counted = conversion->area.acm.totalSamples * 2 * test.channels;
        EXPECT_LE(conversion->blockSize, counted + 64 * 1024);
        EXPECT_LT(conversion->blockSize, 4 * 2 * test.channels * test.rate / 3);
        EXPECT_EQ(ConvertWhole(conversion), expected);
        // Back to a point inside the sound and on to its end.
        const int from = static_cast<int>(expected.size() / 3) / (2 * test.channels);
        SeekConversion(conversion.get(), from);
        const Bytes rest = conversion.Read(1 << 20);
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(),
                               expected.begin() + from * 2 * test.channels, expected.end()));
        EXPECT_EQ(rest.size(),
                  expected.size() - static_cast<std::size_t>(from * 2 * test.channels));
    }
}

#if defined(__SANITIZE_ADDRESS__)
// Bytes allocated while counting is on (the address checker calls the hook on every
// allocation of the process).
std::atomic<bool> gCountAllocations{false};
std::atomic<std::size_t> gAllocatedBytes{0};

void CountAllocation(const volatile void*, std::size_t bytes) {
    if (gCountAllocations) gAllocatedBytes += bytes;
}

void IgnoreFree(const volatile void*) {}
#endif

// The decoders of closed streams serve the next ones: a conversion that opens, decodes
// and closes after another did allocates its buffers, not a decoder for each stream.
TEST_F(MpegConversionTest, ClosedStreamsLeaveTheirDecodersToTheNext) {
#if defined(__SANITIZE_ADDRESS__)
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree) != 0;
    ASSERT_TRUE(installed);
    const Bytes file = EncodeMp3(2, 44100, 128, SineSamples(2, 44100, 4410, 440.0));
    const Bytes expected = ReferenceMp3Decode(file);
    for (int pass = 0; pass < 2; ++pass) {
        gAllocatedBytes = 0;
        gCountAllocations = true;
        {
            OpenedConversion conversion(file);
            ASSERT_EQ(conversion.result(), 0);
            EXPECT_EQ(ConvertWhole(conversion), expected);
        }
        gCountAllocations = false;
        if (pass == 0) continue;
        // Two blocks, the data, the PCM and the library's feed buffers; a decoder is some
        // 70 KB and the conversion opens four streams.
        const std::size_t buffers = 2 * (4410 * 4 + 64 * 1024) + file.size() + expected.size();
        EXPECT_LT(gAllocatedBytes.load(), buffers + 96 * 1024);
    }
#else
    GTEST_SKIP() << "allocations are counted by the address checker only";
#endif
}

// Every layer III bit rate and sample rate of MPEG-1, 2 and 2.5, with and without the
// encoder's information frame (which decodes to nothing; with the first sound frame it may
// fill more than one chunk of the compressed data), loads whole and as a stream and
// delivers what the library alone decodes, read whole or piece by piece.
TEST_F(AcmConversionTest, EveryMpegRateDecodesLikeTheLibraryAloneWholeAndAsAStream) {
    const struct {
        const char* name;
        int versionBits;   // bits 4-3 of the header's second byte
        int rates[3];      // by sample-rate index
        int kilobits[14];  // by bit-rate index 1..14
    } versions[] = {
        {"MPEG-1",
         3,
         {44100, 48000, 32000},
         {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {"MPEG-2",
         2,
         {22050, 24000, 16000},
         {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
        {"MPEG-2.5",
         0,
         {11025, 12000, 8000},
         {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
    };
    for (const auto& version : versions) {
        for (int rateIndex = 0; rateIndex < 3; ++rateIndex) {
            const int rate = version.rates[rateIndex];
            for (int bitRateIndex = 1; bitRateIndex <= 14; ++bitRateIndex) {
                const int kilobits = version.kilobits[bitRateIndex - 1];
                for (bool infoFrame : {false, true}) {
                    SCOPED_TRACE(testing::Message() << version.name << " " << rate << " Hz "
                                                    << kilobits << " kbit/s info " << infoFrame);
                    const Bytes file = EncodeMp3(2, rate, kilobits,
                                                 SineSamples(2, rate, rate / 10, 440.0), infoFrame);
                    if (file.empty()) {
                        // A frame too small to hold the information gets none from the encoder.
                        const int frameBytes =
                            (version.versionBits == 3 ? 144000 : 72000) * kilobits / rate;
                        ASSERT_TRUE(infoFrame && frameBytes < 192);
                        continue;
                    }
                    // The encoder wrote the rates asked for.
                    ASSERT_EQ((file[1] >> 3) & 3, version.versionBits);
                    ASSERT_EQ(file[2] >> 4, bitRateIndex);
                    ASSERT_EQ((file[2] >> 2) & 3, rateIndex);
                    const Bytes expected = ReferenceMp3Decode(file);
                    ASSERT_FALSE(expected.empty());
                    ExpectDecodesWholeAndAsAStream(file, expected);
                }
            }
        }
    }
}

TEST_F(MpegConversionTest, TrailingTagCutsTheLastFrameButItsSamplesCount) {
    // The last frame runs 20 bytes into a tag put where its end should be.
    Bytes file(mp3_.begin(), mp3_.end() - 20);
    const Bytes tag = TrailingTag();
    file.insert(file.end(), tag.begin(), tag.end());
    OpenedConversion conversion(file);
    ASSERT_EQ(conversion.result(), 0);
    EXPECT_EQ(conversion->dataSize, static_cast<int>(mp3_.size()) - 20);
    EXPECT_EQ(conversion->area.acm.totalSamples, static_cast<int>(expected_.size() / 4));
}

TEST_F(AcmConversionTest, OneFrameFileOfAtMost128BytesOpens) {
    // MPEG-2 layer III, 32 kbit/s, 22050 Hz, mono: 72000*32/22050 = 104 bytes, 576 samples.
    Bytes frame(104, 0);
    frame[0] = 0xFF;
    frame[1] = 0xF3;
    frame[2] = 0x40;
    frame[3] = 0xC0;
    gSound.decoderMask = 0x10;
    OpenedConversion conversion(frame);
    ASSERT_EQ(conversion.result(), 0);
    EXPECT_EQ(conversion->dataPosition, 0);
    EXPECT_EQ(conversion->dataSize, 104);
    EXPECT_EQ(conversion->area.acm.totalSamples, 576);
}

TEST_F(AcmConversionTest, FramesThatCannotBeWalkedAreRefused) {
    Bytes freeFormat = {0xFF, 0xFB, 0x00, 0x00};  // bit-rate index 0
    freeFormat.resize(600, 0);
    Bytes reserved = {0xFF, 0xFB, 0xF0, 0x00};  // bit-rate index 15
    reserved.resize(600, 0);
    Bytes mpeg25 = {0xFF, 0xE3, 0x90, 0x00};  // sync 0xFFE
    mpeg25.resize(600, 0);
    const Bytes hugeTag = Concat({{'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}, Bytes(50, 0)});
    gSound.decoderMask = 0x10;
    for (const Bytes& file : {freeFormat, reserved, mpeg25, hugeTag, Bytes{0xFF}}) {
        EXPECT_EQ(OpenedConversion(file).result(), -1);
    }
}

TEST(MpegFrameHeader, FieldsFollowTheStandardTables) {
    const struct {
        std::uint8_t bytes[4];
        int result = 0;
        int layer = 0, lower = 0, bitRate = 0, rate = 0, length = 0, samples = 0, channels = 0;
    } cases[] = {
        {{0xFF, 0xFB, 0x90, 0x00}, 0, 2, 0, 128, 44100, 417, 1152, 2},  // MPEG-1 III
        {{0xFF, 0xFB, 0x92, 0x00}, 0, 2, 0, 128, 44100, 418, 1152, 2},  // padded
        {{0xFF, 0xF3, 0x80, 0xC0}, 0, 2, 1, 64, 22050, 208, 576, 1},    // MPEG-2 III mono
        {{0xFF, 0xF3, 0xD0, 0x00}, 0, 2, 1, 144, 22050, 470, 576, 2},   // index 13
        {{0xFF, 0xFD, 0x90, 0x00}, 0, 1, 0, 160, 44100, 522, 1152, 2},  // MPEG-1 II
        {{0xFF, 0xF5, 0x84, 0x00}, 0, 1, 1, 64, 24000, 384, 1152, 2},   // MPEG-2 II
        {{0xFF, 0xFF, 0x90, 0x00}, 0, 0, 0, 288, 44100, 312, 384, 2},   // MPEG-1 I
        {{0xFF, 0xF7, 0x98, 0x00}, 0, 0, 1, 144, 16000, 432, 384, 2},   // MPEG-2 I
        {{0xFF, 0xFB, 0x00, 0x00}, 0, 2, 0, 0, 44100, 0, 1152, 2},      // free format
        {{0xFF, 0xF9, 0x90, 0x00}, -1},                                 // layer bits 00
        {{0xFF, 0xFB, 0xF0, 0x00}, -1},                                 // bit-rate 15
        {{0xFF, 0xFB, 0x9C, 0x00}, -1},                                 // rate index 3
        {{0xFF, 0xE3, 0x90, 0x00}, -2},                                 // MPEG-2.5
        {{0xFE, 0xFB, 0x90, 0x00}, -2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << int{test.bytes[1]} << " " << int{test.bytes[2]});
        MpegFrameInfo info{};
        ASSERT_EQ(ParseMpegFrameHeader(&info, test.bytes), test.result);
        if (test.result != 0) continue;
        EXPECT_EQ(info.layerIndex, test.layer);
        EXPECT_EQ(info.lowerSamplingFrequency, test.lower);
        EXPECT_EQ(static_cast<int>(info.bitRate), test.bitRate);
        EXPECT_EQ(static_cast<int>(info.sampleRate), test.rate);
        EXPECT_EQ(static_cast<int>(info.frameLength), test.length);
        EXPECT_EQ(static_cast<int>(info.samplesPerFrame), test.samples);
        EXPECT_EQ(info.channels, test.channels);
    }
}

TEST_F(MpegConversionTest, CompressedFilesLoadAndPlayAsSounds) {
    const Bytes ima =
        CompressedWave(CodecFormat(0x11, 1, 8000, 256, 4, Le16s({505})), Bytes(256 * 20, 0x21));
    for (const Bytes* file : {&ima, static_cast<const Bytes*>(&mp3_)}) {
        const int handle = Load(*file);
        ASSERT_NE(handle, -1);
        EXPECT_EQ(PlaySoundHandle(handle, 1, 1), 0);
        EXPECT_EQ(IsSoundPlaying(handle), 1);
        EXPECT_EQ(DeleteSoundHandle(handle), 0);
    }
    EXPECT_EQ(AcmOpenStreamCount(), 0);
}

// Damaged MP3 frames in a WAVE file: cut inside a frame they give what the library decodes
// of the frames before the cut; data that decodes to nothing (shorter than a frame, zeros,
// frames of another rate and channel count than the header's) is refused at every open, by
// new decoders and by those that closed streams left; frames scrambled in the middle give a
// sound as long as what it delivers, whole, read in pieces and loaded.
TEST_F(MpegConversionTest, DamagedMp3InWaveIsShortenedOrRefused) {
    std::mt19937 random(7);
    Bytes scrambled = mp3_;
    for (std::size_t i = scrambled.size() / 3; i < scrambled.size() / 3 + 2000; ++i) {
        scrambled[i] = static_cast<std::uint8_t>(random());
    }
    const Bytes cut(mp3_.begin(), mp3_.begin() + static_cast<long>(mp3_.size() * 3 / 5 + 100));
    const struct {
        const char* name;
        Bytes frames;
        bool refused;
        bool decodedAlike;  // delivers what the library alone decodes of the frames
    } cases[] = {
        {"CutInsideAFrame", cut, false, true},
        {"ShorterThanAFrame", Bytes(mp3_.begin(), mp3_.begin() + 200), true, false},
        {"Zeros", Bytes(20000, 0), true, false},
        {"OtherFormatThanTheHeader", EncodeMp3(1, 22050, 64, SineSamples(1, 22050, 22050, 440.0)),
         true, false},
        {"ScrambledInTheMiddle", scrambled, false, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const Bytes wave = Mp3Wave(test.frames, 2, 44100, 128);
        OpenedConversion conversion(wave);
        if (test.refused) {
            EXPECT_EQ(conversion.result(), -1);
            for (int createType : {0, 2}) {
                SetSoundCreateType(createType);
                EXPECT_EQ(Load(wave), -1) << createType;
            }
            SetSoundCreateType(0);
            continue;
        }
        ASSERT_EQ(conversion.result(), 0);
        const Bytes whole = ConvertWhole(conversion);
        EXPECT_EQ(GetConvertedSize(conversion.get()), static_cast<int>(whole.size()));
        if (test.decodedAlike) {
            EXPECT_EQ(whole, ReferenceMp3Decode(test.frames));
        }
        RestartConversionAt(conversion.get(), 0);
        EXPECT_EQ(conversion.ReadToTheEnd(1000), whole);
        for (int createType : {0, 2}) {
            SetSoundCreateType(createType);
            const int handle = Load(wave);
            ASSERT_NE(handle, -1) << createType;
            EXPECT_EQ(GetSoundLengthSamples(handle), static_cast<int>(whole.size() / 4));
            EXPECT_EQ(DeleteSoundHandle(handle), 0);
        }
        SetSoundCreateType(0);
    }
    EXPECT_EQ(AcmOpenStreamCount(), 0);
}

// ---- The loop cache ----

// IMA ADPCM mono of random codes: 200 blocks of 256 bytes, 505 samples (1010 bytes) each.
Bytes RandomImaWave() {
    std::mt19937 random(1234);
    Bytes data(200 * 256);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random());
    return CompressedWave(CodecFormat(0x11, 1, 22050, 256, 4, Le16s({505})), data);
}

// A short compressed wave that claims a high rate takes blocks for what its data converts
// to, not for a second of sound, and delivers every block's samples.
TEST_F(AcmConversionTest, ShortWaveTakesBlocksForItsDataAndDecodesTheSame) {
    std::mt19937 random(99);
    Bytes data(4 * 256);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random());
    const Bytes wave = CompressedWave(CodecFormat(0x11, 2, 96000, 256, 4, Le16s({249})), data);
    const int samples = SamplesPerImaBlock(256, 2);
    Bytes expected;
    for (int block = 0; block < 4; ++block) {
        std::vector<std::int16_t> pcm(static_cast<std::size_t>(samples) * 2);
        DecodeImaAdpcmBlock(data.data() + block * 256, 256, 2, pcm.data());
        for (std::int16_t v : pcm)
            PutLe(expected, static_cast<std::uint16_t>(v), 2);
    }
    OpenedConversion conversion(wave);
    ASSERT_EQ(conversion.result(), 0);
    EXPECT_LE(conversion->blockSize, static_cast<int>(expected.size()) + 64 * 1024);
    EXPECT_EQ(ConvertWhole(conversion), expected);
    SeekConversion(conversion.get(), samples);
    const Bytes rest = conversion.Read(1 << 20);
    EXPECT_EQ(rest, Bytes(expected.begin() + samples * 4, expected.end()));
}

TEST_F(AcmConversionTest, CacheStreamRunsUpToItsTargetAndNeverPastIt) {
    const Bytes wave = RandomImaWave();
    for (int target : {0, 10240, 100000}) {
        SCOPED_TRACE(target);
        OpenedConversion conversion(wave);
        ASSERT_EQ(conversion.result(), 0);
        conversion->loopCacheTarget = target;
        EXPECT_EQ(conversion.Read(1 << 20).size(), 200u * 1010u);
        const int cached = conversion->area.acm.cacheOutputBytes;
        if (target <= 10240) {
            EXPECT_EQ(cached, 0);
        } else {
            EXPECT_GE(cached, target - 10240);
            EXPECT_LE(cached, target);
        }
    }
}

TEST_F(AcmConversionTest, SeekingBackHandsOverTheCacheAndDeliversWhatAFullDecodeDoes) {
    const Bytes wave = RandomImaWave();
    OpenedConversion whole(wave);
    const Bytes reference = whole.Read(1 << 20);
    ASSERT_EQ(reference.size(), 200u * 1010u);

    OpenedConversion conversion(wave);
    conversion->loopCacheTarget = 100000;
    conversion.Read(150000);
    const int cached = conversion->area.acm.cacheOutputBytes;
    ASSERT_GE(cached, 100000 - 10240);
    // At or after the cache's output (cache handed over) and before it (decode again).
    for (int position : {cached + 2000, cached, 5000}) {
        SCOPED_TRACE(position);
        conversion.Read(150000 - conversion->outputPosition);
        SeekConversion(conversion.get(), position / 2);
        EXPECT_EQ(conversion->outputPosition, position);
        const Bytes got = conversion.Read(30000);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), reference.begin() + position));
        EXPECT_EQ(got.size(), 30000u);
    }
}

// Loops of a few frames at the end of MP3 (alone and in a WAVE file), IMA and MS ADPCM
// sounds: a jump back to the loop start converts no more than the cache's slack and a few
// chunks of the source (the first takes over the cache stream, the later ones repeat the kept
// pass), each pass is what a sequential decode holds there, and a restart elsewhere after the
// repeats decodes from where the decoder stands.
TEST_F(AcmConversionTest, ShortLoopJumpsConvertLittleAndDeliverTheDecodedLoop) {
    const struct {
        const char* name;
        Bytes file;
    } sounds[] = {
        {"Mp3", EncodeMp3(2, 44100, 128, SineSamples(2, 44100, 88200, 440.0), true)},
        {"Mp3InWave",
         Mp3Wave(EncodeMp3(2, 44100, 128, SineSamples(2, 44100, 88200, 440.0)), 2, 44100, 128)},
        {"Ima", RandomAdpcmWave(0x11, 2, 2048, 44)},
        {"MsAdpcm", RandomAdpcmWave(2, 2, 2048, 44)},
    };
    constexpr long long kMostPerJump = 10240 + 2 * 2048;
    for (const auto& sound : sounds) {
        OpenedConversion sequential(sound.file);
        ASSERT_EQ(sequential.result(), 0);
        const Bytes all = sequential.ReadToTheEnd(1 << 20);
        const int frames = static_cast<int>(all.size() / 4);
        ASSERT_GT(frames, 80000);
        for (int loop : {1, 3, 1152}) {
            SCOPED_TRACE(testing::Message() << sound.name << " loop " << loop);
            const int loopStart = frames - loop;
            OpenedConversion looping(sound.file);
            looping->loopCacheTarget = loopStart * 4;
            RestartConversionAt(looping.get(), 0);
            ASSERT_EQ(looping.ReadToTheEnd(4410), all);
            for (int jump = 0; jump < 8; ++jump) {
                const long long before = AcmConvertedSourceBytes();
                RestartConversionAt(looping.get(), loopStart);
                EXPECT_EQ(looping.ReadToTheEnd(1000),
                          Bytes(all.begin() + loopStart * 4, all.end()));
                EXPECT_LE(AcmConvertedSourceBytes() - before, kMostPerJump) << jump;
            }
            // Into a repeated pass, then a frame further on: the decoder stands at the end.
            RestartConversionAt(looping.get(), loopStart);
            looping.Read(4);
            RestartConversionAt(looping.get(), loopStart + 1);
            EXPECT_EQ(looping.ReadToTheEnd(1000),
                      Bytes(all.begin() + (loopStart + 1) * 4, all.end()));
        }
    }
}

}  // namespace
