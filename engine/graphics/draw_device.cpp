/*
 * Applies changes of drawing state to the Direct3D 9 device: the render target, the viewport,
 * scissor and matrices for the draw area, the sampler filter, the blend-graph texture, clears, and
 * copies of target pixels into graphs. Target changes, clears and copies first flush the vertex
 * batch and end the scene, so queued vertices land in the old target before it changes.
 * gDeviceTarget records whether depth is bound with the current target, and ClearDeviceDrawTarget
 * reads it to decide whether to clear depth. A screen target resolves to the sub back buffer when
 * one exists, otherwise to the back buffer.
 */
#include "engine/graphics/draw_device.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/log.h"
#include "engine/core/system_state.h"
#include "engine/graphics/blend_stage.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_image.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/present.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/transform.h"
#include "engine/graphics/vertex_batch.h"
#include "engine/images/base_image.h"

namespace {

// The device side of the current draw target: the surface drawn into and whether the
// screen's depth surface is bound with it.
struct DeviceTargetState {
    // Starts true and is rewritten on every successful SetDeviceDrawTarget.
    bool depthBound = true;
};
DeviceTargetState gDeviceTarget;

IDirect3DDevice9* Device() {
    return GraphicsDevice.device;
}

IDirect3DSurface9* ScreenSurface() {
    return GraphicsDevice.subBackBuffer ? GraphicsDevice.subBackBuffer : GraphicsDevice.backBuffer;
}

// The one surface behind a target: the screen's, or a single-tile drawable graph's.
IDirect3DSurface9* TargetSurface(int target) {
    if (target == kBackScreen || target == kFrontScreen) return ScreenSurface();
    const GraphRecord* g = GraphHandleToRecord(target);
    // Only the first draw tile's surface is used; a stale handle or a graph without tiles gives
    // null.
    if (g == nullptr || g->original == nullptr || g->tileCount <= 0) return nullptr;
    return g->drawTiles[0].tile->surface;
}

// A drawable graph whose pixels lie in more than one texture cannot be one render target.
bool HasOneSurface(const GraphRecord* g) {
    // The original and this graph must each have exactly one tile, so a sub-graph of a multi-tile
    // original is refused as well.
    return g->original != nullptr && g->original->tileCount == 1 && g->tileCount == 1;
}

}  // namespace

int SetDeviceDrawTarget(GraphRecord* graph) {
    if (Device() == nullptr) return -1;
    // Refused with a logged message before anything is flushed, so the current target stays bound.
    if (graph != nullptr && !HasOneSurface(graph)) {
        LogWriteFormat("複数のテクスチャに分かれたグラフィックは描画先にできません");
        return -1;
    }
    FlushVertexBatch();
    EndDeviceScene();
    // The new target may be the texture now bound: the next draw sets texture and stages again.
    SetPendingTexture(nullptr);
    SetTextureCached(0, nullptr);
    MarkBlendStateDirty();
    IDirect3DSurface9* surface = ScreenSurface();
    bool depth = GraphicsDevice.depthSurface != nullptr;
    if (graph != nullptr) {
        surface = graph->drawTiles[0].tile->surface;
        // Depth goes with a graph only when the depth surface is at least the graph's size, e.g. a
        // 1024x1024 graph with an 800x600 depth surface is drawn without depth.
        depth = depth && graph->width <= GraphicsDevice.depthWidth &&
                graph->height <= GraphicsDevice.depthHeight;
    }
    // A null surface fails after the flush and the texture reset, and the old render target stays
    // bound.
    if (surface == nullptr) return -1;
    SetRenderTargetCached(surface);
    Device()->SetDepthStencilSurface(depth ? GraphicsDevice.depthSurface : nullptr);
    gDeviceTarget.depthBound = depth;
    return 0;
}

int SetDeviceDrawArea(const RECT& area) {
    if (Device() == nullptr) return -1;
    SetViewportRect(area.left, area.top, area.right, area.bottom);
    SetScissorRectCached(&area);
    const float width = static_cast<float>(area.right - area.left);
    const float height = static_cast<float>(area.bottom - area.top);
    Matrix4 viewport;
    // The screen matrix is centred on the area, e.g. {100,50,300,250} gives centre (200,150) and
    // size 200x200; the current projection is then applied again.
    MakeScreenMatrix4(&viewport, static_cast<float>(area.left) + width * 0.5f,
                      static_cast<float>(area.top) + height * 0.5f, width, height);
    SetDrawAreaViewportMatrix(&viewport);
    const TransformSnapshot t = GetTransformSnapshot();
    ApplyProjectionMatrix(&t.projection);
    return 0;
}

int SetDeviceFilterMode(int mode) {
    if (Device() == nullptr) return -1;
    return SetSamplerFilterCached(mode);
}

