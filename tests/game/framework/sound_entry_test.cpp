// Sound sets heard through a started sound system: a set shared from a loaded one plays the
// same sounds on handles of its own, and the sounds are held once.
#include "game/framework/sound_entry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "tests/engine/sound/sound_fixture.h"

namespace {

// 3 s of 44100 Hz stereo: more PCM than the buffers and reader a handle has of its own.
constexpr int kMusicFrames = 132300;

void WriteFile(const char* path, const std::string& bytes) {
    std::FILE* file = std::fopen(path, "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

void WriteWav(const char* path, const Bytes& image) {
    WriteFile(path, std::string(image.begin(), image.end()));
}

// The data directory's SE (line 2), SE2 (line 3) and BGM (line 4) lists: an effect and a
// file that is missing, one SE2 effect, and music looped from 500 ms.
class SharedSoundSetTest : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        EnterFolder();
        WriteWav("se.wav", Wav(1, 8000, 16, Pcm16(std::vector<std::int16_t>(8000, 500))));
        WriteWav("music.wav", Wav(2, 44100, 16, Pcm16(CountingFrames(kMusicFrames))));
        std::filesystem::create_directory("Data");
        WriteFile("Data/address.txt",
                  "s,Data/none.txt\r\ns,Data/none.txt\r\ns,Data/se.txt\r\ns,Data/se2.txt\r\n"
                  "s,Data/bgm.txt\r\n");
        WriteFile("Data/se.txt", "i,2\r\ni,1,1,0\r\ns,se.wav\r\ni,1,1,0\r\ns,missing.wav\r\n");
        WriteFile("Data/se2.txt", "i,1\r\ni,1,1,0\r\ns,se.wav\r\n");
        WriteFile("Data/bgm.txt", "i,1\r\ni,3,1,500\r\ns,music.wav\r\n");
    }
};

TEST_F(SharedSoundSetTest, SharedSetPlaysTheSameSoundsOnHandlesOfItsOwn) {
    const std::int32_t blocks = AllocatedBlocks();
    auto loaded = std::make_unique<SoundSet>();
    loaded->LoadSoundSet();
    ASSERT_EQ(loaded->se.Count(), 2);
    ASSERT_EQ(loaded->bgm.Count(), 1);
    const std::int64_t bytes = AllocatedBytes();
    SoundSet shared;
    shared.ShareSoundSet(*loaded);
    // The music's decoded PCM is held once.
    EXPECT_LT(AllocatedBytes() - bytes, kMusicFrames * 4 / 2);

    for (const auto& [mine, theirs] : {std::pair{&shared.se, &loaded->se},
                                       {&shared.se2, &loaded->se2},
                                       {&shared.bgm, &loaded->bgm}}) {
        ASSERT_EQ(mine->Count(), theirs->Count());
        for (int n = 0; n < mine->Count(); ++n) {
            const int handle = (*theirs)[n].Handle();
            if (handle == -1) {
                EXPECT_EQ((*mine)[n].Handle(), -1);  // the missing file stays missing
            } else {
                EXPECT_GT((*mine)[n].Handle(), 0);
                EXPECT_NE((*mine)[n].Handle(), handle);
            }
        }
    }
    EXPECT_EQ(shared.se[1].Handle(), -1);

    // Volumes of its own.
    loaded->SetSoundSetVolume(50, kVolumeBgm);
    EXPECT_EQ(GetSoundVolumeDb(shared.bgm[0].Handle()), 10000);

    // The music outlives the set that loaded it, still played in a loop from its loop
    // start, and goes with the last set.
    loaded.reset();
    const int music = shared.bgm[0].Handle();
    ASSERT_FALSE(shared.bgm[0].PlaySoundEntry());
    Run(3500);
    EXPECT_EQ(IsSoundPlaying(music), 1);
    EXPECT_EQ(GetSoundPlayTime(music), 500 + (3500 - 3000));
    shared.DestroySoundSet();
    EXPECT_EQ(AllocatedBlocks(), blocks);
}

}  // namespace
