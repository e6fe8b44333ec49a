// The point-blit leaf tables, one per destination format. Each table is instantiated in a unit
// of its own (point_leaves_rgb565.cpp, point_leaves_xrgb.cpp) so the two build in parallel.
#pragma once

#include "engine/softrender/blit_kernels.h"

template <int Format>
softkernel::PointLeafFn PointLeafFor(std::size_t slot) {
    static constexpr auto kLeaves =
        softkernel::MakePointLeafTable<Format>(std::make_index_sequence<softkernel::kLeafSlots>());
    return slot < kLeaves.size() ? kLeaves[slot] : nullptr;
}

extern template softkernel::PointLeafFn PointLeafFor<MemImgFormatRgb565>(std::size_t);
extern template softkernel::PointLeafFn PointLeafFor<MemImgFormatXrgb8888>(std::size_t);
