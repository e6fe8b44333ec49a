/*
 * Creates and configures the Direct3D 9 device, its depth buffer and its extra render target, all
 * held in the shared GraphicsDevice and read from ScreenMode. CreateDirect3DDevice drives the
 * path: it fills the present parameters, makes the device (the Ex kind when an Ex object exists),
 * copies its caps into flags, picks a depth format and then the texture-format table, and times
 * two ways of reading the back buffer. Order matters: the depth format must be picked before the
 * texture table, which copies it in. CreateDepthBuffer and CreateSubBackBuffer rely on the formats
 * chosen there.
 */
#include "engine/graphics/direct3d_device.h"

#include <cstring>
#include <initializer_list>

#include "engine/core/clocks.h"
#include "engine/core/log.h"
#include "engine/core/window.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/present.h"
#include "engine/graphics/render_state.h"
#include "engine/graphics/screen_mode.h"
#include "engine/graphics/shaders.h"

namespace {

constexpr D3DCOLOR kBackgroundColour = 0x00000000;  // black
// Compared with the low word of a shader version, where the high byte is the major number and the
// low byte the minor, so 0x0200 is 2.0.
constexpr DWORD kShaderModel2 = 0x0200;

// Drops the high word, which marks vertex or pixel shader, leaving major.minor; for example
// 0xFFFE0300 gives 0x0300.
DWORD VersionCode(DWORD version) {
    return version & 0xFFFF;
}

// A format and the label the log shows for it.
struct FormatLabel {
    D3DFORMAT format;
    const char* label;
};

// One row of TextureFormatTable: its candidates and log lines.
struct FormatRow {
    // The entry of GraphicsDevice.textureFormats (and of the local label table) that this row
    // fills.
    int index;
    // Passed to CheckDeviceFormat; the drawable rows ask for D3DUSAGE_RENDERTARGET.
    DWORD usage;
    // Tried in order; the first usable one wins.
    std::initializer_list<FormatLabel> candidates;
    const char* found;    // "%s" gets the label
    const char* missing;  // null: the row takes `fallback`
    // Any other value is the index of an earlier row whose entry is copied when no candidate is
    // usable.
    int fallback;         // -1: a missing format fails the device; -2: the entry stays 0
};

// Tests the candidate as a texture on the default adapter's hardware device, with the screen
// format as the adapter format; a non-negative HRESULT means usable.
bool IsFormatUsable(D3DFORMAT screen, DWORD usage, D3DFORMAT candidate) {
    return GraphicsDevice.direct3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, screen,
                                                      usage, D3DRTYPE_TEXTURE, candidate) >= 0;
}

// Null marks a back-buffer format the engine cannot draw into, and CreateDirect3DDevice then
// fails.
const char* ScreenFormatName(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_X8R8G8B8:
            return "D3DFMT_X8R8G8B8";
        case D3DFMT_R5G6B5:
            return "D3DFMT_R5G6B5";
        case D3DFMT_X1R5G5B5:
            return "D3DFMT_X1R5G5B5";
        default:
            return nullptr;
    }
}

// The back-buffer format of full screen by the colour bits; UNKNOWN for other depths.
D3DFORMAT FullScreenFormat() {
    // For 16 bits, R5G6B5 is chosen when the adapter lists any display mode in it; otherwise
    // X1R5G5B5 is taken without checking its modes.
    switch (ScreenMode.colourBits) {
        case 16:
            return GraphicsDevice.direct3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_R5G6B5) >
                           0
                       ? D3DFMT_R5G6B5
                       : D3DFMT_X1R5G5B5;
        case 32:
            return D3DFMT_X8R8G8B8;
        default:
            return D3DFMT_UNKNOWN;
    }
}

