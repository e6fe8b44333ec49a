#include "engine/graphics/masks.h"

#include <algorithm>
#include <cstring>

#include "engine/core/memory.h"
#include "engine/core/system.h"
#include "engine/graphics/blend_stage.h"
#include "engine/graphics/direct3d_device.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/graphics_mode.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/screen_mode.h"
#include "engine/graphics/vertex_batch.h"
#include "engine/softrender/memimg.h"

namespace {

struct MaskSlot {
    int checkNumber;
    void* dataBlock;  // owned; what a mask keeps is up to the code that makes masks
    int words[4];
    int inUse;
};

// Everything of masks in one block, zero at start: the handle table, the bitmap, the switch
// and its derived flags, and the mask screen of either mode.
struct MaskState {
    MaskSlot slots[kMaskSlots];
    BYTE* bitmap;  // screen width rounded up to 4 bytes per row, screen height rows; owned
    int pitch;
    int width, height;  // the screen size the bitmap and the mask screen were made for
    int screenCreated;  // set only by CreateMaskScreen
    int useRequested;
    int valid;    // use requested and the mask screen made
    int pending;  // the outermost masked draw copied its rectangle and waits to composite
    int nesting;
    int reverse;
    // Direct3D mode.
    IDirect3DTexture9* imageTexture;   // the bitmap as alpha, dynamic
    IDirect3DTexture9* screenTexture;  // render target of the screen's format
    IDirect3DSurface9* screenSurface;  // its level 0
    int textureWidth, textureHeight;   // powers of two over the screen size
    IDirect3DSurface9* rememberedTarget;
    // Software mode.
    MEMIMG screenImage;
    int screenImageMade;
};
MaskState gMasks = {};

constexpr int kSlotBits = 16;
constexpr int kCheckMask = 0x7FF;

bool IsMaskHandleValid(int handle) {
    if (handle < 0 || ((handle >> 27) & 0xF) != kMaskHandleKind) return false;
    const int slot = handle & 0xFFFF;
    if (slot >= kMaskSlots || !gMasks.slots[slot].inUse) return false;
    return ((handle >> kSlotBits) & kCheckMask) == gMasks.slots[slot].checkNumber;
}

IDirect3DDevice9* Device() {
    return GraphicsDevice.device;
}

// The surface the current draw target draws into on the device.
IDirect3DSurface9* TargetSurface() {
    const GraphRecord* g = GraphHandleToRecord(DrawSettings.drawTarget);
    if (g != nullptr) {
        return g->tileCount > 0 && g->drawTiles[0].tile != nullptr ? g->drawTiles[0].tile->surface
                                                                   : nullptr;
    }
    return GraphicsDevice.subBackBuffer ? GraphicsDevice.subBackBuffer : GraphicsDevice.backBuffer;
}

// The software image of the current draw target.
MEMIMG* TargetImage() {
    GraphRecord* g = GraphHandleToRecord(DrawSettings.drawTarget);
    return g != nullptr ? &g->softImage : GetScreenMemImg();
}

void SetViewportToDrawArea() {
    const RECT& a = DrawSettings.drawArea;
    SetViewportRect(a.left, a.top, a.right, a.bottom);
}

// The rectangle clipped to the draw area and to the mask bitmap; false when nothing is left.
bool ClipMaskRect(int left, int top, int right, int bottom, RECT* out) {
    RECT r{left, top, right, bottom};
    ClipRectToRect(&r, &DrawSettings.drawArea);
    const RECT bitmap{0, 0, gMasks.width, gMasks.height};
    ClipRectToRect(&r, &bitmap);
    *out = r;
    return r.left < r.right && r.top < r.bottom;
}

// Points the drawing at the mask screen while masks are on, else at the current target.
void PointDrawingAtMaskOrTarget() {
    if (!IsHardwareMode()) {
        DrawTargetMemImg = gMasks.valid ? &gMasks.screenImage : TargetImage();
        return;
    }
    if (Device() == nullptr) return;
    FlushVertexBatch();
    SetRenderTargetCached(gMasks.valid ? gMasks.screenSurface : TargetSurface());
    SetViewportToDrawArea();
}

// ---- The composite ------------------------------------------------------------------------

bool MaskLetsThrough(BYTE value) {
    return (value == 0) != (gMasks.reverse != 0);
}

void CompositeSoftware(const RECT& r) {
    MEMIMG* target = TargetImage();
    const MEMIMG* work = &gMasks.screenImage;
    if (target == nullptr || !IsMemImgValid(target) || !IsMemImgValid(work)) return;
    const int bytes = target->base->bytesPerPixel;
    if (bytes != work->base->bytesPerPixel || (bytes != 2 && bytes != 4)) return;
    const LONG right = std::min<LONG>(r.right, std::min(target->width, work->width));
    const LONG bottom = std::min<LONG>(r.bottom, std::min(target->height, work->height));
    for (LONG y = r.top; y < bottom; ++y) {
        const BYTE* mask = gMasks.bitmap + std::size_t(y) * gMasks.pitch;
        BYTE* to = target->pixels + std::size_t(y) * target->base->pitch;
        const BYTE* from = work->pixels + std::size_t(y) * work->base->pitch;
        for (LONG x = r.left; x < right; ++x) {
            if (MaskLetsThrough(mask[x])) std::memcpy(to + x * bytes, from + x * bytes, bytes);
        }
    }
}

// Stage 0: colour of the mask screen, alpha of the vertex; stage 1: the same colour, alpha of
// the mask texture; the alpha test keeps the pixels whose mask alpha is 0 (not 0 reversed).
StageStateRecord MaskStageState() {
    StageStateRecord r{};
    r.alphaTestEnable = 1;
    r.alphaRef = 0;
    r.alphaFunc = gMasks.reverse ? D3DCMP_NOTEQUAL : D3DCMP_EQUAL;
    r.alphaBlendEnable = 0;
    r.textureFactor = GetCachedRenderState(D3DRS_TEXTUREFACTOR);
    r.sourceBlend = r.destinationBlend = r.blendOp = -1;
    r.stageCount = 3;
    const WORD keep = kStageKeep;
    const WORD select = D3DTOP_SELECTARG1, texture = D3DTA_TEXTURE, current = D3DTA_CURRENT;
    r.stages[0] = {gMasks.screenTexture, -1, 0, 0, current, keep, select, texture, keep, select};
    r.stages[1] = {gMasks.imageTexture, -1, 0, 0, texture, keep, select, current, keep, select};
    const WORD off = D3DTOP_DISABLE;
    r.stages[2] = {nullptr, -1, -1, -1, keep, keep, off, keep, keep, off};
    return r;
}

struct MaskVertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};
constexpr DWORD kMaskVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

