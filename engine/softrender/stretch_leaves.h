// Leaves of the stretched blit: the 16.16 stepping of the frame around the shared pixel rule.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/softrender/stretch_steps.h"
#include "engine/softrender/walk_leaves.h"

// Everything the frame computes once per call.
struct StretchJob {
    BYTE* dest;  // first visible destination pixel
    intptr_t destPitch;
    int width, height;  // visible pixels per row, rows
    const BYTE* src;    // texel shown by the first visible pixel
    // Per visible column, the byte offset from a row's first shown texel to the texel the
    // column shows (negative when mirrored left-right); the same offsets in the blend graph,
    // null without one. The horizontal stepping is the same on every row, so it is done once.
    const intptr_t* srcColumns;
    const intptr_t* graphColumns;
    // Bytes between the texels of neighbouring columns when the same for every column, else 0.
    intptr_t columnStride;
    bool columnsDoubled;  // each texel shown by two neighbouring columns, left to right
    intptr_t srcRowStep;  // pitch, negative when mirrored top-bottom
    const BYTE* graph;    // blend-graph byte over that texel, or null
    intptr_t graphRowStep;
    StretchAxis y;
    softkernel::BlendState state;
};

template <softkernel::LeafConfig C>
struct StretchLeaf {
    static constexpr int kDestBytes = softkernel::DestBytes(C);
    // A row whose pixels depend on its source row alone: a destination row that shows the same
    // source row as the row above is a copy of that row.
    static constexpr bool kRowsRepeat =
        C.mode == 0 && !C.graph && !C.tint && !C.flag && C.source != softkernel::SourceKind::Alpha;

    static void Run(const StretchJob& job) {
        const StretchJob j = job;  // locals: stores through byte pointers could alias the job
        const std::size_t rowBytes = std::size_t(j.width) * kDestBytes;
        BYTE* destRow = j.dest;
        const BYTE* srcRow = j.src;
        const BYTE* graphRow = j.graph;
        StretchStepper rows(j.y);
        for (int r = 0;;) {
            DrawRow(j, destRow, srcRow, graphRow);
            int64_t passed;
            for (;;) {
                if (++r == j.height) return;
                destRow += j.destPitch;
                passed = rows.Next();
                if (!kRowsRepeat || passed != 0) break;
                std::memmove(destRow, destRow - j.destPitch, rowBytes);
            }
            srcRow += passed * j.srcRowStep;
            if constexpr (C.graph) graphRow += passed * j.graphRowStep;
        }
    }

private:
    static void DrawRow(const StretchJob& j, BYTE* dest, const BYTE* src, const BYTE* graph) {
        const softkernel::BlendState st = j.state;
        const intptr_t* columns = j.srcColumns;
        const intptr_t* graphColumns = j.graphColumns;
        int i = 0;
        if constexpr (kRowsRepeat && C.source == softkernel::SourceKind::Direct) {
            // A plain copy with an even column stride moves texels in bulk.
            if (j.columnStride == kDestBytes) {
                std::memcpy(dest, src, std::size_t(j.width) * kDestBytes);
                return;
            }
            if (j.columnsDoubled) {
                // The first column may show the second half of a texel's pair.
                if (j.width > 1 && columns[1] != 0) {
                    softkernel::PlotPixel<C>(st, src, dest, 0);
                    i = 1;
                }
                i += widerows::CopyDoubled(dest + intptr_t{i} * kDestBytes, src + columns[i],
                                           j.width - i, kDestBytes);
            } else if (j.columnStride == -kDestBytes) {
                i = widerows::CopyReversed(dest, src, j.width, kDestBytes);
            } else if (j.columnStride == 2 * kDestBytes) {
                i = widerows::CopyEveryOther(dest, src, j.width, kDestBytes);
            }
        }
        for (; i < j.width; ++i) {
            const int w = C.graph ? softkernel::GraphWeight(graph + graphColumns[i]) : 0;
            softkernel::PlotPixel<C>(st, src + columns[i], dest + intptr_t{i} * kDestBytes, w);
        }
    }
};

using StretchLeafFn = void (*)(const StretchJob&);

// The leaf of a slot; each format's table lives in its own translation unit.
StretchLeafFn FindStretchLeafXrgb8888(std::size_t slot);
StretchLeafFn FindStretchLeafRgb565(std::size_t slot);