// Returns false only in full screen with a colour depth other than 16 or 32. A windowed back
// buffer takes the desktop's current format.
bool FillPresentParameters(D3DPRESENT_PARAMETERS* p, bool trueFullScreen) {
    *p = D3DPRESENT_PARAMETERS{};
    p->BackBufferWidth = ScreenMode.width;
    p->BackBufferHeight = ScreenMode.height;
    // This is the full-screen test, not trueFullScreen, so an engine-set full screen still picks
    // its format by colour bits while Windowed stays TRUE.
    if (IsFullScreenMode()) {
        p->BackBufferFormat = FullScreenFormat();
        if (p->BackBufferFormat == D3DFMT_UNKNOWN) {
            LogWrite("非対応のバックバッファービット深度が指定されました\n");
            return false;
        }
    } else {
        D3DDISPLAYMODE desktop{};
        GraphicsDevice.direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop);
        p->BackBufferFormat = desktop.Format;
    }
    p->BackBufferCount = 1;
    // With the copy swap effect, Present leaves the back buffer's contents in place.
    p->SwapEffect = D3DSWAPEFFECT_COPY;
    p->hDeviceWindow = GetMainWindow();
    p->Windowed = trueFullScreen ? FALSE : TRUE;
    // The lockable back buffer is what lets MeasureReadBackRound lock it directly.
    p->Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    // Direct3D requires a refresh rate of 0 for a windowed device.
    p->FullScreen_RefreshRateInHz = trueFullScreen ? ScreenMode.refreshRate : 0;
    p->PresentationInterval =
        ScreenMode.vsyncOff ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_ONE;
    return true;
}

// In window mode the screen depth follows the desktop.
void FollowDesktopDepth(D3DFORMAT format) {
    // Formats other than these four leave colourBits unchanged.
    if (format == D3DFMT_X8R8G8B8) ScreenMode.colourBits = 32;
    if (format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5) {
        ScreenMode.colourBits = 16;
    }
}

// Works on a copy so that a failed attempt cannot alter the parameters the software-processing
// retry uses. A null device counts as failure (-1) even with a success code. On the Ex path the
// same pointer goes into both deviceEx and device.
HRESULT CreateWith(DWORD behaviour, D3DPRESENT_PARAMETERS* p, D3DDISPLAYMODEEX* fullScreen) {
    D3DPRESENT_PARAMETERS attempt = *p;
    if (GraphicsDevice.direct3dEx) {
        IDirect3DDevice9Ex* device = nullptr;
        HRESULT hr = GraphicsDevice.direct3dEx->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL,
                                                               GetMainWindow(), behaviour, &attempt,
                                                               fullScreen, &device);
        if (hr >= 0 && device) {
            GraphicsDevice.deviceEx = device;
            GraphicsDevice.device = device;
        }
        return device ? hr : -1;
    }
    IDirect3DDevice9* device = nullptr;
    HRESULT hr = GraphicsDevice.direct3d->CreateDevice(
        D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, GetMainWindow(), behaviour, &attempt, &device);
    if (hr >= 0 && device) GraphicsDevice.device = device;
    return device ? hr : -1;
}

// Mixed vertex processing for a shader-model-2 adapter, software processing otherwise and as
// the retry. False when both fail.
bool MakeDevice(D3DPRESENT_PARAMETERS* p, D3DDISPLAYMODEEX* fullScreen) {
    // The choice is made from the adapter's caps, because no device exists yet.
    D3DCAPS9 adapter{};
    GraphicsDevice.direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &adapter);
    bool shaderModel2 = VersionCode(adapter.VertexShaderVersion) >= kShaderModel2 &&
                        VersionCode(adapter.PixelShaderVersion) >= kShaderModel2;
    bool ex = GraphicsDevice.direct3dEx != nullptr;
    LogWrite(ex ? "IDirect3DDevice9Ex オブジェクトを取得します.... "
                : "IDirect3DDevice9 オブジェクトを取得します.... ");
    // Mixed processing is tried only when both the vertex and pixel shader versions reach 2.0.
    if (shaderModel2 && CreateWith(D3DCREATE_MIXED_VERTEXPROCESSING, p, fullScreen) >= 0) {
        GraphicsDevice.shaderModel2Device = 1;
        LogWrite("ハードウエア頂点演算を使用します\n");
        return true;
    }
    // Cleared before the retry, so DeriveCapabilityFlags then reports no shader-model-2 support.
    GraphicsDevice.shaderModel2Device = 0;
    if (CreateWith(D3DCREATE_SOFTWARE_VERTEXPROCESSING, p, fullScreen) >= 0) {
        LogWrite("ソフトウエア頂点演算を使用します\n");
        return true;
    }
    LogWrite(ex ? "Direct3DDevice9Ex の作成に失敗しました\n"
                : "Direct3DDevice9 の作成に失敗しました\n");
    return false;
}

