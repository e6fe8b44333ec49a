// Named locks for the current user across processes, on lock files: while one process
// holds a name, every other process of the user sees it held.
#pragma once

#include <map>
#include <string>

namespace host {

// What taking a named lock came to.
enum class LockTake {
    kTaken,          // this process holds the name (also when it held it already)
    kHeldElsewhere,  // another process holds it
    kUnavailable,    // its lock file cannot be made or locked: nothing can be told
};

class InstanceLocks {
public:
    InstanceLocks() = default;
    InstanceLocks(const InstanceLocks&) = delete;
    InstanceLocks& operator=(const InstanceLocks&) = delete;
    ~InstanceLocks();

    // Looks and takes in one step: of processes taking a free name at once, one gets it.
    LockTake Acquire(const std::string& name);
    void Release(const std::string& name);
    // True only when another process holds the name; a name this one holds is not.
    bool HeldElsewhere(const std::string& name);

private:
    std::map<std::string, int> held_;  // name -> the open, locked file
};

}  // namespace host
