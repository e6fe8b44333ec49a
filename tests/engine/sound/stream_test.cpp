// Stream sounds through their one-second buffer on the virtual clock: the captured mix is
// compared frame by frame with the source, so a gap or a repeated block at a refill seam,
// a loop jump or a source change shows as the first frame that differs.
#include <cmath>
#include <string>

#include "tests/engine/sound/sound_fixture.h"
#include "tests/engine/sound/vorbis_encode.h"
#include "tests/support/mp3_fixtures.h"

namespace {

constexpr int kRate = 44100;

// Stereo frames, all different within one source; `tag` tells sources apart.
std::vector<std::int16_t> TaggedFrames(int frames, int tag) {
    std::vector<std::int16_t> samples;
    for (int i = 0; i < frames; ++i) {
        samples.push_back(static_cast<std::int16_t>(i % 32768 - 16384));
        samples.push_back(static_cast<std::int16_t>(tag * 100 + i / 32768));
    }
    return samples;
}

Bytes StereoWav(const std::vector<std::int16_t>& samples) {
    return Wav(2, kRate, 16, Pcm16(samples));
}

class StreamTest : public SoundFixture {
protected:
    // Plays and captures `milliseconds` of the mix from the moment of the play.
    std::vector<std::int16_t> PlayAndCapture(int handle, int playType, int milliseconds) {
        host_->StartAudioCapture();
        EXPECT_EQ(PlaySoundHandle(handle, playType, 1), 0);
        Run(milliseconds);
        return host_->TakeAudioCapture();
    }

    // The first captured frame that is not the expected one, or -1.
    template <typename Expected>
    static long FirstDifference(const std::vector<std::int16_t>& out, Expected expected) {
        for (std::size_t frame = 0; frame < out.size() / 2; ++frame) {
            auto [left, right] = expected(static_cast<long>(frame));
            if (out[2 * frame] != left || out[2 * frame + 1] != right) {
                return static_cast<long>(frame);
            }
        }
        return -1;
    }

