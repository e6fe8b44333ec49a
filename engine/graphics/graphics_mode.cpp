/*
 * Keeps the graphics core's mode in one file-local record: the started and hardware flags, the
 * software screen image, the draw device and one texture format per index. Getters and setters are
 * the only way to reach it. The device set-up fills it through SetDrawDevice, and graph code reads
 * it back through GetTextureFormatOf.
 */
#include "engine/graphics/graphics_mode.h"

namespace {

constexpr int kTextureFormatSlots = 19;

// Kept apart from the drawing state: ResetDrawSettings must not touch the mode.
struct GraphicsModeFlags {
    int started;
    int hardware;
    MEMIMG* screen;
    IDirect3DDevice9* device;
    unsigned int textureFormats[kTextureFormatSlots];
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
IDirect3DDevice9* GetDrawDevice() {
    return gGraphicsMode.device;
}
void SetDrawDevice(IDirect3DDevice9* device, const unsigned int* textureFormats, int count) {
    gGraphicsMode.device = device;
    // Slots at or past count, or every slot when the table is null, become 0, so no format from an
    // earlier device remains.
    for (int i = 0; i < kTextureFormatSlots; ++i)
        gGraphicsMode.textureFormats[i] =
            textureFormats != nullptr && i < count ? textureFormats[i] : 0;
}
unsigned int GetTextureFormatOf(int index) {
    // An index outside the table gives 0, the same as having no format.
    return index >= 0 && index < kTextureFormatSlots ? gGraphicsMode.textureFormats[index] : 0;
}
