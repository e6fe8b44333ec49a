// Files replaced together through a journal, with the power cut at each step: what had not
// reached the disk is dropped, in each combination the headless host's model gives, and a load
// then finds one whole set, or says that it could not finish; never files of two sets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/framework/save_file.h"
#include "tests/support/engine_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kJournal = "Save/set.saving";
// A journal in a folder of its own, below a folder beside the save folder.
constexpr const char* kFarJournal = "Up/Journal/set.saving";
const std::vector<std::string> kSet = {"Save/a.txt", "Save/b.txt", "Save/c.txt"};
// The same set with c in the folder that holds the save folder: only a sync of that folder makes
// c's moves last.
constexpr const char* kAbove = "c.txt";
const std::vector<std::string> kSetAcrossFolders = {"Save/a.txt", "Save/b.txt", kAbove};
constexpr const char* kKeptB = "Save/b.txt";

class SavePowerTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
        gSystemState.settings.logOff = 1;
    }

    void Put(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder_ + "/" + name, std::ios::binary) << bytes;
    }
    // The bytes of a file of a generation's set.
    static std::string Bytes(const std::string& generation, const std::string& file) {
        return generation + " " + file;
    }
    // What lies in the folder that holds the save folder under kAbove or a name made from it.
    std::vector<fs::path> NamedAfterAbove() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder_))
            if (entry.path().filename().string().starts_with(kAbove)) found.push_back(entry.path());
        return found;
    }
    // A save folder (and kAbove's) holding the set of a generation ("old Save/a.txt", ...), and
    // the set of another beside it as "<file>.next" (none when empty).
    void PutSets(const std::string& generation, const std::string& beside = "") const {
        fs::remove_all(folder_ + "/Save");
        for (const fs::path& path : NamedAfterAbove())
            fs::remove(path);
        fs::create_directories(folder_ + "/Save");
        for (const std::string& file : set_) {
            Put(file, Bytes(generation, file));
            if (!beside.empty()) Put(file + ".next", Bytes(beside, file));
        }
    }
    // A save of "new" cut short once its journal was written.
    void PutCutShort() const {
        PutSets("old", "new");
        std::string journal;
        for (const std::string& file : set_)
            journal += file + ".next\n";
        Put(kJournal, journal);
    }
    std::vector<ReplacementFile> Set(const std::string& generation, bool keepB) const {
        std::vector<ReplacementFile> files;
        for (const std::string& file : set_) {
            const std::string bytes = Bytes(generation, file);
            files.push_back({file, [bytes](const FileChunkSink& sink) { return sink(bytes); },
                             keepB && file == kKeptB ? "damaged" : ""});
        }
        return files;
    }

    bool Holds(const std::string& name, const std::string& bytes) const {
        return FileExists(name) && ReadFile(name) == bytes;
    }
    // The generation that stands for no set at all: a first save that never lasted.
    static constexpr const char* kNoSet = "none";
    // The generation of `sets` whose whole set the files are; empty for none. With `keptB`,
    // the new set has b's old bytes kept aside as its first damaged copy and the old one has no
    // such copy: a file to keep moves only with its set, once that is committed.
    std::string WholeSet(const std::vector<std::string>& sets, bool keptB) const {
        for (const std::string& generation : sets) {
            bool whole = true;
            for (const std::string& file : set_)
                whole = whole && (generation == kNoSet ? !FileExists(file)
                                                       : Holds(file, Bytes(generation, file)));
            const std::string kept = std::string(kKeptB) + ".damaged-1";
            if (keptB)
                whole = whole && (generation == "old" ? !FileExists(kept)
                                                      : Holds(kept, Bytes("old", kKeptB)));
            if (whole) return generation;
        }
        return {};
    }
    // What the save folder holds, and kAbove's: each name with its bytes.
    std::string Listing() const {
        std::vector<fs::path> files = NamedAfterAbove();
        for (const auto& entry : fs::directory_iterator(folder_ + "/Save"))
            files.push_back(entry.path());
        std::string listing;
        for (const fs::path& file : files) {
            const std::string name = fs::relative(file, folder_).string();
            listing += name + "=" + ReadFile(name) + ";";
        }
        return listing;
    }

    // The plan counting the calls in the save folder, or (`runFolder`) in the folder that holds
    // it too.
    host::FileFaultPlan Within(host::FileFaultPlan plan, bool runFolder = false) const {
        plan.within = runFolder ? folder_ : folder_ + "/Save";
        return plan;
    }

    // The files of the set the scenario saves.
    std::vector<std::string> set_ = kSet;
};

