// Nearest-neighbour stepping of the stretched blit along one axis, in 16.16 fixed point.
//
// A destination rectangle of `destSize` pixels shows a source of `srcSize` texels. The scale is
// the number of destination pixels per texel in 16.16; the destination pixel at distance j from
// the unclipped edge shows texel floor(j * 65536 / scale). The stepper walks that sequence with
// additions only: per destination pixel the counter loses 65536 and gains `scale` once per texel
// passed. Everything is 64-bit so that rectangles of any i32 size neither overflow nor divide by
// zero; the set-up refuses what cannot be drawn.
#pragma once

#include <cstdint>

struct StretchAxis {
    int64_t scale;    // destination pixels per texel, 16.16, never 0 once set up
    int64_t first;    // texel shown by the first visible pixel, counted from the unmirrored edge
    int64_t counter;  // counter value at the first visible pixel, in (0, scale]
    int64_t whole;    // texels passed per destination pixel for sure: 65536 / scale
    int64_t rest;     // 65536 % scale: what decides whether one more texel is passed
};

// Sets up one axis: the unclipped rectangle is `destSize` pixels long, `skipped` of them lie
// before the clipped start, `visible` are drawn. Returns false when nothing can be drawn: an empty
// side, an empty source, a scale that truncates to 0 (the counter would never advance), or a
// stepping that would reach past the source's last texel.
bool SetupStretchAxis(int64_t destSize, int64_t srcSize, int64_t skipped, int64_t visible,
                      StretchAxis* axis);

// Walks the texels of one axis: `Next()` moves to the next destination pixel and returns how many
// texels it passed (0 while a texel is repeated).
class StretchStepper {
public:
    explicit StretchStepper(const StretchAxis& axis)
        : counter_(axis.counter), scale_(axis.scale), whole_(axis.whole), rest_(axis.rest) {}

    int64_t Next() {
        // Same result as "counter -= 65536; while (counter <= 0) { counter += scale; ++texel; }"
        // without a loop per texel: 65536 = whole * scale + rest.
        int64_t passed = whole_;
        counter_ -= rest_;
        if (counter_ <= 0) {
            counter_ += scale_;
            ++passed;
        }
        return passed;
    }

private:
    int64_t counter_;
    int64_t scale_;
    int64_t whole_;
    int64_t rest_;
};
