/*
 * Collects 2-D draws into a batch of pre-transformed vertices and hands them to the Direct3D 9
 * device with DrawPrimitiveUP. The batch is flushed when the layout, primitive type or
 * vertex-colour flags change, or when the buffer fills. Graph and box draws first go through
 * PrepareDrawState, which sets depth, fog, texture, blend, shading, filter and addressing through
 * cached setters. Tiles are then placed, clipped against the draw area where they cross it, and
 * written as six-vertex quads. PrepareVertexBatchBuffers must run before any drawing, because the
 * builders never write rhw or specular. Strips and grids flush the batch and draw straight from
 * their own vertices, opening the scene lazily through BeginDeviceScene.
 */
#include "engine/graphics/vertex_batch.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/window.h"
#include "engine/graphics/blend_stage.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/shaders.h"
#include "engine/graphics/transform.h"
#include "platform/d3d9/d3d9.h"

namespace {

// The five vertex layouts of the batch, in the device's field order.
struct Vertex2D {
    float x, y, z, rhw;
    DWORD diffuse;
};
struct Vertex2DTextured {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};
struct Vertex2DBlend {
    float x, y, z, rhw;
    DWORD diffuse, specular;
    float blendU, blendV, u, v;
};
struct Vertex3D {
    float x, y, z;
    DWORD diffuse;
};
struct Vertex3DTextured {
    float x, y, z;
    DWORD diffuse;
    float u, v;
};
// These sizes must equal the strides in kLayouts, because DrawPrimitiveUP is given the table's
// stride to step through the arrays.
static_assert(sizeof(Vertex2D) == 20 && sizeof(Vertex2DTextured) == 28 &&
              sizeof(Vertex2DBlend) == 40 && sizeof(Vertex3D) == 16 &&
              sizeof(Vertex3DTextured) == 24);

// The union in VertexBatchState makes plain3D and textured3D one block of memory, so only one 3-D
// layout holds vertices at a time.
constexpr int kSharedBuffer = 3;  // the buffer both 3-D layouts use

// The flexible vertex format, the stride in bytes and the capacity in vertices. The capacity times
// the stride stays just under 64 KiB, e.g. 3225 x 20 = 64500 and 2340 x 28 = 65520.
struct BatchLayout {
    DWORD fvf;
    int stride;
    int capacity;
};
// Indexed by LayoutIndex: 0 to 2 are the 2-D layouts for 0, 1 and 2 texture-coordinate sets, 3 is
// the plain 3-D layout and 4 the textured 3-D layout.
constexpr BatchLayout kLayouts[5] = {
    {0x44, 20, 3225}, {0x144, 28, 2340}, {0x2C4, 40, 1638}, {0x42, 16, 4096}, {0x142, 24, 2730},
};

// The one batch of vertices waiting for the device, and the last prepared draw.
struct VertexBatchState {
    int kind = 0;  // 0 pre-transformed 2-D, 1 untransformed 3-D
    // Kept in 0 to 2 by SetVertexBatchTexCoordSets; it picks the 2-D array the builders write.
    int texCoordSets = 1;
    // The number of vertices written into the current layout's array and not yet drawn.
    int pending = 0;
    int primitiveType = D3DPT_TRIANGLELIST;
    DWORD lastFvf = 0;  // 0: unknown to the device
    Vertex2D plain[3225];
    Vertex2DTextured textured[2340];
    Vertex2DBlend blend[1638];
    union {
        Vertex3D plain3D[4096];
        Vertex3DTextured textured3D[2730];
    };
    // The last prepared draw, recorded by PrepareDrawState and cleared when a scene begins.
    const GraphFormatDesc* lastDesc = nullptr;
    IDirect3DBaseTexture9* lastTexture = nullptr;
    int lastFlags = 0;
    int modulate = -1;     // the vertex-colour flags last given to the stage state
    int vertexAlpha = -1;  // (-1: none given yet)
};
VertexBatchState gBatch;

IDirect3DDevice9* Device() {
    return GraphicsDevice.device;
}

// A 3-D batch uses layout 4 when it has any texture coordinates and layout 3 otherwise. A 2-D
// batch clamps its set count, so sets 5 would use layout 2.
int LayoutIndex() {
    if (gBatch.kind != 0) return gBatch.texCoordSets > 0 ? 4 : kSharedBuffer;
    return std::clamp(gBatch.texCoordSets, 0, 2);
}

const void* BufferOf(int layout) {
    switch (layout) {
        case 0:
            return gBatch.plain;
        case 1:
            return gBatch.textured;
        case 2:
            return gBatch.blend;
        case 3:
            return gBatch.plain3D;
        default:
            return gBatch.textured3D;
    }
}

// Whole primitives only: 7 pending vertices in a triangle list give 2 triangles, and the last
// vertex is not drawn. An unknown type gives 0.
int PrimitiveCount(int type, int vertices) {
    switch (type) {
        case D3DPT_POINTLIST:
            return vertices;
        case D3DPT_LINELIST:
            return vertices / 2;
        case D3DPT_LINESTRIP:
            return vertices - 1;
        case D3DPT_TRIANGLELIST:
            return vertices / 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            return vertices - 2;
        default:
            return 0;
    }
}

// SetFVF is skipped when unchanged. Setting lastFvf to 0 makes the next call reach the device.
void SetBatchFvf(DWORD fvf) {
    if (gBatch.lastFvf == fvf) return;
    gBatch.lastFvf = fvf;
    Device()->SetFVF(fvf);
}

// A 3-D batch is drawn with an identity world matrix. The stored world matrix is then given back,
// so later device draws see the one in the transform state.
void DrawPending() {
    const int layout = LayoutIndex();
    const int count = PrimitiveCount(gBatch.primitiveType, gBatch.pending);
    SetBatchFvf(kLayouts[layout].fvf);
    Matrix4 identity;
    if (gBatch.kind == 1) {
        MakeIdentityMatrix4(&identity);
        Device()->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
    }
    Device()->DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(gBatch.primitiveType),
                              static_cast<UINT>(count), BufferOf(layout),
                              static_cast<UINT>(kLayouts[layout].stride));
    if (gBatch.kind == 1) {
        const TransformSnapshot t = GetTransformSnapshot();
        Device()->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&t.world));
    }
}

