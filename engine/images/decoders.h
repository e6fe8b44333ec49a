// The built-in image decoders and the stream they read from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/files/stream.h"
#include "engine/images/base_image.h"

// Every decoder: 0 when it accepted the data and filled the image (the pixel block now
// belongs to the image), -1 when it refused, having freed whatever it allocated. Decoders
// read from offset 0 and never close the stream.
using ImageDecoder = int (*)(StreamDescription* stream, BaseImage* image);

int DecodeBmpImage(StreamDescription* stream, BaseImage* image);
int DecodeJpegImage(StreamDescription* stream, BaseImage* image);
int DecodePngImage(StreamDescription* stream, BaseImage* image);
int DecodeRawBgraImage(StreamDescription* stream, BaseImage* image);
int DecodeTgaImage(StreamDescription* stream, BaseImage* image);
int DecodeDdsImage(StreamDescription* stream, BaseImage* image);

// Trial order, null-terminated.
extern const ImageDecoder BuiltinImageDecoders[7];

// Largest pixel count a decoder accepts (8192 x 8192).
constexpr std::size_t kMaxImagePixels = std::size_t{1} << 26;

// Little-endian fields of file headers.
inline uint32_t LoadLe32(const uint8_t* p) {
    return LoadPixelCode(p, 4);
}
inline int LoadLe16(const uint8_t* p) {
    return static_cast<int>(LoadPixelCode(p, 2));
}

// Stream helpers shared by the decoders.
// Bytes from the current position to the end of the stream (the position is kept).
std::size_t StreamBytesLeft(StreamDescription* stream);
// Reads exactly `size` bytes as one item; false, with nothing promised about the buffer, when
// the stream holds fewer. A reader that hands back a short last item is not trusted.
bool ReadStreamExact(StreamDescription* stream, void* buffer, std::size_t size);
// Reads up to `size` bytes; returns how many came back.
std::size_t ReadStreamBytes(StreamDescription* stream, void* buffer, std::size_t size);
bool SeekStream(StreamDescription* stream, long offset, int origin);
// Width and height inside the decoders' bounds (both at least 1, at most the pixel limit).
bool ImageSizeAcceptable(int64_t width, int64_t height);
// Lowers the pixel count that decoders accept below kMaxImagePixels (0 restores it), so that
// a run over arbitrary input (a fuzz run) does not spend its time on the huge blocks a few
// header bytes can claim.
void LimitImagePixels(std::size_t mostPixels);
