/*
 * Keeps a copy of each Direct3D 9 state value given to the device, so a setter with an unchanged
 * value makes no device call. A setter that does write first flushes the vertex batch, so vertices
 * already queued draw with the old state. The force flag makes every setter write regardless of
 * the cache. ReapplyCoreDeviceStates and ReapplyAllDeviceStates use it to push cached values back
 * into the device. SetDeviceStateDefaults resets the cache, writes the defaults, primes the cache
 * for the core re-application and begins a scene. The requested filter mode and addressing survive
 * ResetRenderStateCache and are cleared only by ResetRenderStateRequests.
 */
#include "engine/graphics/render_state.h"

#include <cstring>

#include "engine/core/log.h"
#include "engine/graphics/blend_stage.h"
#include "engine/graphics/graphics_device.h"
#include "engine/graphics/present.h"
#include "engine/graphics/screen_mode.h"
#include "engine/graphics/shaders.h"
#include "engine/graphics/transform.h"
#include "engine/graphics/vertex_batch.h"

namespace {

constexpr int kStages = 8;
constexpr int kLights = 256;
constexpr int kUnknownFilterMode = 3;  // matches no mode, so the next setting writes
// Differs from every D3DMCS value, so the next material-source setter finds no match and writes.
constexpr DWORD kUnknownMaterialSource = 255;

// A cached word and whether it was ever written: a word never written always writes.
struct CachedWord {
    DWORD value = 0;
    bool known = false;
};

// Every value given to the device, kept in one block: main thread only.
struct RenderStateCache {
    // Nonzero makes every cached setter write to the device, even when the value is unchanged.
    int force = 0;
    CachedWord renderStates[kD3DRenderStateCount];
    CachedWord samplerStates[kStages][kD3DSamplerStateCount];
    CachedWord stageStates[kStages][kD3DTextureStageStateCount];
    IDirect3DBaseTexture9* textures[kStages] = {};
    bool texturesKnown[kStages] = {};
    // The number of stages the filter and anisotropy setters cover; SetSamplerFilterCached and
    // SetMaxAnisotropyCached treat 0 as 1.
    int stagesInUse = 0;
    // SetDeviceStateDefaults resets this to the unknown value, while requestedFilterMode keeps the
    // mode across cache resets.
    int filterMode = kUnknownFilterMode;
    int requestedFilterMode = 0;  // the draw settings' filter
    int maxAnisotropy = 1;
    // The draw settings' addressing per stage (u, v, w); 0 means the clamp default.
    int requestedAddress[kStages][3] = {};
    D3DMATRIX world{}, view{}, projection{};
    D3DMATRIX textureTransforms[kStages]{};
    // Stages with this set get their texture transform re-sent by ReapplyAllDeviceStates.
    int textureTransformOn[kStages] = {};
    D3DVIEWPORT9 viewport{};
    bool viewportKnown = false;
    RECT scissor{};
    bool scissorKnown = false;
    IDirect3DSurface9* renderTarget = nullptr;
    D3DMATERIAL9 material{};
    bool materialKnown = false;
    float ambient[4] = {};
    D3DLIGHT9 lights[kLights]{};
    int lightEnabled[kLights] = {};
    // Recomputed by scanning all 256 lights on every enable change; -1 when none is enabled.
    int highestEnabledLight = -1;
    // Kept even while shaders are off, because the setters store the constants before deciding
    // whether to send them.
    float vertexConstants[256][4] = {};
    float pixelConstants[32][4] = {};
    float fogStart = 0.0f, fogEnd = 1.0f, fogDensity = 1.0f;
};
RenderStateCache gCache;

IDirect3DDevice9* Device() {
    return GraphicsDevice.device;
}

// Float render states take the float's bit pattern in a DWORD; 1.0f becomes 0x3F800000.
DWORD FloatBits(float f) {
    DWORD bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The setter rule: true when the value must be written (the pending vertices are then
// drawn first and the cache takes the value).
bool TakeWord(CachedWord& cached, DWORD value) {
    // A word is skipped only when force is off, it was written before, and the value is equal.
    if (!gCache.force && cached.known && cached.value == value) return false;
    FlushVertexBatch();
    cached.value = value;
    cached.known = true;
    return true;
}

template <class T>
bool TakeRecord(T& cached, bool& known, const T& value) {
    // Compares the records byte by byte, so any differing byte counts as a change.
    if (!gCache.force && known && std::memcmp(&cached, &value, sizeof(T)) == 0) return false;
    FlushVertexBatch();
    cached = value;
    known = true;
    return true;
}

bool IsStage(int stage) {
    return stage >= 0 && stage < kStages;
}

// The three filters of a mode: magnification, minification, mip. Anisotropy applies to
// minification only; the mip filter stays linear. An unknown mode is refused (false), and the
// filters are then the point ones, never left unset.
bool FiltersOf(int mode, DWORD filters[3]) {
    // One row per mode: 0 point, 1 linear, 2 anisotropic; each row gives magnification,
    // minification and mip filters.
    static const DWORD table[3][3] = {{D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE},
                                      {D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_NONE},
                                      {D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR}};
    const bool known = mode >= 0 && mode <= 2;
    std::memcpy(filters, table[known ? mode : 0], sizeof table[0]);
    return known;
}

void WriteFilters(int stage, const DWORD filters[3]) {
    SetSamplerStateCached(stage, D3DSAMP_MAGFILTER, filters[0]);
    SetSamplerStateCached(stage, D3DSAMP_MINFILTER, filters[1]);
    SetSamplerStateCached(stage, D3DSAMP_MIPFILTER, filters[2]);
}

int SetAddress(D3DSAMPLERSTATETYPE which, int mode, int stage) {
    if (!Device()) return -1;
    // Stage -1 means all eight stages; anything below -1 or above 7 is refused.
    if (stage > 7 || stage < -1) return -1;
    int first = stage == -1 ? 0 : stage;
    int last = stage == -1 ? kStages - 1 : stage;
    for (int s = first; s <= last; ++s) {
        // The U, V and W address states are consecutive, so this index gives 0, 1 or 2.
        gCache.requestedAddress[s][which - D3DSAMP_ADDRESSU] = mode;
        SetSamplerStateCached(s, which, static_cast<DWORD>(mode));
    }
    return 0;
}

int SetTransformCached(D3DTRANSFORMSTATETYPE which, D3DMATRIX& cached, const D3DMATRIX* m,
                       bool compare) {
    if (!Device() || !m) return 0;
    // With compare false the matrix is always written, which is how the world transform is set.
    if (compare && !gCache.force && std::memcmp(&cached, m, sizeof cached) == 0) return 0;
    FlushVertexBatch();
    cached = *m;
    Device()->SetTransform(which, m);
    return 0;
}

void WriteViewport() {
    Device()->SetViewport(&gCache.viewport);
}

}  // namespace

void SetForceStateWrite(int force) {
    gCache.force = force;
}
int IsForceStateWrite() {
    return gCache.force;
}

int SetRenderStateCached(D3DRENDERSTATETYPE state, DWORD value) {
    // A state type outside the cache is ignored and still returns 0.
    if (!Device() || state >= kD3DRenderStateCount) return 0;
    if (TakeWord(gCache.renderStates[state], value)) Device()->SetRenderState(state, value);
    return 0;
}

int SetSamplerStateCached(int stage, D3DSAMPLERSTATETYPE state, DWORD value) {
    if (!Device() || !IsStage(stage) || state >= kD3DSamplerStateCount) return 0;
    if (TakeWord(gCache.samplerStates[stage][state], value)) {
        Device()->SetSamplerState(stage, state, value);
    }
    return 0;
}

int SetTextureStageStateCached(int stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
    if (!Device() || !IsStage(stage) || state >= kD3DTextureStageStateCount) return 0;
    if (TakeWord(gCache.stageStates[stage][state], value)) {
        Device()->SetTextureStageState(stage, state, value);
    }
    return 0;
}

// A null texture is cached and compared like any other; only a missing device or a bad stage
// returns -1.
int SetTextureCached(int stage, IDirect3DBaseTexture9* texture) {
    if (!Device() || !IsStage(stage)) return -1;
    if (!gCache.force && gCache.texturesKnown[stage] && gCache.textures[stage] == texture) {
        return 0;
    }
    FlushVertexBatch();
    gCache.textures[stage] = texture;
    gCache.texturesKnown[stage] = true;
    Device()->SetTexture(stage, texture);
    return 0;
}

// A state never written reads as 0.
DWORD GetCachedRenderState(D3DRENDERSTATETYPE state) {
    return state < kD3DRenderStateCount ? gCache.renderStates[state].value : 0;
}

DWORD GetCachedStageState(int stage, D3DTEXTURESTAGESTATETYPE state) {
    if (!IsStage(stage) || state >= kD3DTextureStageStateCount) return 0;
    return gCache.stageStates[stage][state].value;
}

int GetStagesInUse() {
    return gCache.stagesInUse;
}
void SetStagesInUse(int count) {
    gCache.stagesInUse = count;
}

// Runs under force and restores the caller's flag afterwards. It uses the cached mode when that
// mode is known, else the requested one, and covers only stagesInUse stages, so with 0 it writes
// nothing.
int ReapplyStageFilters() {
    if (!Device()) return -1;
    int force = gCache.force;
    gCache.force = 1;
    DWORD filters[3];
    int mode = gCache.filterMode >= 0 && gCache.filterMode <= 2 ? gCache.filterMode
                                                                : gCache.requestedFilterMode;
    FiltersOf(mode, filters);
    for (int s = 0; s < gCache.stagesInUse && s < kStages; ++s) {
        WriteFilters(s, filters);
        SetSamplerStateCached(s, D3DSAMP_MAXANISOTROPY, static_cast<DWORD>(gCache.maxAnisotropy));
    }
    gCache.force = force;
    return 0;
}

int SetSamplerFilterCached(int mode) {
    if (!Device()) return -1;
    DWORD filters[3];
    // An unknown mode is refused before either cached mode changes.
    if (!FiltersOf(mode, filters)) return -1;
    gCache.requestedFilterMode = mode;
    gCache.filterMode = mode;
    int stages = gCache.stagesInUse > 0 ? gCache.stagesInUse : 1;
    for (int s = 0; s < stages && s < kStages; ++s)
        WriteFilters(s, filters);
    return 0;
}

int SetMaxAnisotropyCached(int n) {
    if (!Device()) return -1;
    // Counts below 1 are raised to 1.
    if (n < 1) n = 1;
    gCache.maxAnisotropy = n;
    int stages = gCache.stagesInUse > 0 ? gCache.stagesInUse : 1;
    for (int s = 0; s < stages && s < kStages; ++s) {
        SetSamplerStateCached(s, D3DSAMP_MAXANISOTROPY, static_cast<DWORD>(n));
    }
    return 0;
}

int SetZEnableCached(int v) {
    if (!Device()) return -1;
    // Only 1 turns depth testing on; every other value turns it off.
    return SetRenderStateCached(D3DRS_ZENABLE, v == 1 ? D3DZB_TRUE : D3DZB_FALSE);
}
int SetZWriteCached(int v) {
    if (!Device()) return -1;
    return SetRenderStateCached(D3DRS_ZWRITEENABLE, static_cast<DWORD>(v));
}
int SetZFuncCached(int v) {
    if (!Device()) return -1;
    return SetRenderStateCached(D3DRS_ZFUNC, static_cast<DWORD>(v));
}
int SetDepthBiasCached(float v) {
    if (!Device()) return -1;
    return SetRenderStateCached(D3DRS_DEPTHBIAS, FloatBits(v));
}

int SetVertexShaderConstants(int count, int first, const float* data) {
    // Each constant is four floats. Registers first to first+count-1 must lie below 256: first 10
    // with count 1 is register 10. Values are stored even when the device is absent or shaders are
    // off.
    if (!data || first < 0 || count < 0 || first + count > 256) return -1;
    std::memcpy(gCache.vertexConstants[first], data, sizeof(float) * 4 * count);
    if (Device() && GraphicsDevice.shaderFlag) {
        Device()->SetVertexShaderConstantF(first, data, count);
    }
    return 0;
}

int SetPixelShaderConstants(int count, int first, const float* data) {
    if (!data || first < 0 || count < 0 || first + count > 32) return -1;
    std::memcpy(gCache.pixelConstants[first], data, sizeof(float) * 4 * count);
    if (Device() && GraphicsDevice.shaderFlag) {
        Device()->SetPixelShaderConstantF(first, data, count);
    }
    return 0;
}

int SetViewTransform(const D3DMATRIX* matrix) {
    return SetTransformCached(D3DTS_VIEW, gCache.view, matrix, true);
}
int SetProjectionTransform(const D3DMATRIX* matrix) {
    return SetTransformCached(D3DTS_PROJECTION, gCache.projection, matrix, true);
}
int SetWorldTransform(const D3DMATRIX* matrix) {
    return SetTransformCached(D3DTS_WORLD, gCache.world, matrix, false);
}

int SetDiffuseMaterialSource(int flag) {
    return SetRenderStateCached(D3DRS_DIFFUSEMATERIALSOURCE,
                                flag ? D3DMCS_COLOR1 : D3DMCS_MATERIAL);
}
int SetSpecularMaterialSource(int flag) {
    return SetRenderStateCached(D3DRS_SPECULARMATERIALSOURCE,
                                flag ? D3DMCS_COLOR2 : D3DMCS_MATERIAL);
}

int SetCullModeCached(int v) {
    // 0 means no culling, 2 clockwise, and any other value counter-clockwise.
    DWORD cull = v == 0 ? D3DCULL_NONE : v == 2 ? D3DCULL_CW : D3DCULL_CCW;
    return SetRenderStateCached(D3DRS_CULLMODE, cull);
}

int SetTextureAddressCached(int mode, int stage) {
    if (!Device() || stage > 7 || stage < -1) return -1;
    SetAddress(D3DSAMP_ADDRESSU, mode, stage);
    SetAddress(D3DSAMP_ADDRESSV, mode, stage);
    // Only the W result is returned; the U and V calls fail the same way, because all three check
    // the same stage range.
    return SetAddress(D3DSAMP_ADDRESSW, mode, stage);
}
int SetTextureAddressUCached(int mode, int stage) {
    return SetAddress(D3DSAMP_ADDRESSU, mode, stage);
}
int SetTextureAddressVCached(int mode, int stage) {
    return SetAddress(D3DSAMP_ADDRESSV, mode, stage);
}
int SetTextureAddressWCached(int mode, int stage) {
    return SetAddress(D3DSAMP_ADDRESSW, mode, stage);
}

int SetTextureTransform(int stage, int enable, const D3DMATRIX* matrix) {
    if (!Device() || stage > 7 || stage < -1) return 0;
    int first = stage == -1 ? 0 : stage;
    // Stage -1 covers stages 0 to 3 only, not all eight.
    int last = stage == -1 ? 3 : stage;
    for (int s = first; s <= last; ++s) {
        gCache.textureTransformOn[s] = enable == 1;
        SetTextureStageStateCached(s, D3DTSS_TEXTURETRANSFORMFLAGS,
                                   enable == 1 ? D3DTTFF_COUNT3 : D3DTTFF_DISABLE);
        if (matrix) {
            SetTransformCached(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + s),
                               gCache.textureTransforms[s], matrix, true);
        }
    }
    return 0;
}

int SetFogEnableCached(int v) {
    return SetRenderStateCached(D3DRS_FOGENABLE, static_cast<DWORD>(v));
}
int SetFogVertexModeCached(int v) {
    return SetRenderStateCached(D3DRS_FOGVERTEXMODE, static_cast<DWORD>(v));
}
int SetFogColourCached(DWORD v) {
    return SetRenderStateCached(D3DRS_FOGCOLOR, v);
}

int SetFogRange(float start, float end) {
    gCache.fogStart = start;
    gCache.fogEnd = end;
    SetRenderStateCached(D3DRS_FOGSTART, FloatBits(start));
    SetRenderStateCached(D3DRS_FOGEND, FloatBits(end));
    // Vertex constant 10 holds {end/(end-start), -1/(end-start), density, e}, so that its first
    // two terms give (end - z)/(end - start). Start 0 and end 100 give {1, -0.01, density, e}.
    // Equal start and end would divide by zero, so the constant is left as it was.
    if (end != start) {
        const float reg[4] = {end / (end - start), -1.0f / (end - start), gCache.fogDensity,
                              2.71828f};
        SetVertexShaderConstants(1, 10, reg);
    }
    return 0;
}

int SetFogDensityCached(float d) {
    gCache.fogDensity = d;
    SetRenderStateCached(D3DRS_FOGDENSITY, FloatBits(d));
    // Rebuilds the same constant with the new density, under the same equal-range guard.
    if (gCache.fogEnd != gCache.fogStart) {
        float range = gCache.fogEnd - gCache.fogStart;
        const float reg[4] = {gCache.fogEnd / range, -1.0f / range, d, 2.71828f};
        SetVertexShaderConstants(1, 10, reg);
    }
    return 0;
}

int SetViewportCached(const D3DVIEWPORT9* viewport) {
    if (!Device() || !viewport) return -1;
    const D3DVIEWPORT9& c = gCache.viewport;
    // Only position and size are compared, so a change to MinZ or MaxZ alone is not written.
    bool same = gCache.viewportKnown && c.X == viewport->X && c.Y == viewport->Y &&
                c.Width == viewport->Width && c.Height == viewport->Height;
    if (same && !gCache.force) return 0;
    FlushVertexBatch();
    // The scene is ended before the viewport changes, as it is for the scissor below.
    EndDeviceScene();
    gCache.viewport = *viewport;
    gCache.viewportKnown = true;
    HRESULT hr = Device()->SetViewport(viewport);
    if (hr < 0) {
        LogWriteFormat("ビューポートのセットに失敗しました ErrorCode %x",
                       static_cast<unsigned>(hr));
        return -1;
    }
    return 0;
}

int SetViewportRect(int x1, int y1, int x2, int y2) {
    // Corners to origin and size: (10,20)-(110,80) gives a 100 x 60 viewport.
    D3DVIEWPORT9 v{static_cast<DWORD>(x1),
                   static_cast<DWORD>(y1),
                   static_cast<DWORD>(x2 - x1),
                   static_cast<DWORD>(y2 - y1),
                   0.0f,
                   1.0f};
    return SetViewportCached(&v);
}

int SetScissorRectCached(const RECT* rect) {
    if (!Device() || !rect) return -1;
    if (!gCache.force && gCache.scissorKnown &&
        std::memcmp(&gCache.scissor, rect, sizeof(RECT)) == 0) {
        return 0;
    }
    FlushVertexBatch();
    EndDeviceScene();
    gCache.scissor = *rect;
    gCache.scissorKnown = true;
    Device()->SetScissorRect(rect);
    return 0;
}

int SetRenderTargetCached(IDirect3DSurface9* surface) {
    if (!Device() || !surface) return -1;
    // Targets are compared by pointer only.
    if (!gCache.force && gCache.renderTarget == surface) return 0;
    FlushVertexBatch();
    gCache.renderTarget = surface;
    Device()->SetRenderTarget(0, surface);
    // The device makes the viewport the whole target.
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    // Cached so that a later SetViewportCached with the whole target's size is skipped.
    gCache.viewport = {0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
    gCache.viewportKnown = true;
    return 0;
}

int SetRenderTargetForced(IDirect3DSurface9* surface) {
    // Writes whatever the cache holds, then restores the caller's force setting.
    int force = gCache.force;
    gCache.force = 1;
    int result = SetRenderTargetCached(surface);
    gCache.force = force;
    return result;
}

int SetLightingCached(int v) {
    return SetRenderStateCached(D3DRS_LIGHTING, static_cast<DWORD>(v));
}

// The same comparison as SetLightingCached but without the flush, so vertices already queued draw
// under the new lighting value.
int SetLightingNoFlush(int v) {
    if (!Device()) return 0;
    CachedWord& cached = gCache.renderStates[D3DRS_LIGHTING];
    if (!gCache.force && cached.known && cached.value == static_cast<DWORD>(v)) return 0;
    cached = {static_cast<DWORD>(v), true};
    Device()->SetRenderState(D3DRS_LIGHTING, static_cast<DWORD>(v));
    return 0;
}

int SetAmbientCached(DWORD argb) {
    // ARGB is split into floats from 0 to 1: 0x80FF4000 gives red 1.0, green about 0.25, blue 0,
    // and alpha about 0.5.
    gCache.ambient[0] = ((argb >> 16) & 0xFF) / 255.0f;
    gCache.ambient[1] = ((argb >> 8) & 0xFF) / 255.0f;
    gCache.ambient[2] = (argb & 0xFF) / 255.0f;
    gCache.ambient[3] = (argb >> 24) / 255.0f;
    return SetRenderStateCached(D3DRS_AMBIENT, argb);
}

int SetMaterialCached(const D3DMATERIAL9* material) {
    if (!Device() || !material) return 0;
    if (TakeRecord(gCache.material, gCache.materialKnown, *material)) {
        Device()->SetMaterial(material);
    }
    return 0;
}

int SetLightCached(int index, const D3DLIGHT9* light) {
    if (!Device() || !light || index < 0 || index >= kLights) return 0;
    // Each light's cache entry is treated as written, so a light equal byte for byte to the cached
    // record is not sent unless force is on.
    bool known = true;
    if (TakeRecord(gCache.lights[index], known, *light)) Device()->SetLight(index, light);
    return 0;
}

int SetLightEnableCached(int index, int flag) {
    if (!Device() || index < 0 || index >= kLights) return 0;
    // The flag is compared as given, so 1 and 2 count as different values.
    if (!gCache.force && gCache.lightEnabled[index] == flag) return 0;
    FlushVertexBatch();
    gCache.lightEnabled[index] = flag;
    Device()->LightEnable(index, flag ? TRUE : FALSE);
    gCache.highestEnabledLight = -1;
    for (int i = 0; i < kLights; ++i) {
        if (gCache.lightEnabled[i]) gCache.highestEnabledLight = i;
    }
    return 0;
}

int ResetTexCoordIndices() {
    for (int s = 0; s < kStages; ++s) {
        // Stage s reads texture coordinate set s.
        SetTextureStageStateCached(s, D3DTSS_TEXCOORDINDEX, static_cast<DWORD>(s));
    }
    return 0;
}

int SetShadeModeCached(int v) {
    return SetRenderStateCached(D3DRS_SHADEMODE, static_cast<DWORD>(v));
}
int SetFillModeCached(int v) {
    return SetRenderStateCached(D3DRS_FILLMODE, static_cast<DWORD>(v));
}
int SetSpecularEnableCached(int v) {
    return SetRenderStateCached(D3DRS_SPECULARENABLE, static_cast<DWORD>(v));
}

// The address writes send each stage's own cached value, so they reach the device only under
// force, as in ReapplyCoreDeviceStates. Stages 0 to 3 get coordinate sets 0, 1, 1, 0. The result
// argument is set only when the device flag for it is on. Shaders are then switched off and the
// bound textures forgotten.
int SetStageStateDefaults() {
    if (!Device()) return 0;
    static const DWORD texCoordIndices[4] = {0, 1, 1, 0};
    for (int s = 0; s < 4; ++s) {
        SetSamplerStateCached(s, D3DSAMP_ADDRESSU, gCache.samplerStates[s][D3DSAMP_ADDRESSU].value);
        SetSamplerStateCached(s, D3DSAMP_ADDRESSV, gCache.samplerStates[s][D3DSAMP_ADDRESSV].value);
        SetTextureStageStateCached(s, D3DTSS_TEXCOORDINDEX, texCoordIndices[s]);
        if (GraphicsDevice.tssArgTemp) {
            SetTextureStageStateCached(s, D3DTSS_RESULTARG, D3DTA_CURRENT);
        }
    }
    SetRenderStateCached(D3DRS_SHADEMODE, gCache.renderStates[D3DRS_SHADEMODE].value);
    SetRenderStateCached(D3DRS_LIGHTING, gCache.renderStates[D3DRS_LIGHTING].value);
    SetRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
    SetRenderStateCached(D3DRS_DITHERENABLE, FALSE);
    const float vertexZero[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    const float pixelZero[4] = {0.0f, 0.5f, 1.0f, 2.0f};
    SetVertexShaderConstants(1, 0, vertexZero);
    SetPixelShaderConstants(1, 0, pixelZero);
    ForceShadersOff();
    ForgetDeviceBoundCaches();
    return 0;
}

int SetDeviceStateDefaults() {
    if (!Device()) return 0;
    // Clears every cached value except the requested filter and addressing, which the loop below
    // reads.
    ResetRenderStateCache();
    PrepareVertexBatchBuffers();
    // Addressing: an unset mode is clamp; every stage gets its three modes.
    SetForceStateWrite(1);
    for (int s = 0; s < kStages; ++s) {
        for (int i = 0; i < 3; ++i) {
            int& mode = gCache.requestedAddress[s][i];
            // An addressing mode never requested becomes clamp, and that value is stored back as
            // the request.
            if (mode == 0) mode = D3DTADDRESS_CLAMP;
            SetSamplerStateCached(s, static_cast<D3DSAMPLERSTATETYPE>(D3DSAMP_ADDRESSU + i),
                                  static_cast<DWORD>(mode));
        }
        // The filters the draw settings ask for, read before the cache forgets its mode.
        DWORD filters[3];
        // The fresh cache's filterMode is the unknown value, so the requested mode chooses the
        // filters.
        FiltersOf(gCache.requestedFilterMode, filters);
        WriteFilters(s, filters);
        SetSamplerStateCached(s, D3DSAMP_MAXANISOTROPY, 1);
    }
    gCache.maxAnisotropy = 1;
    SetRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
    SetRenderStateCached(D3DRS_LIGHTING, TRUE);
    SetRenderStateCached(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    SetRenderStateCached(D3DRS_DITHERENABLE, FALSE);
    SetRenderStateCached(D3DRS_SPECULARENABLE, TRUE);
    SetRenderStateCached(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    SetRenderStateCached(D3DRS_NORMALIZENORMALS, TRUE);
    SetRenderStateCached(D3DRS_FOGENABLE, FALSE);
    SetRenderStateCached(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    SetRenderStateCached(D3DRS_FOGCOLOR, 0);
    SetRenderStateCached(D3DRS_FOGSTART, FloatBits(0.0f));
    SetRenderStateCached(D3DRS_FOGEND, FloatBits(1.0f));
    SetForceStateWrite(0);
    D3DMATERIAL9 material{};
    // Read back from the device, so the cache matches the material it already holds.
    Device()->GetMaterial(&material);
    gCache.material = material;
    gCache.materialKnown = true;

    // Cache values the core re-application writes.
    gCache.stagesInUse = 0;
    gCache.viewport = {
        0,    0,   static_cast<DWORD>(ScreenMode.width), static_cast<DWORD>(ScreenMode.height),
        0.0f, 1.0f};
    gCache.viewportKnown = true;
    gCache.renderStates[D3DRS_ZENABLE] = {D3DZB_TRUE, true};
    gCache.renderStates[D3DRS_ZWRITEENABLE] = {FALSE, true};
    gCache.renderStates[D3DRS_ZFUNC] = {D3DCMP_LESSEQUAL, true};
    gCache.renderStates[D3DRS_DEPTHBIAS] = {0, true};
    gCache.renderStates[D3DRS_FILLMODE] = {D3DFILL_SOLID, true};
    gCache.renderStates[D3DRS_SPECULARENABLE] = {TRUE, true};
    gCache.renderStates[D3DRS_LIGHTING] = {TRUE, true};
    gCache.renderStates[D3DRS_SHADEMODE] = {D3DSHADE_FLAT, true};
    // Unknown, so ReapplyCoreDeviceStates skips SetSamplerFilterCached; the filters written above
    // stay on the device.
    gCache.filterMode = kUnknownFilterMode;
    // Cached as the back buffer without a device call.
    gCache.renderTarget = GraphicsDevice.backBuffer;
    ResetPendingBlendState();
    GraphicsDevice.inScene = 0;

    // Writes the primed depth, fill, lighting and shade values, then opens the scene.
    ReapplyCoreDeviceStates();
    Device()->BeginScene();
    GraphicsDevice.inScene = 1;
    ApplyBlendAndStageState(0, nullptr, 0);
    return 0;
}

int ReapplyCoreDeviceStates() {
    if (!Device()) return 0;
    int force = gCache.force;
    // The caller's force flag is saved and restored, so this can run inside a forced block.
    gCache.force = 1;
    WriteViewport();
    if (gCache.scissorKnown) Device()->SetScissorRect(&gCache.scissor);
    SetStageStateDefaults();
    if (gCache.filterMode >= 0 && gCache.filterMode <= 2) SetSamplerFilterCached(gCache.filterMode);
    ApplyBlendAndStageState(0, nullptr, 0);
    for (D3DRENDERSTATETYPE s :
         {D3DRS_ZENABLE, D3DRS_ZWRITEENABLE, D3DRS_ZFUNC, D3DRS_DEPTHBIAS, D3DRS_FILLMODE,
          D3DRS_CULLMODE, D3DRS_SHADEMODE, D3DRS_SPECULARENABLE, D3DRS_DIFFUSEMATERIALSOURCE,
          D3DRS_SPECULARMATERIALSOURCE}) {
        // States never written are skipped rather than sent as 0.
        if (gCache.renderStates[s].known) SetRenderStateCached(s, gCache.renderStates[s].value);
    }
    if (gCache.materialKnown) Device()->SetMaterial(&gCache.material);
    gCache.force = force;
    return 0;
}

int ReapplyAllDeviceStates() {
    if (!Device()) return 0;
    // Written before force is switched on. Force ends at 0 whatever it was before the call.
    SetRenderStateCached(D3DRS_DITHERENABLE, FALSE);
    gCache.force = 1;
    for (int s = 0; s < kStages; ++s) {
        // The loop starts at 1 because Direct3D 9 state types start at 1.
        for (DWORD st = 1; st < kD3DSamplerStateCount; ++st) {
            const CachedWord& w = gCache.samplerStates[s][st];
            if (w.known) SetSamplerStateCached(s, static_cast<D3DSAMPLERSTATETYPE>(st), w.value);
        }
        if (gCache.textureTransformOn[s]) {
            SetTextureTransform(s, 1, &gCache.textureTransforms[s]);
        }
    }
    for (DWORD st = 1; st < kD3DRenderStateCount; ++st) {
        const CachedWord& w = gCache.renderStates[st];
        if (w.known) SetRenderStateCached(static_cast<D3DRENDERSTATETYPE>(st), w.value);
    }
    Device()->SetTransform(D3DTS_WORLD, &gCache.world);
    Device()->SetTransform(D3DTS_VIEW, &gCache.view);
    Device()->SetTransform(D3DTS_PROJECTION, &gCache.projection);
    if (gCache.materialKnown) Device()->SetMaterial(&gCache.material);
    // Only enabled lights are sent.
    for (int i = 0; i < kLights; ++i) {
        if (gCache.lightEnabled[i]) {
            Device()->SetLight(i, &gCache.lights[i]);
            Device()->LightEnable(i, TRUE);
        }
    }
    WriteViewport();
    if (gCache.scissorKnown) Device()->SetScissorRect(&gCache.scissor);
    ResetTexCoordIndices();
    MarkBlendStateDirty();
    ApplyBlendAndStageState(0, nullptr, 0);
    // Finishes with the core states, which include the stage defaults and the known filter mode.
    ReapplyCoreDeviceStates();
    gCache.force = 0;
    return 0;
}

void ForgetDeviceBoundCaches() {
    // The vertex format and shaders live in the vertex batch and the shader layer; the
    // textures bound to the stages are unknown to a new device.
    for (int s = 0; s < kStages; ++s) {
        gCache.texturesKnown[s] = false;
        gCache.textures[s] = nullptr;
    }
}

void ForgetMaterialSources() {
    // Marked written with a value no setter passes, so the next material-source setting always
    // writes.
    gCache.renderStates[D3DRS_DIFFUSEMATERIALSOURCE] = {kUnknownMaterialSource, true};
    gCache.renderStates[D3DRS_SPECULARMATERIALSOURCE] = {kUnknownMaterialSource, true};
}

void ResetRenderStateCache() {
    // Everything else goes back to its initial value, and the filter and addressing requests are
    // copied back in.
    int requestedFilter = gCache.requestedFilterMode;
    int requestedAddress[kStages][3];
    std::memcpy(requestedAddress, gCache.requestedAddress, sizeof requestedAddress);
    gCache = RenderStateCache{};
    gCache.requestedFilterMode = requestedFilter;
    std::memcpy(gCache.requestedAddress, requestedAddress, sizeof requestedAddress);
}

void ResetRenderStateRequests() {
    // Mode 0 and address 0 are what the defaults read as the point filter and the clamp default.
    gCache.requestedFilterMode = 0;
    std::memset(gCache.requestedAddress, 0, sizeof gCache.requestedAddress);
}
