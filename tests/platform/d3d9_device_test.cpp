#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/d3d9/d3d9.h"
#include "platform/ddraw/ddraw.h"
#include "platform/host/headless.h"
#include "platform/win32/win32.h"
#include "tests/support/test_device.h"

namespace {

// A fresh headless host and default device settings for each test; every stand-in object
// must be released by the end of the test.
class D3D9Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto fresh = std::make_unique<host::HeadlessHost>();
        host_ = fresh.get();
        previous_ = host::Install(std::move(fresh));
        ResetD3D9StandIn();
        liveBefore_ = D3D9LiveObjectCount();
    }
    void TearDown() override {
        if (device_) {
            EXPECT_EQ(device_->Release(), 0u);
        }
        if (d3d_) {
            EXPECT_EQ(d3d_->Release(), 0u);
        }
        EXPECT_EQ(D3D9LiveObjectCount(), liveBefore_);
        ResetD3D9StandIn();
        host::Install(std::move(previous_));
    }

    // A windowed 64 x 32 device with a lockable back buffer in the given format.
    void MakeDevice(D3DFORMAT format = D3DFMT_X8R8G8B8) {
        // The helper asserts creation and stores both objects in the fixture so TearDown releases
        // them.
        D3DPRESENT_PARAMETERS p = WindowedTestParameters(64, 32, format);
        p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
        ASSERT_TRUE(MakeTestDevice(p, &d3d_, &device_));
    }

    host::HeadlessHost* host_ = nullptr;
    std::unique_ptr<host::Host> previous_;
    IDirect3D9Ex* d3d_ = nullptr;
    IDirect3DDevice9Ex* device_ = nullptr;
    int liveBefore_ = 0;
};

using D3D9Adapter = D3D9Fixture;
using D3D9Resources = D3D9Fixture;
using D3D9Copies = D3D9Fixture;
using D3D9Loss = D3D9Fixture;

// `HideStandInExport` hides one entry point while the rest of the module still resolves.
// `HideStandInModule` makes `LoadLibraryA` itself fail. Each switch is turned back off so later
// tests see the module whole.
TEST_F(D3D9Adapter, ModuleEntriesCanBeHidden) {
    HMODULE module = LoadLibraryA("d3d9.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddress(module, "Direct3DCreate9Ex"), nullptr);
    HideStandInExport("d3d9.dll", "Direct3DCreate9Ex", true);
    EXPECT_EQ(GetProcAddress(module, "Direct3DCreate9Ex"), nullptr);
    EXPECT_NE(GetProcAddress(module, "Direct3DCreate9"), nullptr);
    HideStandInExport("d3d9.dll", "Direct3DCreate9Ex", false);
    FreeLibrary(module);
    HideStandInModule("d3d9.dll", true);
    EXPECT_EQ(LoadLibraryA("d3d9.dll"), nullptr);
    HideStandInModule("d3d9.dll", false);
}

// Checks the default caps and format answers first. It then changes the settings and queries the
// same object again, which shows the settings are read at each call rather than captured when the
// object is created.
TEST_F(D3D9Adapter, CapsAndFormatsFollowTheSettings) {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DCAPS9 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.PrimitiveMiscCaps & (D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_TSSARGTEMP),
              D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_TSSARGTEMP);
    EXPECT_EQ(caps.TextureCaps & D3DPTEXTURECAPS_POW2, 0u);
    EXPECT_EQ(caps.MaxTextureWidth, 4096u);
    // The low word of `VertexShaderVersion` holds the version number; zero means no vertex shader
    // support by default.
    EXPECT_EQ(caps.VertexShaderVersion & 0xFFFF, 0u);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                     D3DFMT_A4R4G4B4),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                     D3DFMT_DXT1),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8,
                                          D3DFMT_D16),
              D3D_OK);

    // Refuses one texture format and all depth formats, drops the blend-op cap and reports vertex
    // shader 2.0, all for the next calls on the existing object.
    D3D9StandIn().refusedFormats = {D3DFMT_A4R4G4B4};
    D3D9StandIn().refuseDepthFormats = true;
    D3D9StandIn().capsBlendOp = false;
    D3D9StandIn().vertexShaderVersion = 0x0200;
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                     D3DFMT_A4R4G4B4),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8,
                                          D3DFMT_D16),
              D3DERR_NOTAVAILABLE);
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP, 0u);
    EXPECT_EQ(caps.VertexShaderVersion & 0xFFFF, 0x0200u);
    // This object was made here rather than in the fixture, so the test releases it itself and
    // expects zero.
    EXPECT_EQ(d3d->Release(), 0u);
}

