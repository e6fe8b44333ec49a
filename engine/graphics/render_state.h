// The render-state cache: every value the graphics core gives the Direct3D 9 device goes
// through a setter that keeps the last value written. An unchanged value is not written; a
// changed one first draws the pending vertices (they were built for the old state), then is
// written. Under the force flag every setter writes. The caches are also what the whole
// device state is written again from after a device reset. Without a device the setters do
// nothing.
#pragma once

#include "platform/d3d9/d3d9.h"

// While set, every setter writes even an unchanged value.
void SetForceStateWrite(int force);
int IsForceStateWrite();

// 0 point, 1 linear, 2 anisotropic minification; other modes -1.
int SetSamplerFilterCached(int mode);
int SetMaxAnisotropyCached(int n);
int SetZEnableCached(int v);
int SetZWriteCached(int v);
int SetZFuncCached(int v);
int SetDepthBiasCached(float v);
int SetVertexShaderConstants(int count, int first, const float* data);
int SetPixelShaderConstants(int count, int first, const float* data);
int SetViewTransform(const D3DMATRIX* matrix);
int SetProjectionTransform(const D3DMATRIX* matrix);
int SetWorldTransform(const D3DMATRIX* matrix);
int SetDiffuseMaterialSource(int flag);
int SetSpecularMaterialSource(int flag);
// 0: none, 2: clockwise, other: counter-clockwise.
int SetCullModeCached(int v);
// Stage -1: all eight stages; a stage above 7: -1.
int SetTextureAddressCached(int mode, int stage);
int SetTextureAddressUCached(int mode, int stage);
int SetTextureAddressVCached(int mode, int stage);
int SetTextureAddressWCached(int mode, int stage);
// Stage -1: stages 0-3; enable exactly 1 turns the transform on.
int SetTextureTransform(int stage, int enable, const D3DMATRIX* matrix);
int SetFogEnableCached(int v);
int SetFogVertexModeCached(int v);
int SetFogColourCached(DWORD v);
int SetFogRange(float start, float end);
int SetFogDensityCached(float d);
int SetViewportCached(const D3DVIEWPORT9* viewport);
int SetViewportRect(int x1, int y1, int x2, int y2);
int SetScissorRectCached(const RECT* rect);
int SetRenderTargetCached(IDirect3DSurface9* surface);
// The render target set under the force flag (the switch to the sub back buffer).
int SetRenderTargetForced(IDirect3DSurface9* surface);
int SetLightingCached(int v);
int SetLightingNoFlush(int v);
int SetAmbientCached(DWORD argb);
int SetMaterialCached(const D3DMATERIAL9* material);
int SetLightCached(int index, const D3DLIGHT9* light);
int SetLightEnableCached(int index, int flag);
int ResetTexCoordIndices();
int SetShadeModeCached(int v);
int SetFillModeCached(int v);
int SetSpecularEnableCached(int v);

// A render state, sampler state or stage state through the cache (for the blend stages).
int SetRenderStateCached(D3DRENDERSTATETYPE state, DWORD value);
int SetSamplerStateCached(int stage, D3DSAMPLERSTATETYPE state, DWORD value);
int SetTextureStageStateCached(int stage, D3DTEXTURESTAGESTATETYPE state, DWORD value);
int SetTextureCached(int stage, IDirect3DBaseTexture9* texture);
// The cached value of a render state (0 when never written).
DWORD GetCachedRenderState(D3DRENDERSTATETYPE state);
DWORD GetCachedStageState(int stage, D3DTEXTURESTAGESTATETYPE state);
// The number of texture stages in use.
int GetStagesInUse();
void SetStagesInUse(int count);
// Writes the filter mode and the maximum anisotropy again for every stage in use (forced).
int ReapplyStageFilters();

int SetStageStateDefaults();
// Once per start in hardware mode.
int SetDeviceStateDefaults();
int ReapplyCoreDeviceStates();
int ReapplyAllDeviceStates();
// The device was made again: the shader, vertex-format and other device-bound words are
// unknown.
void ForgetDeviceBoundCaches();
// The material-source words hold a value no real one matches, so the next setter writes.
void ForgetMaterialSources();
// Empties the whole cache (a new start); the filter and addressing the draw settings asked
// for are kept.
void ResetRenderStateCache();
// Puts the draw settings' filter (point) and addressing (clamp) back.
void ResetRenderStateRequests();
