// Arbitrary bytes through DecodeJpegImage on a memory stream: a clean refusal or an image whose
// every byte is readable, and nothing left allocated.
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzDecodeBytes(data, size, DecodeJpegImage);
    return 0;
}
