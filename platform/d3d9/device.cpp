// The software device: creation and end, loss and reset, resource creation, stored state,
// and the copies between surfaces (Clear, ColorFill, StretchRect, UpdateSurface,
// UpdateTexture, GetRenderTargetData).
#include "platform/d3d9/device.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d9/pixel_format.h"
#include "platform/host/host.h"

namespace d3d9 {
namespace {

// The cast checks nothing: a null pointer stays null, which the callers' null checks rely on, and
// any other pointer is taken to be a Surface.
Surface* AsSurface(IDirect3DSurface9* surface) {
    return static_cast<Surface*>(surface);
}

// Returns null both for a missing texture and for any texture whose GetType is not a plain 2D
// texture, so callers answer cube and volume textures with D3DERR_INVALIDCALL. The downcast
// happens only after the type has been confirmed.
Texture* AsTexture(IDirect3DBaseTexture9* texture) {
    if (!texture || texture->GetType() != D3DRTYPE_TEXTURE) return nullptr;
    return static_cast<Texture*>(static_cast<IDirect3DTexture9*>(texture));
}

// Render states hold float values as their raw bit pattern in a DWORD slot, as with the fog values
// in SetDefaultState. memcpy moves the bits without the aliasing a pointer cast would need.
DWORD FloatBits(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Clips `a` in place even when the result is empty, so an empty `a` stays empty through any later
// intersection. Example: {0,0,100,100} with {50,80,200,90} becomes {50,80,100,90} and returns
// true; with {200,0,300,10} it becomes {200,0,100,10} and returns false.
bool IntersectRect(RECT* a, const RECT& b) {
    a->left = std::max(a->left, b.left);
    a->top = std::max(a->top, b.top);
    a->right = std::min(a->right, b.right);
    a->bottom = std::min(a->bottom, b.bottom);
    return a->left < a->right && a->top < a->bottom;
}

// Every pixel of the rectangle set to the `bytes`-byte pattern: the first row pixel by
// pixel, the others copied from it whole (every frame's clear goes through here).
void FillPattern(Surface* surface, const RECT& rect, const BYTE* pattern, int bytes) {
    // An empty rectangle returns before Row is touched. The rectangle is not checked against the
    // surface here, so callers must clip it first. Example: 3 pixels of a 2-byte format give
    // rowBytes 6, so the pattern is copied 3 times into the first row, and each later row is one
    // 6-byte memcpy of that row.
    if (rect.top >= rect.bottom || rect.left >= rect.right) return;
    const std::size_t rowBytes = static_cast<std::size_t>(rect.right - rect.left) * bytes;
    BYTE* first = surface->Row(static_cast<UINT>(rect.top)) + rect.left * bytes;
    for (std::size_t at = 0; at < rowBytes; at += static_cast<std::size_t>(bytes))
        std::memcpy(first + at, pattern, static_cast<std::size_t>(bytes));
    for (LONG y = rect.top + 1; y < rect.bottom; ++y)
        std::memcpy(surface->Row(static_cast<UINT>(y)) + rect.left * bytes, first, rowBytes);
}

void FillRect(Surface* surface, const RECT& rect, std::uint32_t argb) {
    // Four bytes is the largest pixel this buffer holds. EncodePixel writes argb in the surface's
    // format, and only the first FormatBytes bytes of the buffer are used as the pattern.
    BYTE pattern[4];
    EncodePixel(surface->Format(), argb, pattern);
    FillPattern(surface, rect, pattern, FormatBytes(surface->Format()));
}

// The depth value as the depth format stores it.
std::uint32_t DepthPattern(D3DFORMAT format, float z) {
    // The clamp makes z below 0 fill with 0 and z above 1 fill with the format's largest value.
    // Adding 0.5 before truncating rounds to nearest. Example: z = 0.5 gives 32768 for D16 and
    // 8388608 in the default 24-bit case.
    z = std::clamp(z, 0.0f, 1.0f);
    switch (format) {
        case D3DFMT_D16:
        case D3DFMT_D16_LOCKABLE:
            return static_cast<std::uint32_t>(z * 65535.0f + 0.5f);
        case D3DFMT_D32:
            // Done in double because a float product near 4294967295 rounds up to 2^32, which does
            // not fit a uint32.
            return static_cast<std::uint32_t>(static_cast<double>(z) * 4294967295.0 + 0.5);
        default:
            return static_cast<std::uint32_t>(z * 16777215.0f + 0.5f);
    }
}

void FillDepth(Surface* surface, const RECT& rect, float z) {
    // The fill pattern is the first FormatBytes bytes of `pattern` as it sits in memory, not a
    // separately encoded pixel.
    const std::uint32_t pattern = DepthPattern(surface->Format(), z);
    FillPattern(surface, rect, reinterpret_cast<const BYTE*>(&pattern),
                FormatBytes(surface->Format()));
}

// Copies a rectangle between surfaces of one format.
void CopyRect(const Surface* from, const RECT& rect, Surface* to, LONG x, LONG y) {
    // Both surfaces must share one format, since only the source's pixel size is used. The
    // rectangle must lie inside `from`, and a rectangle of the same size placed at (x, y) must lie
    // inside `to`; nothing here checks either. Example: a rect {2,1,6,3} copied to (10,20) in a
    // 4-byte format moves 2 rows of 16 bytes, into rows 20 and 21 starting at byte 40. memmove
    // keeps an overlapping copy correct.
    const int bytes = FormatBytes(from->Format());
    const std::size_t rowBytes = static_cast<std::size_t>(rect.right - rect.left) * bytes;
    for (LONG row = 0; row < rect.bottom - rect.top; ++row) {
        const BYTE* in = from->Bits() + static_cast<std::size_t>(rect.top + row) * from->Pitch() +
                         rect.left * bytes;
        BYTE* out = to->Row(static_cast<UINT>(y + row)) + x * bytes;
        std::memmove(out, in, rowBytes);
    }
}

// Pixel (x, y) of a YUV surface as 0xAARRGGBB, with the chroma of its pair (YV12: block).
std::uint32_t YuvPixel(const Surface* from, LONG x, LONG y) {
    // YV12 is read as three planes: a full-size luma plane of pitch × height bytes, then a V
    // plane, then a U plane. Each chroma plane has half the pitch and half the rows. Packed
    // formats hold two pixels in four bytes that share one U and one V.
    const std::size_t pitch = static_cast<std::size_t>(from->Pitch());
    const BYTE* bits = from->Bits();
    if (from->Format() == D3DFMT_YV12) {
        const std::size_t lumaBytes = pitch * from->Height();
        // One chroma sample covers a 2×2 block. Example: pixel (5,3) reads chroma index 1 ×
        // (pitch/2) + 2.
        const std::size_t chroma = static_cast<std::size_t>(y / 2) * (pitch / 2) + x / 2;
        const BYTE* vPlane = bits + lumaBytes;
        const BYTE* uPlane = vPlane + (pitch / 2) * (from->Height() / 2);
        return YuvToArgb(bits[static_cast<std::size_t>(y) * pitch + x], uPlane[chroma],
                         vPlane[chroma]);
    }
    // x & ~1 finds the start of the pixel's pair. Example: x = 5 gives byte 8 of the row. For YUY2
    // luma is then at byte 2 (Y1), U at 1 and V at 3. For the other layout luma is at 3, U at 0
    // and V at 2.
    const BYTE* pair = bits + static_cast<std::size_t>(y) * pitch + (x & ~1L) * 2;
    const bool lumaFirst = from->Format() == D3DFMT_YUY2;  // Y0 U Y1 V, else U Y0 V Y1
    const int luma = pair[(lumaFirst ? 0 : 1) + (x & 1) * 2];
    return lumaFirst ? YuvToArgb(luma, pair[1], pair[3]) : YuvToArgb(luma, pair[0], pair[2]);
}

// A pixel of the destination takes the source pixel under its centre; YUV sources are
// converted to the destination's RGB.
void StretchNearest(const Surface* from, const RECT& src, Surface* to, const RECT& dst) {
    // Each destination pixel is mapped to one source pixel by integer arithmetic, with no
    // filtering. Column indices are computed once, because every row uses the same ones.
    const LONG sw = src.right - src.left, sh = src.bottom - src.top;
    const LONG dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    const int inBytes = FormatBytes(from->Format()), outBytes = FormatBytes(to->Format());
    const bool sameFormat = from->Format() == to->Format();
    const bool yuv = IsYuvFormat(from->Format());
    std::vector<LONG> columns(static_cast<std::size_t>(dw));
    for (LONG x = 0; x < dw; ++x) {
        // Column x samples the source at the destination pixel's centre, (2x+1)/(2·dw) of the way
        // across, scaled by sw. The int64 product cannot overflow. Example: sw = 8 and dw = 4 pick
        // columns 1, 3, 5 and 7. sw = 4 and dw = 8 pick 0, 0, 1, 1, 2, 2, 3, 3.
        columns[static_cast<std::size_t>(x)] =
            src.left + static_cast<LONG>((static_cast<std::int64_t>(2 * x + 1) * sw) / (2 * dw));
    }
    for (LONG y = 0; y < dh; ++y) {
        const LONG sy =
            src.top + static_cast<LONG>((static_cast<std::int64_t>(2 * y + 1) * sh) / (2 * dh));
        const BYTE* in = from->Bits() + static_cast<std::size_t>(sy) * from->Pitch();
        BYTE* out = to->Row(static_cast<UINT>(dst.top + y)) + dst.left * outBytes;
        for (LONG x = 0; x < dw; ++x, out += outBytes) {
            const LONG sx = columns[static_cast<std::size_t>(x)];
            const BYTE* pixel = in + sx * inBytes;
            // YUV sources go through YuvPixel, which needs the whole surface, not just the pixel
            // pointer. Same-format pixels are copied byte for byte. Anything else is decoded to
            // ARGB and re-encoded in the destination's format.
            if (yuv) {
                EncodePixel(to->Format(), YuvPixel(from, sx, sy), out);
            } else if (sameFormat) {
                std::memcpy(out, pixel, static_cast<std::size_t>(outBytes));
            } else {
                EncodePixel(to->Format(), DecodePixel(from->Format(), pixel), out);
            }
        }
    }
}

// True only for default-pool surfaces marked as render targets. StretchRect, GetRenderTargetData
// and SetRenderTarget all demand this.
bool IsDefaultRenderTarget(const Surface* surface) {
    return surface->Pool() == D3DPOOL_DEFAULT && surface->IsRenderTarget();
}

}  // namespace

// ---- Creation, end, loss ------------------------------------------------------------------

Device::Device(Direct3D* direct3d, DWORD behaviourFlags, const D3DPRESENT_PARAMETERS& parameters,
               bool ex)
    : direct3d_(direct3d), behaviourFlags_(behaviourFlags), ex_(ex) {
    // The Direct3D object is held until the destructor releases it. MakeSwapChain must run before
    // SetDefaultState, which reads renderTarget_ for the viewport and scissor and depthStencil_
    // for D3DRS_ZENABLE.
    direct3d_->AddRef();
    RegisterDevice(this);
    MakeSwapChain(parameters);
    SetDefaultState();
}

Device::~Device() {
    host::RecordCall("IDirect3DDevice9 released");
    // Bindings are released before the swap chain is deleted, because Drop compares each surface
    // with the implicit swap chain's back buffer, and that chain must still exist.
    ReleaseBindings();
    delete swapChain_;
    // Every resource still registered is told that this device is going away. Each cast is tried
    // on its own, so a resource whose type matches more than one of them is detached once per
    // match.
    for (LiveObject* resource : resources_) {
        if (auto* texture = dynamic_cast<Texture*>(resource)) texture->DetachDevice();
        if (auto* surface = dynamic_cast<Surface*>(resource)) surface->DetachDevice();
        if (auto* volume = dynamic_cast<VolumeTexture*>(resource)) volume->DetachDevice();
        if (auto* buffer = dynamic_cast<VertexBuffer*>(resource)) buffer->DetachDevice();
        if (auto* buffer = dynamic_cast<IndexBuffer*>(resource)) buffer->DetachDevice();
        if (auto* opaque = dynamic_cast<VertexDeclaration*>(resource)) opaque->DetachDevice();
        if (auto* opaque = dynamic_cast<VertexShader*>(resource)) opaque->DetachDevice();
        if (auto* opaque = dynamic_cast<PixelShader*>(resource)) opaque->DetachDevice();
    }
    // Unregistering comes before dropping the Direct3D reference this device has held since
    // construction.
    UnregisterDevice(this);
    direct3d_->Release();
}

bool Device::MakeSwapChain(const D3DPRESENT_PARAMETERS& parameters) {
    swapChain_ = new SwapChain(this, parameters);
    renderTarget_ = swapChain_->BackBuffer();  // the implicit back buffer is not counted
    // The automatic depth surface takes the back buffer's size and becomes depthStencil_ directly.
    // SetDefaultState then turns depth testing on because of it.
    if (parameters.EnableAutoDepthStencil) {
        depthStencil_ = new Surface(this, nullptr, parameters.BackBufferWidth,
                                    parameters.BackBufferHeight, parameters.AutoDepthStencilFormat,
                                    D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, false);
    }
    // Every path returns true; Reset ignores the result.
    return true;
}

// Holds a reference on a bound surface unless it is the implicit back buffer, whose
// references count on this device.
namespace {
void Hold(Device* device, Surface* surface) {
    if (surface && surface != device->ImplicitSwapChain()->BackBuffer()) surface->AddRef();
}
void Drop(Device* device, Surface* surface) {
    if (surface && surface != device->ImplicitSwapChain()->BackBuffer()) surface->Release();
}
template <class T>
void Replace(T** slot, T* value) {
    // AddRef comes before Release so that storing the object already in the slot cannot drop its
    // count to zero and destroy it between the two calls. A null value just empties the slot.
    if (value) value->AddRef();
    if (*slot) (*slot)->Release();
    *slot = value;
}
}  // namespace

void Device::ReleaseBindings() {
    // Unbinds every texture slot, the declaration, both shaders, stream 0 and the index buffer,
    // each losing the device's reference. renderTarget_ is left null afterwards, so MakeSwapChain
    // must run again before anything reads it, as the destructor and Reset arrange.
    for (auto& texture : state_.textures)
        Replace<IDirect3DBaseTexture9>(&texture, nullptr);
    Replace<IDirect3DVertexDeclaration9>(&state_.declaration, nullptr);
    Replace<IDirect3DVertexShader9>(&state_.vertexShader, nullptr);
    Replace<IDirect3DPixelShader9>(&state_.pixelShader, nullptr);
    Replace<IDirect3DVertexBuffer9>(&state_.stream0, nullptr);
    Replace<IDirect3DIndexBuffer9>(&state_.indices, nullptr);
    // Drop skips the implicit back buffer, matching MakeSwapChain, which stored it without AddRef.
    Drop(this, renderTarget_);
    renderTarget_ = nullptr;
    Drop(this, depthStencil_);
    depthStencil_ = nullptr;
}

void Device::SetDefaultState() {
    DeviceState& s = state_;
    // Every render state starts at zero. Only the non-zero defaults are set below.
    s.renderStates.fill(0);
    auto& rs = s.renderStates;
    // Depends on whether an automatic or bound depth surface exists when this runs.
    rs[D3DRS_ZENABLE] = depthStencil_ ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // Fog end and fog density are float states, so they are stored as bits. The value is 1.0f.
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    // Only stage 0 modulates colour and selects the texture's alpha; every later stage starts
    // disabled. Each stage reads the texture coordinate set with its own index.
    for (DWORD stage = 0; stage < kD3DTextureStageCount; ++stage) {
        auto& ts = s.stages[stage];
        ts.fill(0);
        ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ts[D3DTSS_TEXCOORDINDEX] = stage;
        ts[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    // Each sampler starts wrapping on all three axes, with point filtering, no mip filtering and
    // an anisotropy of 1.
    for (auto& sampler : s.samplers) {
        sampler.fill(0);
        sampler[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        sampler[D3DSAMP_MAXANISOTROPY] = 1;
    }
    s.transforms.clear();
    s.material = {};
    s.lights.clear();
    s.lightEnabled.clear();
    s.fvf = 0;
    std::fill(s.vertexConstants.begin(), s.vertexConstants.end(), 0.0f);
    std::fill(s.pixelConstants.begin(), s.pixelConstants.end(), 0.0f);
    std::fill(s.vertexBools.begin(), s.vertexBools.end(), FALSE);
    // The viewport and scissor cover the whole current render target, so renderTarget_ must be set
    // before this runs.
    Surface* target = renderTarget_;
    s.viewport = {0, 0, target->Width(), target->Height(), 0.0f, 1.0f};
    s.scissor = {0, 0, static_cast<LONG>(target->Width()), static_cast<LONG>(target->Height())};
}

HRESULT Device::QueryInterface(REFIID iid, void** object) {
    // Both the plain and the Ex device IDs hand out this object as IDirect3DDevice9Ex.
    return QueryAs<IDirect3DDevice9Ex>(this, iid, object,
                                       {IID_IDirect3DDevice9, IID_IDirect3DDevice9Ex});
}

void Device::Register(LiveObject* resource) {
    // Buffers, declarations and shaders are registered by the Create methods in this file. The
    // destructor, Lose and Reset walk this list.
    resources_.push_back(resource);
}

void Device::Unregister(LiveObject* resource) {
    // A linear search that removes only the first match, so a resource registered twice stays
    // listed once. An unknown pointer is ignored.
    auto it = std::find(resources_.begin(), resources_.end(), resource);
    if (it != resources_.end()) resources_.erase(it);
}

// Loss throws away what video memory held: the back buffer and every default-pool resource
// read as poison until they are made again.
void Device::Lose() {
    // Clearing lossReported_ makes the next TestCooperativeLevel report D3DERR_DEVICELOST once
    // before it moves on to D3DERR_DEVICENOTRESET.
    lost_ = true;
    lossReported_ = false;
    // The back buffer is poisoned directly, whether or not resources_ lists it.
    swapChain_->BackBuffer()->Poison();
    for (LiveObject* resource : resources_) {
        // The texture cast is tried first, so only resources that are not textures are checked as
        // surfaces. Managed and system-memory resources keep their contents.
        if (auto* texture = dynamic_cast<Texture*>(resource)) {
            if (texture->Pool() == D3DPOOL_DEFAULT) texture->Poison();
        } else if (auto* surface = dynamic_cast<Surface*>(resource)) {
            if (surface->Pool() == D3DPOOL_DEFAULT) surface->Poison();
        }
    }
    Trace("device lost");
}

HRESULT Device::TestCooperativeLevel() {
    // After Lose, the first call returns D3DERR_DEVICELOST and every later call returns
    // D3DERR_DEVICENOTRESET, until Reset clears lost_.
    if (!lost_) return D3D_OK;
    if (!lossReported_) {
        lossReported_ = true;
        return D3DERR_DEVICELOST;
    }
    return D3DERR_DEVICENOTRESET;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* parameters) {
    Trace("Reset");
    // The arguments are checked before the resource scan, so a bad parameter block fails without
    // looking at any resource.
    if (!parameters || !IsColourFormat(parameters->BackBufferFormat) ||
        parameters->BackBufferWidth == 0 || parameters->BackBufferHeight == 0) {
        return D3DERR_INVALIDCALL;
    }
    // Every default-pool resource must be gone before a reset, as on the platform.
    for (LiveObject* resource : resources_) {
        auto* texture = dynamic_cast<Texture*>(resource);
        auto* surface = dynamic_cast<Surface*>(resource);
        // The bound depth surface is the one default-pool surface allowed to survive, since
        // ReleaseBindings drops the device's hold on it just below.
        if ((texture && texture->Pool() == D3DPOOL_DEFAULT) ||
            (surface && surface->Pool() == D3DPOOL_DEFAULT && surface != depthStencil_)) {
            Trace("Reset refused: default-pool resource alive");
            return D3DERR_INVALIDCALL;
        }
    }
    // The order matters. Bindings are released while the old swap chain exists, because Drop
    // compares against its back buffer. The new chain must exist before SetDefaultState reads the
    // render target.
    ReleaseBindings();
    delete swapChain_;
    swapChain_ = nullptr;
    MakeSwapChain(*parameters);
    SetDefaultState();
    // A successful Reset ends any loss, and any scene left open by BeginScene, so the next
    // BeginScene succeeds.
    lost_ = false;
    lossReported_ = false;
    inScene_ = false;
    return D3D_OK;
}

HRESULT Device::ResetEx(D3DPRESENT_PARAMETERS* parameters, D3DDISPLAYMODEEX*) {
    // The display mode argument is ignored.
    return Reset(parameters);
}

HRESULT Device::GetDirect3D(IDirect3D9** direct3d) {
    if (!direct3d) return D3DERR_INVALIDCALL;
    // The caller receives its own reference and must release it.
    direct3d_->AddRef();
    *direct3d = direct3d_;
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = CurrentCaps();
    return D3D_OK;
}

HRESULT Device::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
    if (swapChain != 0) return D3DERR_INVALIDCALL;
    // Only swap chain 0, the implicit one, exists.
    return swapChain_->GetDisplayMode(mode);
}

HRESULT Device::GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) {
    if (!swapChain || index != 0) return D3DERR_INVALIDCALL;
    // The caller owns the added reference.
    swapChain_->AddRef();
    *swapChain = swapChain_;
    return D3D_OK;
}

HRESULT Device::Present(const RECT* sourceRect, const RECT* destRect, HWND window,
                        const RGNDATA* dirty) {
    // Always presents through the implicit swap chain with presentation flags 0.
    return swapChain_->Present(sourceRect, destRect, window, dirty, 0);
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                              IDirect3DSurface9** backBuffer) {
    if (swapChain != 0) return D3DERR_INVALIDCALL;
    return swapChain_->GetBackBuffer(index, type, backBuffer);
}

HRESULT Device::SetDialogBoxMode(BOOL enable) {
    // Disabling always succeeds. Enabling succeeds only when the back buffer was created lockable.
    // Nothing is stored either way.
    Trace("SetDialogBoxMode %d", enable);
    // Dialogs need a lockable back buffer, as on the platform.
    if (enable && !(swapChain_->Parameters().Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER)) {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT Device::SetMaximumFrameLatency(UINT maxLatency) {
    Trace("SetMaximumFrameLatency %u", maxLatency);
    // 0 selects the default of 3, so 0 stores 3 and 5 stores 5. Anything above 16 is refused and
    // leaves the stored value unchanged.
    if (maxLatency > 16) return D3DERR_INVALIDCALL;
    frameLatency_ = maxLatency == 0 ? 3 : maxLatency;
    return D3D_OK;
}

HRESULT Device::GetMaximumFrameLatency(UINT* maxLatency) {
    if (!maxLatency) return D3DERR_INVALIDCALL;
    *maxLatency = frameLatency_;
    return D3D_OK;
}

// ---- Resource creation --------------------------------------------------------------------

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture9** out, HANDLE* shared) {
    // *out is cleared before any check, so every failing path below leaves the caller holding
    // null.
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    Trace("CreateTexture %u %u %u %lu %lu %lu", width, height, levels,
          static_cast<unsigned long>(usage), static_cast<unsigned long>(format),
          static_cast<unsigned long>(pool));
    // Size limits and the power-of-two rule come from the capabilities this device currently
    // reports. Shared handles are always refused.
    const D3DCAPS9 caps = CurrentCaps();
    if (width == 0 || height == 0 || width > caps.MaxTextureWidth ||
        height > caps.MaxTextureHeight || shared ||
        !FormatSupported(usage, D3DRTYPE_TEXTURE, format)) {
        return D3DERR_INVALIDCALL;
    }
    // n & (n−1) is non-zero exactly when n is not a power of two. Example: 6 & 5 = 4 is refused, 8
    // & 7 = 0 passes.
    if ((caps.TextureCaps & D3DPTEXTURECAPS_POW2) &&
        ((width & (width - 1)) || (height & (height - 1)))) {
        return D3DERR_INVALIDCALL;
    }
    // Render targets and dynamic textures live in the default pool only.
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT) {
        return D3DERR_INVALIDCALL;
    }
    // A dynamic texture is refused only in the managed pool, so it may be created in the default
    // or system-memory pool.
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    // Checked only after every argument check, so bad arguments report D3DERR_INVALIDCALL rather
    // than out of memory.
    if (ResourceCreationRefused("IDirect3DDevice9::CreateTexture")) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = new Texture(this, width, height, levels, usage, format, pool);
    return D3D_OK;
}

HRESULT Device::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                    D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** out,
                                    HANDLE* shared) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    Trace("CreateVolumeTexture %u %u %u", width, height, depth);
    // Each axis is capped at 1024 here, not by the capabilities. Volume render targets are
    // refused. Pool and level count pass through unchecked.
    if (width == 0 || height == 0 || depth == 0 || width > 1024 || height > 1024 || depth > 1024 ||
        shared || !FormatSupported(usage, D3DRTYPE_VOLUMETEXTURE, format) ||
        (usage & D3DUSAGE_RENDERTARGET)) {
        return D3DERR_INVALIDCALL;
    }
    if (ResourceCreationRefused("IDirect3DDevice9::CreateVolumeTexture")) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = new VolumeTexture(this, width, height, depth, levels, usage, format, pool);
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer9** out, HANDLE* shared) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    Trace("CreateVertexBuffer %u", length);
    // The length cap is 64 MiB (64 << 20 = 67108864 bytes). A zero length is refused.
    if (length == 0 || length > (64u << 20) || shared) return D3DERR_INVALIDCALL;
    if (ResourceCreationRefused("IDirect3DDevice9::CreateVertexBuffer")) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    // Vertex buffers carry D3DFMT_UNKNOWN as their format; the FVF is kept in the descriptor as
    // given.
    D3DVERTEXBUFFER_DESC desc{D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf};
    auto* buffer = new VertexBuffer(this, desc);
    Register(buffer);
    *out = buffer;
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** out, HANDLE* shared) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    Trace("CreateIndexBuffer %u", length);
    // Only 16-bit and 32-bit index formats are accepted, up to the same 64 MiB cap as vertex
    // buffers.
    if (length == 0 || length > (64u << 20) || shared ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) {
        return D3DERR_INVALIDCALL;
    }
    if (ResourceCreationRefused("IDirect3DDevice9::CreateIndexBuffer")) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    D3DINDEXBUFFER_DESC desc{format, D3DRTYPE_INDEXBUFFER, usage, pool, length};
    auto* buffer = new IndexBuffer(this, desc);
    Register(buffer);
    *out = buffer;
    return D3D_OK;
}

HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                   D3DMULTISAMPLE_TYPE samples, DWORD, BOOL lockable,
                                   IDirect3DSurface9** out, HANDLE* shared) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    Trace("CreateRenderTarget %u %u %lu %d", width, height, static_cast<unsigned long>(format),
          lockable);
    // Multisampling is refused and the quality argument is ignored. The surface always lands in
    // the default pool, with usage D3DUSAGE_RENDERTARGET.
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || shared ||
        samples != D3DMULTISAMPLE_NONE ||
        !FormatSupported(D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, format)) {
        return D3DERR_INVALIDCALL;
    }
    if (ResourceCreationRefused("IDirect3DDevice9::CreateRenderTarget")) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = new Surface(this, nullptr, width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET,
                       lockable != FALSE);
    return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                          D3DMULTISAMPLE_TYPE samples, DWORD, BOOL discard,
                                          IDirect3DSurface9** out, HANDLE* shared) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    Trace("CreateDepthStencilSurface %u %u %lu %d", width, height,
          static_cast<unsigned long>(format), discard);
    // The discard flag is only traced. The surface is lockable only in the D16_LOCKABLE format.
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || shared ||
        samples != D3DMULTISAMPLE_NONE ||
        !FormatSupported(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, format)) {
        return D3DERR_INVALIDCALL;
    }
    if (ResourceCreationRefused("IDirect3DDevice9::CreateDepthStencilSurface")) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = new Surface(this, nullptr, width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL,
                       format == D3DFMT_D16_LOCKABLE);
    return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** out, HANDLE* shared) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    Trace("CreateOffscreenPlainSurface %u %u %lu %lu", width, height,
          static_cast<unsigned long>(format), static_cast<unsigned long>(pool));
    // The managed pool is refused. A YUV format must also pass YuvSizeFits for this width and
    // height. The plain surface is always created lockable, with no usage bits.
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || shared ||
        pool == D3DPOOL_MANAGED || !FormatSupported(0, D3DRTYPE_SURFACE, format) ||
        (IsYuvFormat(format) && !YuvSizeFits(format, width, height))) {
        return D3DERR_INVALIDCALL;
    }
    if (ResourceCreationRefused("IDirect3DDevice9::CreateOffscreenPlainSurface")) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = new Surface(this, nullptr, width, height, format, pool, 0, true);
    return D3D_OK;
}

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                        IDirect3DVertexDeclaration9** out) {
    // A null element array is refused before *out is cleared, so the caller's pointer is then left
    // as it was.
    if (!out || !elements) return D3DERR_INVALIDCALL;
    *out = nullptr;
    std::vector<BYTE> data;
    // The scan covers at most 65 elements, the end element included, so the end marker must appear
    // among them. Every element up to and including the end element is copied into the
    // declaration's bytes.
    for (int i = 0; i < 65; ++i) {
        const BYTE* bytes = reinterpret_cast<const BYTE*>(&elements[i]);
        data.insert(data.end(), bytes, bytes + sizeof(D3DVERTEXELEMENT9));
        if (elements[i].Stream == 0xFF) {
            auto* declaration = new VertexDeclaration(this, std::move(data));
            Register(declaration);
            *out = declaration;
            return D3D_OK;
        }
    }
    return D3DERR_INVALIDCALL;  // no end element within the platform's limit
}