int SetDeviceBlendGraph(GraphRecord* graph) {
    if (Device() == nullptr) return -1;
    if (graph == nullptr) {
        // Deselecting clears the pending blend graph, passing -1 as range and parameter.
        SetPendingBlendGraph(-1, nullptr, -1);
        return 0;
    }
    // Only a texture-backed graph with at least one tile can serve; its first tile's texture and
    // texture size are used.
    if (graph->original == nullptr || !graph->original->desc.textureBacked || graph->tileCount <= 0)
        return -1;
    const GraphTextureTile* tile = graph->drawTiles[0].tile;
    SetPendingBlendGraph(DrawSettings.blendGraphBorderRange, tile->texture,
                         DrawSettings.blendGraphBorderParameter);
    SetBlendTextureSize(tile->textureWidth, tile->textureHeight);
    return 0;
}

int ClearDeviceDrawTarget(const RECT* rect) {
    // Without a device this returns 0, not -1.
    if (Device() == nullptr) return 0;
    FlushVertexBatch();
    EndDeviceScene();
    // The viewport is widened to the whole target for the clear and set back to the draw area
    // afterwards.
    SetViewportRect(0, 0, DrawSettings.targetWidth, DrawSettings.targetHeight);
    const SystemSettings& s = gSystemState.settings;
    // The background is built as 0x00RRGGBB with each setting masked to 8 bits, e.g. red 300 gives
    // 300 & 0xFF = 44.
    const D3DCOLOR background = D3DCOLOR(s.backgroundRed & 0xFF) << 16 |
                                D3DCOLOR(s.backgroundGreen & 0xFF) << 8 |
                                D3DCOLOR(s.backgroundBlue & 0xFF);
    // Depth only where a depth surface is bound: a clear that names a missing one would fail
    // whole and leave the colour too.
    const DWORD what = D3DCLEAR_TARGET | (gDeviceTarget.depthBound ? D3DCLEAR_ZBUFFER : 0);
    // RECT and D3DRECT are both four LONGs in the same order, so rect passes through as is; null
    // clears everything.
    const D3DRECT* area = reinterpret_cast<const D3DRECT*>(rect);
    Device()->Clear(rect ? 1 : 0, area, what, background, 1.0f, 0);
    const RECT& a = DrawSettings.drawArea;
    SetViewportRect(a.left, a.top, a.right, a.bottom);
    return 0;
}

namespace {

// A drawable destination: the rectangle stretched (without filtering) into every tile of
// the graph it reaches.
int CopySurfaceToTiles(IDirect3DSurface9* from, const RECT& rect, int destX, int destY,
                       GraphRecord* g) {
    // Each tile holds the graph region at (destX, destY) of size width x height, stored at
    // (sourceX, sourceY) in its surface. E.g. with a 256-wide tile at destX 256 and a 300-wide
    // paste at destX 100, the overlap is 256..400. That reads source columns rect.left+156 to
    // rect.left+300 and writes tile columns sourceX to sourceX+144.
    for (int i = 0; i < g->tileCount; ++i) {
        const GraphDrawTile& d = g->drawTiles[i];
        const int64_t left = std::max<int64_t>(destX, d.destX);
        const int64_t top = std::max<int64_t>(destY, d.destY);
        const int64_t right =
            std::min<int64_t>(int64_t{destX} + rect.right - rect.left, int64_t{d.destX} + d.width);
        const int64_t bottom =
            std::min<int64_t>(int64_t{destY} + rect.bottom - rect.top, int64_t{d.destY} + d.height);
        if (left >= right || top >= bottom) continue;
        const RECT source{LONG(rect.left + (left - destX)), LONG(rect.top + (top - destY)),
                          LONG(rect.left + (right - destX)), LONG(rect.top + (bottom - destY))};
        const RECT dest{LONG(d.sourceX + (left - d.destX)), LONG(d.sourceY + (top - d.destY)),
                        LONG(d.sourceX + (right - d.destX)), LONG(d.sourceY + (bottom - d.destY))};
        // The first failing StretchRect stops with -1; tiles copied before it keep their new
        // pixels.
        if (Device()->StretchRect(from, &source, d.tile->surface, &dest, D3DTEXF_NONE) < 0)
            return -1;
    }
    return 0;
}

}  // namespace

int CopyDeviceTargetToGraph(int source, const RECT& rect, int destX, int destY, GraphRecord* g) {
    if (Device() == nullptr) return -1;
    const GraphRecord* from = GraphHandleToRecord(source);
    // A multi-tile source graph is refused with a logged message.
    if (from != nullptr && !HasOneSurface(from)) {
        LogWriteFormat("複数のテクスチャに分かれたグラフィックからは写せません");
        return -1;
    }
    IDirect3DSurface9* surface = TargetSurface(source);
    if (surface == nullptr) return -1;
    // A drawable graph receives the pixels by device-side StretchRect into its tiles.
    if (g->original->desc.drawable) return CopySurfaceToTiles(surface, rect, destX, destY, g);
    // Not a render target: read the source back and upload it.
    BaseImage image{};
    if (LockDrawScreenBuffer(&rect, &image, source) != 0) return -1;
    const int result =
        TransferImageToGraphTextures(g->handle, &image, nullptr, nullptr, destX, destY, 0, 0);
    // The buffer is unlocked only after a successful lock, once the transfer has run.
    UnlockDrawScreenBuffer();
    return result < 0 ? -1 : 0;
}

IDirect3DBaseTexture9* GraphFirstTileTexture(int graph) {
    return GraphRecordFirstTexture(GraphHandleToRecord(graph));
}