void CompositeHardware(const RECT& r) {
    if (Device() == nullptr || gMasks.screenSurface == nullptr) return;
    FlushVertexBatch();
    SetRenderTargetCached(gMasks.rememberedTarget ? gMasks.rememberedTarget : TargetSurface());
    SetViewportToDrawArea();
    const StageStateRecord record = MaskStageState();
    ApplyStageStateOnce(&record, 0, 0);
    const float tw = static_cast<float>(gMasks.textureWidth);
    const float th = static_cast<float>(gMasks.textureHeight);
    auto corner = [&](LONG x, LONG y) {
        return MaskVertex{
            static_cast<float>(x) - 0.5f, static_cast<float>(y) - 0.5f, 0.0f, 1.0f, 0xFFFFFFFF,
            static_cast<float>(x) / tw,   static_cast<float>(y) / th};
    };
    const MaskVertex strip[4] = {corner(r.left, r.top), corner(r.right, r.top),
                                 corner(r.left, r.bottom), corner(r.right, r.bottom)};
    DrawVertexStrip(kMaskVertexFvf, strip, sizeof(MaskVertex));
    EndDeviceScene();
    BeginDeviceScene();
    SetStageStateOverride(nullptr, 0);
    SetRenderTargetCached(gMasks.screenSurface);
    SetViewportToDrawArea();
}

// ---- The mask screen ----------------------------------------------------------------------

// The bitmap's rectangle (already clipped) written into the device's mask texture as alpha.
void UploadBitmapRect(const RECT& r) {
    if (gMasks.imageTexture == nullptr || r.left >= r.right || r.top >= r.bottom) return;
    D3DSURFACE_DESC desc{};
    gMasks.imageTexture->GetLevelDesc(0, &desc);
    D3DLOCKED_RECT locked{};
    if (gMasks.imageTexture->LockRect(0, &locked, &r, 0) < 0) return;
    const bool wide = desc.Format == D3DFMT_A8R8G8B8;
    for (LONG y = r.top; y < r.bottom; ++y) {
        const BYTE* from = gMasks.bitmap + std::size_t(y) * gMasks.pitch + r.left;
        BYTE* to = static_cast<BYTE*>(locked.pBits) + std::size_t(y - r.top) * locked.Pitch;
        for (LONG x = 0; x < r.right - r.left; ++x) {
            if (wide) {
                const DWORD texel = DWORD{from[x]} << 24;
                std::memcpy(to + 4 * x, &texel, 4);
            } else {
                // Four alpha bits: any byte that is not 0 stays not 0.
                const WORD texel = static_cast<WORD>(std::min(15, (from[x] + 15) / 16) << 12);
                std::memcpy(to + 2 * x, &texel, 2);
            }
        }
    }
    gMasks.imageTexture->UnlockRect(0);
}

