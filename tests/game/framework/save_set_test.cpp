// Files replaced together through a journal, with one of their file calls failed: what each
// failure reports, what it leaves, and what finishing the set then makes of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game/framework/save_file.h"
#include "game/framework/save_notice.h"
#include "platform/win32/files.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/file_fault_calls.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kJournal = "Save/set.saving";

class SaveSetTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
        gSystemState.settings.logOff = 1;
    }
    void TearDown() override {
        host_->ClearFileFaults();
        EngineFixture::TearDown();
    }

    void Put(const std::string& name, const std::string& bytes) const {
        fs::create_directories(fs::path(folder_ + "/" + name).parent_path());
        std::ofstream(folder_ + "/" + name, std::ios::binary) << bytes;
    }
    // The old set: "old a", "old b".
    void PutOldSet() const {
        fs::remove_all(folder_ + "/Save");
        Put("Save/a.txt", "old a");
        Put("Save/b.txt", "old b");
    }
    // What the save folder holds: each name with its bytes, in order.
    std::string Listing() const {
        std::string listing;
        for (const auto& entry : fs::directory_iterator(folder_ + "/Save"))
            listing += entry.path().filename().string() + "=" +
                       ReadFile("Save/" + entry.path().filename().string()) + ";";
        return listing;
    }
    static std::vector<ReplacementFile> NewSet() {
        return {{"Save/a.txt", [](const FileChunkSink& sink) { return sink("new a"); }},
                {"Save/b.txt", [](const FileChunkSink& sink) { return sink("new b"); }}};
    }
    // The number of the first call a clean replacement makes that holds `text` (1 = the
    // first); 0 when there is none.
    int CallHolding(const std::string& text, int nth = 1) {
        PutOldSet();
        host_->PlanFileFaults({});
        ReplaceFilesTogether(kJournal, NewSet(), kSet);
        const std::vector<std::string> seen = host_->FileCallsSeen();
        host_->ClearFileFaults();
        for (std::size_t k = 0; k < seen.size(); ++k)
            if (seen[k].find(text) != std::string::npos && --nth == 0)
                return static_cast<int>(k) + 1;
        return 0;
    }

    static inline const std::string kSet[] = {"Save/a.txt", "Save/b.txt"};
};

std::string Sorted(std::string listing) {
    std::vector<std::string> parts;
    for (std::size_t from = 0, end; (end = listing.find(';', from)) != std::string::npos;
         from = end + 1)
        parts.push_back(listing.substr(from, end - from));
    std::sort(parts.begin(), parts.end());
    std::string joined;
    for (const std::string& part : parts)
        joined += part + ";";
    return joined;
}

