// The overworld's save killed (SIGKILL) at 100 random moments while it writes a full-size
// world: each time, what a load then finds is one whole save, the one before or the one
// being written, and the next save leaves nothing beside the files. Each save runs in a
// child process of its own, as the game runs it, in a run folder of its own that starts
// with the same saved game (hard links to its files), a few at a time; the moments spread
// over the time one whole save takes on this machine.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/framework/table_reader.h"
#include "game/play/player_data.h"
#include "game/play/world_file.h"
#include "game/play/world_start.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/file_fingerprint.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFiles[] = {"Save/player.txt", "Save/world.txt", "Save/progress.txt"};
constexpr int kKills = 100;
// Saves killed at the same time, each in its own folder.
constexpr int kAtOnce = 4;
// After every 25th kill the next save runs to its end there; after every 50th the game's
// own loaders read what is left.
constexpr int kNextSaveEvery = 25;
constexpr int kLoadEvery = 50;

// Nanoseconds of the monotonic clock (<chrono> cannot be built with the game's text
// encoding).
std::int64_t Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// What the three files of a run hold (by fingerprint: the world file is 72 MB).
using SaveFiles = std::array<Fingerprint, 3>;

SaveFiles FilesIn(const fs::path& run) {
    SaveFiles prints;
    for (std::size_t k = 0; k < prints.size(); ++k)
        prints[k] = FingerprintOf(run / kFiles[k]);
    return prints;
}

// The names in a run's save folder other than the three files.
std::vector<std::string> LeftBeside(const fs::path& run) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(run / "Save")) {
        const std::string name = entry.path().filename().string();
        if (name != "player.txt" && name != "world.txt" && name != "progress.txt")
            left.push_back(name);
    }
    return left;
}

class SaveKillTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
        std::string directory;
        for (int line = 0; line <= kPlayerDataFileLine; ++line) {
            if (line == 5)
                directory += "s,Save/progress.txt\r\n";
            else if (line == kWorldFileLine)
                directory += "s,Save/world.txt\r\n";
            else if (line == kPlayerDataFileLine)
                directory += "s,Save/player.txt\r\n";
            else
                directory += "s,unused\r\n";
        }
        directory_ = directory;
        MakeRun(folder_);
        state_ = std::make_unique<PlayState>();
        state_->world.AllocateLayers();
    }
    void TearDown() override {
        if (!previousDirectory_.empty()) {
            EXPECT_EQ(chdir(folder_.c_str()), 0);
        }
        state_.reset();
        EngineFixture::TearDown();
    }

    // A run folder: the data directory and an empty save folder.
    void MakeRun(const fs::path& run) const {
        fs::create_directories(run / "Data");
        fs::create_directories(run / "Save");
        std::ofstream(run / "Data/address.txt", std::ios::binary) << directory_;
    }

    // Save 0 or save 1: a few cells, a stack and the money tell them apart.
    void Become(int save) {
        PlayState& s = *state_;
        for (CellIndex cell : {CellIndex{0}, CellIndex{4'500'000}, CellIndex{kWorldCells - 1}})
            s.world.terrain[cell] = 1 + save;
        s.inventory.inventoryIds[0] = 12 + save;
        s.inventory.inventoryCounts[0] = 5 + save;
        s.inventory.money.SetBoundedValue(100 + save);
        s.playerX = s.playerY = 48'000 + 32 * save;
    }
    // The game's save, in the run folder `run`.
    bool SaveIn(const fs::path& run) {
        EXPECT_EQ(chdir(run.c_str()), 0);
        const bool saved = !SaveGame(*state_, params_);
        EXPECT_EQ(chdir(folder_.c_str()), 0);
        return saved;
    }

    // What a load finds in the run after the kill: one whole save, the old or the new one,
    // with nothing beside it; and the next save there, or the game's loaders, when asked.
    // 0 when the old save is found, 1 when the new one.
    int CheckRun(const fs::path& run, int kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        int found = -1;
        EXPECT_EQ(chdir(run.c_str()), 0);
        if (kill % kNextSaveEvery == 0) {
            // The next save goes through whatever the killed one left, and leaves nothing.
            EXPECT_FALSE(SaveGame(*state_, params_));
            EXPECT_EQ(FilesIn(run), saves_[1]);
            found = 1;
        } else {
            FinishInterruptedSave(ReadSavePaths());
            const SaveFiles files = FilesIn(run);
            found = files == saves_[0] ? 0 : files == saves_[1] ? 1 : -1;
            EXPECT_NE(found, -1) << "the files are not one whole save";
        }
        EXPECT_EQ(LeftBeside(run), std::vector<std::string>{});
        if (found >= 0 && kill % kLoadEvery == 0) {
            WorldMap world;
            EXPECT_EQ(LoadWorldFile(world, DataDirectoryPath(kWorldFileLine)),
                      WorldFileStatus::kLoaded);
            EXPECT_EQ(world.terrain[0], 1 + found);
            auto inventory = std::make_unique<InventoryData>();
            EXPECT_EQ(LoadPlayerData(*inventory, DataDirectoryPath(kPlayerDataFileLine)),
                      PlayerDataLoad::kLoaded);
            EXPECT_EQ(inventory->inventoryIds[0], 12 + found);
            SaveData progress;
            EXPECT_EQ(progress.LoadSaveData(), SaveFileRead::kRead);
            EXPECT_EQ(progress.progress.money, 100 + found);
        }
        EXPECT_EQ(chdir(folder_.c_str()), 0);
        return found;
    }

    std::string directory_;
    std::unique_ptr<PlayState> state_;
    SceneParameters params_;
    std::array<SaveFiles, 2> saves_;
};