// Clears the colour target only; depth and stencil are untouched.
void ClearBackBuffer() {
    GraphicsDevice.device->Clear(0, nullptr, D3DCLEAR_TARGET, kBackgroundColour, 1.0f, 0);
}

// Reads the caps from the device itself. A reported maximum of 0 becomes 256, and maxTextureSize
// is the smaller side: a 4096 x 2048 limit gives 2048. The shader-2 flags need both a device made
// with mixed processing and a 2.0 version.
void DeriveCapabilityFlags() {
    D3DCAPS9& caps = GraphicsDevice.caps;
    GraphicsDevice.device->GetDeviceCaps(&caps);
    GraphicsDevice.tssArgTemp = (caps.PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP) ? 1 : 0;
    GraphicsDevice.nativeSubtract = (caps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP) ? 1 : 0;
    GraphicsDevice.nonPow2Conditional =
        (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) ? 1 : 0;
    GraphicsDevice.pow2Only = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) ? 1 : 0;
    GraphicsDevice.maxTextureWidth = caps.MaxTextureWidth ? caps.MaxTextureWidth : 256;
    GraphicsDevice.maxTextureHeight = caps.MaxTextureHeight ? caps.MaxTextureHeight : 256;
    GraphicsDevice.maxTextureSize = GraphicsDevice.maxTextureWidth < GraphicsDevice.maxTextureHeight
                                        ? GraphicsDevice.maxTextureWidth
                                        : GraphicsDevice.maxTextureHeight;
    GraphicsDevice.vertexShader2 =
        GraphicsDevice.shaderModel2Device && VersionCode(caps.VertexShaderVersion) >= kShaderModel2;
    GraphicsDevice.pixelShader2 =
        GraphicsDevice.shaderModel2Device && VersionCode(caps.PixelShaderVersion) >= kShaderModel2;
}

// Tries D16, then D24X8, then D32 against the screen format (used as both adapter and
// render-target format) and keeps the first match. Finding none fails the device.
bool PickDepthFormat() {
    const FormatLabel candidates[] = {
        {D3DFMT_D16, "D3DFMT_D16"}, {D3DFMT_D24X8, "D3DFMT_D24X8"}, {D3DFMT_D32, "D3DFMT_D32"}};
    D3DFORMAT screen = GraphicsDevice.screenFormat;
    for (const FormatLabel& c : candidates) {
        if (GraphicsDevice.direct3d->CheckDepthStencilMatch(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL,
                                                            screen, screen, c.format) >= 0) {
            GraphicsDevice.depthFormat = c.format;
            LogWriteFormat("Ｚバッファのフォーマットは %s です", c.label);
            return true;
        }
    }
    LogWrite("使用できる Zバッファフォーマットが見つかりませんでした\n");
    return false;
}