// Before the journal is written a failure leaves the old set, and the journal's own failure
// is named as the journal's; once it is written the set is committed: a failure leaves the
// journal and what it names, says so, and the next finish completes the set. Nothing is
// ever left beside the files after it.
TEST_F(SaveSetTest, AFailureBeforeTheJournalKeepsTheOldSetAndOneAfterItIsFinishedNext) {
    struct Case {
        const char* call;  // a text of the call that fails
        int nth;           // which of the calls holding it
        ReplaceStep step;
        const char* file;
        const char* left;      // what the save folder holds then
        const char* finished;  // and once the set is finished
    };
    const Case cases[] = {
        {"write", 2, ReplaceStep::kNotWritten, "Save/b.txt", "a.txt=old a;b.txt=old b;",
         "a.txt=old a;b.txt=old b;"},
        {"fsync /", 2, ReplaceStep::kNotWritten, "Save/b.txt", "a.txt=old a;b.txt=old b;",
         "a.txt=old a;b.txt=old b;"},
        // The new files' names are made to last before the journal names them, and so is the
        // save folder's own name, in the folder that holds it.
        {"fsync folder", 1, ReplaceStep::kNotWritten, "Save/a.txt", "a.txt=old a;b.txt=old b;",
         "a.txt=old a;b.txt=old b;"},
        {"fsync folder", 2, ReplaceStep::kNotWritten, "Save/a.txt", "a.txt=old a;b.txt=old b;",
         "a.txt=old a;b.txt=old b;"},
        {"write", 3, ReplaceStep::kJournalNotWritten, kJournal, "a.txt=old a;b.txt=old b;",
         "a.txt=old a;b.txt=old b;"},
        {"rename", 1, ReplaceStep::kJournalNotWritten, kJournal, "a.txt=old a;b.txt=old b;",
         "a.txt=old a;b.txt=old b;"},
        // The journal's rename done, its folder sync failed: the journal goes again.
        {"fsync folder", 3, ReplaceStep::kJournalNotWritten, kJournal, "a.txt=old a;b.txt=old b;",
         "a.txt=old a;b.txt=old b;"},
        {"b.txt.next -> ", 1, ReplaceStep::kUnfinished, "Save/b.txt",
         "a.txt=new a;b.txt.next=new b;b.txt=old b;set.saving=Save/a.txt.next\nSave/b.txt.next\n;",
         "a.txt=new a;b.txt=new b;"},
        {"fsync folder", 4, ReplaceStep::kUnfinished, "Save/a.txt",
         "a.txt=new a;b.txt.next=new b;b.txt=old b;set.saving=Save/a.txt.next\nSave/b.txt.next\n;",
         "a.txt=new a;b.txt=new b;"},
        {"unlink /", 11, ReplaceStep::kUnfinished, kJournal, nullptr, "a.txt=new a;b.txt=new b;"},
        // The journal removed, but its removal's folder sync failed: every file is the new
        // one, and a journal a crash brings back finds nothing left to rename.
        {"fsync folder", 6, ReplaceStep::kReplaced, "", "a.txt=new a;b.txt=new b;",
         "a.txt=new a;b.txt=new b;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " #" + std::to_string(c.nth));
        const int at = CallHolding(c.call, c.nth);
        ASSERT_GT(at, 0);
        PutOldSet();
        host_->PlanFileFaults({at, EIO, false});
        const SaveResult result = ReplaceFilesTogether(kJournal, NewSet(), kSet);
        const std::vector<std::string> seen = host_->FileCallsSeen();
        host_->ClearFileFaults();
        SCOPED_TRACE(seen[at - 1]);
        EXPECT_EQ(result.step, c.step);
        EXPECT_EQ(result.file, c.file);
        if (c.left) EXPECT_EQ(Sorted(Listing()), Sorted(c.left));
        EXPECT_TRUE(FinishReplacingFiles(kJournal, kSet).whole);
        EXPECT_EQ(Sorted(Listing()), Sorted(c.finished));
    }
}

// A finish that put every file in place and removed the journal is whole even when the
// removal's folder sync fails: a journal that a crash brings back finds nothing left to rename,
// and leaves the new set as it is.
TEST_F(SaveSetTest, AFinishWhoseJournalRemovalMayNotLastIsWhole) {
    const std::string journal = "Save/a.txt.next\nSave/b.txt.next\n";
    const auto putCutShort = [&] {
        PutOldSet();
        Put("Save/a.txt.next", "new a");
        Put("Save/b.txt.next", "new b");
        Put(kJournal, journal);
    };
    putCutShort();
    host_->PlanFileFaults({});
    FinishReplacingFiles(kJournal, kSet);
    const std::vector<std::string> seen = host_->FileCallsSeen();
    host_->ClearFileFaults();
    ASSERT_FALSE(seen.empty());
    ASSERT_EQ(seen.back().rfind("fsync folder", 0), 0u) << seen.back();

    putCutShort();
    host_->PlanFileFaults({static_cast<int>(seen.size()), EIO, false});
    const FinishOutcome outcome = FinishReplacingFiles(kJournal, kSet);
    host_->ClearFileFaults();
    EXPECT_TRUE(outcome.whole);
    EXPECT_EQ(Sorted(Listing()), Sorted("a.txt=new a;b.txt=new b;"));
    Put(kJournal, journal);  // the removal lost
    EXPECT_TRUE(FinishReplacingFiles(kJournal, kSet).whole);
    EXPECT_EQ(Sorted(Listing()), Sorted("a.txt=new a;b.txt=new b;"));
}

// A journal whose removal may not have lasted (the sync of its folder failed) could come back
// naming the files of its set: the next finish, and the save that begins with one, first make
// the removal last by a sync of the folder, and while that fails refuse with nothing done,
// naming the journal and the sync's error as the end of a whole set not kept; no file is kept
// aside either. Any sync of the folder that works makes it last.
TEST_F(SaveSetTest, NothingIsDoneUnderAJournalsNamesWhileItsRemovalMayNotLast) {
    const std::string save = folder_ + "/Save";
    const auto putCutShort = [this] {
        PutOldSet();
        Put("Save/a.txt.next", "new a");
        Put("Save/b.txt.next", "new b");
        Put(kJournal, "Save/a.txt.next\nSave/b.txt.next\n");
    };
    // A finish whose last call, the sync of the journal's removal, fails.
    const auto finishWhoseRemovalSyncFails = [&] {
        putCutShort();
        host_->PlanFileFaults(FaultWithin(save, 0));
        FinishReplacingFiles(kJournal, kSet);
        const int sync = host_->FileCallsCounted();
        putCutShort();
        host_->PlanFileFaults(FaultWithin(save, sync));
        EXPECT_TRUE(FinishReplacingFiles(kJournal, kSet).whole);
        host_->ClearFileFaults();
    };
    // The first call of a finish.
    const auto firstCall = [&] {
        host_->PlanFileFaults(FaultWithin(save, 0));
        FinishReplacingFiles(kJournal, kSet);
        const std::vector<std::string> seen = host_->FileCallsSeen();
        host_->ClearFileFaults();
        return seen.empty() ? std::string() : seen.front();
    };
    const std::vector<std::string> syncFirst = {"open " + save, "fsync folder " + save};
    const ReplacementFile newer[] = {
        {"Save/a.txt", [](const FileChunkSink& sink) { return sink("newer a"); }, ""},
        {"Save/b.txt", [](const FileChunkSink& sink) { return sink("newer b"); }, ""}};

    finishWhoseRemovalSyncFails();
    // The sync first, which fails: nothing more is done.
    host_->PlanFileFaults(FaultWithin(save, 2, ENOSPC));
    const SaveResult refused = ReplaceFilesTogether(kJournal, newer, kSet);
    EXPECT_EQ(host_->FileCallsSeen(), syncFirst);
    host_->PlanFileFaults(FaultWithin(save, 2, ENOSPC));
    const FinishOutcome unfinished = FinishReplacingFiles(kJournal, kSet);
    EXPECT_EQ(host_->FileCallsSeen(), syncFirst);
    host_->ClearFileFaults();
    // Nor is a file kept aside under those names.
    host_->PlanFileFaults(FaultWithin(save, 2, ENOSPC));
    EXPECT_EQ(KeepFileAside("Save/a.txt", kDamagedLabel), "");
    EXPECT_EQ(host_->FileCallsSeen(), syncFirst);
    host_->ClearFileFaults();
    EXPECT_EQ(refused.step, ReplaceStep::kEndNotLasting);
    EXPECT_EQ(refused.file, kJournal);
    EXPECT_EQ(refused.error, DWORD{ERROR_DISK_FULL});
    EXPECT_FALSE(unfinished.whole);
    EXPECT_TRUE(unfinished.endNotLasting);
    EXPECT_EQ(unfinished.apart, std::vector<std::string>{kJournal});
    EXPECT_EQ(unfinished.error, DWORD{ERROR_DISK_FULL});
    EXPECT_EQ(Sorted(Listing()), Sorted("a.txt=new a;b.txt=new b;"));
    // Once it works the save goes through, and the removal lasts: the next finish starts at the
    // journal.
    EXPECT_FALSE(ReplaceFilesTogether(kJournal, newer, kSet).Failed());
    EXPECT_EQ(Sorted(Listing()), Sorted("a.txt=newer a;b.txt=newer b;"));
    EXPECT_EQ(firstCall(), "open " + save + "/set.saving");

    finishWhoseRemovalSyncFails();
    EXPECT_TRUE(SyncFolderOf("Save/b.txt"));
    EXPECT_EQ(firstCall(), "open " + save + "/set.saving");
}

// A journal whose rename happened but whose folder sync failed may be in place, so its set
// is committed while it may be there: when its removal fails too, the set stays whole for the
// next finish and the result says so, whatever of the files beside it would have gone. Once it
// is removed, a failure of the clean-up that follows leaves the old set, which the finish
// keeps.
TEST_F(SaveSetTest, AJournalThatMayBeInPlaceKeepsItsSetWhateverItsCleanUpMeets) {
    // The folder syncs before it are the run folder's and the save folder's, before the commit.
    const int journalSync = CallHolding("fsync folder", 3);
    ASSERT_GT(journalSync, 0);
    // The number of the first call of `kind` on a path ending in `name` after the journal's
    // sync failed.
    const auto afterTheSync = [&](const std::string& kind, const std::string& name) {
        PutOldSet();
        host_->PlanFileFaults({journalSync, EIO, false});
        ReplaceFilesTogether(kJournal, NewSet(), kSet);
        const std::vector<std::string> seen = host_->FileCallsSeen();
        host_->ClearFileFaults();
        for (std::size_t k = static_cast<std::size_t>(journalSync); k < seen.size(); ++k)
            if (seen[k].rfind(kind, 0) == 0 && seen[k].ends_with(name))
                return static_cast<int>(k) + 1;
        return 0;
    };
    const std::string committed =
        "a.txt=old a;a.txt.next=new a;b.txt=old b;b.txt.next=new b;"
        "set.saving=Save/a.txt.next\nSave/b.txt.next\n;";
    const struct {
        const char* kind;
        const char* name;
        ReplaceStep step;
        const char* left;
        const char* finished;
    } cases[] = {
        {"unlink", "set.saving", ReplaceStep::kUnfinished, committed.c_str(),
         "a.txt=new a;b.txt=new b;"},
        // Removed, but the removal may not last: the set waits whole beside the files.
        {"fsync folder", "", ReplaceStep::kJournalNotWritten,
         "a.txt=old a;a.txt.next=new a;b.txt=old b;b.txt.next=new b;", "a.txt=old a;b.txt=old b;"},
        // Removed for good: the files beside go, and one that stays is a leftover.
        {"unlink", "a.txt.next", ReplaceStep::kJournalNotWritten,
         "a.txt=old a;a.txt.next=new a;b.txt=old b;", "a.txt=old a;b.txt=old b;"},
        {"unlink", "b.txt.next", ReplaceStep::kJournalNotWritten,
         "a.txt=old a;b.txt=old b;b.txt.next=new b;", "a.txt=old a;b.txt=old b;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.name);
        const int second = afterTheSync(c.kind, c.name);
        ASSERT_GT(second, journalSync);
        PutOldSet();
        host_->PlanFileFaults({journalSync, EIO, false, {}, 1, -1, {second}});
        const SaveResult result = ReplaceFilesTogether(kJournal, NewSet(), kSet);
        const std::vector<std::string> seen = host_->FileCallsSeen();
        host_->ClearFileFaults();
        SCOPED_TRACE(seen[static_cast<std::size_t>(second) - 1]);
        EXPECT_EQ(result.step, c.step);
        EXPECT_EQ(result.file, kJournal);
        EXPECT_EQ(Sorted(Listing()), Sorted(c.left));
        EXPECT_TRUE(FinishReplacingFiles(kJournal, kSet).whole);
        EXPECT_EQ(Sorted(Listing()), Sorted(c.finished));
    }
}

// A journal that cannot be read, or whose files cannot all be put in place, is left as it is
// with every file it names, and the finish names what stays apart; once the cause is gone,
// the next finish completes the set.
TEST_F(SaveSetTest, AFinishThatCannotCompleteLeavesEverythingAndSaysWhat) {
    struct Case {
        const char* call;
        std::vector<std::string> apart;
    };
    const Case cases[] = {
        {"open /", {kJournal}},
        {"b.txt.next -> ", {"Save/b.txt"}},
        {"unlink /", {kJournal}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const auto putCutShort = [this] {
            PutOldSet();
            Put("Save/a.txt.next", "new a");
            Put("Save/b.txt.next", "new b");
            Put(kJournal, "Save/a.txt.next\nSave/b.txt.next\n");
        };
        putCutShort();
        host_->PlanFileFaults({});
        FinishReplacingFiles(kJournal, kSet);
        const std::vector<std::string> seen = host_->FileCallsSeen();
        host_->ClearFileFaults();
        int at = 0;
        for (std::size_t k = 0; k < seen.size() && at == 0; ++k)
            if (seen[k].find(c.call) != std::string::npos) at = static_cast<int>(k) + 1;
        ASSERT_GT(at, 0);

        putCutShort();
        host_->PlanFileFaults({at, EIO, false});
        const FinishOutcome outcome = FinishReplacingFiles(kJournal, kSet);
        host_->ClearFileFaults();
        EXPECT_FALSE(outcome.whole);
        EXPECT_EQ(outcome.apart, c.apart);
        EXPECT_TRUE(FileExists(kJournal));
        // A replacement waits for the set before it: nothing of it is written.
        const ReplacementFile one[] = {
            {"Save/a.txt", [](const FileChunkSink& sink) { return sink("x"); }}};
        const SaveResult refused = ReplaceFilesTogether(kJournal, one, kSet);
        EXPECT_EQ(refused.step, ReplaceStep::kReplaced) << "the cause is gone: it goes through";
        EXPECT_EQ(ReadFile("Save/a.txt"), "x");
        EXPECT_EQ(ReadFile("Save/b.txt"), "new b");
        EXPECT_FALSE(FileExists(kJournal));
    }
}

// What was planted at the name a file is written under (a link to another file) is removed
// and never written through: the file it names keeps its bytes.
TEST_F(SaveSetTest, ALinkPlantedAtATemporaryNameIsNotWrittenThrough) {
    for (const char* planted : {"Save/a.txt.next", "Save/c.txt.new"}) {
        SCOPED_TRACE(planted);
        PutOldSet();
        Put("victim.txt", "mine");
        fs::create_symlink(folder_ + "/victim.txt", folder_ + "/" + planted);
        if (std::string(planted).ends_with(".next")) {
            EXPECT_FALSE(ReplaceFilesTogether(kJournal, NewSet(), kSet).Failed());
            EXPECT_EQ(ReadFile("Save/a.txt"), "new a");
        } else {
            EXPECT_TRUE(ReplaceFileAtomically("Save/c.txt", "new c"));
            EXPECT_EQ(ReadFile("Save/c.txt"), "new c");
        }
        EXPECT_EQ(ReadFile("victim.txt"), "mine");
    }
}

}  // namespace

namespace {

// A file kept aside at once (by a load) whose move's folder sync failed is moved back, since
// a loss of the power could undo that move while keeping what a save puts in the file's place:
// it stays where it is, and is said to, for the next save to keep with its set. Only when the
// move back fails too is it named at its kept name, where it is; a save's folder sync, before
// its commit, makes that move last before anything takes its place.
TEST_F(SaveSetTest, AFileKeptAsideWhoseFolderSyncFailedIsMovedBackOrNamed) {
    const auto keep = [] { return KeepFileAside("Save/a.txt", "old"); };
    struct Case {
        bool moveBackFails;
        const char* named;
        const char* left;
    };
    const Case cases[] = {
        {false, "", "a.txt=old a;b.txt=old b;"},
        {true, "Save/a.txt.old-1", "a.txt.old-1=old a;b.txt=old b;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moveBackFails ? "the move back fails" : "moved back");
        PutOldSet();
        host_->PlanFileFaults({});
        keep();
        std::vector<std::string> seen = host_->FileCallsSeen();
        host_->ClearFileFaults();
        const auto sync = std::find_if(seen.begin(), seen.end(), [](const std::string& call) {
            return call.rfind("fsync folder", 0) == 0;
        });
        ASSERT_NE(sync, seen.end());
        const int syncAt = static_cast<int>(sync - seen.begin()) + 1;
        std::vector<int> alsoAt;
        // The move back is the call after the failed sync.
        if (c.moveBackFails) alsoAt.push_back(syncAt + 1);
        PutOldSet();
        host_->PlanFileFaults({.at = syncAt, .alsoAt = alsoAt});
        EXPECT_EQ(keep(), c.named);
        seen = host_->FileCallsSeen();
        host_->ClearFileFaults();
        ASSERT_GT(seen.size(), static_cast<std::size_t>(syncAt));
        EXPECT_NE(seen[syncAt].find("a.txt.old-1 -> "), std::string::npos) << seen[syncAt];
        EXPECT_EQ(Sorted(Listing()), Sorted(c.left));
    }
}

// A committed set whose move aside's folder sync failed stops unfinished, the new file not
// put in its place: a loss of the power could undo the move and keep the rename over the
// path. The next finish syncs the folder before it puts the file in place, and while that
// sync fails leaves the set apart, naming the file.
TEST_F(SaveSetTest, AMoveAsideWhoseSyncFailedIsMadeToLastBeforeTheFileIsReplaced) {
    std::vector<ReplacementFile> files = NewSet();
    files[0].keepAsideLabel = "damaged";
    const std::string save = folder_ + "/Save";
    PutOldSet();
    const int moveSync = FileCallNumber(
                             *host_, save, [&] { ReplaceFilesTogether(kJournal, files, kSet); },
                             "rename " + save + "/a.txt -> " + save + "/a.txt.damaged-1") +
                         1;
    ASSERT_GT(moveSync, 1);
    PutOldSet();
    host_->PlanFileFaults(FaultWithin(save, moveSync));
    const SaveResult result = ReplaceFilesTogether(kJournal, files, kSet);
    host_->ClearFileFaults();
    EXPECT_EQ(result.step, ReplaceStep::kUnfinished);
    EXPECT_EQ(result.file, "Save/a.txt");
    ASSERT_EQ(result.kept.size(), 1u);
    EXPECT_EQ(result.kept[0].keptAs, "Save/a.txt.damaged-1");
    const std::string unfinished = Sorted(
        "a.txt.damaged-1=old a;a.txt.next=new a;b.txt=old b;b.txt.next=new b;"
        "set.saving=Save/a.txt.damaged-1\nSave/a.txt.next\nSave/b.txt.next\n;");
    // The kept name noted for the screens beside the journal, before the move.
    EXPECT_EQ(Sorted(Listing()), Sorted(unfinished + "set.untold=Save/a.txt.damaged-1\n;"));

    // The finish: its sync of the folder comes before the rename over a.txt, and while it
    // fails a.txt stays apart, its new file beside it.
    const auto finish = [this] { return FinishReplacingFiles(kJournal, kSet); };
    const auto putUnfinished = [this] {
        PutOldSet();
        fs::rename(folder_ + "/Save/a.txt", folder_ + "/Save/a.txt.damaged-1");
        Put("Save/a.txt.next", "new a");
        Put("Save/b.txt.next", "new b");
        Put(kJournal, "Save/a.txt.damaged-1\nSave/a.txt.next\nSave/b.txt.next\n");
    };
    putUnfinished();
    ASSERT_EQ(Sorted(Listing()), unfinished);
    const int rename = FileCallNumber(*host_, save, finish,
                                      "rename " + save + "/a.txt.next -> " + save + "/a.txt");
    putUnfinished();
    const int sync = FileCallNumber(*host_, save, finish, "fsync folder " + save);
    ASSERT_GT(sync, 0);
    EXPECT_LT(sync, rename);
    putUnfinished();
    host_->PlanFileFaults(FaultWithin(save, sync));
    const FinishOutcome outcome = finish();
    host_->ClearFileFaults();
    EXPECT_FALSE(outcome.whole);
    EXPECT_EQ(outcome.apart, std::vector<std::string>{"Save/a.txt"});
    EXPECT_EQ(outcome.error, DWORD{ERROR_IO_DEVICE});
    EXPECT_FALSE(FileExists("Save/a.txt"));
    EXPECT_EQ(ReadFile("Save/a.txt.next"), "new a");
    EXPECT_TRUE(finish().whole);
    EXPECT_EQ(Sorted(Listing()), Sorted("a.txt=new a;a.txt.damaged-1=old a;b.txt=new b;"));
}

// The kept names go up to the largest number a journal can name: beside the copy kept under
// it, a set that keeps the file is refused before it writes anything, saying why, and the
// load's keeping moves nothing.
TEST_F(SaveSetTest, AFileWithNoKeptNameLeftIsRefusedBeforeAnythingMoves) {
    std::vector<ReplacementFile> files = NewSet();
    files[0].keepAsideLabel = "damaged";
    struct Case {
        const char* highest;  // the copy kept before
        const char* next;     // the name the next is kept under; empty: none
    };
    const Case cases[] = {
        {"a.txt.damaged-999999998", "Save/a.txt.damaged-999999999"},
        {"a.txt.damaged-999999999", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.highest);
        const auto putOld = [&] {
            PutOldSet();
            Put(std::string("Save/") + c.highest, "kept before");
        };
        putOld();
        const std::string old = Sorted(Listing());
        EXPECT_EQ(KeepFileAside("Save/a.txt", "damaged"), c.next);
        if (!*c.next) EXPECT_EQ(Sorted(Listing()), old);
        putOld();
        const SaveResult result = ReplaceFilesTogether(kJournal, files, kSet);
        if (*c.next) {
            EXPECT_FALSE(result.Failed());
            ASSERT_EQ(result.kept.size(), 1u);
            EXPECT_EQ(result.kept[0].keptAs, c.next);
            continue;
        }
        EXPECT_EQ(result.step, ReplaceStep::kNotKeptAside);
        EXPECT_EQ(result.file, "Save/a.txt");
        EXPECT_TRUE(result.kept.empty());
        EXPECT_EQ(Sorted(Listing()), old);
        SaveNotice notice;
        OpenSaveFailedNotice(notice, result, NoticeChoice::kBack);
        ASSERT_GE(notice.lines.size(), 2u);
        EXPECT_EQ(notice.lines[1],
                  "Save/a.txt could not be set aside: too many copies are kept beside it.");
        EXPECT_TRUE(FinishReplacingFiles(kJournal, kSet).whole);
    }
}

// A set's new names are made to last before its journal names them, each folder synced once:
// a sync that fails names a file of the folder it failed in.
TEST_F(SaveSetTest, AFailedFolderSyncNamesAFileOfThatFolder) {
    const std::string sub = folder_ + "/Save/sub";
    const std::string set[] = {"Save/a.txt", "Save/sub/b.txt"};
    const std::vector<ReplacementFile> files = {
        {set[0], [](const FileChunkSink& sink) { return sink("new a"); }},
        {set[1], [](const FileChunkSink& sink) { return sink("new b"); }}};
    const auto putOld = [&] {
        PutOldSet();
        Put(set[1], "old b");
    };
    const auto save = [&] { return ReplaceFilesTogether(kJournal, files, set); };
    putOld();
    const int sync = FileCallNumber(*host_, sub, save, "fsync folder " + sub);
    ASSERT_GT(sync, 0);
    putOld();
    host_->PlanFileFaults(FaultWithin(sub, sync));
    const SaveResult result = save();
    host_->ClearFileFaults();
    EXPECT_EQ(result.step, ReplaceStep::kNotWritten);
    EXPECT_EQ(result.file, set[1]);
    EXPECT_EQ(result.error, DWORD{ERROR_IO_DEVICE});
    EXPECT_EQ(ReadFile(set[1]), "old b");
    EXPECT_EQ(ReadFile(set[0]), "old a");
}

// A finish makes every move of its set last before its journal goes, whoever made the move: the
// folder of the files a save renamed before its sync of that folder failed is synced, once for
// both, and while that sync fails the journal stays, the finish naming the first of them and the
// sync's error; the next finish completes the set.
TEST_F(SaveSetTest, AFinishMakesTheMovesMadeBeforeItLastBeforeItsJournalGoes) {
    const std::string sub = folder_ + "/Save/sub";
    const std::string set[] = {"Save/a.txt", "Save/sub/b.txt", "Save/sub/c.txt"};
    std::vector<ReplacementFile> files;
    for (const std::string& path : set)
        files.push_back({path, [path](const FileChunkSink& sink) { return sink("new " + path); }});
    const auto putOld = [&] {
        PutOldSet();
        for (const std::string& path : set)
            Put(path, "old " + path);
    };
    const auto save = [&] { return ReplaceFilesTogether(kJournal, files, set); };
    const auto finish = [&] { return FinishReplacingFiles(kJournal, set); };
    putOld();
    const int lastRenameSync =
        FileCallNumber(*host_, sub, save, "rename " + sub + "/c.txt.next -> " + sub + "/c.txt") + 1;
    ASSERT_GT(lastRenameSync, 1);
    // The save whose sync after the rename of c, its last, fails.
    const auto putUnfinished = [&] {
        putOld();
        host_->PlanFileFaults(FaultWithin(sub, lastRenameSync));
        const SaveResult result = save();
        host_->ClearFileFaults();
        EXPECT_EQ(result.step, ReplaceStep::kUnfinished);
        EXPECT_EQ(result.file, set[2]);
        EXPECT_TRUE(FileExists(kJournal));
    };
    putUnfinished();
    host_->PlanFileFaults(FaultWithin(sub, 0));
    EXPECT_TRUE(finish().whole);
    const std::vector<std::string> seen = host_->FileCallsSeen();
    host_->ClearFileFaults();
    const std::string subSync = "fsync folder " + sub;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), subSync), 1) << "once for b and c";
    const int sync = static_cast<int>(std::find(seen.begin(), seen.end(), subSync) - seen.begin());

    putUnfinished();
    host_->PlanFileFaults(FaultWithin(sub, sync + 1));
    const FinishOutcome failed = finish();
    host_->ClearFileFaults();
    EXPECT_FALSE(failed.whole);
    EXPECT_EQ(failed.apart, (std::vector<std::string>{set[1], set[2]}));
    EXPECT_EQ(failed.error, DWORD{ERROR_IO_DEVICE});
    EXPECT_TRUE(FileExists(kJournal));
    EXPECT_TRUE(finish().whole);
    EXPECT_FALSE(FileExists(kJournal));
    for (const std::string& path : set)
        EXPECT_EQ(ReadFile(path), "new " + path);
}

// A set that fails before its commit leaves each file's permissions as it found them (a
// read-only file stays read-only). A set whose keeping fails after its commit names every
// file it keeps, each kept with the rest by the next finish; a file is kept under the number
// one above the highest kept before, so that the last one kept is the one a message names,
// whatever copies the player removed.
TEST_F(SaveSetTest, AFailedSetLeavesPermissionsAndNamesWhatItMovedAside) {
    PutOldSet();
    ASSERT_TRUE(SetFileAttributesA("Save/a.txt", FILE_ATTRIBUTE_READONLY));
    fs::create_directories(folder_ + "/Save/b.txt.next");  // b's new file cannot be made
    EXPECT_EQ(ReplaceFilesTogether(kJournal, NewSet(), kSet).step, ReplaceStep::kNotWritten);
    EXPECT_EQ(GetFileAttributesA("Save/a.txt") & FILE_ATTRIBUTE_READONLY,
              DWORD{FILE_ATTRIBUTE_READONLY});
    fs::remove(folder_ + "/Save/b.txt.next");
    EXPECT_FALSE(ReplaceFilesTogether(kJournal, NewSet(), kSet).Failed());
    EXPECT_EQ(ReadFile("Save/a.txt"), "new a");
    EXPECT_EQ(GetFileAttributesA("Save/a.txt") & FILE_ATTRIBUTE_READONLY, DWORD{0});

    PutOldSet();
    Put("Save/a.txt.damaged-2", "kept before");
    std::vector<ReplacementFile> files = NewSet();
    for (ReplacementFile& file : files)
        file.keepAsideLabel = "damaged";
    // The move that keeps b aside fails, after the commit and a's keeping.
    host_->PlanFileFaults({});
    ReplaceFilesTogether(kJournal, files, kSet);
    const std::vector<std::string> seen = host_->FileCallsSeen();
    host_->ClearFileFaults();
    const auto keepB = std::find_if(seen.begin(), seen.end(), [](const std::string& call) {
        return call.find("b.txt -> ") != std::string::npos && call.ends_with("b.txt.damaged-1");
    });
    ASSERT_NE(keepB, seen.end());
    PutOldSet();
    Put("Save/a.txt.damaged-2", "kept before");
    host_->PlanFileFaults({static_cast<int>(keepB - seen.begin()) + 1, EIO, false});
    const SaveResult result = ReplaceFilesTogether(kJournal, files, kSet);
    host_->ClearFileFaults();
    EXPECT_EQ(result.step, ReplaceStep::kUnfinished);
    EXPECT_EQ(result.file, "Save/b.txt");
    ASSERT_EQ(result.kept.size(), 2u);
    EXPECT_EQ(result.kept[0].path, "Save/a.txt");
    EXPECT_EQ(result.kept[0].keptAs, "Save/a.txt.damaged-3");
    EXPECT_EQ(result.kept[1].keptAs, "Save/b.txt.damaged-1");
    EXPECT_EQ(ReadFile("Save/a.txt.damaged-3"), "old a");
    static constexpr const char* kLabels[] = {"damaged"};
    EXPECT_EQ(LastKeptName("Save/a.txt", kLabels), "Save/a.txt.damaged-3");
    SaveNotice notice;
    OpenSaveFailedNotice(notice, result, NoticeChoice::kBack);
    for (const char* line : {"  Save/a.txt is kept as Save/a.txt.damaged-3 by then.",
                             "  Save/b.txt is kept as Save/b.txt.damaged-1 by then."})
        EXPECT_NE(std::find(notice.lines.begin(), notice.lines.end(), line), notice.lines.end())
            << line;
    EXPECT_EQ(std::find(notice.lines.begin(), notice.lines.end(),
                        "The last good save is kept as it was."),
              notice.lines.end());
    EXPECT_TRUE(FinishReplacingFiles(kJournal, kSet).whole);
    EXPECT_EQ(Sorted(Listing()),
              Sorted("a.txt=new a;a.txt.damaged-2=kept before;"
                     "a.txt.damaged-3=old a;b.txt=new b;b.txt.damaged-1=old b;"
                     "set.untold=Save/a.txt.damaged-3\nSave/b.txt.damaged-1\n;"));
}

// A read-only file whose replacement fails at its rename stays read-only, replaced alone or in
// a set (which is committed by then, and left for the next finish).
TEST_F(SaveSetTest, AReadOnlyFileWhoseRenameFailsStaysReadOnly) {
    struct Case {
        const char* name;
        std::function<bool()> replace;  // true when replaced
        const char* rename;             // a text of the rename that fails
    };
    const Case cases[] = {
        {"alone", [] { return ReplaceFileAtomically("Save/a.txt", "new a"); }, "a.txt.new -> "},
        {"in a set", [] { return !ReplaceFilesTogether(kJournal, NewSet(), kSet).Failed(); },
         "a.txt.next -> "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutOldSet();
        ASSERT_TRUE(SetFileAttributesA("Save/a.txt", FILE_ATTRIBUTE_READONLY));
        host_->PlanFileFaults({});
        ASSERT_TRUE(c.replace());
        const std::vector<std::string> seen = host_->FileCallsSeen();
        host_->ClearFileFaults();
        const auto rename = std::find_if(seen.begin(), seen.end(), [&c](const std::string& call) {
            return call.find(c.rename) != std::string::npos;
        });
        ASSERT_NE(rename, seen.end());
        PutOldSet();
        ASSERT_TRUE(SetFileAttributesA("Save/a.txt", FILE_ATTRIBUTE_READONLY));
        host_->PlanFileFaults({static_cast<int>(rename - seen.begin()) + 1, EIO, false});
        EXPECT_FALSE(c.replace());
        host_->ClearFileFaults();
        EXPECT_EQ(ReadFile("Save/a.txt"), "old a");
        EXPECT_EQ(GetFileAttributesA("Save/a.txt") & FILE_ATTRIBUTE_READONLY,
                  DWORD{FILE_ATTRIBUTE_READONLY});
    }
}

// A read of the journal that ends before its size (at its first byte, which reads as the end
// of an empty journal, in its middle, or where a piece starts, with a whole set's names before
// it) is a journal that could not be read, not a set cut short or one to finish: the finish,
// and a replacement that waits for it, are refused as such, and nothing is finished or
// dropped. So is a journal whose size cannot be learned, whatever its read then gives.
TEST_F(SaveSetTest, AJournalReadThatEndsBeforeItsSizeIsAJournalNotRead) {
    const std::string journal = "Save/a.txt.next\nSave/b.txt.next\n";
    // Longer than one piece, the first piece naming a's new file only (each line is 16 bytes).
    std::string longJournal;
    while (longJournal.size() < 65'536)
        longJournal += "Save/a.txt.next\n";
    while (longJournal.size() < 65'536 + 1'000)
        longJournal += "Save/b.txt.next\n";
    const struct {
        const char* name;
        const std::string& journal;
        long long stop;
        bool sizeUnknown;  // the journal's size query fails too
    } cases[] = {
        {"at its first byte", journal, 0, false},
        {"in its middle", journal, static_cast<long long>(journal.size() / 2), false},
        {"where its second piece starts", longJournal, 65'536, false},
        {"where its second piece starts, its size unknown", longJournal, 65'536, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto putCutShort = [&] {
            PutOldSet();
            Put("Save/a.txt.next", "new a");
            Put("Save/b.txt.next", "new b");
            Put(kJournal, c.journal);
        };
        putCutShort();
        host_->PlanFileFaults({.lookUps = {"fstat"}});
        FinishReplacingFiles(kJournal, kSet);
        const std::vector<std::string> seen = host_->FileCallsSeen();
        host_->ClearFileFaults();
        const std::string path = folder_ + "/" + kJournal;
        const auto read = std::find(seen.begin(), seen.end(), "read " + path);
        const auto size = std::find(seen.begin(), seen.end(), "fstat " + path);
        ASSERT_NE(read, seen.end());
        ASSERT_LT(size, read);
        const std::vector<int> sizeFails = {static_cast<int>(size - seen.begin()) + 1};
        const host::FileFaultPlan plan = {.at = static_cast<int>(read - seen.begin()) + 1,
                                          .atByte = c.stop,
                                          .alsoAt = c.sizeUnknown ? sizeFails : std::vector<int>{},
                                          .lookUps = {"fstat"}};
        putCutShort();
        const std::string left = Sorted(Listing());

        host_->PlanFileFaults(plan);
        const FinishOutcome outcome = FinishReplacingFiles(kJournal, kSet);
        host_->ClearFileFaults();
        EXPECT_FALSE(outcome.whole);
        EXPECT_TRUE(outcome.journalUnread);
        EXPECT_EQ(outcome.apart, std::vector<std::string>{kJournal});
        EXPECT_NE(outcome.error, DWORD{0});
        EXPECT_TRUE(Sorted(Listing()) == left) << "the set was finished or dropped";
        SaveNotice notice;
        OpenUnfinishedSaveNotice(notice, outcome);
        ASSERT_GE(notice.lines.size(), 2u);
        EXPECT_TRUE(notice.lines[1].starts_with(
            std::string(kJournal) +
            ", which tells whether a save was cut short, could not be read"))
            << notice.lines[1];

        host_->PlanFileFaults(plan);
        const SaveResult refused = ReplaceFilesTogether(kJournal, NewSet(), kSet);
        host_->ClearFileFaults();
        EXPECT_EQ(refused.step, ReplaceStep::kJournalUnread);
        EXPECT_EQ(refused.file, kJournal);
        EXPECT_TRUE(Sorted(Listing()) == left) << "the replacement changed the files";
    }
}

// A kept name taken by an entry that leads nowhere (a link to nothing, or to itself) is taken all
// the same: the next copy is given the number above it, never that name, which the move that
// may not replace would refuse at every finish once the set is committed.
TEST_F(SaveSetTest, AKeptNameTakenByALinkIsNeverGivenAgain) {
    for (const char* leadsTo : {"a.txt.old-1", "nowhere"}) {
        SCOPED_TRACE(leadsTo);
        PutOldSet();
        fs::create_symlink(leadsTo, folder_ + "/Save/a.txt.old-1");
        std::vector<ReplacementFile> files = NewSet();
        files[0].keepAsideLabel = "old";
        const SaveResult result = ReplaceFilesTogether(kJournal, files, kSet);
        EXPECT_EQ(result.step, ReplaceStep::kReplaced);
        ASSERT_EQ(result.kept.size(), 1u);
        EXPECT_EQ(result.kept[0].keptAs, "Save/a.txt.old-2");
        EXPECT_EQ(ReadFile("Save/a.txt.old-2"), "old a");
        EXPECT_EQ(fs::read_symlink(folder_ + "/Save/a.txt.old-1"), leadsTo);
    }
}

// A copy kept before that the folder search finds but cannot look at may hold the highest number:
// the file is never kept under one below it. The game's folder lies so deep that the host's
// paths (4095 bytes at most) reach "a.damaged-1" in it but not "a.damaged-123456789", a copy
// kept while the folder lay higher. A load's keeping moves nothing, and a set that keeps the file
// is refused before anything moves, telling the player why.
TEST_F(SaveSetTest, AKeptCopyTheSearchCannotLookAtIsNeverNumberedBelow) {
    constexpr std::size_t kLongestPath = 4095;
    const std::string beyond = "a.damaged-123456789";
    // The folder's path: one byte too long for "/" and `beyond` after it.
    const std::size_t length = kLongestPath - beyond.size();
    std::string deep = folder_;
    while (deep.size() + 201 < length)
        deep += "/" + std::string(200, 'd');
    deep += "/" + std::string(length - deep.size() - 1, 'd');
    fs::create_directories(deep);
    std::ofstream(deep + "/a", std::ios::binary) << "old a";
    std::ofstream(deep + "/a.damaged-1", std::ios::binary) << "kept first";
    // Made from within the folder, as it was while it lay higher; removed so, at the end.
    const struct Beyond {
        int folder;
        const std::string& name;
        ~Beyond() {
            unlinkat(folder, name.c_str(), 0);
            close(folder);
        }
    } kept{open(deep.c_str(), O_DIRECTORY | O_RDONLY), beyond};
    close(openat(kept.folder, beyond.c_str(), O_CREAT | O_WRONLY, 0644));
    ASSERT_EQ(faccessat(kept.folder, beyond.c_str(), F_OK, 0), 0);
    ASSERT_LE((deep + "/a.damaged-2").size(), kLongestPath);
    ASSERT_GT((deep + "/" + beyond).size(), kLongestPath);
    ASSERT_TRUE(SetCurrentDirectoryA(deep.c_str()));

    EXPECT_EQ(KeepFileAside("a", kDamagedLabel), "");
    const std::vector<ReplacementFile> files = {
        {"a", [](const FileChunkSink& sink) { return sink("new a"); }, kDamagedLabel}};
    const std::string set[] = {"a"};
    const SaveResult result = ReplaceFilesTogether("j", files, set);
    EXPECT_EQ(result.step, ReplaceStep::kNotKeptAside);
    EXPECT_EQ(result.error, DWORD{ERROR_FILENAME_EXCED_RANGE});
    SaveNotice notice;
    OpenSaveFailedNotice(notice, result, NoticeChoice::kBack);
    ASSERT_GE(notice.lines.size(), 2u);
    EXPECT_EQ(notice.lines[1], "a could not be set aside: the name is too long.");
    std::string listing;
    for (const auto& entry : fs::directory_iterator(deep))
        listing += entry.path().filename().string() + ";";
    EXPECT_EQ(Sorted(listing), "a;a.damaged-1;" + beyond + ";");
}

// A file of the set that cannot be looked at may be there: it is never taken for a missing
// one, which the new file would replace without a kept copy. One to keep refuses the set as
// not kept aside, any other as not written; either way nothing is moved or left behind. So does
// a file to keep whose folder cannot be searched for its copies kept before (not read, or its
// listing cut short): the name it would be given may be taken, or below the last one kept, and
// the load's keeping moves nothing either.
TEST_F(SaveSetTest, AFileThatCannotBeLookedAtRefusesTheSet) {
    const struct {
        const char* label;
        const char* lookUp;  // the look-up that fails, on the save folder's `on`
        const char* on;
        ReplaceStep step;
        const char* told;
    } cases[] = {
        {"damaged", "stat", "/Save/a.txt", ReplaceStep::kNotKeptAside,
         "Save/a.txt could not be set aside: the disk reported an error."},
        {"", "stat", "/Save/a.txt", ReplaceStep::kNotWritten,
         "Save/a.txt could not be written: the disk reported an error."},
        {"damaged", "opendir", "/Save", ReplaceStep::kNotKeptAside,
         "Save/a.txt could not be set aside: the disk reported an error."},
        {"old", "readdir", "/Save", ReplaceStep::kNotKeptAside,
         "Save/a.txt could not be set aside: the disk reported an error."},
    };
    std::vector<ReplacementFile> files = NewSet();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.lookUp);
        files[0].keepAsideLabel = c.label;
        // A copy kept before, the one under 1 removed by the player.
        const auto putOld = [&] {
            PutOldSet();
            if (*c.label) Put("Save/a.txt." + std::string(c.label) + "-2", "kept");
        };
        // The plan that fails the first look-up of the case that `action` makes.
        const auto failing = [&](const std::function<void()>& action) {
            putOld();
            host_->PlanFileFaults({.lookUps = {c.lookUp}});
            action();
            const std::vector<std::string> seen = host_->FileCallsSeen();
            host_->ClearFileFaults();
            const auto look =
                std::find(seen.begin(), seen.end(), std::string(c.lookUp) + " " + folder_ + c.on);
            EXPECT_NE(look, seen.end());
            putOld();
            return host::FileFaultPlan{.at = static_cast<int>(look - seen.begin()) + 1,
                                       .lookUps = {c.lookUp}};
        };
        const host::FileFaultPlan plan =
            failing([&] { ReplaceFilesTogether(kJournal, files, kSet); });
        const std::string old = Sorted(Listing());
        host_->PlanFileFaults(plan);
        const SaveResult result = ReplaceFilesTogether(kJournal, files, kSet);
        host_->ClearFileFaults();
        EXPECT_EQ(result.step, c.step);
        EXPECT_EQ(result.file, "Save/a.txt");
        EXPECT_EQ(result.error, DWORD{ERROR_IO_DEVICE});
        EXPECT_TRUE(result.kept.empty());
        EXPECT_EQ(Sorted(Listing()), old);
        SaveNotice notice;
        OpenSaveFailedNotice(notice, result, NoticeChoice::kBack);
        ASSERT_GE(notice.lines.size(), 2u);
        EXPECT_EQ(notice.lines[1], c.told);
        if (!*c.label) continue;
        host_->PlanFileFaults(failing([&] { KeepFileAside("Save/a.txt", c.label); }));
        EXPECT_EQ(KeepFileAside("Save/a.txt", c.label), "");
        host_->ClearFileFaults();
        EXPECT_EQ(Sorted(Listing()), old);
    }
}

// A folder the set makes is made to last before anything is written in it: a failure to sync
// the folder that holds it fails the set, with nothing replaced.
TEST_F(SaveSetTest, AFolderItMakesIsSyncedFirst) {
    fs::remove_all(folder_ + "/Save");
    host_->PlanFileFaults({});
    EXPECT_FALSE(ReplaceFilesTogether(kJournal, NewSet(), kSet).Failed());
    const std::vector<std::string> seen = host_->FileCallsSeen();
    host_->ClearFileFaults();
    const auto made = std::find(seen.begin(), seen.end(), "mkdir " + folder_ + "/Save");
    ASSERT_NE(made, seen.end());
    ASSERT_GT(seen.end() - made, 2);
    EXPECT_EQ(made[1], "open " + folder_);
    EXPECT_EQ(made[2], "fsync folder " + folder_);
    fs::remove_all(folder_ + "/Save");
    host_->PlanFileFaults({static_cast<int>(made - seen.begin()) + 3, EIO, false});
    const SaveResult result = ReplaceFilesTogether(kJournal, NewSet(), kSet);
    host_->ClearFileFaults();
    EXPECT_EQ(result.step, ReplaceStep::kNotWritten);
    EXPECT_EQ(result.error, DWORD{ERROR_IO_DEVICE});
}

// A set with a file to keep moves nothing before its journal commits it: failed at any call
// before, it leaves every file where it was and names none as kept; failed or killed at any
// call, the next finish leaves the old set, or the new one with the file kept under the name
// its journal gave it, one above the highest kept before.
TEST_F(SaveSetTest, AFileToKeepMovesOnlyOnceItsSetIsCommitted) {
    std::vector<ReplacementFile> files = NewSet();
    files[0].keepAsideLabel = "damaged";
    const auto putOld = [this] {
        PutOldSet();
        Put("Save/a.txt.damaged-1", "kept before");
    };
    const std::string old = Sorted("a.txt=old a;a.txt.damaged-1=kept before;b.txt=old b;");
    const std::string fresh = Sorted(
        "a.txt=new a;a.txt.damaged-1=kept before;a.txt.damaged-2=old a;b.txt=new b;"
        "set.untold=Save/a.txt.damaged-2\n;");
    putOld();
    host_->PlanFileFaults({});
    ASSERT_FALSE(ReplaceFilesTogether(kJournal, files, kSet).Failed());
    const std::vector<std::string> seen = host_->FileCallsSeen();
    host_->ClearFileFaults();
    ASSERT_EQ(Sorted(Listing()), fresh);
    int committed = 0;
    int killedAfterTheCommit = 0;
    for (int at = 1; at <= static_cast<int>(seen.size()); ++at) {
        SCOPED_TRACE(seen[static_cast<std::size_t>(at) - 1]);
        putOld();
        host_->PlanFileFaults({at, EIO, false});
        const SaveResult result = ReplaceFilesTogether(kJournal, files, kSet);
        host_->ClearFileFaults();
        if (result.KeptAside()) {
            ++committed;
            ASSERT_EQ(result.kept.size(), 1u);
            EXPECT_EQ(result.kept[0].keptAs, "Save/a.txt.damaged-2");
            // The journal names the kept name before the file's new one.
            if (FileExists(kJournal))
                EXPECT_EQ(ReadFile(kJournal),
                          "Save/a.txt.damaged-2\nSave/a.txt.next\nSave/b.txt.next\n");
        } else {
            EXPECT_EQ(Sorted(Listing()), old) << "a set refused before its commit moved a file";
            EXPECT_TRUE(result.kept.empty());
        }
        EXPECT_TRUE(FinishReplacingFiles(kJournal, kSet).whole);
        EXPECT_EQ(Sorted(Listing()), result.KeptAside() ? fresh : old);

        putOld();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            host_->PlanFileFaults({at, EIO, true});
            ReplaceFilesTogether(kJournal, files, kSet);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_TRUE(FinishReplacingFiles(kJournal, kSet).whole);
        const std::string finished = Sorted(Listing());
        EXPECT_TRUE(finished == old || finished == fresh) << finished;
        killedAfterTheCommit += finished == fresh;
    }
    EXPECT_GT(committed, 0);
    EXPECT_GT(killedAfterTheCommit, 0);
}

// A folder in the place of a file of the set, to keep or not, refuses the set before anything
// is written, and says why: a rename over it would fail only once the set is committed, and at
// every finish after.
TEST_F(SaveSetTest, AFolderInAFilesPlaceRefusesTheSet) {
    for (const char* label : {"", "damaged"}) {
        SCOPED_TRACE(label);
        PutOldSet();
        fs::remove(folder_ + "/Save/b.txt");
        fs::create_directories(folder_ + "/Save/b.txt/inside");
        std::vector<ReplacementFile> files = NewSet();
        for (ReplacementFile& file : files)
            file.keepAsideLabel = label;
        const SaveResult result = ReplaceFilesTogether(kJournal, files, kSet);
        EXPECT_EQ(result.step, ReplaceStep::kNotWritten);
        EXPECT_EQ(result.file, "Save/b.txt");
        EXPECT_EQ(result.error, DWORD{ERROR_DIRECTORY_NOT_SUPPORTED});
        EXPECT_TRUE(result.kept.empty());
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_ + "/Save"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));
        EXPECT_EQ(ReadFile("Save/a.txt"), "old a");
        EXPECT_TRUE(fs::is_directory(folder_ + "/Save/b.txt/inside"));
        SaveNotice notice;
        OpenSaveFailedNotice(notice, result, NoticeChoice::kBack);
        ASSERT_GE(notice.lines.size(), 3u);
        EXPECT_EQ(notice.lines[1], "Save/b.txt could not be written: a folder is in its place.");
        EXPECT_EQ(notice.lines[2], "The last good save is kept as it was.");
        EXPECT_TRUE(FinishReplacingFiles(kJournal, kSet).whole);
    }
}

