// The software device's objects behind the interfaces of d3d9.h: reference counting, pixel
// stores, resources, the swap chain and the device with its stored state. Internal to the
// stand-in.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/win32/com_object.h"

namespace d3d9 {

class Device;

// Counts the stand-in's live objects, so a test can check that every one was released.
class LiveObject {
public:
    LiveObject();
    LiveObject(const LiveObject&) = delete;
    LiveObject& operator=(const LiveObject&) = delete;
    virtual ~LiveObject();
    // A number for the trace, unique among the objects of the process.
    unsigned Serial() const { return serial_; }

private:
    unsigned serial_;
};

// QueryInterface of an object that offers IUnknown and the given interface ids.
template <class Interface>
HRESULT QueryAs(Interface* self, REFIID iid, void** object, std::initializer_list<IID> ids = {}) {
    if (!object) return E_FAIL;
    if (IsEqualGUID(iid, IID_IUnknown)) return AnswerQuery(self, iid, object, {IID_IUnknown});
    return AnswerQuery(self, iid, object, ids);
}

// A resource leaves its device's list as it goes (a device that went first has detached it).
void ForgetResource(Device* device, LiveObject* resource);

// Appends one call to the trace when tracing is on; the text is formatted only then.
bool Tracing();
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One rectangle of pixels: a surface, a texture level or the back buffer.
class Surface final : public ComObject<IDirect3DSurface9>, public LiveObject {
public:
    // A container (texture, swap chain) owns the surface and carries its reference count.
    Surface(Device* device, IUnknown* container, UINT width, UINT height, D3DFORMAT format,
            D3DPOOL pool, DWORD usage, bool lockable);
    ~Surface() override;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    // Direct access for the device's own copies and the rasterizer.
    UINT Width() const { return desc_.Width; }
    UINT Height() const { return desc_.Height; }
    D3DFORMAT Format() const { return desc_.Format; }
    D3DPOOL Pool() const { return desc_.Pool; }
    DWORD Usage() const { return desc_.Usage; }
    int Pitch() const { return pitch_; }
    BYTE* Bits() { return bits_.data(); }
    const BYTE* Bits() const { return bits_.data(); }
    BYTE* Row(UINT y) { return bits_.data() + static_cast<std::size_t>(y) * pitch_; }
    bool Locked() const { return locked_; }
    bool IsRenderTarget() const { return (desc_.Usage & D3DUSAGE_RENDERTARGET) != 0; }
    void Poison();
    void DetachDevice() { device_ = nullptr; }
    Device* OwnerDevice() const { return device_; }

private:
    Device* device_;
    IUnknown* container_;
    D3DSURFACE_DESC desc_{};
    bool lockable_;
    bool locked_ = false;
    int pitch_;
    std::vector<BYTE> bits_;
};

// A texture: its levels are surfaces whose references count on the texture.
class Texture final : public ComObject<IDirect3DTexture9>, public LiveObject {
public:
    Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
            D3DPOOL pool);
    ~Texture() override;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }

    Surface* Level(UINT level) { return level < levels_.size() ? levels_[level] : nullptr; }
    D3DPOOL Pool() const { return pool_; }
    void Poison();
    void DetachDevice();

private:
    Device* device_;
    D3DPOOL pool_;
    std::vector<Surface*> levels_;
};

// Volume textures are kept as bytes; nothing samples them.
class VolumeTexture final : public ComObject<IDirect3DVolumeTexture9>, public LiveObject {
public:
    VolumeTexture(Device* device, UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                  D3DFORMAT format, D3DPOOL pool);
    ~VolumeTexture() override { ForgetResource(device_, this); }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override;
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox(UINT level) override;

    struct Level {
        D3DVOLUME_DESC desc;
        int rowPitch;
        int slicePitch;
        std::vector<BYTE> bits;
        bool locked = false;
    };
    Level* LevelAt(UINT level) { return level < levels_.size() ? &levels_[level] : nullptr; }
    D3DPOOL Pool() const { return pool_; }
    void DetachDevice() { device_ = nullptr; }

private:
    Device* device_;
    D3DPOOL pool_;
    std::vector<Level> levels_;
};