// Row 11's candidates and labels depend on the screen's 16-bit kind.
bool PickTextureFormats() {
    D3DFORMAT* table = GraphicsDevice.textureFormats;
    std::memset(table, 0, sizeof GraphicsDevice.textureFormats);
    D3DFORMAT screen = GraphicsDevice.screenFormat;
    // Row 11 tries the screen's own 16-bit kind first, then the other one, then X8R8G8B8.
    bool screen565 = screen == D3DFMT_R5G6B5;
    const FormatLabel first16 = screen565 ? FormatLabel{D3DFMT_R5G6B5, "D3DFMT_R5G6B5"}
                                          : FormatLabel{D3DFMT_X1R5G5B5, "D_D3DFMT_R5G5B5"};
    const FormatLabel second16 = screen565 ? FormatLabel{D3DFMT_X1R5G5B5, "D3DFMT_R5G5B5"}
                                           : FormatLabel{D3DFMT_R5G6B5, "D_D3DFMT_R5G6B5"};
    const FormatLabel x888 = {D3DFMT_X8R8G8B8, "D_D3DFMT_X8R8G8B8"};
    const FormatLabel a888 = {D3DFMT_A8R8G8B8, "D_D3DFMT_A8R8G8B8"};
    const FormatLabel a444 = {D3DFMT_A4R4G4B4, "D_D3DFMT_A4R4G4B4"};
    const FormatLabel a555 = {D3DFMT_A1R5G5B5, "D_D3DFMT_A1R5G5B5"};
    const FormatLabel r565 = {D3DFMT_R5G6B5, "D_D3DFMT_R5G6B5"};
    const FormatLabel x555 = {D3DFMT_X1R5G5B5, "D_D3DFMT_X1R5G5B5"};
    const FormatLabel f16 = {D3DFMT_A16B16G16R16F, "D_D3DFMT_A16B16G16R16F"};
    const FormatRow rows[] = {
        {0,
         0,
         {r565, x555},
         "16bit カラーフォーマットは %s です",
         "使用できる 16bit カラーフォーマットが見つかりませんでした\n",
         -1},
        {1, 0, {x888}, "32bit カラーフォーマットは %s です", nullptr, 0},
        {2,
         0,
         {a444, a888},
         "アルファ付き 16bit カラーフォーマットは %s です",
         "使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした\n",
         -1},
        {3,
         0,
         {a888, a444},
         "アルファ付き 32bit カラーフォーマットは %s です",
         "使用できるアルファ付き 32bit カラーフォーマットが見つかりませんでした\n",
         -1},
        {4,
         0,
         {a555, a888, a444},
         "アルファテスト用 16bit カラーフォーマットは %s です",
         "使用できるアルファテスト用 16bit カラーフォーマットが見つかりませんでした\n",
         -1},
        {5,
         0,
         {a888, a555, a444},
         "アルファテスト用 32bit カラーフォーマットは %s です",
         "使用できるアルファテスト用 32bit カラーフォーマットが見つかりませんでした\n",
         -1},
        {6,
         0,
         {{D3DFMT_DXT1, " D_D3DFMT_DXT1 です"}},
         "ＤＸＴ１テクスチャフォーマットは%s",
         nullptr,
         4},
        {7,
         0,
         {{D3DFMT_DXT2, " D_D3DFMT_DXT2 です"}},
         "ＤＸＴ２テクスチャフォーマットは%s",
         nullptr,
         3},
        {8,
         0,
         {{D3DFMT_DXT3, " D_D3DFMT_DXT3 です"}},
         "ＤＸＴ３テクスチャフォーマットは%s",
         nullptr,
         3},
        {9,
         0,
         {{D3DFMT_DXT4, " D_D3DFMT_DXT4 です"}},
         "ＤＸＴ４テクスチャフォーマットは%s",
         nullptr,
         3},
        {10,
         0,
         {{D3DFMT_DXT5, " D_D3DFMT_DXT5 です"}},
         "ＤＸＴ５テクスチャフォーマットは%s",
         nullptr,
         3},
        {11,
         D3DUSAGE_RENDERTARGET,
         {first16, second16, x888},
         "描画用 16bit カラーフォーマットは %s です",
         "使用できる描画用 16bit カラーフォーマットがありませんでした\n",
         -2},
        {12,
         D3DUSAGE_RENDERTARGET,
         {x888, {D3DFMT_R5G6B5, "D3DFMT_R5G6B5"}, {D3DFMT_X1R5G5B5, "D3DFMT_R5G5B5"}},
         "描画用 32bit カラーフォーマットは %s です",
         "使用できる描画用 32bit カラーフォーマットがありませんでした\n",
         -2},
        {13,
         D3DUSAGE_RENDERTARGET,
         {a888, {D3DFMT_A4R4G4B4, "D3DFMT_A4R4G4B4"}},
         "描画用アルファ付き 32bit カラーフォーマットは %s です",
         "使用できる描画用アルファ付き 32bit カラーフォーマットがありませんでした\n",
         -2},
        {14,
         D3DUSAGE_RENDERTARGET,
         {f16},
         "描画用ABGR浮動小数点16ビット型カラーフォーマットは %s です",
         "使用できる描画用ABGR浮動小数点16ビット型カラーフォーマットがありませんでした\n",
         -2},
        {15,
         D3DUSAGE_RENDERTARGET,
         {{D3DFMT_A32B32G32R32F, "D_D3DFMT_A32B32G32R32F"}, f16},
         "描画用ABGR浮動小数点32ビット型カラーフォーマットは %s です",
         "使用できる描画用ABGR浮動小数点32ビット型カラーフォーマットがありませんでした\n",
         -2},
    };
    // Labels are set only for chosen rows. Row 1 reads labels[0], which is always set, because row
    // 0 either picks a format or returns false.
    const char* labels[kTextureFormatCount] = {};
    for (const FormatRow& row : rows) {
        const FormatLabel* chosen = nullptr;
        for (const FormatLabel& c : row.candidates) {
            if (IsFormatUsable(screen, row.usage, c.format)) {
                chosen = &c;
                break;
            }
        }
        if (chosen) {
            table[row.index] = chosen->format;
            labels[row.index] = chosen->label;
            LogWriteFormat(row.found, chosen->label);
        } else if (row.fallback == -1) {
            LogWrite(row.missing);
            return false;
        } else if (row.fallback == -2) {
            LogWrite(row.missing);
        } else if (row.index <= 1) {
            // The 32-bit row takes entry 0 with its label.
            table[row.index] = table[row.fallback];
            LogWriteFormat(row.found, labels[row.fallback]);
        } else {
            table[row.index] = table[row.fallback];
            LogWriteFormat(row.found, "使えません");
        }
    }
    // The drawable-screen and alpha-test-screen entries follow the colour depth. The drawable one
    // is 0 when its render-target row found nothing.
    bool screen32 = ScreenMode.colourBits == 32;
    table[kDrawableScreen] = table[screen32 ? kDrawable32 : kDrawable16];
    table[kAlphaTestScreen] = table[screen32 ? kTexture32AlphaTest : kTexture16AlphaTest];
    // The depth format goes into the same table, so PickDepthFormat must have run.
    table[kDepthBufferFormat] = GraphicsDevice.depthFormat;
    return true;
}

