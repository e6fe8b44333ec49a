// Single-colour kernels: rectangle fill, line and flat-colour triangle. The colour is prepared
// once per call; each mode and format has one loop per walker.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/softrender/line_steps.h"
#include "engine/softrender/soft_texels.h"
#include "engine/softrender/triangle_steps.h"

struct SolidJob {
    BYTE* dest;  // pixel (0, 0) of the destination view
    intptr_t destPitch;
    SoftBlendRows rows;
    SoftSource colour;  // prepared once per call
};

struct SolidFillJob : SolidJob {
    int left, top, width, height;  // clipped rectangle
};

struct SolidLineJob : SolidJob {
    ClippedLine line;
};

struct SolidTriangleJob : SolidJob {
    TriSetup setup;
    TriArea area;
};

template <int Format, int Mode>
struct SolidLeaf {
    using Formula = SoftFormula<Format, Mode, false, false, false>;
    using Pixel = typename SoftPixelLayout<Format>::Pixel;
    static constexpr int kBytes = sizeof(Pixel);

    static SoftSource Prepare(const SoftBlendRows& rows, DWORD colour) {
        return Formula::Prepare(rows, colour, 255, 0);
    }

    static void Span(const SolidJob& job, BYTE* d, int count) {
        if constexpr (Formula::kWholeCopy) {
            // A copy stores the colour without reading the destination.
            if (reinterpret_cast<uintptr_t>(d) % kBytes == 0) {
                Pixel* p = reinterpret_cast<Pixel*>(d);
                std::fill(p, p + count, Pixel(job.colour.word));
                return;
            }
        }
        for (int i = 0; i < count; ++i, d += kBytes) {
            StorePixel<Pixel>(d, Pixel(Formula::Apply(job.rows, job.colour, LoadPixel<Pixel>(d))));
        }
    }

    static void Fill(const SolidFillJob& job) {
        BYTE* row = job.dest + intptr_t{job.top} * job.destPitch + intptr_t{job.left} * kBytes;
        for (int y = 0; y < job.height; ++y, row += job.destPitch)
            Span(job, row, job.width);
    }

    static void Line(const SolidLineJob& job) {
        WalkSoftLine(job.line, [&](int32_t x, int32_t y) {
            Span(job, job.dest + intptr_t{y} * job.destPitch + intptr_t{x} * kBytes, 1);
        });
    }

    static void Triangle(const SolidTriangleJob& job) {
        WalkTriangleRows(
            job.setup, job.area, [&](int32_t y, int32_t x, int32_t count, int32_t, int32_t) {
                Span(job, job.dest + intptr_t{y} * job.destPitch + intptr_t{x} * kBytes, count);
            });
    }
};

// The single-colour kernels of one format and effective mode, or null when none draws.
struct SolidLeaves {
    SoftSource (*prepare)(const SoftBlendRows&, DWORD);
    void (*fill)(const SolidFillJob&);
    void (*line)(const SolidLineJob&);
    void (*triangle)(const SolidTriangleJob&);
};
const SolidLeaves* FindSolidLeaves(int format, int mode);

// The drawing state's rows and the colour prepared for the leaves' mode.
void PrepareSolidJob(const SolidLeaves& leaves, DWORD colour, SolidJob* job);
