// Drawing and measuring text with a font: glyph by glyph from the font's glyph cache, as
// parts of the cache graph drawn through the 2-D calls (Direct3D mode) or as pixels written
// into a software image (software mode). (x, y) is the top-left of the line; colours are
// pixels of the screen's format (MakeScreenColour), multiplied by the draw tint.
#pragma once

#include "platform/win32/win32_types.h"

struct MEMIMG;

// Formats with a bounded formatter into 2048 bytes (a longer result is cut) and draws with
// the default font, horizontally, without edge colour.
int DrawFormattedText(int x, int y, DWORD colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int DrawTextWithDefaultFont(int x, int y, const char* text, DWORD colour, DWORD edgeColour);
// 0, or -1 (logged) for a bad handle. The edge colour is used by edged fonts only.
int DrawTextWithFont(int x, int y, const char* text, DWORD colour, int handle, DWORD edgeColour,
                     int vertical);
// The drawing core: with drawFlag 0 it only measures. Returns the line's length in pixels, or
// -1; size receives {width, height} of the line.
int RenderFontText(int drawFlag, int x, int y, const char* text, DWORD colour, MEMIMG* target,
                   const RECT* clip, int handle, DWORD edgeColour, int length, int vertical,
                   int* size);
int DrawTextViaTextureCache(int handle, const char* text, int x, int y, DWORD colour,
                            DWORD edgeColour, int vertical);
int DrawTextViaMemoryCache(int handle, int x, int y, const char* text, DWORD colour,
                           DWORD edgeColour, int vertical);
// The line's length in pixels with the font (-1 for a bad handle).
int GetTextWidthWithFont(const char* text, int length, int handle);

// The screen-sized work images of text drawn through a blend (software mode); released by
// the font system's end.
MEMIMG* TextWorkMemImg();
MEMIMG* TextWorkAlphaMemImg();
void ReleaseTextWorkImages();
