#include "engine/graphics/device_restore.h"

#include "engine/core/pending_steps.h"
#include "engine/graphics/buffer_handles.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/graphics_system.h"
#include "engine/graphics/masks.h"
#include "engine/graphics/model_layer.h"
#include "engine/graphics/present.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/screen_mode.h"
#include "engine/graphics/transform.h"
#include "engine/graphics/vertex_batch.h"
#include "engine/input/input.h"

namespace {

void ReloadGraphsBuiltIn() {
    ReloadAllGraphs();
}

}  // namespace

int InstallGraphRestoreCallback(void (*callback)(void)) {
    // Kept with the drawing state, which keeps it across its own reset.
    DrawSettings.graphRestoreCallback = callback ? callback : &ReloadGraphsBuiltIn;
    return 0;
}

void RunGraphRestoreCallback() {
    if (DrawSettings.graphRestoreCallback) {
        DrawSettings.graphRestoreCallback();
    } else {
        ReloadAllGraphs();
    }
    ReloadModelTextures();
}

int RestoreGraphicsAfterLoss() {
    return ResetGraphicsDevice(0, -1, -1, -1, -1);
}

int ResetGraphicsDevice(int, int, int, int, int) {
    if (ScreenMode.hardware) {
        ReleaseMaskDeviceObjects();
        ReleaseDeviceResources();
        ReleaseBufferAndShaderObjects();
    }
    ReleaseGraphicsDevice();
    EndInputSystem();
    StartInputSystem();
    InitGraphicsDevice();
    if (!ScreenMode.hardware) return 0;
    RecreateBufferAndShaderObjects();
    RestoreMaskScreen();
    SetDeviceStateDefaults();
    SelectDrawTarget(-2);
    ReapplyAllDeviceStates();
    for (int i = 0; i < 2; ++i) {
        GraphicsDevice.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        PresentScreenRect(nullptr);
    }
    RunGraphRestoreCallback();
    ReapplyCoreDeviceStates();
    RebuildAllModelVertexBuffers();
    MarkLightsForUpload();
    return 0;
}