// Draws and empties the batch (the caller knows a device exists).
void FlushPending() {
    // The scene is opened first, because the device only draws inside one. When the blend stage
    // would draw nothing, or a quit is requested, the pending vertices are dropped without a draw.
    if (gBatch.pending > 0 && !IsQuitRequested()) {
        BeginDeviceScene();
        if (!IsBlendDrawingNothing()) DrawPending();
    }
    // The count is cleared on every path, so the next builder starts at index 0 of the array.
    gBatch.pending = 0;
}

// Room for count more 2-D triangle-list vertices of the current sets; the next free index.
int MakeRoom(int count) {
    // The flush comes before kind and primitiveType are reset, so leftover 3-D or non-list
    // vertices are drawn with their own layout. The test uses >=, so with a capacity of 3225 and
    // 3219 pending, six more also flush, though they would just fit.
    const int capacity = kLayouts[std::clamp(gBatch.texCoordSets, 0, 2)].capacity;
    if (gBatch.kind != 0 || gBatch.primitiveType != D3DPT_TRIANGLELIST ||
        gBatch.pending + count >= capacity) {
        FlushPending();
    }
    gBatch.kind = 0;
    gBatch.primitiveType = D3DPT_TRIANGLELIST;
    const int first = gBatch.pending;
    gBatch.pending += count;
    return first;
}

using QuadCorner = BatchCorner;

// Six vertices (TL, TR, BL, BR, BL, TR; TR and BL swapped for a mirrored quad) of the current
// sets; the colour on vertices 0 and 3 (flat shading reads the first vertex of each triangle)
// or on all six.
void WriteQuad(const QuadCorner c[4], DWORD colour, bool colourEveryVertex,
               bool swapMiddle = false) {
    // Both orders give two triangles: TL, TR, BL and BR, BL, TR normally, or TL, BL, TR and BR,
    // TR, BL when swapped. Vertices 0 and 3 start the triangles.
    const float z = DrawSettings.depth2D;
    const int plain[6] = {0, 1, 2, 3, 2, 1}, swapped[6] = {0, 2, 1, 3, 1, 2};
    const int* order = swapMiddle ? swapped : plain;
    const int first = MakeRoom(6);
    for (int i = 0; i < 6; ++i) {
        const QuadCorner& q = c[order[i]];
        // Uncoloured vertices keep whatever diffuse an earlier quad left in that slot. This only
        // matters under Gouraud shading.
        const bool coloured = colourEveryVertex || i == 0 || i == 3;
        // The layout follows texCoordSets, as MakeRoom's capacity does; a set count of 2 writes
        // the blend layout.
        switch (gBatch.texCoordSets) {
            case 0: {
                Vertex2D& v = gBatch.plain[first + i];
                v.x = q.x, v.y = q.y, v.z = z;
                if (coloured) v.diffuse = colour;
                break;
            }
            case 1: {
                Vertex2DTextured& v = gBatch.textured[first + i];
                v.x = q.x, v.y = q.y, v.z = z, v.u = q.u, v.v = q.v;
                if (coloured) v.diffuse = colour;
                break;
            }
            default: {
                Vertex2DBlend& v = gBatch.blend[first + i];
                v.x = q.x, v.y = q.y, v.z = z, v.u = q.u, v.v = q.v;
                v.blendU = q.blendU, v.blendV = q.blendV;
                if (coloured) v.diffuse = colour;
                break;
            }
        }
    }
}

