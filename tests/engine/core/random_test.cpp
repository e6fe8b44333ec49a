#include "engine/core/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>
#include <sstream>
#include <vector>

namespace {

std::vector<std::uint32_t> Draw(int count) {
    std::vector<std::uint32_t> values;
    for (int i = 0; i < count; ++i)
        values.push_back(NextRandom());
    return values;
}

// The 1998 seeding written out once more, handed to the standard library's MT19937 as its
// state: the standard generator then serves as an independent reference for the twist and
// the tempering.
std::mt19937 ReferenceSeededWith(std::uint32_t seed) {
    std::ostringstream state;
    std::uint32_t x = seed;
    for (int i = 0; i < 624; ++i) {
        std::uint32_t word = x & 0xFFFF0000u;
        x = 69069u * x + 1u;
        word |= x >> 16;
        x = 69069u * x + 1u;
        state << word << ' ';
    }
    std::mt19937 reference;
    std::istringstream in(state.str());
    in >> reference;
    return reference;
}

// Runs first in this program (tests run in declaration order, one process per label), so
// the generator has never been seeded: the first draw seeds with 4357 itself.
TEST(Random, UnseededStartsWithSeed4357) {
    // Unseeded means a new process: other tests of this program start the engine, which
    // seeds the generator, so the draws happen in a process of their own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::vector<std::uint32_t> unseeded = Draw(5);
            SeedRandom(4357);
            std::exit(Draw(5) == unseeded ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Random, ReferenceSequenceOfSeed4357) {
    SeedRandom(4357);
    const std::vector<std::uint32_t> values = Draw(626);
    const std::vector<std::uint32_t> first(values.begin(), values.begin() + 6);
    EXPECT_EQ(first, (std::vector<std::uint32_t>{2867219139u, 1585203162u, 3113124129u, 2953900839u,
                                                 2463794868u, 3482265796u}));
    // The first two outputs of the second twist.
    EXPECT_EQ(values[624], 1044672925u);
    EXPECT_EQ(values[625], 1965277612u);
}

TEST(Random, MatchesStandardTwistOverSeveralRefills) {
    for (std::uint32_t seed : {4357u, 0u, 1u, 0xFFFFFFFFu, 19650218u}) {
        SeedRandom(seed);
        std::mt19937 reference = ReferenceSeededWith(seed);
        for (int i = 0; i < 624 * 3 + 5; ++i) {
            ASSERT_EQ(NextRandom(), reference()) << "seed " << seed << " draw " << i;
        }
    }
}

TEST(Random, SeedingAgainRestarts) {
    SeedRandom(123);
    const std::vector<std::uint32_t> first = Draw(700);
    SeedRandom(123);
    EXPECT_EQ(Draw(700), first);
    SeedRandom(124);
    EXPECT_NE(Draw(700), first);
}

// A seed holds for whatever use of the generator comes next, even after a seed that was
// never drawn from: a skip takes its first outputs, a twist of its own follows its first
// twist, a look at the pending outputs shows them.
TEST(Random, ASeedHoldsForWhateverUseComesFirst) {
    struct Case {
        const char* what;
        void (*use)();
        int taken;  // outputs of the seed the use goes past
    };
    const Case kCases[] = {
        {"a skip", [] { SkipRandoms(10); }, 10},
        {"a twist", [] { RefillRandomState(); }, 624},
        {"a look", [] { EXPECT_EQ(PendingRandoms().size(), 624u); }, 0},
    };
    for (const Case& c : kCases) {
        SeedRandom(5);
        SeedRandom(77);
        c.use();
        std::mt19937 reference = ReferenceSeededWith(77);
        reference.discard(static_cast<unsigned long long>(c.taken));
        for (int i = 0; i < 700; ++i)
            ASSERT_EQ(NextRandom(), reference()) << c.what << " draw " << i;
    }
}

TEST(Random, RangeIsHighHalfOfProduct) {
    struct {
        int max;
    } const cases[] = {{0}, {1}, {2}, {99}, {999}, {INT_MAX - 1}, {INT_MAX}};
    for (const auto& c : cases) {
        SeedRandom(99);
        std::mt19937 reference = ReferenceSeededWith(99);
        for (int i = 0; i < 2000; ++i) {
            const std::uint64_t r = reference();
            const int expected = static_cast<int>((r * (std::uint64_t{1} + c.max)) >> 32);
            const int value = RandomInRange(c.max);
            ASSERT_EQ(value, expected) << "max " << c.max;
            ASSERT_GE(value, 0) << "max " << c.max;
            ASSERT_LE(value, c.max) << "max " << c.max;
        }
    }
}

TEST(Random, RangeBoundsReached) {
    // RandomInRange (1) is 0 for outputs below 2^31 and 1 above; the largest int spans the
    // whole non-negative range without overflowing.
    SeedRandom(7);
    std::mt19937 reference = ReferenceSeededWith(7);
    bool sawZero = false, sawOne = false;
    for (int i = 0; i < 200; ++i) {
        const int expected = reference() < 0x80000000u ? 0 : 1;
        const int value = RandomInRange(1);
        EXPECT_EQ(value, expected);
        sawZero |= value == 0;
        sawOne |= value == 1;
    }
    EXPECT_TRUE(sawZero && sawOne);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(RandomInRange(0), 0);
}

// A cursor draws what RandomInRange would in its place, across twists, and the generator
// goes on after its draws once it is flushed or gone: runs of cursor draws of several
// lengths (inside one block, up to its end, over one or more twists) between plain draws.
TEST(Random, CursorDrawsTheSequenceOfRandomInRange) {
    for (int run : {1, 5, 623, 624, 625, 2000}) {
        SeedRandom(31);
        std::mt19937 reference = ReferenceSeededWith(31);
        auto expected = [&](int max) {
            return static_cast<int>((reference() * (std::uint64_t{1} + max)) >> 32);
        };
        ASSERT_EQ(RandomInRange(9), expected(9)) << run;
        {
            RandomCursor cursor;
            for (int i = 0; i < run; ++i)
                ASSERT_EQ(cursor.InRange(i % 600), expected(i % 600)) << run << " draw " << i;
            cursor.Flush();
            ASSERT_EQ(RandomInRange(INT_MAX), expected(INT_MAX)) << run;
            for (int i = 0; i < run; ++i)
                ASSERT_EQ(cursor.InRange(99), expected(99)) << run << " after flush " << i;
        }
        for (int i = 0; i < 700; ++i)
            ASSERT_EQ(RandomInRange(1000), expected(1000)) << run << " after the cursor " << i;
    }
}

// Looking ahead shows the outputs the next draws take, and skipping takes them: mixed with
// plain draws across several batches of 624, the generator ends where as many draws would.
TEST(Random, CursorLooksAheadAndSkipsAsItsDrawsWould) {
    SeedRandom(31);
    std::mt19937 reference = ReferenceSeededWith(31);
    {
        RandomCursor cursor;
        EXPECT_TRUE(cursor.Ahead().empty()) << "nothing is made before the first draw";
        for (int step = 0; step < 600; ++step) {
            ASSERT_EQ(cursor.InRange(INT_MAX), static_cast<int>(reference() >> 1)) << step;
            const std::span<const std::uint32_t> ahead = cursor.Ahead();
            const int skipped = std::min<int>(static_cast<int>(ahead.size()), step % 11);
            for (int i = 0; i < skipped; ++i)
                ASSERT_EQ(ahead[static_cast<std::size_t>(i)], reference()) << step << ", " << i;
            cursor.Skip(skipped);
        }
    }
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(NextRandom(), reference()) << "after the cursor " << i;
}

}  // namespace
