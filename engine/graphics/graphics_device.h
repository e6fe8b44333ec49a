// The Direct3D 9 device record of the graphics core: the platform objects it owns, the
// device's capabilities and the flags derived from them, the screen and texture formats,
// and the vertical-blank timing. One instance, GraphicsDevice. Start-up and shut-down fill
// and empty it (graphics_system.h); the device is made by direct3d_device.h.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "platform/ddraw/ddraw.h"
#include "platform/win32/win32_types.h"

// Indices of TextureFormatTable.
enum TextureFormatIndex {
    kTexture16 = 0,
    kTexture32 = 1,
    kTexture16Alpha = 2,
    kTexture32Alpha = 3,
    kTexture16AlphaTest = 4,
    kTexture32AlphaTest = 5,
    kTextureDxt1 = 6,
    kTextureDxt2 = 7,
    kTextureDxt5 = 10,
    kDrawable16 = 11,
    kDrawable32 = 12,
    kDrawable32Alpha = 13,
    kDrawableFloat16 = 14,
    kDrawableFloat32 = 15,
    kDrawableScreen = 16,
    kAlphaTestScreen = 17,
    kDepthBufferFormat = 18,
    kTextureFormatCount = 19,
};

struct GraphicsDeviceState {
    HMODULE d3d9Module;
    IDirectDraw7* directDraw;
    IDirect3D9* direct3d;
    IDirect3D9Ex* direct3dEx;  // the same object when the Ex interface was obtained
    IDirect3DDevice9* device;
    IDirect3DDevice9Ex* deviceEx;  // the same device when made through the Ex interface
    IDirect3DSwapChain9* swapChain;
    IDirect3DSurface9* backBuffer;
    IDirect3DSurface9* subBackBuffer;  // a render target of the screen size
    IDirect3DSurface9* depthSurface;
    int depthWidth;  // powers of two
    int depthHeight;
    int inScene;
    D3DCAPS9 caps;
    int tssArgTemp;          // the temporary stage register exists
    int nativeSubtract;      // reverse subtraction is a blend operation of the device
    int nonPow2Conditional;  // textures of any size under conditions
    int pow2Only;            // texture sizes must be powers of two
    int maxTextureWidth;
    int maxTextureHeight;
    int maxTextureSize;      // the smaller of the two
    int shaderModel2Device;  // made with mixed vertex processing for shader model 2
    int vertexShader2;
    int pixelShader2;
    D3DFORMAT screenFormat;  // the format of back buffer 0
    D3DFORMAT depthFormat;
    D3DFORMAT textureFormats[kTextureFormatCount];  // TextureFormatTable
    int backBufferReadBack;                         // read the screen by locking the back buffer
    std::int64_t vblankPeriod;                      // microseconds, -1 while not measured
    std::int64_t lastVBlank;                        // microseconds
    int shaderFlag;
};
extern GraphicsDeviceState GraphicsDevice;

// Releases a platform object held in a record field and clears the field.
template <class T>
void ReleaseObject(T*& object) {
    if (object) object->Release();
    object = nullptr;
}