// The blend graph's texture size and its reciprocal (set with the blend graph).
struct BlendTextureSize {
    // Starts at 1 so the reciprocals stay finite before SetBlendTextureSize is first called.
    float width = 1, height = 1, inverseWidth = 1, inverseHeight = 1;
};
BlendTextureSize gBlendSize;

// The four corners of a draw tile placed at (originX, originY) with the given scale, in the
// order TL, TR, BL, BR; the texture coordinates come from the tile, BR's from TR and BL.
void PlaceTileCorners(const GraphDrawTile& tile, float originX, float originY, float scaleX,
                      float scaleY, QuadCorner out[4]) {
    // Only TL, TR and BL are read. TR gives the right edge and BL the bottom, so the tile is
    // treated as an axis-aligned rectangle.
    const GraphTileCorner& tl = tile.corners[kCornerTopLeft];
    const GraphTileCorner& tr = tile.corners[kCornerTopRight];
    const GraphTileCorner& bl = tile.corners[kCornerBottomLeft];
    const float xs[2] = {tl.x, tr.x}, ys[2] = {tl.y, bl.y};
    const float us[2] = {tl.u, tr.u}, vs[2] = {tl.v, bl.v};
    for (int i = 0; i < 4; ++i) {
        // The index bits pick the corner: 0 gives column 0, row 0 (TL); 1 gives TR; 2 gives BL; 3
        // gives column 1, row 1 (BR).
        const int col = i & 1, row = i >> 1;
        // Blend coordinates come from the unscaled tile position over the blend size, e.g. x = 32
        // on a 64-wide blend graph gives 0.5.
        out[i] = {
            originX + scaleX * xs[col],        originY + scaleY * ys[row],        us[col], vs[row],
            xs[col] * gBlendSize.inverseWidth, ys[row] * gBlendSize.inverseHeight};
    }
}

// Moves corners lying outside [l, r] x [t, b] onto the edge, their texture coordinates by the
// same distance: du/dx = 1 / (texture width x scale).
void ClipCorners(QuadCorner c[4], const float bounds[4], float textureWidth, float textureHeight,
                 float scaleX, float scaleY) {
    // A corner moved by dx screen pixels moves u by dx / (texture width x scale). For a 256-wide
    // texture at scale 2, a corner 10 pixels left of the edge gains 10 / 512 in u. Blend
    // coordinates use the blend size over the scale for the same reason.
    const float uPerPixel = 1.0f / (textureWidth * scaleX),
                vPerPixel = 1.0f / (textureHeight * scaleY);
    const float blendUPerPixel = gBlendSize.inverseWidth / scaleX;
    const float blendVPerPixel = gBlendSize.inverseHeight / scaleY;
    for (int i = 0; i < 4; ++i) {
        QuadCorner& q = c[i];
        float dx = 0, dy = 0;
        // Each axis is clamped on its own to the nearer edge, so a corner off both axes lands on
        // the bounds' corner.
        if (q.x < bounds[0]) {
            dx = bounds[0] - q.x;
        } else if (q.x > bounds[2]) {
            dx = bounds[2] - q.x;
        }
        if (q.y < bounds[1]) {
            dy = bounds[1] - q.y;
        } else if (q.y > bounds[3]) {
            dy = bounds[3] - q.y;
        }
        q.x += dx, q.u += dx * uPerPixel, q.blendU += dx * blendUPerPixel;
        q.y += dy, q.v += dy * vPerPixel, q.blendV += dy * blendVPerPixel;
    }
}

enum class Coverage { kInside, kOutside, kPartly };

