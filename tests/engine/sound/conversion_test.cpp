// Conversion to PCM: the RIFF WAVE reader against good and broken files, the reading and
// seeking rules of the conversion record, and Ogg Vorbis made at test time.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/engine/sound/sound_fixture.h"
#include "tests/engine/sound/vorbis_encode.h"
#include "tests/support/mp3_fixtures.h"

namespace {

Bytes Counting(int bytes) {
    Bytes data;
    for (int i = 0; i < bytes; ++i)
        data.push_back(static_cast<std::uint8_t>(i * 7));
    return data;
}

using ConversionTest = SoundFixture;

struct BrokenWave {
    const char* name;
    Bytes bytes;
};

Bytes WithFormat(const Bytes& format, const Bytes& data) {
    Bytes chunks;
    PutChunk(chunks, "fmt ", format);
    PutChunk(chunks, "data", data);
    return Riff(chunks);
}

// A chunk whose declared size is not what follows it.
Bytes WithDeclaredDataSize(std::uint32_t declared, int actual) {
    Bytes chunks;
    PutChunk(chunks, "fmt ", FormatBody(1, 8000, 8));
    PutId(chunks, "data");
    PutLe(chunks, declared, 4);
    Bytes data = Counting(actual);
    chunks.insert(chunks.end(), data.begin(), data.end());
    return Riff(chunks);
}

TEST_F(ConversionTest, BrokenWavesAreRefusedAtOpen) {
    Bytes listFirst;
    PutChunk(listFirst, "LIST", Counting(6));
    PutChunk(listFirst, "fmt ", FormatBody(1, 8000, 8));
    PutChunk(listFirst, "data", Counting(8));
    Bytes formatTooLong;
    PutId(formatTooLong, "fmt ");
    PutLe(formatTooLong, 0x7FFFFFF0u, 4);
    Bytes body = FormatBody(1, 8000, 8);
    formatTooLong.insert(formatTooLong.end(), body.begin(), body.end());
    Bytes headOnly;
    PutChunk(headOnly, "fmt ", FormatBody(1, 8000, 8));
    PutId(headOnly, "data");
    PutLe(headOnly, 8, 4);
    Bytes compressed = FormatBody(1, 8000, 8);
    compressed[0] = 2;
    const BrokenWave cases[] = {
        {"zero channels", WithFormat(FormatBody(0, 8000, 8, 1, 8000), Counting(8))},
        {"zero rate", WithFormat(FormatBody(1, 0, 8, 1, 8000), Counting(8))},
        {"zero block align", WithFormat(FormatBody(1, 8000, 8, 0, 8000), Counting(8))},
        {"zero bytes per second", WithFormat(FormatBody(1, 8000, 8, 1, 0), Counting(8))},
        {"bytes per second above the signed range",
         WithFormat(FormatBody(1, 8000, 8, 1, 0x80000000LL), Counting(8))},
        {"format body cut short", WithFormat(Bytes(10, 1), Counting(8))},
        {"format size beyond the file", Riff(formatTooLong)},
        {"data beyond the file", WithDeclaredDataSize(100, 40)},
        {"data above the signed range", WithDeclaredDataSize(0x80000010u, 40)},
        {"data head ends the file", Riff(headOnly)},
        {"another chunk before the format", Riff(listFirst)},
        {"not PCM", WithFormat(compressed, Counting(8))},
        {"no RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"empty", Bytes{}},
    };
    const std::int32_t blocks = AllocatedBlocks();
    for (const BrokenWave& c : cases) {
        OpenedConversion conversion(c.bytes);
        EXPECT_EQ(conversion.result(), -1) << c.name;
        EXPECT_EQ(conversion->opened, 0) << c.name;
    }
    EXPECT_EQ(AllocatedBlocks(), blocks);
}

TEST_F(ConversionTest, RiffWaveThatTheWaveReadersRefuseIsRefused) {
    // MP3 frames as the samples: a reader of MPEG audio would take them and play noise.
    const Bytes frames = EncodeMp3(2, 44100, 128, SineSamples(2, 44100, 11025, 440.0));
    ASSERT_FALSE(frames.empty());
    Bytes truncated;
    PutChunk(truncated, "fmt ", FormatBody(2, 44100, 16));
    PutId(truncated, "data");
    PutLe(truncated, static_cast<std::uint32_t>(frames.size() * 2), 4);  // half of it is there
    truncated.insert(truncated.end(), frames.begin(), frames.end());
    Bytes listFirst;
    PutChunk(listFirst, "LIST", Counting(6));
    PutChunk(listFirst, "fmt ", FormatBody(2, 44100, 16));
    PutChunk(listFirst, "data", frames);
    const BrokenWave cases[] = {
        {"data beyond the file", Riff(truncated)},
        {"another chunk before the format", Riff(listFirst)},
    };
    for (const BrokenWave& c : cases) {
        for (int mask : {0, 3}) {  // with the WAVE readers, and without them
            SetSoundDecoderMask(mask);
            EXPECT_EQ(OpenedConversion(c.bytes).result(), -1) << c.name << " " << mask;
            EXPECT_EQ(Load(c.bytes), -1) << c.name << " " << mask;
        }
    }
    EXPECT_EQ(gSound.usedSlots, 0);
}

TEST_F(ConversionTest, WaveReaderAcceptsBextFirstAndSkipsPaddedChunks) {
    Bytes chunks;
    PutChunk(chunks, "bext", Counting(5));  // skipped without padding: it is even-sized here
    chunks.pop_back();                      // (PutChunk padded it; the reader must not expect that)
    PutChunk(chunks, "fmt ", FormatBody(2, 11025, 16, 4, 44100));
    PutChunk(chunks, "LIST", Counting(3));  // odd: one pad byte follows
    PutChunk(chunks, "data", Counting(12));
    OpenedConversion conversion(Riff(chunks));
    ASSERT_EQ(conversion.result(), 0);
    WAVEFORMATEX format;
    GetConversionFormat(conversion.get(), &format);
    EXPECT_EQ(format.wFormatTag, 1);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.wBitsPerSample, 16);  // 16-byte body: block align / channels x 8
    EXPECT_EQ(format.cbSize, 0);
    EXPECT_EQ(conversion->method, 0);
    EXPECT_EQ(conversion->blockSize, 12);  // a second of data, cut to the data there is
    EXPECT_EQ(GetConvertedSize(conversion.get()), 12);
    EXPECT_EQ(conversion.Read(12), Counting(12));
}

TEST_F(ConversionTest, ReadsPastTheEndSetTheEndFlagUntilASeekMovesAway) {
    const Bytes data = Counting(40);
    OpenedConversion conversion(Wav(1, 8000, 8, data));
    ASSERT_EQ(conversion.result(), 0);
    EXPECT_EQ(conversion.Read(30).size(), 30u);
    EXPECT_EQ(conversion.Read(30), Bytes(data.begin() + 30, data.end()));
    EXPECT_EQ(conversion->end, 1);
    EXPECT_EQ(conversion.Read(5).size(), 0u);
    SeekConversion(conversion.get(), 25);  // 15 bytes from position 40: nothing happens
    EXPECT_EQ(conversion->end, 1);
    EXPECT_EQ(conversion->outputPosition, 40);
    SeekConversion(conversion.get(), 24);  // 16 bytes away: a real seek
    EXPECT_EQ(conversion->end, 0);
    EXPECT_EQ(conversion->outputPosition, 24);
    EXPECT_EQ(conversion.Read(4), Bytes(data.begin() + 24, data.begin() + 28));
    EXPECT_EQ(ReadConvertedPcm(nullptr, nullptr, 4), -1);
}

TEST_F(ConversionTest, WholeConversionOfAWaveIsItsDataChunk) {
    OpenedConversion conversion(Wav(2, 8000, 16, Counting(64)));
    ASSERT_EQ(conversion.result(), 0);
    conversion.Read(10);
    WAVEFORMATEX format;
    std::uint8_t* data = nullptr;
    int size = 0;
    ASSERT_EQ(ConvertWholeToPcm(conversion.get(), &format, &data, &size), 0);
    EXPECT_EQ(size, 64);
    EXPECT_EQ(Bytes(data, data + size), Counting(64));
    MemFree(data);
}

TEST_F(ConversionTest, DecoderMaskLeavesOnlyTheReadersItDoesNotExclude) {
    Bytes wave = Wav(1, 8000, 8, Counting(8));
    SetSoundDecoderMask(-5);  // every reader but Ogg Vorbis excluded
    EXPECT_EQ(OpenedConversion(wave).result(), -1);
    SetSoundDecoderMask(4);  // Ogg Vorbis excluded
    EXPECT_EQ(OpenedConversion(wave).result(), 0);
}

class VorbisTest : public SoundFixture {
protected:
    // One second of a 440 Hz left and 660 Hz right tone.
    static std::vector<std::int16_t> Tones() {
        std::vector<std::int16_t> samples;
        for (int i = 0; i < 44100; ++i) {
            samples.push_back(
                static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 44100)));
            samples.push_back(
                static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 660 * i / 44100)));
        }
        return samples;
    }
    Bytes ogg_ = EncodeVorbis(2, 44100, Tones());
};

