// The Direct3D draw path: the one system-memory batch of pre-transformed vertices, drawn with
// a single DrawPrimitiveUP when it must be (full, another primitive or vertex kind, a state,
// target or texture change, a clear, an upload, the present), the scene bracket, the draw
// preparation, and the vertex builders of the graph, box and quadrilateral draws.
#pragma once

#include "engine/graphics/graph_record.h"

struct IDirect3DBaseTexture9;

// Draw flags of PrepareDrawState.
enum DrawFlag : int {
    kDrawTransparent = 0x1,
    kDrawPixelAligned = 0x2,
    kDrawGouraud = 0x8,
    kDrawModulateAlways = 0x20,
    kDrawVertexAlphaAlways = 0x40,
    kDrawFog = 0x80,
    kDrawKeepTextureState = 0x100,
    kDrawLighting = 0x200,
    kDrawSpecular = 0x400,
    kDraw3DDepth = 0x800,
    kDrawStageAddressModes = 0x1000,
    kDrawKeepShaders = 0x2000,
};

// Sets up the five buffers (every 2-D slot z 0, rhw 1; every 40-byte slot specular white)
// and empties the batch; the device set-up calls it.
void PrepareVertexBatchBuffers();
// Texture-coordinate sets of the next 2-D vertices: 0 untextured, 1 textured, 2 with a blend
// graph; the blend and stage state chooses them.
void SetVertexBatchTexCoordSets(int sets);
int GetVertexBatchTexCoordSets();
int GetPendingVertexCount();
// A pending vertex read back (tests): u and v are the graph's coordinates, 0 when untextured.
struct BatchVertexView {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};
BatchVertexView PeekPendingVertex(int index);

int FlushVertexBatch();
int BeginDeviceScene();
int EndDeviceScene();
int IsDeviceSceneOpen();
int PrepareDrawState(const GraphFormatDesc* desc, IDirect3DBaseTexture9* texture, int flags);

int AddGraphVertices(GraphRecord* graph, int x, int y, float fx, float fy, int transparent,
                     int integer);
int AddStretchedGraphVertices(int x1, int y1, int x2, int y2, float fx1, float fy1, float fx2,
                              float fy2, GraphRecord* graph, int transparent, int integer);
int AddFilledBoxVertices(int x1, int y1, int x2, int y2, DWORD colour);
int AddOutlineBoxVertices(int x1, int y1, int x2, int y2, DWORD colour);

// Quadrilaterals: corners top-left, top-right, bottom-left, bottom-right as (x, y) pairs.
struct QuadPoint {
    float x, y;
};
int DrawImageQuadFloatTiled(const QuadPoint corners[4], GraphRecord* graph, int flags);
// One tile's quad: two triangles of a parallelogram into the batch, else a 7 x 7 grid drawn
// at once.
int AddQuadTileVertices(const QuadPoint corners[4], const GraphDrawTile& tile);
// The quad draw while a blend graph is selected (integer corners).
int AddQuadVertices(GraphRecord* graph, const POINT corners[4], int flags);

// One corner of a 2-D quad as the builders compute it: position, the graph's texture
// coordinates and the blend graph's.
struct BatchCorner {
    float x, y, u, v, blendU, blendV;
};
// Two triangles TL-TR-BL and BR-BL-TR into the batch (corners TL, TR, BL, BR), the middle
// corners swapped for a mirrored quad so that both keep one winding.
void AddBatchQuad(const BatchCorner corners[4], DWORD colour, bool swapMiddle);
// A corner at graph position (x, y) with the blend graph's coordinates filled in.
BatchCorner BlendGraphCorner(float x, float y);
// Four corners (TL, TR, BL, BR) drawn at once as a triangle strip after the batch.
int DrawBatchStrip(const BatchCorner corners[4], DWORD colour);
// Four pre-transformed vertices of the given layout drawn at once as a triangle strip after
// the batch, the layout noted so that the batch sets its own again.
int DrawVertexStrip(DWORD fvf, const void* vertices, int stride);

// The texture of a graph's first tile, or null.
IDirect3DBaseTexture9* GraphRecordFirstTexture(const GraphRecord* graph);
// The blend graph's texture size, which its texture coordinates are divided by.
void SetBlendTextureSize(int width, int height);

// A pre-transformed textured vertex of a grid drawn at once.
struct GridVertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};
// Draws columns x rows vertices (row by row) as joined triangle strips after the batch.
int AddGridVertices(const GridVertex* vertices, int columns, int rows);
