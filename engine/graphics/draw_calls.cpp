/*
 * Carries out the engine's 2-D draw calls. Each public call checks the handle and drawing state
 * through GraphToDraw, works out the screen rectangle the draw covers, and passes a lambda to
 * DrawBracketed. DrawBracketed wraps the draw in masked drawing and, where the device lacks
 * reverse subtraction, in the subtract emulation. Inside the lambda a texture-backed graph goes to
 * the vertex builders and any other graph goes to the software blitters. Calls that narrow
 * drawing, such as BlitGraphPart and FillGraphWithColour, save the draw area held in DrawSettings,
 * change it, and restore it before returning. Covered rectangles are summed in 64 bits and clamped
 * to LONG so that large coordinates do not wrap.
 */
#include "engine/graphics/draw_calls.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "engine/graphics/draw_device.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/graphics_mode.h"
#include "engine/graphics/masks.h"
#include "engine/graphics/vertex_batch.h"
#include "engine/images/base_image.h"
#include "engine/movies/movie.h"
#include "engine/softrender/fill_line.h"
#include "engine/softrender/graph_software.h"
#include "engine/softrender/line_steps.h"
#include "engine/softrender/memimg.h"

namespace {

// True only when the graph's original image exists and is marked texture-backed; a graph without
// an original takes the software path.
bool TextureBacked(const GraphRecord* g) {
    return g->original != nullptr && g->original->desc.textureBacked;
}

// The checks every graph draw makes before it draws: the graph of a live handle, or null
// (the draw then returns -1). A blend graph smaller than the graph refuses the draw.
GraphRecord* GraphToDraw(int handle) {
    GraphRecord* g = GraphHandleToRecord(handle);
    if (g == nullptr || g->original == nullptr) return nullptr;
    // The blend-graph check applies only while a blend graph is selected (-1 means none).
    // FitsBlendGraph gives -1 when the selected blend graph is narrower or shorter than this
    // graph, or when its handle no longer resolves.
    if (DrawSettings.blendGraph != -1 && FitsBlendGraph(g) != 0) return nullptr;
    WaitWhileInactive();
    // A graph fed by a movie takes the movie's current frame first.
    if (g->movieHandle != -1) UpdateMovieFrame(g->movieHandle, 0);
    return g;
}

// The draw area, saved and put back around a draw that narrows it.
struct SavedDrawArea {
    RECT area;
    float areaF[4];
    // Copied as it stands rather than recomputed, so a restore brings back the caller's empty flag
    // even after BlitGraphPart has forced it on.
    int empty;
};

SavedDrawArea SaveDrawArea() {
    SavedDrawArea s{DrawSettings.drawArea, {}, DrawSettings.drawAreaEmpty};
    std::copy(DrawSettings.drawAreaF, DrawSettings.drawAreaF + 4, s.areaF);
    return s;
}

void RestoreDrawArea(const SavedDrawArea& s) {
    DrawSettings.drawArea = s.area;
    std::copy(s.areaF, s.areaF + 4, DrawSettings.drawAreaF);
    DrawSettings.drawAreaEmpty = s.empty;
}

// Writes only the three area fields in DrawSettings and calls nothing on the device. The area
// counts as empty when it has no width or no height, e.g. {10,5,10,20}.
void SetDrawAreaFields(const RECT& r) {
    DrawSettings.drawArea = r;
    DrawSettings.drawAreaF[0] = static_cast<float>(r.left);
    DrawSettings.drawAreaF[1] = static_cast<float>(r.top);
    DrawSettings.drawAreaF[2] = static_cast<float>(r.right);
    DrawSettings.drawAreaF[3] = static_cast<float>(r.bottom);
    DrawSettings.drawAreaEmpty = r.left >= r.right || r.top >= r.bottom;
}

// Saturates a 64-bit sum to the 32-bit range, e.g. x = INT32_MAX plus a width of 100 stays at
// INT32_MAX instead of wrapping negative.
LONG ClampToLong(int64_t v) {
    return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The software image of a draw target: a graph's own view or the software screen.
MEMIMG* SoftTargetOf(int target) {
    // Both screen targets share the one software screen image; a stale graph handle gives null.
    if (target == kBackScreen || target == kFrontScreen) return GetScreenMemImg();
    GraphRecord* g = GraphHandleToRecord(target);
    return g != nullptr ? &g->softImage : nullptr;
}

// A device without reverse subtraction draws blend mode 3 as the inverse of (the inverse
// destination + source x alpha): the covered rectangle is inverted before and after the draw,
// which goes with blend mode 5 (source x alpha added).
bool NeedsSubtractEmulation() {
    // The emulation applies only in hardware mode, only to blend mode 3, and only when the device
    // has no native subtraction.
    return IsHardwareMode() && DrawSettings.blendMode == 3 && !GraphicsDevice.nativeSubtract;
}

// Inverts the covered pixels with a white box drawn with white tint in blend mode 3 at parameter
// 255. The caller's tint is put back, but the blend mode is left for the caller to set again.
void InvertDestination(const RECT& r) {
    const DWORD tint = DrawTintRgb();
    SetDrawTint(255, 255, 255);
    SetBlendMode(3, 255);
    AddFilledBoxVertices(r.left, r.top, r.right, r.bottom, MakeScreenColour(255, 255, 255));
    SetDrawTintRgb(tint);
}

// Traced on one channel with destination D=200 and source S=50: inverting gives 255-200=55, adding
// in mode 5 gives 105, inverting again gives 150, which is 200-50. The parameter is saved first
// because InvertDestination sets it to 255, and mode 3 with that parameter is restored at the end.
template <typename Draw>
int DrawSubtractingWhereNeeded(const RECT& covered, Draw draw) {
    if (!NeedsSubtractEmulation()) return draw();
    const int parameter = DrawSettings.blendParameter;
    InvertDestination(covered);
    SetBlendMode(5, parameter);
    const int result = draw();
    InvertDestination(covered);
    SetBlendMode(3, parameter);
    return result;
}

// Every draw of a graph or a box over the rectangle it covers: while masks are on it lands on
// the mask screen and reaches the target through the mask; the subtract emulation inside.
template <typename Draw>
int DrawBracketed(const RECT& covered, Draw draw) {
    // With masks on, the begin and end calls get the same covered rectangle, so the mask transfer
    // spans exactly what the draw touched.
    if (!IsMaskDrawValid()) return DrawSubtractingWhereNeeded(covered, draw);
    BeginMaskedDraw(covered.left, covered.top, covered.right, covered.bottom);
    const int result = DrawSubtractingWhereNeeded(covered, draw);
    EndMaskedDraw(covered.left, covered.top, covered.right, covered.bottom);
    return result;
}

// Orders the corners so left <= right and top <= bottom, since mirrored stretches pass x2 < x1;
// e.g. (100,0,40,30) gives {40,0,100,30}.
RECT SortedRect(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    return {ClampToLong(std::min(x1, x2)), ClampToLong(std::min(y1, y2)),
            ClampToLong(std::max(x1, x2)), ClampToLong(std::max(y1, y2))};
}

// Shared by the integer and float stretch calls. The int corners give the covered rectangle and
// feed the software blitter, while the float corners and the integer flag go only to the vertex
// builder.
int StretchedDraw(int x1, int y1, int x2, int y2, float fx1, float fy1, float fx2, float fy2,
                  int handle, int transparent, int integer) {
    // An empty draw area counts as success (0) before the handle is even checked.
    if (DrawSettings.drawAreaEmpty) return 0;
    GraphRecord* g = GraphToDraw(handle);
    if (g == nullptr) return -1;
    return DrawBracketed(SortedRect(x1, y1, x2, y2), [&] {
        if (TextureBacked(g))
            return AddStretchedGraphVertices(x1, y1, x2, y2, fx1, fy1, fx2, fy2, g, transparent,
                                             integer);
        return BlitGraphStretchedSoftware(x1, y1, x2, y2, g, transparent);
    });
}

}  // namespace

int BlitGraph(int x, int y, int handle, int transparent) {
    // Unlike the stretch, quad and box calls, this one fails with -1 unless the system is
    // initialised or initialising.
    if (!gSystemState.run.initialised && !gSystemState.initialising) return -1;
    if (DrawSettings.drawAreaEmpty) return 0;
    GraphRecord* g = GraphToDraw(handle);
    if (g == nullptr) return -1;
    // The covered rectangle spans the graph's size from (x, y); the vertex builder receives the
    // same point both as ints and as floats.
    const RECT covered = SortedRect(x, y, int64_t{x} + g->width, int64_t{y} + g->height);
    return DrawBracketed(covered, [&] {
        if (TextureBacked(g))
            return AddGraphVertices(g, x, y, static_cast<float>(x), static_cast<float>(y),
                                    transparent, 1);
        return BlitGraphSoftware(x, y, g, transparent);
    });
}

int BlitGraphStretched(int x1, int y1, int x2, int y2, int handle, int transparent) {
    // The float corners are the int corners converted, and the integer flag is 1.
    return StretchedDraw(x1, y1, x2, y2, static_cast<float>(x1), static_cast<float>(y1),
                         static_cast<float>(x2), static_cast<float>(y2), handle, transparent, 1);
}

int BlitGraphStretchedF(float x1, float y1, float x2, float y2, int handle, int transparent) {
    // The ints are saturating truncations used for the covered rectangle and the software path;
    // the exact floats reach the vertex builder with the integer flag 0.
    return StretchedDraw(SaturatingTruncToInt(x1), SaturatingTruncToInt(y1),
                         SaturatingTruncToInt(x2), SaturatingTruncToInt(y2), x1, y1, x2, y2, handle,
                         transparent, 0);
}

int BlitGraphMirrored(int x, int y, int handle, int transparent) {
    const GraphRecord* g = GraphHandleToRecord(handle);
    if (g == nullptr) return -1;
    // Mirrors by swapping left and right, e.g. a 64-wide graph at x=10 is stretched from 74 back
    // to 10. This lookup does not check the original image; BlitGraphStretched does, through
    // GraphToDraw.
    return BlitGraphStretched(ClampToLong(int64_t{x} + g->width), y, x,
                              ClampToLong(int64_t{y} + g->height), handle, transparent);
}

int BlitGraphPart(int x, int y, int sourceX, int sourceY, int width, int height, int handle,
                  int transparent, int mirrored) {
    // Shows only the part: the draw area is narrowed to the destination rectangle, clipped to the
    // current area, and the whole graph is drawn offset so the source corner lands on (x, y). E.g.
    // x=100 with sourceX=30 draws the graph at 70, and only columns 100 up to 100+width show.
    const SavedDrawArea saved = SaveDrawArea();
    RECT part{x, y, ClampToLong(int64_t{x} + width), ClampToLong(int64_t{y} + height)};
    ClipRectToRect(&part, &saved.area);
    SetDrawAreaFields(part);
    // An already empty draw area stays empty whatever the clip produced.
    if (saved.empty) DrawSettings.drawAreaEmpty = 1;
    int result;
    if (!mirrored) {
        result = BlitGraph(ClampToLong(int64_t{x} - sourceX), ClampToLong(int64_t{y} - sourceY),
                           handle, transparent);
    } else {
        const GraphRecord* g = GraphHandleToRecord(handle);
        // Mirrored, source column sourceX must land on the right edge x+width. With graph width
        // 64, sourceX=10, width=20 and x=100, the graph is drawn mirrored at 100+10+20-64=66 and
        // spans 66..130, so columns 10..30 fill 100..120.
        result = g == nullptr
                     ? -1
                     : BlitGraphMirrored(ClampToLong(int64_t{x} + sourceX + width - g->width),
                                         ClampToLong(int64_t{y} - sourceY), handle, transparent);
    }
    // Restored on every branch, the -1 ones included, so the narrowed area never stays in force
    // for later draws.
    RestoreDrawArea(saved);
    return result;
}

int BlitGraphPartStretchedF(float x1, float y1, float x2, float y2, int sourceX, int sourceY,
                            int width, int height, int handle, int transparent) {
    // Draws through a temporary sub-graph of the source rectangle, destroyed right after. A failed
    // sub-graph counts as 0 and the stretch's own result is discarded, so this returns 0 on every
    // path.
    const int part = MakeSubGraph(sourceX, sourceY, width, height, handle);
    if (part == -1) return 0;
    BlitGraphStretchedF(x1, y1, x2, y2, part, transparent);
    DestroyGraph(part);
    return 0;
}

int BlitGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                   int handle, int flags) {
    if (DrawSettings.drawAreaEmpty) return 0;
    GraphRecord* g = GraphToDraw(handle);
    if (g == nullptr) return -1;
    // The caller goes clockwise; the builders take top-left, top-right, bottom-left,
    // bottom-right.
    const int64_t xs[4] = {SaturatingTruncToInt(x1), SaturatingTruncToInt(x2),
                           SaturatingTruncToInt(x3), SaturatingTruncToInt(x4)};
    const int64_t ys[4] = {SaturatingTruncToInt(y1), SaturatingTruncToInt(y2),
                           SaturatingTruncToInt(y3), SaturatingTruncToInt(y4)};
    // The covered rectangle is the bounding box of the truncated corners, with left and top capped
    // at 0xFFFFFF and right and bottom raised to at least 0. Left therefore never exceeds right,
    // even for a quad lying wholly left of 0 or beyond 0xFFFFFF.
    const RECT covered{ClampToLong(std::min(*std::min_element(xs, xs + 4), int64_t{0xFFFFFF})),
                       ClampToLong(std::min(*std::min_element(ys, ys + 4), int64_t{0xFFFFFF})),
                       ClampToLong(std::max(*std::max_element(xs, xs + 4), int64_t{0})),
                       ClampToLong(std::max(*std::max_element(ys, ys + 4), int64_t{0}))};
    return DrawBracketed(covered, [&] {
        if (TextureBacked(g)) {
            // The third and fourth points swap places to give that order. The software path gets
            // the same order but only bit 0 of flags, while the tiled texture path gets all the
            // flags.
            const QuadPoint corners[4] = {{x1, y1}, {x2, y2}, {x4, y4}, {x3, y3}};
            return DrawImageQuadFloatTiled(corners, g, flags);
        }
        return BlitGraphQuadSoftwareF(x1, y1, x2, y2, x4, y4, x3, y3, g, flags & 1);
    });
}

