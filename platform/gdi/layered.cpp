/*
 * Keeps DIB sections as zero-filled pixel vectors in a map keyed by handles it hands out, and
 * records the last layered-window update instead of drawing it. CreateDIBSection checks for a
 * 32-bit BI_RGB header and gives the caller a pointer into the section's vector.
 * UpdateLayeredWindow finds the section selected into the source context, copies the asked
 * rectangle top row first into a LayeredUpdate and records the call on the host. The gdi functions
 * read the counts and the last update, and test for or delete sections; every function shares
 * gLayered under its mutex.
 */
#include "platform/gdi/layered.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/host/host.h"
#include "platform/win32/window.h"

namespace {

// Largest width or height taken; 16384 x 16384 words keeps every pixel index within a LONG.
constexpr LONG kMaxSide = 16384;

struct DibSection {
    LONG width = 0;
    LONG height = 0;
    std::vector<std::uint32_t> pixels;  // top-down rows of width words
    bool bottomUp = false;              // the header's row order: row 0 is the bottom one
};

// The live DIB sections by handle, the last layered update and the counts tests read.
struct LayeredState {
    std::mutex mutex;
    std::map<HGDIOBJ, DibSection> sections;
    // Handles grow by 4 from here and are never reused, so a deleted section's handle never names
    // a newer one.
    std::uintptr_t nextHandle = 0x2B00010;
    int made = 0;
    bool updated = false;
    gdi::LayeredUpdate last;
};
LayeredState gLayered;

}  // namespace

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
    // Cleared first so that every failure leaves *bits null.
    if (bits) *bits = nullptr;
    if (!info || !bits) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Widened before negating, so the most negative biHeight cannot overflow.
    const std::int64_t height = h.biHeight < 0 ? -std::int64_t{h.biHeight} : h.biHeight;
    if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biWidth > kMaxSide ||
        height <= 0 || height > kMaxSide)
        return nullptr;
    std::lock_guard lock(gLayered.mutex);
    HBITMAP handle = reinterpret_cast<HBITMAP>(gLayered.nextHandle);
    gLayered.nextHandle += 4;
    DibSection& section = gLayered.sections[handle];
    section.width = h.biWidth;
    section.height = static_cast<LONG>(height);
    section.bottomUp = h.biHeight > 0;
    section.pixels.assign(static_cast<std::size_t>(h.biWidth) * height, 0);
    *bits = section.pixels.data();
    ++gLayered.made;
    return handle;
}

BOOL UpdateLayeredWindow(HWND window, HDC, POINT* position, SIZE* size, HDC sourceDc,
                         POINT* sourcePosition, COLORREF key, const BLENDFUNCTION* blend,
                         DWORD flags) {
    if (!IsWindow(window) || !(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_LAYERED) || !size)
        return FALSE;
    const POINT from = sourcePosition ? *sourcePosition : POINT{0, 0};
    HGDIOBJ bitmap = gdi::SelectedBitmap(sourceDc);
    std::lock_guard lock(gLayered.mutex);
    auto it = gLayered.sections.find(bitmap);
    if (it == gLayered.sections.end()) return FALSE;
    const DibSection& section = it->second;
    // Written as subtractions so no sum can overflow: with width 100 and cx 40, from.x 60 passes
    // and 61 fails.
    if (size->cx <= 0 || size->cy <= 0 || from.x < 0 || from.y < 0 ||
        from.x > section.width - size->cx || from.y > section.height - size->cy)
        return FALSE;
    gdi::LayeredUpdate update;
    update.window = window;
    update.position = position ? *position : POINT{};
    update.size = *size;
    update.key = key;
    if (blend) update.blend = *blend;
    update.flags = flags;
    update.pixels.reserve(static_cast<std::size_t>(size->cx) * size->cy);
    for (LONG y = 0; y < size->cy; ++y) {
        // Rows as the picture shows them, top first, whatever the storage order.
        const LONG row = section.bottomUp ? section.height - 1 - (from.y + y) : from.y + y;
        // For a bottom-up section of height 10 with from.y 2, the first row read is 10 - 1 - 2 =
        // 7.
        const std::uint32_t* start = section.pixels.data() + row * section.width + from.x;
        update.pixels.insert(update.pixels.end(), start, start + size->cx);
    }
    // Only a successful update replaces the last one and is recorded.
    gLayered.last = std::move(update);
    gLayered.updated = true;
    host::RecordCall(("UpdateLayeredWindow " + std::to_string(flags)).c_str());
    return TRUE;
}

namespace gdi {

bool LastLayeredUpdate(LayeredUpdate* out) {
    std::lock_guard lock(gLayered.mutex);
    if (!gLayered.updated) return false;
    // out may be null just to ask whether an update happened.
    if (out) *out = gLayered.last;
    return true;
}

int DibSectionsMade() {
    std::lock_guard lock(gLayered.mutex);
    return gLayered.made;
}

int LiveDibSectionCount() {
    std::lock_guard lock(gLayered.mutex);
    return static_cast<int>(gLayered.sections.size());
}

// Live sections and the handle counter stay, so LiveDibSectionCount is unchanged.
void ResetLayeredStandIn() {
    std::lock_guard lock(gLayered.mutex);
    gLayered.made = 0;
    gLayered.updated = false;
    gLayered.last = LayeredUpdate{};
}

bool IsDibSection(HGDIOBJ object) {
    std::lock_guard lock(gLayered.mutex);
    return gLayered.sections.count(object) != 0;
}

BOOL DeleteDibSection(HGDIOBJ object) {
    std::lock_guard lock(gLayered.mutex);
    return gLayered.sections.erase(object) != 0 ? TRUE : FALSE;
}

}  // namespace gdi