namespace {
// Shader code: the version token, then tokens up to the end token. Versions above what the
// capabilities report are refused.
bool ReadShader(const DWORD* function, DWORD kind, DWORD supported, std::vector<BYTE>* out) {
    // The high 16 bits of the version token must equal `kind`, which each Create…Shader method
    // passes in.
    if (!function || (function[0] & 0xFFFF0000u) != kind) return false;
    // The low 16 bits are compared against the capability value. Example: capabilities with a low
    // half of 0x0200 refuse a token whose low half is 0x0300. A capability of 0 refuses every
    // shader.
    if ((function[0] & 0xFFFF) > (supported & 0xFFFF) || (supported & 0xFFFF) == 0) return false;
    // The search stops after 65535 tokens. Code with no end token within that range is refused.
    for (std::size_t i = 1; i < 65536; ++i) {
        if (function[i] == 0x0000FFFFu) {
            const BYTE* bytes = reinterpret_cast<const BYTE*>(function);
            // The copy keeps the end token. Example: an end token at index 5 gives 6 DWORDs, or 24
            // bytes.
            out->assign(bytes, bytes + (i + 1) * sizeof(DWORD));
            return true;
        }
    }
    return false;
}
}  // namespace

HRESULT Device::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    std::vector<BYTE> code;
    // The vertex-shader version tag is checked against the vertex-shader version the current
    // capabilities report.
    if (!ReadShader(function, 0xFFFE0000u, CurrentCaps().VertexShaderVersion, &code)) {
        return D3DERR_INVALIDCALL;
    }
    auto* shader = new VertexShader(this, std::move(code));
    Register(shader);
    *out = shader;
    return D3D_OK;
}

