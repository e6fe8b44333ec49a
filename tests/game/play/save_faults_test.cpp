// Every writer of the save files, failed at each of its file calls in turn (open, write,
// sync of a file and of its folder, rename, delete), and, in a child process of its own,
// killed at each of them. After each, a load finishes what a save cut short left, and the
// save folder must hold exactly the old save or exactly the new one, or the player was told:
// then only as the message says (the last good save kept, or the new one finished by the
// load), and a file that was moved aside still holds every byte it held. Nothing is ever
// left beside the files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/system_state.h"
#include "game/framework/bitmap_font.h"
#include "game/framework/save_set.h"
#include "game/framework/table_reader.h"
#include "game/play/player_data.h"
#include "game/play/world_file.h"
#include "game/play/world_start.h"
#include "tests/support/engine_fixture.h"

namespace {

namespace fs = std::filesystem;

// The save folder's entries and their bytes.
using Folder = std::map<std::string, std::string>;

constexpr const char* kPlayerFile = "Save/player.txt";
constexpr const char* kWorldFile = "Save/world.txt";
constexpr const char* kProgressFile = "Save/progress.txt";
constexpr const char* kDamaged = "i,1\r\n";
constexpr std::uintmax_t kRoomNeeded = std::uintmax_t{1} << 30;

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(fs::file_size(path), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// What a writer reported: told when it said it failed (`result`) or opened a message.
struct Outcome {
    bool told = false;
    SaveResult result;
};

struct Writer {
    const char* name;
    // Sets the state the writer starts from, and the save folder it finds (`old`).
    std::function<void()> prepare;
    std::function<Outcome()> run;
    // The writer moves damaged or lost files aside: a save it was told of may leave the
    // files it kept beside their names.
    bool keepsAside = false;
    // The writer goes on to read what it wrote (a new game loads its world): only its calls
    // up to the end of its save are failed in turn.
    bool readsAfter = false;
    // The writer is also run over a save cut short (one that reads the progress before the
    // run, or expects files of its own, is not).
    bool overPending = true;
    // The writer tells nothing (the start-up): a failure leaves what a later load finishes.
    bool silent = false;
};

// The calls of a save up to its end: the journal's removal, then the open and sync of its
// folder.
int CallsUpToTheJournalsRemoval(const std::vector<std::string>& seen) {
    for (std::size_t k = seen.size(); k-- > 0;)
        if (seen[k].rfind("unlink ", 0) == 0 && seen[k].ends_with(".saving"))
            return static_cast<int>(k) + 3;
    return static_cast<int>(seen.size());
}

// The names and sizes of a folder's files, for a failure's message.
std::string Names(const Folder& folder) {
    std::string names;
    for (const auto& [name, bytes] : folder)
        names += name + " (" + std::to_string(bytes.size()) + ") ";
    return names;
}

// Whether `actual` holds each file of `expected`, at its name or, when `moved` allows it,
// kept beside it as "<name>.<label>-<n>", and nothing else.
bool HoldsTheSet(const Folder& actual, const Folder& expected, bool moved) {
    std::size_t matched = 0;
    for (const auto& [name, bytes] : expected) {
        const auto at = actual.find(name);
        if (at != actual.end() && at->second == bytes) {
            ++matched;
            continue;
        }
        if (!moved || at != actual.end()) return false;
        bool kept = false;
        for (const auto& [other, otherBytes] : actual)
            kept = kept || (other.rfind(name + ".", 0) == 0 && !expected.count(other) &&
                            otherBytes == bytes);
        if (!kept) return false;
        ++matched;
    }
    return matched == actual.size();
}

class SaveFaultsTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Memory rather than a disk where there is room: the runs write a 72 MB world file
        // some hundred times, and what is tested is the calls, not the disk. A run holds four
        // world files at once.
        char pattern[] = "/dev/shm/brask_faults_XXXXXX";
        std::error_code unknown;
        const fs::space_info memory = fs::space("/dev/shm", unknown);
        if (!unknown && memory.available >= kRoomNeeded && mkdtemp(pattern)) {
            fs::remove_all(folder_);
            folder_ = pattern;
        }
        EnterFolder();
        gSystemState.run.window.active = 1;  // no window here: never wait for activation
        gSystemState.settings.logOff = 1;    // as in play: the log's own calls are not the save's
        std::string directory;
        for (int line = 0; line <= kPlayerDataFileLine; ++line) {
            const char* name = line == kProgressFileLine     ? kProgressFile
                               : line == kWorldFileLine      ? kWorldFile
                               : line == kPlayerDataFileLine ? kPlayerFile
                                                             : "unused";
            directory += std::string("s,") + name + "\r\n";
        }
        fs::create_directories(fs::path(folder_) / "Data");
        std::ofstream(fs::path(folder_) / "Data/address.txt", std::ios::binary) << directory;
        state_ = std::make_unique<PlayState>();
        state_->world.AllocateLayers();
        MakeSaves();
    }
    void TearDown() override {
        host_->ClearFileFaults();
        state_.reset();
        EngineFixture::TearDown();
    }

