// Arbitrary bytes through the RIFF WAVE reader of the PCM conversion over a memory stream:
// a clean refusal, or a conversion whose whole PCM, seeks and reads stay inside what the
// reader claims; nothing is left allocated.
#include "sound_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzConversion(data, size, ~1);  // every reader but the RIFF WAVE one excluded
    return 0;
}
