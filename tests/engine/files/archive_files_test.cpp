// The archive-aware file set: which archive a path finds, and what an open then reads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/archive_files.h"
#include "engine/files/data_file.h"
#include "engine/files/file_access.h"
#include "platform/host/headless.h"
#include "platform/win32/win32.h"
#include "temp_tree.h"

namespace {

// Each test runs with the temporary tree as the current folder and the archive extension set to
// "dat". Teardown closes held handles, resets the extension, sweeps unused archives and returns to
// the saved folder.
class ArchiveFiles : public ::testing::Test {
protected:
    void SetUp() override {
        InstallFileFunctions(nullptr);
        ChangeArchiveExtension("dat");
        // getcwd returns its buffer on success, so the equality checks that the call worked. The
        // folder is saved so TearDown can chdir back.
        ASSERT_EQ(getcwd(previous_, sizeof previous_), previous_);
        // Relative paths such as "Data\\a.txt" resolve inside the tree only because of this chdir.
        ASSERT_EQ(chdir(tree_.Root().c_str()), 0);
    }
    void TearDown() override {
        // Handles are closed before the sweep below. A handle still open keeps its archive in use,
        // and the live count check would then fail.
        for (DataFileHandle file : held_)
            CloseDataFile(file);
        // nullptr restores the default extension, which the extension test shows to be KVA. The
        // next test then starts from it before its own SetUp sets "dat".
        ChangeArchiveExtension(nullptr);
        CloseUnusedArchives();
        // An archive still in use after the sweep would outlive the test, with its file open.
        EXPECT_EQ(LiveArchiveCount(), 0) << "a file or lookup still holds an archive";
        ASSERT_EQ(chdir(previous_), 0);
    }
    // The whole content of a file through the data-file calls, or "<none>".
    static std::string ReadAll(const std::string& path) {
        // 0 asks for an immediate open rather than one made by the file's reading thread.
        DataFileHandle file = OpenDataFile(path.c_str(), 0);
        if (!file) return "<none>";
        std::string text;
        char buffer[64];
        // Reads up to 64 one-byte items per call, so the count returned is the byte count; the
        // loop ends when a call returns 0.
        while (std::size_t got = ReadDataFile(buffer, 1, sizeof buffer, file))
            text.append(buffer, got);
        CloseDataFile(file);
        return text;
    }
    TempTree tree_;
    char previous_[4096] = {};
    // Tests push every handle they keep here, so an ASSERT that leaves the test early still gets
    // them closed in TearDown.
    std::vector<DataFileHandle> held_;  // closed when the test ends, however it ends
};

TEST_F(ArchiveFiles, RelativePathReadsTheMemberOfTheDirectoryArchive) {
    tree_.Write("Data/Img/a.png", "member a");
    ASSERT_TRUE(PackTree(tree_, "Data", "Data.dat"));
    // The plain file is rewritten after packing, so the two sources differ and each read shows
    // which one answered.
    tree_.Write("Data/Img/a.png", "plain a");
    EXPECT_EQ(ReadAll("Data\\Img\\a.png"), "member a");
    // Folder and file names fold case and forward slashes are accepted, yet the member is still
    // found.
    EXPECT_EQ(ReadAll("data/IMG/A.PNG"), "member a");
    EXPECT_EQ(ReadAll(tree_.Windows() + "\\Data\\Img\\a.png"), "member a");

    // The sweep comes before the removal so that no archive still holds Data.dat open.
    CloseUnusedArchives();
    std::filesystem::remove(tree_.Host("Data.dat"));
    EXPECT_EQ(ReadAll("Data\\Img\\a.png"), "plain a") << "without the archive, the plain file";
}

TEST_F(ArchiveFiles, MemberMissingFromTheArchiveDoesNotFallBack) {
    tree_.Write("Data/a.txt", "a");
    ASSERT_TRUE(PackTree(tree_, "Data", "Data.dat"));
    // b.txt exists only as a plain file. Inside a folder an archive covers, the archive alone
    // answers, so the open fails.
    tree_.Write("Data/b.txt", "plain b");
    EXPECT_EQ(ReadAll("Data\\b.txt"), "<none>");
    EXPECT_EQ(ReadAll("Data\\Img"), "<none>");
    tree_.Write("Other/c.txt", "plain c");
    EXPECT_EQ(ReadAll("Other\\c.txt"), "plain c") << "paths no archive covers open plainly";
}

// A failed open leaves its reason for GetLastError: a missing file or folder, in an archive
// or beside one, is told from a file that is there but cannot be opened, whether the open
// is made at once or by the file's reading thread.
TEST_F(ArchiveFiles, FailedOpenLeavesItsReason) {
    tree_.Write("Data/a.txt", "a");
    ASSERT_TRUE(PackTree(tree_, "Data", "Data.dat"));
    tree_.Write("Other/c.txt", "c");
    // The file is made empty and then resized to 2^31 bytes, one more than a 32-bit int holds; the
    // open must refuse it for its size.
    tree_.Write("Other/big.bin", "");
    std::filesystem::resize_file(tree_.Host("Other/big.bin"), std::uintmax_t{1} << 31);
    struct Case {
        const char* path;
        int async;
        bool failLastOpen;  // the file's last open fails with EIO
        DWORD expected;
    };
    const Case cases[] = {
        {"Other\\none.txt", 0, false, ERROR_FILE_NOT_FOUND},
        {"Other\\none.txt", 1, false, ERROR_FILE_NOT_FOUND},
        {"None\\c.txt", 0, false, ERROR_PATH_NOT_FOUND},
        {"Data\\b.txt", 0, false, ERROR_FILE_NOT_FOUND},
        {"Other\\c.txt", 0, true, ERROR_IO_DEVICE},
        {"Other\\c.txt", 1, true, ERROR_IO_DEVICE},
        {"Other\\big.bin", 0, false, ERROR_FILE_TOO_LARGE},
        {"Other\\big.bin", 1, false, ERROR_FILE_TOO_LARGE},
    };
    // The headless host lets the test plan file faults and see the file calls made. The previous
    // host is kept and put back after the loop.
    auto previous = host::Install(std::make_unique<host::HeadlessHost>());
    host::HeadlessHost* headless = host::CurrentHeadless();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.async ? " by the thread" : ""));
        int at = 0;
        // For an I/O fault the failing call must be the last open of c.txt. A trial open with no
        // faults planned records the calls so that position can be found.
        if (c.failLastOpen) {
            headless->PlanFileFaults({});
            CloseDataFile(OpenDataFile(c.path, c.async));
            const std::vector<std::string> seen = headless->FileCallsSeen();
            const std::string open = "open " + tree_.Host("Other/c.txt");
            // The reverse find gives an iterator whose base() is one past the match, so at is the
            // 1-based index of the last matching call. At is 0 when the call is absent, which the
            // ASSERT_GT below rejects.
            at =
                static_cast<int>(std::find(seen.rbegin(), seen.rend(), open).base() - seen.begin());
            ASSERT_GT(at, 0);
        }
        // For cases with no fault wanted, at stays 0.
        headless->PlanFileFaults({at, EIO, false});
        // The error code is cleared so that the code checked below can only come from this open.
        SetLastError(0);
        EXPECT_EQ(OpenDataFile(c.path, c.async), 0);
        EXPECT_EQ(GetLastError(), c.expected);
        // Faults are cleared on each pass so the next case's trial open runs clean.
        headless->ClearFileFaults();
    }
    host::Install(std::move(previous));
}