    // Save 0 or save 1 in memory: a few cells, a stack, the money and the place tell them
    // apart.
    void Become(int save) {
        PlayState& s = *state_;
        if (!s.world.HasLayers()) s.world.AllocateLayers();
        for (CellIndex cell : {CellIndex{0}, CellIndex{4'500'000}, CellIndex{kWorldCells - 1}})
            s.world.terrain[cell] = 1 + save;
        s.inventory.inventoryIds[0] = 12 + save;
        s.inventory.inventoryCounts[0] = 5 + save;
        s.inventory.money.SetBoundedValue(100 + save);
        s.playerX = s.playerY = 48'000 + 32 * save;
        s.spawnX = s.spawnY = 48'000;
        params_ = SceneParameters{};
        params_.ints[kParamLoadSaved] = 1;
    }
    // Save 0's three files, kept in "save0" to start each run from, and save 1's in "save1"
    // (its world for the new game to hand over, the set for a save cut short).
    void MakeSaves() {
        Become(1);
        ASSERT_FALSE(SaveGame(*state_, params_));
        fs::rename(Path("Save"), Path("save1"));
        Become(0);
        ASSERT_FALSE(SaveGame(*state_, params_));
        fs::rename(Path("Save"), Path("save0"));
    }

    fs::path Path(const std::string& name) const { return fs::path(folder_) / name; }
    // Faults of the save folder's calls: the data directory read on the way is the game's
    // data, not its save.
    host::FileFaultPlan Plan(int at, bool kill) const {
        return {at, EIO, kill, (fs::path(folder_) / "Save").string()};
    }

    // The save folder anew: save 0's files (linked: no writer changes a file in place), then
    // `change` applied to it (a file's new bytes; "-" removes it).
    void PutSave0(const std::map<std::string, std::string>& change = {}) const {
        fs::remove_all(Path("Save"));
        fs::create_directories(Path("Save"));
        for (const char* name : {kPlayerFile, kWorldFile, kProgressFile})
            fs::create_hard_link(Path("save0") / fs::path(name).filename(), Path(name));
        for (const auto& [name, bytes] : change) {
            fs::remove(Path(name));
            if (bytes != "-") std::ofstream(Path(name), std::ios::binary) << bytes;
        }
    }
    // Save 1 cut short once committed: its files beside save 0's, and the journal naming them.
    void PutPendingSave1() const {
        std::string journal;
        for (const char* name : {kPlayerFile, kWorldFile, kProgressFile}) {
            const std::string next = std::string(name) + ".next";
            fs::remove(Path(next));
            fs::create_hard_link(Path("save1") / fs::path(name).filename(), Path(next));
            journal += next + "\n";
        }
        std::ofstream(Path("Save/world.txt.saving"), std::ios::binary) << journal;
    }
    Folder SaveFolder() const {
        Folder folder;
        for (const auto& entry : fs::directory_iterator(Path("Save")))
            folder["Save/" + entry.path().filename().string()] =
                entry.is_regular_file() ? Bytes(entry.path()) : "<not a file>";
        return folder;
    }

    // A start of the play scene with the parameters: a load, or a new game.
    Outcome Start(bool newGame) {
        params_.ints[kParamLoadSaved] = newGame ? 0 : 1;
        fader_.ResetFade();
        const WorldMaker maker = [this](InventoryData& inventory, const FileChunkSink& sink) {
            inventory.shops.ShopAlloc(5);
            if (world1_.empty()) world1_ = Bytes(Path("save1/world.txt"));
            return sink(world1_);
        };
        StartWorld(*state_, params_, fader_, input_, maker);
        // A load writes no save: what it was told of is its message.
        return {state_->notice.Open(), newGame ? state_->failedSave : SaveResult{}};
    }
    Outcome Save() {
        const bool failed = SaveGame(*state_, params_);
        return {failed, failed ? state_->failedSave : SaveResult{}};
    }

