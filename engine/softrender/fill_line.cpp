/*
 * Draws single-colour rectangles and one-pixel lines into a software image. Each entry point first
 * looks up the solid leaves for the destination's format and effective blend mode, and returns
 * when there are none. It then clips the shape to the soft clip area, tints the colour, and hands
 * a job prepared by StartSolidJob to the leaf's fill or line routine. The line list feeds each
 * record through the single-line path, so every record repeats the lookup and clipping.
 */
#include "engine/softrender/fill_line.h"

#include <algorithm>

#include "engine/graphics/draw_settings.h"
#include "engine/softrender/soft_frame.h"
#include "engine/softrender/solid_leaves.h"

namespace {

// The fill and the line tint their colour by (channel * tint) >> 8, only when a tint is set.
DWORD TintByShift(int format, DWORD colour) {
    const BYTE* t = DrawSettings.drawTint;
    // A full tint is skipped rather than applied, because the shift would still darken: 255 * 255
    // >> 8 is 254.
    if (DrawTintRgb() == 0xFFFFFF) return colour;
    if (format == MemImgFormatRgb565) {
        // t[2] scales red, t[1] green and t[0] blue; for example, red 31 with t[2] = 128 gives 31
        // * 128 >> 8 = 15.
        const DWORD r = ((colour >> 11 & 31) * t[2]) >> 8;
        const DWORD g = ((colour >> 5 & 63) * t[1]) >> 8;
        const DWORD b = ((colour & 31) * t[0]) >> 8;
        return r << 11 | g << 5 | b;
    }
    // Bits above the three 8-bit channels pass through untinted.
    DWORD out = colour & 0xFF000000u;
    for (int c = 0; c < 3; ++c)
        out |= (((colour >> (8 * c)) & 0xFF) * t[c] >> 8) << (8 * c);
    return out;
}

// The leaves for this destination and the drawing state, or null when nothing is drawn.
const SolidLeaves* SolidLeavesFor(const MEMIMG* dest) {
    // Null also results when the blend mode maps to no software mode, which shows as a negative
    // mode.
    if (!IsSoftDrawTarget(dest)) return nullptr;
    const int mode = EffectiveSoftMode(DrawSettings.blendMode, DrawSettings.blendParameter);
    if (mode < 0) return nullptr;
    return FindSolidLeaves(dest->base->format, mode);
}

}  // namespace

void MemImgFillRect(MEMIMG* dest, const LONG* rect, DWORD colour) {
    const SolidLeaves* leaves = SolidLeavesFor(dest);
    if (leaves == nullptr) return;
    RECT r{0, 0, dest->width, dest->height};
    if (rect != nullptr) {
        // The corners are sorted, so {10, 20, 4, 8} becomes the box from (4, 8) up to (10, 20),
        // which is 6 by 12 pixels.
        r = {std::min(rect[0], rect[2]), std::min(rect[1], rect[3]), std::max(rect[0], rect[2]),
             std::max(rect[1], rect[3])};
    }
    const RECT area = SoftClipArea(dest);
    ClipRectToRect(&r, &area);
    SolidFillJob job;
    job.left = r.left;
    job.top = r.top;
    job.width = r.right - r.left;
    job.height = r.bottom - r.top;
    // A box that is empty after clipping draws nothing and never starts a job.
    if (job.width == 0 || job.height == 0) return;
    StartSolidJob(dest, TintByShift(dest->base->format, colour), &job);
    leaves->fill(job);
}

void MemImgRasterLine(MEMIMG* dest, LONG x1, LONG y1, LONG x2, LONG y2, DWORD colour) {
    const SolidLeaves* leaves = SolidLeavesFor(dest);
    if (leaves == nullptr) return;
    const RECT a = SoftClipArea(dest);
    SolidLineJob job;
    if (!ClipSoftLine(x1, y1, x2, y2, a.left, a.top, a.right, a.bottom, &job.line)) return;
    StartSolidJob(dest, TintByShift(dest->base->format, colour), &job);
    leaves->line(job);
}

void MemImgRasterLineList(MEMIMG* dest, const SoftLineRecord* records, int count) {
    if (records == nullptr) return;
    for (int i = 0; i < count; ++i) {
        const SoftLineRecord& r = records[i];
        MemImgRasterLine(dest, r.x1, r.y1, r.x2, r.y2, r.colour);
    }
}