TEST_F(VorbisTest, DecodesToSixteenBitStereoOfItsRate) {
    ASSERT_FALSE(ogg_.empty());
    OpenedConversion conversion(ogg_);
    ASSERT_EQ(conversion.result(), 0);
    WAVEFORMATEX format;
    GetConversionFormat(conversion.get(), &format);
    EXPECT_EQ(format.wFormatTag, 1);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.nSamplesPerSec, 44100u);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(format.nBlockAlign, 4);
    EXPECT_EQ(format.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(conversion->method, 2);
    EXPECT_EQ(conversion->blockSize, 4096);
    const int total = GetConvertedSize(conversion.get());
    EXPECT_EQ(total, 44100 * 4);  // every encoded frame comes back
    Bytes all = conversion.Read(total + 100);
    EXPECT_EQ(static_cast<int>(all.size()), total);
    EXPECT_EQ(conversion->end, 1);
}

TEST_F(VorbisTest, SeekDeliversWhatASequentialDecodeDelivers) {
    OpenedConversion sequential(ogg_);
    ASSERT_EQ(sequential.result(), 0);
    const Bytes all = sequential.Read(GetConvertedSize(sequential.get()));
    OpenedConversion seeking(ogg_);
    ASSERT_EQ(seeking.result(), 0);
    for (int sample : {30001, 1234, 40000, 0}) {
        SeekConversion(seeking.get(), sample);
        EXPECT_EQ(seeking->outputPosition, sample * 4);
        const Bytes got = seeking.Read(8192);
        const std::size_t from = static_cast<std::size_t>(sample) * 4;
        const std::size_t length = std::min<std::size_t>(8192, all.size() - from);
        EXPECT_EQ(got, Bytes(all.begin() + from, all.begin() + from + length)) << sample;
    }
}