// A kept name that the folder search cannot number (its name, in the form a search gives it, is
// longer than a search's name, and its number is cut off) is looked up as the move looks it up:
// taken, by a file or by a link that leads nowhere, it gives way to the next number, and the set
// is replaced whole; the move, which may not replace, would refuse the name at every finish.
TEST_F(SaveSetTest, AKeptNameTheSearchCannotNumberIsLookedUpAsTheMoveDoes) {
    // Each of these characters has no form of its own in the game's names and is carried as
    // two pairs: the kept names run past the 259 bytes a search gives of a name.
    std::string host;
    for (int k = 0; k < 80; ++k)
        host += "\xC3\xA9";
    host += ".txt";
    std::string name;
    HostNameToWindows(host.c_str(), &name);
    ASSERT_GT(name.size() + std::string(".old-1").size(), std::size_t{MAX_PATH - 1});
    const std::string a = "Save/" + name;
    const std::string set[] = {a, "Save/b.txt"};
    std::vector<ReplacementFile> files = NewSet();
    files[0].path = a;
    files[0].keepAsideLabel = kLostGameLabel;
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link that leads nowhere" : "a file");
        PutOldSet();
        fs::rename(folder_ + "/Save/a.txt", folder_ + "/Save/" + host);
        const std::string taken = folder_ + "/Save/" + host + ".old-1";
        if (link)
            fs::create_symlink("nowhere", taken);
        else
            Put("Save/" + host + ".old-1", "kept before");
        const SaveResult result = ReplaceFilesTogether(kJournal, files, set);
        EXPECT_EQ(result.step, ReplaceStep::kReplaced);
        ASSERT_EQ(result.kept.size(), 1u);
        EXPECT_EQ(result.kept[0].keptAs, a + ".old-2");
        EXPECT_EQ(ReadFile("Save/" + host), "new a");
        EXPECT_EQ(ReadFile("Save/" + host + ".old-2"), "old a");
        EXPECT_EQ(ReadFile("Save/b.txt"), "new b");
        EXPECT_EQ(fs::is_symlink(taken), link);
        EXPECT_FALSE(FileExists(kJournal));
    }
}

