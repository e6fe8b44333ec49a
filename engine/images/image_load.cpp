/*
 * Loads an image from a data file or from memory by trying each built-in decoder in turn on one
 * stream. After that it can mirror the result or turn it into a DIB, and it can fetch a matching
 * alpha image. LoadImageToBaseImage opens the stream, calls LoadBaseImageFromStream, and closes
 * the memory reader as soon as decoding ends. It then mirrors the image and either hands the image
 * over or passes it to MakeDib. The two wrappers call it with makeDib off, once for the colour
 * image and once for an alpha image named by MakeAlphaImageFileName or given in memory.
 */
#include "engine/images/image_load.h"

#include <cstring>

#include "engine/core/memory.h"
#include "engine/files/data_file.h"
#include "engine/fonts/double_byte.h"
#include "engine/images/dxt.h"
#include "engine/images/operations.h"

const ImageDecoder BuiltinImageDecoders[7] = {
    DecodeBmpImage, DecodeJpegImage, DecodePngImage, DecodeRawBgraImage,
    DecodeTgaImage, DecodeDdsImage,  nullptr};

namespace {

// Consumes the decoded image on every path. On success the header and pixels go to the caller, and
// on -1 both out-pointers are left untouched.
int MakeDib(BaseImage* decoded, BITMAPINFO256** dibHeader, uint8_t** dibPixels) {
    if (DecodeDxtBaseImageToArgb(decoded) != 0) {
        ReleaseBaseImage(decoded);
        return -1;
    }
    auto* header =
        static_cast<BITMAPINFO256*>(MemAllocZero(sizeof(BITMAPINFO256), __FILE__, __LINE__));
    uint8_t* pixels = nullptr;
    // BaseImageToDib gives 0 when the DIB reuses the image's own pixel block, 1 when it made a
    // fresh copy, and -1 on failure.
    int made = header ? BaseImageToDib(decoded, header, &pixels, 0, 0) : -1;
    if (made < 0) {
        if (header) MemFree(header);
        ReleaseBaseImage(decoded);
        return -1;
    }
    // A shared block now belongs to the caller through the DIB pixels.
    if (made == 0) decoded->pixels = nullptr;
    ReleaseBaseImage(decoded);
    *dibHeader = header;
    *dibPixels = pixels;
    return 0;
}

}  // namespace

int LoadBaseImageFromStream(StreamDescription* stream, BaseImage* image) {
    // Each decoder reads from offset 0, and a refusing decoder may leave fields set, so the stream
    // is rewound and the image cleared before every trial. The first decoder that returns 0 wins;
    // if none does, the image ends zeroed.
    for (const ImageDecoder* decoder = BuiltinImageDecoders; *decoder; ++decoder) {
        stream->functions.Seek(stream->handle, 0, 0);
        std::memset(image, 0, sizeof(BaseImage));
        if ((*decoder)(stream, image) == 0) return 0;
    }
    std::memset(image, 0, sizeof(BaseImage));
    return -1;
}

int LoadImageToBaseImage(const char* fileName, const void* memoryImage, int memorySize,
                         int fromMemory, int makeDib, int mirror, BaseImage* image,
                         BITMAPINFO256** dibHeader, uint8_t** dibPixels) {
    StreamDescription stream{};
    MemoryReader* reader = nullptr;
    DataFileHandle file = 0;
    if (fromMemory) {
        reader = OpenMemoryReader(memoryImage, memorySize);
        if (!reader) return -1;
        stream.functions = *GetMemoryReaderStreamFunctions();
        stream.handle = ToStreamHandle(reader);
    } else {
        file = OpenDataFileEx(fileName, 0, 1, 0);
        if (!file) return -1;
        stream.functions = *GetDataFileStreamFunctions();
        stream.handle = static_cast<StreamHandle>(file);
    }
    BaseImage decoded{};
    int result = LoadBaseImageFromStream(&stream, &decoded);
    if (reader) CloseMemoryReader(ToStreamHandle(reader));
    // MirrorBaseImage rejects compressed images, so DXT data is decoded to ARGB first.
    if (result == 0 && mirror == 1) {
        if (DecodeDxtBaseImageToArgb(&decoded) != 0) {
            ReleaseBaseImage(&decoded);
            result = -1;
        } else {
            MirrorBaseImage(&decoded);
        }
    }
    if (result == 0) {
        // With makeDib set, `image` is never written; the result goes only to the DIB pointers.
        if (makeDib) {
            result = MakeDib(&decoded, dibHeader, dibPixels);
        } else {
            *image = decoded;
        }
    }
    if (file) CloseDataFile(file);
    return result;
}

int LoadImageAsBaseImage(const char* fileName, const void* memoryImage, int memorySize,
                         int fromMemory, BaseImage* image, int mirror) {
    return LoadImageToBaseImage(fileName, memoryImage, memorySize, fromMemory, 0, mirror, image,
                                nullptr, nullptr);
}

int LoadBaseImageWithAlpha(const char* fileName, const void* memoryImage, int memorySize,
                           int fromMemory, const void* alphaMemoryImage, int alphaMemorySize,
                           int alphaSource, BaseImage* colourImage, BaseImage* alphaImage,
                           int mirror) {
    if (LoadImageToBaseImage(fileName, memoryImage, memorySize, fromMemory, 0, mirror, colourImage,
                             nullptr, nullptr) != 0)
        return -1;
    if (alphaSource == 0) {
        char alphaName[kAlphaFileNameSize];
        // A name too long for the side file counts as a missing alpha image, not as a failure of
        // the colour image.
        if (MakeAlphaImageFileName(fileName, alphaName) != 0) return 1;
        return LoadImageToBaseImage(alphaName, nullptr, 0, 0, 0, mirror, alphaImage, nullptr,
                                    nullptr) == 0
                   ? 0
                   : 1;
    }
    if (alphaSource == 1) {
        return LoadImageToBaseImage(nullptr, alphaMemoryImage, alphaMemorySize, 1, 0, mirror,
                                    alphaImage, nullptr, nullptr) == 0
                   ? 0
                   : 1;
    }
    return 1;
}

int MakeAlphaImageFileName(const char* source, char* dest) {
    dest[0] = '\0';
    std::size_t length = std::strlen(source);
    // The result needs the name, two suffix characters and the terminator: 257 + 3 = 260 fits, and
    // anything longer is refused.
    if (length + 3 > static_cast<std::size_t>(kAlphaFileNameSize)) return -1;
    const char* dot = std::strrchr(source, '.');
    std::size_t stem = dot ? static_cast<std::size_t>(dot - source) : length;
    // Copy up to the dot a character at a time, so a lead byte keeps its trail byte.
    std::size_t i = 0;
    CharsetIndex charset = EngineCharset();
    // A lead byte copies its pair at once, so i can end one past the stem when a pair straddles
    // the dot; the tail copy below starts at i, so no byte is copied twice.
    while (i < stem) {
        if (IsDoubleByteLead(source + i, charset) && i + 1 < length) {
            dest[i] = source[i];
            dest[i + 1] = source[i + 1];
            i += 2;
        } else {
            dest[i] = source[i];
            ++i;
        }
    }
    // "a.png" (stem 1) becomes "a" + "_a" + ".png", giving "a_a.png"; a name without a dot, such
    // as "readme", becomes "readme_a". The tail copy includes the terminator.
    std::memcpy(dest + i, "_a", 2);
    std::memcpy(dest + i + 2, source + i, length - i + 1);
    return 0;
}
