// Graph drawing in software: the graphics core's draws of a graph whose original image is not
// texture-backed, handed to the software kernels with the current draw target and blend graph.
// Every call returns 0; the kernels read the blend mode, parameter, tint and draw area.
#pragma once

#include "platform/win32/win32_types.h"

struct GraphRecord;

int BlitGraphSoftware(int x, int y, GraphRecord* graph, int transparencyFlag);
// x2 < x1 or y2 < y1 mirrors; the rectangle is passed on unsorted.
int BlitGraphStretchedSoftware(int x1, int y1, int x2, int y2, GraphRecord* graph,
                               int transparencyFlag);
// Corners for the graph's top-left, top-right, bottom-left and bottom-right; drawn as two
// triangles split along the diagonal from top-right to bottom-left.
int BlitGraphQuadSoftware(int topLeftX, int topLeftY, int topRightX, int topRightY, int bottomLeftX,
                          int bottomLeftY, int bottomRightX, int bottomRightY, GraphRecord* graph,
                          int transparencyFlag);
// The same with float corners, truncated toward zero and saturated at the i32 limits.
int BlitGraphQuadSoftwareF(float topLeftX, float topLeftY, float topRightX, float topRightY,
                           float bottomLeftX, float bottomLeftY, float bottomRightX,
                           float bottomRightY, GraphRecord* graph, int transparencyFlag);
// colour: a raw pixel of the draw target's format.
int FillBoxSoftware(int x1, int y1, int x2, int y2, DWORD colour);
// The one-pixel border of the box from (x1, y1) up to but excluding (x2, y2), each border
// pixel once; the corners are used as given.
int DrawOutlineBoxSoftware(int x1, int y1, int x2, int y2, DWORD colour);