int DrawRectangle(int x1, int y1, int x2, int y2, DWORD colour, int fill) {
    return fill != 0 ? DrawBoxFilled(x1, y1, x2, y2, colour)
                     : DrawBoxOutline(x1, y1, x2, y2, colour);
}

int DrawBoxFilled(int x1, int y1, int x2, int y2, DWORD colour) {
    if (DrawSettings.drawAreaEmpty) return 0;
    WaitWhileInactive();
    return DrawBracketed(SortedRect(x1, y1, x2, y2), [&] {
        // Box draws have no graph, so hardware mode alone chooses between the vertex builder and
        // the software fill.
        if (IsHardwareMode()) return AddFilledBoxVertices(x1, y1, x2, y2, colour);
        return FillBoxSoftware(x1, y1, x2, y2, colour);
    });
}

int DrawBoxOutline(int x1, int y1, int x2, int y2, DWORD colour) {
    if (DrawSettings.drawAreaEmpty) return 0;
    WaitWhileInactive();
    return DrawBracketed(SortedRect(x1, y1, x2, y2), [&] {
        if (IsHardwareMode()) return AddOutlineBoxVertices(x1, y1, x2, y2, colour);
        return DrawOutlineBoxSoftware(x1, y1, x2, y2, colour);
    });
}

