// Graphics start-up and shut-down: the choice, once per start, between the Direct3D 9 device
// (hardware mode) and the software screen that the software renderer fills and GDI shows
// (software mode); the objects both modes share (d3d9.dll and the DirectDraw object of the
// vertical-blank timing); and their release.
#pragma once

struct IDirectDraw7;
struct MEMIMG;

// 0, or -1 when no mode could be started.
int StartGraphicsSystem();
// Makes the shared objects and decides HardwareFlag: 0, or -1 without d3d9.dll or DirectDraw.
int InitGraphicsDevice();
// Starts the screen in the mode InitGraphicsDevice decided: the device's defaults, or the
// software screen images; then the drawing defaults and the blend tables. The fonts follow.
void StartDrawScreen();
int CreateDirectDrawObject();
int CreateDirect3DObject();
// Makes the software screen and its two text work images (a failure ends the program). 0.
int CreateSoftwareScreenImage();
// Releases them; the screen is no draw target any more.
void ReleaseSoftwareScreenImage();
int ReleaseGraphicsDevice();
// Hands the device, its texture formats and size limits to the graph stores (hardware mode).
void ConnectGraphsToDevice();
// Releases every device object while the graphics core stays started.
void ShutdownGraphicsDevice();
int ShutdownGraphicsSystem();
// Non-null while the graphics device layer is up.
IDirectDraw7* GetDirectDrawObject();
// Always 0: no DirectDraw drawing path exists.
int IsDirectDrawBackEnd();

// The software screen (back screen) of software mode.
extern MEMIMG ScreenMemImg;