void LogLimits() {
    LogWriteFormat("最大テクスチャサイズ　幅:%d 高さ:%d", GraphicsDevice.maxTextureWidth,
                   GraphicsDevice.maxTextureHeight);
    LogWriteFormat("テクスチャステージテンポラリレジスタ：%s",
                   GraphicsDevice.tssArgTemp ? "使用可" : "使用不可");
    LogWriteFormat("減算合成のハードウェア対応：%s",
                   GraphicsDevice.nativeSubtract ? "ネイティブ" : "エミュレート");
    LogWriteFormat("頂点シェーダーバージョンコード：%x",
                   static_cast<unsigned>(VersionCode(GraphicsDevice.caps.VertexShaderVersion)));
    LogWriteFormat("ピクセルシェーダーバージョンコード：%x",
                   static_cast<unsigned>(VersionCode(GraphicsDevice.caps.PixelShaderVersion)));
}

// Gives 4 bytes for the two 8-bit-per-channel formats and 2 for any other. The three screen
// formats allowed by ScreenFormatName all fall in these cases.
int BytesPerPixel(D3DFORMAT format) {
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 ? 4 : 2;
}

// Copies size rows of a locked block into another locked block.
void CopyRows(const D3DLOCKED_RECT& from, const D3DLOCKED_RECT& to, int size, int rowBytes) {
    for (int y = 0; y < size; ++y) {
        std::memcpy(
            static_cast<BYTE*>(to.pBits) + static_cast<std::ptrdiff_t>(y) * to.Pitch,
            static_cast<const BYTE*>(from.pBits) + static_cast<std::ptrdiff_t>(y) * from.Pitch,
            rowBytes);
    }
}

