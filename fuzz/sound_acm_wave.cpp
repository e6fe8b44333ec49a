// Arbitrary bytes through the compressed-WAVE reader and the compression manager's codecs
// (ADPCM, G.711, PCM, and MPEG frames, whose decode the reader measures): a clean refusal,
// or a conversion whose whole PCM, seeks and reads stay inside what the reader claims, with
// the loop cache running; nothing is left.
#include "sound_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LoadAcmEntries();
    FuzzConversion(data, size, ~2, 40000);  // only the compressed-WAVE reader
    return 0;
}
