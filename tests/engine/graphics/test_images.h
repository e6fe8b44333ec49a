// Small image files written by the tests (the PNG pictures of the golden comparisons come
// with tests/support/golden_picture.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/golden_picture.h"

using ByteVector = std::vector<uint8_t>;

// A bottom-up 24-bit BMP whose pixel (x, y) is colour(x, y) as 0x00RRGGBB.
template <typename Colour>
ByteVector MakeBmp24(int width, int height, Colour colour) {
    const int pitch = (width * 3 + 3) / 4 * 4;
    const uint32_t dataSize = uint32_t(pitch) * height;
    ByteVector b;
    auto u16 = [&b](uint32_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&u16](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    b.push_back('B');
    b.push_back('M');
    u32(54 + dataSize);
    u32(0);
    u32(54);
    u32(40);
    u32(uint32_t(width));
    u32(uint32_t(height));
    u16(1);
    u16(24);
    u32(0);
    u32(dataSize);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (int y = height - 1; y >= 0; --y) {
        int written = 0;
        for (int x = 0; x < width; ++x, written += 3) {
            const uint32_t c = colour(x, y);
            b.push_back(uint8_t(c));
            b.push_back(uint8_t(c >> 8));
            b.push_back(uint8_t(c >> 16));
        }
        for (; written < pitch; ++written)
            b.push_back(0);
    }
    return b;
}

void WriteBytes(const std::string& path, const ByteVector& bytes);
