/*
 * Shows the back screen in the main window and reads draw targets back as images.
 * PresentScreenRect finishes any pending masked draw and computes the present rectangles. In
 * hardware mode it then flushes the vertex batch, ends the scene, copies any sub back buffer into
 * the back buffer and presents the swap chain; in software mode it blits the screen image through
 * GDI after a paced wait for the vertical blank. With a layered window, the whole screen is then
 * locked and handed to that window. LockDrawScreenBuffer and UnlockDrawScreenBuffer share one
 * file-level lock record, so each lock must be unlocked before the next is taken.
 * MeasureVBlankPeriod fills the period that WaitForVBlankPaced uses to sleep until just before the
 * next blank.
 */
#include "engine/graphics/present.h"

#include <cstdlib>

#include "engine/core/clocks.h"
#include "engine/core/log.h"
#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "engine/core/window_services.h"
#include "engine/graphics/direct3d_device.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_image.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/graphics_mode.h"
#include "engine/graphics/graphics_system.h"
#include "engine/graphics/masks.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/screen_mode.h"
#include "engine/graphics/vertex_batch.h"
#include "engine/images/base_image.h"
#include "engine/softrender/memimg.h"
#include "platform/gdi/window_dib.h"
#include "platform/win32/display.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"

namespace {

// WaitForVBlankPaced sleeps until the measured period minus this margin, then blocks on the blank
// itself; with a 16667 period it wakes at 13667 after the last blank.
constexpr std::int64_t kVBlankMargin = 3000;      // microseconds before the next blank
// Used in place of a period while vblankPeriod is still -1, that is, when none was measured.
constexpr std::int64_t kUnmeasuredTarget = 4000;  // microseconds
// Two successive blank intervals closer than this count as one stable step of the measurement.
constexpr std::int64_t kStableDifference = 1000;  // microseconds
// The measurement gives up after this many blanks; ten stable steps in a row end it early.
constexpr int kMeasureTries = 60;
constexpr int kStableIntervals = 10;

// All vertical-blank stamps and targets in this file come from this one clock, so their
// differences compare directly with the constants above.
std::int64_t Now() {
    return GetMicroCount(1);
}

// Waits for the start of the vertical blank and stamps its time.
void WaitForVBlankAndStamp() {
    // Without DirectDraw there is no blocking wait: only the stamp is taken, and the pacing rests
    // on the sleeps in WaitForVBlankPaced.
    if (GraphicsDevice.directDraw) {
        GraphicsDevice.directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    }
    // Each paced wait measures its elapsed time from this stamp.
    GraphicsDevice.lastVBlank = Now();
}

// The header of the software screen's bitmap: top-down, bit fields of the image's format.
struct ScreenBitmapInfo {
    // The three masks must follow the header directly, because BI_BITFIELDS reads them there; the
    // struct is later read as a BITMAPINFO.
    BITMAPINFOHEADER header;
    DWORD masks[3];
};

ScreenBitmapInfo MakeScreenBitmapInfo() {
    ScreenBitmapInfo info{};
    const PixelFormat* format = ScreenMemImg.base->pixelFormat;
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = ScreenMode.width;
    // A negative height makes the bitmap top-down, so row 0 of the screen image is the top line of
    // the window.
    info.header.biHeight = -ScreenMode.height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(format->bitsPerPixel);
    info.header.biCompression = BI_BITFIELDS;
    info.masks[0] = format->redMask;
    info.masks[1] = format->greenMask;
    info.masks[2] = format->blueMask;
    return info;
}

// Batched vertices are flushed before the scene ends, so they reach this frame. A failed
// sub-back-buffer copy returns -1, while having no swap chain returns 0 without presenting.
// Windowed and small-screen presents pass both rectangles; a full-screen present shows the whole
// back buffer.
int PresentHardware(const PresentRects& rects) {
    FlushVertexBatch();
    EndDeviceScene();
    if (GraphicsDevice.subBackBuffer &&
        GraphicsDevice.device->StretchRect(GraphicsDevice.subBackBuffer, nullptr,
                                           GraphicsDevice.backBuffer, nullptr, D3DTEXF_NONE) < 0) {
        return -1;
    }
    if (!GraphicsDevice.swapChain) return 0;
    HRESULT hr;
    if (!IsFullScreenMode() || rects.smallScreen) {
        hr = GraphicsDevice.swapChain->Present(&rects.source, &rects.destination, GetMainWindow(),
                                               nullptr, 0);
    } else {
        hr = GraphicsDevice.swapChain->Present(nullptr, nullptr, GetMainWindow(), nullptr, 0);
    }
    return hr < 0 ? -1 : 0;
}

// Returns 0 even when nothing was shown, whether because the screen image is invalid or because no
// device context was obtained.
int PresentSoftware(const PresentRects& rects) {
    if (!IsMemImgValid(&ScreenMemImg)) return 0;
    if (!ScreenMode.vsyncOff) WaitForVBlankPaced();
    ScreenBitmapInfo info = MakeScreenBitmapInfo();
    const BITMAPINFO* bitmap = reinterpret_cast<const BITMAPINFO*>(&info);
    HDC dc = GetDC(GetMainWindow());
    if (!dc) return 0;
    const void* bits = ScreenMemImg.pixels;
    const RECT& d = rects.destination;
    if (rects.smallScreen) {
        // The platform measures a top-down bitmap's source origin from the bottom: source y
        // 240 selects the top-left 320 x 240.
        StretchDIBits(dc, 0, 0, 640, 480, 0, 240, 320, 240, bits, bitmap, DIB_RGB_COLORS, SRCCOPY);
    } else if (d.right == ScreenMode.width && d.bottom == ScreenMode.height) {
        SetDIBitsToDevice(dc, 0, 0, ScreenMode.width, ScreenMode.height, 0, 0, 0, ScreenMode.height,
                          bits, bitmap, DIB_RGB_COLORS);
    } else {
        StretchDIBits(dc, 0, 0, d.right, d.bottom, 0, 0, ScreenMode.width, ScreenMode.height, bits,
                      bitmap, DIB_RGB_COLORS, SRCCOPY);
    }
    ReleaseDC(GetMainWindow(), dc);
    return 0;
}

// The read-back of a draw target: what LockDrawScreenBuffer locked.
struct ScreenLockState {
    // Set by a successful LockDrawScreenBuffer and cleared only by UnlockDrawScreenBuffer; while
    // it is set, further locks are refused.
    bool locked = false;
    IDirect3DSurface9* surface = nullptr;  // locked directly
    // Released in UnlockDrawScreenBuffer when true.
    bool ownsSurface = false;              // a reference taken for the lock, released after it
    // Checked first at unlock, ahead of surface, so a lock taken through a copy unlocks and
    // releases the copy.
    IDirect3DSurface9* copy = nullptr;     // a system-memory copy, locked
};
ScreenLockState gScreenLock;

// Where the device keeps a target's pixels: a surface, its format, the target's corner in it,
// and whether the surface locks (else it is read through a render-target copy).
struct DeviceLockSource {
    IDirect3DSurface9* surface = nullptr;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    LONG x = 0, y = 0;
    bool lockable = false;
    // Set only when GetSurfaceLevel succeeded, which is when the lock code owes the surface a
    // Release.
    bool owned = false;  // surface holds a reference of its own
};

// The screen: the sub back buffer, else back buffer 0, locked itself when the device reads
// its back buffer back.
DeviceLockSource ScreenLockSource() {
    // The device keeps the screen surfaces itself, so owned stays false and the corner stays at 0,
    // 0.
    DeviceLockSource s;
    s.surface =
        GraphicsDevice.subBackBuffer ? GraphicsDevice.subBackBuffer : GraphicsDevice.backBuffer;
    s.format = GraphicsDevice.screenFormat;
    s.lockable = GraphicsDevice.backBufferReadBack != 0;
    return s;
}

// A graph of one texture: a drawable one's render target is read through a copy; the pixels
// of any other are in its system-memory twin, or in the texture itself, which locks.
DeviceLockSource GraphLockSource(const GraphRecord* g) {
    DeviceLockSource s;
    const GraphOriginalImage* o = g->original;
    // A graph with several tiles gets an empty source whose null surface makes LockDeviceSurface
    // fail, so the lock returns -1.
    if (o->tileCount != 1 || g->tileCount != 1) return s;
    const GraphDrawTile& d = g->drawTiles[0];
    s.format = static_cast<D3DFORMAT>(GetTextureFormatOf(o->textureFormatIndex));
    s.x = d.sourceX;
    s.y = d.sourceY;
    // A drawable graph stays not lockable and is always read through the render-target copy.
    if (o->desc.drawable) {
        s.surface = d.tile->surface;
    } else if (d.tile->sysMemTexture != nullptr) {
        s.owned = d.tile->sysMemTexture->GetSurfaceLevel(0, &s.surface) >= 0;
        s.lockable = true;
    } else {
        s.surface = d.tile->surface;
        s.lockable = true;
    }
    return s;
}

// Locks the rectangle of the source, directly or through a copy in system memory.
bool LockDeviceSurface(const DeviceLockSource& source, const RECT& rect, D3DLOCKED_RECT* locked) {
    if (!source.surface) return false;
    // The rectangle moves by the tile's corner within its surface: (10,20)-(50,60) with a corner
    // at (64,0) becomes (74,20)-(114,60).
    const RECT r{rect.left + source.x, rect.top + source.y, rect.right + source.x,
                 rect.bottom + source.y};
    // A direct read-only lock is tried first; a failed lock or a surface that does not lock falls
    // through to the copy path.
    if (source.lockable && source.surface->LockRect(locked, &r, D3DLOCK_READONLY) >= 0) {
        gScreenLock.surface = source.surface;
        gScreenLock.ownsSurface = source.owned;
        return true;
    }
    // The copy path stretches the rectangle 1:1 into a new render target of the same size, pulls
    // that into system memory, and locks the whole copy.
    IDirect3DDevice9* device = GraphicsDevice.device;
    UINT width = r.right - r.left, height = r.bottom - r.top;
    IDirect3DSurface9* target = nullptr;
    if (device->CreateRenderTarget(width, height, source.format, D3DMULTISAMPLE_NONE, 0, FALSE,
                                   &target, nullptr) < 0) {
        LogWrite("バックバッファロック用描画可能サーフェスの作成に失敗しました\n");
        return false;
    }
    IDirect3DSurface9* copy = nullptr;
    if (device->CreateOffscreenPlainSurface(width, height, source.format, D3DPOOL_SYSTEMMEM, &copy,
                                            nullptr) < 0) {
        LogWrite("バックバッファロック用システムメモリサーフェスの作成に失敗しました\n");
        ReleaseObject(target);
        return false;
    }
    bool ok = device->StretchRect(source.surface, &r, target, nullptr, D3DTEXF_NONE) >= 0 &&
              device->GetRenderTargetData(target, copy) >= 0 &&
              copy->LockRect(locked, nullptr, D3DLOCK_READONLY) >= 0;
    // The render target is only a staging step and goes in every case; the system-memory copy
    // lives until unlock, or goes now on failure.
    ReleaseObject(target);
    if (!ok) {
        ReleaseObject(copy);
        return false;
    }
    gScreenLock.copy = copy;
    return true;
}

// The device's pixels of the target into the out image's format, pitch and pixels.
bool LockDeviceTarget(const GraphRecord* graph, const RECT& r, BaseImage* out) {
    const DeviceLockSource source = graph ? GraphLockSource(graph) : ScreenLockSource();
    // A device format with no matching pixel format refuses the lock before any surface is
    // touched.
    const PixelFormat* format = PixelFormatForDeviceFormat(source.format);
    D3DLOCKED_RECT locked{};
    const bool ok = format != nullptr && LockDeviceSurface(source, r, &locked);
    // A reference taken for the lock goes with the unlock, or now when the lock did not stay
    // on that surface.
    if (source.owned && gScreenLock.surface != source.surface) source.surface->Release();
    if (!ok) return false;
    out->format = *format;
    out->pitch = locked.Pitch;
    out->pixels = static_cast<uint8_t*>(locked.pBits);
    return true;
}

// The software image of the target: a graph's view of its pixels, or the screen's image.
bool LockSoftTarget(GraphRecord* graph, const RECT& r, BaseImage* out) {
    // The view keeps the whole image's pitch, so rows still step correctly. The first pixel is
    // offset to the rectangle's corner: top 2, left 3, pitch 2560 and 4 bytes per pixel give 5132.
    MEMIMG* image = graph ? &graph->softImage : GetScreenMemImg();
    if (!IsMemImgValid(image)) return false;
    const MemImgBase* base = image->base;
    out->format = *base->pixelFormat;
    out->pitch = base->pitch;
    out->pixels = image->pixels + static_cast<std::ptrdiff_t>(r.top) * base->pitch +
                  static_cast<std::ptrdiff_t>(r.left) * base->bytesPerPixel;
    return true;
}

}  // namespace

