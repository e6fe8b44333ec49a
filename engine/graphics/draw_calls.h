// The engine's 2-D draw calls: a graph at a point, stretched, mirrored, a part of a graph, a
// graph on a free quadrilateral, filled and outlined boxes, clearing the draw target, filling
// a graph with one colour and copying a rectangle of the draw target into a graph. Each call
// checks its arguments and the drawing state and hands the work to the Direct3D path or to
// the software renderer. Every draw returns 0 when it drew or had nothing to draw, -1 on
// failure (a bad or stale handle among them).
#pragma once

#include "platform/win32/win32_types.h"

int BlitGraph(int x, int y, int handle, int transparent);
// x2 < x1 mirrors left-right, y2 < y1 top-bottom.
int BlitGraphStretched(int x1, int y1, int x2, int y2, int handle, int transparent);
int BlitGraphStretchedF(float x1, float y1, float x2, float y2, int handle, int transparent);
int BlitGraphMirrored(int x, int y, int handle, int transparent);
int BlitGraphPart(int x, int y, int sourceX, int sourceY, int width, int height, int handle,
                  int transparent, int mirrored);
int BlitGraphPartStretchedF(float x1, float y1, float x2, float y2, int sourceX, int sourceY,
                            int width, int height, int handle, int transparent);
// Positions of the graph's top-left, top-right, bottom-right and bottom-left corners
// (clockwise); flags bit 0: transparent.
int BlitGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                   int handle, int flags);
// colour: from MakeScreenColour.
int DrawRectangle(int x1, int y1, int x2, int y2, DWORD colour, int fill);
int DrawBoxFilled(int x1, int y1, int x2, int y2, DWORD colour);
int DrawBoxOutline(int x1, int y1, int x2, int y2, DWORD colour);
// rect: left, top, right, bottom, or null (also when left or top is negative) for the whole
// target.
int ClearDrawTarget(const RECT* rect);
int FillGraphWithColour(int handle, int red, int green, int blue, int alpha);
int CopyScreenToGraph(int x1, int y1, int x2, int y2, int handle, int flag);
int CopyTargetRectToGraph(int source, int x1, int y1, int x2, int y2, int destX, int destY,
                          int handle, int unused);
