#include "engine/core/window_services.h"

#include <cstring>

#include "engine/core/memory.h"
#include "engine/core/strings.h"
#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/screen_mode.h"
#include "platform/win32/clipboard.h"

namespace {

WindowServices& Services() {
    return gSystemState.run.services;
}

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

int GetMousePosition(int* x, int* y) {
    POINT cursor{};
    GetCursorPos(&cursor);
    int outX = cursor.x;
    int outY = cursor.y;
    if (gSystemState.settings.windowMode) {
        const RECT& client = gSystemState.run.window.clientScreenRect;
        double scaleX, scaleY;
        GetWindowScale(&scaleX, &scaleY);
        outX = static_cast<int>((cursor.x - client.left) / scaleX);
        outY = static_cast<int>((cursor.y - client.top - MeasureToolbarHeight()) / scaleY);
    }
    if (x) *x = outX;
    if (y) *y = outY;
    return 0;
}

int RecordMouseClick(int button) {
    WindowServices& s = Services();
    if (s.clickCount >= kClickLogSize) return 0;
    MouseClick& click = s.clicks[s.clickCount++];
    click.button = button;
    GetMousePosition(&click.x, &click.y);
    return 0;
}

int HandleWindowMove(LPARAM lParam) {
    WindowRuntime& w = gSystemState.run.window;
    RECT client;
    if (DrivesCallerWindow() || !GetClientRect(w.mainWindow, &client)) return 0;
    std::uintptr_t bits = static_cast<std::uintptr_t>(lParam);
    int left = static_cast<short>(LOWORD(bits));
    int top = static_cast<short>(HIWORD(bits));
    w.clientScreenRect = {left, top, left + client.right, top + client.bottom};
    // The device's viewport follows the window: the draw area is set again.
    if (ScreenMode.initialised) {
        int area[4];
        GetRequestedDrawArea(area);
        SetDrawClipArea(area[0], area[1], area[2], area[3]);
    }
    return 0;
}

int ForceWindowForeground(HWND window, int topmost) {
    DWORD ownThread = GetWindowThreadProcessId(window, nullptr);
    DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    AttachThreadInput(ownThread, foregroundThread, TRUE);
    DWORD timeout = 0;
    SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
    SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
    SetForegroundWindow(window);
    SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0,
                          reinterpret_cast<void*>(static_cast<std::uintptr_t>(timeout)), 0);
    AttachThreadInput(ownThread, foregroundThread, FALSE);
    if (topmost) {
        SetWindowPos(GetMainWindow(), HWND_TOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW);
    }
    return 0;
}

int FindToolbarButton(int id) {
    const WindowServices& s = Services();
    if (!s.toolbarExists) return -1;
    for (int i = 0; i < s.toolbarButtonCount; ++i) {
        const ToolbarButton& button = s.toolbarButtons[i];
        if (button.id == id && button.kind != kToolbarSeparator) return i;
    }
    return -1;
}

int MeasureToolbarHeight() {
    const WindowServices& s = Services();
    RECT rect;
    if (!s.toolbarExists || !GetWindowRect(s.toolbarWindow, &rect)) return 0;
    return rect.bottom - rect.top;
}

int RemoveToolbarButtons() {
    WindowServices& s = Services();
    if (!s.toolbarExists) return -1;
    // Each deletion moves the next button to index 0.
    for (int i = 0; i < s.toolbarButtonCount; ++i)
        SendMessageA(s.toolbarWindow, TB_DELETEBUTTON, 0, 0);
    s.toolbarButtonCount = 0;
    return 0;
}

int StoreDroppedFiles(HDROP drop) {
    WindowServices& s = Services();
    UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count && s.droppedFileCount < kDroppedFilesSize; ++i) {
        UINT length = DragQueryFileA(drop, i, nullptr, 0);
        char* name = static_cast<char*>(MemAlloc(length + 1, __FILE__, __LINE__));
        if (!name) break;
        DragQueryFileA(drop, i, name, length + 1);
        s.droppedFiles[s.droppedFileCount++] = name;
    }
    DragFinish(drop);
    return 0;
}

int GetDroppedFileCount() {
    return Services().droppedFileCount;
}

const char* GetDroppedFileName(int index) {
    const WindowServices& s = Services();
    if (index < 0 || index >= s.droppedFileCount) return nullptr;
    return s.droppedFiles[index];
}

int ClearDroppedFiles() {
    WindowServices& s = Services();
    for (int i = 0; i < s.droppedFileCount; ++i) {
        MemFree(s.droppedFiles[i]);
        s.droppedFiles[i] = nullptr;
    }
    s.droppedFileCount = 0;
    return 0;
}