HRESULT Device::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    std::vector<BYTE> code;
    if (!ReadShader(function, 0xFFFF0000u, CurrentCaps().PixelShaderVersion, &code)) {
        return D3DERR_INVALIDCALL;
    }
    auto* shader = new PixelShader(this, std::move(code));
    Register(shader);
    *out = shader;
    return D3D_OK;
}

// ---- Copies between surfaces --------------------------------------------------------------

HRESULT Device::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                              IDirect3DSurface9* destination, const POINT* destPoint) {
    Trace("UpdateSurface");
    // Only system memory to default pool is allowed, between distinct unlocked surfaces of one
    // format. Depth and YUV destinations are refused. The source rectangle must resolve inside the
    // source surface.
    Surface* from = AsSurface(source);
    Surface* to = AsSurface(destination);
    RECT src;
    if (!from || !to || from == to || from->Pool() != D3DPOOL_SYSTEMMEM ||
        to->Pool() != D3DPOOL_DEFAULT || from->Format() != to->Format() || from->Locked() ||
        to->Locked() || IsDepthFormat(to->Format()) || IsYuvFormat(to->Format()) ||
        !ResolveRect(sourceRect, from->Width(), from->Height(), &src)) {
        return D3DERR_INVALIDCALL;
    }
    // A null point places the copy at the destination's origin. Example: a 10×4 source rectangle
    // at point (5,6) covers {5,6,15,10}.
    const LONG x = destPoint ? destPoint->x : 0, y = destPoint ? destPoint->y : 0;
    RECT dst{x, y, x + (src.right - src.left), y + (src.bottom - src.top)};
    RECT checked;
    // Only whether the placed rectangle resolves inside the destination matters; `checked` itself
    // is not used.
    if (!ResolveRect(&dst, to->Width(), to->Height(), &checked)) return D3DERR_INVALIDCALL;
    // CopyRect is safe to call here because the format match and both rectangle checks have
    // passed.
    CopyRect(from, src, to, x, y);
    return D3D_OK;
}

