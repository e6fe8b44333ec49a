// Leaves of the stretched blit: one generated loop per format, paletted flag, mode, blend graph,
// tint, source alpha and transparency flag, all walking the 16.16 steps of the frame.
#pragma once

#include <cstdint>

#include "engine/softrender/soft_texels.h"
#include "engine/softrender/stretch_steps.h"

// Everything the frame computes once per call.
struct StretchJob {
    BYTE* dest;  // first visible destination pixel
    intptr_t destPitch;
    int width, height;       // visible pixels per row, rows
    const BYTE* src;         // texel shown by the first visible pixel
    intptr_t srcColumnStep;  // bytes per texel, negative when mirrored left-right
    intptr_t srcRowStep;     // pitch, negative when mirrored top-bottom
    const BYTE* graph;       // blend-graph byte over that texel, or null
    intptr_t graphColumnStep;
    intptr_t graphRowStep;
    StretchAxis x, y;
    SoftTexture texture;
    SoftBlendRows rows;
};

template <int Format, bool Paletted, int Mode, bool Graph, bool Tint, bool Alpha, bool Flag>
struct StretchLeaf {
    using Fetch = SoftTexelFetch<Format, Paletted, Alpha>;
    using Blend = SoftTexelBlend<Format, Mode, Graph, Tint>;
    static constexpr int kDestBytes = sizeof(typename Blend::Pixel);

    // The stepping reaches each texel once and draws every pixel that shows it with the same
    // decision.
    static void Run(const StretchJob& job) {
        BYTE* destRow = job.dest;
        const BYTE* srcRow = job.src;
        const BYTE* graphRow = job.graph;
        StretchStepper rows(job.y);
        for (int j = 0; j < job.height; ++j) {
            DrawRow(job, destRow, srcRow, graphRow);
            if (j + 1 == job.height) break;
            destRow += job.destPitch;
            const int64_t passed = rows.Next();
            srcRow += passed * job.srcRowStep;
            if constexpr (Graph) graphRow += passed * job.graphRowStep;
        }
    }

private:
    static void DrawRow(const StretchJob& job, BYTE* dest, const BYTE* src, const BYTE* graph) {
        StretchStepper columns(job.x);
        Blend blend;
        Load(job, blend, src, graph);
        for (int i = 0;;) {
            blend.Draw(job.rows, dest);
            if (++i == job.width) break;
            dest += kDestBytes;
            const int64_t passed = columns.Next();
            if (passed != 0) {
                src += passed * job.srcColumnStep;
                if constexpr (Graph) graph += passed * job.graphColumnStep;
                Load(job, blend, src, graph);
            }
        }
    }

    static void Load(const StretchJob& job, Blend& blend, const BYTE* src, const BYTE* graph) {
        const int w = Graph ? BlendGraphRamp[*graph] : 0;
        blend.Prepare(job.rows, Fetch::template Fetch<Flag, true>(src, job.texture), w);
    }
};

using StretchLeafFn = void (*)(const StretchJob&);

// The leaf of a call; each format's table lives in its own translation unit.
StretchLeafFn FindStretchLeafXrgb8888(const SoftLeafKey& key);
StretchLeafFn FindStretchLeafRgb565(const SoftLeafKey& key);
