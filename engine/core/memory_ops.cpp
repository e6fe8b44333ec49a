/*
 * Byte-at-a-time fill, equality test, forward copy and overlap-aware move over raw memory, each
 * walking the length through unsigned char pointers. MemMove picks its copy direction from the two
 * addresses and hands the forward case to MemCopy.
 */
#include "engine/core/memory_ops.h"

void MemFill(void* buffer, int byte, std::size_t length) {
    // The int is converted to unsigned char, so only its low byte is stored: 0x1FF fills with
    // 0xFF.
    auto* p = static_cast<unsigned char*>(buffer);
    for (std::size_t i = 0; i < length; ++i)
        p[i] = static_cast<unsigned char>(byte);
}

int MemCompare(const void* a, const void* b, std::size_t length) {
    const auto* pa = static_cast<const unsigned char*>(a);
    const auto* pb = static_cast<const unsigned char*>(b);
    for (std::size_t i = 0; i < length; ++i) {
        if (pa[i] != pb[i]) return 1;
    }
    return 0;
}

void MemCopy(void* destination, const void* source, std::size_t length) {
    auto* d = static_cast<unsigned char*>(destination);
    const auto* s = static_cast<const unsigned char*>(source);
    for (std::size_t i = 0; i < length; ++i)
        d[i] = s[i];
}

void MemMove(void* destination, const void* source, std::size_t length) {
    auto* d = static_cast<unsigned char*>(destination);
    const auto* s = static_cast<const unsigned char*>(source);
    if (d == s || length == 0) return;
    if (d > s) {
        // The destination lies above the source: copy from the end so nothing is
        // overwritten before it is read.
        for (std::size_t i = length; i > 0; --i)
            d[i - 1] = s[i - 1];
    } else {
        // With the destination at or below the source, a forward copy reads each byte before any
        // write can reach it, so MemCopy serves here even when the areas overlap.
        MemCopy(d, s, length);
    }
}
