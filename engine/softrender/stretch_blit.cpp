/*
 * Draws a whole source image scaled into a destination rectangle, mirrored on each axis whose
 * corners are given reversed. MemImgBlitStretched normalises the rectangle and sends same-size
 * unmirrored draws to MemImgBlitAt. Otherwise it clips to the destination's draw area and sets up
 * 16.16 stepping for both axes with SetupStretchAxis. The horizontal stepping is turned once into
 * per-column byte offsets in the thread-local gColumns. The vertical stepping travels in the
 * StretchJob to a leaf chosen by format and slot, which walks the rows. When source and
 * destination share a base, rows are read from a temporary copy that is freed after the leaf runs.
 */
#include "engine/softrender/stretch_blit.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/memory.h"
#include "engine/graphics/draw_settings.h"
#include "engine/softrender/blit_at.h"
#include "engine/softrender/soft_frame.h"
#include "engine/softrender/stretch_leaves.h"

namespace {

// The destination rectangle sorted, with its mirroring; 64-bit so that any i32 corners give
// exact sizes.
struct StretchRect {
    int64_t left, top, right, bottom;
    bool mirrorX, mirrorY;
};

// Orders each corner pair so that left <= right and top <= bottom, and records a swap as
// mirroring: {10, 0, 2, 5} gives left 2, right 10, top 0, bottom 5, mirrorX true, mirrorY false.
StretchRect Normalise(const LONG* r) {
    StretchRect n;
    n.left = std::min(r[0], r[2]);
    n.right = std::max(r[0], r[2]);
    n.top = std::min(r[1], r[3]);
    n.bottom = std::max(r[1], r[3]);
    n.mirrorX = r[0] > r[2];
    n.mirrorY = r[1] > r[3];
    return n;
}

// Column offsets of the current draw, kept between calls so that a draw allocates only when
// it is wider than every draw before it.
struct StretchColumns {
    std::vector<intptr_t> source, graph;
};
// Each thread owns its buffers, so draws on different threads never write the same offsets; the
// job points into them only until its leaf returns.
thread_local StretchColumns gColumns;

// Fills the column offsets of the visible columns from the horizontal stepping.
void StepColumns(const StretchAxis& x, int width, intptr_t srcStep, intptr_t graphStep,
                 bool withGraph) {
    // The buffers only grow; a narrower draw uses their first width entries and ignores the rest.
    if (gColumns.source.size() < std::size_t(width)) gColumns.source.resize(std::size_t(width));
    if (withGraph && gColumns.graph.size() < std::size_t(width)) {
        gColumns.graph.resize(std::size_t(width));
    }
    StretchStepper columns(x);
    int64_t texel = 0;
    for (int i = 0; i < width; ++i) {
        // Offsets are relative to the texel of column 0, so the first is always 0. For a scale of
        // 2 * 65536 with nothing skipped, the counter starts at 131072, and the steps pass 0, 1,
        // 0, 1 texels, giving offsets 0, 0, srcStep, srcStep, 2 * srcStep.
        if (i > 0) texel += columns.Next();
        gColumns.source[std::size_t(i)] = intptr_t(texel) * srcStep;
        if (withGraph) gColumns.graph[std::size_t(i)] = intptr_t(texel) * graphStep;
    }
}

bool SourceDrawable(const MEMIMG* dest, const MEMIMG* source) {
    // The source must share the destination's pixel format, and a paletted source must have its
    // palette block.
    if (!IsSoftDrawTarget(dest) || source == nullptr || !IsMemImgValid(source)) return false;
    const MemImgBase* b = source->base;
    if (b->format != dest->base->format) return false;
    return !b->paletted || b->paletteBlock != nullptr;
}

}  // namespace