// One round of the read-back measurement: the time to lock the back buffer and the time to
// copy it through a render target; -1 for a time not taken.
void MeasureReadBackRound(int size, std::int64_t* lockTime, std::int64_t* copyTime) {
    *lockTime = -1;
    *copyTime = -1;
    // Surface a is the system-memory destination for both paths. The first path locks the back
    // buffer's corner and copies it directly. The second path stretches the corner into a render
    // target, pulls it into system surface b with GetRenderTargetData, and copies from b. A step
    // that fails leaves its time at -1.
    IDirect3DDevice9* device = GraphicsDevice.device;
    D3DFORMAT format = GraphicsDevice.screenFormat;
    int rowBytes = size * BytesPerPixel(format);
    // The top-left size x size square of the back buffer.
    RECT corner = {0, 0, size, size};
    IDirect3DSurface9* a = nullptr;
    if (device->CreateOffscreenPlainSurface(size, size, format, D3DPOOL_SYSTEMMEM, &a, nullptr) <
            0 ||
        !a) {
        return;
    }
    D3DLOCKED_RECT target{};
    if (a->LockRect(&target, nullptr, D3DLOCK_READONLY) >= 0) {
        // Timing starts after the destination is locked, so only the back-buffer lock and copy are
        // measured.
        std::int64_t start = GetMicroCount(1);
        D3DLOCKED_RECT back{};
        if (GraphicsDevice.backBuffer->LockRect(&back, &corner, D3DLOCK_READONLY) >= 0) {
            CopyRows(back, target, size, rowBytes);
            GraphicsDevice.backBuffer->UnlockRect();
            *lockTime = GetMicroCount(1) - start;
        }
        // This time includes making the render target and surface b, not only the transfer.
        start = GetMicroCount(1);
        IDirect3DSurface9* renderTarget = nullptr;
        IDirect3DSurface9* b = nullptr;
        bool ok = device->CreateRenderTarget(size, size, format, D3DMULTISAMPLE_NONE, 0, FALSE,
                                             &renderTarget, nullptr) >= 0 &&
                  device->CreateOffscreenPlainSurface(size, size, format, D3DPOOL_SYSTEMMEM, &b,
                                                      nullptr) >= 0 &&
                  device->StretchRect(GraphicsDevice.backBuffer, &corner, renderTarget, nullptr,
                                      D3DTEXF_NONE) >= 0 &&
                  device->GetRenderTargetData(renderTarget, b) >= 0;
        D3DLOCKED_RECT copy{};
        if (ok && b->LockRect(&copy, nullptr, D3DLOCK_READONLY) >= 0) {
            CopyRows(copy, target, size, rowBytes);
            b->UnlockRect();
            *copyTime = GetMicroCount(1) - start;
        }
        ReleaseObject(renderTarget);
        ReleaseObject(b);
        a->UnlockRect();
    }
    ReleaseObject(a);
}

// Halves the side from 256 until it fits the screen; for example, 320 x 200 gives 128. Each round
// resets both times to -1, so only the third round's results count and the first two act as
// warm-up.
void MeasureReadBack() {
    int size = 256;
    while (size > ScreenMode.width || size > ScreenMode.height)
        size /= 2;
    std::int64_t lockTime = -1, copyTime = -1;
    for (int round = 0; round < 3; ++round)
        MeasureReadBackRound(size, &lockTime, &copyTime);
    GraphicsDevice.backBufferReadBack = 0;
    if (lockTime == -1 || copyTime == -1) {
        LogWrite("バックバッファロックはロックできません\n");
        return;
    }
    LogWriteFormat(
        "バックバッファロック転送の時間:%dnsec  "
        "一時的な描画可能バッファを使用した転送の時間:%dnsec",
        static_cast<int>(lockTime), static_cast<int>(copyTime));
    // The lock path is chosen only when it is strictly faster; a tie picks the copy path.
    GraphicsDevice.backBufferReadBack = lockTime < copyTime ? 1 : 0;
    LogWrite(GraphicsDevice.backBufferReadBack ? "バックバッファロックを使用します\n"
                                               : "バックバッファロックを使用しません\n");
}

}  // namespace

