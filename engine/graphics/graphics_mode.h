// The two facts about the graphics core that every graph and draw call tests: whether the
// core is started, and whether it draws through the Direct3D device (HardwareFlag) or into
// the software screen. The graphics start-up and shut-down set them.
#pragma once

struct MEMIMG;

// 1 while the graphics core is started.
int IsGraphicsStarted();
// 1 in Direct3D mode, 0 in software mode.
int IsHardwareMode();
void SetGraphicsModeFlags(int started, int hardware);

// The software back screen (software mode), or null.
MEMIMG* GetScreenMemImg();
void SetScreenMemImg(MEMIMG* screen);

// Direct3D mode: the device that draws, and the texture format of each texture-format index
// of graphs (0 = none). The device set-up sets them.
struct IDirect3DDevice9;
IDirect3DDevice9* GetDrawDevice();
void SetDrawDevice(IDirect3DDevice9* device, const unsigned int* textureFormats, int count);
unsigned int GetTextureFormatOf(int index);
