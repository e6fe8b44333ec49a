/*
 * Runs the checks that the software drawing operations make before choosing a kernel: a usable
 * target, a covering blend graph, the draw area cut to the view, and the shortcuts on P. It also
 * builds the per-call BlendState from the global drawing settings.
 */
#include "engine/softrender/soft_frame.h"

#include <algorithm>

#include "engine/graphics/draw_settings.h"
#include "engine/softrender/soft_blend.h"

bool IsSoftDrawTarget(const MEMIMG* dest) {
    if (dest == nullptr || !IsMemImgValid(dest)) return false;
    const MemImgBase* b = dest->base;
    if (b->paletted || b->alpha) return false;
    return b->format == MemImgFormatRgb565 || b->format == MemImgFormatXrgb8888;
}

RECT SoftClipArea(const MEMIMG* dest) {
    RECT area = DrawSettings.drawArea;
    // Setting right to left makes the area zero-wide, so the clipped result is empty whatever the
    // stored rectangle holds.
    if (DrawSettings.drawAreaEmpty) area.right = area.left;
    const RECT bounds{0, 0, dest->width, dest->height};
    ClipRectToRect(&area, &bounds);
    return area;
}

bool BlendGraphCovers(const MEMIMG* graph, const MEMIMG* source) {
    return IsMemImgValid(graph) && graph->base->format == MemImgFormatChannel8 &&
           graph->width >= source->width && graph->height >= source->height;
}

int EffectiveSoftMode(int mode, int p) {
    if (softkernel::ModeSlot(mode) < 0) return -1;
    if (mode == 1 && p == 255) return 0;
    if ((mode == 1 || mode == 2 || mode == 3) && p == 0) return -1;
    return mode;
}

softkernel::BlendState PrepareBlendState(int p, const MemImgBase* source) {
    // P is clamped so that every row pointer stays inside the 256-row tables. signedScaleP points
    // at slot 255 so it can be indexed by d from -255 to 255. table6 is the 64-level slice p >> 2,
    // so p 200 uses slice 50.
    p = std::clamp(p, 0, 255);
    softkernel::BlendState st{};
    st.p = p;
    st.scaleP = ScaleTable[p];
    st.signedScaleP = SignedScaleTable[p] + 255;
    st.table6 = BlendTable6[p >> 2];
    for (int c = 0; c < 3; ++c) {
        st.tint[c] = DrawSettings.drawTint[c];
        st.tintRow[c] = ScaleTable[st.tint[c]];
    }
    if (source != nullptr) {
        st.key = source->transparentColour;
        st.palette = source->paletteBlock;  // read directly: never a stale copy
    }
    return st;
}