// Where the rectangle [x1, x2) x [y1, y2) lies against the draw area.
Coverage CoverageOf(long long x1, long long y1, long long x2, long long y2) {
    // Edges are half-open: a rectangle whose right edge equals the area's left edge counts as
    // outside. Taking long long lets callers pass x + width without int overflow.
    const RECT& a = DrawSettings.drawArea;
    if (x1 >= a.left && y1 >= a.top && x2 <= a.right && y2 <= a.bottom) return Coverage::kInside;
    if (x2 <= a.left || x1 >= a.right || y2 <= a.top || y1 >= a.bottom) return Coverage::kOutside;
    return Coverage::kPartly;
}

IDirect3DBaseTexture9* FirstTileTexture(const GraphRecord* graph) {
    // The first tile's texture is only used to prepare the draw state; AddGraphTiles binds each
    // tile's own texture.
    if (graph->tileCount <= 0 || graph->drawTiles[0].tile == nullptr) return nullptr;
    return graph->drawTiles[0].tile->texture;
}

// Every draw tile of a graph, placed by origin and scale and clipped where needed, into the
// batch; the tile's texture is bound first.
void AddGraphTiles(GraphRecord* graph, float originX, float originY, float scaleX, float scaleY,
                   const float* clipBounds) {
    // One colour for every tile, read once before any tile is added.
    const DWORD colour = GetDrawColorArgb();
    for (int i = 0; i < graph->tileCount; ++i) {
        const GraphDrawTile& tile = graph->drawTiles[i];
        if (tile.tile == nullptr) continue;
        SetPendingTexture(tile.tile->texture);
        // Applying the stage state may change texCoordSets, so it is checked again after each
        // bind.
        ApplyBlendAndStageState(0, nullptr, 0);
        // Returns rather than skipping, so the graph's later tiles are not added either.
        if (gBatch.texCoordSets == 0) return;  // an untextured stage state draws no graph
        QuadCorner corners[4];
        PlaceTileCorners(tile, originX, originY, scaleX, scaleY, corners);
        if (clipBounds != nullptr) {
            ClipCorners(corners, clipBounds, static_cast<float>(tile.tile->textureWidth),
                        static_cast<float>(tile.tile->textureHeight), scaleX, scaleY);
        }
        // Colour is written only on vertices 0 and 3, which flat shading reads.
        WriteQuad(corners, colour, false);
    }
}

// The draw colour scaled by an 8-bit colour per channel; the draw colour's alpha.
DWORD BoxColour(DWORD screenColour) {
    // Each channel is scaled with integer division, e.g. a draw red of 200 with a screen red of
    // 128 gives 200 x 128 / 255 = 100.
    DWORD red = 0, green = 0, blue = 0;
    SplitScreenColour(screenColour, &red, &green, &blue);
    const DWORD draw = GetDrawColorArgb();
    const DWORD r = ((draw >> 16) & 0xFF) * red / 255, g = ((draw >> 8) & 0xFF) * green / 255;
    const DWORD b = (draw & 0xFF) * blue / 255;
    return (draw & 0xFF000000u) | r << 16 | g << 8 | b;
}

