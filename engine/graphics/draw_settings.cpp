/*
 * Holds the current drawing state in DrawSettings and changes it: the draw target, the clip area,
 * the blend mode, tint, filter, blend graph and key colour, plus conversions between RGB and
 * screen pixel values. Setters update DrawSettings and then either forward to the device functions
 * in hardware mode or point DrawTargetMemImg or BlendGraphMemImg at a MEMIMG in software mode.
 * DrawColour caches the ARGB draw colour and is recomputed, in hardware mode only, when the blend
 * mode, parameter or tint change. Target selection runs from SelectDrawTarget through
 * SwitchDrawTarget to SetDrawClipArea, which measures the new target, so drawTarget must be stored
 * before the area is set.
 */
#include "engine/graphics/draw_settings.h"

#include "engine/graphics/screen_mode.h"

#include <algorithm>
#include <cstring>

#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "engine/graphics/draw_device.h"
#include "engine/graphics/graph_image.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/graphics_mode.h"
#include "engine/graphics/masks.h"
#include "engine/graphics/present.h"
#include "engine/graphics/transform.h"
#include "engine/images/base_image.h"
#include "engine/softrender/memimg.h"
#include "engine/softrender/soft_blend.h"
#include "platform/d3d9/d3d9.h"

DrawSettingsState DrawSettings = {};
MEMIMG* DrawTargetMemImg = nullptr;
MEMIMG* BlendGraphMemImg = nullptr;
// Starts as opaque white and is updated only in hardware mode.
DWORD DrawColour = 0xFFFFFFFF;

