#include <cstring>

#include "engine/files/kva_format.h"
#include "tools/kvapack/kva_writer.h"

namespace {

constexpr int kHashBits = 16;
constexpr int kChainLimit = 48;

std::uint32_t HashAt(const std::vector<std::uint8_t>& in, std::size_t i) {
    std::uint32_t v;
    std::memcpy(&v, in.data() + i, 4);
    return (v * 2654435761u) >> (32 - kHashBits);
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

}  // namespace

std::vector<std::uint8_t> EncodeArchiveLz(const std::vector<std::uint8_t>& in) {
    std::size_t counts[256] = {};
    for (std::uint8_t b : in)
        ++counts[b];
    int escape = 0;
    for (int b = 1; b < 256; ++b) {
        if (counts[b] < counts[escape]) escape = b;
    }
    std::vector<std::uint8_t> out(kKvaLzHeaderSize, 0);
    out[8] = static_cast<std::uint8_t>(escape);
    std::vector<long long> head(std::size_t{1} << kHashBits, -1);
    std::vector<long long> previous(in.size(), -1);
    auto insert = [&](std::size_t i) {
        if (i + 4 > in.size()) return;
        std::uint32_t h = HashAt(in, i);
        previous[i] = head[h];
        head[h] = static_cast<long long>(i);
    };
    std::size_t i = 0;
    while (i < in.size()) {
        std::size_t bestLength = 0, bestDistance = 0;
        if (i + kKvaLzMinMatch <= in.size()) {
            std::size_t most = in.size() - i < kKvaLzMaxMatch ? in.size() - i : kKvaLzMaxMatch;
            long long candidate = head[HashAt(in, i)];
            for (int step = 0; candidate >= 0 && step < kChainLimit; ++step) {
                std::size_t distance = i - static_cast<std::size_t>(candidate);
                if (distance > kKvaLzMaxDistance) break;
                std::size_t length = 0;
                while (length < most &&
                       in[static_cast<std::size_t>(candidate) + length] == in[i + length]) {
                    ++length;
                }
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = distance;
                }
                candidate = previous[static_cast<std::size_t>(candidate)];
            }
        }
        if (bestLength >= kKvaLzMinMatch && TokenSize(bestLength, bestDistance) < bestLength) {
            EmitMatch(&out, static_cast<std::uint8_t>(escape), bestLength, bestDistance);
            for (std::size_t k = 0; k < bestLength; ++k)
                insert(i + k);
            i += bestLength;
            continue;
        }
        out.push_back(in[i]);
        if (in[i] == escape) out.push_back(in[i]);
        insert(i);
        ++i;
    }
    Put32(&out, 0, static_cast<std::uint32_t>(in.size()));
    Put32(&out, 4, static_cast<std::uint32_t>(out.size()));
    return out;
}
