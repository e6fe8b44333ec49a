// Sound with the engine's start-up and shut-down: a machine without a sound device, and
// the refill thread of a machine with more than one processor.
#include <string>

#include "engine/core/system.h"
#include "tests/engine/sound/sound_fixture.h"

namespace {

class SoundStartupTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        gSystemState.settings.logNoTimePrefix = 1;
        EnterFolder();
    }
    void TearDown() override {
        EndEngine();
        EngineFixture::TearDown();
    }
};

TEST_F(SoundStartupTest, MachineWithoutASoundDeviceRunsSilently) {
    host_->SetAudioDevicePresent(false);
    ASSERT_EQ(StartEngine(), 0);
    EXPECT_EQ(gSound.directSound, nullptr);
    EXPECT_NE(LogText().find("初期化に失敗しました"), std::string::npos);
    const Bytes image = Wav(1, 8000, 8, Bytes(80, 128));
    const int anyHandle = (2 << 27) | 0;
    const int answers[] = {
        InitSound() == -1 ? -1 : 0,  // a second start-up fails the same way
        LoadSoundFromImage(image.data(), static_cast<int>(image.size()), 1, -1),
        LoadSoundFile("effect.wav", 3, -1),
        PlaySoundHandle(anyHandle, 1, 1),
        IsSoundPlaying(anyHandle),
        StopSoundHandle(anyHandle),
        SetSoundVolume(128, anyHandle),
        SetSoundLoopStart(100, anyHandle),
        GetSoundPlayTime(anyHandle),
        DeleteSoundHandle(anyHandle),
        DeleteAllSoundHandles(),
        RefillAllStreamSounds(),
    };
    for (int answer : answers)
        EXPECT_EQ(answer, -1);
    EXPECT_EQ(EndEngine(), 0);
    EXPECT_EQ(EndSound(), -1);
}

// The report of the sound device at start-up: each line ends once (the formatted lines get
// their line end from the log).
TEST_F(SoundStartupTest, DeviceReportHasNoEmptyLines) {
    ASSERT_EQ(StartEngine(), 0);
    const std::string log = LogText();
    EXPECT_NE(log.find(" セカンダリ MONO = "), std::string::npos) << log;
    EXPECT_EQ(log.find("\r\n\r\n"), std::string::npos) << log;
}

TEST_F(SoundStartupTest, RefillThreadRunsWithASecondProcessorAndStopsBeforeTheEnd) {
    SetStandInProcessorCount(2);
    const bool started = StartEngine() == 0;
    SetStandInProcessorCount(0);
    ASSERT_TRUE(started);
    ASSERT_NE(gSound.directSound, nullptr);
    ASSERT_NE(gSound.refillThread, nullptr);
    EXPECT_EQ(GetThreadPriority(gSound.refillThread), THREAD_PRIORITY_TIME_CRITICAL);
    Sleep(100);  // the thread's passes follow the clock
    EXPECT_EQ(EndEngine(), 0);
    EXPECT_EQ(gSound.refillStop.load(), 2);
    EXPECT_EQ(gSound.refillThread, nullptr);
    const std::string log = LogText();
    EXPECT_NE(log.find("DirectSound の終了処理は正常に終了しました"), std::string::npos);
}

}  // namespace