TEST_F(ArchiveFiles, ShortestPrefixWins) {
    tree_.Write("Data/Img/a.png", "outer");
    ASSERT_TRUE(PackTree(tree_, "Data", "Data.dat"));
    tree_.Write("Data/Img/a.png", "inner");
    // A second archive for Data\Img now sits inside the folder Data.dat covers; the read below
    // shows the outer one still answers.
    ASSERT_TRUE(PackTree(tree_, "Data/Img", "Data/Img.dat", "-v 2", false));
    EXPECT_EQ(ReadAll("Data\\Img\\a.png"), "outer");
    char member[260] = {};
    int slot = -1;
    // The member name comes back relative to Data.dat and in upper case: "Data\\Img\\a.png"
    // becomes "IMG\\A.PNG".
    ASSERT_EQ(LocateArchiveForPath("Data\\Img\\a.png", &slot, nullptr, member), 0);
    EXPECT_STREQ(member, "IMG\\A.PNG");
    // The lookup took a reference. Giving it back lets TearDown's sweep free the archive.
    GiveBackArchive(slot);
}

TEST_F(ArchiveFiles, LookupHoldsAReferenceAndTheCacheFindsTheSameArchive) {
    tree_.Write("Data/a.txt", "a");
    tree_.Write("Data/b.txt", "b");
    ASSERT_TRUE(PackTree(tree_, "Data", "Data.dat"));
    char archive[256] = {};
    int first = -1, second = -1;
    // The count is taken first so the check below measures only what these two lookups add.
    int live = LiveArchiveCount();
    ASSERT_EQ(LocateArchiveForPath("Data\\a.txt", &first, archive, nullptr), 0);
    EXPECT_EQ(ArchiveReferenceCount(archive), 1);
    ASSERT_EQ(LocateArchiveForPath("Data\\b.txt", &second, nullptr, nullptr), 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(ArchiveReferenceCount(archive), 2);
    // Two lookups through the cache share one archive, so only one more is live.
    EXPECT_EQ(LiveArchiveCount(), live + 1);
    GiveBackArchive(first);
    GiveBackArchive(second);
    EXPECT_EQ(ArchiveReferenceCount(archive), 0);
    // A third give-back after the count has reached 0 must not make it negative.
    GiveBackArchive(first);
    EXPECT_EQ(ArchiveReferenceCount(archive), 0) << "a count never goes below 0";
}

TEST_F(ArchiveFiles, FiveHundredAndThirteenthOpenFails) {
    tree_.Write("Data/a.txt", "abc");
    ASSERT_TRUE(PackTree(tree_, "Data", "Data.dat"));
    // Every open in this loop succeeds; the open after it is the first one past
    // kMaxArchiveOpenFiles.
    for (int i = 0; i < kMaxArchiveOpenFiles; ++i) {
        held_.push_back(OpenDataFile("Data\\a.txt", 0));
        ASSERT_NE(held_.back(), 0) << i;
    }
    EXPECT_EQ(OpenDataFile("Data\\a.txt", 0), 0);
    char text[4] = {};
    // Handles opened at the limit still read: 3 bytes from "abc".
    EXPECT_EQ(ReadDataFile(text, 1, 3, held_[300]), 3u);
    EXPECT_STREQ(text, "abc");
    const DataFileHandle first = held_[0];
    for (DataFileHandle file : held_)
        EXPECT_EQ(CloseDataFile(file), 0);
    held_.clear();
    // The value of a handle already closed is refused with -1, not closed a second time.
    EXPECT_EQ(CloseDataFile(first), -1) << "a closed handle is refused";
    // Freeing the slots makes a new open succeed again; the handle goes into held_ for TearDown.
    held_.push_back(OpenDataFile("Data\\a.txt", 0));
    EXPECT_NE(held_.back(), 0);
}

TEST_F(ArchiveFiles, MemberSeekClampsAndPartialItemsAreConsumed) {
    tree_.Write("Data/ten.bin", CountingBytes(10));
    ASSERT_TRUE(PackTree(tree_, "Data", "Data.dat"));
    DataFileHandle file = OpenDataFile("Data\\ten.bin", 0);
    ASSERT_NE(file, 0);
    unsigned char bytes[12];
    // 3 items of 4 bytes from a 10-byte member: 2 whole items (8 bytes) are returned, and the 2
    // left-over bytes are read as well.
    EXPECT_EQ(ReadDataFile(bytes, 4, 3, file), 2u);
    EXPECT_EQ(TellDataFile(file), 10) << "the partial item is consumed";
    // A seek to 110 succeeds but stops at the member's end, 10.
    EXPECT_EQ(SeekDataFile(file, 110, 0), 0);
    EXPECT_EQ(TellDataFile(file), 10);
    // A seek before the start succeeds and stops at 0.
    EXPECT_EQ(SeekDataFile(file, -5, 0), 0);
    EXPECT_EQ(TellDataFile(file), 0);
    CloseDataFile(file);
}

TEST_F(ArchiveFiles, ExtensionSettingChoosesTheArchiveName) {
    tree_.Write("Data/a.txt", "member");
    ASSERT_TRUE(PackTree(tree_, "Data", "Data.KVA", "-v 2", false));
    // The plain file is removed, so only an archive can supply a.txt.
    std::filesystem::remove(tree_.Host("Data/a.txt"));
    ChangeArchiveExtension(nullptr);
    EXPECT_EQ(ReadAll("Data\\a.txt"), "member") << "no extension means KVA";
    ChangeArchiveExtension(std::string(64, 'x').c_str());
    EXPECT_EQ(ReadAll("Data\\a.txt"), "member") << "too long an extension means KVA";
    ChangeArchiveExtension("dat");
    // With "dat" the lookup wants Data.dat, which does not exist, and the plain file is gone.
    EXPECT_EQ(ReadAll("Data\\a.txt"), "<none>");
}

TEST_F(ArchiveFiles, FindListsDotsThenEntriesMatchingThePattern) {
    tree_.Write("Data/Img/A.PNG", "1");
    tree_.Write("Data/Img/A.B.PNG", "22");
    tree_.Write("Data/Img/c.txt", "3");
    ASSERT_TRUE(PackTree(tree_, "Data", "Data.dat"));
    FindFileInfo info{};
    FindHandle find = gFileAccessFunctions.FindFirst("Data\\Img\\*.PNG", &info);
    ASSERT_NE(find, -1);
    std::vector<std::string> names{info.name};
    while (gFileAccessFunctions.FindNext(find, &info) == 0)
        names.push_back(info.name);
    EXPECT_EQ(gFileAccessFunctions.FindClose(find), 0);
    // A.B.PNG is left out because the star stops at the first '.' (see the wildcard test), and "."
    // and ".." do not match *.PNG either.
    EXPECT_EQ(names, (std::vector<std::string>{"A.PNG"}));

    find = gFileAccessFunctions.FindFirst("Data\\Img\\*", &info);
    ASSERT_NE(find, -1);
    names = {info.name};
    while (gFileAccessFunctions.FindNext(find, &info) == 0)
        names.push_back(info.name);
    gFileAccessFunctions.FindClose(find);
    // With "*" the two dot entries come first, then A.B.PNG, A.PNG and c.txt in that order.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A.B.PNG", "A.PNG", "c.txt"}));
}

TEST_F(ArchiveFiles, CurrentFolderIsTakenExactlyBesideOneThatDiffersInCase) {
    tree_.Write("game/Data/a.txt", "from game");
    ASSERT_TRUE(PackTree(tree_, "game/Data", "game/Data.dat"));
    tree_.Write("GAME/Data/a.txt", "from GAME");
    ASSERT_TRUE(PackTree(tree_, "GAME/Data", "GAME/Data.dat"));
    tree_.Write("game/plain.txt", "plain game");
    tree_.Write("GAME/plain.txt", "plain GAME");
    // game and GAME are separate folders on the host, so the current folder must be matched
    // exactly while names below it fold case.
    ASSERT_EQ(chdir(tree_.Host("game").c_str()), 0);
    EXPECT_EQ(ReadAll("Data\\a.txt"), "from game");
    EXPECT_EQ(ReadAll("data\\A.TXT"), "from game") << "the names asked for fold case";
    EXPECT_EQ(ReadAll("plain.txt"), "plain game");
    ASSERT_EQ(chdir(tree_.Host("GAME").c_str()), 0);
    EXPECT_EQ(ReadAll("Data\\a.txt"), "from GAME");
}

// Folders above the data folder may have names with no CP932 form.
TEST_F(ArchiveFiles, FoldersOfAnyNameAboveTheDataFolderWork) {
    // Each folder name is given as UTF-8 bytes.
    for (const char* folder : {"caf\xC3\xA9", "pawe\xC5\x82", "\xE2\x82\xAC uro", "\xE8\xA1\xA8"}) {
        SCOPED_TRACE(folder);
        std::string base = std::string("run/") + folder;
        tree_.Write(base + "/Data/a.txt", "member");
        ASSERT_TRUE(PackTree(tree_, base + "/Data", base + "/Data.dat"));
        tree_.Write(base + "/Save/config.dat", "plain");
        ASSERT_EQ(chdir(tree_.Host(base).c_str()), 0);
        EXPECT_EQ(ReadAll("Data\\a.txt"), "member");
        EXPECT_EQ(ReadAll("Save\\config.dat"), "plain");
        char current[260] = {};
        // GetDir reports the current folder in Windows form; the absolute path built from it must
        // still reach the archive.
        ASSERT_EQ(gFileAccessFunctions.GetDir(current), 0);
        EXPECT_EQ(ReadAll(std::string(current) + "\\Data\\a.txt"), "member");
        // Leaving the folder by chdir and coming back by SetDir with the reported name shows that
        // name maps back to the host folder.
        ASSERT_EQ(chdir(tree_.Root().c_str()), 0);
        EXPECT_EQ(gFileAccessFunctions.SetDir(current), 0);
        EXPECT_EQ(ReadAll("Save\\config.dat"), "plain") << "the folder's Windows name leads back";
        // Returns to the root so the next folder name starts from the same place.
        ASSERT_EQ(chdir(tree_.Root().c_str()), 0);
    }
}

// One open tries an archive beside every folder of the path and the plain file, reading the
// system's folder changes once: whatever changed before the open, by any means, is seen.
TEST_F(ArchiveFiles, EveryOpenSeesWhatChangedBeforeIt) {
    struct Case {
        const char* name;
        const char* asked;
        std::function<void()> change;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"archive made beside the folder", "Data\\Img\\a.txt",
         [this] {
             tree_.Write("Pack/Img/a.txt", "member");
             ASSERT_TRUE(PackTree(tree_, "Pack", "data.dat"));
         },
         "plain", "member"},
        {"archive made deeper", "Data\\Img\\a.txt",
         [this] {
             tree_.Write("Pack/a.txt", "inner");
             ASSERT_TRUE(PackTree(tree_, "Pack", "Data/IMG.dat"));
         },
         "plain", "inner"},
        {"archive removed", "Data\\Img\\a.txt",
         [this] {
             tree_.Write("Pack/Img/a.txt", "member");
             ASSERT_TRUE(PackTree(tree_, "Pack", "Data.dat"));
             EXPECT_EQ(ReadAll("Data\\Img\\a.txt"), "member");
             CloseUnusedArchives();
             std::filesystem::remove(tree_.Host("Data.dat"));
         },
         "plain", "plain"},
        {"file made in a listed folder", "DATA\\IMG\\B.TXT",
         [this] { tree_.Write("Data/Img/b.txt", "new"); }, "<none>", "new"},
        {"current folder changed", "Img\\a.txt",
         [this] { ASSERT_EQ(chdir(tree_.Host("Data").c_str()), 0); }, "<none>", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Re-setting the extension forgets any archive found before, so each case starts from a
        // fresh lookup.
        ChangeArchiveExtension("dat");  // forgets the archive the last case found
        ASSERT_EQ(chdir(tree_.Root().c_str()), 0);
        // Data is rebuilt with only the plain a.txt, so the "before" read always sees the plain
        // state.
        std::filesystem::remove_all(tree_.Root() + "/Data");
        tree_.Write("Data/Img/a.txt", "plain");
        // The first read also lists the folders it passes. The change that follows must still be
        // seen by the second read.
        EXPECT_EQ(ReadAll(c.asked), c.before);
        c.change();
        EXPECT_EQ(ReadAll(c.asked), c.after);
        // Archives from this case are swept and removed so the next case finds none. Removing a
        // name that is absent just returns false.
        CloseUnusedArchives();
        for (const char* archive : {"data.dat", "Data.dat", "Data/IMG.dat"})
            std::filesystem::remove(tree_.Host(archive));
    }
}

TEST(ArchiveWildcard, StarStopsAtTheFirstMatchOfTheNextByte) {
    struct Case {
        const char* name;
        const char* pattern;
        int result;
    };
    // A result of 0 means a match and -1 means none. In "A.B.PNG" against "*.PNG", the star ends
    // at the first '.' and "PNG" then meets "B.PNG". "A?" needs exactly one more byte, and "A"
    // fails on "AX" because the name must be used up.
    for (Case c : {Case{"A.PNG", "*.PNG", 0}, Case{"A.B.PNG", "*.PNG", -1}, Case{"AB", "A?", 0},
                   Case{"A", "A?", -1}, Case{"ANY", "*", 0}, Case{"\x83\x5C.X", "\x83\x5C.*", 0},
                   Case{"AX", "A", -1}}) {
        EXPECT_EQ(MatchArchiveWildcard(c.name, c.pattern), c.result) << c.name << " " << c.pattern;
    }
}

}  // namespace
