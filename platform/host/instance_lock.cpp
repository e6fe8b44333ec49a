#include "platform/host/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace host {
namespace {

// The lock file of a name: in the user's runtime folder (or /tmp), named by the user id
// and a hash of the name, so any bytes may name a lock.
std::string LockPath(const std::string& name) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    if (!folder || !*folder) folder = "/tmp";
    char file[64];
    std::snprintf(file, sizeof file, "/brask-%u-%016llx.lock", static_cast<unsigned>(getuid()),
                  static_cast<unsigned long long>(hash));
    return std::string(folder) + file;
}

int OpenLockFile(const std::string& name) {
    return open(LockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

}  // namespace

InstanceLocks::~InstanceLocks() {
    for (auto& [name, fd] : held_)
        close(fd);
}

LockTake InstanceLocks::Acquire(const std::string& name) {
    if (held_.count(name)) return LockTake::kTaken;
    int fd = OpenLockFile(name);
    if (fd < 0) return LockTake::kUnavailable;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool elsewhere = errno == EWOULDBLOCK;
        close(fd);
        return elsewhere ? LockTake::kHeldElsewhere : LockTake::kUnavailable;
    }
    held_[name] = fd;
    return LockTake::kTaken;
}

void InstanceLocks::Release(const std::string& name) {
    auto it = held_.find(name);
    if (it == held_.end()) return;
    close(it->second);  // closing drops the lock; the file stays for the next holder
    held_.erase(it);
}

bool InstanceLocks::HeldElsewhere(const std::string& name) {
    if (held_.count(name)) return false;
    int fd = OpenLockFile(name);
    if (fd < 0) return false;
    bool elsewhere = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return elsewhere;
}

}  // namespace host
