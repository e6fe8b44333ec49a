// The software device: stored state, resources it made, copies between surfaces, and the
// entry into the rasterizer. Internal to the stand-in.
#pragma once

#include <array>
#include <map>
#include <vector>

#include "platform/d3d9/objects.h"

namespace d3d9 {

// Everything a draw reads, as the device stores it.
struct DeviceState {
    // One DWORD per render state, zero at start because the braces value-initialise every element.
    std::array<DWORD, kD3DRenderStateCount> renderStates{};
    // Indexed as stages[stage][type]: the outer array has kD3DTextureStageCount entries and each
    // holds kD3DTextureStageStateCount values, all zero at start.
    std::array<std::array<DWORD, kD3DTextureStageStateCount>, kD3DTextureStageCount> stages{};
    // Indexed as samplers[sampler][type], laid out the same way as stages and likewise all zero at
    // start.
    std::array<std::array<DWORD, kD3DSamplerStateCount>, kD3DSamplerCount> samplers{};
    // One slot per texture stage, the same count as the outer array of stages; the braces leave
    // every slot null, meaning no texture bound.
    std::array<IDirect3DBaseTexture9*, kD3DTextureStageCount> textures{};  // held references
    // Sparse: the map starts empty, so a transform type has an entry only once something stores
    // it, and a lookup of an absent key must not be taken as a stored matrix.
    std::map<DWORD, D3DMATRIX> transforms;
    // Value-initialised, so every field of the viewport starts at zero until a value is stored.
    D3DVIEWPORT9 viewport{};
    // Starts as an all-zero rectangle.
    RECT scissor{};
    D3DMATERIAL9 material{};
    // Keyed by light index and holding light descriptions only; the enable flags are kept apart in
    // lightEnabled, so an index can have an entry in one map and not the other.
    std::map<DWORD, D3DLIGHT9> lights;
    // Enable flag per light index, separate from the description in lights.
    std::map<DWORD, BOOL> lightEnabled;
    // Zero until a vertex format is stored.
    DWORD fvf = 0;
    // Sized for 256 registers of four floats each, 256 * 4 = 1024 floats, all zero at start.
    std::vector<float> vertexConstants = std::vector<float>(256 * 4);
    // Sized for 224 registers of four floats each, 224 * 4 = 896 floats, all zero at start.
    std::vector<float> pixelConstants = std::vector<float>(224 * 4);
    // Sixteen booleans, all FALSE at start since the vector value-initialises them.
    std::vector<BOOL> vertexBools = std::vector<BOOL>(16);
    // Each pointer below starts null, which stands for nothing bound.
    IDirect3DVertexDeclaration9* declaration = nullptr;  // held references from here down
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    // Only one vertex buffer is stored, and DeviceState has no field for its offset or stride.
    IDirect3DVertexBuffer9* stream0 = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
};

// The software IDirect3DDevice9Ex: it keeps the state a draw reads in state_, creates resources,
// copies between surfaces, and owns the implicit swap chain together with the current render
// target and depth surface. As a LiveObject it can be tracked like the resources it makes.
class Device final : public ComObject<IDirect3DDevice9Ex>, public LiveObject {
public:
    // The ex argument is kept in ex_, and behaviourFlags in behaviourFlags_.
    Device(Direct3D* direct3d, DWORD behaviourFlags, const D3DPRESENT_PARAMETERS& parameters,
           bool ex);
    ~Device() override;

    HRESULT QueryInterface(REFIID iid, void** object) override;

