/*
 * Serves movable memory blocks from a handle table and moves CF_TEXT between the program and the
 * host's clipboard, converting to UTF-8 on the way out and back to code page 932 on the way in.
 * One mutex guards the block table, the open flag and the single block the clipboard owns. A block
 * made by GetClipboardData or accepted by SetClipboardData becomes owned; it is freed when
 * replaced, emptied or reset, and GlobalFree refuses it meanwhile.
 */
#include "platform/win32/clipboard.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "platform/host/host.h"
#include "platform/host/text_encoding.h"

namespace {

struct GlobalBlock {
    std::unique_ptr<unsigned char[]> bytes;
    SIZE_T size = 0;
};

// Blocks by handle: a handle is the address of its record, checked against the table.
struct ClipboardState {
    std::mutex mutex;
    std::map<HGLOBAL, std::unique_ptr<GlobalBlock>> blocks;
    bool open = false;
    HGLOBAL data = nullptr;  // the text block the clipboard owns (read or handed over)
};

ClipboardState& State() {
    static ClipboardState state;
    return state;
}

GlobalBlock* FindBlock(HGLOBAL handle) {
    auto it = State().blocks.find(handle);
    return it == State().blocks.end() ? nullptr : it->second.get();
}

// Callers hold the lock. A zero-byte request still gets one byte of storage, though GlobalSize
// reports zero; a failed allocation returns null instead of throwing.
HGLOBAL AllocLocked(UINT flags, SIZE_T bytes) {
    auto block = std::make_unique<GlobalBlock>();
    // One byte at least, so that every block has an address.
    block->bytes.reset(new (std::nothrow) unsigned char[bytes ? bytes : 1]);
    if (!block->bytes) return nullptr;
    if (flags & GMEM_ZEROINIT) std::memset(block->bytes.get(), 0, bytes ? bytes : 1);
    block->size = bytes;
    HGLOBAL handle = block.get();
    State().blocks[handle] = std::move(block);
    return handle;
}

// Frees the owned block, so a handle earlier returned by GetClipboardData or given to
// SetClipboardData no longer names a block.
void DropOwnedData() {
    if (State().data) State().blocks.erase(State().data);
    State().data = nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    std::lock_guard lock(State().mutex);
    return AllocLocked(flags, bytes);
}

LPVOID GlobalLock(HGLOBAL handle) {
    std::lock_guard lock(State().mutex);
    GlobalBlock* block = FindBlock(handle);
    return block ? block->bytes.get() : nullptr;
}

// There is no lock count; unlocking only checks that the handle names a block.
BOOL GlobalUnlock(HGLOBAL handle) {
    std::lock_guard lock(State().mutex);
    return FindBlock(handle) != nullptr;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
    std::lock_guard lock(State().mutex);
    // An unknown handle or the owned block comes back unchanged, which signals failure.
    if (!FindBlock(handle) || handle == State().data) return handle;
    State().blocks.erase(handle);
    return nullptr;
}

SIZE_T GlobalSize(HGLOBAL handle) {
    std::lock_guard lock(State().mutex);
    GlobalBlock* block = FindBlock(handle);
    return block ? block->size : 0;
}

BOOL OpenClipboard(HWND) {
    host::RecordCall("OpenClipboard");
    // Recorded even when a test makes it fail; the open flag is process-wide, so a second open
    // fails until CloseClipboard, whatever the window.
    if (host::ShouldFail("OpenClipboard")) return FALSE;
    std::lock_guard lock(State().mutex);
    if (State().open) return FALSE;
    State().open = true;
    return TRUE;
}

BOOL CloseClipboard() {
    std::lock_guard lock(State().mutex);
    if (!State().open) return FALSE;
    State().open = false;
    return TRUE;
}

BOOL EmptyClipboard() {
    std::lock_guard lock(State().mutex);
    if (!State().open) return FALSE;
    DropOwnedData();
    host::Current().SetClipboardText("");
    return TRUE;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    // Asks the host directly; the clipboard need not be open.
    return format == CF_TEXT && host::Current().GetClipboardText(nullptr);
}

HANDLE GetClipboardData(UINT format) {
    std::string utf8;
    if (format != CF_TEXT || !host::Current().GetClipboardText(&utf8)) return nullptr;
    // Converted before the lock is taken; each call makes a fresh block and frees the one from the
    // previous call.
    std::string text = host::Utf8ToCp932(utf8);
    std::lock_guard lock(State().mutex);
    if (!State().open) return nullptr;
    DropOwnedData();
    HGLOBAL handle = AllocLocked(0, text.size() + 1);
    if (!handle) return nullptr;
    std::memcpy(FindBlock(handle)->bytes.get(), text.c_str(), text.size() + 1);
    State().data = handle;
    return handle;
}

HANDLE SetClipboardData(UINT format, HANDLE handle) {
    std::string text;
    {
        std::lock_guard lock(State().mutex);
        GlobalBlock* block = FindBlock(handle);
        if (!State().open || format != CF_TEXT || !block) return nullptr;
        const char* bytes = reinterpret_cast<const char*>(block->bytes.get());
        // The text runs to the first zero byte or the block's end, whichever comes first.
        text.assign(bytes, strnlen(bytes, block->size));
    }
    host::RecordCall("SetClipboardData");
    // Refused, the block stays the caller's.
    if (!host::Current().SetClipboardText(host::Cp932ToUtf8(text))) return nullptr;
    std::lock_guard lock(State().mutex);
    // Only after the host accepts the text does the clipboard take the block, freeing the one it
    // owned before.
    DropOwnedData();
    State().data = handle;
    return handle;
}

void ResetClipboardStandIn() {
    std::lock_guard lock(State().mutex);
    State().blocks.clear();
    State().open = false;
    State().data = nullptr;
}
