/*
 * Hands out drop handles for lists of names and answers DragQueryFileA about them until DragFinish
 * erases them. A mutex-guarded table maps each handle to its own copy of the names. A handle that
 * MakeDropHandle never made, or that was already finished, finds nothing and queries return 0.
 * Handles are counter values, not addresses, so nothing may dereference them.
 */
#include "platform/win32/drop.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The drops handed out and not finished yet, by handle.
struct DropTable {
    std::mutex mutex;
    std::map<HDROP, std::vector<std::string>> names;
    std::uintptr_t next = 0x1D00010;
};
DropTable gDrops;

}  // namespace

HDROP MakeDropHandle(const char* const* names, int count) {
    std::lock_guard lock(gDrops.mutex);
    HDROP drop = reinterpret_cast<HDROP>(gDrops.next);
    gDrops.next += 4;
    std::vector<std::string>& list = gDrops.names[drop];
    for (int i = 0; i < count; ++i)
        list.emplace_back(names[i] ? names[i] : "");
    return drop;
}

UINT DragQueryFileA(HDROP drop, UINT file, LPSTR buffer, UINT size) {
    std::lock_guard lock(gDrops.mutex);
    auto it = gDrops.names.find(drop);
    if (it == gDrops.names.end()) return 0;
    const std::vector<std::string>& list = it->second;
    if (file == 0xFFFFFFFFu) return static_cast<UINT>(list.size());
    if (file >= list.size()) return 0;
    const std::string& name = list[file];
    if (!buffer) return static_cast<UINT>(name.size());
    if (size == 0) return 0;
    // One byte is kept for the zero; for a 10-byte name and size 4, three bytes are copied and 3
    // is returned.
    std::size_t length = std::min<std::size_t>(name.size(), size - 1);
    std::memcpy(buffer, name.data(), length);
    buffer[length] = '\0';
    return static_cast<UINT>(length);
}

void DragFinish(HDROP drop) {
    std::lock_guard lock(gDrops.mutex);
    gDrops.names.erase(drop);
}

int LiveDropHandleCount() {
    std::lock_guard lock(gDrops.mutex);
    return static_cast<int>(gDrops.names.size());
}