namespace {

// Kept beside DrawSettings: what the last SetDrawClipArea asked for (the reset of the drawing
// state must not touch it).
struct DrawRequests {
    // The raw arguments, before swapping and clamping, in x1, y1, x2, y2 order.
    int requestedArea[4];
};
DrawRequests gDrawRequests = {};

LONG ClampLong(LONG v, LONG lo, LONG hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

int Clamp255(int v) {
    return std::clamp(v, 0, 255);
}

void RecomputeDrawColour() {
    if (IsHardwareMode()) DrawColour = GetDrawColorArgb();
}

// The graph's MEMIMG when the target is a live graph, else the software screen.
MEMIMG* SoftTargetImage(int target) {
    // A handle that does not resolve to a graph falls back to the software screen.
    GraphRecord* record = GraphHandleToRecord(target);
    if (record != nullptr) return &record->softImage;
    return GetScreenMemImg();
}

// The checked target becomes current: the device's render target or the software target
// image, its size, and the draw area kept or widened to the whole target.
int SwitchDrawTarget(int target, GraphRecord* record) {
    if (IsHardwareMode()) {
        // The device target is set first, so a refusal there leaves drawTarget and the sizes
        // unchanged.
        if (SetDeviceDrawTarget(record) != 0) return -1;
    } else {
        DrawTargetMemImg = SoftTargetImage(target);
    }
    DrawSettings.drawTarget = target;
    if (target == kFrontScreen) StartFrontScreenRefresh();
    int width = 0, height = 0;
    GetGraphDimensions(target, &width, &height);
    const bool sameSize = width == DrawSettings.targetWidth && height == DrawSettings.targetHeight;
    DrawSettings.targetWidth = width;
    DrawSettings.targetHeight = height;
    // A target of the same size keeps the current area, set again for the new target; a different
    // size resets it to the whole target, e.g. switching to a 256x256 graph gives {0,0,256,256}.
    if (sameSize) {
        const RECT& a = DrawSettings.drawArea;
        SetDrawClipArea(a.left, a.top, a.right, a.bottom);
    } else {
        SetDrawClipArea(0, 0, width, height);
    }
    SetDefaultCamera(width, height);
    return 0;
}

}  // namespace

int ClipRectToRect(RECT* r, const RECT* clip) {
    // An inverted rect first collapses to zero width or height at its left or top; then each edge
    // is clamped into the clip. E.g. {50,10,20,40} in {0,0,100,100} becomes {50,10,50,40}.
    if (r->right < r->left) r->right = r->left;
    if (r->bottom < r->top) r->bottom = r->top;
    r->top = ClampLong(r->top, clip->top, clip->bottom);
    r->bottom = ClampLong(r->bottom, clip->top, clip->bottom);
    r->left = ClampLong(r->left, clip->left, clip->right);
    r->right = ClampLong(r->right, clip->left, clip->right);
    return 0;
}

int GetScreenColourBits() {
    // A colour depth of 0 counts as 16 bits.
    return ScreenMode.colourBits == 0 ? 16 : ScreenMode.colourBits;
}

int ResetDrawSettings() {
    DrawSettingsState& s = DrawSettings;
    // Only the restore callback survives the reset; everything else is value-initialised and then
    // given the defaults below.
    void (*callback)(void) = s.graphRestoreCallback;
    s = DrawSettingsState{};
    s.graphRestoreCallback = callback;
    s.blendGraph = -1;
    // Texture address modes left at 0 by the reset become 3 in every stage.
    for (auto& stage : s.textureAddress)
        for (int& mode : stage)
            if (mode == 0) mode = 3;
    s.depth2D = 0.2f;
    s.depth2DSet = {0, 0, 4, 0};
    s.depth3DSet = {0, 0, 4, 0};
    s.fillMode = 3;
    s.filterMode = 0;
    s.maxAnisotropy = 1;
    s.blendMode = 0;
    s.newGraph.keyColour = 1;
    s.newGraph.bitDepth = 0;
    SetDrawTint(255, 255, 255);
    // The 3-D defaults: fog, projection and matrices, and the one directional light.
    ResetTransformState();
    DeleteDefaultLight();
    const Vector3 lightDirection{1.0f, -1.0f, 1.0f};
    SetDefaultLight(AddDirectionalLight(&lightDirection));
    BlendGraphMemImg = nullptr;
    ResetMaskSwitch();
    s.drawTarget = kBackScreen;
    SelectDrawTarget(kFrontScreen);
    SetDrawClipArea(0, 0, s.targetWidth, s.targetHeight);
    return 0;
}

int SelectDrawTarget(int target) {
    if (!IsGraphicsStarted()) return -1;
    WaitWhileInactive();
    GraphRecord* record = GraphHandleToRecord(target);
    // A graph handle is accepted only for a drawable graph that has an original image.
    if (record != nullptr && (record->original == nullptr || !record->original->desc.drawable))
        return -1;
    if (target != kBackScreen && target != kFrontScreen && !IsOccupiedGraphHandle(target))
        return -1;
    // A stale handle in an occupied slot names no graph either.
    if (target >= 0 && record == nullptr) return -1;

    // Masks are switched off while the target changes and back on for the new one, on every
    // way out.
    const int maskSwitch = IsMaskScreenInUse();
    SwitchMaskScreenUse(0);
    const int result = SwitchDrawTarget(target, record);
    SwitchMaskScreenUse(maskSwitch);
    return result;
}

int GetDrawTarget() {
    return DrawSettings.drawTarget;
}

int SetDrawClipArea(int x1, int y1, int x2, int y2) {
    FinishPendingMaskedDraw();
    return SetDrawClipAreaInsideMaskedDraw(x1, y1, x2, y2);
}

int SetDrawClipAreaInsideMaskedDraw(int x1, int y1, int x2, int y2) {
    // The request is recorded verbatim first, even when the target size cannot be read and -1
    // follows.
    gDrawRequests.requestedArea[0] = x1;
    gDrawRequests.requestedArea[1] = y1;
    gDrawRequests.requestedArea[2] = x2;
    gDrawRequests.requestedArea[3] = y2;
    int width = 0, height = 0;
    if (GetGraphDimensions(DrawSettings.drawTarget, &width, &height) != 0) return -1;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Ordered and then clamped to the target, e.g. (700,-20,100,300) on 640x480 gives
    // {100,0,640,300}.
    x1 = std::clamp(x1, 0, width);
    x2 = std::clamp(x2, 0, width);
    y1 = std::clamp(y1, 0, height);
    y2 = std::clamp(y2, 0, height);
    DrawSettings.drawArea = {x1, y1, x2, y2};
    DrawSettings.drawAreaF[0] = static_cast<float>(x1);
    DrawSettings.drawAreaF[1] = static_cast<float>(y1);
    DrawSettings.drawAreaF[2] = static_cast<float>(x2);
    DrawSettings.drawAreaF[3] = static_cast<float>(y2);
    // An empty area only sets the flag, leaves the device as it was, and returns 0.
    if (x1 == x2 || y1 == y2) {
        DrawSettings.drawAreaEmpty = 1;
        return 0;
    }
    DrawSettings.drawAreaEmpty = 0;
    if (!IsHardwareMode()) return 0;
    return SetDeviceDrawArea(DrawSettings.drawArea);
}

void GetRequestedDrawArea(int area[4]) {
    std::memcpy(area, gDrawRequests.requestedArea, sizeof(gDrawRequests.requestedArea));
}

int SetBlendMode(int mode, int parameter) {
    // The comparison uses the unclamped parameter, so 300 is stored as 255 and a second call with
    // 300 runs the update again.
    if (mode == DrawSettings.blendMode && parameter == DrawSettings.blendParameter) return 0;
    WaitWhileInactive();
    DrawSettings.blendMode = mode;
    DrawSettings.blendParameter = Clamp255(parameter);
    RecomputeDrawColour();
    return 0;
}

int SetDrawTint(int red, int green, int blue) {
    BYTE* t = DrawSettings.drawTint;
    // drawTint keeps blue, green and red in bytes 0 to 2, and 0 in byte 3.
    if (red == t[2] && green == t[1] && blue == t[0]) return 0;
    t[2] = static_cast<BYTE>(Clamp255(red));
    t[1] = static_cast<BYTE>(Clamp255(green));
    t[0] = static_cast<BYTE>(Clamp255(blue));
    t[3] = 0;
    RecomputeDrawColour();
    return 0;
}

void SetDrawTintRgb(DWORD rgb) {
    rgb &= 0x00FFFFFF;
    // Only the low 24 bits count, and an unchanged colour returns before SetDrawTint.
    if (rgb == DrawTintRgb()) return;
    SetDrawTint((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

DWORD GetDrawColorArgb() {
    // Alpha is the blend parameter unless the blend mode is 0, in which case it is 255; e.g.
    // parameter 128 puts 0x80 in the top byte.
    const DWORD alpha = DrawSettings.blendMode != 0 ? DWORD(DrawSettings.blendParameter) : 255;
    return (alpha << 24) | DrawTintRgb();
}

int SetDrawFilterMode(int mode) {
    if (mode == DrawSettings.filterMode) return 0;
    DrawSettings.filterMode = mode;
    if (IsHardwareMode()) SetDeviceFilterMode(mode);
    return 0;
}

int GetDrawFilterMode() {
    return DrawSettings.filterMode;
}

int GetNewGraphSysMemCopyFlag() {
    return DrawSettings.newGraph.sysMemCopy;
}

int SelectBlendGraph(int handle, int borderParameter, int borderRange) {
    DrawSettingsState& s = DrawSettings;
    // Unchanged handle and border values return at once, before the handle is checked.
    if (handle == s.blendGraph && borderParameter == s.blendGraphBorderParameter &&
        borderRange == s.blendGraphBorderRange)
        return 0;
    GraphRecord* record = nullptr;
    // -1 deselects; any other handle must resolve, or the call fails and nothing changes.
    if (handle != -1) {
        record = GraphHandleToRecord(handle);
        if (record == nullptr) return -1;
    }
    s.blendGraph = handle;
    WaitWhileInactive();
    s.blendGraphBorderParameter = Clamp255(borderParameter);
    s.blendGraphBorderRange = Clamp255(borderRange);
    // Software mode takes the blend graph's original MEMIMG and rebuilds the border ramp from the
    // clamped values; hardware mode hands the record to the device.
    if (!IsHardwareMode()) {
        BlendGraphMemImg = record != nullptr && record->original != nullptr
                               ? &record->original->softImage
                               : nullptr;
        SetupBlendGraphRamp(s.blendGraphBorderParameter, s.blendGraphBorderRange);
        return 0;
    }
    return SetDeviceBlendGraph(record);
}

int FitsBlendGraph(const GraphRecord* graph) {
    const GraphRecord* blend = GraphHandleToRecord(DrawSettings.blendGraph);
    if (blend == nullptr || graph == nullptr) return -1;
    // Gives 0 when the blend graph is at least as wide and as tall, e.g. a 256x256 blend graph
    // fits a 256x128 graph.
    return blend->width >= graph->width && blend->height >= graph->height ? 0 : -1;
}

int SetTransparentKeyColour(int red, int green, int blue) {
    // Ignored in 8-bit colour; otherwise stored as 0x00RRGGBB with each channel masked to 8 bits.
    if (GetScreenColourBits() == 8) return 0;
    DrawSettings.transparentKeyColour =
        (DWORD(red & 0xFF) << 16) | (DWORD(green & 0xFF) << 8) | DWORD(blue & 0xFF);
    return 0;
}

const PixelFormat* ScreenPixelFormat() {
    // Any depth other than 16 uses the 32-bit XRGB format.
    const bool narrow = GetScreenColourBits() == 16;
    if (IsHardwareMode())
        return PixelFormatForDeviceFormat(narrow ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8);
    return MemImgPixelFormat(narrow ? MemImgFormatRgb565 : MemImgFormatXrgb8888, 0, 0);
}

DWORD MakeScreenColour(int red, int green, int blue) {
    const PixelFormat* f = ScreenPixelFormat();
    // Each 8-bit channel keeps its top width bits and is shifted into place, then the unused mask
    // is added. E.g. in R5G6B5, red 255 gives 31<<11 and green 128 gives 32<<5.
    auto place = [](int v, int width, int shift) {
        return width == 0 ? 0u : (DWORD(v & 0xFF) >> (8 - width)) << shift;
    };
    return place(red, f->redWidth, f->redShift) + place(green, f->greenWidth, f->greenShift) +
           place(blue, f->blueWidth, f->blueShift) + f->unusedMask;
}

int SplitScreenColour(DWORD value, DWORD* red, DWORD* green, DWORD* blue) {
    const PixelFormat* f = ScreenPixelFormat();
    auto take = [value](uint32_t mask, int shift, int width) -> DWORD {
        if (width == 0) return 0;
        // The extracted field is scaled back to 0..255, e.g. a 5-bit 31 gives 255 and 16 gives
        // 131.
        return ExtractChannel(value, mask, shift) * 255 / ((1u << width) - 1);
    };
    if (red != nullptr) *red = take(f->redMask, f->redShift, f->redWidth);
    if (green != nullptr) *green = take(f->greenMask, f->greenShift, f->greenWidth);
    if (blue != nullptr) *blue = take(f->blueMask, f->blueShift, f->blueWidth);
    return 0;
}

D3DCOLORVALUE* MakeColourF(D3DCOLORVALUE* colour, float red, float green, float blue, float alpha) {
    *colour = {red, green, blue, alpha};
    return colour;
}

// The request lives in the screen mode, which the graphics start-up reads.
int SetUseHardwareDrawing(int flag) {
    // This can change only before the system is initialised; flag 0 requests software-only
    // drawing, and any other value requests hardware drawing.
    if (gSystemState.run.initialised) return -1;
    ScreenMode.softwareOnly = flag == 0;
    return 0;
}

int IsHardwareDrawingRequested() {
    return ScreenMode.softwareOnly ? 0 : 1;
}