    HRESULT TestCooperativeLevel() override;
    // Reports a fixed amount, 512 << 20 = 536870912 bytes (512 MiB), whatever has been allocated.
    UINT GetAvailableTextureMem() override { return 512u << 20; }
    // Nothing is evicted; the call only returns success.
    HRESULT EvictManagedResources() override { return D3D_OK; }
    HRESULT GetDirect3D(IDirect3D9** direct3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) override;
    // Reset and ResetEx both take the presentation parameters by non-const pointer, as the
    // IDirect3DDevice9 interfaces declare them.
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** backBuffer) override;
    HRESULT SetDialogBoxMode(BOOL enable) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) override;
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** texture,
                                HANDLE* shared) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, HANDLE* shared) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* shared) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                               D3DMULTISAMPLE_TYPE samples, DWORD quality, BOOL lockable,
                               IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE samples, DWORD quality, BOOL discard,
                                      IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                          IDirect3DSurface9* destination, const POINT* destPoint) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* source,
                          IDirect3DBaseTexture9* destination) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                IDirect3DSurface9* destination) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                        IDirect3DSurface9* destination, const RECT* destRect,
                        D3DTEXTUREFILTERTYPE filter) override;
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT GetScissorRect(RECT* rect) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                            UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT vertexCount,
                                   UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                   const void* vertices, UINT stride) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShaderConstantF(UINT first, const float* data, UINT count) override;
    HRESULT GetVertexShaderConstantF(UINT first, float* data, UINT count) override;
    HRESULT SetVertexShaderConstantB(UINT first, const BOOL* data, UINT count) override;
    HRESULT GetVertexShaderConstantB(UINT first, BOOL* data, UINT count) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                            UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShaderConstantF(UINT first, const float* data, UINT count) override;
    HRESULT GetPixelShaderConstantF(UINT first, float* data, UINT count) override;
    HRESULT SetMaximumFrameLatency(UINT maxLatency) override;
    HRESULT GetMaximumFrameLatency(UINT* maxLatency) override;
    HRESULT ResetEx(D3DPRESENT_PARAMETERS* parameters, D3DDISPLAYMODEEX* mode) override;

    // Resources made by this device register themselves so that loss can poison them and
    // the device's end can detach them.
    void Register(LiveObject* resource);
    // The counterpart of Register, for removing an entry from resources_.
    void Unregister(LiveObject* resource);
    void Lose();
    // Reads lost_ and changes nothing.
    bool Lost() const { return lost_; }
    // Returns the stored pointer as it is; unlike GetSwapChain, no reference is added here, so the
    // caller must not release it.
    SwapChain* ImplicitSwapChain() { return swapChain_; }
    // Returns renderTarget_ directly with no added reference; the pointer can be null if no target
    // is set.
    Surface* RenderTarget() { return renderTarget_; }
    // A read-only reference into the device's own state; it is valid only while the device lives
    // and shows later Set calls as they happen.
    const DeviceState& State() const { return state_; }

private:
    void SetDefaultState();
    void ReleaseBindings();
    bool MakeSwapChain(const D3DPRESENT_PARAMETERS& parameters);
    // Vertices arrive as a byte pointer stepped by stride; indices are untyped, and indexFormat
    // gives their element width (D3DFMT_INDEX16 or D3DFMT_INDEX32 in Direct3D 9).
    HRESULT DrawTriangles(D3DPRIMITIVETYPE type, UINT primitiveCount, const BYTE* vertices,
                          UINT stride, const void* indices, D3DFORMAT indexFormat,
                          UINT vertexCount);

    // The Direct3D object passed to the constructor, kept as a plain pointer.
    Direct3D* direct3d_;
    DWORD behaviourFlags_;
    bool ex_;
    // lost_ and lossReported_ are separate flags, so being lost and having reported the loss are
    // tracked apart; both start false.
    bool lost_ = false;
    bool lossReported_ = false;
    bool inScene_ = false;
    // Starts at 3 until another latency is stored.
    UINT frameLatency_ = 3;
    // The implicit swap chain, handed out by ImplicitSwapChain without an added reference.
    SwapChain* swapChain_ = nullptr;
    Surface* renderTarget_ = nullptr;  // held references
    Surface* depthStencil_ = nullptr;
    DeviceState state_;
    // The LiveObjects registered through Register, stored as plain pointers.
    std::vector<LiveObject*> resources_;
    // One 32-bit colour per entry.
    std::vector<std::uint32_t> spanColours_;  // a draw's row of source colours, kept between draws
};

}  // namespace d3d9
