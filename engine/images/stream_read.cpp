/*
 * Wraps the stream callbacks with length checks. StreamBytesLeft measures what remains by seeking
 * to the end and back, and the readers refuse or shorten a request to that amount.
 * ImageSizeAcceptable bounds decoder image sizes by kMaxImageSide and a pixel limit that
 * LimitImagePixels can lower.
 */
#include "engine/images/decoders.h"

#include <climits>

std::size_t StreamBytesLeft(StreamDescription* stream) {
    StreamFunctions& f = stream->functions;
    int position = f.Tell(stream->handle);
    f.Seek(stream->handle, 0, 2);
    int end = f.Tell(stream->handle);
    f.Seek(stream->handle, position, 0);
    // Gives 0 when the position is at or past the end.
    return end > position ? static_cast<std::size_t>(end - position) : 0;
}

bool ReadStreamExact(StreamDescription* stream, void* buffer, std::size_t size) {
    if (size == 0) return true;
    if (StreamBytesLeft(stream) < size) return false;
    // One item of `size` bytes is asked for, so a return of 1 means every byte arrived.
    return stream->functions.Read(buffer, size, 1, stream->handle) == 1;
}

std::size_t ReadStreamBytes(StreamDescription* stream, void* buffer, std::size_t size) {
    if (size == 0) return 0;
    std::size_t left = StreamBytesLeft(stream);
    if (size > left) size = left;
    if (size == 0) return 0;
    // The items are one byte each, so the count returned is the byte count.
    return stream->functions.Read(buffer, 1, size, stream->handle);
}

bool SeekStream(StreamDescription* stream, long offset, int origin) {
    // The callback takes an int, so an offset outside the int range is refused rather than cut
    // short.
    if (offset < INT_MIN || offset > INT_MAX) return false;
    return stream->functions.Seek(stream->handle, static_cast<int>(offset), origin) == 0;
}

namespace {

struct ImageLimits {
    std::size_t mostPixels = kMaxImagePixels;
};
ImageLimits gImageLimits;

}  // namespace

bool ImageSizeAcceptable(int64_t width, int64_t height) {
    // Each side is checked against kMaxImageSide before the product is taken in size_t.
    return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
           static_cast<std::size_t>(width) * static_cast<std::size_t>(height) <=
               gImageLimits.mostPixels;
}

void LimitImagePixels(std::size_t mostPixels) {
    // Zero, or any value at or above the default, restores kMaxImagePixels, so the limit can only
    // be lowered.
    gImageLimits.mostPixels =
        mostPixels > 0 && mostPixels < kMaxImagePixels ? mostPixels : kMaxImagePixels;
}