// The host's 16-bit desktop is reported as `R5G6B5`, and that format lists exactly one mode until
// `list16BitModes` hides it.
TEST_F(D3D9Adapter, DesktopModeAndSixteenBitModes) {
    host_->SetDesktop({800, 600, 16, 75});
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 800u);
    EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 1u);
    D3D9StandIn().list16BitModes = false;
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 0u);
    d3d->Release();
}

TEST_F(D3D9Adapter, CreationSwitches) {
    D3D9StandIn().failDirect3DCreate = true;
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
    IDirect3D9Ex* ex = nullptr;
    EXPECT_NE(Direct3DCreate9Ex(D3D_SDK_VERSION, &ex), D3D_OK);
    EXPECT_EQ(ex, nullptr);
    D3D9StandIn().failDirect3DCreate = false;

    ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d_), D3D_OK);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 8;
    p.BackBufferHeight = 8;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    p.Windowed = TRUE;
    D3D9StandIn().failMixedVertexProcessing = true;
    EXPECT_NE(d3d_->CreateDeviceEx(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &p,
                                   nullptr, &device_),
              D3D_OK);
    EXPECT_EQ(device_, nullptr);
    D3D9StandIn().failCreateDevice = true;
    EXPECT_NE(d3d_->CreateDeviceEx(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                   &p, nullptr, &device_),
              D3D_OK);
    D3D9StandIn().failCreateDevice = false;
    // A successful device is left in `device_` for TearDown to release.
    EXPECT_EQ(d3d_->CreateDeviceEx(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                   &p, nullptr, &device_),
              D3D_OK);
}

// The back buffer and the swap chain count on the device: a holder keeps it alive.
TEST_F(D3D9Resources, ReferenceCounts) {
    // Each child holds one reference on the device: 1 own + back buffer + chain + this AddRef = 4.
    // Releasing the chain and then the back buffer returns 2 and then 1, which matches the device
    // count falling by one per child.
    MakeDevice();
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(device_->GetSwapChain(0, &chain), D3D_OK);
    EXPECT_EQ(device_->AddRef(), 4u);
    EXPECT_EQ(device_->Release(), 3u);
    EXPECT_EQ(chain->Release(), 2u);
    EXPECT_EQ(back->Release(), 1u);

    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        device_->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    // 1 own + 1 held by the level + this AddRef = 3.
    EXPECT_EQ(texture->AddRef(), 3u);  // the level's reference counts on its texture
    texture->Release();
    // Binding the texture to stage 0 gives the device a reference, so releasing the level and the
    // test's own reference leave 1.
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    EXPECT_EQ(level->Release(), 2u);
    EXPECT_EQ(texture->Release(), 1u);  // the device still holds it on stage 0
    // Unbinding drops the device's reference, which frees the texture before the live count is
    // checked.
    ASSERT_EQ(device_->SetTexture(0, nullptr), D3D_OK);
    // Left: the Direct3D object, the device, its swap chain and back buffer.
    EXPECT_EQ(D3D9LiveObjectCount(), liveBefore_ + 4);
}