// A save (three files, or three with one kept aside), a finish of a save cut short, saves
// after a finish or after a save whose journal's removal may not have lasted, and the finish
// after a save whose move aside, or whose rename in another folder, may not have lasted: the
// power is cut at each counted call of the run, and once after it; each state the loss may leave
// is loaded.
TEST_F(SavePowerTest, APowerLossAtAnyStepLeavesOneWholeSetOrSaysSo) {
    const auto saveTo = [this](const char* journal, const char* generation) {
        return [=, this] { ReplaceFilesTogether(journal, Set(generation, false), set_); };
    };
    const auto save = [this](const char* generation, bool keepB = false) {
        return [=, this] { ReplaceFilesTogether(kJournal, Set(generation, keepB), set_); };
    };
    const auto finish = [this] { FinishReplacingFiles(kJournal, set_); };
    const auto putOld = [this] { PutSets("old"); };
    const auto putCutShort = [this] { PutCutShort(); };
    const auto finishThenSave = [=] {
        finish();
        save("newer")();
    };
    const auto twoSaves = [=] {
        save("new")();
        save("newer")();
    };
    const auto keepThenFinish = [=] {
        save("new", true)();
        finish();
    };
    const auto saveThenFinish = [=] {
        save("new")();
        finish();
    };
    struct Scenario {
        const char* name;
        std::function<void()> start;
        std::function<void()> run;
        std::vector<std::string> sets;  // the generations a load may find; each is found
        bool keepB = false;
        // Calls of the run that fail: the nth holding a text, each found with those before
        // failing.
        std::vector<std::pair<const char*, int>> failing = {};
        // The calls in the run folder are counted too (the save folder's making among them),
        // and the generation a loss after the run must leave, the run's save having said so.
        bool runFolder = false;
        const char* lasting = nullptr;
        std::vector<std::string> set = kSet;
        // Where the run's saves keep their journal.
        const char* journal = kJournal;
    };
    const Scenario scenarios[] = {
        {"a save", putOld, save("new"), {"old", "new"}},
        {"a save keeping b aside", putOld, save("new", true), {"old", "new"}, true},
        {"a finish of a save cut short", putCutShort, finish, {"new"}},
        {"a finish of a save cut short before its journal",
         [this] { PutSets("old", "new"); },
         finish,
         {"old"}},
        {"the save after a finish", putCutShort, finishThenSave, {"new", "newer"}},
        // The finish's last call: the sync of the journal's removal.
        {"the save after a finish whose journal removal's sync fails",
         putCutShort,
         finishThenSave,
         {"new", "newer"},
         false,
         {{"fsync folder", 4}}},
        // The save's last call: the sync of its journal's removal.
        {"the save after one whose journal removal's sync fails",
         putOld,
         twoSaves,
         {"old", "new", "newer"},
         false,
         {{"fsync folder", 6}}},
        // The journal renamed in place but its sync failed; removed, but the removal's sync
        // failed too: the set waits whole beside the files.
        {"the save after one whose journal's removal may not last",
         putOld,
         twoSaves,
         {"old", "new", "newer"},
         false,
         {{"fsync folder", 2}, {"fsync folder", 3}}},
        // The sync of b's move aside fails (the save's fourth): nothing takes b's place until
        // the finish after makes the move last by a sync.
        {"the finish after a save whose move aside's sync fails",
         putOld,
         keepThenFinish,
         {"old", "new"},
         true,
         {{"fsync folder", 4}}},
        // The first save makes the save folder, but the sync of the folder that holds it
        // fails: the save after it, which finds the folder there, makes its making last before
        // it says the set is saved.
        {"the save after one whose folder's making may not last",
         [this] { fs::remove_all(folder_ + "/Save"); },
         twoSaves,
         {kNoSet, "newer"},
         false,
         {{"fsync folder", 1}},
         true,
         "newer"},
        // The sync of c's folder after c's rename fails (the save's sixth): the save says so, and
        // its finish finds c in place. Only a sync of that folder makes the rename last, and the
        // finish makes it before its journal goes.
        {"the finish after a save whose sync of another folder fails",
         putOld,
         saveThenFinish,
         {"old", "new"},
         false,
         {{"fsync folder", 6}},
         true,
         "new",
         kSetAcrossFolders},
        // The journal lies in a folder of its own, which the first save makes; the sync of the
        // folder that holds it fails, and that save fails. The save after it finds the folder
        // there, and makes its making last before it writes the journal in it: the set's own
        // folders are synced, but none holds the journal's.
        {"the save after one whose journal folder's making may not last",
         [this] {
             PutSets("old");
             fs::remove_all(folder_ + "/Up");
             fs::create_directories(folder_ + "/Up");
         },
         [=] {
             saveTo(kFarJournal, "new")();
             saveTo(kFarJournal, "newer")();
         },
         {"old", "newer"},
         false,
         {{"fsync folder", 3}},
         true,
         "newer",
         kSet,
         kFarJournal},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        set_ = scenario.set;
        std::vector<int> fail;
        std::vector<std::string> seen;
        for (std::size_t k = 0; k <= scenario.failing.size(); ++k) {
            scenario.start();
            host_->PlanFileFaults(Within({.alsoAt = fail}, scenario.runFolder));
            scenario.run();
            seen = host_->FileCallsSeen();
            host_->ClearFileFaults();
            if (k == scenario.failing.size()) break;
            const auto [text, nth] = scenario.failing[k];
            int left = nth;
            for (std::size_t call = 0; call < seen.size() && left > 0; ++call)
                if (seen[call].find(text) != std::string::npos && --left == 0)
                    fail.push_back(static_cast<int>(call) + 1);
            ASSERT_EQ(left, 0) << text;
        }
        std::set<std::string> found;
        int mixes = 0;
        std::string firstMix;
        for (int cut = 1; cut <= static_cast<int>(seen.size()) + 1; ++cut) {
            scenario.start();
            const bool during = cut <= static_cast<int>(seen.size());
            host_->PlanFileFaults(
                Within({.alsoAt = fail, .powerLoss = true, .powerCutAt = during ? cut : 0},
                       scenario.runFolder));
            scenario.run();
            const std::vector<std::string> sets = !during && scenario.lasting
                                                      ? std::vector<std::string>{scenario.lasting}
                                                      : scenario.sets;
            for (const host::PowerLossState& state : host_->PowerLossStates()) {
                host_->PutOnDisk(state);
                if (!FinishReplacingFiles(scenario.journal, set_).whole) continue;  // told
                const std::string set = WholeSet(sets, scenario.keepB);
                found.insert(set);
                if (!set.empty() || mixes++ > 0) continue;
                firstMix = "the power cut at " + (during ? seen[cut - 1] : "the end") +
                           "\ndropped:\n" + state.dropped + "loaded: " + Listing();
            }
        }
        EXPECT_EQ(mixes, 0) << firstMix;
        for (const std::string& generation : scenario.sets)
            EXPECT_EQ(found.count(generation), 1u) << generation << " is never loaded";
    }
}

