// Arbitrary bytes through the Ogg Vorbis conversion over a memory stream: a clean refusal,
// or a conversion whose PCM, seeks and reads stay inside what it claims; nothing is left
// allocated.
#include "sound_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzConversion(data, size, ~4);  // every reader but the Ogg Vorbis one excluded
    return 0;
}