    int StreamOf(const std::vector<Bytes>& sources, int loopCount) {
        int handle = AddSoundData(-1);
        for (const Bytes& image : sources) {
            if (AddStreamSourceMemory(image.data(), static_cast<int>(image.size()), loopCount,
                                      handle, 2, -1) != 0) {
                return -1;
            }
        }
        PrimeStreamSound(handle);
        return handle;
    }
};

TEST_F(StreamTest, LongStreamLoopsFromItsLoopStartWithoutGapOrRepeat) {
    const int frames = 110250;  // 2.5 s, longer than the one-second buffer
    const std::vector<std::int16_t> source = TaggedFrames(frames, 1);
    SetSoundCreateType(2);
    int handle = Load(StereoWav(source));
    ASSERT_NE(handle, -1);
    ASSERT_EQ(AcceptSoundHandle(handle)->streamFlag, 1);
    EXPECT_EQ(GetSoundLengthSamples(handle), frames);
    ASSERT_EQ(SetSoundLoopStart(1000, handle), 0);  // sample 44100
    std::vector<std::int16_t> out = PlayAndCapture(handle, 3, 6000);
    ASSERT_EQ(out.size(), 6u * kRate * 2);
    auto expectedFrame = [&](long k) -> long {
        return k < frames ? k : 44100 + (k - frames) % (frames - 44100);
    };
    EXPECT_EQ(FirstDifference(out,
                              [&](long k) {
                                  long f = expectedFrame(k);
                                  return std::pair{source[2 * f], source[2 * f + 1]};
                              }),
              -1);
    // The reported position follows the jump once it has been heard.
    EXPECT_EQ(GetSoundPlayPosition(handle), expectedFrame(6 * kRate) * 4);
    EXPECT_EQ(GetSoundPlayTime(handle), 1000 + (6000 - 2500) % 1500);
}

// The frame heard k frames after the start of a sound of `frames` frames that loops from
// `loopStart` to its end.
long LoopedFrame(long k, long frames, long loopStart) {
    return k < frames ? k : loopStart + (k - frames) % (frames - loopStart);
}

TEST_F(StreamTest, LateLoopStartRepeatsItsLastFramesAndThePositionStaysInTheSound) {
    const int frames = 44100;
    const std::vector<std::int16_t> source = TaggedFrames(frames, 11);
    SetSoundCreateType(2);
    // Loops of one to three frames jump back less than 16 bytes from the end.
    for (int loopFrames : {1, 3, 1000}) {
        SCOPED_TRACE(loopFrames);
        const int loopStart = frames - loopFrames;
        int handle = Load(StereoWav(source));
        ASSERT_NE(handle, -1);
        ASSERT_EQ(SetSoundLoopSample(loopStart, handle), 0);
        std::vector<std::int16_t> out = PlayAndCapture(handle, 3, 2500);
        ASSERT_EQ(out.size(), 2500u * 441 / 10 * 2);
        EXPECT_EQ(FirstDifference(out,
                                  [&](long k) {
                                      long f = LoopedFrame(k, frames, loopStart);
                                      return std::pair{source[2 * f], source[2 * f + 1]};
                                  }),
                  -1);
        EXPECT_EQ(GetSoundPlayPosition(handle),
                  LoopedFrame(2500 * 441 / 10, frames, loopStart) * 4);
        ASSERT_EQ(DeleteSoundHandle(handle), 0);
    }
}

// Short loops of a Vorbis stream are repeated from memory after their first pass: what is
// heard is still the loop of what the decoder delivers, pass after pass, seam after seam.
TEST_F(StreamTest, ShortVorbisLoopRepeatsTheDecodedLoopWithoutGapOrChange) {
    std::vector<std::int16_t> tones;
    for (int i = 0; i < 22050; ++i) {
        tones.push_back(static_cast<std::int16_t>(9000 * std::sin(2 * M_PI * 440 * i / kRate)));
        tones.push_back(static_cast<std::int16_t>(9000 * std::sin(2 * M_PI * 550 * i / kRate)));
    }
    const Bytes ogg = EncodeVorbis(2, kRate, tones);
    OpenedConversion sequential(ogg);
    ASSERT_EQ(sequential.result(), 0);
    const Bytes decoded = sequential.Read(GetConvertedSize(sequential.get()));
    const long frames = static_cast<long>(decoded.size() / 4);
    ASSERT_EQ(frames, 22050);
    auto sample = [&](long frame, int channel) {
        const std::size_t at = static_cast<std::size_t>(frame) * 4 + channel * 2;
        return static_cast<std::int16_t>(decoded[at] | decoded[at + 1] << 8);
    };
    SetSoundCreateType(2);
    for (int loopFrames : {1, 37, 4000}) {
        SCOPED_TRACE(loopFrames);
        const long loopStart = frames - loopFrames;
        const int handle = Load(ogg);
        ASSERT_NE(handle, -1);
        ASSERT_EQ(SetSoundLoopSample(static_cast<int>(loopStart), handle), 0);
        std::vector<std::int16_t> out = PlayAndCapture(handle, 3, 1500);
        ASSERT_EQ(out.size(), 1500u * 441 / 10 * 2);
        EXPECT_EQ(FirstDifference(out,
                                  [&](long k) {
                                      long f = LoopedFrame(k, frames, loopStart);
                                      return std::pair{sample(f, 0), sample(f, 1)};
                                  }),
                  -1);
        ASSERT_EQ(DeleteSoundHandle(handle), 0);
    }
}

TEST_F(StreamTest, Mp3StreamIsAsLongAsItPlaysAndLoopsFromItsLastMilliseconds) {
    // The information frame makes the decoder leave out the encoder's delay and padding:
    // fewer samples than the frames hold.
    const Bytes mp3 = EncodeMp3(2, kRate, 128, SineSamples(2, kRate, 22050, 440.0), true);
    const Bytes decoded = ReferenceMp3Decode(mp3);
    const long frames = static_cast<long>(decoded.size() / 4);
    ASSERT_GT(frames, 0);
    const int whole = Load(mp3);
    ASSERT_NE(whole, -1);
    EXPECT_EQ(GetSoundLengthSamples(whole), frames);
    SetSoundCreateType(2);
    const int handle = Load(mp3);
    ASSERT_NE(handle, -1);
    EXPECT_EQ(GetSoundLengthSamples(handle), frames);
    const long loopStart = frames - 441;  // 10 ms before the end
    ASSERT_EQ(SetSoundLoopSample(static_cast<int>(loopStart), handle), 0);
    std::vector<std::int16_t> out = PlayAndCapture(handle, 3, 1500);
    auto sample = [&](long frame, int channel) {
        const std::size_t at = static_cast<std::size_t>(frame) * 4 + channel * 2;
        return static_cast<std::int16_t>(decoded[at] | decoded[at + 1] << 8);
    };
    EXPECT_EQ(FirstDifference(out,
                              [&](long k) {
                                  long f = LoopedFrame(k, frames, loopStart);
                                  return std::pair{sample(f, 0), sample(f, 1)};
                              }),
              -1);
    EXPECT_EQ(GetSoundPlayPosition(handle), LoopedFrame(1500 * 441 / 10, frames, loopStart) * 4);
}

// The stereo frame at `frame` of 16-bit PCM bytes.
std::pair<std::int16_t, std::int16_t> FrameOf(const Bytes& pcm, long frame) {
    const std::uint8_t* at = pcm.data() + frame * 4;
    return {static_cast<std::int16_t>(at[0] | at[1] << 8),
            static_cast<std::int16_t>(at[2] | at[3] << 8)};
}

// Loops of a few frames at the end of MP3, IMA and MS ADPCM sounds play the loop's decoded
// frames over and over, seam after seam, as a sequential decode holds them.
TEST_F(StreamTest, ShortCompressedLoopsRepeatTheirDecodedFramesWithoutGap) {
    const struct {
        const char* name;
        Bytes file;
    } sounds[] = {
        {"Mp3", EncodeMp3(2, kRate, 128, SineSamples(2, kRate, 22050, 440.0), true)},
        {"Ima", RandomAdpcmWave(0x11, 2, 2048, 11)},
        {"MsAdpcm", RandomAdpcmWave(2, 2, 2048, 11)},
    };
    SetSoundCreateType(2);
    for (const auto& sound : sounds) {
        OpenedConversion sequential(sound.file);
        ASSERT_EQ(sequential.result(), 0);
        const Bytes decoded = sequential.ReadToTheEnd(1 << 20);
        const long frames = static_cast<long>(decoded.size() / 4);
        for (int loopFrames : {1, 3, 1152}) {
            SCOPED_TRACE(testing::Message() << sound.name << " loop " << loopFrames);
            const long loopStart = frames - loopFrames;
            const int handle = Load(sound.file);
            ASSERT_NE(handle, -1);
            ASSERT_EQ(SetSoundLoopSample(static_cast<int>(loopStart), handle), 0);
            std::vector<std::int16_t> out = PlayAndCapture(handle, 3, 1000);
            ASSERT_EQ(out.size(), 1000u * 441 / 10 * 2);
            EXPECT_EQ(
                FirstDifference(
                    out,
                    [&](long k) { return FrameOf(decoded, LoopedFrame(k, frames, loopStart)); }),
                -1);
            ASSERT_EQ(DeleteSoundHandle(handle), 0);
        }
    }
}

// The captured frames at which a sound of `rate` frames a second is heard on its own frames:
// the mix runs at 44.1 kHz, so a 22.05 kHz sound's frame k is output frame 2k (the odd ones
// lie between two of its frames).
std::vector<std::int16_t> OnItsOwnFrames(const std::vector<std::int16_t>& out, int rate) {
    const std::size_t stride = kRate / rate;
    std::vector<std::int16_t> frames;
    for (std::size_t k = 0; 2 * k + 1 < out.size(); k += stride) {
        frames.push_back(out[2 * k]);
        frames.push_back(out[2 * k + 1]);
    }
    return frames;
}

// MP3 frames in a RIFF WAVE file, whose header's average rate gives only an estimate of
// their length: CBR without an information frame (the last frames decode beyond the
// estimate), with one (the delay and padding trimmed), MPEG-2 at 22.05 kHz, and VBR whose
// real rate lies below and above the header's. Each is as long as the library's decode of
// its data chunk, plays that decode whole, and as a stream loops over its last 1, 3, 100
// and 1152 frames pass after pass, its position inside the decoded sound.
TEST_F(StreamTest, Mp3InWaveIsAsLongAsItsDecodeWholeAndAsALoopingStream) {
    constexpr int kSeconds = 2;
    const auto tone = [](int rate) { return SineSamples(2, rate, kSeconds * rate, 440.0); };
    const Bytes vbr = EncodeVbrMp3(2, kRate, 4, tone(kRate), true);
    const int vbrKilobits = static_cast<int>(vbr.size() * 8 / kSeconds / 1000);
    const struct {
        const char* name;
        int rate;
        Bytes frames;
        int headerKilobits;
    } cases[] = {
        {"Cbr", kRate, EncodeMp3(2, kRate, 128, tone(kRate)), 128},
        {"CbrWithInformationFrame", kRate, EncodeMp3(2, kRate, 128, tone(kRate), true), 128},
        {"Mpeg2", 22050, EncodeMp3(2, 22050, 128, tone(22050)), 128},
        {"VbrBelowTheHeader", kRate, vbr, vbrKilobits * 5 / 4},
        {"VbrAboveTheHeader", kRate, vbr, vbrKilobits * 4 / 5},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const Bytes wave = Mp3Wave(test.frames, 2, test.rate, test.headerKilobits);
        const Bytes decoded = ReferenceMp3Decode(test.frames);
        const long frames = static_cast<long>(decoded.size() / 4);
        ASSERT_GT(frames, (kSeconds * test.rate) - 1152);
        SetSoundCreateType(0);
        const int whole = Load(wave);
        ASSERT_NE(whole, -1);
        EXPECT_EQ(GetSoundLengthSamples(whole), frames);
        std::vector<std::int16_t> out = PlayAndCapture(whole, 1, kSeconds * 1000 + 100);
        EXPECT_EQ(FirstDifference(OnItsOwnFrames(out, test.rate),
                                  [&](long k) {
                                      if (k >= frames)
                                          return std::pair<std::int16_t, std::int16_t>{0, 0};
                                      return FrameOf(decoded, k);
                                  }),
                  -1);
        ASSERT_EQ(DeleteSoundHandle(whole), 0);

        SetSoundCreateType(2);
        for (int loopFrames : {1, 3, 100, 1152}) {
            SCOPED_TRACE(loopFrames);
            const long loopStart = frames - loopFrames;
            const int handle = Load(wave);
            ASSERT_NE(handle, -1);
            EXPECT_EQ(GetSoundLengthSamples(handle), frames);
            EXPECT_EQ(SetSoundLoopSample(static_cast<int>(loopStart), handle), 0);
            constexpr int kPlayed = kSeconds * 1000 + 200;
            out = PlayAndCapture(handle, 3, kPlayed);
            EXPECT_EQ(
                FirstDifference(
                    OnItsOwnFrames(out, test.rate),
                    [&](long k) { return FrameOf(decoded, LoopedFrame(k, frames, loopStart)); }),
                -1);
            EXPECT_EQ(
                GetSoundPlayPosition(handle),
                LoopedFrame(static_cast<long>(test.rate) * kPlayed / 1000, frames, loopStart) * 4);
            ASSERT_EQ(DeleteSoundHandle(handle), 0);
        }
    }
}

TEST_F(StreamTest, RepeatedSourcePlaysItsCountThenSilenceAndStops) {
    const int frames = 57330;  // 1.3 s
    const std::vector<std::int16_t> source = TaggedFrames(frames, 2);
    int handle = StreamOf({StereoWav(source)}, 2);  // plays 1 + 2 times
    ASSERT_NE(handle, -1);
    std::vector<std::int16_t> out = PlayAndCapture(handle, 1, 4500);
    EXPECT_EQ(FirstDifference(out,
                              [&](long k) {
                                  if (k >= 3 * frames)
                                      return std::pair<std::int16_t, std::int16_t>{0, 0};
                                  long f = k % frames;
                                  return std::pair{source[2 * f], source[2 * f + 1]};
                              }),
              -1);
    EXPECT_EQ(IsSoundPlaying(handle), 0);
    EXPECT_EQ(GetSoundPlayPosition(handle), 0);  // back at the start for the next play
}

TEST_F(StreamTest, LoopingStreamOfTwoSourcesGoesBackToTheFirst) {
    const std::vector<std::int16_t> first = TaggedFrames(22050, 3);
    const std::vector<std::int16_t> second = TaggedFrames(30870, 4);
    int handle = StreamOf({StereoWav(first), StereoWav(second)}, 0);
    ASSERT_NE(handle, -1);
    EXPECT_EQ(GetSoundLengthSamples(handle), 22050 + 30870);
    std::vector<std::int16_t> out = PlayAndCapture(handle, 3, 3000);
    EXPECT_EQ(FirstDifference(out,
                              [&](long k) {
                                  long f = k % (22050 + 30870);
                                  const auto& s = f < 22050 ? first : second;
                                  if (f >= 22050) f -= 22050;
                                  return std::pair{s[2 * f], s[2 * f + 1]};
                              }),
              -1);
    EXPECT_EQ(IsSoundPlaying(handle), 1);
}

TEST_F(StreamTest, StreamShorterThanItsPrimeEndsAfterItsData) {
    const std::vector<std::int16_t> source = TaggedFrames(8820, 5);  // 0.2 s
    int handle = StreamOf({StereoWav(source)}, 0);
    std::vector<std::int16_t> out = PlayAndCapture(handle, 1, 400);
    EXPECT_EQ(FirstDifference(out,
                              [&](long k) {
                                  if (k >= 8820) return std::pair<std::int16_t, std::int16_t>{0, 0};
                                  return std::pair{source[2 * k], source[2 * k + 1]};
                              }),
              -1);
    EXPECT_EQ(IsSoundPlaying(handle), 0);
}

TEST_F(StreamTest, PlayFromTheCurrentPositionOnAPlayingStreamIsRefused) {
    int handle = StreamOf({StereoWav(TaggedFrames(44100, 6))}, 0);
    ASSERT_EQ(PlaySoundHandle(handle, 1, 1), 0);
    Run(100);
    EXPECT_EQ(PlaySoundHandle(handle, 1, 0), -1);
    EXPECT_EQ(IsSoundPlaying(handle), 1);
    ASSERT_EQ(StopSoundHandle(handle), 0);
    const int stoppedAt = GetSoundPlayPosition(handle);
    EXPECT_EQ(stoppedAt, 4410 * 4);
    ASSERT_EQ(PlaySoundHandle(handle, 1, 0), 0);  // resumes where it stopped
    Run(50);
    EXPECT_EQ(GetSoundPlayPosition(handle), stoppedAt + 2205 * 4);
}

TEST_F(StreamTest, LoopPointTurnsANormalHandleIntoAStreamUnderTheSameNumber) {
    int handle = Load(StereoWav(TaggedFrames(44100, 7)));
    ASSERT_EQ(AcceptSoundHandle(handle)->streamFlag, 0);
    ASSERT_EQ(SetSoundVolume(64, handle), 0);
    ASSERT_EQ(SetSoundPan(-2500, handle), 0);
    ASSERT_EQ(SetSoundLoopStart(500, handle), 0);
    SoundHandleRecord* record = AcceptSoundHandle(handle);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->streamFlag, 1);
    EXPECT_EQ(record->sources[0].loopStart, 22050);
    EXPECT_EQ(record->sources[0].loopCount, -1);
    EXPECT_EQ(GetSoundVolumeDb(handle), 10000 - 600);
    EXPECT_EQ(GetSoundPan(handle), -2500);
}

