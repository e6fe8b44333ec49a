#include "engine/files/kva_format.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/fonts/double_byte.h"

namespace {

std::uint8_t TransformKeyByte(std::uint8_t b, const kva_key::Step& step) {
    if (step.complement) b = static_cast<std::uint8_t>(~b);
    if (step.swapNibbles) b = static_cast<std::uint8_t>((b << 4) | (b >> 4));
    int r = step.rotateLeft & 7;
    if (r) b = static_cast<std::uint8_t>((b << r) | (b >> (8 - r)));
    return static_cast<std::uint8_t>(b ^ step.mix);
}

// Writes n bytes at dest that repeat the `distance` bytes before it. A match longer than its
// distance overlaps its own output; it is copied in non-overlapping pieces from the start of
// the pattern, each piece as long as everything written so far, so a whole number of periods.
void CopyMatch(std::uint8_t* dest, std::size_t distance, std::size_t n) {
    const std::uint8_t* from = dest - distance;
    if (distance >= n) {
        std::memcpy(dest, from, n);
        return;
    }
    if (distance == 1) {
        std::memset(dest, *from, n);
        return;
    }
    std::size_t done = 0;
    while (done < n) {
        const std::size_t piece = std::min(done + distance, n - done);
        std::memcpy(dest + done, from, piece);
        done += piece;
    }
}

}  // namespace

void DeriveArchiveKey(const char* keyString, std::uint8_t key[kKvaKeySize]) {
    std::size_t length = keyString ? std::strlen(keyString) : 0;
    for (int i = 0; i < kKvaKeySize; ++i) {
        std::uint8_t b =
            length ? static_cast<std::uint8_t>(keyString[i % length]) : kva_key::kFillByte;
        key[i] = TransformKeyByte(b, kva_key::kTransform[i]);
    }
}

void ApplyArchiveKey(void* bytes, std::size_t length, std::uint64_t fileOffset,
                     const std::uint8_t key[kKvaKeySize]) {
    auto* p = static_cast<std::uint8_t*>(bytes);
    // The key laid out from this offset's phase over a span that is a whole number of keys
    // and of 8-byte words, then XORed a word at a time (which the compiler widens further).
    constexpr std::size_t kWords = 6;
    constexpr std::size_t kSpan = kWords * 8;
    static_assert(kSpan % kKvaKeySize == 0);
    const std::size_t phase = static_cast<std::size_t>(fileOffset % kKvaKeySize);
    std::uint8_t spanKey[kSpan];
    for (std::size_t i = 0; i < kSpan; ++i)
        spanKey[i] = key[(phase + i) % kKvaKeySize];
    std::uint64_t words[kWords];
    std::memcpy(words, spanKey, kSpan);
    std::size_t i = 0;
    for (; i + kSpan <= length; i += kSpan) {
        std::uint64_t block[kWords];
        std::memcpy(block, p + i, kSpan);
        for (std::size_t w = 0; w < kWords; ++w)
            block[w] ^= words[w];
        std::memcpy(p + i, block, kSpan);
    }
    for (std::size_t k = 0; i < length; ++i, ++k)
        p[i] ^= spanKey[k];
}

long long ArchiveLzDecodedSize(const void* block, std::size_t available) {
    const auto* b = static_cast<const std::uint8_t*>(block);
    if (!b || available < kKvaLzHeaderSize) return -1;
    std::uint32_t decoded = KvaRead32(b);
    std::uint32_t blockSize = KvaRead32(b + 4);
    if (blockSize < kKvaLzHeaderSize || blockSize > available) return -1;
    if (decoded > static_cast<std::uint32_t>(INT_MAX) || decoded > KvaLzMaxDecodedSize(blockSize)) {
        return -1;
    }
    return decoded;
}

long long DecodeArchiveLz(const void* block, std::size_t available, void* output,
                          std::size_t capacity) {
    long long announced = ArchiveLzDecodedSize(block, available);
    if (announced < 0 || !output) return announced;
    const auto* b = static_cast<const std::uint8_t*>(block);
    auto* out = static_cast<std::uint8_t*>(output);
    const std::size_t end = KvaRead32(b + 4);
    const std::uint8_t escape = b[8];
    const std::size_t limit = static_cast<std::size_t>(announced) < capacity
                                  ? static_cast<std::size_t>(announced)
                                  : capacity;
    std::size_t in = kKvaLzHeaderSize;
    std::size_t written = 0;
    while (in < end && written < limit) {
        // A run of literals up to the next escape moves at once.
        const std::size_t room = std::min(end - in, limit - written);
        const auto* stop = static_cast<const std::uint8_t*>(std::memchr(b + in, escape, room));
        const std::size_t run = stop ? static_cast<std::size_t>(stop - (b + in)) : room;
        std::memcpy(out + written, b + in, run);
        in += run;
        written += run;
        if (!stop) continue;
        ++in;  // the escape
        if (in >= end) return -1;
        const std::uint8_t c = b[in++];
        if (c == escape) {
            out[written++] = escape;
            continue;
        }
        unsigned code = c > escape ? c - 1u : c;
        std::size_t length = (code >> 3) + kKvaLzMinMatch;
        int width = static_cast<int>(code & 3) + 1;
        if (width == 4) return -1;
        std::size_t extra = ((code & 4) ? 1 : 0) + static_cast<std::size_t>(width);
        if (end - in < extra) return -1;
        if (code & 4) length += static_cast<std::size_t>(b[in++]) << 5;
        std::size_t distance = 0;
        for (int i = 0; i < width; ++i)
            distance |= static_cast<std::size_t>(b[in++]) << (8 * i);
        distance += 1;
        if (distance > written) return -1;
        CopyMatch(out + written, distance, std::min(length, limit - written));
        written += std::min(length, limit - written);
    }
    return static_cast<long long>(written);
}

bool MakeArchiveNameKey(const char* name, std::size_t length, int charset, ArchiveNameKey* key) {
    if (length + 4 > kKvaNameRoom) return false;
    std::memset(key->upper, 0, sizeof key->upper);
    unsigned sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
        char c = name[i];
        if (IsDoubleByteLead(name + i, static_cast<CharsetIndex>(charset)) && i + 1 < length) {
            key->upper[i] = static_cast<std::uint8_t>(c);
            key->upper[i + 1] = static_cast<std::uint8_t>(name[i + 1]);
            sum += key->upper[i] + key->upper[i + 1];
            ++i;
            continue;
        }
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        key->upper[i] = static_cast<std::uint8_t>(c);
        sum += key->upper[i];
    }
    key->sum = static_cast<std::uint16_t>(sum);
    key->units = static_cast<std::uint16_t>((length + 4) / 4);
    return true;
}
