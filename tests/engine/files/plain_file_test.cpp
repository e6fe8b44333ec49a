// Plain files through the plain set: direct, threaded, cached and asynchronous.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/files/data_file.h"
#include "engine/files/file_access.h"
#include "engine/files/os_file.h"
#include "platform/win32/win32.h"
#include "temp_tree.h"

namespace {

struct OpenMode {
    const char* name;
    int cache;
    int async;
};

void PrintTo(const OpenMode& mode, std::ostream* os) {
    *os << mode.name;
}

// Cached files are threaded and synchronous; asynchronous ones threaded without waiting.
class PlainFileModes : public ::testing::TestWithParam<OpenMode> {
protected:
    void SetUp() override {
        InstallFileFunctions(&PlainFileFunctions());
        tree_.Write("data.bin", CountingBytes());
    }
    void TearDown() override { InstallFileFunctions(nullptr); }
    DataFileHandle Open() {
        return OpenDataFileEx(tree_.Windows("data.bin").c_str(), GetParam().cache, 1,
                              GetParam().async);
    }
    TempTree tree_;
};

TEST_P(PlainFileModes, NegativeSeekFailsAndKeepsPosition) {
    DataFileHandle file = Open();
    ASSERT_NE(file, 0);
    ASSERT_EQ(SeekDataFile(file, 6, 0), 0);
    EXPECT_EQ(SeekDataFile(file, -7, 1), -1);
    EXPECT_EQ(SeekDataFile(file, -1, 0), -1);
    EXPECT_EQ(SeekDataFile(file, -17, 2), -1);
    EXPECT_EQ(TellDataFile(file), 6);
    unsigned char byte = 0;
    EXPECT_EQ(ReadDataFile(&byte, 1, 1, file), 1u);
    WaitDataFileIdle(file);
    EXPECT_EQ(byte, 6);
    CloseDataFile(file);
}

TEST_P(PlainFileModes, LongSequentialReadMatchesFile) {
    // Longer than the read-ahead cache, read in odd pieces.
    std::string big;
    for (int i = 0; i < 300000; ++i)
        big.push_back(static_cast<char>((i * 7) ^ (i >> 8)));
    tree_.Write("big.bin", big);
    DataFileHandle file =
        OpenDataFileEx(tree_.Windows("big.bin").c_str(), GetParam().cache, 1, GetParam().async);
    ASSERT_NE(file, 0);
    std::string back;
    char piece[7777];
    for (;;) {
        std::size_t got = ReadDataFile(piece, 1, sizeof piece, file);
        WaitDataFileIdle(file);
        if (got == 0) break;
        back.append(piece, got);
    }
    EXPECT_EQ(back.size(), big.size());
    EXPECT_TRUE(back == big);
    CloseDataFile(file);
}

INSTANTIATE_TEST_SUITE_P(Files, PlainFileModes,
                         ::testing::Values(OpenMode{"Direct", 0, 0}, OpenMode{"Cached", 1, 0},
                                           OpenMode{"Async", 0, 1}, OpenMode{"CachedAsync", 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlainFiles, MissingFileAndStaleHandleFail) {
    TempTree tree;
    EXPECT_EQ(OsFileOpen(tree.Windows("none.bin").c_str(), 0, 1, 0), 0);
    EXPECT_EQ(OsFileOpen(tree.Windows("none.bin").c_str(), 0, 1, 1), 0);
    tree.Write("a.bin", "abc");
    DataFileHandle file = OsFileOpen(tree.Windows("a.bin").c_str(), 0, 1, 0);
    ASSERT_GT(file, 0);
    EXPECT_EQ(OsFileClose(file), 0);
    EXPECT_EQ(OsFileClose(file), -1);
    EXPECT_EQ(OsFileTell(file), -1);
    EXPECT_EQ(OsFileRead(nullptr, 1, 1, file), 0u);
}

TEST(PlainFiles, PathLayerFindsNamesWithoutCase) {
    TempTree tree;
    tree.Write("Data/Img/Title.PNG", "png");
    std::string path = tree.Windows() + "\\DATA\\img\\title.png";
    DataFileHandle file = OsFileOpen(path.c_str(), 0, 1, 0);
    ASSERT_GT(file, 0);
    char text[4] = {};
    EXPECT_EQ(OsFileRead(text, 1, 3, file), 3u);
    EXPECT_STREQ(text, "png");
    OsFileClose(file);
}

TEST(PlainFiles, ExactNameWinsOverOtherCase) {
    TempTree tree;
    tree.Write("a.txt", "lower");
    tree.Write("A.txt", "upper");
    for (auto [name, want] : {std::pair{"a.txt", "lower"}, std::pair{"A.txt", "upper"}}) {
        DataFileHandle file = OsFileOpen((tree.Windows() + "\\" + name).c_str(), 0, 1, 0);
        ASSERT_GT(file, 0);
        char text[8] = {};
        OsFileRead(text, 1, 5, file);
        EXPECT_STREQ(text, want);
        OsFileClose(file);
    }
}

// The path layer remembers folder listings: every change made between two look-ups of the
// same path (by any means, here the host's own calls) is seen by the second one.
TEST(PlainFiles, PathLayerSeesChangesBetweenLookUps) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        const char* asked;  // below the tree, Windows separators
        std::function<void(const TempTree&)> change;
        const char* before;  // what the file read before the change, "-" none
        const char* after;
    };
    const Case cases[] = {
        {"file made", "Data\\NEW.TXT", [](const TempTree& t) { t.Write("data/new.txt", "new"); },
         "-", "new"},
        {"file removed", "DATA\\a.txt", [](const TempTree& t) { fs::remove(t.Host("data/a.txt")); },
         "a", "-"},
        {"folder renamed", "DATA\\A.TXT",
         [](const TempTree& t) { fs::rename(t.Host("data"), t.Host("old")); }, "a", "-"},
        {"folder renamed into its place", "data\\a.txt",
         [](const TempTree& t) {
             fs::rename(t.Host("data"), t.Host("old"));
             t.Write("Data/A.txt", "b");
         },
         "a", "b"},
        {"folder above renamed", "DATA\\A.TXT",
         [](const TempTree& t) {
             fs::rename(t.Root(), t.Root() + "-moved");
             fs::create_directories(t.Root());
             t.Write("DATA/a.txt", "c");
             fs::remove_all(t.Root() + "-moved");
         },
         "a", "c"},
        {"exact name made beside another case", "Data\\a.txt",
         [](const TempTree& t) { t.Write("Data/a.txt", "exact"); }, "a", "exact"},
    };
    for (const Case& c : cases) {
        TempTree tree;
        tree.Write("data/a.txt", "a");
        const std::string path = tree.Windows() + "\\" + c.asked;
        auto read = [&] {
            DataFileHandle file = OsFileOpen(path.c_str(), 0, 1, 0);
            if (!file) return std::string("-");
            char text[8] = {};
            OsFileRead(text, 1, sizeof text - 1, file);
            OsFileClose(file);
            return std::string(text);
        };
        EXPECT_EQ(read(), c.before) << c.name;
        c.change(tree);
        EXPECT_EQ(read(), c.after) << c.name;
    }
}

// Inside a batch of look-ups the folder-change queue is read once, yet every change the
// thread makes through the file calls is seen by its next look-up. Names are asked in
// another case than they were made in, so that only an up-to-date listing finds them.
TEST(PlainFiles, LookUpBatchSeesTheThreadsOwnChanges) {
    TempTree tree;
    tree.Write("old.txt", "o");
    const std::string root = tree.Windows();
    auto make = [](const std::string& path, DWORD creation) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, creation,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        return file != INVALID_HANDLE_VALUE && CloseHandle(file);
    };
    struct Step {
        const char* name;
        std::function<bool()> change;
        const char* asked;  // below the tree unless it is "INNER.TXT"
        bool present;
    };
    const Step steps[] = {
        {"file made", [&] { return make(root + "\\new.txt", CREATE_NEW); }, "NEW.TXT", true},
        {"folder made", [&] { return CreateDirectoryA((root + "\\Sub").c_str(), nullptr) != 0; },
         "SUB", true},
        {"file made in it", [&] { return make(root + "\\Sub\\inner.txt", CREATE_ALWAYS); },
         "sub\\INNER.TXT", true},
        {"current folder changed",
         [&] { return SetCurrentDirectoryA((root + "\\Sub").c_str()) != 0; }, "INNER.TXT", true},
        {"file renamed",
         [&] {
             return MoveFileExA((root + "\\old.txt").c_str(), (root + "\\moved.txt").c_str(), 0) !=
                    0;
         },
         "MOVED.TXT", true},
        {"file removed", [&] { return DeleteFileA((root + "\\new.txt").c_str()) != 0; }, "NEW.TXT",
         false},
    };
    char previous[4096] = {};
    ASSERT_EQ(getcwd(previous, sizeof previous), previous);
    {
        PathLookupBatch batch;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            const std::string asked = std::string(step.asked) == "INNER.TXT"
                                          ? std::string(step.asked)
                                          : root + "\\" + step.asked;
            EXPECT_EQ(GetFileAttributesA(asked.c_str()) != INVALID_FILE_ATTRIBUTES, !step.present)
                << "before the change";
            ASSERT_TRUE(step.change());
            EXPECT_EQ(GetFileAttributesA(asked.c_str()) != INVALID_FILE_ATTRIBUTES, step.present);
        }
    }
    ASSERT_EQ(chdir(previous), 0);
}

