/*
 * Holds, for each of the two destination formats, a constant table of fill, line and triangle
 * kernels for seven modes. It also fills the fields that every single-colour job shares.
 */
#include "engine/softrender/solid_leaves.h"

#include "engine/graphics/draw_settings.h"
#include "engine/softrender/soft_frame.h"

namespace {

template <int Format, int Mode>
constexpr SolidLeaves MakeSolid() {
    return {&SolidLeaf<Format, Mode>::Fill, &SolidLeaf<Format, Mode>::Line,
            &SolidLeaf<Format, Mode>::Triangle};
}

// The table is indexed by softkernel::ModeSlot, so this order of modes (0, 1, 2, 3, 4, 10, 11)
// must match the slots that function returns.
template <int Format>
constexpr SolidLeaves kSolid[7] = {
    MakeSolid<Format, 0>(), MakeSolid<Format, 1>(),  MakeSolid<Format, 2>(), MakeSolid<Format, 3>(),
    MakeSolid<Format, 4>(), MakeSolid<Format, 10>(), MakeSolid<Format, 11>()};

}  // namespace

const SolidLeaves* FindSolidLeaves(int format, int mode) {
    const int m = softkernel::ModeSlot(mode);
    if (m < 0) return nullptr;
    if (format == MemImgFormatRgb565) return &kSolid<MemImgFormatRgb565>[m];
    if (format == MemImgFormatXrgb8888) return &kSolid<MemImgFormatXrgb8888>[m];
    return nullptr;
}

void StartSolidJob(const MEMIMG* dest, DWORD tintedColour, SolidJob* job) {
    job->dest = dest->pixels;
    job->destPitch = dest->base->pitch;
    // The state has no source, so no key or palette is set; the colour arrives already tinted.
    job->state = PrepareBlendState(DrawSettings.blendParameter, nullptr);
    job->colour = tintedColour;
}
