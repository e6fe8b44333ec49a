// The engine's one random-number generator: a Mersenne Twister (MT19937) with the seeding
// of its 1998 reference form. RandomInRange is the game's only source of randomness.
#pragma once

#include <cstdint>

// Fills the state from the seed and twists. 0.
int SeedRandom(std::uint32_t seed);
// The next tempered output; seeds with 4357 first when the generator was never seeded.
std::uint32_t NextRandom();
// A uniform int from 0 to max inclusive (max >= 0): the high half of output * (max + 1).
int RandomInRange(int max);
// One twist of all 624 words; the tempered outputs are handed out from index 0 again.
void RefillRandomState();
