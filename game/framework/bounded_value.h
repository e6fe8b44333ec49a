// Numbers that must stay within limits (money, hit points, volumes, counters, cursors,
// frames, positions), the owned int grid of the game's records, and the game's
// elapsed-time split.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/engine.h"

// Mode 0 clamps to [lower, upper], mode 1 wraps round them; an upper of 0 means no upper
// limit. Any other mode stores what it is given.
inline constexpr int kBoundClamp = 0;
inline constexpr int kBoundWrap = 1;

struct BoundedValue {
    int value = 0;
    int upper = 0;
    int lower = 0;
    int mode = kBoundClamp;

    void SetBoundedValue(int candidate);
    // Adds in 32-bit arithmetic (wrapping like the machine's), then applies the rule.
    void AddBoundedValue(int delta);
};

// The same rule on four signed bytes.
struct ByteBoundedValue {
    std::int8_t value = 0;
    std::int8_t upper = 0;
    std::int8_t lower = 0;
    std::int8_t mode = kBoundClamp;

    void SetByteBoundedValue(int candidate);
    // The sum is taken in 8 bits, then the rule applies.
    void AddByteBoundedValue(int delta);
};

// An int array owned by its record, allocated zeroed as a grid of a x b.
class OwnedIntArray {
public:
    void AllocIntGrid(int a, int b);
    void FreeIntArray() {
        data_.reset();
        size_ = 0;
    }
    int* Data() { return data_.get(); }
    const int* Data() const { return data_.get(); }
    int Size() const { return size_; }
    int& operator[](int i) { return data_[i]; }
    int operator[](int i) const { return data_[i]; }

private:
    std::unique_ptr<int[]> data_;
    int size_ = 0;
};

struct ElapsedTime {
    int years = 0;
    int months = 0;
    int days = 0;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
};

// The time from `stored` to `now`, split in the game's own calendar (a year of 876 hours,
// a month of 72): consistent only with itself, which is all the play clock needs.
ElapsedTime ElapsedBetween(const DateRecord& stored, const DateRecord& now);
// The same with now from the local clock.
ElapsedTime ElapsedSince(const DateRecord& stored);

// The real seconds from `stored` to `now`, two readings of the local clock, counted by the
// true calendar (months of their own length, leap years). -1 when the later reading lies
// before the earlier (the clock was set back, or fell back an hour) or when either is not a
// date and time the calendar has.
std::int64_t ClockSecondsBetween(const DateRecord& stored, const DateRecord& now);