namespace {

// A layered window shows only what is handed to it: the whole screen, read back.
void PresentToLayeredWindow() {
    // Hands the window the whole back screen; if the lock fails, the layered window is simply not
    // updated.
    const RECT whole{0, 0, ScreenMode.width, ScreenMode.height};
    BaseImage screen;
    if (LockDrawScreenBuffer(&whole, &screen, kBackScreen) != 0) return;
    UpdateLayeredWindowImage(&screen, nullptr, 0);
    UnlockDrawScreenBuffer();
}

}  // namespace

int LockDrawScreenBuffer(const RECT* rect, BaseImage* out, int target) {
    // Refused while another lock is open, before the screen mode is initialised, or for null
    // arguments.
    if (!rect || !out || gScreenLock.locked || !ScreenMode.initialised) return -1;
    // Batched vertices are drawn and the scene ended first, so the pixels read include every draw
    // so far.
    FlushVertexBatch();
    EndDeviceScene();
    // -1 asks for the current draw target; a value that is no live graph reads the screen.
    GraphRecord* graph = GraphHandleToRecord(target == -1 ? DrawSettings.drawTarget : target);
    if (graph && !graph->original) return -1;
    const LONG width = graph ? graph->width : ScreenMode.width;
    const LONG height = graph ? graph->height : ScreenMode.height;
    const RECT& r = *rect;
    // Right and bottom are exclusive: on a target 640 wide, right 640 is accepted but left 640 is
    // refused, and an empty rectangle is refused.
    if (r.left < 0 || r.left >= r.right || r.top < 0 || r.top >= r.bottom || r.right > width ||
        r.bottom > height) {
        return -1;
    }
    *out = BaseImage{};
    // A graph is read from the device when it is texture-backed; the screen is read from the
    // device in hardware mode, and from the software image otherwise.
    const bool device = graph ? graph->original->desc.textureBacked != 0 : ScreenMode.hardware != 0;
    if (!(device ? LockDeviceTarget(graph, r, out) : LockSoftTarget(graph, r, out))) return -1;
    out->width = r.right - r.left;
    out->height = r.bottom - r.top;
    out->mipCount = 0;
    gScreenLock.locked = true;
    return 0;
}