TEST_F(D3D9Resources, LockRules) {
    MakeDevice();
    // Each case pairs a pool and usage with whether `LockRect` must succeed; `SCOPED_TRACE` tags
    // failures with the case name.
    struct Case {
        const char* what;
        D3DPOOL pool;
        DWORD usage;
        bool lockable;
    } cases[] = {
        {"managed", D3DPOOL_MANAGED, 0, true},
        {"system memory", D3DPOOL_SYSTEMMEM, 0, true},
        {"default", D3DPOOL_DEFAULT, 0, false},
        {"default dynamic", D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, true},
        {"render target", D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IDirect3DTexture9* texture = nullptr;
        // 8 x 4 at 2 bytes per `R5G6B5` pixel, so a tightly packed row is 16 bytes.
        ASSERT_EQ(
            device_->CreateTexture(8, 4, 1, c.usage, D3DFMT_R5G6B5, c.pool, &texture, nullptr),
            D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0) == D3D_OK, c.lockable);
        if (c.lockable) {
            EXPECT_EQ(locked.Pitch, 16);
            D3DLOCKED_RECT again{};
            // A level that is already locked refuses a second lock.
            EXPECT_EQ(texture->LockRect(0, &again, nullptr, 0), D3DERR_INVALIDCALL);
            EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
            RECT inside{2, 1, 4, 3};
            ASSERT_EQ(texture->LockRect(0, &locked, &inside, D3DLOCK_READONLY), D3D_OK);
            D3DLOCKED_RECT whole{};
            texture->UnlockRect(0);
            texture->LockRect(0, &whole, nullptr, 0);
            // The sub-rectangle starts at column 2, row 1: 1 row × 16 bytes + 2 columns × 2 bytes
            // = 20 bytes past the whole-level pointer.
            EXPECT_EQ(static_cast<BYTE*>(locked.pBits) - static_cast<BYTE*>(whole.pBits),
                      1 * 16 + 2 * 2);
            texture->UnlockRect(0);
            // A right edge of 9 runs past the 8-pixel width.
            RECT outside{6, 0, 9, 2};
            EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
            // Zero width (left == right) is refused like an out-of-range rectangle.
            RECT empty{2, 2, 2, 3};
            EXPECT_EQ(texture->LockRect(0, &locked, &empty, 0), D3DERR_INVALIDCALL);
        }
        // After the failed locks, or when the lock never succeeded, the level is unlocked, so
        // Unlock must fail.
        EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
        EXPECT_EQ(texture->Release(), 0u);
    }
    // The back buffer locks only when the device was made with a lockable one.
    IDirect3DSurface9* back = nullptr;
    device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    back->UnlockRect();
    back->Release();
}

TEST_F(D3D9Resources, CreationCanBeMadeToFail) {
    MakeDevice();
    IDirect3DTexture9* texture = nullptr;
    D3D9StandIn().failResourceCreation = true;
    EXPECT_NE(
        device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    EXPECT_EQ(texture, nullptr);
    D3D9StandIn().failResourceCreation = false;
    host_->FailCall("IDirect3DDevice9::CreateRenderTarget");
    IDirect3DSurface9* target = nullptr;
    EXPECT_NE(device_->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                          &target, nullptr),
              D3D_OK);
    EXPECT_EQ(
        device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    texture->Release();
}

TEST_F(D3D9Resources, StateIsStoredAndTraced) {
    MakeDevice();
    DWORD value = 0;
    // Read before tracing starts, so this read adds no trace entry; the default cull mode is
    // counter-clockwise.
    device_->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DCULL_CCW));
    D3D9StandIn().trace = true;
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE4X);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    // The trace records each call as its name followed by its arguments as decimal enum values, in
    // call order.
    ASSERT_EQ(D3D9CallTrace().size(), 3u);
    EXPECT_EQ(D3D9CallTrace()[0], "SetRenderState 27 1");
    EXPECT_EQ(D3D9CallTrace()[1], "SetTextureStageState 1 1 6");
    EXPECT_EQ(D3D9CallTrace()[2], "SetSamplerState 0 1 2");
    device_->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_MODULATE4X));
    // An out-of-range state number, a stage past the eight stages 0 to 7, and a viewport one pixel
    // wider than the 64-wide back buffer are all refused.
    EXPECT_EQ(device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(5000), 1),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetTextureStageState(8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);
    D3DVIEWPORT9 tooWide{0, 0, 65, 32, 0.0f, 1.0f};
    EXPECT_EQ(device_->SetViewport(&tooWide), D3DERR_INVALIDCALL);
}

