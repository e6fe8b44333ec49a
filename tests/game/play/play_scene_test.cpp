// The play scene's assets from the generated data set and from broken asset lists, and the
// scene object on the headless host.
#include "game/play/play_scene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/sound/sound_state.h"
#include "game/framework/startup_settings.h"
#include "game/play/play_assets.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/window.h"
#include "tests/support/engine_fixture.h"

namespace {

constexpr int kAssetListLine = 11;
constexpr std::size_t kSpriteLines = 18;
constexpr std::uint64_t kFrameNanoseconds = 16'666'667;

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line + "\n");
    return lines;
}

void Write(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines)
        out << line;
}

class PlaySceneTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // A new run: nothing an earlier test finished is left to tell.
        ResetSaveFileRunState();
        D3D9StandIn().failCreateDevice = true;
        ResetWindowManager();
        EnterFolder();
        // The data set's folders, with a data directory of the test's own whose play
        // asset list line can be pointed elsewhere.
        const std::filesystem::path data = BRASK_DATASET_DIR "/Data";
        std::filesystem::create_directory(folder_ + "/Data");
        for (const auto& entry : std::filesystem::directory_iterator(data)) {
            if (entry.is_directory())
                std::filesystem::create_directory_symlink(
                    entry.path(), folder_ + "/Data/" + entry.path().filename().string());
        }
        directory_ = Lines(data.string() + "/address.txt");
        ASSERT_GT(directory_.size(), static_cast<std::size_t>(kAssetListLine));
        Write(folder_ + "/Data/address.txt", directory_);
        std::filesystem::create_directory(folder_ + "/Save");
        ASSERT_TRUE(ApplyStartupSettings());
        list_ = Lines(data.string() + "/Play/play.txt");
        ASSERT_GT(list_.size(), 40u);
    }
    void TearDown() override {
        EndEngine();
        ResetWindowManager();
        ResetD3D9StandIn();
        EngineFixture::TearDown();
    }

    // Points the data directory's asset list line at a list of these lines.
    void UseList(const std::vector<std::string>& lines) {
        Write(folder_ + "/Data/broken_play.txt", lines);
        std::vector<std::string> directory = directory_;
        directory[kAssetListLine] = "s,Data/broken_play.txt\r\n";
        Write(folder_ + "/Data/address.txt", directory);
    }
    // The list's first lines, its nine sprites all made of the small hearts picture (a
    // broken list fails as early or late as the whole one, with less to decode).
    std::vector<std::string> ListCutAfter(std::size_t lines) const {
        std::vector<std::string> cut(list_.begin(), list_.begin() + lines);
        for (std::size_t k = 0; k + 1 < cut.size() && k < kSpriteLines; k += 2) {
            cut[k] = "i,6,1,16,16,5,0,0,0,0,0,0\r\n";
            cut[k + 1] = "s,Data/Play/Image/hearts.png\r\n";
        }
        return cut;
    }

    SceneId Frame(PlayScene& scene, SceneId id) {
        host_->Advance(kFrameNanoseconds);
        scene.PollInput();
        const SceneId next = scene.Update(id);
        if (next == id) scene.Draw();
        return next;
    }

    std::vector<std::string> directory_;
    std::vector<std::string> list_;
};

TEST_F(PlaySceneTest, TheGeneratedAssetListLoadsWhole) {
    auto state = std::make_unique<PlayState>();
    ASSERT_TRUE(LoadPlayAssets(*state));
    EXPECT_GE(state->playerAnimations.size(), 39u);
    EXPECT_GE(state->effectAnimations.size(), 5u);
    ASSERT_GT(state->items.itemCount, 0);
    EXPECT_EQ(state->inventory.ItemCount(), state->items.itemCount);
    EXPECT_EQ(state->itemNames.size(), static_cast<std::size_t>(state->items.itemCount) * 30);
    EXPECT_EQ(state->creatures.TypeCount(), 14);
    for (const Sprite& sprite : state->sprites)
        EXPECT_GT(sprite.CellCount(), 0);
    // Every sky line was read: the night's last record is not the zero of a missing one.
    EXPECT_NE(state->sky[19].brightness, 0);
}

TEST_F(PlaySceneTest, ABrokenAssetListFailsNamingItsPart) {
    // The nine sprites take 18 lines; then the item table, the names, the creatures' two
    // files, the animations and the sky's last 20 lines.
    std::vector<std::string> missingTable = ListCutAfter(list_.size());
    missingTable[18] = "s,Data/Play/no_such_items.txt\r\n";
    std::vector<std::string> shortSky = ListCutAfter(list_.size());
    shortSky.back() = "i,1,2,3\r\n";
    std::vector<std::string> fewPlayerAnimations = ListCutAfter(22);
    fewPlayerAnimations.push_back("i,3\r\n");
    struct Case {
        const char* part;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a sprite", std::vector<std::string>(list_.begin(), list_.begin() + 11)},
        {"the item table", ListCutAfter(18)},
        {"the item table", missingTable},
        {"the item names", ListCutAfter(19)},
        {"the creatures", ListCutAfter(21)},
        {"the player animations", fewPlayerAnimations},
        {"the sky", ListCutAfter(list_.size() - 1)},
        {"the sky", shortSky},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        UseList(c.lines);
        auto state = std::make_unique<PlayState>();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(LoadPlayAssets(*state));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(std::string(c.part) + " could not be read"), std::string::npos) << said;
    }
}

TEST_F(PlaySceneTest, WithoutItsAssetsTheSceneLeadsBackToTheTitle) {
    UseList(ListCutAfter(19));
    PlayScene scene;
    EXPECT_FALSE(scene.AssetsLoaded());
    EXPECT_EQ(Frame(scene, kScenePlay), kSceneTitle);
}

TEST_F(PlaySceneTest, TheSceneIsMadeWithItsAssetsAndEscapeEndsTheGame) {
    PlayScene scene;
    ASSERT_TRUE(scene.AssetsLoaded());
    // No world exists before a visit starts.
    EXPECT_FALSE(scene.State().world.HasLayers());
    host::Event escape;
    escape.kind = host::EventKind::kKeyDown;
    escape.virtualKey = 0x1B;
    escape.scanCode = 0x01;
    host_->Push(escape);
    EXPECT_EQ(Frame(scene, kScenePlay), kSceneQuit);
}

TEST_F(PlaySceneTest, TheInventoryPlaysTheScenesSoundsOverOneLoadOfThem) {
    PlayScene scene;
    const SoundSet& sounds = scene.State().sounds;
    const SoundSet& windows = scene.State().inventory.sounds;
    ASSERT_GT(sounds.bgm.Count(), 0);
    ASSERT_EQ(windows.bgm.Count(), sounds.bgm.Count());
    for (int n = 0; n < sounds.bgm.Count(); ++n) {
        const SoundHandleRecord* scenes = AcceptSoundHandle(sounds.bgm[n].Handle());
        const SoundHandleRecord* inventorys = AcceptSoundHandle(windows.bgm[n].Handle());
        ASSERT_NE(scenes, nullptr) << n;
        ASSERT_NE(inventorys, nullptr) << n;
        EXPECT_NE(scenes, inventorys) << n;
        EXPECT_EQ(scenes->sources[0].data, inventorys->sources[0].data) << n;
    }
}

}  // namespace
