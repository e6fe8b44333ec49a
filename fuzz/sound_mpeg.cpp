// Arbitrary bytes through the MPEG audio reader: the tag skipping, the frame walk and the
// decode through the compression manager; a clean refusal or a conversion that stays
// inside what it claims; nothing is left.
#include "sound_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LoadAcmEntries();
    FuzzConversion(data, size, ~8, 40000);  // only the MPEG audio reader
    return 0;
}
