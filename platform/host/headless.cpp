/*
 * Implements the headless host's window record, scripted events, instance locks and input devices,
 * each public method holding mutex_ for the whole call. PollEvent hands out the first scripted
 * event due by pump count or virtual time and passes it through NoteInput, so key, button and
 * mouse state follow events as they are delivered. Readers copy that state out; test setters
 * change it directly.
 */
#include "platform/host/headless.h"

#include <algorithm>

namespace host {

// Replaces any earlier spec and shows the window at once; WindowsOpened counts every call, a
// reopen included.
bool HeadlessHost::OpenWindow(const WindowSpec& spec) {
    std::lock_guard lock(mutex_);
    window_ = spec;
    windowOpen_ = true;
    windowVisible_ = true;
    ++windowsOpened_;
    return true;
}

// The spec stays, so Window() still reports the last title, size and position.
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
    // Scans in push order, so among due events the earliest pushed comes first, whatever its pump
    // or time.
    for (auto it = script_.begin(); it != script_.end(); ++it) {
        // Push stores pump 0, due on any poll; PushAtTime stores pump -1 so only its time decides.
        // An event at pump 2 comes out once two polls have found nothing due.
        bool due = (it->pump >= 0 && pumps_ >= it->pump) || (it->atTime && now >= it->atTime);
        if (!due) continue;
        *event = std::move(it->event);
        script_.erase(it);
        NoteInput(*event);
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
    // A time of 0 is stored as 1, because atTime 0 means not by time.
    script_.push_back({-1, nanoseconds ? nanoseconds : 1, event});
}

int HeadlessHost::Pumps() {
    std::lock_guard lock(mutex_);
    return pumps_;
}

LockTake HeadlessHost::AcquireInstanceLock(const std::string& name) {
    std::lock_guard lock(mutex_);
    // A name held elsewhere wins; taking a name already held here succeeds again, the set keeping
    // one entry.
    if (heldElsewhere_.count(name)) return LockTake::kHeldElsewhere;
    heldHere_.insert(name);
    return LockTake::kTaken;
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

bool HeadlessHost::HoldsInstanceLock(const std::string& name) {
    std::lock_guard lock(mutex_);
    return heldHere_.count(name) != 0;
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

// ---- Input devices ----

void HeadlessHost::NoteInput(const Event& event) {
    switch (event.kind) {
        case EventKind::kKeyDown:
        case EventKind::kKeyUp:
            if (event.scanCode > 0 && event.scanCode < 256) {
                // Only scan codes 1 to 255 are kept: a down key reads 0x80, an up key 0.
                keys_[event.scanCode] = event.kind == EventKind::kKeyDown ? 0x80 : 0;
            }
            break;
        case EventKind::kMouseButtonDown:
        case EventKind::kMouseButtonUp:
            if (event.button >= 0 && event.button < 8) {
                // Buttons 0 to 7 map to bits of buttons; any other button is dropped.
                int bit = 1 << event.button;
                mouse_.buttons = event.kind == EventKind::kMouseButtonDown
                                     ? (mouse_.buttons | bit)
                                     : (mouse_.buttons & ~bit);
            }
            break;
        case EventKind::kMouseMove:
            // Deltas add up from the last position, which starts at (0, 0): moves to (10, 5) then
            // (12, 3) give dx 12 and dy 3 until ReadMouse clears them.
            mouse_.dx += event.x - mouseX_;
            mouse_.dy += event.y - mouseY_;
            mouseX_ = event.x;
            mouseY_ = event.y;
            break;
        case EventKind::kMouseWheel:
            if (!event.horizontal) mouse_.wheel += event.wheelDelta;
            break;
        default:
            break;
    }
}

void HeadlessHost::ReadKeyboard(std::uint8_t keys[256]) {
    std::lock_guard lock(mutex_);
    std::copy(keys_, keys_ + 256, keys);
}

MouseState HeadlessHost::ReadMouse() {
    std::lock_guard lock(mutex_);
    MouseState now = mouse_;
    // Deltas and wheel are reported once and then cleared; the buttons stay.
    mouse_.dx = mouse_.dy = mouse_.wheel = 0;
    return now;
}

void HeadlessHost::SetKeyDown(int code, bool down) {
    std::lock_guard lock(mutex_);
    if (code > 0 && code < 256) keys_[code] = down ? 0x80 : 0;
}

bool HeadlessHost::PadInSlot(int slot, PadInfo* info) {
    std::lock_guard lock(mutex_);
    if (slot < 0 || slot >= kPadSlots || !plugged_[slot]) return false;
    if (info) *info = pads_[slot].info;
    return true;
}

bool HeadlessHost::ReadPad(int slot, PadState* state) {
    std::lock_guard lock(mutex_);
    if (slot < 0 || slot >= kPadSlots || !plugged_[slot]) return false;
    if (state) *state = pads_[slot].state;
    return true;
}

bool HeadlessHost::SetPadRumble(int slot, int low, int high) {
    std::lock_guard lock(mutex_);
    // Rumble is set only on a plugged pad whose info says it has rumble.
    if (slot < 0 || slot >= kPadSlots || !plugged_[slot] || !pads_[slot].info.rumble) return false;
    pads_[slot].low = low;
    pads_[slot].high = high;
    return true;
}

int HeadlessHost::PlugPad(const PadInfo& info) {
    std::lock_guard lock(mutex_);
    // The slot's last pad id outlives unplugging and is passed to ChoosePadSlot; on -1 every slot
    // stays as it was.
    int slot = ChoosePadSlot(lastIds_, plugged_, info.id);
    if (slot < 0) return -1;
    plugged_[slot] = true;
    lastIds_[slot] = info.id;
    // Resetting the slot clears the previous pad's state and rumble strengths.
    pads_[slot] = PadSlot{};
    pads_[slot].info = info;
    return slot;
}

void HeadlessHost::UnplugPad(int slot) {
    std::lock_guard lock(mutex_);
    // Only the plugged flag changes; the info, state and last id stay.
    if (slot >= 0 && slot < kPadSlots) plugged_[slot] = false;
}

void HeadlessHost::SetPadState(int slot, const PadState& state) {
    std::lock_guard lock(mutex_);
    if (slot >= 0 && slot < kPadSlots) pads_[slot].state = state;
}

std::pair<int, int> HeadlessHost::PadRumble(int slot) {
    std::lock_guard lock(mutex_);
    if (slot < 0 || slot >= kPadSlots) return {0, 0};
    return {pads_[slot].low, pads_[slot].high};
}

}  // namespace host