int UnlockDrawScreenBuffer() {
    // Unlocking with no open lock returns 0 and does nothing.
    if (!gScreenLock.locked) return 0;
    if (gScreenLock.copy) {
        gScreenLock.copy->UnlockRect();
        ReleaseObject(gScreenLock.copy);
    } else if (gScreenLock.surface) {
        gScreenLock.surface->UnlockRect();
        // Drops the reference GraphLockSource took for a system-memory twin.
        if (gScreenLock.ownsSurface) gScreenLock.surface->Release();
        gScreenLock.surface = nullptr;
        gScreenLock.ownsSurface = false;
    }
    gScreenLock.locked = false;
    return 0;
}

// The small screen applies only at 640 x 480 with one of the two small modes set, and shows the
// top-left 320 x 240 doubled. Windowed destinations are scaled and truncated: 800 x 600 at scale
// 1.25 gives 1000 x 750.
PresentRects ComputePresentRects() {
    PresentRects r{};
    r.smallScreen = (ScreenMode.emulation320 || ScreenMode.doubledSmall) &&
                    ScreenMode.width == 640 && ScreenMode.height == 480;
    if (r.smallScreen) {
        r.source = {0, 0, 320, 240};
        r.destination = {0, 0, 640, 480};
        return r;
    }
    r.source = {0, 0, ScreenMode.width, ScreenMode.height};
    if (IsFullScreenMode()) {
        r.destination = r.source;
    } else {
        double scaleX = 1.0, scaleY = 1.0;
        GetWindowScale(&scaleX, &scaleY);
        r.destination = {0, 0, static_cast<LONG>(ScreenMode.width * scaleX),
                         static_cast<LONG>(ScreenMode.height * scaleY)};
    }
    return r;
}