namespace {
// A system-memory volume texture into a default-pool one of the same size, format and level
// count, level by level.
HRESULT UpdateVolumeTexture(VolumeTexture* from, VolumeTexture* to) {
    // Every level is validated before any is written, so a mismatch or lock anywhere leaves the
    // destination untouched.
    if (from->Pool() != D3DPOOL_SYSTEMMEM || to->Pool() != D3DPOOL_DEFAULT ||
        from->GetLevelCount() != to->GetLevelCount()) {
        return D3DERR_INVALIDCALL;
    }
    for (UINT level = 0; level < to->GetLevelCount(); ++level) {
        VolumeTexture::Level* in = from->LevelAt(level);
        VolumeTexture::Level* out = to->LevelAt(level);
        if (in->locked || out->locked || in->desc.Width != out->desc.Width ||
            in->desc.Height != out->desc.Height || in->desc.Depth != out->desc.Depth ||
            in->desc.Format != out->desc.Format) {
            return D3DERR_INVALIDCALL;
        }
    }
    // Each destination level's bits are assigned from the matching source level.
    for (UINT level = 0; level < to->GetLevelCount(); ++level)
        to->LevelAt(level)->bits = from->LevelAt(level)->bits;
    return D3D_OK;
}
}  // namespace

HRESULT Device::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) {
    Trace("UpdateTexture");
    // Volume textures are handled only when both sides are volumes. A volume paired with any other
    // type is refused.
    auto* fromVolume = dynamic_cast<VolumeTexture*>(source);
    auto* toVolume = dynamic_cast<VolumeTexture*>(destination);
    if (fromVolume || toVolume) {
        return fromVolume && toVolume ? UpdateVolumeTexture(fromVolume, toVolume)
                                      : D3DERR_INVALIDCALL;
    }
    // AsTexture turns cube textures and other non-2D types into null, so they fail the check
    // below.
    Texture* from = AsTexture(source);
    Texture* to = AsTexture(destination);
    if (!from || !to || from->Pool() != D3DPOOL_SYSTEMMEM || to->Pool() != D3DPOOL_DEFAULT) {
        return D3DERR_INVALIDCALL;
    }
    // The source level whose size is the destination's top level is copied first.
    Surface* top = to->Level(0);
    // Finds the first source level matching the destination's top size. Example: a source chain
    // 256, 128, 64, 32 with a 128-wide destination top gives first = 1.
    UINT first = 0;
    while (first < from->GetLevelCount() && (from->Level(first)->Width() != top->Width() ||
                                             from->Level(first)->Height() != top->Height())) {
        ++first;
    }
    // With no matching level, first equals the source's level count and this check fails.
    // Otherwise the destination's levels must all fit in the source chain after `first`. Example:
    // first = 1, 4 source levels and 3 destination levels fit. Only the top levels' formats are
    // compared.
    if (first + to->GetLevelCount() > from->GetLevelCount() ||
        from->Level(0)->Format() != top->Format()) {
        return D3DERR_INVALIDCALL;
    }
    for (UINT level = 0; level < to->GetLevelCount(); ++level) {
        Surface* in = from->Level(first + level);
        Surface* out = to->Level(level);
        if (in->Locked() || out->Locked()) return D3DERR_INVALIDCALL;
        RECT whole{0, 0, static_cast<LONG>(in->Width()), static_cast<LONG>(in->Height())};
        CopyRect(in, whole, out, 0, 0);
    }
    return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                    IDirect3DSurface9* destination) {
    Trace("GetRenderTargetData");
    Surface* from = AsSurface(renderTarget);
    Surface* to = AsSurface(destination);
    // The source must be a default-pool render target and the destination system memory. Width,
    // height and format must match exactly, and the destination must be unlocked.
    if (!from || !to || !IsDefaultRenderTarget(from) || to->Pool() != D3DPOOL_SYSTEMMEM ||
        from->Width() != to->Width() || from->Height() != to->Height() ||
        from->Format() != to->Format() || to->Locked()) {
        return D3DERR_INVALIDCALL;
    }
    // A lost device fails with D3DERR_DEVICELOST, but only after the arguments have passed, so a
    // bad call still reports D3DERR_INVALIDCALL.
    if (lost_) return D3DERR_DEVICELOST;
    RECT whole{0, 0, static_cast<LONG>(from->Width()), static_cast<LONG>(from->Height())};
    CopyRect(from, whole, to, 0, 0);
    return D3D_OK;
}