TEST_F(StreamTest, SourcesMustShareTheFormatAndNumberAtMostThree) {
    Bytes stereo = StereoWav(TaggedFrames(4410, 8));
    Bytes mono = Wav(1, kRate, 16, Pcm16(std::vector<std::int16_t>(4410, 0)));
    int handle = StreamOf({stereo}, 0);
    EXPECT_EQ(AddStreamSourceMemory(mono.data(), static_cast<int>(mono.size()), 0, handle, 2, -1),
              -1);
    EXPECT_NE(LogText().find("フォーマットの違う音声データは同時に使うことは出来ません"),
              std::string::npos);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(
            AddStreamSourceMemory(stereo.data(), static_cast<int>(stereo.size()), 0, handle, 2, -1),
            0);
    }
    EXPECT_EQ(
        AddStreamSourceMemory(stereo.data(), static_cast<int>(stereo.size()), 0, handle, 2, -1),
        -1);
    EXPECT_NE(LogText().find("ストリーム風サウンドの制御データ領域がいっぱいです"),
              std::string::npos);
    // A loop point needs a stream of one source: logged, refused below, still 0 here.
    EXPECT_EQ(SetSoundLoopStart(10, handle), 0);
    EXPECT_NE(LogText().find("二つ以上の音声ファイルから作成されたサウンドハンドルに"),
              std::string::npos);
    EXPECT_EQ(SetStreamStartByte(4, handle), -1);
}