// A file a save keeps aside is told by the next run wherever the power is cut (or the program
// killed, the loss that drops nothing): the next run, which remembers nothing, finds it named
// by the journal, whose finish moves it, or by the note beside it, and is given it once; a file
// still where it was is not told.
TEST_F(SavePowerTest, AFileKeptAsideIsToldByTheNextRunWhereverThePowerIsCut) {
    const auto keepB = [this] { ReplaceFilesTogether(kJournal, Set("new", true), kSet); };
    PutSets("old");
    host_->PlanFileFaults(Within({}));
    keepB();
    const int calls = static_cast<int>(host_->FileCallsSeen().size());
    host_->ClearFileFaults();
    const std::string kept = "Save/b.txt.damaged-1";
    int told = 0;
    for (int cut = 1; cut <= calls + 1; ++cut) {
        PutSets("old");
        host_->PlanFileFaults(Within({.powerLoss = true, .powerCutAt = cut <= calls ? cut : 0}));
        keepB();
        for (const host::PowerLossState& state : host_->PowerLossStates()) {
            host_->PutOnDisk(state);
            ResetSaveFileRunState();
            if (!FinishReplacingFiles(kJournal, kSet).whole) continue;  // told, nothing played
            std::vector<std::string> taken;
            for (const KeptFile& file : TakeKeptByFinishes())
                taken.push_back(file.keptAs);
            const bool aside = FileExists(kept);
            EXPECT_EQ(taken, aside ? std::vector<std::string>{kept} : std::vector<std::string>{})
                << "cut at call " << cut << "\ndropped:\n"
                << state.dropped << Listing();
            EXPECT_TRUE(TakeKeptByFinishes().empty());
            told += aside;
        }
    }
    host_->ClearFileFaults();
    EXPECT_GT(told, 0);
}

}  // namespace
