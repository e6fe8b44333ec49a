// Failures of the file calls: the errors they report, and the faults a test plans for them
// on the headless host (each call failed or the process killed at it).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/engine/files/temp_tree.h"

#include "platform/win32/win32.h"
#include "tests/support/headless_fixture.h"

namespace {

// A tree holding a file "a" ("old"), its replacement "a.next" ("new") and a folder "dir",
// and the handles a case opened in it (closed at the end).
class Scene {
public:
    Scene() {
        tree.Write("a", "old");
        tree.Write("a.next", "new");
        std::filesystem::create_directory(tree.Host("dir"));
    }
    ~Scene() {
        for (HANDLE handle : handles_)
            CloseHandle(handle);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    std::string Path(const char* name) const { return tree.Windows(name); }
    HANDLE Open(const char* name, DWORD access, DWORD creation,
                DWORD flags = FILE_ATTRIBUTE_NORMAL) {
        HANDLE handle =
            CreateFileA(Path(name).c_str(), access, 0, nullptr, creation, flags, nullptr);
        if (handle != INVALID_HANDLE_VALUE) handles_.push_back(handle);
        return handle;
    }
    HANDLE OpenFolder(const char* name) {
        return Open(name, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    }
    BOOL Write(HANDLE file, const std::string& bytes) {
        DWORD written = 0;
        return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    // The file's bytes; "-" when there is no such entry.
    std::string Read(const char* name) const {
        struct stat info;
        if (::lstat(tree.Host(name).c_str(), &info) != 0) return "-";
        std::ifstream in(tree.Host(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // "call <host path>" as the host sees it.
    std::string Seen(const char* call, const char* name = "") const {
        return std::string(call) + " " + (*name ? tree.Host(name) : tree.Root());
    }

    TempTree tree;

private:
    std::vector<HANDLE> handles_;
};

using FileFaults = HeadlessFixture;

// The names a search for `pattern` in the tree's root finds.
std::set<std::string> FoundNames(const TempTree& tree, const std::string& pattern) {
    std::set<std::string> names;
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((tree.Windows() + "\\" + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do
        names.insert(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

constexpr DWORD kReplace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

BOOL Opened(HANDLE handle) {
    return handle != INVALID_HANDLE_VALUE;
}

// Each kind of call fails at the planned count with the error mapped from the planned errno,
// having done nothing of its own; a write-through rename whose folder cannot be sent to the
// disk reports it, its rename done.
TEST_F(FileFaults, PlannedFailureLooksLikeTheRealOneAndDoesNothing) {
    struct Case {
        const char* name;
        int at;
        int error;
        DWORD expected;
        const char* call;  // the failed call as the host saw it: its name and entry,
        const char* entry;
        const char* target;  // and the new name of a rename
        std::function<BOOL(Scene&)> run;
        std::function<void(const Scene&)> check;
    };
    auto unchanged = [](const Scene& s) { EXPECT_EQ(s.Read("a"), "old"); };
    auto replace = [](Scene& s) {
        return MoveFileExA(s.Path("a.next").c_str(), s.Path("a").c_str(), kReplace);
    };
    const Case cases[] = {
        {"open to create", 1, ENOSPC, ERROR_DISK_FULL, "open", "b", nullptr,
         [](Scene& s) { return Opened(s.Open("b", GENERIC_WRITE, CREATE_NEW)); },
         [](const Scene& s) { EXPECT_EQ(s.Read("b"), "-"); }},
        {"open an existing file", 1, EIO, ERROR_IO_DEVICE, "open", "a", nullptr,
         [](Scene& s) { return Opened(s.Open("a", GENERIC_READ, OPEN_EXISTING)); }, unchanged},
        {"open to truncate", 1, EACCES, ERROR_ACCESS_DENIED, "open", "a", nullptr,
         [](Scene& s) { return Opened(s.Open("a", GENERIC_WRITE, CREATE_ALWAYS)); }, unchanged},
        {"open a folder", 1, EIO, ERROR_IO_DEVICE, "open", "dir", nullptr,
         [](Scene& s) { return Opened(s.OpenFolder("dir")); }, nullptr},
        {"write", 2, ENOSPC, ERROR_DISK_FULL, "write", "a", nullptr,
         [](Scene& s) { return s.Write(s.Open("a", GENERIC_WRITE, OPEN_EXISTING), "NEW"); },
         unchanged},
        {"read", 2, EIO, ERROR_IO_DEVICE, "read", "a", nullptr,
         [](Scene& s) {
             char bytes[3];
             DWORD got = 1;
             const BOOL read = ReadFile(s.Open("a", GENERIC_READ, OPEN_EXISTING), bytes,
                                        sizeof bytes, &got, nullptr);
             EXPECT_EQ(got, 0u);
             return read;
         },
         unchanged},
        {"flush a file", 2, EIO, ERROR_IO_DEVICE, "fsync", "a", nullptr,
         [](Scene& s) { return FlushFileBuffers(s.Open("a", GENERIC_WRITE, OPEN_EXISTING)); },
         nullptr},
        {"flush a folder", 2, EIO, ERROR_IO_DEVICE, "fsync folder", "dir", nullptr,
         [](Scene& s) { return FlushFileBuffers(s.OpenFolder("dir")); }, nullptr},
        {"rename", 1, EACCES, ERROR_ACCESS_DENIED, "rename", "a.next", "a", replace,
         [](const Scene& s) {
             EXPECT_EQ(s.Read("a"), "old");
             EXPECT_EQ(s.Read("a.next"), "new");
         }},
        {"rename's folder flush", 2, EIO, ERROR_IO_DEVICE, "fsync folder", "", nullptr, replace,
         [](const Scene& s) {
             EXPECT_EQ(s.Read("a"), "new") << "the rename has happened";
             EXPECT_EQ(s.Read("a.next"), "-");
         }},
        {"delete", 1, EPERM, ERROR_ACCESS_DENIED, "unlink", "a", nullptr,
         [](Scene& s) { return DeleteFileA(s.Path("a").c_str()); }, unchanged},
        {"make a folder", 1, ENOSPC, ERROR_DISK_FULL, "mkdir", "sub", nullptr,
         [](Scene& s) { return CreateDirectoryA(s.Path("sub").c_str(), nullptr); },
         [](const Scene& s) { EXPECT_EQ(s.Read("sub"), "-"); }},
        {"change attributes", 1, EACCES, ERROR_ACCESS_DENIED, "chmod", "a", nullptr,
         [](Scene& s) { return SetFileAttributesA(s.Path("a").c_str(), FILE_ATTRIBUTE_READONLY); },
         [](const Scene& s) {
             EXPECT_EQ(GetFileAttributesA(s.Path("a").c_str()), FILE_ATTRIBUTE_NORMAL);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        host_->PlanFileFaults({c.at, c.error, false});
        SetLastError(0);
        EXPECT_FALSE(c.run(scene));
        EXPECT_EQ(GetLastError(), c.expected);
        host_->ClearFileFaults();
        const std::vector<std::string> seen = host_->FileCallsSeen();
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(c.at)) << "the failed call was the last";
        EXPECT_EQ(seen.back(), scene.Seen(c.call, c.entry) +
                                   (c.target ? " -> " + scene.tree.Host(c.target) : ""));
        if (c.check) c.check(scene);
    }
}

// A run of writes on one handle counts once, at its first write; a seek, a read or any other
// file call ends the run. A run of reads counts once too, seeks between them included. Without
// a plan nothing is counted.
TEST_F(FileFaults, ConsecutiveWritesCountOnce) {
    Scene scene;
    HANDLE a = scene.Open("a", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    EXPECT_EQ(host_->FileCallsCounted(), 0);

    host_->PlanFileFaults({});
    for (int piece = 0; piece < 100; ++piece)
        ASSERT_TRUE(scene.Write(a, "x"));
    SetFilePointer(a, 0, nullptr, FILE_BEGIN);
    scene.Write(a, "y");
    char byte = 0;
    DWORD got = 0;
    ReadFile(a, &byte, 1, &got, nullptr);
    scene.Write(a, "z");
    HANDLE b = scene.Open("b", GENERIC_WRITE, CREATE_NEW);
    scene.Write(b, "1");
    scene.Write(a, "2");
    scene.Write(a, "3");
    FlushFileBuffers(a);
    scene.Write(a, "4");
    const std::vector<std::string> expected = {
        scene.Seen("write", "a"), scene.Seen("write", "a"), scene.Seen("read", "a"),
        scene.Seen("write", "a"), scene.Seen("open", "b"),  scene.Seen("write", "b"),
        scene.Seen("write", "a"), scene.Seen("fsync", "a"), scene.Seen("write", "a")};
    EXPECT_EQ(host_->FileCallsSeen(), expected);

    host_->PlanFileFaults({});
    for (int piece = 0; piece < 3; ++piece) {
        SetFilePointer(a, piece, nullptr, FILE_BEGIN);
        ASSERT_TRUE(ReadFile(a, &byte, 1, &got, nullptr));
    }
    FlushFileBuffers(a);
    ReadFile(a, &byte, 1, &got, nullptr);
    EXPECT_EQ(host_->FileCallsSeen(),
              (std::vector<std::string>{scene.Seen("read", "a"), scene.Seen("fsync", "a"),
                                        scene.Seen("read", "a")}));

    // Failing the counted write of a run fails that write and writes nothing.
    host_->PlanFileFaults({2, EIO, false});
    HANDLE c = scene.Open("c", GENERIC_WRITE, CREATE_NEW);
    EXPECT_FALSE(scene.Write(c, "lost"));
    EXPECT_EQ(GetLastError(), ERROR_IO_DEVICE);
    EXPECT_EQ(scene.Read("c"), "");
    host_->ClearFileFaults();
}

// A kill plan stops a forked child at the planned call of a replacing save: what is on the
// disk is what the calls before it did.
TEST_F(FileFaults, KillStopsTheProcessAtThePlannedCall) {
    struct Case {
        int at;
        int callInRun;
        const char* a;
        const char* next;
    };
    // The calls: 1 open, 2 write (a run of two WriteFile calls), 3 fsync, 4 rename, 5 fsync
    // folder.
    const Case cases[] = {
        {1, 1, "old", "-"}, {2, 2, "old", "ne"}, {4, 1, "old", "new!"}, {5, 1, "new!", "-"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        Scene scene;
        std::filesystem::remove(scene.tree.Host("a.next"));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            host_->PlanFileFaults({.at = c.at, .kill = true, .callInRun = c.callInRun});
            HANDLE file = CreateFileA(scene.Path("a.next").c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            scene.Write(file, "ne");
            scene.Write(file, "w!");
            FlushFileBuffers(file);
            CloseHandle(file);
            MoveFileExA(scene.Path("a.next").c_str(), scene.Path("a").c_str(), kReplace);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(scene.Read("a"), c.a);
        EXPECT_EQ(scene.Read("a.next"), c.next);
    }
}

// A plan can aim at one call of a counted run: the calls before it work, it fails having done
// nothing, and a run of fewer calls does not fail. The run counts once, with the calls it took
// beside it; after the failure the handle's next call is counted anew.
TEST_F(FileFaults, TheFaultFallsOnThePlannedCallOfARun) {
    struct Case {
        const char* name;
        bool reads;
        int callInRun;
        const char* done;  // what each of four calls did: its byte, or "x" for a failure
        std::vector<int> runLengths;
        const char* file;  // the file's bytes afterwards
    };
    const Case cases[] = {
        {"first read", true, 1, "xbcd", {1, 1, 3}, "abcd"},
        {"third read", true, 3, "abxd", {1, 3, 1}, "abcd"},
        {"no fifth read", true, 5, "abcd", {1, 4}, "abcd"},
        {"second write", false, 2, "axcd", {1, 2, 2}, "acd"},
        {"fourth write", false, 4, "abcx", {1, 4}, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.tree.Write("b", "abcd");
        host_->PlanFileFaults({.at = 2, .callInRun = c.callInRun});
        HANDLE file = c.reads ? scene.Open("b", GENERIC_READ, OPEN_EXISTING)
                              : scene.Open("b", GENERIC_WRITE, CREATE_ALWAYS);
        std::string done;
        for (int call = 0; call < 4; ++call) {
            char byte = "abcd"[call];
            DWORD moved = 0;
            BOOL worked;
            if (c.reads) {
                // Reads seek between their calls and stay one run.
                SetFilePointer(file, call, nullptr, FILE_BEGIN);
                byte = 0;
                worked = ReadFile(file, &byte, 1, &moved, nullptr);
            } else {
                worked = WriteFile(file, &byte, 1, &moved, nullptr);
            }
            done += worked ? std::string(moved, byte) : "x";
            if (!worked) {
                EXPECT_EQ(GetLastError(), ERROR_IO_DEVICE);
            }
        }
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(host_->FileCallRunLengths(), c.runLengths);
        EXPECT_EQ(host_->FileCallsSeen().size(), c.runLengths.size());
        host_->ClearFileFaults();
        EXPECT_EQ(scene.Read("b"), c.file);
    }
}

// A plan can stop a run of reads short at a byte, as a dying disk would: the read that
// delivers it gives the bytes before it only, and every later read of the handle fails, one
// back from the start too. A run that never delivers the byte does not fail.
TEST_F(FileFaults, AReadStopsShortAtThePlannedByteAndItsHandleFailsFromThen) {
    struct Case {
        long long atByte;
        // What five reads of four bytes of "0123456789" and then one from its start each
        // delivered, "x" for a failure.
        const char* reads;
    };
    const Case cases[] = {
        {6, "0123|45|x|x|x|x|"},      {1, "0|x|x|x|x|x|"}, {9, "0123|4567|8|x|x|x|"},
        {4, "0123||x|x|x|x|"},  // where a read starts: none, which reads as the file's end
        {10, "0123|4567|89|||0123|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atByte);
        Scene scene;
        scene.tree.Write("b", "0123456789");
        HANDLE file = scene.Open("b", GENERIC_READ, OPEN_EXISTING);
        host_->PlanFileFaults({.at = 1, .atByte = c.atByte});
        std::string reads;
        for (int read = 0; read < 6; ++read) {
            if (read == 5) SetFilePointer(file, 0, nullptr, FILE_BEGIN);
            char bytes[4] = {};
            DWORD got = 99;
            if (ReadFile(file, bytes, sizeof bytes, &got, nullptr)) {
                reads += std::string(bytes, got) + "|";
            } else {
                reads += "x|";
                EXPECT_EQ(got, 0u);
                EXPECT_EQ(GetLastError(), ERROR_IO_DEVICE);
            }
        }
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(host_->FileCallRunLengths(), std::vector<int>{6}) << "one run, failures too";
        host_->ClearFileFaults();
    }
}

// Further planned calls fail too, each whole, and the calls between them work: a failure and
// then one of its clean-up.
TEST_F(FileFaults, EveryPlannedCallFailsAndTheCallsBetweenWork) {
    struct Case {
        int at;
        std::vector<int> alsoAt;
        const char* worked;  // "+" or "-" for each call
    };
    // The calls: 1 open b, 2 write it, 3 flush it, 4 flush the folder, 5 delete b.
    const Case cases[] = {
        {3, {5}, "++-+-"},
        {2, {3}, "+--++"},
        {0, {4}, "+++-+"},
        {5, {2, 4}, "+-+--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.worked);
        Scene scene;
        HANDLE folder = scene.OpenFolder("dir");
        host_->PlanFileFaults({.at = c.at, .error = ENOSPC, .alsoAt = c.alsoAt});
        HANDLE b = scene.Open("b", GENERIC_WRITE, CREATE_NEW);
        const BOOL results[] = {Opened(b), scene.Write(b, "new"), FlushFileBuffers(b),
                                FlushFileBuffers(folder), DeleteFileA(scene.Path("b").c_str())};
        std::string worked;
        for (BOOL result : results)
            worked += result ? "+" : "-";
        EXPECT_EQ(worked, c.worked);
        if (c.worked[4] == '-') {
            EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
        }
        EXPECT_EQ(scene.Read("b") != "-", c.worked[4] == '-') << "b is deleted unless planned";
        EXPECT_EQ(host_->FileCallsCounted(), 5);
        host_->ClearFileFaults();
    }
}

// A look-up is counted, and fails as the other calls do, only when the plan names it: a size,
// attributes or a folder's listing that cannot be learned report the planned error, never a
// missing file or an empty search. Counted or not, a look-up between the reads of a run neither
// ends the run nor takes part in it.
TEST_F(FileFaults, ALookUpCountsOnlyWhenThePlanNamesIt) {
    struct Case {
        std::vector<std::string> lookUps;
        int at;
        std::vector<const char*> seen;  // the calls counted, each on "a" (a search's on its folder)
        // "+" or "-" for each call: open, size, read, size, read, attributes, search for "a*"
        const char* worked;
    };
    const Case cases[] = {
        {{}, 0, {"open", "read"}, "+++++++"},
        {{"fstat", "stat", "opendir", "readdir"},
         0,
         {"open", "fstat", "read", "fstat", "stat", "opendir", "readdir"},
         "+++++++"},
        {{"fstat"}, 2, {"open", "fstat", "read", "fstat"}, "+-+++++"},
        {{"fstat"}, 4, {"open", "fstat", "read", "fstat"}, "+++-+++"},
        {{"stat"}, 3, {"open", "read", "stat"}, "+++++-+"},
        {{"opendir"}, 3, {"open", "read", "opendir"}, "++++++-"},
        {{"readdir"}, 3, {"open", "read", "readdir"}, "++++++-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.lookUps) + " at " + std::to_string(c.at));
        Scene scene;
        host_->PlanFileFaults({.at = c.at, .lookUps = c.lookUps});
        HANDLE a = scene.Open("a", GENERIC_READ, OPEN_EXISTING);
        std::string worked = Opened(a) ? "+" : "-";
        const auto size = [&] {
            SetLastError(0);
            const DWORD bytes = GetFileSize(a, nullptr);
            const bool known = bytes != INVALID_FILE_SIZE;
            EXPECT_EQ(known ? bytes : GetLastError(), known ? 3u : ERROR_IO_DEVICE);
            worked += known ? "+" : "-";
        };
        const auto read = [&] {
            char byte = 0;
            DWORD got = 0;
            worked += ReadFile(a, &byte, 1, &got, nullptr) && got == 1 ? "+" : "-";
        };
        size();
        read();
        size();
        read();
        const DWORD attributes = GetFileAttributesA(scene.Path("a").c_str());
        worked += attributes == FILE_ATTRIBUTE_NORMAL ? "+" : "-";
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            EXPECT_EQ(GetLastError(), ERROR_IO_DEVICE) << "there, but not to be looked at";
        }
        WIN32_FIND_DATAA found{};
        HANDLE search = FindFirstFileA(scene.Path("a*").c_str(), &found);
        worked += search != INVALID_HANDLE_VALUE ? "+" : "-";
        if (search == INVALID_HANDLE_VALUE) {
            EXPECT_EQ(GetLastError(), ERROR_IO_DEVICE) << "a folder not read, not an empty search";
        } else {
            FindClose(search);
        }
        EXPECT_EQ(worked, c.worked);
        std::vector<std::string> seen;
        for (const std::string_view call : c.seen)
            seen.push_back(scene.Seen(call.data(), call.ends_with("dir") ? "" : "a"));
        EXPECT_EQ(host_->FileCallsSeen(), seen);
        const std::size_t run =
            std::find(c.seen.begin(), c.seen.end(), std::string_view("read")) - c.seen.begin();
        EXPECT_EQ(host_->FileCallRunLengths().at(run), 2) << "both reads are one run";
        host_->ClearFileFaults();
    }
}

// A listing of the folder that fails is no proof that a name is missing from it: a look at
// "a" under another letter case fails with the listing's error, never as "no such file" (the
// save code would take the file for gone); the exact name is still found; and the listing
// that failed is not kept, so a later look finds the file.
TEST_F(FileFaults, AFailedListingNeverTellsThatAFileIsMissing) {
    using Look = DWORD (*)(Scene&, const char*);
    // What a look tells: the attributes, or 0 for a file opened or deleted, else the error.
    const Look attributes = [](Scene& scene, const char* name) -> DWORD {
        const DWORD got = GetFileAttributesA(scene.Path(name).c_str());
        return got != INVALID_FILE_ATTRIBUTES ? got : GetLastError();
    };
    const Look open = [](Scene& scene, const char* name) -> DWORD {
        return Opened(scene.Open(name, GENERIC_READ, OPEN_EXISTING)) ? 0 : GetLastError();
    };
    const Look remove = [](Scene& scene, const char* name) -> DWORD {
        return DeleteFileA(scene.Path(name).c_str()) ? 0 : GetLastError();
    };
    struct Case {
        const char* call;
        Look look;
        const char* name;
        DWORD expected;
    };
    const Case cases[] = {
        {"attributes", attributes, "A", ERROR_IO_DEVICE},
        {"open", open, "A", ERROR_IO_DEVICE},
        {"delete", remove, "A", ERROR_IO_DEVICE},
        {"attributes", attributes, "a", FILE_ATTRIBUTE_NORMAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + c.name);
        Scene scene;
        // The look's listings fail: the one to be kept, and the one it falls back on.
        host_->PlanFileFaults(
            {.at = 1, .within = scene.tree.Root(), .alsoAt = {2}, .lookUps = {"listing"}});
        SetLastError(0);
        EXPECT_EQ(c.look(scene, c.name), c.expected);
        host_->ClearFileFaults();
        EXPECT_EQ(scene.Read("a"), "old");
        EXPECT_EQ(attributes(scene, "A"), FILE_ATTRIBUTE_NORMAL) << "the failed listing was kept";
    }
}

// A save with its five kept copies ("x.old-1" ... "x.old-5"), and the looks the save code takes
// at them, each telling 0 when it saw them as they are, else the error it failed with.
class KeptCopies {
public:
    static constexpr int kCopies = 5;
    // The entries a listing of the folder delivers: ".", "..", "x" and the copies.
    static constexpr int kEntries = 3 + kCopies;

    KeptCopies() {
        tree.Write("x", "save");
        for (int n = 1; n <= kCopies; ++n)
            tree.Write("x.old-" + std::to_string(n), "kept");
    }
    // A search for the kept copies: ERROR_NO_MORE_FILES when it ended having named fewer.
    DWORD Search() const {
        WIN32_FIND_DATAA found{};
        HANDLE search = FindFirstFileA(tree.Windows("x.old-*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return GetLastError();
        int named = 0;
        do {
            ++named;
        } while (FindNextFileA(search, &found));
        const DWORD ended = GetLastError();
        FindClose(search);
        return ended == ERROR_NO_MORE_FILES && named == kCopies ? 0 : ended;
    }
    // A look at the third copy by a name in other letter cases, which only a listing finds.
    DWORD Attributes() const {
        const DWORD got = GetFileAttributesA(tree.Windows("X.OLD-3").c_str());
        return got == FILE_ATTRIBUTE_NORMAL ? 0 : GetLastError();
    }
    DWORD Open() const {
        HANDLE file = CreateFileA(tree.Windows("X.Old-3").c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return GetLastError();
        CloseHandle(file);
        return 0;
    }

    TempTree tree;
};

using KeptLook = DWORD (KeptCopies::*)() const;

// A listing whose readdir fails after any number of entries, its last included, is not the
// folder's: the search fails with the listing's error, never ending early or naming fewer
// copies (the save would keep its next copy under a name taken), and a look by a name in other
// letter cases fails with it, never as "not found", whether the listing cut short is the one
// the path layer would keep or the one it falls back on (a cut one may lack the name, or a
// name in other cases that comes first in byte order); and the listing cut short is not kept.
TEST_F(FileFaults, AListingCutShortAfterAnyEntryIsNeverTakenForTheFolder) {
    struct Case {
        const char* look;
        KeptLook take;
        const char* lookUp;
        int at;  // the listing cut short; the other one counted fails before its first entry
        std::vector<int> alsoAt;
    };
    const Case cases[] = {
        {"search", &KeptCopies::Search, "readdir", 1, {}},
        {"attributes, the listing kept", &KeptCopies::Attributes, "listing", 1, {2}},
        {"attributes, the fallback", &KeptCopies::Attributes, "listing", 2, {1}},
        {"open, the listing kept", &KeptCopies::Open, "listing", 1, {2}},
        {"open, the fallback", &KeptCopies::Open, "listing", 2, {1}},
    };
    for (const Case& c : cases) {
        for (int entries = 0; entries <= KeptCopies::kEntries; ++entries) {
            SCOPED_TRACE(std::string(c.look) + " after " + std::to_string(entries) + " entries");
            KeptCopies kept;
            host_->PlanFileFaults({.at = c.at,
                                   .within = kept.tree.Root(),
                                   .alsoAt = c.alsoAt,
                                   .lookUps = {c.lookUp},
                                   .entriesBeforeFault = entries});
            EXPECT_EQ((kept.*c.take)(), DWORD{ERROR_IO_DEVICE});
            host_->ClearFileFaults();
            EXPECT_EQ((kept.*c.take)(), 0u) << "the listing cut short was kept";
        }
    }
    // So the cuts above fell on every readdir of the listing, its last (the end) included.
    KeptCopies kept;
    host_->PlanFileFaults({.at = 1,
                           .within = kept.tree.Root(),
                           .lookUps = {"readdir"},
                           .entriesBeforeFault = KeptCopies::kEntries + 1});
    EXPECT_EQ(kept.Search(), 0u) << "a listing that ends before its fault lists the folder whole";
    host_->ClearFileFaults();
}

// A folder that the listing code cannot open (its own opendir failing) is not an empty one: the
// search and a look by a name in other letter cases report the system's error, never that the
// file or its folder is missing (a saved game would be taken for a first run).
TEST_F(FileFaults, AFolderNotOpenedIsNeverTakenForAnEmptyOne) {
    struct Case {
        const char* look;
        KeptLook take;
        const char* lookUp;
    };
    const Case cases[] = {
        {"search", &KeptCopies::Search, "opendir"},
        {"attributes", &KeptCopies::Attributes, "listing opendir"},
        {"open", &KeptCopies::Open, "listing opendir"},
    };
    const std::pair<int, DWORD> errors[] = {{EACCES, ERROR_ACCESS_DENIED}, {EIO, ERROR_IO_DEVICE}};
    for (const Case& c : cases) {
        for (const auto& [error, reported] : errors) {
            SCOPED_TRACE(std::string(c.look) + " " + std::to_string(error));
            KeptCopies kept;
            // The path layer's listing to be kept, and the one it falls back on.
            host_->PlanFileFaults({.at = 1,
                                   .error = error,
                                   .within = kept.tree.Root(),
                                   .alsoAt = {2},
                                   .lookUps = {c.lookUp}});
            EXPECT_EQ((kept.*c.take)(), reported);
            host_->ClearFileFaults();
            EXPECT_EQ((kept.*c.take)(), 0u);
        }
    }
}

// A search in a folder named in other letter cases, whose parent's listings fail (cut after
// any entry, or not opened), fails with their error, never as one in a missing folder.
TEST_F(FileFaults, ASearchInAFolderNamedInOtherCasesFailsWithItsParentsListing) {
    const auto search = [](const TempTree& tree) {
        WIN32_FIND_DATAA found{};
        HANDLE first = FindFirstFileA((tree.Windows() + "\\SAVE\\x.old-*").c_str(), &found);
        if (first == INVALID_HANDLE_VALUE) return GetLastError();
        FindClose(first);
        return DWORD{0};
    };
    constexpr int kEntries = 3;  // ".", ".." and "Save"
    for (int entries = 0; entries <= kEntries; ++entries) {
        for (const char* lookUp : {"listing", "listing opendir"}) {
            SCOPED_TRACE(std::string(lookUp) + " after " + std::to_string(entries) + " entries");
            TempTree tree;
            tree.Write("Save/x.old-1", "kept");
            // The path layer's listing to be kept, and the one it falls back on.
            host_->PlanFileFaults({.at = 1,
                                   .within = tree.Root(),
                                   .alsoAt = {2},
                                   .lookUps = {lookUp},
                                   .entriesBeforeFault = entries});
            EXPECT_EQ(search(tree), DWORD{ERROR_IO_DEVICE});
            host_->ClearFileFaults();
            EXPECT_EQ(search(tree), 0u);
        }
    }
}

// A folder opens as a handle only with FILE_FLAG_BACKUP_SEMANTICS; it is flushed (counted as
// a folder flush) but never read or written.
TEST_F(FileFaults, FolderHandleIsFlushedButNotReadOrWritten) {
    Scene scene;
    host_->PlanFileFaults({});
    SetLastError(0);
    EXPECT_FALSE(Opened(scene.Open("dir", GENERIC_READ, OPEN_EXISTING)));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY_NOT_SUPPORTED);
    HANDLE folder = scene.OpenFolder("dir");
    ASSERT_TRUE(Opened(folder));
    EXPECT_TRUE(FlushFileBuffers(folder));
    char byte = 0;
    DWORD done = 0;
    EXPECT_FALSE(ReadFile(folder, &byte, 1, &done, nullptr));
    EXPECT_FALSE(scene.Write(folder, "x"));
    const std::vector<std::string> expected = {scene.Seen("open", "dir"), scene.Seen("open", "dir"),
                                               scene.Seen("fsync folder", "dir")};
    EXPECT_EQ(host_->FileCallsSeen(), expected);
    host_->ClearFileFaults();
}

// Creating a new file where a link was planted refuses, whether or not the link leads to
// something, and leaves what it leads to as it was.
TEST_F(FileFaults, CreateNewRefusesAPlantedLink) {
    Scene scene;
    ASSERT_EQ(::symlink(scene.tree.Host("a").c_str(), scene.tree.Host("to-a").c_str()), 0);
    ASSERT_EQ(::symlink(scene.tree.Host("nowhere").c_str(), scene.tree.Host("dangling").c_str()),
              0);
    for (const char* link : {"to-a", "dangling"}) {
        SCOPED_TRACE(link);
        SetLastError(0);
        EXPECT_FALSE(Opened(scene.Open(link, GENERIC_WRITE, CREATE_NEW)));
        EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    }
    EXPECT_EQ(scene.Read("a"), "old");
    EXPECT_EQ(scene.Read("nowhere"), "-");
}

// A look at a name's attributes finds every entry a move that may not replace would refuse: a
// link is taken for what it leads to, and one that leads nowhere, or to itself, for a plain file
// of its own; only a name with no entry at all is not found.
TEST_F(FileFaults, AttributesTellEveryEntryALinkToNothingToo) {
    Scene scene;
    for (const auto& [link, to] : {std::pair{"to-a", "a"}, std::pair{"to-dir", "dir"},
                                   std::pair{"dangling", "nowhere"}, std::pair{"self", "self"}})
        ASSERT_EQ(::symlink(scene.tree.Host(to).c_str(), scene.tree.Host(link).c_str()), 0);
    const struct {
        const char* name;
        DWORD told;  // the attributes, or the error when there are none
    } cases[] = {
        {"to-a", FILE_ATTRIBUTE_NORMAL},     {"to-dir", FILE_ATTRIBUTE_DIRECTORY},
        {"dangling", FILE_ATTRIBUTE_NORMAL}, {"self", FILE_ATTRIBUTE_NORMAL},
        {"nowhere", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        const DWORD attributes = GetFileAttributesA(scene.Path(c.name).c_str());
        EXPECT_EQ(attributes != INVALID_FILE_ATTRIBUTES ? attributes : GetLastError(), c.told);
    }
}

// A move that may not replace refuses every name taken (a file, a folder, a link leading
// nowhere), leaving all as it was, and moves to a free name: in the rename's own step, or, on a
// file system that cannot refuse there, after a look at the name. Each move is one rename call.
TEST_F(FileFaults, AMoveThatMayNotReplaceRefusesEveryNameTaken) {
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "looked at first" : "refused by the rename");
        HideNoReplaceRename(hidden);
        Scene scene;
        ASSERT_EQ(
            ::symlink(scene.tree.Host("nowhere").c_str(), scene.tree.Host("dangling").c_str()), 0);
        host_->PlanFileFaults({});
        std::vector<std::string> expected;
        const auto move = [&scene, &expected](const char* to, DWORD flags) {
            expected.push_back(scene.Seen("rename", "a.next") + " -> " + scene.tree.Host(to));
            return MoveFileExA(scene.Path("a.next").c_str(), scene.Path(to).c_str(), flags);
        };
        for (const char* taken : {"a", "dir", "dangling"}) {
            SCOPED_TRACE(taken);
            SetLastError(0);
            EXPECT_FALSE(move(taken, 0));
            EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
        }
        EXPECT_EQ(scene.Read("a"), "old");
        EXPECT_EQ(scene.Read("a.next"), "new");
        EXPECT_TRUE(std::filesystem::is_symlink(scene.tree.Host("dangling")));
        EXPECT_TRUE(move("b", MOVEFILE_WRITE_THROUGH));
        expected.push_back(scene.Seen("fsync folder"));
        EXPECT_EQ(scene.Read("b"), "new");
        EXPECT_EQ(scene.Read("a.next"), "-");
        EXPECT_EQ(host_->FileCallsSeen(), expected);
        host_->ClearFileFaults();
    }
    HideNoReplaceRename(false);
}

// Real failures report the system's error: a missing file is not found, a missing folder on
// its way is a missing path, a folder where a file is asked for is a folder (not a refusal), a
// link that leads back to itself a name that cannot be resolved, and anything else keeps its own
// error.
TEST_F(FileFaults, FailedCallsReportTheirOwnError) {
    struct Case {
        const char* name;
        std::function<BOOL(Scene&)> call;
        DWORD expected;
    };
    auto open = [](const char* name) {
        return [name](Scene& s) { return Opened(s.Open(name, GENERIC_READ, OPEN_EXISTING)); };
    };
    auto remove = [](const char* name) {
        return [name](Scene& s) { return DeleteFileA(s.Path(name).c_str()); };
    };
    const Case cases[] = {
        {"open a missing file", open("none"), ERROR_FILE_NOT_FOUND},
        {"open in a missing folder", open("none\\a"), ERROR_PATH_NOT_FOUND},
        {"open below a file", open("a\\b"), ERROR_PATH_NOT_FOUND},
        {"open a folder as a file", open("dir"), ERROR_DIRECTORY_NOT_SUPPORTED},
        {"open a folder to write",
         [](Scene& s) { return Opened(s.Open("dir", GENERIC_WRITE, OPEN_EXISTING)); },
         ERROR_DIRECTORY_NOT_SUPPORTED},
        {"create an existing file anew",
         [](Scene& s) { return Opened(s.Open("a", GENERIC_WRITE, CREATE_NEW)); },
         ERROR_FILE_EXISTS},
        {"delete a missing file", remove("none"), ERROR_FILE_NOT_FOUND},
        {"delete in a missing folder", remove("none\\a"), ERROR_PATH_NOT_FOUND},
        {"delete below a file", remove("a\\b"), ERROR_PATH_NOT_FOUND},
        {"delete a folder", remove("dir"), ERROR_DIRECTORY_NOT_SUPPORTED},
        {"replace a folder with a file",
         [](Scene& s) { return MoveFileExA(s.Path("a").c_str(), s.Path("dir").c_str(), kReplace); },
         ERROR_DIRECTORY_NOT_SUPPORTED},
        // A name the system cannot resolve, not a refusal of what was asked.
        {"open a link to itself",
         [](Scene& s) {
             if (::symlink(s.tree.Host("self").c_str(), s.tree.Host("self").c_str()) != 0)
                 return TRUE;
             return Opened(s.Open("self", GENERIC_READ, OPEN_EXISTING));
         },
         ERROR_CANT_RESOLVE_FILENAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        SetLastError(0);
        EXPECT_FALSE(c.call(scene));
        EXPECT_EQ(GetLastError(), c.expected);
    }
}

// What a folder holds, and the folders in it: "name=bytes;" for each file and "name/;" for each
// folder, by name.
std::string TreeListing(const std::string& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = std::filesystem::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            entries[name] = "/;";
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        entries[name] = "=" + std::string(std::istreambuf_iterator<char>(in), {}) + ";";
    }
    std::string listing;
    for (const auto& [name, rest] : entries)
        listing += name + rest;
    return listing;
}

// Makes the file with the bytes, flushed or not.
void Make(Scene& scene, const char* name, const std::string& bytes, bool flush) {
    HANDLE file = scene.Open(name, GENERIC_WRITE, CREATE_NEW);
    ASSERT_TRUE(scene.Write(file, bytes));
    if (flush) {
        ASSERT_TRUE(FlushFileBuffers(file));
    }
}

BOOL SyncFolder(Scene& scene, const char* name = "") {
    return FlushFileBuffers(scene.OpenFolder(name));
}

// A loss of the power keeps what reached the disk (bytes flushed, folder changes synced) and
// keeps or drops each change that did not, in every combination that can be: what the folder
// holds in each state the host puts on the disk.
TEST_F(FileFaults, APowerLossKeepsWhatLastedAndEachCombinationOfWhatDidNot) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> run;
        std::vector<std::string> states;  // what the folder holds in each
        int at = 0;                       // a call failed,
        int cutAt = 0;                    // and the one the power goes at
    };
    const std::string before = "a=old;a.next=new;dir/;";
    const Case cases[] = {
        {"bytes written without a flush are lost",
         [](Scene& s) {
             Make(s, "b", "b", false);
             SyncFolder(s);
         },
         {"a=old;a.next=new;b=;dir/;"}},
        {"a flushed file whose name was not synced may be gone",
         [](Scene& s) { Make(s, "b", "b", true); },
         {before, "a=old;a.next=new;b=b;dir/;"}},
        {"a rename without a folder sync may be undone",
         [](Scene& s) {
             MoveFileExA(s.Path("a.next").c_str(), s.Path("a").c_str(), MOVEFILE_REPLACE_EXISTING);
         },
         {before, "a=new;dir/;"}},
        {"a rename written through stays",
         [](Scene& s) { MoveFileExA(s.Path("a.next").c_str(), s.Path("a").c_str(), kReplace); },
         {"a=new;dir/;"}},
        // A rename into "dir" takes the name from the tree's folder and gives one to "dir".
        {"a rename between folders, the new one synced, may be undone",
         [](Scene& s) {
             MoveFileExA(s.Path("a.next").c_str(), s.Path("dir\\a").c_str(),
                         MOVEFILE_WRITE_THROUGH);
         },
         {before, "a=old;dir/;dir/a=new;"}},
        {"a rename between folders, the old one synced, may be undone",
         [](Scene& s) {
             MoveFileExA(s.Path("a.next").c_str(), s.Path("dir\\a").c_str(), 0);
             SyncFolder(s);
         },
         {before, "a=old;dir/;dir/a=new;"}},
        {"a rename between folders both synced stays",
         [](Scene& s) {
             MoveFileExA(s.Path("a.next").c_str(), s.Path("dir\\a").c_str(),
                         MOVEFILE_WRITE_THROUGH);
             SyncFolder(s);
         },
         {"a=old;dir/;dir/a=new;"}},
        {"a removal without a folder sync may come back",
         [](Scene& s) { DeleteFileA(s.Path("a").c_str()); },
         {before, "a.next=new;dir/;"}},
        {"a synced removal stays",
         [](Scene& s) {
             DeleteFileA(s.Path("a").c_str());
             SyncFolder(s);
         },
         {"a.next=new;dir/;"}},
        {"a file made and renamed, neither synced: never renamed without being made",
         [](Scene& s) {
             Make(s, "b", "b", true);
             MoveFileExA(s.Path("b").c_str(), s.Path("c").c_str(), 0);
         },
         {before, "a=old;a.next=new;b=b;dir/;", "a=old;a.next=new;c=b;dir/;"}},
        {"a folder whose making was not synced goes with what it holds",
         [](Scene& s) {
             CreateDirectoryA(s.Path("sub").c_str(), nullptr);
             Make(s, "sub/x", "x", true);
             SyncFolder(s, "sub");
         },
         {before, "a=old;a.next=new;dir/;sub/;sub/x=x;"}},
        // The calls: 1 open b, 2 write it, 3 open it again, 4 flush it (the cut).
        {"the cut fails its call and every later one",
         [](Scene& s) {
             Make(s, "b", "b", false);
             EXPECT_FALSE(FlushFileBuffers(s.Open("b", GENERIC_WRITE, OPEN_EXISTING)));
             EXPECT_FALSE(MoveFileExA(s.Path("a.next").c_str(), s.Path("a").c_str(), kReplace));
         },
         {before, "a=old;a.next=new;b=;dir/;"},
         0,
         4},
        // The calls: 1 delete a, 2 open the folder, 3 sync it (failed), 4 rename (the cut).
        {"a failed folder sync, then the cut",
         [](Scene& s) {
             DeleteFileA(s.Path("a").c_str());
             EXPECT_FALSE(SyncFolder(s));
             EXPECT_FALSE(MoveFileExA(s.Path("a.next").c_str(), s.Path("a").c_str(), kReplace));
         },
         {before, "a.next=new;dir/;"},
         3,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        host_->PlanFileFaults(
            {.at = c.at, .within = scene.tree.Root(), .powerLoss = true, .powerCutAt = c.cutAt});
        c.run(scene);
        EXPECT_EQ(host_->PowerCut(), c.cutAt != 0);
        std::vector<std::string> states;
        for (const host::PowerLossState& state : host_->PowerLossStates()) {
            host_->PutOnDisk(state);
            states.push_back(TreeListing(scene.tree.Root()));
        }
        std::vector<std::string> expected = c.states;
        std::sort(states.begin(), states.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(states, expected);
    }
}

// The cut fails the call it falls on and every file call after it, counted or not, each having
// done nothing, until the plan ends.
TEST_F(FileFaults, ThePowerCutFailsEveryFileCallFromItsOwn) {
    Scene scene;
    host_->PlanFileFaults({.within = scene.tree.Host("b"), .powerCutAt = 2});
    HANDLE b = scene.Open("b", GENERIC_WRITE, CREATE_NEW);
    ASSERT_TRUE(Opened(b));
    EXPECT_FALSE(host_->PowerCut());
    EXPECT_FALSE(scene.Write(b, "new"));
    EXPECT_EQ(GetLastError(), ERROR_IO_DEVICE);
    EXPECT_TRUE(host_->PowerCut());
    EXPECT_FALSE(FlushFileBuffers(b));
    EXPECT_FALSE(DeleteFileA(scene.Path("a").c_str())) << "a call the plan does not count";
    EXPECT_FALSE(Opened(scene.Open("a", GENERIC_READ, OPEN_EXISTING)));
    EXPECT_EQ(host_->FileCallsCounted(), 2);
    EXPECT_EQ(scene.Read("a"), "old");
    EXPECT_EQ(scene.Read("b"), "");
    host_->ClearFileFaults();
    EXPECT_FALSE(host_->PowerCut());
    EXPECT_TRUE(scene.Write(b, "new"));
    EXPECT_EQ(scene.Read("b"), "new");
}

// A search matches names as the platform's wildcards do: "*" any run, "?" one character, letters
// in either case, and "*.*" every name, a dotless one too. A pattern of many stars that no name
// matches ends at once: the match never tries every split of a long name.
TEST_F(FileFaults, ASearchMatchesWildcardsInOnePass) {
    Scene scene;
    for (const char* name : {"save.dat.old-1", "SAVE.DAT.OLD-12", "s?.dat", "abc"})
        scene.tree.Write(name, "x");
    scene.tree.Write(std::string(200, 'a').c_str(), "x");
    struct Case {
        std::string pattern;
        std::string found;  // the names found, in byte order, each followed by ';'
    };
    const Case cases[] = {
        {"save.dat.old-*", "SAVE.DAT.OLD-12;save.dat.old-1;"},
        {"save.dat.old-?", "save.dat.old-1;"},
        {"s?.dat", "s?.dat;"},
        {"*.*",
         "SAVE.DAT.OLD-12;a;a.next;" + std::string(200, 'a') + ";abc;dir;s?.dat;save.dat.old-1;"},
        {"a*c", "abc;"},
        {"*b*", "abc;"},
        {"a.", ""},
        {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        std::string shown;
        for (const std::string& name : FoundNames(scene.tree, c.pattern))
            if (name != "." && name != "..") shown += name + ";";
        EXPECT_EQ(shown, c.found);
    }
}

// A "*" followed only by ".*" or "." matches whatever of the name is left, nothing too: one
// reached just as the name ends matches it ("a*.*" is every name that starts with "a", "a"
// itself among them). Without a "*" before it the dot is the name's own.
TEST_F(FileFaults, AStarBeforeATrailingDotMatchesAtTheNamesEndToo) {
    struct Case {
        const char* name;
        const char* pattern;
        bool found;
    };
    const Case cases[] = {
        {"a", "a*.*", true},      {"abc", "*c*.*", true},    {"ABC", "*c*.*", true},
        {"c", "?*.*", true},      {"abc", "abc*.", true},    {"abc", "abc**.*", true},
        {"abc", "a?c*.*", true},  {"abc", "*b*c*.", true},   {"d.e", "d*.", true},
        {"d.e", "d.e*.*", true},  {"abc", "abc.*", false},   {"abc", "abc.", false},
        {"abc", "abc*.c", false}, {"abc", "abcd*.*", false}, {"abc", "*c*.x", false},
        {"abc", "*c?*.*", false}, {"d.e", "d.e.*", false},   {"c", "?c*.*", false},
    };
    TempTree tree;
    for (const Case& c : cases)
        tree.Write(c.name, "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.pattern);
        EXPECT_EQ(FoundNames(tree, c.pattern).count(c.name), c.found ? 1u : 0u);
    }
}

// The rule a search's wildcards stand for, tried the slow way: "*" takes every run of the name in
// turn, and one followed only by ".*" or "." whatever is left.
bool MatchesSomeSplit(std::string_view name, std::string_view pattern) {
    const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (pattern.empty()) return name.empty();
    if (pattern.front() == '*') {
        pattern.remove_prefix(std::min(pattern.find_first_not_of('*'), pattern.size()));
        if (pattern.empty()) return true;
        for (std::size_t k = 0; k < name.size(); ++k)
            if (MatchesSomeSplit(name.substr(k), pattern)) return true;
        return pattern == ".*" || pattern == ".";
    }
    return !name.empty() &&
           (pattern.front() == '?' || fold(pattern.front()) == fold(name.front())) &&
           MatchesSomeSplit(name.substr(1), pattern.substr(1));
}

// A search finds exactly the names the slow rule matches, for every name of up to three of "a",
// "b", "C" and "." and a thousand patterns of up to six of "a", "B", "c", ".", "*" and "?".
TEST_F(FileFaults, ASearchFindsWhatTheRuleOfEverySplitMatches) {
    TempTree tree;
    const std::string letters = "abC.";
    for (std::size_t length = 1; length <= 3; ++length)
        for (std::size_t k = 0, count = 1 << (2 * length); k < count; ++k) {
            std::string name;
            for (std::size_t at = 0, rest = k; at < length; ++at, rest /= 4)
                name += letters[rest % 4];
            if (name != "." && name != "..") tree.Write(name, "x");
        }
    const std::set<std::string> every = FoundNames(tree, "*");
    ASSERT_EQ(every.size(), 4u + 16 + 64) << "each name, \".\" and \"..\"";
    const std::string symbols = "aBc.*?";
    std::uint32_t seed = 1;
    const auto next = [&seed](std::uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 16) % below;
    };
    for (int round = 0; round < 1000; ++round) {
        std::string pattern;
        for (std::uint32_t length = 1 + next(6); pattern.size() < length;)
            pattern += symbols[next(static_cast<std::uint32_t>(symbols.size()))];
        std::set<std::string> matched;
        for (const std::string& name : every)
            if (MatchesSomeSplit(name, pattern)) matched.insert(name);
        ASSERT_EQ(FoundNames(tree, pattern), matched) << pattern;
    }
}

// A plan that counts only its look-ups lets every other call go on uncounted: its `at` falls on
// the first look-up named, whatever came before it.
TEST_F(FileFaults, APlanOfLookUpsAloneCountsOnlyThem) {
    Scene scene;
    host_->PlanFileFaults({.at = 2,
                           .error = EIO,
                           .within = scene.tree.Root(),
                           .lookUps = {"stat"},
                           .onlyLookUps = true});
    HANDLE b = scene.Open("b", GENERIC_WRITE, CREATE_NEW);
    ASSERT_TRUE(Opened(b));
    EXPECT_TRUE(scene.Write(b, "new"));
    EXPECT_NE(GetFileAttributesA(scene.Path("a").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(DeleteFileA(scene.Path("a.next").c_str()));
    EXPECT_EQ(GetFileAttributesA(scene.Path("b").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_IO_DEVICE);
    EXPECT_EQ(host_->FileCallsCounted(), 2);
    host_->ClearFileFaults();
    // The same for calls of a name: the first folder sync fails, whatever came before it.
    host_->PlanFileFaults(
        {.at = 1, .error = EIO, .within = scene.tree.Root(), .onlyCalls = {"fsync folder"}});
    EXPECT_TRUE(DeleteFileA(scene.Path("b").c_str()));
    EXPECT_FALSE(SyncFolder(scene));
    EXPECT_EQ(host_->FileCallsCounted(), 1);
}

// A plan may go on with the record of the plan before: a removal whose folder sync failed then
// may still be lost at this plan's cut, and one made to last then stays; a plan that starts
// anew takes what is there for the disk's.
TEST_F(FileFaults, APlanThatKeepsThePowerRecordCanLoseAnEarlierPlansChange) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "record kept" : "record anew");
        Scene scene;
        scene.tree.Write("c", "c");
        host_->PlanFileFaults({.within = scene.tree.Root(), .powerLoss = true});
        ASSERT_TRUE(DeleteFileA(scene.Path("a").c_str()));
        ASSERT_TRUE(DeleteFileA(scene.Path("c").c_str()));
        ASSERT_TRUE(SyncFolder(scene));
        ASSERT_TRUE(DeleteFileA(scene.Path("a.next").c_str()));
        host_->ClearFileFaults();
        host_->PlanFileFaults({.within = scene.tree.Root(),
                               .powerLoss = true,
                               .keepPowerRecord = keep,
                               .powerCutAt = 1});
        EXPECT_FALSE(DeleteFileA(scene.Path("dir").c_str()));
        std::vector<std::string> states;
        for (const host::PowerLossState& state : host_->PowerLossStates()) {
            host_->PutOnDisk(state);
            states.push_back(TreeListing(scene.tree.Root()));
        }
        std::sort(states.begin(), states.end());
        const std::vector<std::string> expected =
            keep ? std::vector<std::string>{"a.next=new;dir/;", "dir/;"}
                 : std::vector<std::string>{"dir/;"};
        EXPECT_EQ(states, expected);
    }
}

// More changes that did not last than are combined give each run of them from the first and
// each one dropped alone: six removals give seven runs and six drops, one of them a run.
TEST_F(FileFaults, BeyondTheBoundEachRunOfChangesAndEachDroppedAlone) {
    Scene scene;
    const char* names[] = {"c1", "c2", "c3", "c4", "c5", "c6"};
    for (const char* name : names)
        scene.tree.Write(name, name);
    host_->PlanFileFaults({.within = scene.tree.Root(), .powerLoss = true});
    for (const char* name : names)
        ASSERT_TRUE(DeleteFileA(scene.Path(name).c_str()));
    const std::vector<host::PowerLossState> states = host_->PowerLossStates();
    EXPECT_EQ(states.size(), 12u);
    EXPECT_EQ(states.front().dropped, "") << "the state with every change comes first";
    std::vector<std::string> listings;
    for (const host::PowerLossState& state : states) {
        host_->PutOnDisk(state);
        listings.push_back(TreeListing(scene.tree.Root()));
    }
    const auto given = [&listings](const std::string& listing) {
        return std::count(listings.begin(), listings.end(), listing);
    };
    EXPECT_EQ(given("a=old;a.next=new;dir/;"), 1);
    EXPECT_EQ(given("a=old;a.next=new;c1=c1;c2=c2;c3=c3;c4=c4;c5=c5;c6=c6;dir/;"), 1);
    EXPECT_EQ(given("a=old;a.next=new;c3=c3;c4=c4;c5=c5;c6=c6;dir/;"), 1) << "a run";
    EXPECT_EQ(given("a=old;a.next=new;c4=c4;dir/;"), 1) << "one dropped alone";
    EXPECT_EQ(given("a=old;a.next=new;c1=c1;c3=c3;dir/;"), 0) << "no other combination";
}

}  // namespace