int ClearDrawTarget(const RECT* rect) {
    FinishPendingMaskedDraw();
    // A rect with a negative left or top clears the whole target, e.g. {-1,0,50,50} is treated as
    // null.
    if (rect != nullptr && (rect->left < 0 || rect->top < 0)) rect = nullptr;
    if (IsHardwareMode()) {
        // The clear goes to the target itself, not to the mask screen.
        if (!IsMaskDrawValid()) return ClearDeviceDrawTarget(rect);
        SwitchMaskScreenUse(0);
        ClearDeviceDrawTarget(rect);
        SwitchMaskScreenUse(1);
        return 0;
    }
    MEMIMG* image = SoftTargetOf(DrawSettings.drawTarget);
    // A missing or invalid software target is not an error and returns 0.
    if (image == nullptr || !IsMemImgValid(image)) return 0;
    const SystemSettings& s = gSystemState.settings;
    // The background colour from the system settings is encoded for the target image's own pixel
    // format, with alpha 0.
    const DWORD background = EncodePixelColour(image->base->pixelFormat, s.backgroundRed,
                                               s.backgroundGreen, s.backgroundBlue, 0);
    FillMemImgRaw(image, rect, background);
    return 0;
}

int FillGraphWithColour(int handle, int red, int green, int blue, int alpha) {
    GraphRecord* g = GraphHandleToRecord(handle);
    if (g == nullptr || g->original == nullptr) return -1;
    // Channels are clamped before either path, e.g. red 300 becomes 255.
    red = std::clamp(red, 0, 255);
    green = std::clamp(green, 0, 255);
    blue = std::clamp(blue, 0, 255);
    alpha = std::clamp(alpha, 0, 255);
    if (TextureBacked(g)) return FillDeviceGraph(g, red, green, blue, alpha);
    // The fill covers the whole graph: the draw area belongs to the draw target, not to it.
    const SavedDrawArea saved = SaveDrawArea();
    SetDrawAreaFields(RECT{0, 0, g->width, g->height});
    const LONG whole[4] = {0, 0, g->width, g->height};
    // MakeScreenColour takes no alpha, so alpha only reaches the texture-backed path.
    MemImgFillRect(&g->softImage, whole, MakeScreenColour(red, green, blue));
    RestoreDrawArea(saved);
    return 0;
}