// A short loop's passes after the second come from memory: each must be what a seek of a
// conversion of its own to the loop start delivers, and what a sequential decode holds
// there, also after a seek elsewhere in between and whatever the piece size.
TEST_F(VorbisTest, RepeatedRestartsDeliverWhatASeekDelivers) {
    OpenedConversion sequential(ogg_);
    ASSERT_EQ(sequential.result(), 0);
    const Bytes all = sequential.Read(GetConvertedSize(sequential.get()));
    ASSERT_EQ(all.size(), 44100u * 4);
    struct Case {
        int loopStart;
        bool kept;  // the pass fits the buffer
    };
    const Case cases[] = {
        {44099, true}, {44000, true}, {44100 - 16384, true}, {44100 - 16385, false}, {44100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loopStart);
        OpenedConversion sought(ogg_);
        ASSERT_EQ(sought.result(), 0);
        RestartConversionAt(sought.get(), c.loopStart);
        const Bytes expected = sought.ReadToTheEnd(4096);
        EXPECT_EQ(expected, Bytes(all.begin() + c.loopStart * 4, all.end()));
        OpenedConversion looping(ogg_);
        ASSERT_EQ(looping.result(), 0);
        // A restart in the middle of a pass, at the loop start or elsewhere, seeks: the loop
        // starts over and is kept again from its second pass.
        int wholePasses = 0;  // in a row from the loop start to the end
        for (int pass = 0; pass < 9; ++pass) {
            SCOPED_TRACE(pass);
            if (pass == 3 || pass == 6) {
                const int at = pass == 3 ? c.loopStart : 1000;
                RestartConversionAt(looping.get(), at);
                looping.Read(2);
                wholePasses = looping->end && at == c.loopStart ? wholePasses + 1 : 0;
            }
            RestartConversionAt(looping.get(), c.loopStart);
            EXPECT_EQ(looping->outputPosition, c.loopStart * 4);
            EXPECT_EQ(looping->end, 0);
            EXPECT_EQ(looping->replay.replaying != 0, c.kept && wholePasses >= 2);
            EXPECT_EQ(looping.ReadToTheEnd(1000 + 333 * pass), expected);
            EXPECT_EQ(looping->outputPosition, 44100 * 4);
            EXPECT_EQ(looping->end, 1);
            EXPECT_TRUE(looping.Read(4).empty());
            ++wholePasses;
        }
    }
}