// Reads one pixel of a lockable surface as 0xAARRGGBB from a 32-bit format.
DWORD Pixel32(IDirect3DSurface9* surface, int x, int y) {
    D3DLOCKED_RECT locked{};
    RECT one{x, y, x + 1, y + 1};
    // A failed lock returns a marker value that none of the expected pixels in these tests use, so
    // the comparison fails visibly.
    if (surface->LockRect(&locked, &one, D3DLOCK_READONLY) != D3D_OK) return 0xDEADBEEF;
    DWORD value;
    // `memcpy` reads the four bytes without depending on the alignment of the locked pointer.
    std::memcpy(&value, locked.pBits, 4);
    surface->UnlockRect();
    return value;
}

TEST_F(D3D9Copies, ClearFillStretchAndReadBack) {
    MakeDevice();
    IDirect3DSurface9* back = nullptr;
    device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // The clear color has a zero top byte, but the read-back value has 0xFF there.
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00112233, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Pixel32(back, 63, 31), 0xFF112233u);  // an XRGB target stores its X byte as 0xFF
    // The device made by `MakeDevice` refuses a depth clear.
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    D3DRECT piece{2, 2, 4, 4};
    // `D3DRECT` right and bottom edges are exclusive: {2,2,4,4} covers (2..3, 2..3), so (3,3)
    // turns red and (4,3) keeps the earlier clear color.
    device_->Clear(1, &piece, D3DCLEAR_TARGET, 0x00FF0000, 1.0f, 0);
    EXPECT_EQ(Pixel32(back, 3, 3), 0xFFFF0000u);
    EXPECT_EQ(Pixel32(back, 4, 3), 0xFF112233u);

    // A 2 x 1 render target stretched over 4 x 2 of the back buffer: each source pixel
    // covers two columns.
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device_->CreateRenderTarget(2, 1, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                          &target, nullptr),
              D3D_OK);
    RECT left{0, 0, 1, 1}, right{1, 0, 2, 1};
    device_->ColorFill(target, &left, 0xFF0000FF);
    device_->ColorFill(target, &right, 0xFF00FF00);
    RECT into{10, 10, 14, 12};
    // A null source rectangle means the whole 2 x 1 target. The destination {10,10,14,12} is 4 x
    // 2, so source column 0 fills x 10–11 and column 1 fills x 12–13. Column 14 lies outside and
    // keeps the clear color.
    ASSERT_EQ(device_->StretchRect(target, nullptr, back, &into, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(Pixel32(back, 11, 11), 0xFF0000FFu);
    EXPECT_EQ(Pixel32(back, 12, 10), 0xFF00FF00u);
    EXPECT_EQ(Pixel32(back, 14, 10), 0xFF112233u);
    // A surface cannot be stretched onto itself.
    EXPECT_EQ(device_->StretchRect(back, nullptr, back, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);

    IDirect3DSurface9* copy = nullptr;
    device_->CreateOffscreenPlainSurface(2, 1, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
    ASSERT_EQ(device_->GetRenderTargetData(target, copy), D3D_OK);
    EXPECT_EQ(Pixel32(copy, 1, 0), 0xFF00FF00u);
    EXPECT_EQ(device_->GetRenderTargetData(copy, target), D3DERR_INVALIDCALL);
    copy->Release();
    target->Release();
    back->Release();
}

TEST_F(D3D9Copies, UpdateSurfaceAndTexture) {
    MakeDevice();
    IDirect3DTexture9* staging = nullptr;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        device_->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &staging, nullptr),
        D3D_OK);
    // Zero levels asks for the full chain: 4x4, 2x2, 1x1, which is 3 levels.
    EXPECT_EQ(staging->GetLevelCount(), 3u);
    ASSERT_EQ(
        device_->CreateTexture(2, 2, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr),
        D3D_OK);
    // Level 1 of the staging texture (2 x 2) matches level 0 of the destination.
    D3DLOCKED_RECT locked{};
    staging->LockRect(1, &locked, nullptr, 0);
    // Index 1 of the first row is pixel (1,0) of the 2 x 2 level.
    static_cast<DWORD*>(locked.pBits)[1] = 0x80402010;
    staging->UnlockRect(1);
    ASSERT_EQ(device_->UpdateTexture(staging, texture), D3D_OK);
    EXPECT_EQ(device_->UpdateTexture(texture, staging), D3DERR_INVALIDCALL);

    IDirect3DSurface9* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    IDirect3DSurface9* readBack = nullptr;
    device_->CreateOffscreenPlainSurface(2, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &readBack,
                                         nullptr);
    IDirect3DSurface9* source = nullptr;
    staging->GetSurfaceLevel(1, &source);
    RECT part{1, 0, 2, 1};
    POINT at{0, 1};
    // Copies the single pixel (1,0) of the staging level to (0,1) of the destination level, so
    // both (1,0) and (0,1) read back the same value.
    ASSERT_EQ(device_->UpdateSurface(source, &part, level, &at), D3D_OK);
    POINT outside{2, 2};
    // A 1 x 1 block placed at (2,2) lies beyond the 2 x 2 level.
    EXPECT_EQ(device_->UpdateSurface(source, &part, level, &outside), D3DERR_INVALIDCALL);
    // A default-pool texture does not lock; read it through a render target copy instead.
    IDirect3DSurface9* target = nullptr;
    device_->CreateRenderTarget(2, 2, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target,
                                nullptr);
    ASSERT_EQ(device_->StretchRect(level, nullptr, target, nullptr, D3DTEXF_NONE), D3D_OK);
    ASSERT_EQ(device_->GetRenderTargetData(target, readBack), D3D_OK);
    EXPECT_EQ(Pixel32(readBack, 1, 0), 0x80402010u);
    EXPECT_EQ(Pixel32(readBack, 0, 1), 0x80402010u);
    // Every object created in this test is released here so TearDown's live count matches the
    // baseline.
    for (IUnknown* object :
         std::initializer_list<IUnknown*>{target, source, readBack, level, texture, staging}) {
        object->Release();
    }
}

// A 6 x 2 YUV picture in three 2 x 2 chroma blocks: grey with four lumas (black, near white,
// mid grey, black), a green and a red block. Expected RGB worked out with the studio-range
// rule: channel = (19070 (y - 16) + chroma terms) / 16384, truncated, clamped.
constexpr BYTE kYuvLuma[2][6] = {{16, 235, 145, 145, 81, 81}, {126, 16, 145, 145, 81, 81}};
// U and V are given per 2-pixel block, indexed by x / 2. Worked case: luma 235 in the grey block
// gives 19070 × 219 / 16384 = 254.9, truncated to 0xFE; luma 126 gives 19070 × 110 / 16384 =
// 128.03, which is 0x80.
constexpr BYTE kYuvU[3] = {128, 54, 90};
constexpr BYTE kYuvV[3] = {128, 34, 240};
constexpr DWORD kYuvRgb[2][6] = {
    {0xFF000000, 0xFFFEFEFE, 0xFF00FF00, 0xFF00FF00, 0xFFFE0000, 0xFFFE0000},
    {0xFF808080, 0xFF000000, 0xFF00FF00, 0xFF00FF00, 0xFFFE0000, 0xFFFE0000}};

// Writes the picture into a locked YUV surface by the format's layout.
void WriteYuvPicture(D3DFORMAT format, BYTE* bits, int pitch) {
    // Walks the picture in horizontal pairs, since each pair shares one U and one V sample in
    // every format here.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; x += 2) {
            const BYTE y0 = kYuvLuma[y][x], y1 = kYuvLuma[y][x + 1];
            const BYTE u = kYuvU[x / 2], v = kYuvV[x / 2];
            BYTE* row = bits + y * pitch;
            if (format == D3DFMT_YV12) {
                row[x] = y0;
                row[x + 1] = y1;
                // For YV12 the two luma rows come first, then one V row and one U row at half
                // pitch (chroma is halved both ways, so 2 luma rows need 1 chroma row). Both
                // passes of y write the same chroma values.
                BYTE* vPlane = bits + pitch * 2;  // luma rows, then V, then U at half pitch
                BYTE* uPlane = vPlane + (pitch / 2) * 1;
                vPlane[x / 2] = v;
                uPlane[x / 2] = u;
            } else {
                // Packed formats store a pair in 4 bytes, YUY2 as Y0 U Y1 V and UYVY as U Y0 V Y1,
                // at byte offset 2 × x.
                const BYTE yuy2[4] = {y0, u, y1, v}, uyvy[4] = {u, y0, v, y1};
                std::memcpy(row + x * 2, format == D3DFMT_YUY2 ? yuy2 : uyvy, 4);
            }
        }
}