// Gives the smallest power of two not below n, capped at 1 << 30. Any n of 1 or less gives 1; 640
// gives 1024 and 480 gives 512.
int NextPowerOfTwo(int n) {
    int p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

// Returns 0, or -1 for no Direct3D object, bad present parameters, a failed device creation, an
// unreadable or unsupported back buffer, or no usable depth or required texture format.
int CreateDirect3DDevice() {
    if (!GraphicsDevice.direct3d) return -1;
    if (GraphicsDevice.device) {
        LogWrite("Direct3DDevice9 の解放 1\n");
        ReleaseObject(GraphicsDevice.device);
        // deviceEx points at the same object as device, so it is only cleared here, not released a
        // second time.
        GraphicsDevice.deviceEx = nullptr;
        GraphicsDevice.inScene = 0;
    }
    // True full screen: the device sets the display mode itself (not over a mode the
    // engine set for the 320 x 240 emulation).
    bool trueFullScreen = IsFullScreenMode() && !ScreenMode.displayChangedByEngine;
    D3DPRESENT_PARAMETERS parameters;
    if (!FillPresentParameters(&parameters, trueFullScreen)) return -1;
    // In window mode the colour bits come from the desktop format that FillPresentParameters just
    // read.
    if (!IsFullScreenMode()) FollowDesktopDepth(parameters.BackBufferFormat);
    // The display-mode descriptor is passed only for true full screen; a windowed Ex device takes
    // null.
    D3DDISPLAYMODEEX fullScreenMode{
        sizeof(D3DDISPLAYMODEEX),    parameters.BackBufferWidth,
        parameters.BackBufferHeight, parameters.FullScreen_RefreshRateInHz,
        parameters.BackBufferFormat, D3DSCANLINEORDERING_PROGRESSIVE};
    if (!MakeDevice(&parameters, trueFullScreen ? &fullScreenMode : nullptr)) return -1;
    // Only the Ex interface has this setting; here it limits queued frames to one.
    if (GraphicsDevice.deviceEx) GraphicsDevice.deviceEx->SetMaximumFrameLatency(1);

    // Caches and bound shaders recorded against the old device are forgotten before any state is
    // set on the new one.
    MeasureVBlankPeriod();
    ForgetDeviceBoundCaches();
    ForgetBoundShaders();
    GraphicsDevice.device->SetRenderState(D3DRS_ZENABLE, TRUE);
    // Three clear-and-present cycles, followed by a final clear, leave the buffers black before
    // the back buffer is fetched.
    for (int i = 0; i < 3; ++i) {
        ClearBackBuffer();
        GraphicsDevice.device->Present(nullptr, nullptr, GetMainWindow(), nullptr);
    }
    ClearBackBuffer();
    // GetBackBuffer and GetSwapChain each hand back a counted reference, which GraphicsDevice
    // keeps.
    GraphicsDevice.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &GraphicsDevice.backBuffer);
    GraphicsDevice.device->GetSwapChain(0, &GraphicsDevice.swapChain);
    LogWrite("成功\n");

    // Must follow MakeDevice, which sets shaderModel2Device; this call reads it.
    DeriveCapabilityFlags();
    ForgetMaterialSources();
    D3DADAPTER_IDENTIFIER9 identifier{};
    GraphicsDevice.direct3d->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &identifier);
    LogWriteFormat("Driver:%s  Description:%s", identifier.Driver, identifier.Description);

    D3DSURFACE_DESC desc{};
    if (!GraphicsDevice.backBuffer || GraphicsDevice.backBuffer->GetDesc(&desc) < 0) return -1;
    // The format is taken from the real back buffer, not the requested one. Depth, texture,
    // read-back and sub-back-buffer choices all use it.
    GraphicsDevice.screenFormat = desc.Format;
    const char* name = ScreenFormatName(desc.Format);
    if (!name) {
        // Nothing downstream can draw into a screen of another format: fall back.
        LogWriteFormat("バックバッファが対応していないフォーマット %d です",
                       static_cast<int>(desc.Format));
        return -1;
    }
    LogWriteFormat("画面のフォーマットは %s です", name);
    // Depth first, because PickTextureFormats copies depthFormat into its table.
    if (!PickDepthFormat()) return -1;
    if (!PickTextureFormats()) return -1;
    LogLimits();
    MeasureReadBack();
    return 0;
}

