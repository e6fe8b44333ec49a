// A graph on a free quadrilateral in Direct3D mode: a parallelogram is two triangles per
// texture tile in the batch, any other quadrilateral a 7 x 7 grid per tile, and with a blend
// graph each tile is placed by the affine maps of the graph's two triangles.
#include <cmath>

#include "engine/graphics/blend_stage.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/vertex_batch.h"

namespace {

// Seven cells per side give 8 x 8 = 64 grid vertices per tile.
constexpr int kGridCells = 7;
constexpr int kGridPoints = kGridCells + 1;

QuadPoint Lerp(const QuadPoint& a, const QuadPoint& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// The z part of the cross product of the two edges from origin; its sign gives the winding of
// origin, a, b.
float Cross(const QuadPoint& origin, const QuadPoint& a, const QuadPoint& b) {
    return (a.x - origin.x) * (b.y - origin.y) - (a.y - origin.y) * (b.x - origin.x);
}

// Corners are top-left, top-right, bottom-left, bottom-right. The top edge (0 to 1) is compared
// with the bottom edge (2 to 3) within a pixel on each axis: (0,0), (100,0), (10,50), (110,50)
// pass.
bool IsParallelogram(const QuadPoint c[4]) {
    const float dx = (c[1].x - c[0].x) - (c[3].x - c[2].x);
    const float dy = (c[1].y - c[0].y) - (c[3].y - c[2].y);
    return std::fabs(dx) < 1.0f && std::fabs(dy) < 1.0f;
}

// The texture becomes pending first, so the blend and stage state applied next is set for it.
void BindTileTexture(const GraphDrawTile& tile) {
    SetPendingTexture(tile.tile->texture);
    ApplyBlendAndStageState(0, nullptr, 0);
}

// One end of a texture-coordinate run moved inwards by a thousandth of a texel, so that the
// grid never samples the neighbouring tile.
void InsetRange(float* low, float* high, int textureSize) {
    // For a 256-texel texture the step is about 0.0000039. Ends at 0 or 1 stay put, because they
    // touch the texture's own border, not a neighbouring tile.
    const float step = 0.001f / static_cast<float>(textureSize);
    if (*low >= 0.000001f) *low += step;
    if (*high <= 0.99999f) *high -= step;
}

// Each row interpolates down the left edge (0 to 2) and the right edge (1 to 3), then across; u
// follows the column and v the row, so the tile is mapped bilinearly. Only the top-left, top-right
// and bottom-left texture coordinates are read.
int DrawTileGrid(const QuadPoint c[4], const GraphDrawTile& tile) {
    float u0 = tile.corners[kCornerTopLeft].u, u1 = tile.corners[kCornerTopRight].u;
    float v0 = tile.corners[kCornerTopLeft].v, v1 = tile.corners[kCornerBottomLeft].v;
    InsetRange(&u0, &u1, tile.tile->textureWidth);
    InsetRange(&v0, &v1, tile.tile->textureHeight);
    const DWORD colour = GetDrawColorArgb();
    GridVertex grid[kGridPoints * kGridPoints];
    for (int r = 0; r < kGridPoints; ++r) {
        const float fr = static_cast<float>(r) / kGridCells;
        const QuadPoint left = Lerp(c[0], c[2], fr), right = Lerp(c[1], c[3], fr);
        for (int col = 0; col < kGridPoints; ++col) {
            const float fc = static_cast<float>(col) / kGridCells;
            const QuadPoint p = Lerp(left, right, fc);
            grid[r * kGridPoints + col] = {p.x,
                                           p.y,
                                           DrawSettings.depth2D,
                                           1.0f,
                                           colour,
                                           u0 + (u1 - u0) * fc,
                                           v0 + (v1 - v0) * fr};
        }
    }
    return AddGridVertices(grid, kGridPoints, kGridPoints);
}

// A tile corner at graph position (x, y) placed on the quad by bilinear interpolation.
QuadPoint PlaceBilinear(const QuadPoint c[4], float x, float y, float width, float height) {
    const float fy = y / height, fx = x / width;
    return Lerp(Lerp(c[0], c[2], fy), Lerp(c[1], c[3], fy), fx);
}

// A tile corner placed by the affine map of the graph's upper triangle (TL, TR, BL) or of its
// lower one (BR, BL, TR).
QuadPoint PlaceAffine(const POINT c[4], float x, float y, float width, float height, bool upper) {
    const float fx = x / width, fy = y / height;
    if (upper) {
        return {c[0].x + (c[1].x - c[0].x) * fx + (c[2].x - c[0].x) * fy,
                c[0].y + (c[1].y - c[0].y) * fx + (c[2].y - c[0].y) * fy};
    }
    const float gx = 1.0f - fx, gy = 1.0f - fy;
    return {c[3].x + (c[2].x - c[3].x) * gx + (c[1].x - c[3].x) * gy,
            c[3].y + (c[2].y - c[3].y) * gx + (c[1].y - c[3].y) * gy};
}

}  // namespace

// Returns -1 without a device or a tile texture. A parallelogram goes out as one batch quad, and
// any other shape as the grid.
int AddQuadTileVertices(const QuadPoint c[4], const GraphDrawTile& tile) {
    if (GraphicsDevice.device == nullptr || tile.tile == nullptr) return -1;
    BindTileTexture(tile);
    if (!IsParallelogram(c)) return DrawTileGrid(c, tile);
    const GraphTileCorner& tl = tile.corners[kCornerTopLeft];
    const float u[2] = {tl.u, tile.corners[kCornerTopRight].u};
    const float v[2] = {tl.v, tile.corners[kCornerBottomLeft].v};
    BatchCorner corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = {c[i].x, c[i].y, u[i & 1], v[i >> 1], 0, 0};
    // Mirrored only when both triangles have non-positive winding.
    const bool mirrored = Cross(c[0], c[1], c[2]) <= 0 && Cross(c[3], c[2], c[1]) <= 0;
    AddBatchQuad(corners, GetDrawColorArgb(), mirrored);
    return 0;
}

int AddQuadVertices(GraphRecord* graph, const POINT c[4], int flags) {
    // An axis-aligned rectangle is drawn as a plain stretched graph instead.
    if (c[0].x == c[2].x && c[1].x == c[3].x && c[0].y == c[1].y && c[2].y == c[3].y) {
        return AddStretchedGraphVertices(c[0].x, c[0].y, c[3].x, c[3].y, static_cast<float>(c[0].x),
                                         static_cast<float>(c[0].y), static_cast<float>(c[3].x),
                                         static_cast<float>(c[3].y), graph,
                                         flags & kDrawTransparent, 1);
    }
    if (GraphicsDevice.device == nullptr) return -1;
    FlushVertexBatch();
    BeginDeviceScene();
    PrepareDrawState(&graph->original->desc, GraphRecordFirstTexture(graph),
                     flags | kDrawPixelAligned);
    const float width = static_cast<float>(graph->width);
    const float height = static_cast<float>(graph->height);
    const DWORD colour = GetDrawColorArgb();
    for (int i = 0; i < graph->tileCount; ++i) {
        const GraphDrawTile& tile = graph->drawTiles[i];
        if (tile.tile == nullptr) continue;
        BindTileTexture(tile);
        BatchCorner corners[4];
        for (int k = 0; k < 4; ++k) {
            const GraphTileCorner& t = tile.corners[k];
            // Each corner follows the triangle its tile marks for it. The half-pixel shift lines
            // Direct3D 9 texel centres up with pixel centres.
            const QuadPoint p = PlaceAffine(c, t.x, t.y, width, height, tile.onUpperDiagonal[k]);
            // The blend-graph corner values come from here; position and texture coordinates are
            // then overwritten.
            corners[k] = BlendGraphCorner(t.x, t.y);
            corners[k].x = p.x - 0.5f;
            corners[k].y = p.y - 0.5f;
            corners[k].u = t.u;
            corners[k].v = t.v;
        }
        DrawBatchStrip(corners, colour);
    }
    return 0;
}

int DrawImageQuadFloatTiled(const QuadPoint c[4], GraphRecord* graph, int flags) {
    if (GraphicsDevice.device == nullptr) return -1;
    // With a blend graph the corners are truncated to integers and drawn through the two-triangle
    // path.
    if (DrawSettings.blendGraph != -1) {
        POINT corners[4];
        for (int i = 0; i < 4; ++i)
            corners[i] = {static_cast<LONG>(c[i].x), static_cast<LONG>(c[i].y)};
        return AddQuadVertices(graph, corners, flags);
    }
    BeginDeviceScene();
    PrepareDrawState(&graph->original->desc, GraphRecordFirstTexture(graph), flags);
    if (graph->tileCount == 1) return AddQuadTileVertices(c, graph->drawTiles[0]);
    const float width = static_cast<float>(graph->width);
    const float height = static_cast<float>(graph->height);
    // Each tile's corners are placed bilinearly, and each tile then picks between the quad and the
    // grid on its own shape. Per-tile failures are not reported, so the result is 0.
    for (int i = 0; i < graph->tileCount; ++i) {
        const GraphDrawTile& tile = graph->drawTiles[i];
        QuadPoint placed[4];
        for (int k = 0; k < 4; ++k)
            placed[k] = PlaceBilinear(c, tile.corners[k].x, tile.corners[k].y, width, height);
        AddQuadTileVertices(placed, tile);
    }
    return 0;
}
