// The Direct3D side of the drawing state: what selecting a target, setting the draw area,
// the filter or the blend graph does to the device. Each returns -1 without a device.
#pragma once

#include "platform/win32/win32_types.h"

struct GraphRecord;

// graph: the drawable graph to draw into, or null for the screen.
int SetDeviceDrawTarget(GraphRecord* graph);
int SetDeviceDrawArea(const RECT& area);
int SetDeviceFilterMode(int mode);
// graph: the selected blend graph, or null for none.
int SetDeviceBlendGraph(GraphRecord* graph);
// Clears the target (rect null: all of it) to the background colour, and depth where a
// depth surface is bound.
int ClearDeviceDrawTarget(const RECT* rect);
// Fills every draw tile of a drawable graph with 0xAARRGGBB; 0 without effect otherwise.
int FillDeviceGraph(GraphRecord* graph, int red, int green, int blue, int alpha);
// Copies rect of the source target (-2, -4 or a drawable graph) to (destX, destY) of graph.
int CopyDeviceTargetToGraph(int source, const RECT& rect, int destX, int destY, GraphRecord* graph);
// The texture of a graph's first tile (null for an invalid handle).
struct IDirect3DBaseTexture9;
IDirect3DBaseTexture9* GraphFirstTileTexture(int graph);