// Host names and their Windows form: characters CP932 has become CP932; any other host
// byte is carried in a user-defined pair (lead 0xF0 for 0x80-0xBF, 0xF1 for 0xC0-0xFF,
// trail 0x80 + the low six bits) and comes back unchanged.
TEST(PlainFiles, HostNamesAndTheirWindowsForm) {
    struct Case {
        const char* host;
        const char* windows;
        bool expressible;
    };
    const Case cases[] = {
        {"plain", "plain", true},
        {"\xE8\xA1\xA8", "\x95\x5C", true},                   // 表
        {"\xEF\xBD\xB1", "\xB1", true},                       // half-width ｱ
        {"caf\xC3\xA9", "caf\xF1\x83\xF0\xA9", false},        // é
        {"pawe\xC5\x82", "pawe\xF1\x85\xF0\x82", false},      // ł
        {"\xE2\x82\xAC", "\xF1\xA2\xF0\x82\xF0\xAC", false},  // €
        {"x\xFF", "x\xF1\xBF", false},                        // no UTF-8
        {"\xC2\xA5", "\xF1\x82\xF0\xA5", false},              // ¥ is not "\"
    };
    TempTree tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        std::string windows;
        EXPECT_EQ(HostNameToWindows(c.host, &windows), c.expressible);
        EXPECT_EQ(windows, c.windows);
        EXPECT_EQ(WindowsNameToHost(c.windows), c.host);
        tree.Write(std::string(c.host) + "/f.txt", c.host);
        DataFileHandle file = OsFileOpen((tree.Windows(c.host) + "\\f.txt").c_str(), 0, 1, 0);
        ASSERT_GT(file, 0);
        char text[16] = {};
        OsFileRead(text, 1, sizeof text - 1, file);
        EXPECT_STREQ(text, c.host);
        OsFileClose(file);
    }
}

