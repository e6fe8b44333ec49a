#include "engine/softrender/soft_frame.h"

#include "engine/graphics/draw_settings.h"

bool IsSoftDrawTarget(const MEMIMG* dest) {
    if (dest == nullptr || !IsMemImgValid(dest)) return false;
    const MemImgBase* b = dest->base;
    if (b->paletted || b->alpha) return false;
    return b->format == MemImgFormatRgb565 || b->format == MemImgFormatXrgb8888;
}

RECT SoftClipArea(const MEMIMG* dest) {
    RECT area = DrawSettings.drawArea;
    if (DrawSettings.drawAreaEmpty) area.right = area.left;
    const RECT bounds{0, 0, dest->width, dest->height};
    ClipRectToRect(&area, &bounds);
    return area;
}