// A file in the place of the folder that holds the set (a plain file, or a link that leads
// nowhere) refuses the set before anything is written, told as what it is: no missing file,
// which the player would look for and find there.
TEST_F(SaveSetTest, AFileInTheFoldersPlaceIsToldAsOne) {
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link that leads nowhere" : "a plain file");
        fs::remove_all(folder_ + "/Save");
        if (link)
            fs::create_symlink("nowhere", folder_ + "/Save");
        else
            Put("Save", "mine");
        const SaveResult result = ReplaceFilesTogether(kJournal, NewSet(), kSet);
        EXPECT_EQ(result.step, ReplaceStep::kNotWritten);
        EXPECT_EQ(result.file, "Save/a.txt");
        EXPECT_EQ(result.error, DWORD{ERROR_DIRECTORY});
        SaveNotice notice;
        OpenSaveFailedNotice(notice, result, NoticeChoice::kBack);
        ASSERT_GE(notice.lines.size(), 2u);
        EXPECT_EQ(notice.lines[1],
                  "Save/a.txt could not be written: a file is in the place of its folder.");
        EXPECT_EQ(fs::is_symlink(folder_ + "/Save"), link);
        if (!link) EXPECT_EQ(ReadFile("Save"), "mine");
        fs::remove(folder_ + "/Save");
    }
}

