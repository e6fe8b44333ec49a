// ConvertPixelFormatBlt between formats made from arbitrary masks (any channel widths, 0 and
// 32 included), with arbitrary options, over a small image: no out-of-range shift, division
// by zero or access outside the two images.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/images/convert.h"

namespace {

// Serves the input bytes in order and yields zero once they run out, so a short input still builds
// every format and image in full.
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    // Big-endian: the bytes 01 02 03 04 give 0x01020304.
    std::uint32_t Next32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | Next8();
        return v;
    }
    std::uint8_t Next8() {
        if (!size) return 0;
        --size;
        return *data++;
    }
};

PixelFormat MakeFormat(Input& in) {
    static const int kBits[4] = {8, 16, 24, 32};
    PixelFormat f{};
    // The low two bits pick the depth, from 8 to 32 bits.
    int bits = kBits[in.Next8() & 3];
    std::uint32_t masks[4];
    for (std::uint32_t& m : masks)
        m = in.Next32() & DepthMask(bits);
    SetPixelFormatFromMasks(&f, bits, masks[0], masks[1], masks[2], masks[3]);
    // A fixed pattern fills the palette, so palette lookups read set values; entry 2, channel 1
    // holds 2*7+31 = 45.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 4; ++c)
            f.palette[i][c] = static_cast<std::uint8_t>(i * 7 + c * 31);
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    PixelFormat source = MakeFormat(in), dest = MakeFormat(in), alpha = MakeFormat(in);
    std::uint8_t flags = in.Next8();
    std::uint32_t key = in.Next32();
    // The width is 1 to 8 and the height 1 to 4.
    int width = 1 + (in.Next8() & 7), height = 1 + (in.Next8() & 3);
    // Four bytes a pixel covers the widest depth in kBits (32 bits), whatever formats were drawn.
    std::vector<std::uint8_t> src(width * height * 4), dst(width * height * 4),
        alp(width * height * 4);
    for (std::uint8_t& b : src)
        b = in.Next8();
    for (std::uint8_t& b : alp)
        b = in.Next8();
    RECT rect{0, 0, width, height};
    // Flag bit 0 decides whether the alpha image is passed, bits 3 and 4 taken modulo 3 give 0 to
    // 2, and the key's low bit fills the last option.
    ConvertPixelFormatBlt(dst.data(), width * dest.bytesPerPixel, &dest, src.data(),
                          width * source.bytesPerPixel, &source, alp.data(),
                          width * alpha.bytesPerPixel, (flags & 1) ? &alpha : nullptr, 0, 0, &rect,
                          (flags >> 1) & 1, (flags >> 2) & 1, key, (flags >> 3) % 3,
                          (flags >> 5) & 1, (flags >> 6) & 1, (flags >> 7) & 1, key & 1);
    // Pixel codes of any format decode and encode without trouble.
    int r, g, b, a;
    // The colour key is reused as a pixel code of the source format.
    DecodePixelColour(&source, key, &r, &g, &b, &a);
    EncodePixelColour(&dest, r, g, b, a);
    return 0;
}
