// Set-up and row walk of the software triangle rasteriser, in 14.18 fixed point.
//
// Vertices become pixel centres (x * 2^18 + 2^17); texture coordinates carry no centre offset.
// The set-up sorts the vertices by x (for the texture gradients) and by y (for the edges), and
// the row walk hands every row's span to the caller. Per-row and per-pixel sums wrap round in
// 32 bits, as the format defines; the set-up refuses vertices outside the format's range, so no
// wrapped value can make the walk run for billions of rows.
#pragma once

#include <cstdint>

struct SoftTriVertex {
    int32_t x;  // destination column
    int32_t y;  // destination row
    int32_t u;  // texture column in texels; the texture's width is its right edge
    int32_t v;  // texture row in texels
};

constexpr int32_t kTriFracBits = 18;
constexpr int32_t kTriOne = 1 << kTriFracBits;
// Every vertex and texture coordinate, and every difference of two vertices' x, lies in
// [kTriMinCoord, kTriMaxCoord].
constexpr int32_t kTriMinCoord = -8192;
constexpr int32_t kTriMaxCoord = 8191;

// One edge segment: the 14.18 x where it starts, its step per row, its rows and its first row.
struct TriEdge {
    int32_t x;
    int32_t step;
    int32_t rows;
    int32_t row;
};

// One side of the triangle: one or two edge segments, walked in turn.
struct TriSide {
    TriEdge edges[2];
    int32_t count;
};

struct TriSetup {
    int32_t dudx, dudy, dvdx, dvdy;  // texture gradients, 14.18 per pixel and per row
    int32_t xo, yo;                  // pixel of the vertex first in x order
    int32_t uo, vo;                  // its 14.18 texture coordinates
    TriSide left, right;
};

// Sorts three vertex indices by key with the exchange sort of the rasteriser (equal keys are never
// swapped, so ties do not keep their input order: keys (1, 1, 0) give (2, 1, 0)).
void SortTriangleOrder(const int32_t keys[3], int32_t order[3]);

// Computes gradients and edges. Returns false when the triangle draws nothing: zero area, or a
// coordinate outside the 14.18 format's range.
bool SetupSoftTriangle(const SoftTriVertex vertices[3], TriSetup* setup);

// Draw area of the walk: right and bottom exclusive.
struct TriArea {
    int32_t left, top, right, bottom;
};

// Wrapping 32-bit helpers: the format's sums are defined to wrap.
inline int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Walks the rows of the triangle and calls span(y, x, count, u, v) for every row that has pixels
// inside the area: count pixels from column x, with u and v the 14.18 texture coordinates of
// column x (step them by dudx and dvdx per pixel). The span is already cut to the area.
template <class Span>
void WalkTriangleRows(const TriSetup& s, const TriArea& area, Span&& span) {
    int32_t li = 0, ri = 0;
    TriEdge l = s.left.edges[0];
    TriEdge r = s.right.edges[0];
    int32_t y = l.row;
    for (;;) {
        const int32_t xl = l.x >> kTriFracBits;
        const int32_t xr = r.x >> kTriFracBits;
        int32_t x = xl;
        int32_t count = xr - xl + 1;
        if (x < area.left) {
            count -= area.left - x;
            x = area.left;
        }
        if (count > area.right - x) count = area.right - x;
        if (y >= area.top && y < area.bottom && count > 0) {
            const int32_t u =
                WrapAdd(WrapAdd(s.uo, WrapMul(x - s.xo, s.dudx)), WrapMul(y - s.yo, s.dudy));
            const int32_t v =
                WrapAdd(WrapAdd(s.vo, WrapMul(x - s.xo, s.dvdx)), WrapMul(y - s.yo, s.dvdy));
            span(y, x, count, u, v);
        }
        l.x = WrapAdd(l.x, l.step);
        r.x = WrapAdd(r.x, r.step);
        ++y;
        --l.rows;
        --r.rows;
        if (l.rows <= 0) {
            if (++li >= s.left.count) return;
            l = s.left.edges[li];
            y = l.row;
        }
        if (r.rows <= 0) {
            if (++ri >= s.right.count) return;
            r = s.right.edges[ri];
        }
    }
}
