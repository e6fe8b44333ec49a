// A 5 x 7 pixel font of our own for the printable ASCII characters: the source of the
// game's bitmap font and of every text written into pictures (labels, help pages, the
// ids under the cells of the contact sheets).
#pragma once

#include <string>

#include "tools/datagen/canvas.h"

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;

// Bit (4 - x) of row y is set where character c has ink; unknown characters give a box.
unsigned GlyphRow(char c, int y);
// Writes text at (x, y), each pixel scale x scale, advancing (glyph width + 1) x scale.
void DrawText(Canvas* canvas, int x, int y, const std::string& text, Rgba colour, int scale = 1);
// The same with a one-pixel dark outline around the letters.
void DrawOutlinedText(Canvas* canvas, int x, int y, const std::string& text, Rgba colour,
                      Rgba outline, int scale = 1);
// Width in pixels of the text at that scale.
int TextWidth(const std::string& text, int scale = 1);
