#include "engine/graphics/vertex_batch.h"
#include "engine/graphics/draw_device.h"
#include "engine/graphics/graph_image.h"

// Without a Direct3D device every call of the path reports that no device exists.
void PrepareVertexBatchBuffers() {}
void SetVertexBatchTexCoordSets(int) {}
int GetVertexBatchTexCoordSets() {
    return 0;
}
int GetPendingVertexCount() {
    return 0;
}
int FlushVertexBatch() {
    return -1;
}
int BeginDeviceScene() {
    return 0;
}
int EndDeviceScene() {
    return 0;
}
int IsDeviceSceneOpen() {
    return 0;
}
int PrepareDrawState(const GraphFormatDesc*, IDirect3DBaseTexture9*, int) {
    return -1;
}
int AddGraphVertices(GraphRecord*, int, int, float, float, int, int) {
    return -1;
}
int AddStretchedGraphVertices(int, int, int, int, float, float, float, float, GraphRecord*, int,
                              int) {
    return -1;
}
int AddFilledBoxVertices(int, int, int, int, DWORD) {
    return -1;
}
int AddOutlineBoxVertices(int, int, int, int, DWORD) {
    return -1;
}
int DrawImageQuadFloatTiled(const QuadPoint[4], GraphRecord*, int) {
    return -1;
}
int SetDeviceDrawTarget(GraphRecord*) {
    return -1;
}
int SetDeviceDrawArea(const RECT&) {
    return -1;
}
int SetDeviceFilterMode(int) {
    return -1;
}
int SetDeviceBlendGraph(GraphRecord*) {
    return -1;
}
int ClearDeviceDrawTarget(const RECT*) {
    return 0;
}
int CopyDeviceTargetToGraph(int, const RECT&, int, int, GraphRecord*) {
    return -1;
}
