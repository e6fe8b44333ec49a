// Every writer of the save files, failed at each of its file calls in turn (open, write,
// sync of a file and of its folder, rename, delete), and, in a child process of its own,
// killed at each of them. After each, a load finishes what a save cut short left, and the
// save folder must hold exactly the old save or exactly the new one, or the player was told:
// then only as the message says (the last good save kept, or the new one finished by the
// load), and a file that was moved aside still holds every byte it held. Nothing is ever
// left beside the files.
//
// Each fault loop is a test run once per writer, and each of those runs as a CTest test of
// its own (see the instantiation at the end), so that they run side by side. Files are
// compared by fingerprint: the world file is 72 MB and is looked at twice in every case.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/system_state.h"
#include "game/framework/bitmap_font.h"
#include "game/framework/save_notice.h"
#include "game/framework/save_set.h"
#include "game/framework/table_reader.h"
#include "game/play/player_data.h"
#include "game/play/world_file.h"
#include "game/play/world_start.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/file_fault_calls.h"
#include "tests/support/file_fingerprint.h"

namespace {

namespace fs = std::filesystem;

// The save folder's entries and what they hold.
using Folder = std::map<std::string, Fingerprint>;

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

class SaveFaultsTest;

// A game action that writes save files: the parameter of the fault loops.
struct Writer {
    // The name of its tests (letters only).
    const char* id;
    // What it is, for a failure's message.
    const char* name;
    // Sets the state the writer starts from, and the save folder it finds (`old`).
    std::function<void(SaveFaultsTest&)> prepare;
    std::function<Outcome(SaveFaultsTest&)> run;
    // The writer moves a damaged file aside as it reads it, outside a save: a run it was told
    // of may leave that file beside its name. A save moves nothing before its commit, and
    // needs no such allowance.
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

// A writer in a test's name and in the test list.
void PrintTo(const Writer& writer, std::ostream* out) {
    *out << writer.id;
}

// The faults of one case: the plan that fails the counted call `at`, or with `kill` kills
// the process at it.
using FaultAt = std::function<host::FileFaultPlan(int at, bool kill)>;

// A run of a writer without faults: the calls the plan counted and the save folder it left.
struct CountedRun {
    std::vector<std::string> seen;
    Folder after;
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
    for (const auto& [name, print] : folder)
        names += name + " (" + std::to_string(print.size) + ") ";
    return names;
}

// Whether `actual` holds each file of `expected`, at its name or, when `moved` allows it,
// kept beside it as "<name>.<label>-<n>", and nothing else.
bool HoldsTheSet(const Folder& actual, const Folder& expected, bool moved) {
    std::size_t matched = 0;
    for (const auto& [name, print] : expected) {
        const auto at = actual.find(name);
        if (at != actual.end() && at->second == print) {
            ++matched;
            continue;
        }
        if (!moved || at != actual.end()) return false;
        bool kept = false;
        for (const auto& [other, otherPrint] : actual)
            kept = kept || (other.rfind(name + ".", 0) == 0 && !expected.count(other) &&
                            otherPrint == print);
        if (!kept) return false;
        ++matched;
    }
    return matched == actual.size();
}

class SaveFaultsTest : public EngineFixture, public ::testing::WithParamInterface<Writer> {
public:
    // The writers: each game action that writes a save file reaches one of them. A writer
    // added here is run by every fault loop, in tests of its own.
    static std::vector<Writer> Writers();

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
        fs::create_directories(fs::path(folder_) / "Data");
        PutDirectory();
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
    host::FileFaultPlan InTheSaveFolder(int at, bool kill) const {
        return FaultWithin(Path("Save").string(), at, EIO, kill);
    }
    // Faults of the data directory's reads.
    host::FileFaultPlan InTheDirectory(int at, bool kill) const {
        return FaultWithin(Path(kDataDirectoryPath).string(), at, EIO, kill);
    }
    // Faults of every call of the run folder: the data directory's and the save's.
    host::FileFaultPlan InTheRunFolder(int at) const { return FaultWithin(folder_, at); }
    // The data directory, with the save's line `line` as `text` (or as it should be).
    void PutDirectory(int line = -1, const std::string& text = "") const {
        std::string directory;
        for (int k = 0; k <= kPlayerDataFileLine; ++k) {
            const char* name = k == kProgressFileLine     ? kProgressFile
                               : k == kWorldFileLine      ? kWorldFile
                               : k == kPlayerDataFileLine ? kPlayerFile
                                                          : "unused";
            directory += (k == line ? text : std::string("s,") + name) + "\r\n";
        }
        std::ofstream(Path(kDataDirectoryPath), std::ios::binary) << directory;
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
            folder["Save/" + entry.path().filename().string()] = FingerprintOf(entry.path());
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

    // A run of `writer` without faults, counting the calls `counting` counts.
    CountedRun RunCounted(const Writer& writer, const host::FileFaultPlan& counting) {
        host_->PlanFileFaults(counting);
        writer.run(*this);
        CountedRun counted{host_->FileCallsSeen(), {}};
        host_->ClearFileFaults();
        counted.after = SaveFolder();
        return counted;
    }
    // The cases of a fault loop: each of the first `calls` of those `seen` failed in a run,
    // and killed at in another (in a child process), each run after `prepare`; `check` then
    // looks at what the run left, given its outcome and whether it was killed. A fault loop
    // is a TEST_P that counts a writer's calls (RunCounted) and gives them to this with its
    // plan and its check.
    void FailAndKillEach(const Writer& writer, const std::vector<std::string>& seen, int calls,
                         const std::function<void()>& prepare, const FaultAt& fault,
                         const std::function<void(const Outcome&, bool killed)>& check) {
        ASSERT_GT(calls, 0);
        for (int at = 1; at <= calls; ++at) {
            SCOPED_TRACE("call " + std::to_string(at) + ": " +
                         (at <= static_cast<int>(seen.size()) ? seen[at - 1] : "-"));
            prepare();
            host_->PlanFileFaults(fault(at, false));
            const Outcome outcome = writer.run(*this);
            host_->ClearFileFaults();
            check(outcome, false);

            prepare();
            EXPECT_TRUE(RunKilled(writer, fault(at, true)));
            check({}, true);
        }
    }
    // Runs `writer` in a child process under `plan`, which kills it: whether it was killed.
    bool RunKilled(const Writer& writer, const host::FileFaultPlan& plan) {
        const pid_t child = fork();
        if (child < 0) return false;
        if (child == 0) {
            host_->PlanFileFaults(plan);
            writer.run(*this);
            _exit(0);
        }
        int status = 0;
        return waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
               WTERMSIG(status) == SIGKILL;
    }

    // Checks what a run of `writer` left, once a load has finished what was cut short. With
    // `movesNothing`, no file may have been moved aside.
    void CheckRun(const Writer& writer, const Outcome& outcome, bool killed, const Folder& before,
                  const Folder& after, bool movesNothing = false) {
        if (!killed && !outcome.told && !writer.silent) {
            EXPECT_TRUE(SaveFolder() == after)
                << "a save said to work left " << Names(SaveFolder());
        }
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
                const auto at = found.find(kept.keptAs);
                EXPECT_TRUE(at != found.end() && at->second == before.at(kept.path))
                    << kept.keptAs << " does not hold what " << kept.path << " held";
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

    // Runs `loop` from each of the writer's starts: its own save folder, and that folder with
    // a save cut short waiting where the writer may meet one. `loop` gets the start's prepare
    // (already made) and the save a finish makes of the start, before the writer ran.
    void ForEachStart(const Writer& writer,
                      const std::function<void(const std::function<void()>& prepare,
                                               const Folder& before)>& loop) {
        for (bool pending : {false, true}) {
            if (pending && !writer.overPending) continue;
            SCOPED_TRACE(std::string(writer.name) + (pending ? ", over a save cut short" : ""));
            const std::function<void()> prepare = [&] {
                writer.prepare(*this);
                if (pending) PutPendingSave1();
            };
            prepare();
            ASSERT_TRUE(FinishInterruptedSave(ReadSavePaths()).whole);
            const Folder before = SaveFolder();
            prepare();
            loop(prepare, before);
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

    // Whether the player was told of a save cut short that could not be finished.
    bool ToldOfASaveCutShort(const Outcome& outcome) const {
        SaveNotice cutShort;
        OpenUnfinishedSaveNotice(cutShort, {false, {kProgressFile}});
        return outcome.result.step == ReplaceStep::kEarlierUnfinished ||
               (state_->notice.Open() && !state_->notice.lines.empty() &&
                state_->notice.lines.front() == cutShort.lines.front());
    }

    std::unique_ptr<PlayState> state_;
    // Save 1's world file, which the new game hands over.
    std::string world1_;
    SceneParameters params_;
    FontFader fader_;
    InputManager input_;
};

std::vector<Writer> SaveFaultsTest::Writers() {
    using T = SaveFaultsTest;
    return {
        {"StartUp", "the start-up (the progress read, or made on a first run)",
         [](T& t) { t.PutSave0(); },
         [](T&) {
             SaveData starting;
             return Outcome{};
         },
         false, false, true, true},
        {"Options", "the options",
         [](T& t) {
             t.PutSave0();
             t.state_->save.LoadSaveData();
         },
         [](T& t) {
             // As the scene enters and leaves: the SE volume changed to 7.
             const SaveSettings entered = t.state_->save.Settings();
             SaveSettings chosen = entered;
             chosen.volumes[1] = 7;
             // The scene tells of a file it moved aside, too.
             const SaveResult result = t.state_->save.WriteSettings(entered, chosen);
             return Outcome{result.Failed() || !result.kept.empty(), result};
         }},
        {"OverworldSave",
         "the overworld's save (Escape, the night, the pause, a death, a door, the ending's "
         "item)",
         [](T& t) {
             t.PutSave0();
             t.Become(1);
         },
         [](T& t) { return t.Save(); }},
        {"SubMapSave", "a sub-map's save (its door, a death there, the ending's way out)",
         [](T& t) {
             t.PutSave0();
             t.Become(1);
             t.params_.ints[kParamSubMap] = 2;
         },
         [](T& t) { return t.Save(); }},
        {"ProgressAlone", "the progress alone (the options, the ending's flag)",
         [](T& t) {
             t.PutSave0();
             t.state_->save.LoadSaveData();
             t.state_->save.seVolume.SetBoundedValue(7);
         },
         [](T& t) {
             const SaveResult result = t.state_->save.WriteSaveData();
             return Outcome{result.Failed(), result};
         },
         false, false, false},
        {"NewGame", "a new game", [](T& t) { t.PutSave0(); }, [](T& t) { return t.Start(true); },
         false, true},
        {"SaveOverAnUnmovableDamagedWorld",
         "the overworld's save over a damaged world that could not be set aside",
         [](T& t) {
             t.PutSave0({{kWorldFile, kDamaged}});
             t.Become(1);
             t.state_->worldAside = kDamagedLabel;
         },
         [](T& t) { return t.Save(); }, false, false, false},
        {"Load", "a load of a whole save", [](T& t) { t.PutSave0(); },
         [](T& t) { return t.Start(false); }},
        {"LoadSettingDamagedPlayerDataAside", "a load that sets damaged player data aside",
         [](T& t) {
             t.PutSave0({{kPlayerFile, kDamaged}, {kWorldFile, "-"}});
         },
         [](T& t) { return t.Start(false); }, true},
        {"NewGameKeepingTheLostGameAside", "a new game that keeps the lost game aside",
         [](T& t) {
             t.PutSave0({{kWorldFile, kDamaged}});
             t.Start(false);
             ASSERT_EQ(t.state_->notice.choice, NoticeChoice::kNewGameOrTitle);
         },
         [](T& t) {
             // The answer starts the new game on the next frame, whose save keeps the lost
             // game's files: one that is refused leaves every file where it was.
             AnswerLoadNotice(*t.state_, t.params_, t.fader_, NoticeAnswer::kDecide);
             return t.Start(true);
         },
         false, true, false},
    };
}

TEST_P(SaveFaultsTest, EveryFailedCallAndEveryKillLeavesOneWholeSaveOrIsTold) {
    const Writer& writer = GetParam();
    SCOPED_TRACE(writer.name);
    const auto prepare = [&] { writer.prepare(*this); };
    prepare();
    const Folder before = SaveFolder();
    const CountedRun counted = RunCounted(writer, InTheSaveFolder(0, false));
    const int calls = writer.readsAfter ? CallsUpToTheJournalsRemoval(counted.seen)
                                        : static_cast<int>(counted.seen.size());
    FailAndKillEach(
        writer, counted.seen, calls, prepare,
        [this](int at, bool kill) { return InTheSaveFolder(at, kill); },
        [&](const Outcome& outcome, bool killed) {
            CheckRun(writer, outcome, killed, before, counted.after);
        });
    std::printf("%s: %d calls, each failed once and killed once\n", writer.name, calls);
}

// The same writers, each read of the data directory failed in turn, and killed at it, with
// a save cut short waiting and without: a directory that cannot be read is never taken for
// missing files, so that nothing is written, finished or moved aside on the strength of it.
// A failure is told, naming the directory; the start-up leaves every file as it was.
TEST_P(SaveFaultsTest, EveryFailedReadOfTheDirectoryLeavesTheSaveOrIsTold) {
    const Writer& writer = GetParam();
    ForEachStart(writer, [&](const std::function<void()>& prepare, const Folder& before) {
        const CountedRun counted = RunCounted(writer, InTheDirectory(0, false));
        // A writer that reads on after its save fails only its save's reading.
        int calls = static_cast<int>(counted.seen.size());
        for (int k = 1; writer.readsAfter && k < calls; ++k)
            if (counted.seen[k].rfind("open ", 0) == 0) calls = k;
        FailAndKillEach(
            writer, counted.seen, calls, prepare,
            [this](int at, bool kill) { return InTheDirectory(at, kill); },
            [&](const Outcome& outcome, bool killed) {
                if (!killed) {
                    EXPECT_TRUE(writer.silent || (outcome.told && ToldOfTheDirectory(outcome)));
                }
                CheckRun(writer, outcome, killed, before, counted.after, true);
            });
    });
}

// The bytes a read of a file of `size` bytes is stopped at: its middle byte, and where each
// piece of 64 KiB starts, the file's first byte among them: a reader that reads such pieces
// then gets no bytes at all, as at the file's end. Every piece's start of a file of a few
// pieces; of a larger one (the player data, the world) only the first three, the middle one
// and the last one: the world file has some 1,100, and each stop costs a run of the writer
// and a look at its 72 MB, so that every one of them in every writer would take hours.
std::vector<long long> StopBytes(std::uintmax_t size) {
    constexpr long long kPiece = 1 << 16;
    constexpr long long kEveryPieceUpTo = 4;
    constexpr long long kFirstPieces = 3;
    std::vector<long long> bytes;
    if (size == 0) return bytes;
    const long long last = static_cast<long long>(size - 1) / kPiece;
    for (long long k = 0; k <= last; ++k)
        if (last < kEveryPieceUpTo || k < kFirstPieces || k == last / 2 || k == last)
            bytes.push_back(k * kPiece);
    if (const auto middle = static_cast<long long>(size / 2); middle % kPiece != 0)
        bytes.push_back(middle);
    return bytes;
}

// The same writers with each read that is not the first of its file failed: the second, a
// middle and the last call of every run of reads on the data directory, the journal, the save
// files and the copies kept of them; and each read stopped short, its handle failing from then
// on, at the file's middle byte and where a piece starts (see StopBytes). A read that fails is
// never taken for a damaged, missing or cut short file: a run leaves the old save or the new
// one, or is told, and sets nothing aside as damaged that a whole read would not. (A kill at a
// read changes the disk no more than a kill at the run's first read, which the first loop
// makes.)
TEST_P(SaveFaultsTest, EveryReadFailedInTheMiddleOfAFileLeavesTheSaveOrIsTold) {
    const Writer& writer = GetParam();
    int cases = 0;
    // Over a save cut short, the journal is read too.
    ForEachStart(writer, [&](const std::function<void()>& prepare, const Folder& before) {
        const CountedRun counted = RunCounted(writer, InTheRunFolder(0));
        const std::vector<int> lengths = host_->FileCallRunLengths();
        const int calls = writer.readsAfter ? CallsUpToTheJournalsRemoval(counted.seen)
                                            : static_cast<int>(counted.seen.size());
        for (int at = 1; at <= calls; ++at) {
            const std::string& call = counted.seen[static_cast<std::size_t>(at) - 1];
            if (call.rfind("read ", 0) != 0) continue;
            const int reads = lengths[static_cast<std::size_t>(at) - 1];
            std::vector<host::FileFaultPlan> plans;
            for (int k : {2, (reads + 1) / 2, reads})
                if (k >= 2 && (plans.empty() || plans.back().callInRun != k))
                    plans.push_back({at, EIO, false, folder_, k});
            prepare();
            std::error_code unknown;
            const auto size = fs::file_size(call.substr(5), unknown);
            for (long long byte : StopBytes(unknown ? 0 : size))
                plans.push_back({at, EIO, false, folder_, 1, byte});
            for (const host::FileFaultPlan& plan : plans) {
                SCOPED_TRACE(call + (plan.atByte >= 0
                                         ? ", stopped at byte " + std::to_string(plan.atByte) +
                                               " of " + std::to_string(size)
                                         : ", read " + std::to_string(plan.callInRun) + " of " +
                                               std::to_string(reads)));
                prepare();
                host_->PlanFileFaults(plan);
                const Outcome outcome = writer.run(*this);
                host_->ClearFileFaults();
                for (const auto& [name, print] : SaveFolder())
                    EXPECT_TRUE(name.find(".damaged-") == std::string::npos ||
                                counted.after.count(name) || before.count(name))
                        << "a file that could not be read was set aside as damaged: " << name;
                EXPECT_FALSE(ToldOfASaveCutShort(outcome))
                    << "a journal that could not be read was told as a save cut short";
                CheckRun(writer, outcome, false, before, counted.after);
                ++cases;
            }
        }
    });
    std::printf("%s: %d reads failed or stopped short in a file\n", writer.name, cases);
}

// The same writers, over a data directory whose line for one of the save's files names nothing,
// or names a file the save may not take (another of its files, its journal, a name it writes
// beside a file or keeps one under, a file inside one of those, a file of the game's data, the
// directory itself), with a save cut short waiting and without: nothing is read, written,
// finished, cleaned or moved aside, in the save folder or the data's, a writer says so naming
// the directory as at fault, and the line by its number and its text, and once the line is
// right again the save is whole.
TEST_P(SaveFaultsTest, ADirectoryLineThatNamesNothingLeavesEverythingAndIsTold) {
    const Writer& writer = GetParam();
    const auto s = [](const std::string& path) { return "s," + path; };
    const struct {
        int line;
        std::string text;
        // What the message says of it.
        const char* told;
    } cases[] = {
        {kProgressFileLine, std::string("x,") + kWorldFile,
         "Data/address.txt has no text line on its line 6, where the progress file belongs: a "
         "text line starts with \"s,\"."},
        {kWorldFileLine, std::string("x,") + kWorldFile,
         "Data/address.txt has no text line on its line 7, where the world file belongs: a text "
         "line starts with \"s,\"."},
        {kPlayerDataFileLine, std::string("x,") + kWorldFile,
         "Data/address.txt has no text line on its line 9, where the player data file belongs: "
         "a text line starts with \"s,\"."},
        {kWorldFileLine, s(kProgressFile),
         "Data/address.txt has \"Save/progress.txt\" on its line 7, where the world file belongs: "
         "that names the same file as \"Save/progress.txt\" on its line 6, where the progress "
         "file belongs."},
        {kPlayerDataFileLine, s("save\\WORLD.TXT"),
         "Data/address.txt has \"save\\WORLD.TXT\" on its line 9, where the player data file "
         "belongs: that names the same file as \"Save/world.txt\" on its line 7, where the world "
         "file belongs."},
        {kPlayerDataFileLine, s(kProgressFile),
         "Data/address.txt has \"Save/progress.txt\" on its line 9, where the player data file "
         "belongs: that names the same file as \"Save/progress.txt\" on its line 6, where the "
         "progress file belongs."},
        {kProgressFileLine, s(std::string(kWorldFile) + ".saving"),
         "Data/address.txt has \"Save/world.txt.saving\" on its line 6, where the progress file "
         "belongs: the save writes a file of that name beside the world file."},
        {kPlayerDataFileLine, s(std::string(kWorldFile) + ".next"),
         "Data/address.txt has \"Save/world.txt.next\" on its line 9, where the player data file "
         "belongs: the save writes a file of that name beside the world file."},
        {kWorldFileLine + 1, s(kPlayerFile),
         "Data/address.txt has \"Save/player.txt\" on its line 9, where the player data file "
         "belongs: that names the same file as \"Save/player.txt\" on its line 8, a file of the "
         "game's data."},
        {kProgressFileLine, s(kDataDirectoryPath),
         "Data/address.txt has \"Data/address.txt\" on its line 6, where the progress file "
         "belongs: that names Data/address.txt itself."},
        {kProgressFileLine, s(std::string(kWorldFile) + ".damaged-1"),
         "Data/address.txt has \"Save/world.txt.damaged-1\" on its line 6, where the progress "
         "file belongs: the save keeps the world file under that name."},
        {kPlayerDataFileLine, s(std::string(kWorldFile) + "/player.txt"),
         "Data/address.txt has \"Save/world.txt/player.txt\" on its line 9, where the player data "
         "file belongs: that names a file in a folder where the save puts the world file or a "
         "name beside it."},
    };
    // The data folder's files: the directory, and what it names there.
    const auto dataFolder = [this] {
        Folder folder;
        for (const auto& entry : fs::directory_iterator(Path("Data")))
            folder[entry.path().filename().string()] = FingerprintOf(entry.path());
        return folder;
    };
    for (bool pending : {false, true}) {
        if (pending && !writer.overPending) continue;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(writer.name) + ", line " + std::to_string(c.line) + " \"" +
                         c.text + "\"" + (pending ? ", over a save cut short" : ""));
            writer.prepare(*this);
            if (pending) PutPendingSave1();
            const Folder left = SaveFolder();
            PutDirectory(c.line, c.text);
            const Folder data = dataFolder();
            const Outcome outcome = writer.run(*this);
            EXPECT_TRUE(dataFolder() == data) << "the game's data was changed";
            PutDirectory();
            // What the player reads: the message the writer opened, or the one of its result.
            SaveNotice told = state_->notice;
            if (!told.Open()) OpenSaveFailedNotice(told, outcome.result, NoticeChoice::kBack);
            const bool says =
                told.lines.front() == "DATA/ADDRESS.TXT NAMES THE SAVED FILES WRONGLY" &&
                std::any_of(told.lines.begin(), told.lines.end(),
                            [&](auto& line) { return line.find(c.told) != std::string::npos; });
            EXPECT_TRUE(writer.silent || (outcome.told && ToldOfTheDirectory(outcome) && says))
                << (told.lines.size() > 1 ? told.lines[1] : "");
            EXPECT_TRUE(SaveFolder() == left) << "found " << Names(SaveFolder());
            EXPECT_TRUE(FinishInterruptedSave(ReadSavePaths()).whole);
        }
    }
}

// Each writer's loops run as CTest tests of their own: tests instantiated under "Apart" are
// listed one by one (see tests/suite_tests.cmake).
INSTANTIATE_TEST_SUITE_P(Apart, SaveFaultsTest, ::testing::ValuesIn(SaveFaultsTest::Writers()),
                         [](const ::testing::TestParamInfo<Writer>& info) {
                             return std::string(info.param.id);
                         });

}  // namespace
