/*
 * Keeps each region as one rectangle in a handle-to-RECT map under its own mutex, with handles
 * from a counter that steps by 4. DeleteObject tries this map first, then the DIB-section and font
 * tables.
 */
#include "platform/win32/region.h"

#include <map>
#include <mutex>

#include "platform/gdi/font.h"
#include "platform/gdi/layered.h"

namespace {

std::mutex gRegionMutex;
std::map<HGDIOBJ, RECT> gRegions;
std::uintptr_t gNextRegion = 0x1A00010;

// A rectangle with no width or height is empty, for example left 10 and right 10.
bool IsEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    std::lock_guard lock(gRegionMutex);
    HRGN region = reinterpret_cast<HRGN>(gNextRegion);
    gNextRegion += 4;
    gRegions[region] = {left, top, right, bottom};
    return region;
}

int GetRgnBox(HRGN region, RECT* box) {
    std::lock_guard lock(gRegionMutex);
    auto it = gRegions.find(region);
    if (it == gRegions.end() || !box) return 0;
    *box = IsEmpty(it->second) ? RECT{} : it->second;
    return IsEmpty(it->second) ? NULLREGION : SIMPLEREGION;
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
    std::lock_guard lock(gRegionMutex);
    auto it = gRegions.find(region);
    if (it == gRegions.end()) return FALSE;
    it->second = {left, top, right, bottom};
    return TRUE;
}

BOOL DeleteObject(HGDIOBJ object) {
    {
        std::lock_guard lock(gRegionMutex);
        // The lock is released before the gdi tables are asked, so it is never held while they
        // take theirs.
        if (gRegions.erase(object)) return TRUE;
    }
    if (gdi::DeleteDibSection(object)) return TRUE;
    return gdi::DeleteFontObject(object);  // fonts and bitmaps keep their own tables
}

int LiveRegionCount() {
    std::lock_guard lock(gRegionMutex);
    return static_cast<int>(gRegions.size());
}
