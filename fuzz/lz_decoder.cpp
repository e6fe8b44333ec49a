// Arbitrary bytes as an LZ block of the archive format: decoded into a buffer of the size it
// announces (capped) and into a smaller one; never a read or write out of bounds.
#include <cstdint>
#include <vector>

#include "engine/files/kva_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    long long announced = DecodeArchiveLz(data, size, nullptr, 0);
    if (announced < 0) return 0;
    std::size_t capacity = announced < (1 << 20) ? static_cast<std::size_t>(announced) : 1 << 20;
    std::vector<std::uint8_t> out(capacity);
    long long written = DecodeArchiveLz(data, size, out.data(), out.size());
    if (written > static_cast<long long>(capacity)) __builtin_trap();
    // A null output asks only for the size, so the smaller buffer needs at least a byte.
    std::vector<std::uint8_t> half(capacity / 2 + 1);
    written = DecodeArchiveLz(data, size, half.data(), half.size());
    if (written > static_cast<long long>(half.size())) __builtin_trap();
    return 0;
}