// false when the heap has no room for it.
bool MakeBitmap() {
    if (gMasks.bitmap != nullptr) return true;
    int width = 0, height = 0;
    GetScreenSizeOrDefault(&width, &height);
    gMasks.width = width;
    gMasks.height = height;
    gMasks.pitch = (width + 3) & ~3;
    gMasks.bitmap =
        static_cast<BYTE*>(MemAllocZero(std::size_t(gMasks.pitch) * height, __FILE__, __LINE__));
    return gMasks.bitmap != nullptr;
}

void MakeDeviceObjects() {
    const D3DFORMAT colour = GraphicsDevice.textureFormats[kDrawableScreen];
    const D3DFORMAT alpha = GraphicsDevice.textureFormats[kTexture32Alpha];
    if (colour == D3DFMT_UNKNOWN)
        EngineFatalExit(
            "マスク描画用カラーバッファで使用できるテクスチャフォーマットがありませんでした");
    if (alpha != D3DFMT_A8R8G8B8 && alpha != D3DFMT_A4R4G4B4)
        EngineFatalExit(
            "マスク描画用アルファチャンネルバッファで使用できるテクスチャフォーマットがありませんで"
            "した");
    gMasks.textureWidth = NextPowerOfTwo(gMasks.width);
    gMasks.textureHeight = NextPowerOfTwo(gMasks.height);
    const UINT tw = static_cast<UINT>(gMasks.textureWidth);
    const UINT th = static_cast<UINT>(gMasks.textureHeight);
    if (gMasks.imageTexture == nullptr &&
        Device()->CreateTexture(tw, th, 1, D3DUSAGE_DYNAMIC, alpha, D3DPOOL_DEFAULT,
                                &gMasks.imageTexture, nullptr) < 0)
        EngineFatalExit("マスク用イメージテクスチャの作成に失敗しました");
    // A new texture holds the bitmap as it is (all zero when the bitmap is new).
    UploadBitmapRect(RECT{0, 0, gMasks.width, gMasks.height});
    if (gMasks.screenTexture == nullptr &&
        Device()->CreateTexture(tw, th, 1, D3DUSAGE_RENDERTARGET, colour, D3DPOOL_DEFAULT,
                                &gMasks.screenTexture, nullptr) < 0)
        EngineFatalExit("マスク用スクリーンテクスチャの作成に失敗しました");
    if (gMasks.screenSurface == nullptr)
        gMasks.screenTexture->GetSurfaceLevel(0, &gMasks.screenSurface);
}

void MakeScreenImage() {
    if (gMasks.screenImageMade) return;
    if (SetupScreenFormatMemImg(&gMasks.screenImage, gMasks.width, gMasks.height, -1) != 0)
        EngineFatalExit("マスク用 MEMIMG の作成に失敗しました");
    gMasks.screenImageMade = 1;
}

// The device objects go with the device; the bitmap stays and fills the texture again when
// the mask screen is made anew.
void ReleaseDeviceObjects() {
    ReleaseObject(gMasks.screenSurface);
    ReleaseObject(gMasks.screenTexture);
    ReleaseObject(gMasks.imageTexture);
    gMasks.rememberedTarget = nullptr;
}

}  // namespace

int IsMaskScreenInUse() {
    return gMasks.useRequested;
}

int IsMaskDrawValid() {
    return gMasks.valid;
}

void ResetMaskSwitch() {
    gMasks.useRequested = 1;
    gMasks.valid = 0;
}

int SwitchMaskScreenUse(int flag) {
    if (gMasks.bitmap == nullptr) return -1;
    FinishPendingMaskedDraw();
    gMasks.useRequested = flag;
    gMasks.valid = flag != 0 && gMasks.screenCreated ? 1 : 0;
    PointDrawingAtMaskOrTarget();
    return 0;
}

