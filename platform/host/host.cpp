#include "platform/host/host.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <thread>

#include "platform/host/headless.h"

namespace host {
namespace {

std::mutex gHostMutex;
std::unique_ptr<Host> gHost;

}  // namespace

Host& Current() {
    std::lock_guard lock(gHostMutex);
    if (!gHost) gHost = std::make_unique<HeadlessHost>();
    return *gHost;
}

std::unique_ptr<Host> Install(std::unique_ptr<Host> next) {
    std::lock_guard lock(gHostMutex);
    std::unique_ptr<Host> previous = std::move(gHost);
    gHost = std::move(next);
    return previous;
}

void RecordCall(const char* call) {
    Current().RecordCall(call);
}

bool ShouldFail(const char* call) {
    return Current().ShouldFail(call);
}

void Host::ReadKeyboard(std::uint8_t keys[256]) {
    std::memset(keys, 0, 256);
}

int ChoosePadSlot(const std::uint64_t lastIds[kPadSlots], const bool plugged[kPadSlots],
                  std::uint64_t id) {
    for (int slot = 0; slot < kPadSlots; ++slot) {
        if (!plugged[slot] && id != 0 && lastIds[slot] == id) return slot;
    }
    for (int slot = 0; slot < kPadSlots; ++slot) {
        if (!plugged[slot] && lastIds[slot] == 0) return slot;
    }
    for (int slot = 0; slot < kPadSlots; ++slot) {
        if (!plugged[slot]) return slot;
    }
    return -1;
}

bool Host::OpenWithDesktop(const std::string& utf8Target) {
    char program[] = "xdg-open";
    std::string target = utf8Target;
    char* argv[] = {program, target.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) return false;
    // The opener may outlive the call (a browser it starts keeps going); reap it aside.
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
    return true;
}

HeadlessHost* CurrentHeadless() {
    return dynamic_cast<HeadlessHost*>(&Current());
}

bool HeadlessHost::OpenWithDesktop(const std::string& utf8Target) {
    RecordCall(("OpenWithDesktop " + utf8Target).c_str());
    return !ShouldFail("OpenWithDesktop");
}

void HeadlessHost::RecordCall(const char* call) {
    std::lock_guard lock(mutex_);
    calls_.emplace_back(call);
}

bool HeadlessHost::ShouldFail(const char* call) {
    std::lock_guard lock(mutex_);
    return failing_.count(call) != 0;
}

void HeadlessHost::DebugOutput(const char* text) {
    std::lock_guard lock(mutex_);
    debugText_ += text;
}

std::vector<std::string> HeadlessHost::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void HeadlessHost::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void HeadlessHost::FailCall(const std::string& call) {
    std::lock_guard lock(mutex_);
    failing_.insert(call);
}

void HeadlessHost::ClearFailures() {
    std::lock_guard lock(mutex_);
    failing_.clear();
}

std::string HeadlessHost::DebugText() const {
    std::lock_guard lock(mutex_);
    return debugText_;
}

}  // namespace host
