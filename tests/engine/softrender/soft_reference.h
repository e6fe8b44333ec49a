// A deliberately plain software renderer written straight from the drawing rules, with runtime
// branches and no tables: the differential tests compare the generated kernels with it.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/softrender/memimg.h"
#include "engine/softrender/triangle_steps.h"

namespace ref {

// Which kernel family draws: they differ in which alpha-0 texels they skip.
enum class Family { Stretch, Triangle };

// Drawing state as the kernels read it.
struct State {
    int mode;
    int p;
    int tint[3];  // blue, green, red
    bool graph;
};
State CurrentState(bool graph);

// The new destination pixel for one texel (raw texel of the source format: palette index,
// RGB565 value, XRGB8888 word, or the 32-bit alpha pixel), or nothing when it is skipped.
std::optional<uint32_t> TexelPixel(Family family, const State& st, const MemImgBase& src,
                                   uint32_t raw, int graphByte, bool flag, uint32_t dest);

// The new destination pixel of a single-colour draw (fill and line: tint by shift; flat triangle:
// tint through the scale), or nothing when the mode draws nothing.
std::optional<uint32_t> SolidPixel(int format, const State& st, uint32_t colour, bool tintByShift,
                                   uint32_t dest);

// Whole operations, pixel by pixel.
void StretchBlit(MEMIMG* dest, MEMIMG* src, const int32_t rect[4], bool flag, MEMIMG* graph);
void Triangle(MEMIMG* dest, MEMIMG* texture, const SoftTriVertex v[3], bool flag, MEMIMG* graph,
              uint32_t colour);
void FillRect(MEMIMG* dest, const int32_t* rect, uint32_t colour);

uint32_t ReadPixel(const MEMIMG* img, int x, int y);
void WritePixel(MEMIMG* img, int x, int y, uint32_t v);

}  // namespace ref
