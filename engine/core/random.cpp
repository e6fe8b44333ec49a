#include "engine/core/random.h"

namespace {

constexpr int kWords = 624;
constexpr int kShift = 397;
constexpr std::uint32_t kMatrix = 0x9908B0DFu;
constexpr std::uint32_t kUpperMask = 0x80000000u;
constexpr std::uint32_t kLowerMask = 0x7FFFFFFFu;
constexpr std::uint32_t kDefaultSeed = 4357;

// Kept outside SystemState: the start-up reset must not touch the sequence.
struct RandomState {
    std::uint32_t words[kWords];
    std::uint32_t outputs[kWords];
    int index = kWords;
    int seeded = 0;
};

RandomState gRandom;

std::uint32_t Twisted(std::uint32_t upper, std::uint32_t lower, std::uint32_t far) {
    const std::uint32_t y = (upper & kUpperMask) | (lower & kLowerMask);
    return far ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
}

std::uint32_t Tempered(std::uint32_t y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

}  // namespace

int SeedRandom(std::uint32_t seed) {
    std::uint32_t x = seed;
    for (std::uint32_t& word : gRandom.words) {
        word = x & 0xFFFF0000u;
        x = 69069u * x + 1u;
        word |= x >> 16;
        x = 69069u * x + 1u;
    }
    gRandom.seeded = 1;
    RefillRandomState();
    return 0;
}

void RefillRandomState() {
    std::uint32_t* w = gRandom.words;
    // In three runs so that no index wraps inside a loop (the twist is in the hot path of
    // every large generation): words below kWords - kShift read ahead into words not yet
    // twisted; the rest read the ones already twisted in this pass, as the generator
    // defines, and the last word pairs with the first.
    int i = 0;
    for (; i < kWords - kShift; ++i)
        w[i] = Twisted(w[i], w[i + 1], w[i + kShift]);
    for (; i < kWords - 1; ++i)
        w[i] = Twisted(w[i], w[i + 1], w[i + kShift - kWords]);
    w[kWords - 1] = Twisted(w[kWords - 1], w[0], w[kShift - 1]);
    for (int i = 0; i < kWords; ++i)
        gRandom.outputs[i] = Tempered(w[i]);
    gRandom.index = 0;
}

std::uint32_t NextRandom() {
    if (gRandom.index >= kWords) {
        if (!gRandom.seeded) {
            SeedRandom(kDefaultSeed);
        } else {
            RefillRandomState();
        }
    }
    return gRandom.outputs[gRandom.index++];
}

int RandomInRange(int max) {
    // max + 1 is formed in 64 bits so that the largest int gives 2^31, not an overflow.
    const std::uint64_t range = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) + 1);
    const std::uint64_t product = static_cast<std::uint64_t>(NextRandom()) * range;
    return static_cast<int>(static_cast<std::uint32_t>(product >> 32));
}