int PresentScreen() {
    return PresentScreenRect(nullptr);
}

// The rectangle argument is not read: every present shows the whole screen.
int PresentScreenRect(const RECT*) {
    if (!gSystemState.run.initialised || !ScreenMode.initialised || IsQuitRequested()) return -1;
    // Finished before the rectangles and the present, so the masked draw appears in this frame.
    FinishPendingMaskedDraw();
    PresentRects rects = ComputePresentRects();
    const int result = ScreenMode.hardware ? PresentHardware(rects) : PresentSoftware(rects);
    // The layered window is updated after the normal present, and the normal present's result is
    // returned either way.
    if (gSystemState.settings.layeredWindow) PresentToLayeredWindow();
    return result;
}

int PresentScreenViaSubBuffer() {
    // The result of UseSubBackBuffer is not checked; the present goes ahead in any case.
    if (ScreenMode.hardware && IsFullScreenMode()) UseSubBackBuffer();
    return PresentScreenRect(nullptr);
}

// Returns -1 when there is no main window or SetTimer fails, 0 otherwise.
int StartFrontScreenRefresh() {
    HWND window = gSystemState.run.window.mainWindow;
    if (window == nullptr) return -1;
    return SetTimer(window, kFrontScreenRefreshTimer, 32, FrontScreenRefreshTimerProc) != 0 ? 0
                                                                                            : -1;
}

