// The headless host's window services: a clipboard of its own and the cursor's visibility.
#include "platform/host/headless.h"

namespace host {

bool HeadlessHost::GetClipboardText(std::string* utf8) {
    std::lock_guard lock(mutex_);
    if (!clipboardHolds_) return false;
    if (utf8) *utf8 = clipboard_;
    return true;
}

bool HeadlessHost::SetClipboardText(const std::string& utf8) {
    std::lock_guard lock(mutex_);
    clipboard_ = utf8;
    clipboardHolds_ = true;
    return true;
}

void HeadlessHost::ClearClipboard() {
    std::lock_guard lock(mutex_);
    clipboard_.clear();
    clipboardHolds_ = false;
}

void HeadlessHost::SetCursorVisible(bool visible) {
    std::lock_guard lock(mutex_);
    cursorVisible_ = visible;
}

bool HeadlessHost::CursorVisible() {
    std::lock_guard lock(mutex_);
    return cursorVisible_;
}

}  // namespace host
