// Arbitrary formats over arbitrary file bytes: the first byte gives the format's length, the
// format follows, the rest is the file, served from memory. Every conversion stores into a buffer
// large enough for any value.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/files/data_file.h"
#include "engine/files/scan.h"
#include "fuzz/memory_files.h"

namespace {

// Room for any stored value: 511 bytes of text or 1024 wide characters and their ends.
struct Slot {
    alignas(8) unsigned char bytes[4096];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t formatLength = data[0] % 48;
    if (formatLength > size - 1) formatLength = size - 1;
    std::string format(reinterpret_cast<const char*>(data + 1), formatLength);
    format = format.c_str();  // up to the first NUL, as a C string is read
    int conversions = 0;
    for (char c : format)
        conversions += c == '%';
    if (conversions > 8) return 0;  // more than the arguments given below
    const std::uint8_t* file = data + 1 + formatLength;
    memory_files::Serve(
        {{"file", std::string(reinterpret_cast<const char*>(file), size - 1 - formatLength)}});
    const DataFileHandle handle = OpenDataFile("file", 0);
    static Slot slots[8];
    ScanDataFile(handle, format.c_str(), slots[0].bytes, slots[1].bytes, slots[2].bytes,
                 slots[3].bytes, slots[4].bytes, slots[5].bytes, slots[6].bytes, slots[7].bytes);
    CloseDataFile(handle);
    return 0;
}
