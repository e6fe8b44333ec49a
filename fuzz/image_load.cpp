// Arbitrary bytes through the whole loader (every decoder in order) on a memory stream, then
// the image (decoded from DXT first when compressed) converted into 16- and 32-bit images.
#include "engine/images/image_load.h"
#include <initializer_list>

#include "engine/images/dxt.h"
#include "image_fuzz.h"

namespace {

void LoadAndConvert(const std::uint8_t* data, std::size_t size) {
    LimitImagePixels(kFuzzImagePixels);
    BaseImage image{};
    if (LoadImageAsBaseImage(nullptr, data, static_cast<int>(size), 1, &image, 0) != 0) {
        if (image.pixels) __builtin_trap();
        return;
    }
    if (static_cast<std::size_t>(image.width) * image.height <= (1u << 20) &&
        DecodeDxtBaseImageToArgb(&image) == 0) {
        PixelFormat r5g6b5{}, a1r5g5b5{}, xrgb{}, argb{};
        SetPixelFormatFromMasks(&r5g6b5, 16, 0xF800, 0x07E0, 0x001F, 0);
        SetPixelFormatFromMasks(&a1r5g5b5, 16, 0x7C00, 0x03E0, 0x001F, 0x8000);
        SetXrgb8PixelFormat(&xrgb);
        SetArgb8PixelFormat(&argb);
        for (const PixelFormat* format : {&r5g6b5, &a1r5g5b5, &xrgb, &argb})
            FuzzConvertInto(&image, *format);
    }
    ReleaseBaseImage(&image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::int32_t blocks = AllocatedBlocks();
    LoadAndConvert(data, size);
    if (AllocatedBlocks() != blocks) __builtin_trap();  // the allocator reports no leak
    return 0;
}