// Needs a device and the depthFormat chosen by CreateDirect3DDevice, and replaces any earlier
// surface. Its sides are rounded up to powers of two: 800 x 600 gives 1024 x 1024. It is bound to
// the device and cleared to depth 1.0.
int CreateDepthBuffer() {
    if (!GraphicsDevice.device) return -1;
    ReleaseObject(GraphicsDevice.depthSurface);
    LogWrite("Ｚバッファを作成します.... ");
    GraphicsDevice.depthWidth = NextPowerOfTwo(ScreenMode.width);
    GraphicsDevice.depthHeight = NextPowerOfTwo(ScreenMode.height);
    if (GraphicsDevice.device->CreateDepthStencilSurface(
            GraphicsDevice.depthWidth, GraphicsDevice.depthHeight, GraphicsDevice.depthFormat,
            D3DMULTISAMPLE_NONE, 0, TRUE, &GraphicsDevice.depthSurface, nullptr) < 0 ||
        !GraphicsDevice.depthSurface) {
        // Cleared so that a failed creation leaves no stale pointer behind.
        GraphicsDevice.depthSurface = nullptr;
        LogWrite("Ｚバッファの作成に失敗しました\n");
        return -1;
    }
    GraphicsDevice.device->SetDepthStencilSurface(GraphicsDevice.depthSurface);
    GraphicsDevice.device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    LogWrite("成功\n");
    return 0;
}

// A non-lockable render target with the screen's size and format; any previous one is released
// first.
int CreateSubBackBuffer() {
    if (!GraphicsDevice.device) return -1;
    ReleaseObject(GraphicsDevice.subBackBuffer);
    if (GraphicsDevice.device->CreateRenderTarget(
            ScreenMode.width, ScreenMode.height, GraphicsDevice.screenFormat, D3DMULTISAMPLE_NONE,
            0, FALSE, &GraphicsDevice.subBackBuffer, nullptr) < 0 ||
        !GraphicsDevice.subBackBuffer) {
        GraphicsDevice.subBackBuffer = nullptr;
        LogWrite("サブバックバッファの作成に失敗しました\n");
        return -1;
    }
    return 0;
}

// On entry *samples is the requested count; on exit it is the highest count the colour format and
// then D16 accept, counting down. The count found for the colour format is where the D16 search
// starts. *quality is capped at the smaller level count minus one: a request of 8 with 3 levels
// for colour and 2 for D16 at 4 samples gives samples 4 and a quality of at most 1. When no count
// is accepted, both become 0. The function always returns 0.
int PickMultiSampleLevel(D3DFORMAT format, int* samples, int* quality) {
    BOOL windowed = IsFullScreenMode() ? FALSE : TRUE;
    DWORD levels[2] = {0, 0};
    int count = *samples;
    const D3DFORMAT formats[2] = {format, D3DFMT_D16};
    for (int i = 0; i < 2; ++i) {
        while (count > 0 && GraphicsDevice.direct3d->CheckDeviceMultiSampleType(
                                D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, formats[i], windowed,
                                static_cast<D3DMULTISAMPLE_TYPE>(count), &levels[i]) < 0) {
            --count;
        }
    }
    *samples = count;
    if (count == 0) {
        *quality = 0;
        return 0;
    }
    int best = static_cast<int>(levels[0] < levels[1] ? levels[0] : levels[1]) - 1;
    if (best < *quality) *quality = best;
    return 0;
}

// Returns 0 when a device exists and shaderFlag is 0. Otherwise it returns 300 when the adapter
// reports 3.0 for both shader kinds, and 200 in every other case, including when no Direct3D
// object exists and the caps stay zero.
int QueryShaderModelLevel() {
    if (GraphicsDevice.device && !GraphicsDevice.shaderFlag) return 0;
    D3DCAPS9 adapter{};
    if (GraphicsDevice.direct3d) {
        GraphicsDevice.direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &adapter);
    }
    bool three = VersionCode(adapter.VertexShaderVersion) >= 0x0300 &&
                 VersionCode(adapter.PixelShaderVersion) >= 0x0300;
    return three ? 300 : 200;
}
