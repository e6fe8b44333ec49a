#include "engine/core/window_services.h"

#include <cstring>

#include "engine/core/strings.h"
#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "platform/win32/clipboard.h"

namespace {

// The clipboard's text block while it is open; the clipboard is closed when the scope ends.
class ClipboardTextScope {
public:
    ClipboardTextScope() {
        if (!OpenClipboard(GetMainWindow())) return;
        open_ = true;
        block_ = GetClipboardData(CF_TEXT);
        if (block_) text_ = static_cast<const char*>(GlobalLock(block_));
    }
    ~ClipboardTextScope() {
        if (text_) GlobalUnlock(block_);
        if (open_) CloseClipboard();
    }
    ClipboardTextScope(const ClipboardTextScope&) = delete;
    ClipboardTextScope& operator=(const ClipboardTextScope&) = delete;
    const char* text() const { return text_; }
    int blockSize() const { return static_cast<int>(GlobalSize(block_)); }

private:
    bool open_ = false;
    HGLOBAL block_ = nullptr;
    const char* text_ = nullptr;
};

}  // namespace

int ReadClipboardText(char* out, int outSize) {
    ClipboardTextScope clipboard;
    if (!clipboard.text()) return -1;
    int blockSize = clipboard.blockSize();
    if (!out) return blockSize + 1;
    if (outSize <= 0) return -1;
    int length = static_cast<int>(strnlen(clipboard.text(), blockSize));
    length = FitToCharBoundary(clipboard.text(), length, outSize - 1);
    std::memcpy(out, clipboard.text(), length);
    out[length] = '\0';
    return 0;
}

int WriteClipboardText(const char* text) {
    if (!text) text = "";
    std::size_t size = std::strlen(text) + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) return 0;
    std::memcpy(GlobalLock(block), text, size);
    GlobalUnlock(block);
    if (!OpenClipboard(GetMainWindow())) {
        GlobalFree(block);
        return 0;
    }
    EmptyClipboard();
    if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
    CloseClipboard();
    return 0;
}
