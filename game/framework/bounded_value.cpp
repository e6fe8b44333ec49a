#include "game/framework/bounded_value.h"

#include <algorithm>
#include <cstring>

namespace {

// The one rule behind both value types, for a candidate already in the value's type.
template <typename T>
T Bounded(T candidate, T upper, T lower, T mode) {
    if (mode == kBoundClamp) {
        if (upper != 0 && candidate > upper) return upper;
        if (candidate < lower) return lower;
    } else if (mode == kBoundWrap) {
        if (upper != 0 && candidate > upper) return lower;
        if (candidate < lower) return upper;
    }
    return candidate;
}

int WrappingSum(int a, int b) {
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr int kSecondsPerGameYear = 876 * 3600;
constexpr int kSecondsPerGameMonth = 72 * 3600;
constexpr int kSecondsPerDay = 86400;

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Years of the common era up to 9999; a second of 60 is a leap second.
bool IsCalendarDate(const DateRecord& d) {
    return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= DaysInMonth(d.year, d.month) && d.hour >= 0 && d.hour <= 23 && d.minute >= 0 &&
           d.minute <= 59 && d.second >= 0 && d.second <= 60;
}

// Days from 1 January of year 1 to the date: whole years, then the months of this one.
std::int64_t DayNumber(const DateRecord& d) {
    const std::int64_t y = d.year - 1;
    std::int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
    for (int month = 1; month < d.month; ++month)
        days += DaysInMonth(d.year, month);
    return days + d.day - 1;
}

std::int64_t SecondNumber(const DateRecord& d) {
    return ((DayNumber(d) * 24 + d.hour) * 60 + d.minute) * 60 + d.second;
}

}  // namespace

void BoundedValue::SetBoundedValue(int candidate) {
    value = Bounded(candidate, upper, lower, mode);
}

void BoundedValue::AddBoundedValue(int delta) {
    SetBoundedValue(WrappingSum(value, delta));
}

void ByteBoundedValue::SetByteBoundedValue(int candidate) {
    value = Bounded(static_cast<std::int8_t>(candidate), upper, lower, mode);
}

void ByteBoundedValue::AddByteBoundedValue(int delta) {
    SetByteBoundedValue(static_cast<std::int8_t>(value + delta));
}

void OwnedIntArray::AllocIntGrid(int a, int b) {
    std::int64_t count = static_cast<std::int64_t>(std::max(a, 0)) * std::max(b, 0);
    // An array of that size already is cleared where it is: every visit's start makes the
    // inventory's tables anew, megabytes that cost more to map afresh than to clear.
    if (!data_ || size_ != count) {
        data_ = std::make_unique_for_overwrite<int[]>(static_cast<std::size_t>(count));
        size_ = static_cast<int>(count);
    }
    std::memset(data_.get(), 0, sizeof(int) * static_cast<std::size_t>(count));
}

ElapsedTime ElapsedBetween(const DateRecord& s, const DateRecord& n) {
    // The sums are the game's 32-bit ones; dates far apart wrap as they always did.
    std::uint32_t hours = static_cast<std::uint32_t>(n.year - s.year) * 876u +
                          (static_cast<std::uint32_t>(n.month - s.month) * 3u +
                           static_cast<std::uint32_t>(n.day - s.day)) *
                              24u +
                          static_cast<std::uint32_t>(n.hour - s.hour);
    std::uint32_t seconds = (hours * 60u + static_cast<std::uint32_t>(n.minute - s.minute)) * 60u +
                            static_cast<std::uint32_t>(n.second - s.second);
    int t = static_cast<int>(seconds);
    ElapsedTime out;
    out.years = t / kSecondsPerGameYear;
    t %= kSecondsPerGameYear;
    out.months = t / kSecondsPerGameMonth;
    t %= kSecondsPerGameMonth;
    out.days = t / kSecondsPerDay;
    t %= kSecondsPerDay;
    out.hours = t / 3600;
    t %= 3600;
    out.minutes = t / 60;
    out.seconds = t % 60;
    return out;
}

ElapsedTime ElapsedSince(const DateRecord& stored) {
    DateRecord now{};
    GetLocalDateTime(&now);
    return ElapsedBetween(stored, now);
}

std::int64_t ClockSecondsBetween(const DateRecord& stored, const DateRecord& now) {
    if (!IsCalendarDate(stored) || !IsCalendarDate(now)) return -1;
    const std::int64_t seconds = SecondNumber(now) - SecondNumber(stored);
    return seconds < 0 ? -1 : seconds;
}
