// The programmable pipeline of a shader model 2 device: the shader flag, the shader objects
// made from the built-in pack (shader_pack.h), the shaders bound to the device, the vertex
// declarations and the colour-conversion volume texture. The 2-D drawing always runs with
// shaders off; the flag decides whether shader constants also reach the device
// (render_state.h). Buffer and shader handles live in buffer_handles.h.
#pragma once

#include "platform/d3d9/d3d9.h"

// The two pack slots start-up makes into shader objects to prove the device takes the code.
inline constexpr int kProbeVertexShaderSlot = 32774;
inline constexpr int kProbePixelShaderSlot = 2454;
inline constexpr int kVertexDeclarationCount = 55;
inline constexpr int kMaxBrightnessTextureSize = 128;

// Decides the shader flag and loads the shader-constant register 0 of both kinds. 0.
int SetUpShaders();
// Unsets both shaders and releases every shader object made from the pack.
void ReleaseShaderObjects();
// The shader object of a pack slot, made on first use; null when the slot holds no code the
// device takes (or there is no device or pack).
IDirect3DVertexShader9* PackVertexShader(int slot);
IDirect3DPixelShader9* PackPixelShader(int slot);

// Code the device may be given: whole 32-bit tokens, aligned, and an end token within the
// size (the device reads up to the end token).
bool IsShaderCodeWhole(const void* code, int size);

// The shaders bound to the device, through a cache: a change draws the pending vertices
// first. 0, or -1 without a device.
int SetVertexShaderCached(IDirect3DVertexShader9* shader);
int SetPixelShaderCached(IDirect3DPixelShader9* shader);
// Both shaders off where one may be set (the draw preparation).
void SwitchShadersOff();
// Both shaders off on the device whatever the cache says (the stage defaults).
void ForceShadersOff();
// A new device: which shaders are bound is unknown.
void ForgetBoundShaders();
IDirect3DVertexShader9* BoundVertexShader();
IDirect3DPixelShader9* BoundPixelShader();

// Makes and releases the 55 vertex declarations; the release also unsets both shaders.
void CreateVertexDeclarations();
void ReleaseVertexDeclarations();
// Declaration i (0-53: family, variant and extra count; 54: the separate one), or null.
IDirect3DVertexDeclaration9* GetVertexDeclaration(int index);

// The volume texture that maps a colour (2x, 2y, 2z) to its full-brightness colour. 0 or -1.
int CreateMaxBrightnessVolumeTexture();
void ReleaseMaxBrightnessVolumeTexture();
IDirect3DVolumeTexture9* GetMaxBrightnessVolumeTexture();
// The colour of the same hue and saturation at full value; black and greys give white.
void ConvertToMaxBrightness(int red, int green, int blue, int* outRed, int* outGreen, int* outBlue);

// The engine's constant set (0) is the only one and always current. 0.
int SelectShaderConstantSet(int set);
