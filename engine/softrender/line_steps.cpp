#include "engine/softrender/line_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

int32_t SaturatingTruncToInt(double value) {
    if (std::isnan(value)) return 0;
    constexpr double kMin = std::numeric_limits<int32_t>::min();
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    if (value <= kMin) return std::numeric_limits<int32_t>::min();
    if (value >= kMax) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

namespace {

// The area's edges widened to 64 bits, so that "one past the edge" never overflows.
struct Area {
    int64_t left, top, right, bottom;
};

// The line equation y = by + dydx * x and x = bx + dxdy * y, in doubles.
struct LineEquation {
    double dydx, dxdy, by, bx;

    int64_t YAt(int64_t x) const {
        return SaturatingTruncToInt(by + dydx * static_cast<double>(x));
    }
    int64_t XAt(int64_t y) const {
        return SaturatingTruncToInt(bx + dxdy * static_cast<double>(y));
    }
};

LineEquation MakeEquation(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    LineEquation eq{};
    eq.dydx = x1 == x2 ? 0.0 : static_cast<double>(y2 - y1) / static_cast<double>(x2 - x1);
    eq.dxdy = y1 == y2 ? 0.0 : static_cast<double>(x2 - x1) / static_cast<double>(y2 - y1);
    eq.by = static_cast<double>(y1) - eq.dydx * static_cast<double>(x1);
    eq.bx = static_cast<double>(x1) - eq.dxdy * static_cast<double>(y1);
    return eq;
}

// Moves a point lying outside [lo, hi) on one axis to the area's edge and takes its other
// coordinate from the line equation: a start point onto the edge pixel, an end point (never
// drawn) one pixel beyond it.
template <class OtherAt>
void ClipAxis(int64_t& along, int64_t& across, int64_t lo, int64_t hi, bool isEnd,
              OtherAt otherAt) {
    int64_t edge;
    if (along < lo) {
        edge = isEnd ? lo - 1 : lo;
    } else if (along >= hi) {
        edge = isEnd ? hi : hi - 1;
    } else {
        return;
    }
    along = edge;
    across = otherAt(edge);
}

}  // namespace

bool ClipSoftLine(int32_t ix1, int32_t iy1, int32_t ix2, int32_t iy2, int32_t left, int32_t top,
                  int32_t right, int32_t bottom, ClippedLine* out) {
    const Area a{left, top, right, bottom};
    if (a.right <= a.left || a.bottom <= a.top) return false;
    if (std::max(iy1, iy2) < a.top || std::min(iy1, iy2) >= a.bottom) return false;
    if (std::min(ix1, ix2) >= a.right || std::max(ix1, ix2) < a.left) return false;

    const LineEquation eq = MakeEquation(ix1, iy1, ix2, iy2);
    int64_t x1 = ix1, y1 = iy1, x2 = ix2, y2 = iy2;
    // Start point, then end point, in x; then both in y (with the x-clipped values).
    ClipAxis(x1, y1, a.left, a.right, false, [&](int64_t x) { return eq.YAt(x); });
    ClipAxis(x2, y2, a.left, a.right, true, [&](int64_t x) { return eq.YAt(x); });
    ClipAxis(y1, x1, a.top, a.bottom, false, [&](int64_t y) { return eq.XAt(y); });
    ClipAxis(y2, x2, a.top, a.bottom, true, [&](int64_t y) { return eq.XAt(y); });
    // The start point lies inside the area; the end point, never drawn, at most one pixel out.
    // The draw area lies inside an image, so these bounds fit in 32 bits.
    out->x1 = static_cast<int32_t>(std::clamp(x1, a.left, a.right - 1));
    out->y1 = static_cast<int32_t>(std::clamp(y1, a.top, a.bottom - 1));
    out->x2 = static_cast<int32_t>(std::clamp(x2, a.left - 1, a.right));
    out->y2 = static_cast<int32_t>(std::clamp(y2, a.top - 1, a.bottom));
    return out->x1 != out->x2 || out->y1 != out->y2;
}
