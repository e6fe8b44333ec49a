/*
 * Turns three vertices into the TriSetup that WalkTriangleRows walks. SetupSoftTriangle first
 * refuses coordinates outside the 14.18 range. It then sorts vertex indices by x to compute the
 * texture gradients from the first vertex in x order, and by y to build the left and right sides.
 * SetupEdges gives each side one segment, or two on the side holding the middle vertex. Each
 * segment has a 14.18 start, a per-row step and a row count.
 */
#include "engine/softrender/triangle_steps.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr int32_t kHalf = kTriOne / 2;

bool InFormatRange(int64_t value) {
    return value >= kTriMinCoord && value <= kTriMaxCoord;
}

bool VerticesInRange(const SoftTriVertex v[3]) {
    for (int i = 0; i < 3; ++i) {
        if (!InFormatRange(v[i].x) || !InFormatRange(v[i].y) || !InFormatRange(v[i].u) ||
            !InFormatRange(v[i].v)) {
            return false;
        }
        // Edge steps subtract the 14.18 x of two vertices.
        for (int j = i + 1; j < 3; ++j) {
            if (!InFormatRange(int64_t{v[j].x} - v[i].x)) return false;
        }
    }
    return true;
}

int32_t FixedX(const SoftTriVertex& v) {
    // Pixel centre in 14.18: x = 3 gives 3 * 262144 + 131072 = 917504. Any x in range fits, since
    // 8191 * 2^18 + 2^17 stays below 2^31.
    return v.x * kTriOne + kHalf;
}

// numerator * 2^18 / area in doubles, truncated toward zero; outside i32 it becomes -2^31.
int32_t Gradient(int32_t numerator, int32_t area) {
    const double q =
        static_cast<double>(numerator) * static_cast<double>(kTriOne) / static_cast<double>(area);
    // Quotients outside i32 are returned as INT32_MIN instead of being converted, because
    // converting an out-of-range double is undefined.
    if (!(q > -2147483649.0 && q < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(q);
}

// A segment from vertex a toward vertex e, starting at 14.18 x `startX`.
bool MakeEdge(const SoftTriVertex& a, const SoftTriVertex& e, int32_t startX, TriEdge* edge) {
    // A segment needs at least one row. The step is truncated toward zero: going from x 0 to x 3
    // over 2 rows gives (917504 - 131072) / 2 = 393216, which is 1.5 pixels per row.
    const int32_t rows = e.y - a.y;
    if (rows <= 0) return false;
    edge->x = startX;
    edge->step = (FixedX(e) - startX) / rows;
    edge->rows = rows;
    edge->row = a.y;
    return true;
}

bool OneEdge(const SoftTriVertex& a, const SoftTriVertex& e, TriSide* side) {
    side->count = 1;
    return MakeEdge(a, e, FixedX(a), &side->edges[0]);
}

bool SetupEdges(const SoftTriVertex& t, const SoftTriVertex& m, const SoftTriVertex& b,
                TriSetup* s) {
    // With a flat top, each side is a single edge from one of the top pair down to the bottom
    // vertex, and the smaller x goes left.
    if (t.y == m.y) {
        const bool swap = FixedX(t) > FixedX(m);
        const SoftTriVertex& lt = swap ? m : t;
        const SoftTriVertex& rt = swap ? t : m;
        return OneEdge(lt, b, &s->left) && OneEdge(rt, b, &s->right);
    }
    // With a flat bottom, both sides start at the top vertex, and the bottom vertex with the
    // smaller x ends the left side.
    if (m.y == b.y) {
        const bool swap = FixedX(m) > FixedX(b);
        const SoftTriVertex& lb = swap ? b : m;
        const SoftTriVertex& rb = swap ? m : b;
        return OneEdge(t, lb, &s->left) && OneEdge(t, rb, &s->right);
    }
    // The sign of this cross product tells on which side of the long top-to-bottom edge the middle
    // vertex lies; that side gets the two segments.
    const bool middleLeft = (m.x - t.x) * (b.y - t.y) < (b.x - t.x) * (m.y - t.y);
    if (middleLeft) {
        s->left.count = 2;
        return MakeEdge(t, m, FixedX(t), &s->left.edges[0]) &&
               MakeEdge(m, b, FixedX(m), &s->left.edges[1]) && OneEdge(t, b, &s->right);
    }
    // The lower right segment starts one 14.18 unit right of the middle vertex.
    s->right.count = 2;
    return OneEdge(t, b, &s->left) && MakeEdge(t, m, FixedX(t), &s->right.edges[0]) &&
           MakeEdge(m, b, FixedX(m) + 1, &s->right.edges[1]);
}

}  // namespace

void SortTriangleOrder(const int32_t keys[3], int32_t order[3]) {
    order[0] = 0;
    order[1] = 1;
    order[2] = 2;
    for (int i = 0; i < 2; ++i) {
        for (int j = i + 1; j < 3; ++j) {
            if (keys[order[i]] > keys[order[j]]) {
                const int32_t t = order[i];
                order[i] = order[j];
                order[j] = t;
            }
        }
    }
}

bool SetupSoftTriangle(const SoftTriVertex v[3], TriSetup* s) {
    if (!VerticesInRange(v)) return false;
    int32_t keys[3], a[3], c[3];
    for (int i = 0; i < 3; ++i)
        keys[i] = FixedX(v[i]);
    SortTriangleOrder(keys, a);
    for (int i = 0; i < 3; ++i)
        keys[i] = v[i].y * kTriOne + kHalf;
    SortTriangleOrder(keys, c);

    const SoftTriVertex& a0 = v[a[0]];
    const SoftTriVertex& a1 = v[a[1]];
    const SoftTriVertex& a2 = v[a[2]];
    const int32_t dx10 = a1.x - a0.x, dx20 = a2.x - a0.x;
    const int32_t dy10 = a1.y - a0.y, dy20 = a2.y - a0.y;
    const int32_t du10 = a1.u - a0.u, du20 = a2.u - a0.u;
    const int32_t dv10 = a1.v - a0.v, dv20 = a2.v - a0.v;
    // This is twice the signed area of the x-sorted vertices; zero means they are collinear and
    // nothing is drawn.
    const int32_t area = dy10 * dx20 - dy20 * dx10;
    if (area == 0) return false;
    // Each gradient is a plane coefficient divided by the area in 14.18. For a0 (0,0,u 0), a1
    // (4,0,u 8) and a2 (5,4,u 8), the area is -16. dudx is -32 * 2^18 / -16, which is 2 texels per
    // pixel. dudy is 8 * 2^18 / -16, which is -0.5 texel per row.
    s->dudx = Gradient(dy10 * du20 - dy20 * du10, area);
    s->dudy = Gradient(du10 * dx20 - dx10 * du20, area);
    s->dvdx = Gradient(dy10 * dv20 - dy20 * dv10, area);
    s->dvdy = Gradient(dx20 * dv10 - dx10 * dv20, area);
    s->xo = a0.x;
    s->yo = a0.y;
    s->uo = a0.u * kTriOne;
    s->vo = a0.v * kTriOne;
    // The edges use the y order, separately from the x order used for the gradients above.
    return SetupEdges(v[c[0]], v[c[1]], v[c[2]], s);
}
