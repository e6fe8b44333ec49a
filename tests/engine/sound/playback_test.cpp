// Loading and playing whole sounds on the headless host's virtual clock, and what the
// mixer makes of them.
#include <cmath>
#include <string>

#include "tests/engine/sound/sound_fixture.h"

namespace {

using PlaybackTest = SoundFixture;

// 0.1 s of 16-bit mono at 44100 Hz: 4410 frames, 8820 bytes.
Bytes TenthOfASecond() {
    return Wav(1, 44100, 16, Pcm16(std::vector<std::int16_t>(4410, 1000)));
}

TEST_F(PlaybackTest, EffectPlaysOnceAndStopsAtItsEnd) {
    int handle = Load(TenthOfASecond());
    ASSERT_NE(handle, -1);
    EXPECT_EQ(GetSoundLengthSamples(handle), 4410);
    EXPECT_EQ(GetSoundLengthMs(handle), 100);
    ASSERT_EQ(PlaySoundHandle(handle, 1, 1), 0);
    EXPECT_EQ(IsSoundPlaying(handle), 1);
    Sleep(50);
    EXPECT_EQ(IsSoundPlaying(handle), 1);
    EXPECT_EQ(GetSoundPlayPosition(handle), 2205 * 2);  // 50 ms of 44100 frames, 2 bytes each
    EXPECT_EQ(GetSoundPlayTime(handle), 50);
    Sleep(51);
    EXPECT_EQ(IsSoundPlaying(handle), 0);
    EXPECT_EQ(GetSoundPlayPosition(handle), 0);  // a one-shot buffer ends back at its start
}

TEST_F(PlaybackTest, PlayAndWaitReturnsOnceTheSoundHasEnded) {
    int handle = Load(TenthOfASecond());
    const DWORD before = GetTickCount();
    ASSERT_EQ(PlaySoundHandle(handle, 0, 1), 0);
    EXPECT_EQ(IsSoundPlaying(handle), 0);
    EXPECT_GE(GetTickCount() - before, 100u);
    EXPECT_LE(GetTickCount() - before, 102u);
}

TEST_F(PlaybackTest, LoopPlaysRound) {
    int handle = Load(TenthOfASecond());
    ASSERT_EQ(PlaySoundHandle(handle, 3, 1), 0);
    Sleep(250);
    EXPECT_EQ(IsSoundPlaying(handle), 1);
    // 250 ms is 11025 frames: two rounds of 4410 and 2205 frames into the third.
    EXPECT_EQ(GetSoundPlayPosition(handle), 2205 * 2);
    EXPECT_EQ(StopSoundHandle(handle), 0);
    EXPECT_EQ(IsSoundPlaying(handle), 0);
    EXPECT_EQ(GetSoundPlayPosition(handle), 2205 * 2);  // stopping keeps the position
}

TEST_F(PlaybackTest, VolumeMapsToHundredthsOfADecibel) {
    struct Case {
        int volume;
        int hundredths;
    };
    // trunc(1000 x log10(v / 255)), at least -10000; above 255 counts as 255.
    const Case cases[] = {{255, 0},   {254, -1},   {128, -299},  {64, -600}, {10, -1406},
                          {1, -2406}, {0, -10000}, {-3, -10000}, {300, 0}};
    int handle = Load(TenthOfASecond());
    for (const Case& c : cases) {
        EXPECT_EQ(VolumeToHundredthsDb(c.volume), c.hundredths) << c.volume;
        ASSERT_EQ(SetSoundVolume(c.volume, handle), 0);
        EXPECT_EQ(GetSoundVolumeDb(handle), c.hundredths + 10000) << c.volume;
    }
}

TEST_F(PlaybackTest, ThreeBuffersOverlapAndTheFourthPlayFindsTheFirstStillPlaying) {
    int handle = Load(TenthOfASecond(), 3);
    for (int play = 0; play < 3; ++play) {
        ASSERT_EQ(PlaySoundHandle(handle, 1, 0), 0);
        Sleep(10);
    }
    // Each play moves on first: the plays went to buffers 1, 2 and 0.
    SoundHandleRecord* record = AcceptSoundHandle(handle);
    ASSERT_EQ(record->bufferCount, 3);
    EXPECT_EQ(record->currentBuffer, 0);
    EXPECT_EQ(PlaySoundHandle(handle, 1, 0), 0);  // buffer 1 still plays: nothing happens
    EXPECT_EQ(record->currentBuffer, 1);
    EXPECT_EQ(PcmBufferPlayCursor(&record->buffers[1]), 1323 * 2);  // 30 ms in
    ASSERT_EQ(PlaySoundHandle(handle, 1, 1), 0);  // from the start: buffer 2 starts again
    EXPECT_EQ(record->currentBuffer, 2);
    EXPECT_EQ(PcmBufferPlayCursor(&record->buffers[2]), 0);
}

TEST_F(PlaybackTest, DeviceThatWillNotDuplicateLeavesOneBufferThatStillPlays) {
    host_->FailCall("IDirectSound::DuplicateSoundBuffer");
    int handle = Load(TenthOfASecond(), 3);
    ASSERT_NE(handle, -1);
    EXPECT_EQ(AcceptSoundHandle(handle)->bufferCount, 1);
    EXPECT_EQ(PlaySoundHandle(handle, 1, 1), 0);
    EXPECT_EQ(IsSoundPlaying(handle), 1);
}

TEST_F(PlaybackTest, HandlesReuseLowSlotsAndRefuseDeletedNumbers) {
    int first = Load(TenthOfASecond());
    ASSERT_NE(first, -1);
    EXPECT_EQ(first & 0xFFFF, 0);
    EXPECT_EQ((first >> 27) & 0xF, 2);
    ASSERT_EQ(DeleteSoundHandle(first), 0);
    int second = Load(TenthOfASecond());
    EXPECT_EQ(second & 0xFFFF, 0);
    EXPECT_EQ((second >> 16) & 0x7FF, ((first >> 16) & 0x7FF) + 1);
    for (int call :
         {PlaySoundHandle(first, 1, 1), IsSoundPlaying(first), StopSoundHandle(first),
          SetSoundVolume(100, first), GetSoundLengthSamples(first), DeleteSoundHandle(first)}) {
        EXPECT_EQ(call, -1);
    }
}

TEST_F(PlaybackTest, FullTableRefusesTheNextHandleUntilOneIsDeleted) {
    for (int i = 0; i < kSoundTableSize; ++i)
        ASSERT_NE(AddSoundData(-1), -1) << i;
    EXPECT_EQ(AddSoundData(-1), -1);
    EXPECT_NE(LogText().find("サウンドの数が許容量を越えました"), std::string::npos);
    ASSERT_EQ(DeleteSoundHandle((2 << 27) | (gSound.table[5]->checkId << 16) | 5), 0);
    EXPECT_EQ(AddSoundData(-1) & 0xFFFF, 5);
}

TEST_F(PlaybackTest, SineAtVolume128HasTheExpectedLevelAndFrequency) {
    // 441 Hz, amplitude 16000: exactly 100 samples a period at 44100 Hz.
    std::vector<std::int16_t> sine;
    for (int i = 0; i < 44100; ++i)
        sine.push_back(
            static_cast<std::int16_t>(std::lround(16000 * std::sin(2 * M_PI * i / 100.0))));
    int handle = Load(Wav(1, 44100, 16, Pcm16(sine)));
    ASSERT_EQ(SetSoundVolume(128, handle), 0);
    host_->StartAudioCapture();
    ASSERT_EQ(PlaySoundHandle(handle, 3, 1), 0);
    Sleep(500);
    std::vector<std::int16_t> out = host_->TakeAudioCapture();
    ASSERT_EQ(out.size(), 22050u * 2);
    // -2.99 dB is a gain of 10^(-299/2000) = 0.70877: a peak of 11340.
    int peak = 0;
    int risingCrossings = 0;
    for (std::size_t i = 0; i < out.size(); i += 2) {
        EXPECT_EQ(out[i], out[i + 1]);  // centred: both sides alike
        peak = std::max(peak, std::abs(static_cast<int>(out[i])));
        if (i >= 2 && out[i - 2] < 0 && out[i] >= 0) ++risingCrossings;
    }
    EXPECT_NEAR(peak, 11340, 2);
    EXPECT_EQ(risingCrossings, 220);  // 441 Hz for 0.5 s, the first period starting at 0
}

TEST_F(PlaybackTest, EightBitStereoIsResampledToTheDeviceRate) {
    // 22050 Hz at 44100 Hz: every other output frame lies halfway between two source frames;
    // past the last frame there is nothing to lean towards, so it holds.
    Bytes data = {128 + 10, 128 - 10, 128 + 30, 128 - 30};  // two stereo frames
    int handle = Load(Wav(2, 22050, 8, data));
    host_->StartAudioCapture();
    ASSERT_EQ(PlaySoundHandle(handle, 1, 1), 0);
    Sleep(1);
    std::vector<std::int16_t> out = host_->TakeAudioCapture();
    ASSERT_GE(out.size(), 8u);
    const std::vector<std::int16_t> expected = {2560, -2560, 5120, -5120, 7680, -7680, 7680, -7680};
    EXPECT_EQ(std::vector<std::int16_t>(out.begin(), out.begin() + 8), expected);
}

TEST_F(PlaybackTest, BrokenImagesFailToLoadAndLeaveNoHandle) {
    const std::int32_t blocks = AllocatedBlocks();
    Bytes noData = Riff([] {
        Bytes chunks;
        PutChunk(chunks, "fmt ", FormatBody(1, 44100, 16));
        return chunks;
    }());
    Bytes sixChannels = Wav(6, 44100, 16, Bytes(120, 0));  // parsed, but the device refuses it
    for (const Bytes& image : {noData, sixChannels, Bytes{'R', 'I', 'F', 'F'}}) {
        EXPECT_EQ(Load(image), -1);
    }
    EXPECT_EQ(gSound.usedSlots, 0);
    EXPECT_EQ(AllocatedBlocks(), blocks);
}

TEST_F(PlaybackTest, LoadsAFileFromTheCurrentFolder) {
    EnterFolder();
    Bytes image = TenthOfASecond();
    std::FILE* file = std::fopen("effect.wav", "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(image.data(), 1, image.size(), file);
    std::fclose(file);
    int handle = LoadSoundFile("effect.wav", 3, -1);
    ASSERT_NE(handle, -1);
    EXPECT_EQ(GetSoundLengthSamples(handle), 4410);
    EXPECT_EQ(LoadSoundFile("missing.wav", 3, -1), -1);
}

}  // namespace