HRESULT Device::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                            IDirect3DSurface9* destination, const RECT* destRect,
                            D3DTEXTUREFILTERTYPE filter) {
    Trace("StretchRect %lu", static_cast<unsigned long>(filter));
    Surface* from = AsSurface(source);
    Surface* to = AsSurface(destination);
    RECT src, dst;
    // The source may be any unlocked default-pool surface that is not a depth surface, YUV
    // included. The destination must be a default render target. Both rectangles must resolve
    // inside their surfaces.
    if (!from || !to || from == to || from->Pool() != D3DPOOL_DEFAULT ||
        !IsDefaultRenderTarget(to) || IsDepthFormat(from->Format()) || from->Locked() ||
        to->Locked() || filter > D3DTEXF_LINEAR ||
        !ResolveRect(sourceRect, from->Width(), from->Height(), &src) ||
        !ResolveRect(destRect, to->Width(), to->Height(), &dst)) {
        return D3DERR_INVALIDCALL;
    }
    // While the device is lost the call reports success without touching either surface.
    if (lost_) return D3D_OK;
    // Every accepted filter value takes the nearest-sample path.
    StretchNearest(from, src, to, dst);
    return D3D_OK;
}

HRESULT Device::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
    Trace("ColorFill %08lx", static_cast<unsigned long>(color));
    Surface* target = AsSurface(surface);
    RECT area;
    // Only unlocked default-pool colour surfaces can be filled; depth and YUV formats are refused.
    if (!target || target->Pool() != D3DPOOL_DEFAULT || IsDepthFormat(target->Format()) ||
        IsYuvFormat(target->Format()) || target->Locked() ||
        !ResolveRect(rect, target->Width(), target->Height(), &area)) {
        return D3DERR_INVALIDCALL;
    }
    // As with StretchRect, a lost device reports success and writes nothing.
    if (lost_) return D3D_OK;
    FillRect(target, area, color);
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD) {
    Trace("Clear %lu %lu %08lx", static_cast<unsigned long>(count),
          static_cast<unsigned long>(flags), static_cast<unsigned long>(color));
    // Stencil and depth clears both need a bound depth surface. Unknown flag bits are refused. A
    // non-zero count with a null array is refused.
    if ((count > 0 && !rects) ||
        (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) ||
        ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil_)) {
        return D3DERR_INVALIDCALL;
    }
    // Validation still runs while lost, but nothing is written.
    if (lost_) return D3D_OK;
    // The cleared area starts as the viewport. Example: viewport {0,0,640,480} with a rectangle
    // {600,400,700,500} clears {600,400,640,480}.
    RECT bounds{static_cast<LONG>(state_.viewport.X), static_cast<LONG>(state_.viewport.Y),
                static_cast<LONG>(state_.viewport.X + state_.viewport.Width),
                static_cast<LONG>(state_.viewport.Y + state_.viewport.Height)};
    // When the scissor test is on, the area shrinks to the scissor. An empty result stays empty
    // through every later intersection, so nothing is filled.
    if (state_.renderStates[D3DRS_SCISSORTESTENABLE]) IntersectRect(&bounds, state_.scissor);
    // A count of 0 clears the whole bounds once. Otherwise each rectangle is cleared separately,
    // and those that miss the bounds are skipped.
    const DWORD pieces = count > 0 ? count : 1;
    for (DWORD i = 0; i < pieces; ++i) {
        RECT area = bounds;
        if (count > 0) {
            RECT piece{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2};
            if (!IntersectRect(&area, piece)) continue;
        }
        if (flags & D3DCLEAR_TARGET) {
            RECT inTarget = area;
            // The area is clipped to the render target and, below, to the depth surface
            // separately, since the two may differ in size and FillPattern does not clip.
            RECT whole{0, 0, static_cast<LONG>(renderTarget_->Width()),
                       static_cast<LONG>(renderTarget_->Height())};
            if (IntersectRect(&inTarget, whole)) FillRect(renderTarget_, inTarget, color);
        }
        if (flags & D3DCLEAR_ZBUFFER) {
            RECT inDepth = area;
            RECT whole{0, 0, static_cast<LONG>(depthStencil_->Width()),
                       static_cast<LONG>(depthStencil_->Height())};
            if (IntersectRect(&inDepth, whole)) FillDepth(depthStencil_, inDepth, z);
        }
    }
    return D3D_OK;
}

