// Leaves of the textured triangle: the row walk of the set-up around the shared pixel rule.
#pragma once

#include <cstdint>

#include "engine/softrender/triangle_steps.h"
#include "engine/softrender/walk_leaves.h"

struct TriangleJob {
    TriSetup setup;
    TriArea area;
    BYTE* dest;  // pixel (0, 0) of the destination view
    intptr_t destPitch;
    const BYTE* texture;  // texel (0, 0)
    intptr_t texturePitch;
    uint32_t uLimit, vLimit;  // texel bounds in 14.18, already cut to the blend graph
    const BYTE* graph;        // blend-graph byte (0, 0), or null
    intptr_t graphPitch;
    softkernel::BlendState state;
};

template <softkernel::LeafConfig C>
struct TriangleLeaf {
    static constexpr int kDestBytes = softkernel::DestBytes(C);
    static constexpr int kTexelBytes = softkernel::SourceFetch<C>::kBytes;

    static void Run(const TriangleJob& job) {
        const int32_t dudx = job.setup.dudx, dvdx = job.setup.dvdx;
        WalkTriangleRows(
            job.setup, job.area, [&](int32_t y, int32_t x, int32_t count, int32_t u, int32_t v) {
                BYTE* d = job.dest + intptr_t{y} * job.destPitch + intptr_t{x} * kDestBytes;
                for (; count > 0; --count, d += kDestBytes) {
                    // One unsigned compare per coordinate also rejects coordinates below zero.
                    if (uint32_t(u) < job.uLimit && uint32_t(v) < job.vLimit) Draw(job, d, u, v);
                    u = WrapAdd(u, dudx);
                    v = WrapAdd(v, dvdx);
                }
            });
    }

private:
    static void Draw(const TriangleJob& job, BYTE* d, int32_t u, int32_t v) {
        const intptr_t tx = uint32_t(u) >> kTriFracBits, ty = uint32_t(v) >> kTriFracBits;
        const BYTE* t = job.texture + ty * job.texturePitch + tx * kTexelBytes;
        const int w = C.graph ? softkernel::GraphWeight(job.graph + ty * job.graphPitch + tx) : 0;
        softkernel::PlotPixel<C>(job.state, t, d, w);
    }
};

using TriangleLeafFn = void (*)(const TriangleJob&);

TriangleLeafFn FindTriangleLeafXrgb8888(std::size_t slot);
TriangleLeafFn FindTriangleLeafRgb565(std::size_t slot);