// Box corners sorted per axis: left, top, right, bottom.
RECT SortedBox(int x1, int y1, int x2, int y2) {
    // For example, (10, 5, 2, 8) gives left 2, top 5, right 10, bottom 8.
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

void AddBoxQuad(float left, float top, float right, float bottom, DWORD colour, bool everyVertex) {
    // Texture and blend coordinates are zero, since boxes are drawn untextured.
    const QuadCorner c[4] = {{left, top, 0, 0, 0, 0},
                             {right, top, 0, 0, 0, 0},
                             {left, bottom, 0, 0, 0, 0},
                             {right, bottom, 0, 0, 0, 0}};
    WriteQuad(c, colour, everyVertex);
}

// The untextured draw state of the boxes.
void PrepareBoxDraw() {
    // kDrawModulateAlways makes PrepareTextureAndBlend turn on modulation, so the vertex colour
    // reaches the pixels with no texture bound.
    BeginDeviceScene();
    SetPendingTexture(nullptr);
    PrepareDrawState(nullptr, nullptr, kDrawModulateAlways);
}

// Always returns 0; the result comes through the two out values. With no texture, no format, no
// transparent flag, or a format with neither alpha test nor alpha channel, both stay 0.
int AlphaWantedOf(const GraphFormatDesc* desc, IDirect3DBaseTexture9* texture, int flags,
                  int* alphaChannel, int* alphaTest) {
    *alphaChannel = 0;
    *alphaTest = 0;
    if (texture == nullptr || desc == nullptr || !(flags & kDrawTransparent)) return 0;
    if (!desc->alphaTest && !desc->alphaChannel) return 0;
    const int mode = DrawSettings.blendMode;
    // For a blend mode other than 0 or 8, or filter mode 1 on a draw that is not pixel-aligned,
    // the alpha channel is used and the alpha test is left off. Otherwise the format's own flags
    // are used.
    if ((mode != 0 && mode != 8) ||
        (!(flags & kDrawPixelAligned) && DrawSettings.filterMode == 1)) {
        *alphaChannel = 1;
        return 0;
    }
    *alphaChannel = desc->alphaChannel;
    *alphaTest = desc->alphaTest;
    return 0;
}

void PrepareTextureAndBlend(const GraphFormatDesc* desc, IDirect3DBaseTexture9* texture,
                            int flags) {
    int alphaChannel, alphaTest;
    AlphaWantedOf(desc, texture, flags, &alphaChannel, &alphaTest);
    // Modulation is on when the flag asks for it or the tint is not white (0xFFFFFF). Vertex alpha
    // is on when its flag asks for it or any blend mode other than 0 is set.
    const int modulate = (flags & kDrawModulateAlways) || DrawTintRgb() != 0xFFFFFF ? 1 : 0;
    const int vertexAlpha = (flags & kDrawVertexAlphaAlways) || DrawSettings.blendMode != 0 ? 1 : 0;
    // The pending vertices were built for the old stage state, so they are drawn first. The -1
    // start values make the first call always send the flags.
    if (modulate != gBatch.modulate || vertexAlpha != gBatch.vertexAlpha) {
        FlushPending();
        gBatch.modulate = modulate;
        gBatch.vertexAlpha = vertexAlpha;
        SetPendingDrawColourFlags(modulate, vertexAlpha);
        MarkBlendStateDirty();
    }
    SetPendingTexture(texture);
    // The blend mode is clamped to 0 to 15 before it reaches the blend stage.
    SetPendingBlendState(std::clamp(DrawSettings.blendMode, 0, 15), alphaChannel, alphaTest);
    ApplyBlendAndStageState(1, nullptr, 0);
}

void PrepareDepthAndFog(int flags) {
    // kDraw3DDepth picks the 3-D depth settings; every other draw uses the 2-D ones. When the test
    // is off, the write, compare and bias states keep their last values.
    const DepthSettings& depth =
        (flags & kDraw3DDepth) ? DrawSettings.depth3DSet : DrawSettings.depth2DSet;
    if (depth.testEnable) {
        SetZEnableCached(1);
        SetZWriteCached(depth.writeEnable);
        SetZFuncCached(depth.compareFunction);
        SetDepthBiasCached(static_cast<float>(depth.bias));
    } else {
        SetZEnableCached(0);
    }
    // A fill mode of 0 leaves the device's fill mode unchanged. Fog needs both the draw flag and
    // the setting.
    if (DrawSettings.fillMode != 0) SetFillModeCached(DrawSettings.fillMode);
    SetFogEnableCached((flags & kDrawFog) && DrawSettings.fogEnable ? 1 : 0);
}

void PrepareAddressing(int flags) {
    // With the flag, the per-stage settings are used for all 8 stages, and a 0 entry leaves that
    // stage's mode unchanged. Without it, stages 0 to 3 are clamped on both axes.
    if (flags & kDrawStageAddressModes) {
        for (int s = 0; s < 8; ++s) {
            if (DrawSettings.textureAddress[s][0] != 0)
                SetTextureAddressUCached(DrawSettings.textureAddress[s][0], s);
            if (DrawSettings.textureAddress[s][1] != 0)
                SetTextureAddressVCached(DrawSettings.textureAddress[s][1], s);
        }
        return;
    }
    for (int s = 0; s < 4; ++s) {
        SetTextureAddressUCached(D3DTADDRESS_CLAMP, s);
        SetTextureAddressVCached(D3DTADDRESS_CLAMP, s);
    }
}

}  // namespace

// Also forgets every cached draw state. lastFvf 0 forces the next SetFVF, and modulate and
// vertexAlpha of -1 force the colour flags to be sent again. Blend vertices get a white specular.
void PrepareVertexBatchBuffers() {
    // rhw and specular are never written by the builders: every slot gets them once here.
    for (Vertex2D& v : gBatch.plain)
        v = {0, 0, 0, 1, 0};
    for (Vertex2DTextured& v : gBatch.textured)
        v = {0, 0, 0, 1, 0, 0, 0};
    for (Vertex2DBlend& v : gBatch.blend)
        v = {0, 0, 0, 1, 0, 0xFFFFFFFF, 0, 0, 0, 0};
    gBatch.kind = 0;
    gBatch.pending = 0;
    gBatch.primitiveType = D3DPT_TRIANGLELIST;
    gBatch.lastFvf = 0;
    gBatch.lastDesc = nullptr;
    gBatch.lastTexture = nullptr;
    gBatch.lastFlags = 0;
    gBatch.modulate = -1;
    gBatch.vertexAlpha = -1;
}