TEST(PlainFiles, FindListsMatchingNames) {
    TempTree tree;
    tree.Write("one.png", "1");
    tree.Write("two.PNG", "22");
    tree.Write("three.txt", "333");
    FindFileInfo info{};
    FindHandle find = OsFindFirst((tree.Windows() + "\\*.png").c_str(), &info);
    ASSERT_NE(find, -1);
    std::vector<std::string> names{info.name};
    while (OsFindNext(find, &info) == 0)
        names.push_back(info.name);
    EXPECT_EQ(OsFindClose(find), 0);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"one.png", "two.PNG"}));
    EXPECT_EQ(OsFindFirst((tree.Windows() + "\\*.bmp").c_str(), &info), -1);
}

TEST(MakeFullPathTest, ResolvesAgainstBase) {
    struct Case {
        const char* path;
        const char* want;
    };
    const Case cases[] = {
        {"..\\a", "C:\\x\\a"},
        {"\\a", "C:\\a"},
        {"D:b", "D:\\b"},
        {"a\\.\\b", "C:\\x\\y\\a\\b"},
        {"a/b//c", "C:\\x\\y\\a\\b\\c"},
        {"..\\..\\..\\a", "C:\\a"},
        {"D:\\p\\q", "D:\\p\\q"},
        {"\\\\srv\\share\\f", "\\\\srv\\share\\f"},
        // The second byte of this Shift-JIS character is a backslash.
        {"\x83\x5C\\f", "C:\\x\\y\\\x83\x5C\\f"},
    };
    for (const Case& c : cases) {
        char out[260];
        ASSERT_EQ(MakeFullPath(c.path, out, sizeof out, "C:\\x\\y"), 0) << c.path;
        EXPECT_STREQ(out, c.want) << c.path;
    }
    // A base whose last character ends in 0x5C keeps it; only real separators are dropped.
    for (const char* base : {"C:\\\x95\x5C", "C:\\\x95\x5C\\"}) {
        char out[260];
        ASSERT_EQ(MakeFullPath("a", out, sizeof out, base), 0);
        EXPECT_STREQ(out, "C:\\\x95\x5C\\a") << base;
    }
}

