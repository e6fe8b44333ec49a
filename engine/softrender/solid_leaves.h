// Single-colour kernels: rectangle fill, line and flat-colour triangle. Each draws a prepared
// colour with the shared pixel rule of a direct source without blend graph, tint or flag (the
// colour is tinted once per call by the frame); each mode and format has one loop per walker.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/softrender/blit_kernels.h"
#include "engine/softrender/line_steps.h"
#include "engine/softrender/triangle_steps.h"

struct SolidJob {
    BYTE* dest;  // pixel (0, 0) of the destination view
    intptr_t destPitch;
    softkernel::BlendState state;
    DWORD colour;  // tinted raw pixel of the destination's format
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
    static constexpr softkernel::LeafConfig C{
        Format, softkernel::SourceKind::Direct, Mode, false, false, false, false, {}, {}};
    static constexpr int kBytes = softkernel::DestBytes(C);

    static void Span(const SolidJob& job, BYTE* d, int count) {
        if constexpr (Mode == 0) {
            // A copy stores the colour without reading the destination.
            widerows::FillPixels(d, count, kBytes, job.colour);
            return;
        } else if constexpr (Mode == 1) {
            // The fade: whole groups of pixels at once, the rest by the pixel rule below.
            const int done = Format == MemImgFormatRgb565
                                 ? widerows::Rgb565FadeTo(d, count, job.colour, job.state.p)
                                 : widerows::XrgbFadeTo(d, count, job.colour, job.state.p);
            d += intptr_t{done} * kBytes;
            count -= done;
        }
        for (int i = 0; i < count; ++i, d += kBytes) {
            softkernel::BlendInto<C, false>(job.state, job.colour, d, 0, 0);
        }
    }

    static void Fill(const SolidFillJob& job) {
        BYTE* row = job.dest + intptr_t{job.top} * job.destPitch + intptr_t{job.left} * kBytes;
        // Rows that follow one another in memory (a fill of whole rows without padding) are
        // one span: every pixel is drawn by itself, so only the number of calls changes.
        const std::int64_t pixels = std::int64_t{job.width} * job.height;
        if (std::int64_t{job.width} * kBytes == job.destPitch && pixels <= INT_MAX) {
            Span(job, row, static_cast<int>(pixels));
            return;
        }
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

// The single-colour kernels of one format and effective mode.
struct SolidLeaves {
    void (*fill)(const SolidFillJob&);
    void (*line)(const SolidLineJob&);
    void (*triangle)(const SolidTriangleJob&);
};

// Null when the format or mode has no kernel.
const SolidLeaves* FindSolidLeaves(int format, int mode);

// Destination, the drawing state's table rows and the tinted colour.
void StartSolidJob(const MEMIMG* dest, DWORD tintedColour, SolidJob* job);