void SetVertexBatchTexCoordSets(int sets) {
    sets = std::clamp(sets, 0, 2);
    if (sets == gBatch.texCoordSets) return;
    // FlushPending needs a device, so without one the pending count is left as it is.
    if (Device() != nullptr) FlushPending();
    gBatch.texCoordSets = sets;
}

int GetVertexBatchTexCoordSets() {
    return gBatch.texCoordSets;
}

int GetPendingVertexCount() {
    return gBatch.pending;
}

// The index is first clamped to layout 0's capacity, the largest 2-D one. The textured and blend
// cases then return an empty view past their own capacity, as does a 3-D batch.
BatchVertexView PeekPendingVertex(int index) {
    index = std::clamp(index, 0, kLayouts[0].capacity - 1);
    switch (gBatch.kind != 0 ? -1 : gBatch.texCoordSets) {
        case 0: {
            const Vertex2D& v = gBatch.plain[index];
            return {v.x, v.y, v.z, v.rhw, v.diffuse, 0, 0};
        }
        case 1: {
            if (index >= kLayouts[1].capacity) break;
            const Vertex2DTextured& v = gBatch.textured[index];
            return {v.x, v.y, v.z, v.rhw, v.diffuse, v.u, v.v};
        }
        case 2: {
            if (index >= kLayouts[2].capacity) break;
            const Vertex2DBlend& v = gBatch.blend[index];
            return {v.x, v.y, v.z, v.rhw, v.diffuse, v.u, v.v};
        }
        default:
            break;
    }
    return {};
}

int FlushVertexBatch() {
    // Returns -1 without a device, otherwise draws any pending vertices and returns 0.
    if (Device() == nullptr) return -1;
    FlushPending();
    return 0;
}

int BeginDeviceScene() {
    // Opens a scene at most once until EndDeviceScene. Forgetting the last prepared draw here
    // keeps the record within the current scene.
    if (Device() == nullptr || GraphicsDevice.inScene) return 0;
    Device()->BeginScene();
    GraphicsDevice.inScene = 1;
    gBatch.lastDesc = nullptr;
    gBatch.lastTexture = nullptr;
    gBatch.lastFlags = 0;
    return 0;
}

int EndDeviceScene() {
    // Returns EndScene's result as an int, or 0 when there is no device or no open scene.
    if (Device() == nullptr || !GraphicsDevice.inScene) return 0;
    GraphicsDevice.inScene = 0;
    return static_cast<int>(Device()->EndScene());
}

int IsDeviceSceneOpen() {
    return GraphicsDevice.inScene;
}

