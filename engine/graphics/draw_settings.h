// The graphics core's drawing state block: the fields every draw reads, and the small
// rectangle and screen-colour helpers the drawing code shares.
#pragma once

#include "platform/win32/win32_types.h"

struct MEMIMG;

struct DrawSettingsState {
    // Draw area: right and bottom exclusive, kept inside the current target.
    RECT drawArea;
    int drawAreaEmpty;
    int blendMode;       // 0-15
    int blendParameter;  // 0-255
    int blendGraphBorderParameter;
    int blendGraphBorderRange;
    // Blue, green, red multipliers and a fourth byte that stays 0; read together the first
    // three bytes are 0xRRGGBB, 0xFFFFFF meaning no tint.
    BYTE drawTint[4];
    int screenColourBits;  // 16 or 32; 0 while no screen mode is set
};

extern DrawSettingsState DrawSettings;

// Current software draw target and selected blend graph (null when none).
extern MEMIMG* DrawTargetMemImg;
extern MEMIMG* BlendGraphMemImg;

// The tint as 0xRRGGBB.
inline DWORD DrawTintRgb() {
    return (DWORD{DrawSettings.drawTint[2]} << 16) | (DWORD{DrawSettings.drawTint[1]} << 8) |
           DrawSettings.drawTint[0];
}

// Intersects r with clip in place; an empty result stays on the clip edge.
int ClipRectToRect(RECT* r, const RECT* clip);

// 16 or 32; 16 while no depth is set.
int GetScreenColourBits();

// A raw pixel of the screen's format: RGB565 on a 16-bit screen, XRGB8888 otherwise.
DWORD MakeScreenColour(int red, int green, int blue);