    // The writers: each game action that writes a save file reaches one of them.
    std::vector<Writer> Writers() {
        PlayState& s = *state_;
        return {
            {"the start-up (the progress read, or made on a first run)", [this] { PutSave0(); },
             [] {
                 SaveData starting;
                 return Outcome{};
             },
             false, false, true, true},
            {"the options",
             [this, &s] {
                 PutSave0();
                 s.save.LoadSaveData();
             },
             [&s] {
                 // As the scene enters and leaves: the SE volume changed to 7.
                 const SaveSettings entered = s.save.Settings();
                 SaveSettings chosen = entered;
                 chosen.volumes[1] = 7;
                 // The scene tells of a file it moved aside, too.
                 const SaveResult result = s.save.WriteSettings(entered, chosen);
                 return Outcome{result.Failed() || !result.kept.empty(), result};
             },
             true},
            {"the overworld's save (Escape, the night, the pause, a death, a door, the ending's "
             "item)",
             [this] {
                 PutSave0();
                 Become(1);
             },
             [this] { return Save(); }},
            {"a sub-map's save (its door, a death there, the ending's way out)",
             [this] {
                 PutSave0();
                 Become(1);
                 params_.ints[kParamSubMap] = 2;
             },
             [this] { return Save(); }},
            {"the progress alone (the options, the ending's flag)",
             [this, &s] {
                 PutSave0();
                 s.save.LoadSaveData();
                 s.save.seVolume.SetBoundedValue(7);
             },
             [&s] {
                 const SaveResult result = s.save.WriteSaveData();
                 return Outcome{result.Failed(), result};
             },
             false, false, false},
            {"a new game", [this] { PutSave0(); }, [this] { return Start(true); }, true, true},
            {"the overworld's save over a damaged world that could not be set aside",
             [this, &s] {
                 PutSave0({{kWorldFile, kDamaged}});
                 Become(1);
                 s.worldAside = kDamagedLabel;
             },
             [this] { return Save(); }, true, false, false},
            {"a load that sets damaged player data aside",
             [this] {
                 PutSave0({{kPlayerFile, kDamaged}, {kWorldFile, "-"}});
             },
             [this] { return Start(false); }, true},
            {"a new game that keeps the lost game aside",
             [this, &s] {
                 PutSave0({{kWorldFile, kDamaged}});
                 Start(false);
                 ASSERT_EQ(s.notice.choice, NoticeChoice::kNewGameOrTitle);
             },
             [this, &s] {
                 AnswerLoadNotice(s, params_, fader_, NoticeAnswer::kDecide);
                 return Outcome{s.notice.Open(), s.failedSave};
             },
             true, false, false},
        };
    }

    // Checks what a run of `writer` left, once a load has finished what was cut short. With
    // `movesNothing`, no file may have been moved aside.
    void CheckRun(const Writer& writer, const Outcome& outcome, bool killed, const Folder& before,
                  const Folder& after, bool movesNothing = false) {
        if (!killed && !outcome.told && !writer.silent)
            EXPECT_TRUE(SaveFolder() == after)
                << "a save said to work left " << Names(SaveFolder());
        const FinishOutcome finished = FinishInterruptedSave(ReadSavePaths());
        EXPECT_TRUE(finished.whole);
        const Folder found = SaveFolder();
        SCOPED_TRACE("found " + Names(found));
        const bool moved = !movesNothing && writer.keepsAside && (killed || outcome.told);
        const bool old = HoldsTheSet(found, before, moved);
        const bool fresh = HoldsTheSet(found, after, moved);
        const ReplaceStep step = outcome.result.step;
        if (!killed && outcome.told && !outcome.result.Failed() && !outcome.result.kept.empty()) {
            // A save that worked once it had moved aside a file it could not read, and said
            // so: the moved file holds what it held, and the rest is the new save.
            Folder expected = after;
            for (const KeptFile& kept : outcome.result.kept) {
                EXPECT_EQ(found.count(kept.keptAs) ? found.at(kept.keptAs) : "-",
                          before.at(kept.path));
                expected[kept.keptAs] = before.at(kept.path);
                expected.erase(kept.path);
                if (found.count(kept.path)) expected[kept.path] = found.at(kept.path);
            }
            EXPECT_TRUE(found == expected) << "told of files moved aside, but found more";
        } else if (!killed && outcome.told && step == ReplaceStep::kUnfinished) {
            EXPECT_TRUE(fresh) << "told the save is finished at the next load";
        } else if (!killed && outcome.told && outcome.result.Failed()) {
            EXPECT_TRUE(old) << "told the last good save is kept";
        } else {
            EXPECT_TRUE(old || fresh) << "neither the old save nor the new one";
        }
    }

