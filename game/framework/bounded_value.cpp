#include "game/framework/bounded_value.h"

#include <algorithm>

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
    data_ = std::make_unique<int[]>(static_cast<std::size_t>(count));
    size_ = static_cast<int>(count);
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
