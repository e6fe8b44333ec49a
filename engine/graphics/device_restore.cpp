#include "engine/graphics/device_restore.h"

#include "engine/fonts/font_handle.h"
#include "engine/graphics/buffer_handles.h"
#include "engine/graphics/draw_calls.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_image.h"
#include "engine/graphics/graph_loader.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/graphics_mode.h"
#include "engine/graphics/graphics_system.h"
#include "engine/graphics/masks.h"
#include "engine/graphics/model_layer.h"
#include "engine/graphics/present.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/screen_mode.h"
#include "engine/graphics/transform.h"
#include "engine/graphics/vertex_batch.h"
#include "engine/input/input.h"
#include "engine/movies/movie.h"
#include "engine/softrender/memimg.h"

namespace {

void ReloadGraphsBuiltIn() {
    ReloadAllGraphs();
}

// The pixel store of every live graph, once per store however many graphs share it.
template <class Visit>
void ForEachOriginal(Visit visit) {
    for (int slot = 0; slot < GraphHighWaterMark(); ++slot) {
        GraphRecord* g = GraphRecordInSlot(slot);
        if (g != nullptr && g->original != nullptr) visit(*g, *g->original);
    }
}

// The draw state that a reset must hand back as it was: the draw target, the area last asked
// for, the blend graph, and the matrices.
struct KeptDrawState {
    int target;
    int area[4];
    int blendGraph, blendBorder, blendRange;
    TransformSnapshot matrices;
};

KeptDrawState KeepDrawState() {
    KeptDrawState k{};
    k.target = DrawSettings.drawTarget;
    GetRequestedDrawArea(k.area);
    k.blendGraph = DrawSettings.blendGraph;
    k.blendBorder = DrawSettings.blendGraphBorderParameter;
    k.blendRange = DrawSettings.blendGraphBorderRange;
    k.matrices = GetTransformSnapshot();
    return k;
}

// Selects the kept target again (the back screen when it is gone) and the kept blend graph,
// whose pixel store the selection reads.
void SelectKeptTargetAndBlendGraph(const KeptDrawState& k) {
    if (SelectDrawTarget(k.target) != 0) SelectDrawTarget(kBackScreen);
    DrawSettings.blendGraph = -1;
    if (SelectBlendGraph(k.blendGraph, k.blendBorder, k.blendRange) != 0)
        SelectBlendGraph(-1, 0, 0);
}

void ApplyKeptAreaAndMatrices(const KeptDrawState& k) {
    SetDrawClipArea(k.area[0], k.area[1], k.area[2], k.area[3]);
    ApplyWorldMatrix(&k.matrices.world);
    ApplyViewMatrix(&k.matrices.view);
    ApplyProjectionMatrix(&k.matrices.projection);
    ApplyScreenMatrix(&k.matrices.screen);
}

// Every graph gets a software store of its size; one whose store cannot be made is destroyed
// (it could never be drawn).
void MoveGraphsToSoftware() {
    ForEachOriginal([](GraphRecord&, GraphOriginalImage& o) { MoveOriginalToSoftware(&o); });
    for (int slot = 0; slot < GraphHighWaterMark(); ++slot) {
        GraphRecord* g = GraphRecordInSlot(slot);
        if (g == nullptr || g->original == nullptr) continue;
        if (!IsMemImgValid(&g->original->softImage) || BuildGraphDrawTiles(g->handle) != 0)
            DestroyGraph(g->handle);
    }
}

// A core that drew with the device and gets none back goes on in software mode: the software
// screen exists before anything draws, every graph has a software store refilled from its
// source, and every font is made again with a memory cache.
void ContinueInSoftwareMode(const KeptDrawState& kept) {
    ScreenMode.hardware = 0;
    SetGraphicsModeFlags(1, 0);
    if (!IsMemImgValid(&ScreenMemImg)) CreateSoftwareScreenImage();
    RestoreMaskScreen();  // a software one, when masks were made
    MoveGraphsToSoftware();
    SelectKeptTargetAndBlendGraph(kept);
    RunGraphRestoreCallback();
    ApplyKeptAreaAndMatrices(kept);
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
    RecreateAllFonts();
}

int ReleaseDeviceResources() {
    ForEachOriginal([](GraphRecord&, GraphOriginalImage& o) {
        if (o.desc.textureBacked) ReleaseOriginalImageTextures(&o);
    });
    ReleaseMovieDeviceObjects();
    return 0;
}

int RecreateDeviceResources() {
    ForEachOriginal([](GraphRecord&, GraphOriginalImage& o) {
        // A store shared by several graphs is made once: its first tile has a texture again.
        if (!o.desc.textureBacked || o.tileCount == 0 || o.tiles[0].texture != nullptr) return;
        CreateOriginalTextures(&o);  // a failure is logged there; the graph stays undrawn
    });
    RecreateMovieDeviceObjects();
    return 0;
}

int RestoreGraphicsAfterLoss() {
    return ResetGraphicsDevice(0, -1, -1, -1, -1);
}

int ResetGraphicsDevice(int, int, int, int, int) {
    const bool wasHardware = ScreenMode.hardware != 0;
    const KeptDrawState kept = KeepDrawState();
    if (wasHardware) {
        // Nothing pending may reach the new device with the old textures.
        FlushVertexBatch();
        ReleaseMaskDeviceObjects();
        ReleaseDeviceResources();
        ReleaseBufferAndShaderObjects();
    }
    ReleaseGraphicsDevice();
    EndInputSystem();
    StartInputSystem();
    // A core started in software mode stays there: its graphs and fonts have software stores.
    const int softwareOnly = ScreenMode.softwareOnly;
    if (!wasHardware) ScreenMode.softwareOnly = 1;
    if (InitGraphicsDevice() != 0) ScreenMode.hardware = 0;
    ScreenMode.softwareOnly = softwareOnly;
    if (!ScreenMode.hardware) {
        if (wasHardware) ContinueInSoftwareMode(kept);
        return 0;
    }
    ConnectGraphsToDevice();
    RecreateBufferAndShaderObjects();
    SetDeviceStateDefaults();
    RecreateDeviceResources();
    RestoreMaskScreen();
    SelectKeptTargetAndBlendGraph(kept);
    ReapplyAllDeviceStates();
    for (int i = 0; i < 2; ++i) {
        ClearDrawTarget(nullptr);
        PresentScreenRect(nullptr);
    }
    RunGraphRestoreCallback();
    ReapplyCoreDeviceStates();
    RebuildAllModelVertexBuffers();
    MarkLightsForUpload();
    ApplyKeptAreaAndMatrices(kept);
    return 0;
}