int CopyScreenToGraph(int x1, int y1, int x2, int y2, int handle, int flag) {
    const GraphRecord* g = GraphHandleToRecord(handle);
    // The graph must be exactly the rectangle's size, e.g. a 64x32 graph needs x2-x1=64 and
    // y2-y1=32. The copy then goes from the current draw target to (0,0) of the graph.
    if (g == nullptr || int64_t{g->width} != int64_t{x2} - x1 ||
        int64_t{g->height} != int64_t{y2} - y1)
        return -1;
    return CopyTargetRectToGraph(DrawSettings.drawTarget, x1, y1, x2, y2, 0, 0, handle, flag);
}

int CopyTargetRectToGraph(int source, int x1, int y1, int x2, int y2, int destX, int destY,
                          int handle, int) {
    GraphRecord* g = GraphHandleToRecord(handle);
    if (g == nullptr || g->original == nullptr) return -1;
    // The batched vertices are flushed and the scene ended first, so the pixels read include the
    // draws made so far.
    FlushVertexBatch();
    EndDeviceScene();
    int targetWidth = 0, targetHeight = 0;
    if (GetGraphDimensions(source, &targetWidth, &targetHeight) != 0) return -1;
    // The source rectangle must be non-empty and lie inside the source target, e.g. x2=641 fails
    // on a 640x480 target.
    if (x1 < 0 || x1 >= x2 || y1 < 0 || y1 >= y2 || x2 > targetWidth || y2 > targetHeight)
        return -1;
    // The copied rectangle, offset by (destX, destY), must fit inside the graph; negative offsets
    // fail.
    if (destX < 0 || destY < 0 || int64_t{g->width} < int64_t{x2} - x1 + destX ||
        int64_t{g->height} < int64_t{y2} - y1 + destY)
        return -1;
    const RECT rect{x1, y1, x2, y2};
    if (TextureBacked(g)) return CopyDeviceTargetToGraph(source, rect, destX, destY, g);
    // Software path: the graph's soft image receives the rectangle from the source's soft image,
    // and both screens read the software screen.
    MEMIMG* from = SoftTargetOf(source);
    if (from == nullptr) return -1;
    return CopyMemImgRect(&g->softImage, from, &rect, destX, destY) < 0 ? -1 : 0;
}
