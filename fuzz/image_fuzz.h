// Shared by the image fuzz targets: a memory stream over the input and the checks after.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/memory.h"
#include "engine/files/stream.h"
#include "engine/images/convert.h"
#include "engine/images/decoders.h"

// Runs `decode` over the bytes through a memory stream; a decoded image is checked, then
// released.
template <typename Decode>
inline void FuzzDecodeBytesOnce(const std::uint8_t* data, std::size_t size, Decode decode) {
    MemoryReader* reader = OpenMemoryReader(data, static_cast<int>(size));
    if (!reader) return;
    StreamDescription stream{*GetMemoryReaderStreamFunctions(), ToStreamHandle(reader)};
    BaseImage image{};
    int result = decode(&stream, &image);
    CloseMemoryReader(ToStreamHandle(reader));
    if (result != 0) {
        if (image.pixels) __builtin_trap();  // a refusal keeps no pixel block
        return;
    }
    if (image.width <= 0 || image.height <= 0 || !image.pixels) __builtin_trap();
    // Every byte the image claims must be readable.
    std::size_t bytes = GetBaseImageByteSize(&image);
    volatile std::uint8_t sink = 0;
    for (std::size_t i = 0; i < bytes; i += 61)
        sink = sink + image.pixels[i];
    if (bytes) sink = sink + image.pixels[bytes - 1];
    ReleaseBaseImage(&image);
}

// The same, and the tracked allocator must hold no more blocks afterwards than before.
template <typename Decode>
inline void FuzzDecodeBytes(const std::uint8_t* data, std::size_t size, Decode decode) {
    std::int32_t blocks = AllocatedBlocks();
    FuzzDecodeBytesOnce(data, size, decode);
    if (AllocatedBlocks() != blocks) __builtin_trap();
}

// Converts the whole image into a fresh image of the format (small images only, to keep the
// run fast).
inline void FuzzConvertInto(BaseImage* source, const PixelFormat& format) {
    if (static_cast<std::size_t>(source->width) * source->height > (1u << 20)) return;
    BaseImage dest{};
    if (CreateBaseImage(source->width, source->height, &format, &dest) != 0) return;
    RECT rect{0, 0, source->width, source->height};
    ConvertPixelFormatBlt(dest.pixels, dest.pitch, &dest.format, source->pixels, source->pitch,
                          &source->format, nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0, 0, 0, 0,
                          0);
    ReleaseBaseImage(&dest);
}