void FrontScreenRefreshTimerProc(HWND window, UINT, UINT_PTR, DWORD) {
    // The timer is killed at each tick and set again only after the present, so each present
    // starts at least 32 ms after the previous one ended. The chain ends once the front screen is
    // no longer the draw target.
    KillTimer(window, kFrontScreenRefreshTimer);
    if (GetDrawTarget() != kFrontScreen) return;  // another target: the refresh stops
    PresentScreenViaSubBuffer();
    SetTimer(window, kFrontScreenRefreshTimer, 32, FrontScreenRefreshTimerProc);
}

// Returns 0 when a sub back buffer already exists. A new one first receives the back buffer's
// current contents, so nothing drawn so far is lost, and then becomes the render target whatever
// the cache holds.
int UseSubBackBuffer() {
    if (GraphicsDevice.subBackBuffer) return 0;
    if (!GraphicsDevice.device) return -1;
    FlushVertexBatch();
    EndDeviceScene();
    if (CreateSubBackBuffer() != 0) return -1;
    GraphicsDevice.device->StretchRect(GraphicsDevice.backBuffer, nullptr,
                                       GraphicsDevice.subBackBuffer, nullptr, D3DTEXF_NONE);
    SetRenderTargetForced(GraphicsDevice.subBackBuffer);
    return 0;
}

int MeasureVBlankPeriod() {
    // Starts at -1, so without DirectDraw, or without ten stable steps in 60 blanks, the period
    // stays unmeasured.
    GraphicsDevice.vblankPeriod = -1;
    if (GraphicsDevice.directDraw) {
        WaitForVBlankAndStamp();
        std::int64_t previousTime = GraphicsDevice.lastVBlank;
        std::int64_t previousInterval = 0;
        std::int64_t sum = 0;
        int stable = 0;
        for (int i = 0; i < kMeasureTries; ++i) {
            WaitForVBlankAndStamp();
            std::int64_t interval = GraphicsDevice.lastVBlank - previousTime;
            previousTime = GraphicsDevice.lastVBlank;
            // The first interval is compared with 0 and so almost never counts. Any jump of 1000
            // or more resets the run, and the period is the mean of ten consecutive close
            // intervals; intervals of 16660 to 16670, for example, average near 16665.
            if (std::llabs(interval - previousInterval) < kStableDifference) {
                ++stable;
                sum += interval;
            } else {
                stable = 0;
                sum = 0;
            }
            previousInterval = interval;
            if (stable == kStableIntervals) {
                GraphicsDevice.vblankPeriod = sum / kStableIntervals;
                break;
            }
            Sleep(5);
        }
    }
    // Ends on a paced wait, so lastVBlank is fresh for the next present.
    WaitForVBlankPaced();
    return 0;
}

void WaitForVBlankPaced() {
    // For example, with a period of 16667 the target is 13667 after the last blank. If that much
    // time has already passed, the wait blocks on the blank at once; otherwise it sleeps in 1 ms
    // steps until the target, then blocks for the remaining roughly 3 ms.
    std::int64_t target = GraphicsDevice.vblankPeriod >= 0
                              ? GraphicsDevice.vblankPeriod - kVBlankMargin
                              : kUnmeasuredTarget;
    if (Now() - GraphicsDevice.lastVBlank >= target) {
        WaitForVBlankAndStamp();
        Sleep(0);
        return;
    }
    Sleep(0);
    while (Now() - GraphicsDevice.lastVBlank < target)
        Sleep(1);
    WaitForVBlankAndStamp();
}

int SetDialogBoxModeForMenu(const void* menu) {
    // Dialog-box mode is always switched off first, and switched back on only when a menu is
    // given.
    if (ScreenMode.hardware && GraphicsDevice.device) {
        GraphicsDevice.device->SetDialogBoxMode(FALSE);
        if (menu) GraphicsDevice.device->SetDialogBoxMode(TRUE);
    }
    return 0;
}

int SetDeviceDialogBoxMode(int flag) {
    if (!GraphicsDevice.device) return 0;
    // The open scene is ended before the mode changes.
    EndDeviceScene();
    GraphicsDevice.device->SetDialogBoxMode(flag ? TRUE : FALSE);
    return 0;
}