int BeginMaskedDraw(int left, int top, int right, int bottom) {
    if (gMasks.nesting == 0) FinishPendingMaskedDraw();
    if (++gMasks.nesting != 1 || !gMasks.valid) return 0;
    gMasks.pending = 1;
    RECT r;
    if (!ClipMaskRect(left, top, right, bottom, &r)) return 0;
    if (IsHardwareMode()) {
        if (Device() == nullptr || gMasks.screenSurface == nullptr) return 0;
        FlushVertexBatch();
        gMasks.rememberedTarget = TargetSurface();
        if (gMasks.rememberedTarget != nullptr)
            Device()->StretchRect(gMasks.rememberedTarget, &r, gMasks.screenSurface, &r,
                                  D3DTEXF_NONE);
    } else {
        CopyMemImgRect(&gMasks.screenImage, TargetImage(), &r, r.left, r.top);
    }
    return 0;
}

int EndMaskedDraw(int left, int top, int right, int bottom) {
    // An end without its begin (one finished early) has nothing to composite.
    if (gMasks.nesting == 0 || --gMasks.nesting != 0) return 0;
    gMasks.pending = 0;
    RECT r;
    if (!gMasks.valid || !ClipMaskRect(left, top, right, bottom, &r)) return 0;
    if (IsHardwareMode()) {
        CompositeHardware(r);
    } else {
        CompositeSoftware(r);
    }
    return 0;
}

int FinishPendingMaskedDraw() {
    if (!gMasks.pending) return 0;
    const RECT& a = DrawSettings.drawArea;
    gMasks.nesting = 1;
    EndMaskedDraw(a.left, a.top, a.right, a.bottom);
    gMasks.nesting = 0;
    gMasks.pending = 0;
    return 0;
}

int SetupMaskScreen(int flag) {
    if (flag == 0 || !IsGraphicsStarted()) return 0;
    if (!MakeBitmap()) return -1;
    if (IsHardwareMode()) {
        if (Device() != nullptr) MakeDeviceObjects();
    } else {
        MakeScreenImage();
    }
    return 0;
}

int ReleaseMaskScreen() {
    if (DrawTargetMemImg == &gMasks.screenImage) DrawTargetMemImg = TargetImage();
    ReleaseDeviceObjects();
    if (gMasks.screenImageMade) ReleaseMemImg(&gMasks.screenImage);
    gMasks.screenImage = MEMIMG{};
    gMasks.screenImageMade = 0;
    MemFree(gMasks.bitmap);
    gMasks.bitmap = nullptr;
    gMasks.valid = 0;
    gMasks.pending = 0;
    gMasks.nesting = 0;
    gMasks.reverse = 0;  // a new bitmap starts with the plain sense
    return 0;
}

int ReleaseMaskDeviceObjects() {
    ReleaseDeviceObjects();
    gMasks.valid = 0;
    gMasks.pending = 0;
    gMasks.nesting = 0;
    return 0;
}

int RestoreMaskScreen() {
    SetupMaskScreen(gMasks.screenCreated);
    if (gMasks.useRequested) SwitchMaskScreenUse(1);
    return 0;
}

int EndMaskScreen() {
    if (gMasks.useRequested) SwitchMaskScreenUse(0);
    ReleaseMaskScreen();
    gMasks.screenCreated = 0;
    gMasks.valid = 0;
    return 0;
}

int ReleaseMaskHandle(int handle) {
    if (!IsMaskHandleValid(handle)) return -1;
    MaskSlot& slot = gMasks.slots[handle & 0xFFFF];
    MemFree(slot.dataBlock);
    slot = MaskSlot{};
    return 0;
}

int ReleaseAllMaskHandles() {
    for (int i = 0; i < kMaskSlots; ++i) {
        const MaskSlot& slot = gMasks.slots[i];
        if (slot.inUse) ReleaseMaskHandle((kMaskHandleKind << 27) | (slot.checkNumber << 16) | i);
    }
    return 0;
}

int CreateMaskScreen() {
    if (!IsGraphicsStarted() || SetupMaskScreen(1) != 0) return -1;
    gMasks.screenCreated = 1;
    return 0;
}

int FillMaskBitmapRect(int left, int top, int right, int bottom, BYTE value) {
    if (gMasks.bitmap == nullptr) return -1;
    RECT r{left, top, right, bottom};
    const RECT bitmap{0, 0, gMasks.width, gMasks.height};
    ClipRectToRect(&r, &bitmap);
    for (LONG y = r.top; y < r.bottom; ++y)
        std::memset(gMasks.bitmap + std::size_t(y) * gMasks.pitch + r.left, value,
                    std::size_t(r.right - r.left));
    UploadBitmapRect(r);
    return 0;
}

int SetMaskReverse(int flag) {
    if (gMasks.bitmap == nullptr) return -1;
    gMasks.reverse = flag != 0;
    return 0;
}
