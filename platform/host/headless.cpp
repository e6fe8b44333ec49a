#include "platform/host/headless.h"

namespace host {

bool HeadlessHost::OpenWindow(const WindowSpec& spec) {
    std::lock_guard lock(mutex_);
    window_ = spec;
    windowOpen_ = true;
    windowVisible_ = true;
    ++windowsOpened_;
    return true;
}

void HeadlessHost::CloseWindow() {
    std::lock_guard lock(mutex_);
    windowOpen_ = false;
    windowVisible_ = false;
}

void HeadlessHost::SetWindowTitle(const std::string& utf8) {
    std::lock_guard lock(mutex_);
    window_.title = utf8;
}

void HeadlessHost::SetWindowClientSize(int width, int height) {
    std::lock_guard lock(mutex_);
    window_.clientWidth = width;
    window_.clientHeight = height;
}

void HeadlessHost::SetWindowPosition(int x, int y) {
    std::lock_guard lock(mutex_);
    window_.x = x;
    window_.y = y;
}

void HeadlessHost::SetWindowVisible(bool visible) {
    std::lock_guard lock(mutex_);
    windowVisible_ = visible;
}

bool HeadlessHost::PollEvent(Event* event) {
    std::lock_guard lock(mutex_);
    const std::uint64_t now = now_.load();
    for (auto it = script_.begin(); it != script_.end(); ++it) {
        bool due = (it->pump >= 0 && pumps_ >= it->pump) || (it->atTime && now >= it->atTime);
        if (!due) continue;
        *event = std::move(it->event);
        script_.erase(it);
        return true;
    }
    ++pumps_;
    return false;
}

void HeadlessHost::Push(const Event& event) {
    std::lock_guard lock(mutex_);
    script_.push_back({0, 0, event});
}

void HeadlessHost::PushAtPump(int pump, const Event& event) {
    std::lock_guard lock(mutex_);
    script_.push_back({pump, 0, event});
}

void HeadlessHost::PushAtTime(std::uint64_t nanoseconds, const Event& event) {
    std::lock_guard lock(mutex_);
    script_.push_back({-1, nanoseconds ? nanoseconds : 1, event});
}

int HeadlessHost::Pumps() {
    std::lock_guard lock(mutex_);
    return pumps_;
}

bool HeadlessHost::AcquireInstanceLock(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (heldElsewhere_.count(name)) return false;
    heldHere_.insert(name);
    return true;
}

void HeadlessHost::ReleaseInstanceLock(const std::string& name) {
    std::lock_guard lock(mutex_);
    heldHere_.erase(name);
}

bool HeadlessHost::IsInstanceLockHeldElsewhere(const std::string& name) {
    std::lock_guard lock(mutex_);
    return heldElsewhere_.count(name) != 0;
}

void HeadlessHost::HoldInstanceLockElsewhere(const std::string& name) {
    std::lock_guard lock(mutex_);
    heldElsewhere_.insert(name);
}

bool HeadlessHost::WindowOpen() {
    std::lock_guard lock(mutex_);
    return windowOpen_;
}

bool HeadlessHost::WindowVisible() {
    std::lock_guard lock(mutex_);
    return windowVisible_;
}

WindowSpec HeadlessHost::Window() {
    std::lock_guard lock(mutex_);
    return window_;
}

int HeadlessHost::WindowsOpened() {
    std::lock_guard lock(mutex_);
    return windowsOpened_;
}

}  // namespace host
