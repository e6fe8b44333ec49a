// Leaves of the textured triangle: one generated loop per format, paletted flag, mode, blend
// graph, tint, texture alpha and transparency flag, around the row walk of the set-up.
#pragma once

#include <cstdint>

#include "engine/softrender/soft_texels.h"
#include "engine/softrender/triangle_steps.h"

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
    SoftTexture texels;
    SoftBlendRows rows;
};

template <int Format, bool Paletted, int Mode, bool Graph, bool Tint, bool Alpha, bool Flag>
struct TriangleLeaf {
    using Fetch = SoftTexelFetch<Format, Paletted, Alpha>;
    using Blend = SoftTexelBlend<Format, Mode, Graph, Tint>;
    static constexpr int kDestBytes = sizeof(typename Blend::Pixel);
    // Alpha-0 texels under the transparency flag: skipped in modes 0 to 3 (and in mode 10 for
    // RGB565 textures); the other modes run their weighted form with alpha 0.
    static constexpr bool kSkipZeroAlpha =
        Mode <= SoftModeSubtract || (Format == MemImgFormatRgb565 && Mode == SoftModeInverse);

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
        const BYTE* t = job.texture + ty * job.texturePitch + tx * Fetch::kBytes;
        const int w = Graph ? BlendGraphRamp[job.graph[ty * job.graphPitch + tx]] : 0;
        Blend blend;
        blend.Prepare(job.rows, Fetch::template Fetch<Flag, kSkipZeroAlpha>(t, job.texels), w);
        blend.Draw(job.rows, d);
    }
};

using TriangleLeafFn = void (*)(const TriangleJob&);

TriangleLeafFn FindTriangleLeafXrgb8888(const SoftLeafKey& key);
TriangleLeafFn FindTriangleLeafRgb565(const SoftLeafKey& key);
