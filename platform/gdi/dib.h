// Device-independent bitmaps: the header structures and our DIB converter, which turns
// uncompressed and bit-field bitmaps into top-down 24-bit rows the way a 24-bit DIB section
// receives them.
#pragma once

#include <cstddef>

#include "platform/win32/win32_types.h"

inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_RLE8 = 1;
inline constexpr DWORD BI_RLE4 = 2;
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr UINT DIB_RGB_COLORS = 0;

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

// A BITMAPINFO with room for a whole colour table (or the three bit-field masks).
struct BITMAPINFO256 {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];
};

// Colour table behind a header in a block allocated for 256 entries.
inline RGBQUAD* DibColourTable(BITMAPINFO* info) {
    return reinterpret_cast<BITMAPINFO256*>(info)->bmiColors;
}

// Row size of a 24-bit DIB of this width: width * 3 rounded up to 4.
inline std::size_t Dib24RowSize(int width) {
    return (static_cast<std::size_t>(width) * 3 + 3) & ~static_cast<std::size_t>(3);
}

// Draws a DIB (header, colour table or masks in `info`, `bits` of `bitsSize` bytes) into
// top-down 24-bit rows of `pitch` bytes holding |biHeight| rows of biWidth pixels, as
// SetDIBitsToDevice into a 24-bit DIB section does: palettes of 1, 2, 4 and 8 bits, 16-bit
// 5-5-5, 16- and 32-bit bit fields, 24 and 32 bits, either row order. Pixels the data does
// not reach are left as they were. Returns the number of scan lines drawn, 0 when the header
// describes nothing it can draw (other compressions and depths).
int ConvertDibTo24(const BITMAPINFO256* info, const BYTE* bits, std::size_t bitsSize, BYTE* out,
                   std::size_t pitch);