TEST_F(SaveKillTest, AKilledSaveLeavesOneWholeSave) {
    // Save 0 is the saved game every run starts with; save 1 the one each run is killed
    // writing. The time save 1 takes here bounds the moments.
    const fs::path base = fs::path(folder_) / "base";
    MakeRun(base);
    Become(0);
    ASSERT_TRUE(SaveIn(base));
    saves_[0] = FilesIn(base);
    const fs::path measured = fs::path(folder_) / "measured";
    MakeRun(measured);
    Become(1);
    const std::int64_t start = Now();
    ASSERT_TRUE(SaveIn(measured));
    const std::int64_t whole = Now() - start;
    saves_[1] = FilesIn(measured);
    fs::remove_all(measured);
    ASSERT_NE(saves_[0][1], saves_[1][1]);

    struct Running {
        pid_t child;
        int kill;
        std::int64_t deadline;
    };
    std::vector<Running> running;
    std::mt19937 random(28);
    std::uniform_int_distribution<std::int64_t> moment(0, whole);
    std::array<int, 2> found{};
    const auto runFolder = [&](int kill) {
        return fs::path(folder_) / ("run" + std::to_string(kill));
    };
    const auto finish = [&](const Running& run) {
        const int save = CheckRun(runFolder(run.kill), run.kill);
        if (save >= 0) ++found[static_cast<std::size_t>(save)];
        fs::remove_all(runFolder(run.kill));
    };
    for (int kill = 1; kill <= kKills || !running.empty();) {
        if (kill <= kKills && static_cast<int>(running.size()) < kAtOnce) {
            const fs::path run = runFolder(kill);
            MakeRun(run);
            for (const char* name : kFiles)
                fs::create_hard_link(base / name, run / name);
            const pid_t child = fork();
            if (child == 0) _exit(chdir(run.c_str()) == 0 && !SaveGame(*state_, params_) ? 0 : 1);
            running.push_back({child, kill, Now() + moment(random)});
            ++kill;
            continue;
        }
        for (auto it = running.begin(); it != running.end();) {
            int status = 0;
            const bool ended = waitpid(it->child, &status, WNOHANG) == it->child;
            if (!ended && Now() < it->deadline) {
                ++it;
                continue;
            }
            if (!ended) {
                ::kill(it->child, SIGKILL);
                waitpid(it->child, &status, 0);
            }
            finish(*it);
            it = running.erase(it);
        }
        timespec pause{0, 1'000'000};
        nanosleep(&pause, nullptr);
    }
    // The moments spread over the save: some kills came before its files replaced the old
    // ones, some after.
    EXPECT_GT(found[0], 0);
    EXPECT_GT(found[1], 0);
    std::printf("a whole save %lld ms; the old save found %d times, the new one %d times\n",
                static_cast<long long>(whole / 1'000'000), found[0], found[1]);
}

}  // namespace
