#include "engine/graphics/graphics_mode.h"

namespace {

// Kept apart from the drawing state: ResetDrawSettings must not touch the mode.
struct GraphicsModeFlags {
    int started;
    int hardware;
    MEMIMG* screen;
};
GraphicsModeFlags gGraphicsMode = {};

}  // namespace

int IsGraphicsStarted() {
    return gGraphicsMode.started;
}
int IsHardwareMode() {
    return gGraphicsMode.hardware;
}
void SetGraphicsModeFlags(int started, int hardware) {
    gGraphicsMode.started = started;
    gGraphicsMode.hardware = hardware;
}
MEMIMG* GetScreenMemImg() {
    return gGraphicsMode.screen;
}
void SetScreenMemImg(MEMIMG* screen) {
    gGraphicsMode.screen = screen;
}
