// The pixel formats the software device stores: their sizes, and conversion of one pixel to
// and from 8-bit A, R, G, B (0xAARRGGBB). Narrow channels widen by repeating their bits and
// narrow again by dropping the low bits; formats without alpha read as opaque.
//
// Off-screen plain surfaces may also hold YUV video frames: YUY2 (Y0 U Y1 V) and UYVY
// (U Y0 V Y1), two pixels in four bytes, and planar YV12: the luma rows, then the V rows and
// the U rows at half the pitch, each chroma sample covering 2 x 2 pixels. They read as RGB
// through the BT.601 studio-range rule in 14-bit fixed point.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d9/d3d9.h"

namespace d3d9 {

// Bytes per pixel of a format the device stores (YV12: of its luma plane); 0 for one it
// does not.
int FormatBytes(D3DFORMAT format);
// RGB formats a render target, texture or back buffer can have.
bool IsColourFormat(D3DFORMAT format);
bool IsYuvFormat(D3DFORMAT format);
// Whether a YUV surface can be width x height: whole pixel pairs (YV12: whole 2 x 2 blocks).
bool YuvSizeFits(D3DFORMAT format, UINT width, UINT height);
// Bytes a surface of the format needs for height rows of pitch bytes (YV12: with its two
// chroma planes).
std::size_t SurfaceBytes(D3DFORMAT format, int pitch, UINT height);
bool IsDepthFormat(D3DFORMAT format);
bool FormatHasAlpha(D3DFORMAT format);

// Widening of one channel of `bits` bits to 8 by bit replication.
constexpr std::uint32_t Widen(std::uint32_t value, int bits) {
    switch (bits) {
        case 1:
            return value ? 255u : 0u;
        case 4:
            return value * 17u;
        case 5:
            return (value << 3) | (value >> 2);
        case 6:
            return (value << 2) | (value >> 4);
        default:
            return value;
    }
}

// One pixel as 0xAARRGGBB.
inline std::uint32_t DecodePixel(D3DFORMAT format, const BYTE* pixel) {
    std::uint32_t v;
    switch (format) {
        case D3DFMT_A8R8G8B8:
            return *reinterpret_cast<const std::uint32_t*>(pixel);
        case D3DFMT_X8R8G8B8:
            return *reinterpret_cast<const std::uint32_t*>(pixel) | 0xFF000000u;
        case D3DFMT_R5G6B5:
            v = *reinterpret_cast<const std::uint16_t*>(pixel);
            return 0xFF000000u | (Widen(v >> 11, 5) << 16) | (Widen((v >> 5) & 63, 6) << 8) |
                   Widen(v & 31, 5);
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
            v = *reinterpret_cast<const std::uint16_t*>(pixel);
            return ((format == D3DFMT_X1R5G5B5 || (v & 0x8000)) ? 0xFF000000u : 0u) |
                   (Widen((v >> 10) & 31, 5) << 16) | (Widen((v >> 5) & 31, 5) << 8) |
                   Widen(v & 31, 5);
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
            v = *reinterpret_cast<const std::uint16_t*>(pixel);
            return ((format == D3DFMT_X4R4G4B4 ? 0xFFu : Widen(v >> 12, 4)) << 24) |
                   (Widen((v >> 8) & 15, 4) << 16) | (Widen((v >> 4) & 15, 4) << 8) |
                   Widen(v & 15, 4);
        default:
            return 0;
    }
}

// One YUV sample as opaque 0xAARRGGBB: each channel (luma x 19070 + chroma terms) / 16384,
// the division truncating, clamped to 0..255.
inline std::uint32_t YuvToArgb(int y, int u, int v) {
    const int luma = 19070 * (y - 16), cu = u - 128, cv = v - 128;
    auto channel = [](int sum) {
        const int value = sum / 16384;
        return static_cast<std::uint32_t>(value < 0 ? 0 : value > 255 ? 255 : value);
    };
    return 0xFF000000u | channel(luma + 26148 * cv) << 16 |
           channel(luma - 6406 * cu - 13320 * cv) << 8 | channel(luma + 33062 * cu);
}

// Stores 0xAARRGGBB in the format, keeping the high bits of each channel.
inline void EncodePixel(D3DFORMAT format, std::uint32_t argb, BYTE* pixel) {
    const std::uint32_t a = argb >> 24, r = (argb >> 16) & 255, g = (argb >> 8) & 255,
                        b = argb & 255;
    switch (format) {
        case D3DFMT_A8R8G8B8:
            *reinterpret_cast<std::uint32_t*>(pixel) = argb;
            return;
        case D3DFMT_X8R8G8B8:  // the unused byte is stored as 0xFF
            *reinterpret_cast<std::uint32_t*>(pixel) = argb | 0xFF000000u;
            return;
        case D3DFMT_R5G6B5:
            *reinterpret_cast<std::uint16_t*>(pixel) =
                static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
            return;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
            *reinterpret_cast<std::uint16_t*>(pixel) = static_cast<std::uint16_t>(
                ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
            return;
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
            *reinterpret_cast<std::uint16_t*>(pixel) = static_cast<std::uint16_t>(
                ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
            return;
        default:
            return;
    }
}

}  // namespace d3d9