TEST_F(StreamTest, NegativePositionsAndLoopStartsAreRefused) {
    int handle = StreamOf({StereoWav(TaggedFrames(4410, 9))}, 0);
    EXPECT_EQ(SetSoundPosition(-4, handle), -1);
    EXPECT_EQ(SetSoundLoopSample(-2, handle), -1);
    EXPECT_EQ(SetSoundLoopStart(-5, handle), -1);
    EXPECT_EQ(SetSoundPosition(4410 * 4 + 4, handle), -1);  // beyond the end
    EXPECT_EQ(SetSoundPosition(400, handle), 0);
}

TEST_F(StreamTest, StreamThatBorrowsABufferWaitsForItsTurn) {
    Bytes image = StereoWav(TaggedFrames(22050, 10));
    int owner = StreamOf({image}, 0);
    int borrower = AddSoundData(-1);
    ASSERT_EQ(
        AddStreamSourceMemory(image.data(), static_cast<int>(image.size()), 0, borrower, 2, owner),
        0);
    EXPECT_EQ(AcceptSoundHandle(borrower)->lender, owner);
    ASSERT_EQ(PlaySoundHandle(owner, 1, 1), 0);
    SoundHandleRecord* record = AcceptSoundHandle(borrower);
    EXPECT_EQ(ResolveSoundBuffer(borrower, record, nullptr, 0), -1);  // busy
    ASSERT_EQ(PlaySoundHandle(borrower, 1, 1), 0);                    // takes the buffer over
    EXPECT_EQ(AcceptSoundHandle(owner)->currentUser, borrower);
    ASSERT_EQ(DeleteSoundHandle(owner), 0);  // kept until its borrower goes
    EXPECT_NE(AcceptSoundHandle(owner), nullptr);
    ASSERT_EQ(DeleteSoundHandle(borrower), 0);
    EXPECT_EQ(AcceptSoundHandle(owner), nullptr);
    EXPECT_EQ(gSound.usedSlots, 0);
}