TEST_F(VorbisTest, LoadsAsAWholeSoundAndAsAStream) {
    int whole = Load(ogg_);
    ASSERT_NE(whole, -1);
    EXPECT_EQ(GetSoundLengthSamples(whole), 44100);
    EXPECT_EQ(AcceptSoundHandle(whole)->streamFlag, 0);
    SetSoundCreateType(2);
    int stream = Load(ogg_);
    ASSERT_NE(stream, -1);
    EXPECT_EQ(AcceptSoundHandle(stream)->streamFlag, 1);
    EXPECT_EQ(GetSoundLengthSamples(stream), 44100);
    ASSERT_EQ(PlaySoundHandle(stream, 1, 1), 0);
    Run(1300);
    EXPECT_EQ(IsSoundPlaying(stream), 0);
}

// The file with one byte of its setup header damaged and its page's checksum set again, so
// that the reader opens it and its first decode reports an error (a library that is read or
// sought again after that divides by zero). Empty when no byte does that.
Bytes DamagedSetupHeader(const Bytes& ogg) {
    const std::vector<OggPageSpan> pages = OggPages(ogg);
    if (pages.size() < 2) return {};
    const OggPageSpan& setup = pages[1];  // the comment and the setup header
    for (std::size_t at = setup.head + setup.headBytes + setup.bodyBytes - 1;
         at > setup.head + setup.headBytes; --at) {
        Bytes damaged = ogg;
        damaged[at] ^= 0xFF;
        SetOggPageChecksums(damaged);
        OpenedConversion conversion(damaged);
        if (conversion.result() == 0 && GetConvertedSize(conversion.get()) > 0 &&
            conversion.Read(4096).empty()) {
            return damaged;
        }
    }
    return {};
}