// The order matters: lights are uploaded before lighting is switched on, and texture and blend
// come after depth and fog. kDrawKeepTextureState skips them entirely, so a caller can keep a
// state it set itself. Anisotropy is at least 1.
int PrepareDrawState(const GraphFormatDesc* desc, IDirect3DBaseTexture9* texture, int flags) {
    if (Device() == nullptr) return -1;
    if (!(flags & kDrawKeepShaders)) SwitchShadersOff();
    if (flags & kDrawLighting) {
        UploadLights();
        SetLightingCached(1);
    } else {
        SetLightingCached(0);
    }
    SetSpecularEnableCached((flags & kDrawSpecular) ? 1 : 0);
    PrepareDepthAndFog(flags);
    if (!(flags & kDrawKeepTextureState)) PrepareTextureAndBlend(desc, texture, flags);
    SetShadeModeCached((flags & kDrawGouraud) ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
    SetSamplerFilterCached(DrawSettings.filterMode);
    SetMaxAnisotropyCached(std::max(1, DrawSettings.maxAnisotropy));
    SetCullModeCached(DrawSettings.cullMode);
    PrepareAddressing(flags);
    gBatch.lastDesc = desc;
    gBatch.lastTexture = texture;
    gBatch.lastFlags = flags;
    return 0;
}

// The integer position decides coverage against the draw area; the float position places the
// tiles. The -0.5 shift lines texel centres up with pixel centres under Direct3D 9. Tiles are
// clipped only when the graph crosses an edge of the draw area.
int AddGraphVertices(GraphRecord* graph, int x, int y, float fx, float fy, int transparent,
                     int integer) {
    if (Device() == nullptr) return -1;
    BeginDeviceScene();
    PrepareDrawState(&graph->original->desc, FirstTileTexture(graph),
                     (transparent ? kDrawTransparent : 0) | (integer ? kDrawPixelAligned : 0));
    const Coverage coverage = CoverageOf(x, y, static_cast<long long>(x) + graph->width,
                                         static_cast<long long>(y) + graph->height);
    if (coverage == Coverage::kOutside || gBatch.texCoordSets == 0) return 0;
    AddGraphTiles(graph, fx - 0.5f, fy - 0.5f, 1.0f, 1.0f,
                  coverage == Coverage::kPartly ? DrawSettings.drawAreaF : nullptr);
    return 0;
}

int AddStretchedGraphVertices(int x1, int y1, int x2, int y2, float fx1, float fy1, float fx2,
                              float fy2, GraphRecord* graph, int transparent, int integer) {
    // A zero width or height returns -1 before any state is touched.
    if (Device() == nullptr || x1 == x2 || y1 == y2) return -1;
    BeginDeviceScene();
    // Pixel alignment is dropped under filter mode 1, so the stretched graph takes the
    // alpha-channel path in AlphaWantedOf.
    const int aligned = integer && DrawSettings.filterMode != 1 ? kDrawPixelAligned : 0;
    PrepareDrawState(&graph->original->desc, FirstTileTexture(graph),
                     (transparent ? kDrawTransparent : 0) | aligned);
    const RECT sorted = SortedBox(x1, y1, x2, y2);
    const Coverage coverage = CoverageOf(sorted.left, sorted.top, sorted.right, sorted.bottom);
    if (coverage == Coverage::kOutside || gBatch.texCoordSets == 0) return 0;
    // For example, fx2 - fx1 = 128 on a 64-wide graph gives a scale of 2; fx2 below fx1 gives a
    // negative scale, which mirrors the graph.
    const float scaleX = (fx2 - fx1) / static_cast<float>(graph->width);
    const float scaleY = (fy2 - fy1) / static_cast<float>(graph->height);
    const float* a = DrawSettings.drawAreaF;
    // The bounds move by the same -0.5 as the origin, so clipping happens in the shifted
    // coordinates.
    const float bounds[4] = {a[0] - 0.5f, a[1] - 0.5f, a[2] - 0.5f, a[3] - 0.5f};
    AddGraphTiles(graph, fx1 - 0.5f, fy1 - 0.5f, scaleX, scaleY,
                  coverage == Coverage::kPartly ? bounds : nullptr);
    return 0;
}

int AddFilledBoxVertices(int x1, int y1, int x2, int y2, DWORD colour) {
    if (Device() == nullptr) return -1;
    RECT box = SortedBox(x1, y1, x2, y2);
    // Only the filled box is clipped; a box that ends up empty returns 0 without touching the draw
    // state.
    ClipRectToRect(&box, &DrawSettings.drawArea);
    if (box.left >= box.right || box.top >= box.bottom) return 0;
    PrepareBoxDraw();
    AddBoxQuad(static_cast<float>(box.left), static_cast<float>(box.top),
               static_cast<float>(box.right), static_cast<float>(box.bottom), BoxColour(colour),
               false);
    return 0;
}

int AddOutlineBoxVertices(int x1, int y1, int x2, int y2, DWORD colour) {
    if (Device() == nullptr) return -1;
    const RECT b = SortedBox(x1, y1, x2, y2);
    PrepareBoxDraw();
    const DWORD c = BoxColour(colour);
    const float l = static_cast<float>(b.left), t = static_cast<float>(b.top);
    const float r = static_cast<float>(b.right), bottom = static_cast<float>(b.bottom);
    // Every border pixel once: the top row whole, the sides below it, the bottom between them.
    AddBoxQuad(l, t, r, t + 1, c, true);
    AddBoxQuad(r - 1, t + 1, r, bottom, c, true);
    AddBoxQuad(l, t + 1, l + 1, bottom, c, true);
    AddBoxQuad(l + 1, bottom - 1, r - 1, bottom, c, true);
    return 0;
}

void SetBlendTextureSize(int width, int height) {
    // A size below 1 becomes 1, so a width of 0 gives inverseWidth 1 rather than a division by
    // zero.
    gBlendSize.width = static_cast<float>(std::max(1, width));
    gBlendSize.height = static_cast<float>(std::max(1, height));
    gBlendSize.inverseWidth = 1.0f / gBlendSize.width;
    gBlendSize.inverseHeight = 1.0f / gBlendSize.height;
}

// Adds the caller's corners to the batch with the colour on the first vertex of each triangle.
// swapMiddle gives the mirrored vertex order.
void AddBatchQuad(const BatchCorner corners[4], DWORD colour, bool swapMiddle) {
    WriteQuad(corners, colour, false, swapMiddle);
}

// The blend coordinates are normalised by the blend size, e.g. (32, 16) on a 64 x 64 blend graph
// gives (0.5, 0.25); the texture coordinates are 0.
BatchCorner BlendGraphCorner(float x, float y) {
    return {x, y, 0, 0, x * gBlendSize.inverseWidth, y * gBlendSize.inverseHeight};
}

int DrawVertexStrip(DWORD fvf, const void* vertices, int stride) {
    if (Device() == nullptr) return -1;
    // Flushing first keeps draw order: earlier batched quads are drawn before this strip. Going
    // through SetBatchFvf keeps lastFvf matching the device.
    FlushPending();
    BeginDeviceScene();
    SetBatchFvf(fvf);
    // Draws four vertices as two triangles.
    Device()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, static_cast<UINT>(stride));
    return 0;
}