class D3D9Yuv : public D3D9Fixture, public ::testing::WithParamInterface<D3DFORMAT> {};

// A video frame written into a YUV surface comes out as RGB on a render target.
TEST_P(D3D9Yuv, SurfaceConvertsOntoAnRgbTarget) {
    const D3DFORMAT format = GetParam();
    MakeDevice();
    EXPECT_EQ(
        d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_SURFACE, format),
        D3D_OK);
    IDirect3DSurface9* yuv = nullptr;
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(6, 2, format, D3DPOOL_DEFAULT, &yuv, nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(yuv->LockRect(&locked, nullptr, 0), D3D_OK);
    WriteYuvPicture(format, static_cast<BYTE*>(locked.pBits), locked.Pitch);
    yuv->UnlockRect();

    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* readBack = nullptr;
    ASSERT_EQ(device_->CreateRenderTarget(6, 2, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                          &target, nullptr),
              D3D_OK);
    device_->CreateOffscreenPlainSurface(6, 2, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &readBack,
                                         nullptr);
    // The stretch from YUV to RGB performs the conversion; the read-back then goes through system
    // memory because `Pixel32` needs a lockable surface.
    ASSERT_EQ(device_->StretchRect(yuv, nullptr, target, nullptr, D3DTEXF_NONE), D3D_OK);
    ASSERT_EQ(device_->GetRenderTargetData(target, readBack), D3D_OK);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(Pixel32(readBack, x, y), kYuvRgb[y][x]) << x << "," << y;
    // Half the picture stretched over the whole target: each source pixel covers two.
    RECT half{2, 0, 5, 1};
    ASSERT_EQ(device_->StretchRect(yuv, &half, target, nullptr, D3DTEXF_NONE), D3D_OK);
    ASSERT_EQ(device_->GetRenderTargetData(target, readBack), D3D_OK);
    EXPECT_EQ(Pixel32(readBack, 1, 1), 0xFF00FF00u);
    EXPECT_EQ(Pixel32(readBack, 4, 0), 0xFFFE0000u);

    // Lock rectangles split no chroma sample; a YUV surface is no fill target.
    RECT odd{1, 0, 3, 2};
    // A left edge of 1 would split the pair 0..1 that shares chroma; the even-edged {2,0,4,2} is
    // accepted.
    EXPECT_EQ(yuv->LockRect(&locked, &odd, 0), D3DERR_INVALIDCALL);
    RECT pair{2, 0, 4, 2};
    EXPECT_EQ(yuv->LockRect(&locked, &pair, 0), D3D_OK);
    yuv->UnlockRect();
    EXPECT_EQ(device_->ColorFill(yuv, nullptr, 0), D3DERR_INVALIDCALL);
    for (IUnknown* object : std::initializer_list<IUnknown*>{readBack, target, yuv})
        object->Release();
}

