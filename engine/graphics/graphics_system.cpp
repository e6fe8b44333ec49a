/*
 * Starts and stops the graphics core. StartGraphicsSystem fills in a default screen size and
 * depth, loads d3d9.dll and a DirectDraw object, and tries to build a Direct3D device, falling
 * back to a software screen image when that fails. StartDrawScreen then connects graphs to
 * whichever back end was chosen. ShutdownGraphicsSystem destroys graphs, buffers, masks and lights
 * before releasing the device objects and the screen image. GraphicsDevice and ScreenMode are the
 * shared state every step reads and writes.
 */
#include "engine/graphics/graphics_system.h"

#include "engine/core/log.h"
#include "engine/core/system.h"
#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "engine/fonts/font_handle.h"
#include "engine/graphics/buffer_handles.h"
#include "engine/graphics/device_restore.h"
#include "engine/graphics/direct3d_device.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_image.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/graphics_mode.h"
#include "engine/graphics/masks.h"
#include "engine/graphics/model_layer.h"
#include "engine/graphics/present.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/screen_mode.h"
#include "engine/graphics/shader_pack.h"
#include "engine/graphics/shaders.h"
#include "engine/graphics/transform.h"
#include "engine/images/base_image.h"
#include "engine/softrender/memimg.h"
#include "engine/softrender/soft_blend.h"
#include "platform/win32/com.h"
#include "platform/win32/display.h"
#include "platform/win32/module.h"

GraphicsDeviceState GraphicsDevice = {};
MEMIMG ScreenMemImg = {};

namespace {

// The screen's text work images, made and released with it; kept here, out of the header,
// where they would meet the font system's own work images of the same names.
MEMIMG TextWorkMemImg = {};
MEMIMG TextWorkAlphaMemImg = {};

// Windows Vista and later (OsVersionId 264 or more).
bool IsVistaOrLater() {
    return gSystemState.report.osVersionId >= 264;
}

// A small screen counts as doubled through either the emulation flag set at start-up or the
// doubledSmall setting.
bool IsSmallScreenShownDoubled() {
    return ScreenMode.emulation320 || ScreenMode.doubledSmall;
}

// The engine sets the display mode itself in full screen when it draws in software or runs
// a device over a doubled 320 x 240 mode.
bool EngineSetsDisplayMode() {
    return IsFullScreenMode() &&
           (!ScreenMode.hardware || (IsSmallScreenShownDoubled() && IsVistaOrLater()));
}

// It logs only when a device exists. It always clears deviceEx, which names the same object and
// gets no release of its own, and the in-scene flag.
void ReleaseDevice(const char* logLine) {
    if (GraphicsDevice.device) {
        LogWrite(logLine);
        GraphicsDevice.device->Release();
    }
    GraphicsDevice.device = nullptr;
    GraphicsDevice.deviceEx = nullptr;
    GraphicsDevice.inScene = 0;
}

// direct3dEx is the same object as direct3d when set, so it is only cleared, never released.
void ReleaseDirect3DObject() {
    ReleaseObject(GraphicsDevice.direct3d);
    GraphicsDevice.direct3dEx = nullptr;
}

// Everything the device owns besides itself: surfaces, the swap chain and the volume texture.
void ReleaseDeviceSurfaces() {
    ReleaseObject(GraphicsDevice.depthSurface);
    ReleaseObject(GraphicsDevice.subBackBuffer);
    ReleaseObject(GraphicsDevice.backBuffer);
    ReleaseObject(GraphicsDevice.swapChain);
    ReleaseMaxBrightnessVolumeTexture();
}

// The device, the depth buffer and the shared hardware set-up; false when any step fails.
bool StartHardwareMode() {
    // Each step needs the one before: the device needs the Direct3D object, and the depth buffer
    // needs the device. On failure, the caller releases whatever was made.
    if (CreateDirect3DObject() != 0) return false;
    if (CreateDirect3DDevice() != 0) return false;
    if (CreateDepthBuffer() != 0) return false;
    ScreenMode.hardware = 1;
    SetUpShaders();
    // Vertex declarations and the volume texture are made only when shaderFlag is set after
    // SetUpShaders.
    if (GraphicsDevice.shaderFlag) {
        CreateVertexDeclarations();
        CreateMaxBrightnessVolumeTexture();
    }
    return true;
}

}  // namespace

