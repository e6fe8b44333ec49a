// Named locks across processes: the lock files of the game's host, and the named mutexes
// of the stand-in over the current host's locks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/instance_lock.h"
#include "platform/win32/win32.h"
#include "tests/support/headless_fixture.h"
#include "tests/support/lock_files.h"

namespace {

// Each test gets its own empty folder under /tmp, and TearDown deletes it with every lock file
// left inside.
class LockFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX of this writable array in place, so after the call it holds
        // the new folder's path.
        char pattern[] = "/tmp/brask_locks_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Only file names are returned, in whatever order the directory gives, so callers check each
    // name rather than the order.
    std::vector<std::string> FilesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::string folder_;
};

// Two InstanceLocks stand for two processes: a lock file is locked per opening.
TEST_F(LockFileTest, ANameIsTakenByOneHolderAtATime) {
    LockFolder placed(folder_);
    host::InstanceLocks mine;
    host::InstanceLocks other;
    EXPECT_EQ(mine.Acquire("Brask"), host::LockTake::kTaken);
    // A second Acquire by the holder that already has the name still reports kTaken.
    EXPECT_EQ(mine.Acquire("Brask"), host::LockTake::kTaken);
    EXPECT_EQ(other.Acquire("Brask"), host::LockTake::kHeldElsewhere);
    EXPECT_TRUE(other.HeldElsewhere("Brask"));
    EXPECT_FALSE(mine.HeldElsewhere("Brask"));
    // The name "brask" differs from "Brask", so it gets its own lock file; that is why the folder
    // holds two files.
    EXPECT_EQ(other.Acquire("brask"), host::LockTake::kTaken);  // names are exact

    const std::vector<std::string> files = FilesInFolder();
    ASSERT_EQ(files.size(), 2u);
    // Both names give files that start with this same prefix, so the part after it must keep them
    // apart.
    const std::string prefix = "brask-" + std::to_string(getuid()) + "-";
    for (const std::string& file : files) {
        EXPECT_EQ(file.rfind(prefix, 0), 0u) << file;
        EXPECT_EQ(file.substr(file.size() - 5), ".lock") << file;
    }

    // Once mine releases the name, the other holder sees it free and can take it.
    mine.Release("Brask");
    EXPECT_FALSE(other.HeldElsewhere("Brask"));
    EXPECT_EQ(other.Acquire("Brask"), host::LockTake::kTaken);
}

TEST_F(LockFileTest, AFolderThatCannotHoldLockFilesTellsNothing) {
    LockFolder placed(folder_ + "/missing");
    host::InstanceLocks mine;
    // No file can be made in a missing folder: the name is reported unavailable, and HeldElsewhere
    // counts that as not held.
    EXPECT_EQ(mine.Acquire("Brask"), host::LockTake::kUnavailable);
    EXPECT_FALSE(mine.HeldElsewhere("Brask"));
}

using NamedMutexTest = HeadlessFixture;

TEST_F(NamedMutexTest, NameLastsWhileAHandleOfItsMakerIsOpen) {
    SetLastError(ERROR_ALREADY_EXISTS);  // a new mutex says so whatever came before
    HANDLE first = CreateMutexA(nullptr, FALSE, "Solo");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_TRUE(host_->HoldsInstanceLock("Solo"));
    HANDLE second = CreateMutexA(nullptr, TRUE, "Solo");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The lock stays held until the last open handle to the name is closed.
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(host_->HoldsInstanceLock("Solo"));
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_FALSE(host_->HoldsInstanceLock("Solo"));

    HANDLE again = CreateMutexA(nullptr, FALSE, "Solo");
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_TRUE(CloseHandle(again));
    EXPECT_FALSE(host_->HoldsInstanceLock("Solo"));
}

TEST_F(NamedMutexTest, NameOfAnotherProcessIsFoundAndLeftToIt) {
    // The name is held for another process, so CreateMutexA still returns a handle and reports
    // ERROR_ALREADY_EXISTS, but takes no lock, and closing the handle leaves the other's hold in
    // place.
    host_->HoldInstanceLockElsewhere("Taken");
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "Taken");
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(host_->HoldsInstanceLock("Taken"));
    EXPECT_TRUE(CloseHandle(mutex));
    EXPECT_TRUE(host_->IsInstanceLockHeldElsewhere("Taken"));
}

}  // namespace
