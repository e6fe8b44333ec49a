// Colour conversion of decoded movie pictures: fixed-point BT.601 studio-range tables built
// once at start-up, the integer path for 4:2:0 pictures and the float path for every other
// chroma layout. Pictures are three planes; the output is 32-bit XRGB (blue, green, red, 255).
#pragma once

#include <cstdint>

// Index -512..767 of the clamp table; value min(max(i, 0), 255).
inline constexpr int kYuvClampLow = -512;
inline constexpr int kYuvClampSize = 1280;
extern std::uint8_t YuvClampTable[kYuvClampSize];

// Five tables of 256 entries, coefficient x 16384 (truncated) times the centred sample.
struct YuvToRgbTableSet {
    std::int32_t vToRed[256];
    std::int32_t uToGreen[256];
    std::int32_t vToGreen[256];
    std::int32_t uToBlue[256];
    std::int32_t luma[256];
};
extern YuvToRgbTableSet YuvToRgbTables;

// Fills both tables; the engine's start-up calls it once. 0.
int BuildYuvToRgbTables();

// One planar picture as the decoder hands it out.
struct YuvPlanes {
    const std::uint8_t* y;
    const std::uint8_t* u;
    const std::uint8_t* v;
    int yWidth, yHeight, yStride;
    int uvWidth, uvHeight, uvStride;
};

// 1 when the chroma planes are exactly half the luma plane in both directions.
bool IsYuv420(const YuvPlanes& planes);

// Writes the picture into an XRGB image of width x height pixels (pitch in bytes), as far as
// both reach: 4:2:0 through the tables, anything else per pixel in single precision with the
// chroma sample of the layout: (x / 2, y) for 4:2:2, (x, y) for 4:4:4.
void ConvertYuvToXrgb(const YuvPlanes& planes, std::uint8_t* pixels, int pitch, int width,
                      int height);

// The integer rule for one pixel: red, green, blue of luma y with chroma u, v.
void YuvPixelToRgb(int y, int u, int v, int* red, int* green, int* blue);
// The float rule for one pixel, used for layouts other than 4:2:0.
void YuvPixelToRgbFloat(int y, int u, int v, int* red, int* green, int* blue);
