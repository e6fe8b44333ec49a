// Leaves of the stretched blit: the 16.16 stepping of the frame around the shared pixel rule.
#pragma once

#include <cstdint>

#include "engine/softrender/stretch_steps.h"
#include "engine/softrender/walk_leaves.h"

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
    softkernel::BlendState state;
};

template <softkernel::LeafConfig C>
struct StretchLeaf {
    static constexpr int kDestBytes = softkernel::DestBytes(C);

    static void Run(const StretchJob& job) {
        BYTE* destRow = job.dest;
        const BYTE* srcRow = job.src;
        const BYTE* graphRow = job.graph;
        StretchStepper rows(job.y);
        for (int j = 0;;) {
            DrawRow(job, destRow, srcRow, graphRow);
            if (++j == job.height) break;
            destRow += job.destPitch;
            const int64_t passed = rows.Next();
            srcRow += passed * job.srcRowStep;
            if constexpr (C.graph) graphRow += passed * job.graphRowStep;
        }
    }

private:
    static void DrawRow(const StretchJob& job, BYTE* dest, const BYTE* src, const BYTE* graph) {
        StretchStepper columns(job.x);
        int w = C.graph ? softkernel::GraphWeight(graph) : 0;
        for (int i = 0;;) {
            softkernel::PlotPixel<C>(job.state, src, dest, w);
            if (++i == job.width) break;
            dest += kDestBytes;
            const int64_t passed = columns.Next();
            if (passed != 0) {
                src += passed * job.srcColumnStep;
                if constexpr (C.graph) {
                    graph += passed * job.graphColumnStep;
                    w = softkernel::GraphWeight(graph);
                }
            }
        }
    }
};

using StretchLeafFn = void (*)(const StretchJob&);

// The leaf of a slot; each format's table lives in its own translation unit.
StretchLeafFn FindStretchLeafXrgb8888(std::size_t slot);
StretchLeafFn FindStretchLeafRgb565(std::size_t slot);
