// The Direct3D 9 device of the graphics core: its creation for the current screen mode, the
// screen, depth and texture formats, the capability flags that steer drawing, and the two
// extra surfaces that go with it (the depth buffer and the sub back buffer).
#pragma once

#include "platform/d3d9/d3d9.h"

// 0, or -1 (the caller falls back to software mode).
int CreateDirect3DDevice();
int CreateDepthBuffer();
int CreateSubBackBuffer();
int PickMultiSampleLevel(D3DFORMAT format, int* samples, int* quality);
// 0 without shaders; 300 for an adapter of shader model 3, else 200.
int QueryShaderModelLevel();
// The smallest power of two not below n (1 for n up to 1).
int NextPowerOfTwo(int n);
