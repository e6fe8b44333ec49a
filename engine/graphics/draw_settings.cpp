#include "engine/graphics/draw_settings.h"

DrawSettingsState DrawSettings = {};
MEMIMG* DrawTargetMemImg = nullptr;
MEMIMG* BlendGraphMemImg = nullptr;

namespace {

LONG ClampLong(LONG v, LONG lo, LONG hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

}  // namespace

int ClipRectToRect(RECT* r, const RECT* clip) {
    if (r->right < r->left) r->right = r->left;
    if (r->bottom < r->top) r->bottom = r->top;
    r->top = ClampLong(r->top, clip->top, clip->bottom);
    r->bottom = ClampLong(r->bottom, clip->top, clip->bottom);
    r->left = ClampLong(r->left, clip->left, clip->right);
    r->right = ClampLong(r->right, clip->left, clip->right);
    return 0;
}

int GetScreenColourBits() {
    return DrawSettings.screenColourBits == 0 ? 16 : DrawSettings.screenColourBits;
}

DWORD MakeScreenColour(int red, int green, int blue) {
    DWORD r = red & 0xFF, g = green & 0xFF, b = blue & 0xFF;
    if (GetScreenColourBits() == 16) return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    return (r << 16) | (g << 8) | b;
}
