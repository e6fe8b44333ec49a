// Leaf tables of the stretched blit and the triangle: every combination of source kind, mode,
// blend graph, tint and transparency flag, generated at compile time from a leaf template that
// walks its own way and draws each pixel with the point blit's PlotPixel.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "engine/softrender/blit_kernels.h"

namespace softkernel {

inline constexpr std::size_t kWalkSlots = 3 * 7 * 2 * 2 * 2;  // per format

constexpr std::size_t WalkSlot(SourceKind source, int mode, bool graph, bool tint, bool flag) {
    return (((std::size_t(source) * 7 + std::size_t(ModeSlot(mode))) * 2 + graph) * 2 + tint) * 2 +
           flag;
}

constexpr LeafConfig WalkLeafAt(int format, Family family, std::size_t i) {
    LeafConfig c{};
    c.format = format;
    c.family = family;
    c.flag = i % 2;
    c.tint = (i / 2) % 2;
    c.graph = (i / 4) % 2;
    c.mode = kModes[(i / 8) % 7];
    c.source = SourceKind(i / 56);
    return c;
}

// Leaf<C>::Run(const Job&) for every slot.
template <template <LeafConfig> class Leaf, class Job, int Format, Family F>
struct WalkLeafTable {
    using Fn = void (*)(const Job&);

    template <std::size_t I>
    static constexpr Fn Entry() {
        return &Leaf<WalkLeafAt(Format, F, I)>::Run;
    }
    template <std::size_t... I>
    static constexpr std::array<Fn, kWalkSlots> Make(std::index_sequence<I...>) {
        return {Entry<I>()...};
    }
    static constexpr std::array<Fn, kWalkSlots> kLeaves =
        Make(std::make_index_sequence<kWalkSlots>());
};

// The source kind of an image (format 0 or 1).
inline SourceKind SourceKindOf(const MemImgBase* b) {
    return b->paletted ? SourceKind::Paletted : b->alpha ? SourceKind::Alpha : SourceKind::Direct;
}

}  // namespace softkernel