// ---- Targets and scenes -------------------------------------------------------------------

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    // Only slot 0 exists, and it cannot be emptied. Passing null is refused.
    Surface* target = AsSurface(surface);
    Trace("SetRenderTarget %lu #%u", static_cast<unsigned long>(index),
          target ? target->Serial() : 0u);
    if (index != 0 || !target || !IsDefaultRenderTarget(target)) return D3DERR_INVALIDCALL;
    // Hold comes before Drop so that rebinding the current target cannot release its last
    // reference first.
    Hold(this, target);
    Drop(this, renderTarget_);
    renderTarget_ = target;
    // A new target resets the viewport and the scissor rectangle to its whole size.
    state_.viewport = {0, 0, target->Width(), target->Height(), 0.0f, 1.0f};
    state_.scissor = {0, 0, static_cast<LONG>(target->Width()),
                      static_cast<LONG>(target->Height())};
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    // The caller receives an added reference.
    if (!surface || index != 0) return D3DERR_INVALIDCALL;
    renderTarget_->AddRef();
    *surface = renderTarget_;
    return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    Surface* depth = AsSurface(surface);
    Trace("SetDepthStencilSurface #%u", depth ? depth->Serial() : 0u);
    // Null is accepted and unbinds the depth surface. Clear then refuses depth and stencil flags.
    if (depth && !IsDepthFormat(depth->Format())) return D3DERR_INVALIDCALL;
    Hold(this, depth);
    Drop(this, depthStencil_);
    depthStencil_ = depth;
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = depthStencil_;
    // *surface is written before the check, so with no depth surface the caller gets null together
    // with D3DERR_NOTFOUND.
    if (!depthStencil_) return D3DERR_NOTFOUND;
    depthStencil_->AddRef();
    return D3D_OK;
}

HRESULT Device::BeginScene() {
    Trace("BeginScene");
    // Scenes do not nest: a second BeginScene fails until EndScene, or Reset, ends the first.
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    Trace("EndScene");
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

// ---- Stored state -------------------------------------------------------------------------

namespace {
bool KnownTransform(D3DTRANSFORMSTATETYPE state) {
    // Only world, view, projection and the eight texture transforms are accepted by SetTransform
    // and GetTransform.
    return state == D3DTS_VIEW || state == D3DTS_PROJECTION || state == D3DTS_WORLD ||
           (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7);
}
D3DMATRIX Identity() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}
}  // namespace

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    Trace("SetTransform %lu", static_cast<unsigned long>(state));
    if (!matrix || !KnownTransform(state)) return D3DERR_INVALIDCALL;
    // Transforms live in a map keyed by state, so only those actually set are stored.
    state_.transforms[state] = *matrix;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (!matrix || !KnownTransform(state)) return D3DERR_INVALIDCALL;
    // A transform never set reads back as the identity.
    auto it = state_.transforms.find(state);
    *matrix = it != state_.transforms.end() ? it->second : Identity();
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    Trace("SetViewport %lu %lu %lu %lu", static_cast<unsigned long>(viewport->X),
          static_cast<unsigned long>(viewport->Y), static_cast<unsigned long>(viewport->Width),
          static_cast<unsigned long>(viewport->Height));
    // The viewport must lie inside the render target.
    const std::uint64_t right = std::uint64_t{viewport->X} + viewport->Width;
    // The sums are taken in 64 bits so they cannot wrap. Example: X = 0xFFFFFFFF with Width 2
    // would wrap to 1 in 32 bits and pass the check. Depth range values are not checked.
    const std::uint64_t bottom = std::uint64_t{viewport->Y} + viewport->Height;
    if (viewport->Width == 0 || viewport->Height == 0 || right > renderTarget_->Width() ||
        bottom > renderTarget_->Height()) {
        return D3DERR_INVALIDCALL;
    }
    state_.viewport = *viewport;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = state_.viewport;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* material) {
    Trace("SetMaterial");
    if (!material) return D3DERR_INVALIDCALL;
    state_.material = *material;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    *material = state_.material;
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* light) {
    Trace("SetLight %lu", static_cast<unsigned long>(index));
    // Only point, spot and directional types are accepted. Any index may be used.
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL) {
        return D3DERR_INVALIDCALL;
    }
    state_.lights[index] = *light;
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9* light) {
    auto it = state_.lights.find(index);
    // An index never set by SetLight or LightEnable is refused.
    if (!light || it == state_.lights.end()) return D3DERR_INVALIDCALL;
    *light = it->second;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
    Trace("LightEnable %lu %d", static_cast<unsigned long>(index), enable);
    // Enabling a light never set gives it the platform's default directional light.
    if (state_.lights.find(index) == state_.lights.end()) {
        // The default is a white directional light shining along +z; every other field is zero. A
        // light set earlier keeps its values.
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        light.Direction = {0.0f, 0.0f, 1.0f};
        state_.lights[index] = light;
    }
    state_.lightEnabled[index] = enable ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
    auto it = state_.lights.find(index);
    if (!enable || it == state_.lights.end()) return D3DERR_INVALIDCALL;
    *enable = state_.lightEnabled[index];
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    Trace("SetRenderState %lu %lu", static_cast<unsigned long>(state),
          static_cast<unsigned long>(value));
    // The state number is only bounds-checked. Any value is stored as given and read back
    // unchanged.
    if (state >= kD3DRenderStateCount) return D3DERR_INVALIDCALL;
    state_.renderStates[state] = value;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || state >= kD3DRenderStateCount) return D3DERR_INVALIDCALL;
    *value = state_.renderStates[state];
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    // The serial's cast is left out of every call made while the trace is off.
    if (Tracing())
        Trace("SetTexture %lu #%u", static_cast<unsigned long>(stage),
              texture ? dynamic_cast<LiveObject*>(texture)->Serial() : 0u);
    // Null is accepted and unbinds the stage; Replace handles references both ways.
    if (stage >= kD3DTextureStageCount) return D3DERR_INVALIDCALL;
    Replace(&state_.textures[stage], texture);
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
    if (!texture || stage >= kD3DTextureStageCount) return D3DERR_INVALIDCALL;
    *texture = state_.textures[stage];
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    Trace("SetTextureStageState %lu %lu %lu", static_cast<unsigned long>(stage),
          static_cast<unsigned long>(type), static_cast<unsigned long>(value));
    if (stage >= kD3DTextureStageCount || type >= kD3DTextureStageStateCount) {
        return D3DERR_INVALIDCALL;
    }
    state_.stages[stage][type] = value;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (!value || stage >= kD3DTextureStageCount || type >= kD3DTextureStageStateCount) {
        return D3DERR_INVALIDCALL;
    }
    *value = state_.stages[stage][type];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    Trace("SetSamplerState %lu %lu %lu", static_cast<unsigned long>(sampler),
          static_cast<unsigned long>(type), static_cast<unsigned long>(value));
    if (sampler >= kD3DSamplerCount || type >= kD3DSamplerStateCount) return D3DERR_INVALIDCALL;
    state_.samplers[sampler][type] = value;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    if (!value || sampler >= kD3DSamplerCount || type >= kD3DSamplerStateCount) {
        return D3DERR_INVALIDCALL;
    }
    *value = state_.samplers[sampler][type];
    return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT* rect) {
    if (!rect) return D3DERR_INVALIDCALL;
    Trace("SetScissorRect %ld %ld %ld %ld", static_cast<long>(rect->left),
          static_cast<long>(rect->top), static_cast<long>(rect->right),
          static_cast<long>(rect->bottom));
    // A rectangle with zero width or height is accepted; only inverted edges are refused.
    if (rect->left > rect->right || rect->top > rect->bottom) return D3DERR_INVALIDCALL;
    state_.scissor = *rect;
    return D3D_OK;
}

