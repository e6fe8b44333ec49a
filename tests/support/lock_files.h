// The per-user lock files that the game's own host keeps its instance locks in, for tests:
// a headless host that keeps its locks there, and the folder they are placed in.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/host/headless.h"
#include "platform/host/instance_lock.h"

// The headless host, with the instance locks of the game's host: seen by every process of
// the user, and by every other InstanceLocks of this one (a lock file is locked per opening).
class LockFileHost : public host::HeadlessHost {
public:
    host::LockTake AcquireInstanceLock(const std::string& name) override {
        return locks_.Acquire(name);
    }
    void ReleaseInstanceLock(const std::string& name) override { locks_.Release(name); }
    bool IsInstanceLockHeldElsewhere(const std::string& name) override {
        return locks_.HeldElsewhere(name);
    }

private:
    host::InstanceLocks locks_;
};

// Places the lock files in a folder of the test's while it lives (the user's runtime
// folder); the folder of before comes back after.
class LockFolder {
public:
    explicit LockFolder(const std::string& folder) {
        if (const char* before = getenv(kVariable)) before_ = before;
        setenv(kVariable, folder.c_str(), 1);
    }
    ~LockFolder() {
        if (before_) {
            setenv(kVariable, before_->c_str(), 1);
        } else {
            unsetenv(kVariable);
        }
    }
    LockFolder(const LockFolder&) = delete;
    LockFolder& operator=(const LockFolder&) = delete;

private:
    static constexpr const char* kVariable = "XDG_RUNTIME_DIR";
    std::optional<std::string> before_;
};
