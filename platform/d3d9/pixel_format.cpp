/*
 * Gives the per-format facts the software device works from: bytes per pixel for sizing rows, and
 * the depth, YUV, colour and alpha classes that the format checks and device creation test.
 * IsColourFormat is built from FormatBytes and the depth and YUV tests, so a format counts as
 * colour only once FormatBytes gives it a size.
 */
#include "platform/d3d9/pixel_format.h"

namespace d3d9 {

// Returns 0 for any format not listed, and callers treat that as unsupported. For YV12 the 1 is
// the luma plane's bytes per pixel; SurfaceBytes adds the chroma planes.
int FormatBytes(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_D32:
        case D3DFMT_D24S8:
        case D3DFMT_D24X8:
            return 4;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
        case D3DFMT_D16:
        case D3DFMT_D16_LOCKABLE:
        case D3DFMT_D15S1:
        case D3DFMT_YUY2:
        case D3DFMT_UYVY:
            return 2;
        case D3DFMT_YV12:
            return 1;
        default:
            return 0;
    }
}

bool IsDepthFormat(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_D32:
        case D3DFMT_D24S8:
        case D3DFMT_D24X8:
        case D3DFMT_D16:
        case D3DFMT_D16_LOCKABLE:
        case D3DFMT_D15S1:
            return true;
        default:
            return false;
    }
}

bool IsYuvFormat(D3DFORMAT format) {
    return format == D3DFMT_YUY2 || format == D3DFMT_UYVY || format == D3DFMT_YV12;
}

bool IsColourFormat(D3DFORMAT format) {
    return FormatBytes(format) != 0 && !IsDepthFormat(format) && !IsYuvFormat(format);
}

// YUY2 and UYVY pack pixels in pairs, so the width must be even; YV12 also halves the height for
// its chroma planes.
bool YuvSizeFits(D3DFORMAT format, UINT width, UINT height) {
    return width % 2 == 0 && (format != D3DFMT_YV12 || height % 2 == 0);
}

// For YV12 two quarter-size chroma planes follow the luma plane; for example, pitch 64 and height
// 48 give 3072 + 2 * 32 * 24 = 4608 bytes.
std::size_t SurfaceBytes(D3DFORMAT format, int pitch, UINT height) {
    const std::size_t luma = static_cast<std::size_t>(pitch) * height;
    if (format != D3DFMT_YV12) return luma;
    return luma + 2 * static_cast<std::size_t>(pitch / 2) * (height / 2);
}

bool FormatHasAlpha(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_A1R5G5B5 || format == D3DFMT_A4R4G4B4;
}

}  // namespace d3d9