TEST(MakeFullPathTest, RefusesResultsThatDoNotFit) {
    char out[12];
    EXPECT_EQ(MakeFullPath("abcdefgh", out, sizeof out, "C:\\x\\y"), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(MakeFullPath("abc", out, sizeof out, "C:\\x\\y"), 0);
    EXPECT_STREQ(out, "C:\\x\\y\\abc");
}

std::string HostFileBytes(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file written through holds exactly the bytes written, a piece written again after a
// move back included, as one written the usual way does.
TEST(PlainFiles, WrittenThroughFileHoldsWhatWasWritten) {
    TempTree tree;
    for (const DWORD flags :
         {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH}) {
        SCOPED_TRACE(flags);
        const std::string path = tree.Windows() + "\\out.bin";
        HANDLE file =
            CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, flags, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        const std::string first(1 << 16, 'a');
        DWORD written = 0;
        EXPECT_TRUE(
            WriteFile(file, first.data(), static_cast<DWORD>(first.size()), &written, nullptr));
        EXPECT_TRUE(WriteFile(file, "tail", 4, &written, nullptr));
        EXPECT_EQ(SetFilePointer(file, 5, nullptr, FILE_BEGIN), 5u);
        EXPECT_TRUE(WriteFile(file, "xy", 2, &written, nullptr));
        EXPECT_TRUE(FlushFileBuffers(file));
        CloseHandle(file);
        std::string expected = first + "tail";
        expected.replace(5, 2, "xy");
        EXPECT_EQ(HostFileBytes(tree.Host("out.bin")), expected);
    }
}

int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// A rename that replaces its target: whatever the target is, the call neither waits on it
// nor keeps a descriptor of it (a large one that is left without a name may be let go just
// after the call; a rename that fails lets go of it at once).
TEST(PlainFiles, ReplacingMoveTakesAnyTargetAndKeepsNothingOpen) {
    struct Case {
        const char* name;
        std::function<void(const TempTree&)> makeTarget;
        bool moved;
        const char* otherName;    // a second name of the target, which keeps its bytes
        bool letGoAfter = false;  // a large file left without a name: let go after the call
    };
    const std::string large(9 << 20, 'o');
    const Case cases[] = {
        {"no target", [](const TempTree&) {}, true, nullptr},
        {"small file", [](const TempTree& t) { t.Write("target", "old"); }, true, nullptr},
        {"large file", [&](const TempTree& t) { t.Write("target", large); }, true, nullptr, true},
        {"large file with a second name",
         [&](const TempTree& t) {
             t.Write("target", large);
             std::filesystem::create_hard_link(t.Host("target"), t.Host("second"));
         },
         true, "second"},
        {"pipe", [](const TempTree& t) { ASSERT_EQ(mkfifo(t.Host("target").c_str(), 0600), 0); },
         true, nullptr},
        {"unreadable file",
         [](const TempTree& t) {
             t.Write("target", "old");
             std::filesystem::permissions(t.Host("target"), std::filesystem::perms::none);
         },
         true, nullptr},
        {"folder holding a file", [](const TempTree& t) { t.Write("target/inner", "x"); }, false,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.Write("source", "new");
        c.makeTarget(tree);
        const std::string source = tree.Windows("source");
        const std::string target = tree.Windows("target");
        // The path layer's own descriptors are made by its first look-ups, before the count.
        GetFileAttributesA(source.c_str());
        const int before = OpenDescriptors();
        EXPECT_EQ(MoveFileExA(source.c_str(), target.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0,
                  c.moved);
        // One of an earlier case let go after its call may close meanwhile: the count can only
        // have fallen.
        if (!c.letGoAfter) EXPECT_LE(OpenDescriptors(), before);
        if (c.moved) {
            EXPECT_EQ(HostFileBytes(tree.Host("target")), "new");
            EXPECT_FALSE(std::filesystem::exists(tree.Host("source")));
        } else {
            EXPECT_EQ(HostFileBytes(tree.Host("source")), "new");
            EXPECT_EQ(HostFileBytes(tree.Host("target/inner")), "x");
        }
        if (c.otherName != nullptr) EXPECT_EQ(HostFileBytes(tree.Host(c.otherName)), large);
    }
}

TEST(ScratchFile, IsCreatedEmptyAndWritable) {
    char name[MAX_PATH] = {};
    HANDLE file = CreateScratchFile(name);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(name[1], ':');
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
    EXPECT_EQ(written, 3u);
    CloseHandle(file);
    EXPECT_TRUE(DeleteFileA(name));
}

TEST(FileTable, EnableArchiveFilesSwapsOnlyTheDefaultSet) {
    InstallFileFunctions(nullptr);
    EXPECT_EQ(IsDefaultFileFunctions(), 1);
    EnableArchiveFiles(0);
    EXPECT_EQ(gFileAccessFunctions.Open, PlainFileFunctions().Open);
    EnableArchiveFiles(1);
    EXPECT_EQ(gFileAccessFunctions.Open, ArchiveAwareFileFunctions().Open);

    FileAccessFunctions user = PlainFileFunctions();
    user.Open = [](const char* path, int cache, int reserved, int async) {
        return OsFileOpen(path, cache, reserved, async);
    };
    InstallFileFunctions(&user);
    EXPECT_EQ(IsDefaultFileFunctions(), 0);
    EnableArchiveFiles(0);
    EXPECT_EQ(gFileAccessFunctions.Open, user.Open) << "a user table stays";
    EXPECT_EQ(IsDefaultFileFunctions(), 0);
    EnableArchiveFiles(1);
    InstallFileFunctions(nullptr);
}

}  // namespace
