// The point blit's frame: guards, clipping, start pointers, table rows and the choice of leaf.
#include "engine/softrender/blit_at.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/memory.h"
#include "engine/graphics/draw_settings.h"
#include "engine/softrender/point_leaves.h"
#include "engine/softrender/soft_frame.h"

namespace {

using softkernel::BlendState;
using softkernel::BlitRows;
using softkernel::LeafConfig;
using softkernel::SourceKind;
using softkernel::Special;

// The source's rectangle on the destination clipped to the draw area (nothing when it is
// marked empty) and to the destination, formed in 64 bits so that far-off positions cannot
// overflow.
bool VisibleRect(const MEMIMG* dest, const MEMIMG* source, int x, int y, RECT* out) {
    const RECT area = SoftClipArea(dest);
    const std::int64_t left = std::max<std::int64_t>(x, area.left);
    const std::int64_t top = std::max<std::int64_t>(y, area.top);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t(x) + source->width, area.right);
    const std::int64_t bottom =
        std::min<std::int64_t>(std::int64_t(y) + source->height, area.bottom);
    // An empty overlap draws nothing; for example, x = -100 with width 50 and area.left 0 gives
    // left 0 and right -50.
    if (right <= left || bottom <= top) return false;
    *out = RECT{LONG(left), LONG(top), LONG(right), LONG(bottom)};
    return true;
}

Special SpecialLeaf(int format, int mode, int p) {
    // Halve is tested first, so an RGB565 alpha blend at P = 128 takes Halve rather than Table6.
    if (mode == 1) {
        if (p == 128) return Special::Halve;
        return format == MemImgFormatRgb565 ? Special::Table6 : Special::None;
    }
    if ((mode == 2 || mode == 3) && p == 255) return Special::Packed255;
    return Special::None;
}

}  // namespace

void MemImgBlitAt(MEMIMG* dest, MEMIMG* source, int x, int y, int flag, MEMIMG* blendGraph) {
    if (!IsMemImgValid(dest) || !IsMemImgValid(source)) return;
    const MemImgBase* db = dest->base;
    const MemImgBase* sb = source->base;
    // The destination must match the source format and be neither paletted nor carry alpha.
    if (sb->format != db->format || db->paletted || db->alpha) return;
    if (sb->format != MemImgFormatRgb565 && sb->format != MemImgFormatXrgb8888) return;
    // Paletted leaves read their colours through the palette block, so without it nothing is
    // drawn.
    if (sb->paletted && sb->paletteBlock == nullptr) return;
    if (blendGraph != nullptr && !BlendGraphCovers(blendGraph, source)) return;

    RECT vis;
    if (!VisibleRect(dest, source, x, y, &vis)) return;
    const int width = vis.right - vis.left;
    const int height = vis.bottom - vis.top;
    // Offset into the source of the first visible pixel; for example, x = -3 with area.left 0
    // gives sx = 3.
    const int sx = vis.left - x;
    const int sy = vis.top - y;

    int mode = DrawSettings.blendMode;
    const int p = std::clamp(DrawSettings.blendParameter, 0, 255);
    // Modes 5 to 9, and any mode outside 0..11, have no software kernel.
    if (mode < 0 || mode > 11 || (mode >= 5 && mode <= 9)) return;
    // An alpha blend at full P is drawn as a copy, so it can reach the copy leaves.
    if (mode == 1 && p == 255) mode = 0;
    // Alpha, add and subtract at P = 0 would leave the destination as it is.
    if ((mode == 1 || mode == 2 || mode == 3) && p == 0) return;

    const bool sameBase = sb == db;
    // Run maps are walked from their first entry row by row, so they serve only an unclipped whole
    // source with flag 1 drawn from another base.
    const bool runMap = !sameBase && flag == 1 && sb->runMapValid && sb->runMap != nullptr &&
                        width == source->width && height == source->height &&
                        MemImgViewIsWhole(source);
    LeafConfig c{};
    c.format = sb->format;
    c.source = sb->paletted ? SourceKind::Paletted
               : sb->alpha  ? SourceKind::Alpha
                            : SourceKind::Direct;
    c.mode = mode;
    c.graph = blendGraph != nullptr;
    c.tint = DrawTintRgb() != 0xFFFFFF;
    c.flag = flag != 0;
    c.runMap = runMap;
    // Special leaves are taken only under the same conditions that IsLeaf accepts for them.
    if (!runMap && !c.graph && !c.tint && c.source != SourceKind::Alpha) {
        c.special = SpecialLeaf(c.format, mode, p);
    }
    const std::size_t slot = softkernel::LeafSlot(c);
    const softkernel::PointLeafFn leaf = c.format == MemImgFormatRgb565
                                             ? PointLeafFor<MemImgFormatRgb565>(slot)
                                             : PointLeafFor<MemImgFormatXrgb8888>(slot);
    // Configurations without a generated leaf have a null slot and draw nothing.
    if (leaf == nullptr) return;

    BlitRows rows{};
    rows.source =
        source->pixels + std::size_t(sy) * sb->pitch + std::size_t(sx) * sb->bytesPerPixel;
    rows.sourcePitch = sb->pitch;
    rows.dest =
        dest->pixels + std::size_t(vis.top) * db->pitch + std::size_t(vis.left) * db->bytesPerPixel;
    rows.destPitch = db->pitch;
    if (blendGraph != nullptr) {
        // The blend graph has one byte per pixel, so sx is added without scaling.
        rows.graph = blendGraph->pixels + std::size_t(sy) * blendGraph->base->pitch + sx;
        rows.graphPitch = blendGraph->base->pitch;
    }
    rows.width = width;
    rows.height = height;
    // A view drawn onto its own base may overlap its source: the leaves then read the
    // source pixels from a copy taken before anything is written. (Such a source is a
    // plain direct image, as the destination must be.)
    BYTE* sourceCopy = nullptr;
    if (sameBase) {
        // The copy's rows are packed, so its pitch becomes the row size.
        const std::size_t row = std::size_t(width) * sb->bytesPerPixel;
        sourceCopy = CopySourceRows(rows.source, sb->pitch, row, height);
        if (sourceCopy == nullptr) return;
        rows.source = sourceCopy;
        rows.sourcePitch = int(row);
    }
    if (runMap) {
        rows.runMap = sb->runMap;
        // The walk stops (width + 5) * height entries past the map start; for a 10 by 4 source
        // that is 60 entries.
        rows.runMapEnd = sb->runMap + (std::size_t(sb->width) + 5) * std::size_t(sb->height);
    }
    leaf(rows, PrepareBlendState(p, sb));
    // The copy lives only for this call and is freed after the leaf returns.
    if (sourceCopy != nullptr) MemFree(sourceCopy);
}

BYTE* CopySourceRows(const BYTE* first, int pitch, std::size_t rowBytes, int height) {
    // The size is computed in size_t, so a large row times height is not formed in int.
    BYTE* copy = static_cast<BYTE*>(MemAlloc(rowBytes * std::size_t(height), __FILE__, __LINE__));
    if (copy == nullptr) return nullptr;
    for (int i = 0; i < height; ++i)
        std::memcpy(copy + i * rowBytes, first + std::ptrdiff_t(i) * pitch, rowBytes);
    return copy;
}