HRESULT Device::GetScissorRect(RECT* rect) {
    if (!rect) return D3DERR_INVALIDCALL;
    *rect = state_.scissor;
    return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    Trace("SetVertexDeclaration");
    // Null unbinds. The same Replace rules apply to both shaders and the buffers below.
    Replace(&state_.declaration, declaration);
    return D3D_OK;
}

HRESULT Device::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) {
    if (!declaration) return D3DERR_INVALIDCALL;
    *declaration = state_.declaration;
    if (*declaration) (*declaration)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf) {
    Trace("SetFVF %lx", static_cast<unsigned long>(fvf));
    state_.fvf = fvf;
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf) {
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = state_.fvf;
    return D3D_OK;
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader) {
    Trace("SetVertexShader %s", shader ? "set" : "null");
    Replace(&state_.vertexShader, shader);
    return D3D_OK;
}

HRESULT Device::GetVertexShader(IDirect3DVertexShader9** shader) {
    if (!shader) return D3DERR_INVALIDCALL;
    *shader = state_.vertexShader;
    if (*shader) (*shader)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader) {
    Trace("SetPixelShader %s", shader ? "set" : "null");
    Replace(&state_.pixelShader, shader);
    return D3D_OK;
}

HRESULT Device::GetPixelShader(IDirect3DPixelShader9** shader) {
    if (!shader) return D3DERR_INVALIDCALL;
    *shader = state_.pixelShader;
    if (*shader) (*shader)->AddRef();
    return D3D_OK;
}

namespace {
template <class T>
HRESULT StoreConstants(std::vector<T>& registers, UINT width, UINT first, const T* data,
                       UINT count) {
    // The bounds are checked without adding first and count, so large values cannot wrap. Example:
    // 1024 floats at width 4 give 256 registers; first = 250 with count = 10 fails because 10 > 6.
    // A count of 0 with valid data succeeds and copies nothing.
    if (!data || first > registers.size() / width || count > registers.size() / width - first) {
        return D3DERR_INVALIDCALL;
    }
    // Copies count × width values into place, starting at register `first`.
    std::copy(data, data + std::size_t{count} * width, registers.begin() + first * width);
    return D3D_OK;
}
template <class T>
HRESULT LoadConstants(const std::vector<T>& registers, UINT width, UINT first, T* data,
                      UINT count) {
    if (!data || first > registers.size() / width || count > registers.size() / width - first) {
        return D3DERR_INVALIDCALL;
    }
    std::copy(registers.begin() + first * width,
              registers.begin() + (first + std::size_t{count}) * width, data);
    return D3D_OK;
}
}  // namespace

HRESULT Device::SetVertexShaderConstantF(UINT first, const float* data, UINT count) {
    Trace("SetVertexShaderConstantF %u %u", first, count);
    // Float constants take 4 values per register; the boolean ones below take 1.
    return StoreConstants(state_.vertexConstants, 4, first, data, count);
}
HRESULT Device::GetVertexShaderConstantF(UINT first, float* data, UINT count) {
    return LoadConstants(state_.vertexConstants, 4, first, data, count);
}
HRESULT Device::SetVertexShaderConstantB(UINT first, const BOOL* data, UINT count) {
    Trace("SetVertexShaderConstantB %u %u", first, count);
    return StoreConstants(state_.vertexBools, 1, first, data, count);
}
HRESULT Device::GetVertexShaderConstantB(UINT first, BOOL* data, UINT count) {
    return LoadConstants(state_.vertexBools, 1, first, data, count);
}
HRESULT Device::SetPixelShaderConstantF(UINT first, const float* data, UINT count) {
    Trace("SetPixelShaderConstantF %u %u", first, count);
    return StoreConstants(state_.pixelConstants, 4, first, data, count);
}
HRESULT Device::GetPixelShaderConstantF(UINT first, float* data, UINT count) {
    return LoadConstants(state_.pixelConstants, 4, first, data, count);
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT, UINT) {
    // Only stream 0 is stored; the offset and stride are ignored.
    if (stream != 0) return D3DERR_INVALIDCALL;
    Replace(&state_.stream0, buffer);
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* buffer) {
    Replace(&state_.indices, buffer);
    return D3D_OK;
}

// ---- Drawing ------------------------------------------------------------------------------

namespace {
// Vertices a primitive count needs, 0 for a type that is not drawn.
UINT VerticesFor(D3DPRIMITIVETYPE type, UINT primitives) {
    // Strips and fans share vertices, so N primitives need N + 2 vertices. Example: a 2-triangle
    // strip needs 4 vertices and a 2-triangle list needs 6. Line strips need N + 1. Any unlisted
    // type returns 0, which the draw calls treat as refused.
    switch (type) {
        case D3DPT_TRIANGLELIST:
            return primitives * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            return primitives + 2;
        case D3DPT_POINTLIST:
            return primitives;
        case D3DPT_LINELIST:
            return primitives * 2;
        case D3DPT_LINESTRIP:
            return primitives + 1;
        default:
            return 0;
    }
}
}  // namespace

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                UINT stride) {
    Trace("DrawPrimitiveUP %lu %u", static_cast<unsigned long>(type), primitiveCount);
    // The cap of 0xFFFFF primitives keeps VerticesFor's products within range, at most 3145725
    // vertices for a triangle list.
    if (!vertices || stride == 0 || primitiveCount == 0 || primitiveCount > 0xFFFFF ||
        VerticesFor(type, primitiveCount) == 0) {
        return D3DERR_INVALIDCALL;
    }
    return DrawTriangles(type, primitiveCount, static_cast<const BYTE*>(vertices), stride, nullptr,
                         D3DFMT_UNKNOWN, VerticesFor(type, primitiveCount));
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT vertexCount,
                                       UINT primitiveCount, const void* indices,
                                       D3DFORMAT indexFormat, const void* vertices, UINT stride) {
    Trace("DrawIndexedPrimitiveUP %lu %u %u", static_cast<unsigned long>(type), vertexCount,
          primitiveCount);
    // With vertexCount above 0, the last test is true only when minVertexIndex + vertexCount
    // wraps. Example: minVertexIndex 0xFFFFFFFF with vertexCount 1 sums to 0 and is refused.
    if (!vertices || !indices || stride == 0 || primitiveCount == 0 || primitiveCount > 0xFFFFF ||
        VerticesFor(type, primitiveCount) == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) || vertexCount == 0 ||
        minVertexIndex >= vertexCount + minVertexIndex) {
        return D3DERR_INVALIDCALL;
    }
    // The vertex limit passed down is one past the highest vertex the indices may reference,
    // minVertexIndex + vertexCount.
    return DrawTriangles(type, primitiveCount, static_cast<const BYTE*>(vertices), stride, indices,
                         indexFormat, minVertexIndex + vertexCount);
}

}  // namespace d3d9