void MemImgBlitStretched(MEMIMG* dest, MEMIMG* source, const LONG* rect, int transparencyFlag,
                         MEMIMG* blendGraph) {
    if (rect == nullptr || !SourceDrawable(dest, source)) return;
    const StretchRect r = Normalise(rect);
    const int64_t dw = r.right - r.left, dh = r.bottom - r.top;
    if (dw == 0 || dh == 0) return;
    // Same size and no mirroring means one texel per pixel, which the plain blit handles.
    if (dw == source->width && dh == source->height && !r.mirrorX && !r.mirrorY) {
        MemImgBlitAt(dest, source, LONG(r.left), LONG(r.top), transparencyFlag, blendGraph);
        return;
    }
    // A blend graph is checked before any work is done; one that does not cover the source makes
    // the call draw nothing.
    if (blendGraph != nullptr && !BlendGraphCovers(blendGraph, source)) return;
    const int mode = EffectiveSoftMode(DrawSettings.blendMode, DrawSettings.blendParameter);
    if (mode < 0) return;

    RECT clipped{LONG(r.left), LONG(r.top), LONG(r.right), LONG(r.bottom)};
    const RECT area = SoftClipArea(dest);
    ClipRectToRect(&clipped, &area);
    StretchJob job;
    StretchAxis x;
    job.width = clipped.right - clipped.left;
    job.height = clipped.bottom - clipped.top;
    if (job.width == 0 || job.height == 0) return;
    // The skipped count is the distance from the unclipped edge to the clipped one. A false result
    // on either axis means nothing is drawn, for example when the last visible pixel would step
    // past the source's last texel.
    if (!SetupStretchAxis(dw, source->width, clipped.left - r.left, job.width, &x) ||
        !SetupStretchAxis(dh, source->height, clipped.top - r.top, job.height, &job.y)) {
        return;
    }

    const MemImgBase* db = dest->base;
    const MemImgBase* sb = source->base;
    job.dest = dest->pixels + intptr_t{clipped.top} * db->pitch +
               intptr_t{clipped.left} * db->bytesPerPixel;
    job.destPitch = db->pitch;
    // A view stretched onto its own base may overlap its source: the rows are then read from
    // a copy taken before anything is written (such a source is a plain direct image).
    const BYTE* sourcePixels = source->pixels;
    intptr_t sourcePitch = sb->pitch;
    BYTE* sourceCopy = nullptr;
    // A shared base means source and destination pixels may overlap, so every source row is copied
    // before any destination row is written.
    if (sb == db) {
        const std::size_t row = std::size_t(source->width) * sb->bytesPerPixel;
        sourceCopy = CopySourceRows(source->pixels, sb->pitch, row, source->height);
        if (sourceCopy == nullptr) return;
        sourcePixels = sourceCopy;
        // The copy stores its rows back to back, so its pitch is one row's bytes.
        sourcePitch = intptr_t(row);
    }
    // The first texel is counted from the unmirrored edge, so a mirrored axis starts from the far
    // end: width 100 and first 3 give column 96.
    const int64_t c0 = r.mirrorX ? source->width - 1 - x.first : x.first;
    const int64_t r0 = r.mirrorY ? source->height - 1 - job.y.first : job.y.first;
    job.src = sourcePixels + c0 * sb->bytesPerPixel + r0 * sourcePitch;
    job.srcRowStep = r.mirrorY ? -sourcePitch : sourcePitch;
    job.graph = nullptr;
    job.graphRowStep = 0;
    if (blendGraph != nullptr) {
        const intptr_t gp = blendGraph->base->pitch;
        job.graph = blendGraph->pixels + c0 + r0 * gp;
        job.graphRowStep = r.mirrorY ? -gp : gp;
    }
    // Mirrored columns step backwards by one texel's bytes in the source, and by -1 in the blend
    // graph, which holds one byte per texel.
    StepColumns(x, job.width, r.mirrorX ? -sb->bytesPerPixel : sb->bytesPerPixel,
                r.mirrorX ? -1 : 1, blendGraph != nullptr);
    job.srcColumns = gColumns.source.data();
    job.graphColumns = blendGraph != nullptr ? gColumns.graph.data() : nullptr;
    // Exactly two destination pixels per texel, left to right, lets the leaf copy doubled texels
    // in bulk.
    job.columnsDoubled = x.scale == 2 * 65536 && !r.mirrorX;
    // A zero rest means each column advances the same number of whole texels: scale 32768 gives
    // whole 2, so the stride is two texels' bytes. Any nonzero rest gives 0, meaning no uniform
    // stride.
    job.columnStride =
        x.rest == 0 ? intptr_t(x.whole) * (r.mirrorX ? -sb->bytesPerPixel : sb->bytesPerPixel) : 0;
    job.state = PrepareBlendState(DrawSettings.blendParameter, sb);
    // The slot encodes the source kind, the effective mode, and whether a graph, a non-white tint
    // and the transparency flag are in play.
    const std::size_t slot =
        softkernel::WalkSlot(softkernel::SourceKindOf(sb), mode, blendGraph != nullptr,
                             DrawTintRgb() != 0xFFFFFF, transparencyFlag != 0);
    const StretchLeafFn leaf = sb->format == MemImgFormatRgb565 ? FindStretchLeafRgb565(slot)
                                                                : FindStretchLeafXrgb8888(slot);
    // A slot with no leaf draws nothing, but the source copy is still freed.
    if (leaf != nullptr) leaf(job);
    if (sourceCopy != nullptr) MemFree(sourceCopy);
}
