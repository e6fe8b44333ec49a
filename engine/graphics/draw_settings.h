// The graphics core's drawing state block: where drawing goes (the draw target), which part of
// it may be touched (the draw area), how source and destination combine (blend mode,
// parameter, blend graph), the draw tint, the key colour and the settings of graphs made
// later; with the setters, the draw-target selection and the screen-colour helpers.
#pragma once

#include "platform/win32/win32_types.h"

struct MEMIMG;
struct GraphRecord;
struct PixelFormat;

// Depth settings of one draw kind (2-D or 3-D).
struct DepthSettings {
    int testEnable;
    int writeEnable;
    int compareFunction;  // 4: less or equal
    int bias;
};

// Settings read when a graph's pixel store is built.
struct NewGraphSettings {
    int bitDepth;             // 0: the screen's depth (32 for an image with alpha)
    int drawable;             // render-target textures without mip levels
    int keyColour;            // images without alpha honour the transparent key colour
    int alphaChannel;         // blank graphs get an alpha channel
    int sysMemCopy;           // textures keep a system-memory twin
    int movieRoad;            // set while the movie road makes a graph; nothing reads it
    int keyToAlphaSuspended;  // the key-colour-to-alpha conversion is off
    int keyToAlphaSetting;    // no call of the engine turns it on
    int keyFromTopLeft;       // no call of the engine turns it on
    int powerOfTwoDemanded;   // texture tiles are powers of two even for drawable graphs
};

struct DrawSettingsState {
    int drawTarget;  // -2 back screen, -4 front screen, or a drawable graph
    // Draw area: right and bottom exclusive, kept inside the current target and sorted.
    RECT drawArea;
    float drawAreaF[4];  // the same as floats: left, top, right, bottom
    int drawAreaEmpty;
    int targetWidth, targetHeight;
    float depth2D;   // z of every 2-D vertex
    int filterMode;  // 0 nearest, 1 bilinear, 2 anisotropic
    int maxAnisotropy;
    int blendMode;       // 0-15
    int blendParameter;  // 0-255
    int blendGraph;      // graph handle, -1 for none
    int blendGraphBorderParameter;
    int blendGraphBorderRange;
    // Blue, green, red multipliers and a fourth byte that stays 0; read together the first
    // three bytes are 0xRRGGBB, 0xFFFFFF meaning no tint.
    BYTE drawTint[4];
    DWORD transparentKeyColour;  // 0x00RRGGBB of graphs made later
    // Render-state defaults applied by the draw preparation.
    DepthSettings depth2DSet, depth3DSet;
    int fillMode;  // 3 solid
    int cullMode;
    int fogEnable;
    int textureAddress[8][3];  // u, v, w of each texture stage
    NewGraphSettings newGraph;
    // Kept across ResetDrawSettings.
    void (*graphRestoreCallback)(void);
};

extern DrawSettingsState DrawSettings;

// Current software draw target and selected blend graph (null when none).
extern MEMIMG* DrawTargetMemImg;
extern MEMIMG* BlendGraphMemImg;

// The diffuse colour of every 2-D vertex, 0xAARRGGBB (Direct3D mode).
extern DWORD DrawColour;

// The tint as 0xRRGGBB.
inline DWORD DrawTintRgb() {
    return (DWORD{DrawSettings.drawTint[2]} << 16) | (DWORD{DrawSettings.drawTint[1]} << 8) |
           DrawSettings.drawTint[0];
}

// Intersects r with clip in place; an empty result stays on the clip edge.
int ClipRectToRect(RECT* r, const RECT* clip);

// 16 or 32; 16 while no depth is set.
int GetScreenColourBits();

// Every default; called once by the graphics start-up.
int ResetDrawSettings();
int SelectDrawTarget(int target);
int GetDrawTarget();
// Finishes a masked draw still open first (it was clipped to the old area).
int SetDrawClipArea(int x1, int y1, int x2, int y2);
// The same without finishing an open masked draw: for a draw call that narrows the area for
// a part of its own drawing inside its own bracket and puts the area back before it ends.
int SetDrawClipAreaInsideMaskedDraw(int x1, int y1, int x2, int y2);
// The last area asked for, as passed (re-applied after a window move or a device reset).
void GetRequestedDrawArea(int area[4]);
int SetBlendMode(int mode, int parameter);
int SetDrawTint(int red, int green, int blue);
void SetDrawTintRgb(DWORD rgb);
DWORD GetDrawColorArgb();
int SetDrawFilterMode(int mode);
int GetDrawFilterMode();
int GetNewGraphSysMemCopyFlag();
int SelectBlendGraph(int handle, int borderParameter, int borderRange);
// 0 when the selected blend graph covers the graph, -1 when it is smaller or none is live.
int FitsBlendGraph(const GraphRecord* graph);
int SetTransparentKeyColour(int red, int green, int blue);
// A raw pixel of the screen's format: RGB565 on a 16-bit screen, XRGB8888 otherwise.
DWORD MakeScreenColour(int red, int green, int blue);
int SplitScreenColour(DWORD value, DWORD* red, DWORD* green, DWORD* blue);
// Fills a float colour (materials and lights) and returns it.
struct D3DCOLORVALUE;
D3DCOLORVALUE* MakeColourF(D3DCOLORVALUE* colour, float red, float green, float blue, float alpha);
// Before start-up only (-1 afterwards): 0 keeps the graphics core to software drawing.
int SetUseHardwareDrawing(int flag);
int IsHardwareDrawingRequested();

// The screen's pixel format (software screen format in software mode).
const PixelFormat* ScreenPixelFormat();