int DrawBatchStrip(const BatchCorner corners[4], DWORD colour) {
    if (Device() == nullptr) return -1;
    const int layout = std::clamp(gBatch.texCoordSets, 0, 2);
    const float z = DrawSettings.depth2D;
    Vertex2D plain[4];
    Vertex2DTextured textured[4];
    Vertex2DBlend blend[4];
    // All three layouts are filled and only the one matching texCoordSets is drawn. In TL, TR, BL,
    // BR order the strip makes triangles TL, TR, BL and TR, BL, BR.
    for (int i = 0; i < 4; ++i) {
        const BatchCorner& c = corners[i];
        plain[i] = {c.x, c.y, z, 1, colour};
        textured[i] = {c.x, c.y, z, 1, colour, c.u, c.v};
        blend[i] = {c.x, c.y, z, 1, colour, 0xFFFFFFFF, c.blendU, c.blendV, c.u, c.v};
    }
    const void* data = layout == 0   ? static_cast<const void*>(plain)
                       : layout == 1 ? static_cast<const void*>(textured)
                                     : static_cast<const void*>(blend);
    return DrawVertexStrip(kLayouts[layout].fvf, data, kLayouts[layout].stride);
}

IDirect3DBaseTexture9* GraphRecordFirstTexture(const GraphRecord* graph) {
    return graph != nullptr ? FirstTileTexture(graph) : nullptr;
}

int AddGridVertices(const GridVertex* vertices, int columns, int rows) {
    if (Device() == nullptr || columns < 2 || rows < 2) return -1;
    FlushPending();
    BeginDeviceScene();
    // Grid vertices use the single-texture 2-D format.
    SetBatchFvf(kLayouts[1].fvf);
    // Rows of triangle strips joined by repeated indices; at most 1000 indices per call.
    constexpr int kMaxIndices = 1000;
    WORD indices[kMaxIndices];
    int count = 0;
    // Fewer than 3 indices draw nothing. count is reset either way, so a row after a draw starts a
    // new strip without joining indices.
    auto drawIndices = [&] {
        if (count >= 3) {
            Device()->DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0,
                                             static_cast<UINT>(columns * rows),
                                             static_cast<UINT>(count - 2), indices, D3DFMT_INDEX16,
                                             vertices, sizeof(GridVertex));
        }
        count = 0;
    };
    // For a 3 x 3 grid, row 0 gives 0, 3, 1, 4, 2, 5, and row 1 adds 5, 3 and then 3, 6, 4, 7, 5,
    // 8. That is 14 indices, drawn as 12 triangles, some of them zero-area.
    for (int r = 0; r + 1 < rows; ++r) {
        // A row's strip: 2 x columns indices, plus two repeats to join it to the previous one.
        if (count + 2 * columns + 2 > kMaxIndices) drawIndices();
        if (count > 0) {
            indices[count] = indices[count - 1];
            indices[count + 1] = static_cast<WORD>(r * columns);
            count += 2;
        }
        for (int c = 0; c < columns; ++c) {
            indices[count++] = static_cast<WORD>(r * columns + c);
            indices[count++] = static_cast<WORD>((r + 1) * columns + c);
        }
    }
    drawIndices();
    return 0;
}
