// Shared by the image fuzz targets: a memory stream over the input and the checks after.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/memory.h"
#include "engine/files/stream.h"
#include "engine/images/convert.h"
#include "engine/images/decoders.h"

// The most pixels an image may have in a fuzz run: a few header bytes can claim a picture
// of hundreds of megabytes, and filling such blocks would take nearly all of the run's time
// while the decoders' paths are the same for small pictures.
inline constexpr std::size_t kFuzzImagePixels = std::size_t{1} << 14;

// Runs `decode` over the bytes through a memory stream; a decoded image is checked, then
// released.
template <typename Decode>
inline void FuzzDecodeBytesOnce(const std::uint8_t* data, std::size_t size, Decode decode) {
    LimitImagePixels(kFuzzImagePixels);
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

// Converts the image's top left corner (at most 32 x 32 pixels: the conversion takes the same
// paths for any size, and a run stays fast) into a fresh image of the format.
inline void FuzzConvertInto(BaseImage* source, const PixelFormat& format) {
    const int width = source->width < 32 ? source->width : 32;
    const int height = source->height < 32 ? source->height : 32;
    BaseImage dest{};
    if (CreateBaseImage(width, height, &format, &dest) != 0) return;
    RECT rect{0, 0, width, height};
    ConvertPixelFormatBlt(dest.pixels, dest.pitch, &dest.format, source->pixels, source->pitch,
                          &source->format, nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0, 0, 0, 0,
                          0);
    ReleaseBaseImage(&dest);
}
