// The engine's one random-number generator: a Mersenne Twister (MT19937) with the seeding
// of its 1998 reference form. RandomInRange is the game's only source of randomness.
#pragma once

#include <cstdint>
#include <span>

// Seeds the generator: the next draw gives the seed's first output (the state is filled
// from the seed and twisted then). 0.
int SeedRandom(std::uint32_t seed);
// The next tempered output; seeds with 4357 first when the generator was never seeded.
std::uint32_t NextRandom();
// A uniform int from 0 to max inclusive (max >= 0): the high half of output * (max + 1).
int RandomInRange(int max);
// The same rule over a given output.
inline int ScaledRandom(std::uint32_t output, int max) {
    // max + 1 is formed in 64 bits so that the largest int gives 2^31, not an overflow.
    const std::uint64_t range = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) + 1);
    return static_cast<int>(static_cast<std::uint32_t>((output * range) >> 32));
}
// One twist of all 624 words; the tempered outputs are handed out from index 0 again.
void RefillRandomState();

// The outputs made and not yet handed out, at least one (the generator twists, or seeds
// with 4357, first when none is left).
std::span<const std::uint32_t> PendingRandoms();
// Hands out the next `count` outputs, as `count` calls of NextRandom would; at most as
// many as PendingRandoms gives.
void SkipRandoms(int count);

// Draws taken in one place without a call each, for the long runs of a grid generation
// (hundreds of millions of draws): a cursor over the outputs the generator has made. Its
// draws are the ones RandomInRange would give in their place, and the generator moves
// past them when the cursor is flushed or goes out of scope. No other draw may come
// between a draw of the cursor and its flush: it would hand out the same outputs again.
class RandomCursor {
public:
    RandomCursor() = default;
    ~RandomCursor() { Flush(); }
    RandomCursor(const RandomCursor&) = delete;
    RandomCursor& operator=(const RandomCursor&) = delete;

    // RandomInRange (max).
    int InRange(int max) {
        if (next_ == end_) Reload();
        return ScaledRandom(*next_++, max);
    }
    // The outputs already made that the next draws take, in order, without taking them
    // (none before the first draw, and fewer near the end of each batch of 624): a caller
    // can look at several at once and then Skip those it uses.
    std::span<const std::uint32_t> Ahead() const {
        return {next_, static_cast<std::size_t>(end_ - next_)};
    }
    // Takes the next `count` draws, at most as many as Ahead holds.
    void Skip(int count) { next_ += count; }
    // Moves the generator past the draws taken so far.
    void Flush();

private:
    void Reload();

    const std::uint32_t* flushed_ = nullptr;  // the first draw not yet handed out
    const std::uint32_t* next_ = nullptr;
    const std::uint32_t* end_ = nullptr;
};
