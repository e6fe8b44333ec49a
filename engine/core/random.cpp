#include "engine/core/random.h"

#include <algorithm>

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
    // A seed whose words are not made yet: they are made at the first draw after it, so
    // that a seed replaced before any draw (a fuzz input that spawns nothing, a test's
    // set-up) costs no fill and no twist.
    bool fillPending = false;
    std::uint32_t pendingSeed = 0;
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

// Makes the words of a seed put off by SeedRandom and twists them, as the seeding would
// have; nothing when none is pending.
void FinishSeeding() {
    if (!gRandom.fillPending) return;
    gRandom.fillPending = false;
    std::uint32_t x = gRandom.pendingSeed;
    for (std::uint32_t& word : gRandom.words) {
        word = x & 0xFFFF0000u;
        x = 69069u * x + 1u;
        word |= x >> 16;
        x = 69069u * x + 1u;
    }
    RefillRandomState();
}

}  // namespace

int SeedRandom(std::uint32_t seed) {
    gRandom.pendingSeed = seed;
    gRandom.fillPending = true;
    gRandom.seeded = 1;
    gRandom.index = kWords;
    return 0;
}

// The twist runs once per 624 draws, hundreds of thousands of times in a world's generation:
// it is built twice on x86-64 with GCC, for the baseline and for AVX2 (twice the words per
// step), the loader picking one by the processor (not under ThreadSanitizer, whose hooks
// cannot run in the loader's picking code).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void RefillRandomState() {
    // A seed given just before still owes its own twist: this one comes after it.
    FinishSeeding();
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

std::span<const std::uint32_t> PendingRandoms() {
    if (gRandom.index >= kWords) {
        if (!gRandom.seeded) SeedRandom(kDefaultSeed);
        if (gRandom.fillPending) {
            FinishSeeding();
        } else {
            RefillRandomState();
        }
    }
    return {gRandom.outputs + gRandom.index, static_cast<std::size_t>(kWords - gRandom.index)};
}

void SkipRandoms(int count) {
    FinishSeeding();
    gRandom.index = std::min(gRandom.index + std::max(count, 0), kWords);
}

std::uint32_t NextRandom() {
    const std::uint32_t output = PendingRandoms().front();
    ++gRandom.index;
    return output;
}

int RandomInRange(int max) {
    return ScaledRandom(NextRandom(), max);
}

void RandomCursor::Flush() {
    SkipRandoms(static_cast<int>(next_ - flushed_));
    // The next draw looks at the generator afresh: other draws may come in between.
    flushed_ = next_ = end_ = nullptr;
}

void RandomCursor::Reload() {
    Flush();
    const std::span<const std::uint32_t> pending = PendingRandoms();
    flushed_ = next_ = pending.data();
    end_ = next_ + pending.size();
}