// Vertex and index buffers: bytes that are stored and locked, never drawn from.
template <class Interface, class Desc>
class Buffer final : public ComObject<Interface>, public LiveObject {
public:
    Buffer(Device* device, const Desc& desc) : device_(device), desc_(desc), bytes_(desc.Size) {}
    ~Buffer() override { ForgetResource(device_, this); }

    HRESULT QueryInterface(REFIID, void** object) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return desc_.Type; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(Desc* desc) override {
        if (!desc) return D3DERR_INVALIDCALL;
        *desc = desc_;
        return D3D_OK;
    }
    void DetachDevice() { device_ = nullptr; }

private:
    Device* device_;
    Desc desc_;
    std::vector<BYTE> bytes_;
    bool locked_ = false;
};
using VertexBuffer = Buffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
using IndexBuffer = Buffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

// Declarations and shaders keep what they were made from; nothing runs them.
template <class Interface>
class Opaque final : public ComObject<Interface>, public LiveObject {
public:
    Opaque(Device* device, std::vector<BYTE> data) : device_(device), data_(std::move(data)) {}
    ~Opaque() override { ForgetResource(device_, this); }
    HRESULT QueryInterface(REFIID, void** object) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    void DetachDevice() { device_ = nullptr; }

private:
    Device* device_;
    std::vector<BYTE> data_;
};
using VertexDeclaration = Opaque<IDirect3DVertexDeclaration9>;
using VertexShader = Opaque<IDirect3DVertexShader9>;
using PixelShader = Opaque<IDirect3DPixelShader9>;

// The implicit swap chain: one back buffer; its references count on the device.
class SwapChain final : public IDirect3DSwapChain9, public LiveObject {
public:
    SwapChain(Device* device, const D3DPRESENT_PARAMETERS& parameters);
    ~SwapChain() override;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion, DWORD flags) override;
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** backBuffer) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) override;

    Surface* BackBuffer() { return backBuffer_; }
    const D3DPRESENT_PARAMETERS& Parameters() const { return parameters_; }

private:
    Device* device_;
    D3DPRESENT_PARAMETERS parameters_;
    Surface* backBuffer_;
    std::vector<std::uint32_t> frame_;  // the scaled picture handed to the host
};

// The Direct3D object: adapter queries and device creation.
class Direct3D final : public ComObject<IDirect3D9Ex>, public LiveObject {
public:
    Direct3D() = default;
    ~Direct3D() override;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags,
                                 D3DADAPTER_IDENTIFIER9* identifier) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                             D3DDISPLAYMODE* out) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                       BOOL windowed, D3DMULTISAMPLE_TYPE samples,
                                       DWORD* qualityLevels) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HMONITOR GetAdapterMonitor(UINT) override { return nullptr; }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;
    HRESULT CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                           D3DPRESENT_PARAMETERS* parameters, D3DDISPLAYMODEEX* fullScreenMode,
                           IDirect3DDevice9Ex** device) override;

private:
    HRESULT MakeDevice(UINT adapter, D3DDEVTYPE type, DWORD behaviourFlags,
                       D3DPRESENT_PARAMETERS* parameters, Device** device);
};

// The capabilities the settings describe.
D3DCAPS9 CurrentCaps();
// The desktop's mode in Direct3D terms.
D3DDISPLAYMODE DesktopDisplayMode();
// Whether a resource of this format and usage can be made.
bool FormatSupported(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format);
// True (and traced) when a test made resource creation fail.
bool ResourceCreationRefused(const char* call);
// The live devices, which a test can make lost together.
void RegisterDevice(Device* device);
void UnregisterDevice(Device* device);
// Whether the rectangle lies inside a width x height surface and is not empty; a null
// rectangle stands for the whole surface and is written to `out`.
bool ResolveRect(const RECT* rect, UINT width, UINT height, RECT* out);

}  // namespace d3d9
