// The engine's raw "BGRA" format: a 16-byte header, then 8- or 16-bit channels.
#include <cstring>

#include "engine/core/memory.h"
#include "engine/images/decoders.h"

namespace {

// 16-bit channels: keep the high byte of each, row by row.
bool ReadWideRows(StreamDescription* s, std::size_t width, std::size_t height, uint8_t* out) {
    // Each pixel arrives as four two-byte channels, so one row takes width * 8 bytes. This buffer
    // holds one row at a time, so the whole wide image is never held in memory.
    uint8_t* row = static_cast<uint8_t*>(MemAlloc(width * 8, __FILE__, __LINE__));
    if (!row) return false;
    bool ok = true;
    for (std::size_t y = 0; y < height && ok; ++y) {
        ok = ReadStreamExact(s, row, width * 8);
        // Byte i * 2 + 1 is the second byte of channel i. For example, the channel bytes 0x34 0x12
        // keep 0x12. A failed row read skips the copy and ends the outer loop through `ok`.
        for (std::size_t i = 0; ok && i < width * 4; ++i)
            out[y * width * 4 + i] = row[i * 2 + 1];
    }
    MemFree(row);
    return ok;
}

}  // namespace

int DecodeRawBgraImage(StreamDescription* stream, BaseImage* image) {
    uint8_t header[16];
    // The header holds the magic in bytes 0-3, a channel-size word at 4, the width at 8 and the
    // height at 12.
    if (!ReadStreamExact(stream, header, 16) || std::memcmp(header, "BGRA", 4) != 0) return -1;
    uint32_t channels = LoadLe32(header + 4);
    // Each byte of the word gives one channel's bit count. Only all-8 and all-16 are accepted.
    if (channels != 0x08080808 && channels != 0x10101010) return -1;
    uint32_t width = LoadLe32(header + 8), height = LoadLe32(header + 12);
    if (!ImageSizeAcceptable(width, height)) return -1;
    std::size_t pixelBytes = channels == 0x08080808 ? 4 : 8;
    std::size_t count = static_cast<std::size_t>(width) * height;
    // The check runs before allocating. For example, a 100 x 100 image with 16-bit channels needs
    // 80000 bytes left.
    if (StreamBytesLeft(stream) < count * pixelBytes) return -1;
    // The output is 4 bytes per pixel for either input width, because the wide path has already
    // dropped the low bytes.
    uint8_t* pixels = static_cast<uint8_t*>(MemAlloc(count * 4, __FILE__, __LINE__));
    if (!pixels) return -1;
    bool ok = pixelBytes == 4 ? ReadStreamExact(stream, pixels, count * 4)
                              : ReadWideRows(stream, width, height, pixels);
    if (!ok) {
        MemFree(pixels);
        return -1;
    }
    // The 8-bit RGB format is widened to 32 bits, with alpha in the top byte.
    SetRgb8PixelFormat(&image->format);
    image->format.bitsPerPixel = 32;
    image->format.bytesPerPixel = 4;
    image->format.alphaWidth = 8;
    image->format.alphaShift = 24;
    image->format.alphaMask = 0xFF000000;
    image->format.unusedMask = 0;
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    image->pitch = static_cast<int32_t>(width * 4);
    image->pixels = pixels;
    image->mipCount = 0;
    return 0;
}
