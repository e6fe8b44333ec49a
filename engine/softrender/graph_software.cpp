/*
 * Adapts the graphics core's graph and box draws to the software kernels, always targeting
 * DrawTargetMemImg and blending through BlendGraphMemImg. Graph draws pass the graph's softImage
 * through unchanged, and a null graph returns before anything is drawn. A quad becomes two
 * textured triangles that share one diagonal edge. Float quads are converted and forwarded to the
 * integer version. Boxes go to the fill kernel and the line-list kernel.
 */
#include "engine/softrender/graph_software.h"

#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_record.h"
#include "engine/softrender/blit_at.h"
#include "engine/softrender/fill_line.h"
#include "engine/softrender/line_steps.h"
#include "engine/softrender/stretch_blit.h"
#include "engine/softrender/triangle.h"

int BlitGraphSoftware(int x, int y, GraphRecord* graph, int transparencyFlag) {
    if (graph == nullptr) return 0;
    MemImgBlitAt(DrawTargetMemImg, &graph->softImage, x, y, transparencyFlag, BlendGraphMemImg);
    return 0;
}

int BlitGraphStretchedSoftware(int x1, int y1, int x2, int y2, GraphRecord* graph,
                               int transparencyFlag) {
    if (graph == nullptr) return 0;
    const LONG rect[4] = {x1, y1, x2, y2};
    MemImgBlitStretched(DrawTargetMemImg, &graph->softImage, rect, transparencyFlag,
                        BlendGraphMemImg);
    return 0;
}

int BlitGraphQuadSoftware(int topLeftX, int topLeftY, int topRightX, int topRightY, int bottomLeftX,
                          int bottomLeftY, int bottomRightX, int bottomRightY, GraphRecord* graph,
                          int transparencyFlag) {
    if (graph == nullptr) return 0;
    const int w = graph->width, h = graph->height;
    // Texture coordinates run to the graph's width and height: its right and bottom edges.
    const SoftTriVertex v[4] = {{topLeftX, topLeftY, 0, 0},
                                {topRightX, topRightY, w, 0},
                                {bottomLeftX, bottomLeftY, 0, h},
                                {bottomRightX, bottomRightY, w, h}};
    // The first triangle covers the top-left, top-right and bottom-left corners, and the second
    // covers top-right, bottom-left and bottom-right, so the two share the edge from v[1] to v[2].
    const SoftTriVertex first[3] = {v[0], v[1], v[2]};
    const SoftTriVertex second[3] = {v[1], v[2], v[3]};
    MemImgRasterTriangle(DrawTargetMemImg, &graph->softImage, first, transparencyFlag,
                         BlendGraphMemImg, 0);
    MemImgRasterTriangle(DrawTargetMemImg, &graph->softImage, second, transparencyFlag,
                         BlendGraphMemImg, 0);
    return 0;
}

int BlitGraphQuadSoftwareF(float topLeftX, float topLeftY, float topRightX, float topRightY,
                           float bottomLeftX, float bottomLeftY, float bottomRightX,
                           float bottomRightY, GraphRecord* graph, int transparencyFlag) {
    // Each float widens exactly to double before truncation, so -1.7 becomes -1 and 3e10 becomes
    // INT32_MAX.
    return BlitGraphQuadSoftware(SaturatingTruncToInt(topLeftX), SaturatingTruncToInt(topLeftY),
                                 SaturatingTruncToInt(topRightX), SaturatingTruncToInt(topRightY),
                                 SaturatingTruncToInt(bottomLeftX),
                                 SaturatingTruncToInt(bottomLeftY),
                                 SaturatingTruncToInt(bottomRightX),
                                 SaturatingTruncToInt(bottomRightY), graph, transparencyFlag);
}

int FillBoxSoftware(int x1, int y1, int x2, int y2, DWORD colour) {
    const LONG rect[4] = {x1, y1, x2, y2};
    // MemImgFillRect sorts and clips the corners and tints the colour; the box runs up to x2 and
    // y2 exclusive, so (0, 0, 4, 3) fills 4 by 3 pixels.
    MemImgFillRect(DrawTargetMemImg, rect, colour);
    return 0;
}

int DrawOutlineBoxSoftware(int x1, int y1, int x2, int y2, DWORD colour) {
    // Each line leaves out its end point, so the four meet without drawing a corner twice.
    const LONG p = DrawSettings.blendParameter;
    // x2 - 1 is computed in double and then saturated, so an x2 of INT32_MIN stays INT32_MIN
    // instead of wrapping to the maximum.
    const LONG right = SaturatingTruncToInt(static_cast<double>(x2) - 1);
    const LONG bottom = SaturatingTruncToInt(static_cast<double>(y2) - 1);
    // For the box (0, 0, 4, 3), right is 3 and bottom is 2. The lines draw x 0..2 on row 0, y 0..1
    // on column 3, x 3..1 on row 2 and y 2..1 on column 0: ten pixels, with each corner drawn
    // once.
    const SoftLineRecord lines[4] = {{x1, y1, right, y1, colour, p},
                                     {right, y1, right, bottom, colour, p},
                                     {right, bottom, x1, bottom, colour, p},
                                     {x1, bottom, x1, y1, colour, p}};
    // Each record is clipped and drawn on its own; if the target is not a soft draw target, none
    // of them is drawn.
    MemImgRasterLineList(DrawTargetMemImg, lines, 4);
    return 0;
}