TEST_F(VorbisTest, DecoderThatReportedAnErrorEndsTheStreamAndIsRefusedWhole) {
    const Bytes damaged = DamagedSetupHeader(ogg_);
    ASSERT_FALSE(damaged.empty());
    EnterFolder();
    std::FILE* file = std::fopen("damaged.ogg", "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(damaged.data(), 1, damaged.size(), file);
    std::fclose(file);
    EXPECT_EQ(LoadSoundFile("damaged.ogg", 1, -1), -1);  // decoded whole when it is loaded
    for (int createType : {2, 3}) {
        SCOPED_TRACE(createType);
        SetSoundCreateType(createType);
        const int handle = LoadSoundFile("damaged.ogg", 1, -1);
        ASSERT_NE(handle, -1);  // the damage shows only once it decodes
        ASSERT_EQ(SetSoundLoopSample(22050, handle), 0);
        host_->StartAudioCapture();
        ASSERT_EQ(PlaySoundHandle(handle, 3, 1), 0);
        Run(500);
        // Silence, then the stream's end; played again from elsewhere, the same.
        EXPECT_EQ(IsSoundPlaying(handle), 0);
        ASSERT_EQ(SetSoundPosition(40000, handle), 0);
        ASSERT_EQ(PlaySoundHandle(handle, 1, 0), 0);
        Run(500);
        EXPECT_EQ(IsSoundPlaying(handle), 0);
        const std::vector<std::int16_t> out = host_->TakeAudioCapture();
        EXPECT_EQ(std::count(out.begin(), out.end(), 0), static_cast<long>(out.size()));
        ASSERT_EQ(DeleteSoundHandle(handle), 0);
    }
}

// The file with its last page's position (its length in samples) set to `samples`.
Bytes WithStatedLength(const Bytes& ogg, std::uint64_t samples) {
    Bytes stated = ogg;
    const std::vector<OggPageSpan> pages = OggPages(stated);
    if (pages.size() < 3) return {};
    const std::size_t granule = pages.back().head + 6;
    for (int i = 0; i < 8; ++i)
        stated[granule + i] = static_cast<std::uint8_t>(samples >> (8 * i));
    SetOggPageChecksums(stated);
    return stated;
}

TEST_F(VorbisTest, FileThatStatesLessThanItHoldsDeliversWhatItStates) {
    const Bytes shorter = WithStatedLength(ogg_, 22050);
    OpenedConversion conversion(shorter);
    ASSERT_EQ(conversion.result(), 0);
    EXPECT_EQ(GetConvertedSize(conversion.get()), 22050 * 4);
    EXPECT_EQ(conversion.Read(44100 * 4).size(), 22050u * 4);
}

TEST_F(VorbisTest, FileThatStatesALengthBeyondThirtyTwoBitSizesIsRefused) {
    // Three seconds, so that the last page is not the first page of sound (the library
    // counts a single page's own samples whatever its position says).
    std::vector<std::int16_t> samples = Tones();
    for (int copy = 0; copy < 2; ++copy)
        samples.insert(samples.end(), samples.begin(), samples.begin() + 88200);
    const Bytes longer = EncodeVorbis(2, 44100, samples);
    ASSERT_EQ(OpenedConversion(WithStatedLength(longer, 100000)).result(), 0);
    // Just past 2 GiB of 16-bit stereo, and a length whose byte count overflows 64 bits.
    for (std::uint64_t stated : {0x20000000ull, 0x7FFFFFFFFFFFFF9Full})
        EXPECT_EQ(OpenedConversion(WithStatedLength(longer, stated)).result(), -1) << stated;
}

// Whether the library's own file reader, straight over the bytes, opens them and tells
// their length.
bool LibraryOpens(const Bytes& file) {
    struct Source {
        const Bytes* file;
        std::size_t at;
    } source{&file, 0};
    ov_callbacks callbacks{};
    callbacks.read_func = [](void* buffer, std::size_t size, std::size_t count, void* from) {
        auto* s = static_cast<Source*>(from);
        const std::size_t bytes = std::min(size * count, s->file->size() - s->at);
        if (bytes > 0) std::memcpy(buffer, s->file->data() + s->at, bytes);
        s->at += bytes;
        return size ? bytes / size : 0;
    };
    callbacks.seek_func = [](void* from, ogg_int64_t offset, int origin) {
        auto* s = static_cast<Source*>(from);
        const ogg_int64_t base = origin == SEEK_SET   ? 0
                                 : origin == SEEK_CUR ? static_cast<ogg_int64_t>(s->at)
                                                      : static_cast<ogg_int64_t>(s->file->size());
        const ogg_int64_t to = base + offset;
        if (to < 0 || to > static_cast<ogg_int64_t>(s->file->size())) return -1;
        s->at = static_cast<std::size_t>(to);
        return 0;
    };
    callbacks.tell_func = [](void* from) {
        return static_cast<long>(static_cast<Source*>(from)->at);
    };
    OggVorbis_File reader;
    if (ov_open_callbacks(&source, &reader, nullptr, 0, callbacks) != 0) return false;
    const bool told = ov_pcm_total(&reader, -1) >= 0;
    ov_clear(&reader);
    return told;
}

// A short file is checked for its three header packets before the library is asked: the
// conversion must open exactly what the library opens, whatever is cut off, damaged or put
// before the first page (a stream longer than what is checked is left to the library).
TEST_F(VorbisTest, ShortFilesOpenExactlyWhenTheLibraryOpensThem) {
    std::vector<std::int16_t> tenth = Tones();
    tenth.resize(4410 * 2);
    const Bytes file = EncodeVorbis(2, 44100, tenth);
    ASSERT_LT(file.size(), 8000u);
    const std::vector<OggPageSpan> pages = OggPages(file);
    ASSERT_GE(pages.size(), 3u);
    std::vector<Bytes> variants;
    // Cut anywhere, and around each page's start and end.
    for (std::size_t keep = 0; keep < file.size(); keep += 13)
        variants.emplace_back(file.begin(), file.begin() + static_cast<long>(keep));
    for (const OggPageSpan& page : pages) {
        const std::size_t end = page.head + page.headBytes + page.bodyBytes;
        for (std::size_t keep :
             {page.head + 1, page.head + page.headBytes - 1, end - 1, end, end + 1})
            variants.emplace_back(file.begin(), file.begin() + static_cast<long>(keep));
    }
    // One byte of the header pages' heads and segment tables, or of a header packet's start,
    // changed, with the checksums set again.
    std::vector<std::size_t> damaged;
    for (std::size_t p = 0; p < 2; ++p) {
        for (std::size_t at = 0; at < pages[p].headBytes; ++at)
            damaged.push_back(pages[p].head + at);
    }
    for (std::uint8_t type : {1, 3, 5}) {
        const std::uint8_t start[] = {type, 'v', 'o', 'r', 'b', 'i', 's'};
        const auto found = std::search(file.begin(), file.end(), start, start + 7);
        ASSERT_NE(found, file.end()) << int{type};
        for (int i = 0; i < 7; ++i)
            damaged.push_back(static_cast<std::size_t>(found - file.begin()) + i);
    }
    for (std::size_t at : damaged) {
        for (std::uint8_t value : {0x00, 0x01, 0xFF}) {
            Bytes changed = file;
            changed[at] = value;
            SetOggPageChecksums(changed);
            variants.push_back(changed);
        }
    }
    // Bytes before the first page, fewer and more than are checked.
    for (std::size_t junk : {std::size_t{100}, std::size_t{9000}}) {
        Bytes after(junk, 'x');
        after.insert(after.end(), file.begin(), file.end());
        variants.push_back(after);
    }
    int opened = 0;
    for (std::size_t i = 0; i < variants.size(); ++i) {
        const bool library = LibraryOpens(variants[i]);
        EXPECT_EQ(OpenedConversion(variants[i]).result() == 0, library) << i;
        opened += library;
    }
    EXPECT_GT(opened, 10);  // some of them open
    EXPECT_TRUE(LibraryOpens(variants.back()));
}

TEST_F(VorbisTest, CutFilesDecodeWhatTheyHoldOrAreRefused) {
    const std::int32_t blocks = AllocatedBlocks();
    for (std::size_t keep : {ogg_.size() / 2, std::size_t{200}, std::size_t{30}}) {
        Bytes cut(ogg_.begin(), ogg_.begin() + static_cast<long>(keep));
        OpenedConversion conversion(cut);
        if (conversion.result() == 0) {
            Bytes pcm = conversion.Read(44100 * 4);
            EXPECT_LE(pcm.size(), 44100u * 4) << keep;
        }
    }
    EXPECT_EQ(AllocatedBlocks(), blocks);
}

}  // namespace
