// The pixel formats the software device stores: their sizes, and conversion of one pixel to
// and from 8-bit A, R, G, B (0xAARRGGBB). Narrow channels widen by repeating their bits and
// narrow again by dropping the low bits; formats without alpha read as opaque.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

namespace d3d9 {

// Bytes per pixel of a format the device stores; 0 for one it does not.
int FormatBytes(D3DFORMAT format);
bool IsColourFormat(D3DFORMAT format);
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