// The graphs make their textures on the device, in its formats and within its size limits.
void ConnectGraphsToDevice() {
    // Device formats are handed over index for index as plain codes.
    unsigned int formats[kTextureFormatCount];
    for (int i = 0; i < kTextureFormatCount; ++i)
        formats[i] = static_cast<unsigned int>(GraphicsDevice.textureFormats[i]);
    SetDrawDevice(GraphicsDevice.device, formats, kTextureFormatCount);
    // The square-only cap goes to SetTextureLimits with the size and power-of-two limits, so
    // graphs size their textures within them.
    const bool squareOnly = (GraphicsDevice.caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
    SetTextureLimits({GraphicsDevice.maxTextureSize, GraphicsDevice.pow2Only,
                      GraphicsDevice.nonPow2Conditional, squareOnly ? 1 : 0});
}

int StartGraphicsSystem() {
    // A call while the core is already started does nothing and returns 0.
    if (ScreenMode.initialised) return 0;
    // The table is emptied before any graph can be made.
    ResetGraphTable();
    if (ScreenMode.width == 0) ScreenMode.width = 640;
    if (ScreenMode.height == 0) ScreenMode.height = 480;
    if (ScreenMode.colourBits == 0) ScreenMode.colourBits = 16;
    // Full-screen 320 x 240 runs as a 640 x 480 mode with emulation320 set to 1.
    if (ScreenMode.width == 320 && ScreenMode.height == 240 && IsFullScreenMode()) {
        ScreenMode.emulation320 = 1;
        ScreenMode.width = 640;
        ScreenMode.height = 480;
    }
    // On failure, shutdown runs with initialised still 0, so it takes the branch that only
    // releases the shared device objects.
    if (InitGraphicsDevice() == -1) {
        ShutdownGraphicsSystem();
        return -1;
    }
    // The font system starts only after the draw screen exists.
    StartDrawScreen();
    StartFontSystem();
    return 0;
}

void StartDrawScreen() {
    ScreenMode.initialised = 1;
    SetGraphicsModeFlags(1, ScreenMode.hardware);
    if (ScreenMode.hardware) {
        ConnectGraphsToDevice();
        SetDeviceStateDefaults();
    } else {
        CreateSoftwareScreenImage();
    }
    // Draw settings and the software blend tables are reset in both modes.
    ResetDrawSettings();
    BuildSoftBlendTables();
}

int InitGraphicsDevice() {
    // The period stays -1 on the device path, which returns before MeasureVBlankPeriod.
    GraphicsDevice.vblankPeriod = -1;
    GraphicsDevice.d3d9Module = LoadLibraryA("d3d9.dll");
    if (!GraphicsDevice.d3d9Module) {
        LogWrite("d3d9.dll の読み込みに失敗しました\n");
        return -1;
    }
    // If the DirectDraw object fails, d3d9.dll is unloaded and start-up ends.
    if (CreateDirectDrawObject() == -1) {
        LogWrite("Direct3D9 DLL の解放 3\n");
        FreeLibrary(GraphicsDevice.d3d9Module);
        GraphicsDevice.d3d9Module = nullptr;
        return -1;
    }
    // hardware starts at 0, so a softwareOnly run or a failed device leaves software mode.
    ScreenMode.hardware = 0;
    if (!ScreenMode.softwareOnly) {
        // A doubled small screen in full screen on Vista or later sets the display mode before the
        // device is made; if that fails, no device is tried.
        bool preStepFailed = IsFullScreenMode() && IsVistaOrLater() &&
                             IsSmallScreenShownDoubled() && SetFullScreenDisplayMode() != 0;
        // Success returns here, skipping the display-mode set and the vblank measurement below.
        if (!preStepFailed && StartHardwareMode()) return 0;
        // Falling back to software mode: nothing of the device may stay behind.
        ReleaseDeviceSurfaces();
        ReleaseDevice("Direct3DDevice9 の解放 2\n");
        ReleaseDirect3DObject();
        ScreenMode.hardware = 0;
    }
    // In software mode the engine sets the full-screen display mode itself; only a negative result
    // ends start-up with -1.
    if (IsFullScreenMode() && SetFullScreenDisplayMode() < 0) return -1;
    MeasureVBlankPeriod();
    return 0;
}

int CreateDirectDrawObject() {
    ReleaseObject(GraphicsDevice.directDraw);
    LogWrite("DirectDraw オブジェクトの取得を行います....  ");
    // CoCreateInstance is reached through a pointer kept in the system state; a missing pointer
    // counts as failure.
    auto coCreateInstance =
        ProcCast<decltype(&CoCreateInstance)>(gSystemState.libraries.ole32.CoCreateInstance);
    void* object = nullptr;
    const DWORD context = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;
    if (!coCreateInstance ||
        coCreateInstance(CLSID_DirectDraw7, nullptr, context, IID_IDirectDraw7, &object) < 0 ||
        !object) {
        LogWrite("オブジェクトの取得に失敗しました\n");
        return -1;
    }
    GraphicsDevice.directDraw = static_cast<IDirectDraw7*>(object);
    LogWrite("成功\n");
    LogWrite("引き続き初期化処理... ");
    // Initialize with a null GUID attaches the object to the active display driver.
    if (GraphicsDevice.directDraw->Initialize(nullptr) < 0) {
        LogWrite("DirectDrawオブジェクトの初期化に失敗しました\n");
        ReleaseObject(GraphicsDevice.directDraw);
        return -1;
    }
    LogWrite("初期化に成功しました\n");
    // The result of SetCooperativeLevel is not checked.
    GraphicsDevice.directDraw->SetCooperativeLevel(GetMainWindow(), DDSCL_NORMAL);
    return 0;
}

int CreateDirect3DObject() {
    // Any earlier Direct3D object is released first, so a retry starts fresh.
    ReleaseDirect3DObject();
    LogWrite("IDirect3D9Ex オブジェクトを取得します.... ");
    auto createEx = ProcCast<decltype(&Direct3DCreate9Ex)>(
        GetProcAddress(GraphicsDevice.d3d9Module, "Direct3DCreate9Ex"));
    IDirect3D9Ex* ex = nullptr;
    // The Ex interface is preferred, and both fields then hold it; the plain interface is created
    // only when Direct3DCreate9Ex is missing or fails.
    if (createEx && createEx(D3D_SDK_VERSION, &ex) >= 0 && ex) {
        GraphicsDevice.direct3dEx = ex;
        GraphicsDevice.direct3d = ex;
    } else {
        LogWrite("IDirect3D9 オブジェクトを取得します.... ");
        auto create = ProcCast<decltype(&Direct3DCreate9)>(
            GetProcAddress(GraphicsDevice.d3d9Module, "Direct3DCreate9"));
        if (!create) {
            LogWrite("Direct3DCreate9 APIのアドレス取得に失敗しました\n");
            return -1;
        }
        GraphicsDevice.direct3d = create(D3D_SDK_VERSION);
        if (!GraphicsDevice.direct3d) {
            LogWrite("IDirect3D9 オブジェクトの取得に失敗しました\n");
            return -1;
        }
    }
    LogWrite("成功\n");
    return 0;
}

int CreateSoftwareScreenImage() {
    // Failing to make the screen image ends the program, so the code below can rely on
    // ScreenMemImg.
    if (SetupScreenFormatMemImg(&ScreenMemImg, ScreenMode.width, ScreenMode.height, -1) != 0) {
        EngineFatalExit("プライマリサーフェス用の MEMIMG の作成に失敗しました\n");
    }
    int format = ScreenMemImg.base->format;
    // Both work images are reset to empty before set-up, so fields from an earlier screen do not
    // carry over; both take the screen's format.
    TextWorkMemImg = MEMIMG{};
    TextWorkAlphaMemImg = MEMIMG{};
    SetupMemImg(&TextWorkMemImg, ScreenMode.width, ScreenMode.height, 0, 0, format, 0, 0, 0,
                nullptr);
    SetupMemImg(&TextWorkAlphaMemImg, ScreenMode.width, ScreenMode.height, 0, 0, format, 0, 1, 0,
                nullptr);
    // The background colour is black.
    DWORD background = EncodePixelColour(ScreenMemImg.base->pixelFormat, 0, 0, 0, 0);
    FillMemImgRaw(&ScreenMemImg, nullptr, background);
    // The screen becomes the draw target and is published through graphics_mode.
    DrawTargetMemImg = &ScreenMemImg;
    SetScreenMemImg(&ScreenMemImg);
    return 0;
}

void ReleaseSoftwareScreenImage() {
    ReleaseMemImg(&ScreenMemImg);
    ReleaseMemImg(&TextWorkMemImg);
    ReleaseMemImg(&TextWorkAlphaMemImg);
    // The draw target is cleared only while it still points at the screen, so another target is
    // kept.
    if (DrawTargetMemImg == &ScreenMemImg) DrawTargetMemImg = nullptr;
    SetScreenMemImg(nullptr);
}

int ReleaseGraphicsDevice() {
    // Graphs lose the device first, so GetDrawDevice gives null while the objects are released.
    SetDrawDevice(nullptr, nullptr, 0);
    UnlockDrawScreenBuffer();
    ReleaseAllModelDeviceBuffers();
    ReleaseVertexDeclarations();
    ReleaseShaderObjects();
    // The desktop mode is restored only when the engine set the display mode itself.
    if (IsFullScreenMode() && EngineSetsDisplayMode()) RestoreDesktopDisplayMode();
    ReleaseDeviceSurfaces();
    ReleaseDevice("Direct3DDevice9 の解放 3\n");
    ReleaseDirect3DObject();
    ReleaseObject(GraphicsDevice.directDraw);
    // The DLL is freed last, after every object it supplied has been released.
    if (GraphicsDevice.d3d9Module) {
        LogWrite("Direct3D9 DLL の解放 4\n");
        FreeLibrary(GraphicsDevice.d3d9Module);
        GraphicsDevice.d3d9Module = nullptr;
    }
    FreeDisplayModeList();
    return 0;
}

void ShutdownGraphicsDevice() {
    // Mask, resource and buffer device objects exist only in hardware mode.
    if (ScreenMode.hardware) {
        ReleaseMaskDeviceObjects();
        ReleaseDeviceResources();
        ReleaseBufferAndShaderObjects();
    }
    ReleaseGraphicsDevice();
}

int ShutdownGraphicsSystem() {
    // Fonts end first in both branches.
    EndFontSystem();
    if (!ScreenMode.initialised) {
        // A start that failed half-way may still hold the shared objects.
        ReleaseGraphicsDevice();
        return 0;
    }
    // Graphs, buffers, masks and lights go while the device still exists, before
    // ReleaseGraphicsDevice.
    DestroyAllGraphs();
    DeleteAllVertexBuffers();
    DeleteAllIndexBuffers();
    DeleteAllShaderHandles();
    EndMaskScreen();
    ReleaseAllMaskHandles();
    DeleteAllLights();
    DeleteDefaultLight();
    ReleaseGraphicsDevice();
    ReleaseSoftwareScreenImage();
    DiscardShaderPack();
    // The flags are cleared last, so a later StartGraphicsSystem runs in full.
    ScreenMode.initialised = 0;
    ScreenMode.hardware = 0;
    SetGraphicsModeFlags(0, 0);
    return 0;
}

IDirectDraw7* GetDirectDrawObject() {
    return GraphicsDevice.directDraw;
}

// Always 0.
int IsDirectDrawBackEnd() {
    return 0;
}