// YUV formats make off-screen plain surfaces of whole chroma samples, nothing else.
TEST_P(D3D9Yuv, OnlyPlainSurfacesOfWholeSamples) {
    const D3DFORMAT format = GetParam();
    MakeDevice();
    IDirect3DSurface9* surface = nullptr;
    // Width 5 splits a chroma pair for every format. Height 3 is refused only for YV12, whose
    // chroma rows each cover two luma rows; the packed formats share chroma only horizontally.
    EXPECT_EQ(
        device_->CreateOffscreenPlainSurface(5, 2, format, D3DPOOL_DEFAULT, &surface, nullptr),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(
        device_->CreateOffscreenPlainSurface(4, 3, format, D3DPOOL_DEFAULT, &surface, nullptr),
        format == D3DFMT_YV12 ? D3DERR_INVALIDCALL : D3D_OK);
    // Whatever creation succeeded is released, and the pointer is cleared so the later failure
    // check starts from null.
    if (surface) surface->Release();
    surface = nullptr;
    EXPECT_EQ(
        device_->CreateRenderTarget(4, 2, format, D3DMULTISAMPLE_NONE, 0, FALSE, &surface, nullptr),
        D3DERR_INVALIDCALL);
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device_->CreateTexture(4, 2, 1, 0, format, D3DPOOL_SYSTEMMEM, &texture, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(
        d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, format),
        D3DERR_NOTAVAILABLE);
    // A test can take the format away, as a display driver without it would.
    D3D9StandIn().refusedFormats = {format};
    EXPECT_EQ(
        device_->CreateOffscreenPlainSurface(4, 2, format, D3DPOOL_DEFAULT, &surface, nullptr),
        D3DERR_INVALIDCALL);
}

INSTANTIATE_TEST_SUITE_P(Formats, D3D9Yuv,
                         ::testing::Values(D3DFMT_YV12, D3DFMT_YUY2, D3DFMT_UYVY));

TEST_F(D3D9Loss, LostThenNotResetThenReset) {
    MakeDevice();
    IDirect3DTexture9* texture = nullptr;
    // A dynamic default-pool texture is lockable (see LockRules), which lets the test look at its
    // contents after the loss.
    device_->CreateTexture(2, 2, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                           nullptr);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
    LoseD3D9Devices();
    // After a loss the first check reports lost and the next reports not reset; Present keeps
    // reporting lost until Reset.
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<BYTE*>(locked.pBits)[0], kD3D9PoisonByte);
    texture->UnlockRect(0);

    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 32;
    p.BackBufferHeight = 16;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    p.Windowed = TRUE;
    // Reset is refused while any default-pool resource is alive, so the texture must be released
    // first.
    EXPECT_EQ(device_->Reset(&p), D3DERR_INVALIDCALL);  // a default-pool texture is alive
    texture->Release();
    ASSERT_EQ(device_->Reset(&p), D3D_OK);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The presented frame has the width from the new parameters, 32, not the 64 set by
    // `MakeDevice`.
    EXPECT_EQ(host_->LastFrame().width, 32);
}

