// Clipping and stepping of one-pixel software lines (the end point is never drawn).
#pragma once

#include <cstdint>

// Truncates toward zero and saturates at the i32 limits; not-a-number gives 0. Coordinates
// computed far outside the target stay ordered instead of wrapping round.
int32_t SaturatingTruncToInt(double value);

// A line after clipping to a draw area: the start point lies inside the area, the end point at
// most one pixel outside it.
struct ClippedLine {
    int32_t x1, y1, x2, y2;
};

// Clips the line (x1, y1) -> (x2, y2) to the area {left, top, right, bottom} (right and bottom
// exclusive) with the line equation in doubles. Returns false when nothing is drawn: an empty area
// or a line whose bounding box misses it.
bool ClipSoftLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t left, int32_t top,
                  int32_t right, int32_t bottom, ClippedLine* out);

namespace line_detail {

// Error-term stepping along the major axis; major and minor refer to the walker's x and y.
template <class Visit>
void StepLine(int32_t& major, int32_t& minor, int32_t stepMajor, int32_t stepMinor,
              int32_t lenMajor, int32_t lenMinor, const int32_t& x, const int32_t& y,
              Visit& visit) {
    int32_t e = 0;
    for (int32_t i = 0; i < lenMajor; ++i) {
        visit(x, y);
        major += stepMajor;
        e += lenMinor;
        if (e >= lenMajor) {
            minor += stepMinor;
            e -= lenMajor;
        }
    }
}

}  // namespace line_detail

// Calls visit(x, y) for every pixel of the clipped line from its start point, excluding the end
// point, by the error-term stepping along the major axis.
template <class Visit>
void WalkSoftLine(const ClippedLine& line, Visit&& visit) {
    int32_t lx = line.x2 - line.x1;
    int32_t ly = line.y2 - line.y1;
    const int32_t sx = lx < 0 ? -1 : 1;
    const int32_t sy = ly < 0 ? -1 : 1;
    lx = lx < 0 ? -lx : lx;
    ly = ly < 0 ? -ly : ly;
    int32_t x = line.x1;
    int32_t y = line.y1;
    if (lx >= ly) {
        line_detail::StepLine(x, y, sx, sy, lx, ly, x, y, visit);
    } else {
        line_detail::StepLine(y, x, sy, sx, ly, lx, x, y, visit);
    }
}
