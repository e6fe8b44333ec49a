#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/files/kva_format.h"
#include "tools/kvapack/kva_writer.h"

namespace {

// Positions are looked up by a hash of their first four bytes in chains of earlier positions
// with the same hash; the table has about two slots per input byte (within these bounds), so
// that a chain holds mostly real matches.
constexpr int kMinHashBits = 12;
constexpr int kMaxHashBits = 22;
constexpr int kChainLimit = 16;
// Once a match this long is found, only a few more candidates are tried.
constexpr std::size_t kGoodLength = 32;
constexpr int kChainAfterGood = 4;
// A match this long ends the search: a longer one would gain little.
constexpr std::size_t kNiceLength = 512;
// How often the progress callback hears of the bytes done.
constexpr std::size_t kProgressStep = std::size_t{1} << 20;

std::uint32_t HashAt(const std::uint8_t* p, int bits) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return (v * 2654435761u) >> (32 - bits);
}

void Put32(std::vector<std::uint8_t>* out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        (*out)[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

int DistanceWidth(std::size_t distance) {
    std::size_t d = distance - 1;
    return d < 0x100 ? 1 : d < 0x10000 ? 2 : 3;
}

std::size_t TokenSize(std::size_t length, std::size_t distance) {
    return 2 + (length - kKvaLzMinMatch > 31 ? 1 : 0) + DistanceWidth(distance);
}

// A match token is worth its bytes only when shorter than the bytes it stands for.
bool Pays(std::size_t length, std::size_t distance) {
    return length >= kKvaLzMinMatch && TokenSize(length, distance) < length;
}

void EmitMatch(std::vector<std::uint8_t>* out, std::uint8_t escape, std::size_t length,
               std::size_t distance) {
    std::size_t extra = length - kKvaLzMinMatch;
    int width = DistanceWidth(distance);
    unsigned code = static_cast<unsigned>(((extra & 31) << 3) | (extra > 31 ? 4 : 0) | (width - 1));
    // Codes skip the escape value.
    out->push_back(escape);
    out->push_back(static_cast<std::uint8_t>(code < escape ? code : code + 1));
    if (extra > 31) out->push_back(static_cast<std::uint8_t>(extra >> 5));
    for (int i = 0; i < width; ++i)
        out->push_back(static_cast<std::uint8_t>((distance - 1) >> (8 * i)));
}

// Length of the common run of a and b, at most `most` bytes, eight bytes per step.
std::size_t CommonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t most) {
    std::size_t n = 0;
    while (n + 8 <= most) {
        std::uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + static_cast<std::size_t>(__builtin_ctzll(x ^ y) / 8);
        n += 8;
    }
    while (n < most && a[n] == b[n])
        ++n;
    return n;
}

struct Match {
    std::size_t length = 0, distance = 0;
};

// The hash chains over the input. Chain links live in a ring as long as the farthest
// distance a token can hold (or the input, when shorter); positions are stored plus one, so
// 0 ends a chain.
class MatchFinder {
public:
    explicit MatchFinder(const std::vector<std::uint8_t>& in) : in_(in) {
        std::size_t ring = 1;
        while (ring < in.size() && ring < kKvaLzMaxDistance)
            ring <<= 1;
        mask_ = ring - 1;
        bits_ = kMinHashBits;
        while (bits_ < kMaxHashBits && (std::size_t{1} << bits_) < 2 * in.size())
            ++bits_;
        head_.assign(std::size_t{1} << bits_, 0);
        links_.assign(ring, 0);
    }

    void Insert(std::size_t i) {
        if (i + 4 > in_.size()) return;
        std::uint32_t& head = head_[HashAt(in_.data() + i, bits_)];
        links_[i & mask_] = head;
        head = static_cast<std::uint32_t>(i + 1);
    }

    // The longest earlier match at i (the first found among equals: the nearest).
    Match Longest(std::size_t i) const {
        Match best;
        if (i + kKvaLzMinMatch > in_.size()) return best;
        const std::size_t most = std::min<std::size_t>(in_.size() - i, kKvaLzMaxMatch);
        const std::uint8_t* here = in_.data() + i;
        std::uint32_t link = head_[HashAt(here, bits_)];
        int steps = kChainLimit;
        for (; link != 0 && steps > 0; --steps) {
            const std::size_t candidate = link - 1;
            const std::size_t distance = i - candidate;
            if (distance > kKvaLzMaxDistance) break;
            const std::uint8_t* there = in_.data() + candidate;
            // Only a candidate that also matches at the current best length can beat it.
            if (there[best.length] == here[best.length]) {
                const std::size_t length = CommonLength(there, here, most);
                if (length > best.length) {
                    if (best.length < kGoodLength && length >= kGoodLength) {
                        steps = std::min(steps, kChainAfterGood + 1);
                    }
                    best = {length, distance};
                    if (length >= kNiceLength || length == most) break;
                }
            }
            link = links_[candidate & mask_];
        }
        return best;
    }

private:
    const std::vector<std::uint8_t>& in_;
    std::size_t mask_;
    int bits_;
    std::vector<std::uint32_t> head_;
    std::vector<std::uint32_t> links_;
};

}  // namespace

std::vector<std::uint8_t> EncodeArchiveLz(const std::vector<std::uint8_t>& in,
                                          const std::function<void(std::size_t)>& progress) {
    std::size_t counts[256] = {};
    for (std::uint8_t b : in)
        ++counts[b];
    int escape = 0;
    for (int b = 1; b < 256; ++b) {
        if (counts[b] < counts[escape]) escape = b;
    }
    std::vector<std::uint8_t> out(kKvaLzHeaderSize, 0);
    out.reserve(in.size() / 2 + kKvaLzHeaderSize);
    out[8] = static_cast<std::uint8_t>(escape);
    MatchFinder finder(in);
    auto literal = [&](std::size_t at) {
        out.push_back(in[at]);
        if (in[at] == escape) out.push_back(in[at]);
    };
    std::size_t i = 0, reported = 0;
    Match match = finder.Longest(0);
    while (i < in.size()) {
        if (progress && i - reported >= kProgressStep) {
            reported = i;
            progress(i);
        }
        finder.Insert(i);
        if (!Pays(match.length, match.distance)) {
            literal(i);
            match = finder.Longest(++i);
            continue;
        }
        // One step of look-ahead: a longer match at the next byte is taken instead, this
        // byte going out as a literal.
        const Match next = match.length < kNiceLength ? finder.Longest(i + 1) : Match{};
        if (next.length > match.length + 1 && Pays(next.length, next.distance)) {
            literal(i);
            ++i;
            match = next;
            continue;
        }
        EmitMatch(&out, static_cast<std::uint8_t>(escape), match.length, match.distance);
        for (std::size_t k = 1; k < match.length; ++k)
            finder.Insert(i + k);
        i += match.length;
        match = finder.Longest(i);
    }
    if (progress) progress(in.size());
    Put32(&out, 0, static_cast<std::uint32_t>(in.size()));
    Put32(&out, 4, static_cast<std::uint32_t>(out.size()));
    return out;
}