TEST_F(StreamTest, DuplicateSharesTheSoundAndPlaysItOnItsOwn) {
    struct Case {
        const char* name;
        int createType;  // 0 whole PCM, 2 the encoded data kept in memory
        int loopStart;   // -1: no loop point
        int playType;
        bool deviceDuplicates;
    };
    const Case cases[] = {
        {"whole sound", 0, -1, 1, true},
        {"whole sound, device that will not duplicate", 0, -1, 1, false},
        {"looped sound, a stream over its decoded PCM", 0, 22050, 3, true},
        {"stream over the encoded data", 2, 44100, 3, true},
    };
    const int frames = 132300;  // 3 s: more than a stream's own buffers
    const std::vector<std::int16_t> source = TaggedFrames(frames, 12);
    const Bytes image = StereoWav(source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.deviceDuplicates) host_->FailCall("IDirectSound::DuplicateSoundBuffer");
        SetSoundCreateType(c.createType);
        const std::int32_t blocks = AllocatedBlocks();
        const int original = Load(image, 3);
        ASSERT_NE(original, -1);
        if (c.loopStart >= 0) {
            ASSERT_EQ(SetSoundLoopSample(c.loopStart, original), 0);
        }
        ASSERT_EQ(SetSoundVolume(64, original), 0);
        ASSERT_EQ(SetSoundPan(-2500, original), 0);
        const std::int64_t bytes = AllocatedBytes();
        const int copy = DuplicateSoundHandle(original);
        ASSERT_NE(copy, -1);
        EXPECT_NE(copy, original);
        // The samples are not copied: the new handle costs its records, and a stream its
        // reader's one-second block.
        EXPECT_LT(AllocatedBytes() - bytes, static_cast<std::int64_t>(image.size() / 2));
        EXPECT_EQ(GetSoundLengthSamples(copy), frames);
        // Settings of its own, as a load leaves them.
        EXPECT_EQ(GetSoundVolumeDb(copy), 10000);
        EXPECT_EQ(GetSoundPan(copy), 0);
        EXPECT_EQ(GetSoundVolumeDb(original), 10000 - 600);

        // Positions of its own: each plays, stops and goes on without the other.
        ASSERT_EQ(PlaySoundHandle(original, c.playType, 1), 0);
        Run(100);
        EXPECT_EQ(IsSoundPlaying(copy), 0);
        ASSERT_EQ(PlaySoundHandle(copy, c.playType, 1), 0);
        Run(50);
        EXPECT_EQ(GetSoundPlayPosition(original) - GetSoundPlayPosition(copy), 4410 * 4);
        ASSERT_EQ(StopSoundHandle(original), 0);
        EXPECT_EQ(IsSoundPlaying(copy), 1);
        ASSERT_EQ(StopSoundHandle(copy), 0);

        // The data outlives the handle it was loaded by; the copy plays it whole, with the
        // same loop, at its own full volume.
        ASSERT_EQ(DeleteSoundHandle(original), 0);
        std::vector<std::int16_t> out = PlayAndCapture(copy, c.playType, 4000);
        EXPECT_EQ(FirstDifference(out,
                                  [&](long k) {
                                      if (c.loopStart < 0 && k >= frames)
                                          return std::pair<std::int16_t, std::int16_t>{0, 0};
                                      long f =
                                          c.loopStart < 0 ? k : LoopedFrame(k, frames, c.loopStart);
                                      return std::pair{source[2 * f], source[2 * f + 1]};
                                  }),
                  -1);
        // The last handle takes the data with it.
        ASSERT_EQ(DeleteSoundHandle(copy), 0);
        EXPECT_EQ(AllocatedBlocks(), blocks);
        EXPECT_EQ(gSound.usedSlots, 0);
        host_->ClearFailures();
    }
}

TEST_F(StreamTest, DuplicateOfAStreamReadFromAnOpenFileIsRefused) {
    EnterFolder();
    const Bytes image = StereoWav(TaggedFrames(4410, 13));
    std::FILE* file = std::fopen("music.wav", "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(image.data(), 1, image.size(), file);
    std::fclose(file);
    SetSoundCreateType(3);
    const int handle = LoadSoundFile("music.wav", 1, -1);
    ASSERT_NE(handle, -1);
    EXPECT_EQ(DuplicateSoundHandle(handle), -1);
    EXPECT_EQ(gSound.usedSlots, 1);
    EXPECT_EQ(DuplicateSoundHandle(-1), -1);
}

}  // namespace