// A committed set whose move failed is told as saved and finished by the next read of the saved
// files only when the cause may pass; one that lasts says what the player must mend first,
// since every finish until then fails the same way.
TEST_F(SaveSetTest, AnUnfinishedSaveSaysWhatMustBeMendedBeforeItsFinish) {
    const std::string save = folder_ + "/Save";
    std::vector<ReplacementFile> files = NewSet();
    files[0].keepAsideLabel = kDamagedLabel;
    const auto replace = [&] { return ReplaceFilesTogether(kJournal, files, kSet); };
    const struct {
        const char* move;  // the rename that fails: from and to, in the save folder
        const char* to;
        int error;
        const char* told;  // the notice's line after the cause
    } cases[] = {
        {"b.txt.next", "b.txt", EIO,
         "Everything is written: the save is finished the next time the saved files are read."},
        {"b.txt.next", "b.txt", EACCES,
         "Everything is written; once the game is allowed to change Save/b.txt, the save is "
         "finished the next time the saved files are read."},
        {"b.txt.next", "b.txt", EROFS,
         "Everything is written; once the disk can be written, the save is finished the next "
         "time the saved files are read."},
        {"b.txt.next", "b.txt", ENOSPC,
         "Everything is written; once the disk has room, the save is finished the next time the "
         "saved files are read."},
        {"b.txt.next", "b.txt", EISDIR,
         "Everything is written; once the folder at Save/b.txt is moved away, the save is "
         "finished the next time the saved files are read."},
        {"a.txt", "a.txt.damaged-1", EEXIST,
         "Everything is written; once the file at Save/a.txt.damaged-1 is moved away, the save "
         "is finished the next time the saved files are read."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.move) + " " + std::to_string(c.error));
        PutOldSet();
        const int at = FileCallNumber(*host_, save, replace,
                                      "rename " + save + "/" + c.move + " -> " + save + "/" + c.to);
        ASSERT_GT(at, 0);
        PutOldSet();
        host_->PlanFileFaults(FaultWithin(save, at, c.error));
        const SaveResult result = replace();
        host_->ClearFileFaults();
        EXPECT_EQ(result.step, ReplaceStep::kUnfinished);
        SaveNotice notice;
        OpenSaveFailedNotice(notice, result, NoticeChoice::kBack);
        ASSERT_GE(notice.lines.size(), 3u);
        EXPECT_EQ(notice.lines[2], c.told);
        EXPECT_TRUE(FinishReplacingFiles(kJournal, kSet).whole);
        EXPECT_EQ(Sorted(Listing()), Sorted("a.txt=new a;a.txt.damaged-1=old a;b.txt=new b;"
                                            "set.untold=Save/a.txt.damaged-1\n;"));
    }
}

}  // namespace