TEST(DirectDraw, VerticalBlankOnTheVirtualClock) {
    // Not a fixture test, so it installs and restores its own host and checks the DirectDraw live
    // count itself.
    auto fresh = std::make_unique<host::HeadlessHost>();
    host::HeadlessHost* headless = fresh.get();
    auto previous = host::Install(std::move(fresh));
    headless->SetDesktop({1000, 1000, 32, 60});
    headless->SetRefreshPeriodNanoseconds(10000000);  // 100 Hz keeps the sums round

    IDirectDraw7* directDraw = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectDraw7, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectDraw7,
                               reinterpret_cast<void**>(&directDraw)),
              S_OK);
    DWORD line = 0;
    // Scan lines are refused until `Initialize` has run.
    EXPECT_EQ(directDraw->GetScanLine(&line), DDERR_NOTINITIALIZED);
    ASSERT_EQ(directDraw->Initialize(nullptr), DD_OK);
    // The first wait moves the virtual clock to a period boundary; the next one advances it by
    // exactly one period.
    ASSERT_EQ(directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
    EXPECT_EQ(headless->NowNanoseconds() % 10000000, 0u);
    const std::uint64_t start = headless->NowNanoseconds();
    directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    EXPECT_EQ(headless->NowNanoseconds() - start, 10000000u);
    // 1045 lines a period: the blank is the first 45, then line 0 of the picture.
    EXPECT_EQ(directDraw->GetScanLine(&line), DDERR_VERTICALBLANKINPROGRESS);
    // During the blank the reported line equals the desktop height, 1000.
    EXPECT_EQ(line, 1000u);
    headless->Advance(10000000ull * 545 / 1045);
    EXPECT_EQ(directDraw->GetScanLine(&line), DD_OK);
    EXPECT_EQ(line, 499u);  // the time is a hair below line 500 by integer division
    EXPECT_EQ(directDraw->Release(), 0u);
    // The DirectDraw object must be the last one alive before the previous host is reinstalled.
    EXPECT_EQ(DirectDrawLiveObjectCount(), 0);
    host::Install(std::move(previous));
}

}  // namespace
