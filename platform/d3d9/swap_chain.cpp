// The implicit swap chain: its back buffer, and Present, which scales the source rectangle
// into the destination with the nearest pixel, keeps the back buffer (copy swap effect),
// waits for the vertical blank at interval one and hands the frame to the host.
#include <algorithm>

#include "platform/d3d9/device.h"
#include "platform/d3d9/pixel_format.h"
#include "platform/host/host.h"
#include "platform/win32/window.h"

namespace d3d9 {

SwapChain::SwapChain(Device* device, const D3DPRESENT_PARAMETERS& parameters)
    : device_(device), parameters_(parameters) {
    const bool lockable = (parameters.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    backBuffer_ =
        new Surface(device, this, parameters.BackBufferWidth, parameters.BackBufferHeight,
                    parameters.BackBufferFormat, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, lockable);
}

SwapChain::~SwapChain() {
    delete backBuffer_;
}

HRESULT SwapChain::QueryInterface(REFIID iid, void** object) {
    return QueryAs<IDirect3DSwapChain9>(this, iid, object);
}

// The implicit swap chain lives as long as its device; its references count there.
ULONG SwapChain::AddRef() {
    return device_->AddRef();
}

ULONG SwapChain::Release() {
    return device_->Release();
}

HRESULT SwapChain::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type,
                                 IDirect3DSurface9** backBuffer) {
    if (!backBuffer || index != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
    backBuffer_->AddRef();
    *backBuffer = backBuffer_;
    return D3D_OK;
}

HRESULT SwapChain::GetDisplayMode(D3DDISPLAYMODE* mode) {
    if (!mode) return D3DERR_INVALIDCALL;
    *mode = DesktopDisplayMode();
    return D3D_OK;
}

HRESULT SwapChain::GetDevice(IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

HRESULT SwapChain::GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) {
    if (!parameters) return D3DERR_INVALIDCALL;
    *parameters = parameters_;
    return D3D_OK;
}

namespace {

// One presented row of a back buffer in the common formats, the format known to the
// compiler so that no pixel goes through the general decoder's choice of format.
template <D3DFORMAT kFormat>
void DecodeRow(const BYTE* in, const LONG* columns, LONG width, std::uint32_t* out) {
    constexpr int kBytes = kFormat == D3DFMT_R5G6B5 ? 2 : 4;
    for (LONG x = 0; x < width; ++x)
        out[x] = DecodePixel(kFormat, in + columns[x] * kBytes) & 0x00FFFFFFu;
}

}  // namespace

HRESULT SwapChain::Present(const RECT* sourceRect, const RECT* destRect, HWND window,
                           const RGNDATA*, DWORD) {
    Trace("Present");
    if (device_->Lost()) return D3DERR_DEVICELOST;
    RECT src;
    if (!ResolveRect(sourceRect, backBuffer_->Width(), backBuffer_->Height(), &src)) {
        return D3DERR_INVALIDCALL;
    }
    // Without a destination the frame fills the window's client area.
    RECT dst{0, 0, static_cast<LONG>(backBuffer_->Width()),
             static_cast<LONG>(backBuffer_->Height())};
    if (destRect) {
        dst = *destRect;
    } else {
        RECT client{};
        HWND target = window ? window : parameters_.hDeviceWindow;
        if (target && GetClientRect(target, &client) && client.right > 0 && client.bottom > 0) {
            dst = client;
        }
    }
    const LONG width = dst.right - dst.left, height = dst.bottom - dst.top;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        return D3DERR_INVALIDCALL;
    }
    frame_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const LONG sw = src.right - src.left, sh = src.bottom - src.top;
    const D3DFORMAT format = backBuffer_->Format();
    const int bytes = FormatBytes(format);
    std::vector<LONG> columns(static_cast<std::size_t>(width));
    for (LONG x = 0; x < width; ++x) {
        columns[static_cast<std::size_t>(x)] =
            src.left + static_cast<LONG>((static_cast<std::int64_t>(2 * x + 1) * sw) / (2 * width));
    }
    for (LONG y = 0; y < height; ++y) {
        const LONG sy =
            src.top + static_cast<LONG>((static_cast<std::int64_t>(2 * y + 1) * sh) / (2 * height));
        const BYTE* in = backBuffer_->Row(static_cast<UINT>(sy));
        std::uint32_t* out = frame_.data() + static_cast<std::size_t>(y) * width;
        switch (format) {
            case D3DFMT_R5G6B5:
                DecodeRow<D3DFMT_R5G6B5>(in, columns.data(), width, out);
                break;
            case D3DFMT_X8R8G8B8:
                DecodeRow<D3DFMT_X8R8G8B8>(in, columns.data(), width, out);
                break;
            case D3DFMT_A8R8G8B8:
                DecodeRow<D3DFMT_A8R8G8B8>(in, columns.data(), width, out);
                break;
            default:
                for (LONG x = 0; x < width; ++x) {
                    out[x] =
                        DecodePixel(format, in + columns[static_cast<std::size_t>(x)] * bytes) &
                        0x00FFFFFFu;
                }
                break;
        }
    }
    if (parameters_.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE) {
        host::WaitForVerticalBlank();
    }
    host::Current().PresentFrame(frame_.data(), width, height, width);
    return D3D_OK;
}

}  // namespace d3d9