namespace {

// The kept names TakeKeptByFinishes gives.
std::vector<std::string> Taken() {
    std::vector<std::string> names;
    for (const KeptFile& file : TakeKeptByFinishes())
        names.push_back(file.keptAs);
    return names;
}

// A kept file is told once, however many finishes find it: a finish that keeps a's old file but
// cannot put b in place (a folder stands there) gives it to the screen that takes it, and neither
// the finish that fails again nor the one that completes the set gives it again. A new run, the
// player not having answered, gives it again; once the player has answered, no run does.
TEST_F(SaveSetTest, AKeptFileIsToldOnceHoweverManyFinishesFindIt) {
    const std::string kept = "Save/a.txt.old-1";
    PutOldSet();
    Put("Save/a.txt.next", "new a");
    Put("Save/b.txt.next", "new b");
    Put(kJournal, kept + "\nSave/a.txt.next\nSave/b.txt.next\n");
    fs::remove(folder_ + "/Save/b.txt");
    fs::create_directories(folder_ + "/Save/b.txt/inside");
    const std::vector<std::string> once = {kept};
    const std::vector<std::string> none;
    EXPECT_FALSE(FinishReplacingFiles(kJournal, kSet).whole);
    EXPECT_EQ(ReadFile(kept), "old a");
    EXPECT_EQ(Taken(), once);
    EXPECT_FALSE(FinishReplacingFiles(kJournal, kSet).whole);
    EXPECT_EQ(Taken(), none) << "told again by a finish that failed again";
    // The data directory's lines spelled otherwise between two finishes name the same files.
    const std::string respelled[] = {"SAVE\\A.TXT", "save/B.txt"};
    EXPECT_FALSE(FinishReplacingFiles("save\\SET.saving", respelled).whole);
    EXPECT_EQ(Taken(), none) << "told again by a finish under another spelling of its lines";

    ResetSaveFileRunState();
    EXPECT_FALSE(FinishReplacingFiles(kJournal, kSet).whole);
    const std::vector<KeptFile> told = TakeKeptByFinishes();
    ASSERT_EQ(told.size(), 1u) << "a new run tells what no answer has forgotten";
    EXPECT_EQ(told[0].path, "Save/a.txt");
    EXPECT_EQ(told[0].label, kLostGameLabel);
    ForgetToldKeptFiles(told);
    fs::remove_all(folder_ + "/Save/b.txt");
    EXPECT_TRUE(FinishReplacingFiles(kJournal, kSet).whole);
    EXPECT_EQ(Taken(), none) << "told again by the finish that completed the set";
    ResetSaveFileRunState();
    EXPECT_TRUE(FinishReplacingFiles(kJournal, kSet).whole);
    EXPECT_EQ(Taken(), none) << "told again after the player answered";
    EXPECT_EQ(Sorted(Listing()), Sorted("a.txt=new a;a.txt.old-1=old a;b.txt=new b;"));
}

// The note never stops a save, and tells only what it names whole. One in its place that cannot
// be read (a folder, or a file whose read fails) tells nothing, and the next set that keeps a
// file sets it aside as "<note>.unreadable-1", bytes and all, before it writes its own; a
// damaged one tells the kept names of the set's files it holds on whole lines, and drops the rest.
TEST_F(SaveSetTest, ANoteThatCannotBeReadNeverStopsASave) {
    const std::string note = "Save/set.untold";
    const std::string save = folder_ + "/Save";
    std::vector<ReplacementFile> files = NewSet();
    files[1].keepAsideLabel = kDamagedLabel;
    const auto keep = [&] { return ReplaceFilesTogether(kJournal, files, kSet); };
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "a folder" : "a file whose read fails");
        PutOldSet();
        if (folder)
            fs::create_directories(save + "/set.untold/inside");
        else
            Put(note, "Save/a.txt.old-9\n");
        Put("Save/a.txt.old-9", "kept before");
        ResetSaveFileRunState();
        EXPECT_TRUE(FinishReplacingFiles(kJournal, kSet).whole);
        host::FileFaultPlan plan = FaultWithin(save, 0);
        if (!folder) {
            const int open = FileCallNumber(
                *host_, save, [] { TakeKeptByFinishes(); }, "open " + save + "/set.untold");
            ASSERT_GT(open, 0);
            plan = FaultWithin(save, open);
        }
        host_->PlanFileFaults(plan);
        EXPECT_TRUE(TakeKeptByFinishes().empty());
        host_->ClearFileFaults();
        if (!folder) {
            const int open = FileCallNumber(*host_, save, keep, "open " + save + "/set.untold");
            ASSERT_GT(open, 0);
            PutOldSet();
            Put(note, "Save/a.txt.old-9\n");
            Put("Save/a.txt.old-9", "kept before");
            plan = FaultWithin(save, open);
        }
        host_->PlanFileFaults(plan);
        const SaveResult result = keep();
        host_->ClearFileFaults();
        EXPECT_EQ(result.step, ReplaceStep::kReplaced);
        EXPECT_EQ(ReadFile("Save/b.txt.damaged-1"), "old b");
        EXPECT_EQ(fs::is_directory(save + "/set.untold.unreadable-1/inside"), folder);
        if (!folder) EXPECT_EQ(ReadFile("Save/set.untold.unreadable-1"), "Save/a.txt.old-9\n");
        EXPECT_EQ(ReadFile(note), "Save/b.txt.damaged-1\n");
        ResetSaveFileRunState();
        EXPECT_TRUE(FinishReplacingFiles(kJournal, kSet).whole);
        EXPECT_EQ(Taken(), std::vector<std::string>{"Save/b.txt.damaged-1"});
    }

    // A note that could not be read and cannot be set aside either is never written over: the
    // set stays unfinished, naming the note, until it can be.
    const auto putNoteBeforeSet = [&] {
        PutOldSet();
        Put(note, "Save/a.txt.old-9\n");
        Put("Save/a.txt.old-9", "kept before");
        ResetSaveFileRunState();
    };
    putNoteBeforeSet();
    const int open = FileCallNumber(*host_, save, keep, "open " + save + "/set.untold");
    ASSERT_GT(open, 0);
    putNoteBeforeSet();
    host_->PlanFileFaults(FaultWithin(save, open));
    keep();
    const std::vector<std::string> seen = host_->FileCallsSeen();
    host_->ClearFileFaults();
    const auto setAside =
        std::find(seen.begin(), seen.end(),
                  "rename " + save + "/set.untold -> " + save + "/set.untold.unreadable-1");
    ASSERT_NE(setAside, seen.end()) << ::testing::PrintToString(seen);
    putNoteBeforeSet();
    host::FileFaultPlan both = FaultWithin(save, open);
    both.alsoAt = {static_cast<int>(setAside - seen.begin()) + 1};
    host_->PlanFileFaults(both);
    const SaveResult unfinished = keep();
    host_->ClearFileFaults();
    EXPECT_EQ(unfinished.step, ReplaceStep::kUnfinished);
    EXPECT_EQ(unfinished.file, note);
    EXPECT_EQ(ReadFile(note), "Save/a.txt.old-9\n");
    EXPECT_FALSE(fs::exists(save + "/set.untold.unreadable-1"));

    PutOldSet();
    Put("Save/a.txt.old-1", "kept");
    Put("Save/b.txt.old-2", "kept");
    Put(note, "garbage\nsave\\A.TXT.old-1\nSave/c.txt.old-1\nSave/b.txt.old-1\n\nSave/b.txt.old-2");
    ResetSaveFileRunState();
    EXPECT_TRUE(FinishReplacingFiles(kJournal, kSet).whole);
    EXPECT_EQ(Taken(), std::vector<std::string>{"Save/a.txt.old-1"});
}

}  // namespace