    // Whether what the player was told names the data directory.
    bool ToldOfTheDirectory(const Outcome& outcome) const {
        const std::vector<std::string>& lines = state_->notice.lines;
        return outcome.result.file == kDataDirectoryPath ||
               std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
                   return line.find(kDataDirectoryPath) != std::string::npos;
               });
    }

    std::unique_ptr<PlayState> state_;
    // Save 1's world file, which the new game hands over.
    std::string world1_;
    SceneParameters params_;
    FontFader fader_;
    InputManager input_;
};

TEST_F(SaveFaultsTest, EveryFailedCallAndEveryKillLeavesOneWholeSaveOrIsTold) {
    for (const Writer& writer : Writers()) {
        SCOPED_TRACE(writer.name);
        writer.prepare();
        const Folder before = SaveFolder();
        host_->PlanFileFaults(Plan(0, false));
        writer.run();
        const std::vector<std::string> seen = host_->FileCallsSeen();
        const int calls =
            writer.readsAfter ? CallsUpToTheJournalsRemoval(seen) : static_cast<int>(seen.size());
        host_->ClearFileFaults();
        const Folder after = SaveFolder();
        ASSERT_GT(calls, 0);
        for (int at = 1; at <= calls; ++at) {
            SCOPED_TRACE("call " + std::to_string(at) + ": " + seen[at - 1]);
            writer.prepare();
            host_->PlanFileFaults(Plan(at, false));
            const Outcome outcome = writer.run();
            host_->ClearFileFaults();
            CheckRun(writer, outcome, false, before, after);

            writer.prepare();
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                host_->PlanFileFaults(Plan(at, true));
                writer.run();
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            CheckRun(writer, {}, true, before, after);
        }
        std::printf("%s: %d calls, each failed once and killed once\n", writer.name, calls);
    }
}

// The same writers, each read of the data directory failed in turn, and killed at it, with
// a save cut short waiting and without: a directory that cannot be read is never taken for
// missing files, so that nothing is written, finished or moved aside on the strength of it.
// A failure is told, naming the directory; the start-up leaves every file as it was.
TEST_F(SaveFaultsTest, EveryFailedReadOfTheDirectoryLeavesTheSaveOrIsTold) {
    const std::string directory = Path(kDataDirectoryPath).string();
    for (const Writer& writer : Writers()) {
        for (bool pending : {false, true}) {
            if (pending && !writer.overPending) continue;
            SCOPED_TRACE(std::string(writer.name) + (pending ? ", over a save cut short" : ""));
            const auto prepare = [&] {
                writer.prepare();
                if (pending) PutPendingSave1();
            };
            prepare();
            ASSERT_TRUE(FinishInterruptedSave(ReadSavePaths()).whole);
            const Folder before = SaveFolder();
            prepare();
            host_->PlanFileFaults({0, EIO, false, directory});
            writer.run();
            // A writer that reads on after its save fails only its save's reading.
            const std::vector<std::string> seen = host_->FileCallsSeen();
            int calls = static_cast<int>(seen.size());
            for (int k = 1; writer.readsAfter && k < calls; ++k)
                if (seen[k].rfind("open ", 0) == 0) calls = k;
            host_->ClearFileFaults();
            const Folder after = SaveFolder();
            ASSERT_GT(calls, 0);
            for (int at = 1; at <= calls; ++at) {
                SCOPED_TRACE("directory call " + std::to_string(at));
                prepare();
                host_->PlanFileFaults({at, EIO, false, directory});
                const Outcome outcome = writer.run();
                host_->ClearFileFaults();
                EXPECT_TRUE(writer.silent || (outcome.told && ToldOfTheDirectory(outcome)));
                CheckRun(writer, outcome, false, before, after, true);

                prepare();
                const pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    host_->PlanFileFaults({at, EIO, true, directory});
                    writer.run();
                    _exit(0);
                }
                int status = 0;
                ASSERT_EQ(waitpid(child, &status, 0), child);
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
                CheckRun(writer, {}, true, before, after, true);
            }
        }
    }
}

}  // namespace
