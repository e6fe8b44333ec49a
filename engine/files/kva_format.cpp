#include "engine/files/kva_format.h"

#include <algorithm>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/fonts/double_byte.h"

namespace {

std::uint8_t TransformKeyByte(std::uint8_t b, const kva_key::Step& step) {
    if (step.complement) b = static_cast<std::uint8_t>(~b);
    if (step.swapNibbles) b = static_cast<std::uint8_t>((b << 4) | (b >> 4));
    int r = step.rotateLeft & 7;
    if (r) b = static_cast<std::uint8_t>((b << r) | (b >> (8 - r)));
    return static_cast<std::uint8_t>(b ^ step.mix);
}

// The decoder looks at and copies literals and matches this many bytes at a time where the
// block and the output have room for it.
constexpr std::size_t kWide = 16;

// The offset of the first escape in the kWide bytes at p, or kWide.
std::size_t EscapeInWide(const std::uint8_t* p, std::uint8_t escape) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned hits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(escape)))));
    return hits ? static_cast<std::size_t>(__builtin_ctz(hits)) : kWide;
#else
    const void* at = std::memchr(p, escape, kWide);
    return at ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - p) : kWide;
#endif
}

// Copies the literals before the first escape among `room` bytes; their count (room when
// there is no escape).
std::size_t LiteralRun(const std::uint8_t* in, std::size_t room, std::uint8_t escape,
                       std::uint8_t* out) {
    const auto* stop = static_cast<const std::uint8_t*>(std::memchr(in, escape, room));
    const std::size_t run = stop ? static_cast<std::size_t>(stop - in) : room;
    std::memcpy(out, in, run);
    return run;
}

// Writes n bytes at dest that repeat the `distance` bytes before it; `room` bytes from dest
// may be written (n at most). A match longer than its distance overlaps its own output.
// Where room allows, a far match moves in whole wide pieces (the last one may pass n, never
// room) and a short near one byte by byte; a long near one is copied in non-overlapping
// pieces from the start of the pattern, each as long as everything written so far, so a
// whole number of periods.
void CopyMatch(std::uint8_t* dest, std::size_t distance, std::size_t n, std::size_t room) {
    const std::uint8_t* from = dest - distance;
    if (distance >= kWide && room >= n + kWide) {
        for (std::size_t done = 0; done < n; done += kWide)
            std::memcpy(dest + done, from + done, kWide);
        return;
    }
    if (distance >= n) {
        std::memcpy(dest, from, n);
        return;
    }
    if (n <= 2 * kWide) {
        for (std::size_t i = 0; i < n; ++i)
            dest[i] = from[i];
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

// XORs the key into bytes from `from` to `to` (the same buffer or two apart). The key is
// laid out from this offset's phase over a span that is a whole number of keys and of
// 8-byte words, then applied a word at a time (which the compiler widens further).
void KeyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t length,
              std::uint64_t fileOffset, const std::uint8_t key[kKvaKeySize]) {
    constexpr std::size_t kWords = 24;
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
        std::memcpy(block, from + i, kSpan);
        for (std::size_t w = 0; w < kWords; ++w)
            block[w] ^= words[w];
        std::memcpy(to + i, block, kSpan);
    }
    for (std::size_t k = 0; i < length; ++i, ++k)
        to[i] = from[i] ^ spanKey[k];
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
    KeyBytes(static_cast<std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes), length,
             fileOffset, key);
}

void CopyWithArchiveKey(void* destination, const void* source, std::size_t length,
                        std::uint64_t fileOffset, const std::uint8_t key[kKvaKeySize]) {
    KeyBytes(static_cast<std::uint8_t*>(destination), static_cast<const std::uint8_t*>(source),
             length, fileOffset, key);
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
    const std::uint8_t* in = b + kKvaLzHeaderSize;
    const std::uint8_t* const inEnd = b + KvaRead32(b + 4);
    const std::uint8_t escape = b[8];
    auto* const out = static_cast<std::uint8_t*>(output);
    std::uint8_t* o = out;
    std::uint8_t* const outEnd = out + std::min(static_cast<std::size_t>(announced), capacity);
    while (in < inEnd && o < outEnd) {
        // The literals up to the next escape, the block's end or the output's end.
        const std::size_t room = std::min<std::size_t>(inEnd - in, outEnd - o);
        std::size_t run;
        if (room >= kWide) {
            // Most runs are short: one wide look and one wide copy, trimmed afterwards.
            run = EscapeInWide(in, escape);
            std::memcpy(o, in, kWide);
            if (run == kWide) run += LiteralRun(in + kWide, room - kWide, escape, o + kWide);
        } else {
            run = LiteralRun(in, room, escape, o);
        }
        in += run;
        o += run;
        if (run == room) continue;
        ++in;  // the escape
        if (in >= inEnd) return -1;
        const std::uint8_t c = *in++;
        if (c == escape) {
            *o++ = escape;
            continue;
        }
        const unsigned code = c > escape ? c - 1u : c;
        std::size_t length = (code >> 3) + kKvaLzMinMatch;
        const unsigned width = (code & 3) + 1;
        if (width == 4) return -1;
        if (static_cast<std::size_t>(inEnd - in) < ((code & 4) ? 1u : 0u) + width) return -1;
        if (code & 4) length += static_cast<std::size_t>(*in++) << 5;
        std::size_t distance = 0;
        for (unsigned i = 0; i < width; ++i)
            distance |= static_cast<std::size_t>(*in++) << (8 * i);
        distance += 1;
        if (distance > static_cast<std::size_t>(o - out)) return -1;
        const std::size_t n = std::min<std::size_t>(length, outEnd - o);
        CopyMatch(o, distance, n, static_cast<std::size_t>(outEnd - o));
        o += n;
    }
    return static_cast<long long>(o - out);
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
