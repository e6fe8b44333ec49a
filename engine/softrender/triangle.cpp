/*
 * Rasterises one triangle into a software draw target, either textured or filled with a flat
 * colour. MemImgRasterTriangle checks the target and any texture, builds the edge and gradient
 * set-up with SetupSoftTriangle, and resolves the effective blend mode. A null texture goes to
 * DrawFlat, which tints the colour and runs the solid leaves for the destination's format and
 * mode. Otherwise DrawTextured fills a TriangleJob and runs the leaf found for its slot. Both
 * paths clip to the destination's draw area.
 */
#include "engine/softrender/triangle.h"

#include <algorithm>
#include <cstdint>

#include "engine/graphics/draw_settings.h"
#include "engine/softrender/soft_frame.h"
#include "engine/softrender/solid_leaves.h"
#include "engine/softrender/triangle_leaves.h"

namespace {

// Texel bound of one axis in 14.18: the texture's extent, cut to the blend graph's (so that the
// graph is never read outside its pixels), saturated at 32 bits for very wide textures.
uint32_t TexelLimit(int textureSize, const MEMIMG* graph, int graphSize) {
    // Without a graph only the texture's extent applies. Texture width 300 with graph width 256
    // gives 256 << 18 = 67108864. A width of 16384 or more would exceed 32 bits and saturates at
    // UINT32_MAX.
    int64_t size = textureSize;
    if (graph != nullptr) size = std::min<int64_t>(size, graphSize);
    return uint32_t(std::min<int64_t>(size << kTriFracBits, UINT32_MAX));
}

TriArea AreaOf(const MEMIMG* dest) {
    const RECT a = SoftClipArea(dest);
    return {a.left, a.top, a.right, a.bottom};
}

// The flat colour tinted through ScaleTable, each field by its own tint byte.
DWORD TintFlatColour(int format, DWORD colour) {
    // For RGB565, the low 5 bits are scaled by t[0], the middle 6 by t[1] and the top 5 by t[2].
    // For 32-bit pixels, byte c is scaled by t[c] and the top byte is kept unchanged.
    const BYTE* t = DrawSettings.drawTint;
    if (format == MemImgFormatRgb565) {
        return DWORD(Scale(t[2], colour >> 11 & 31)) << 11 |
               DWORD(Scale(t[1], colour >> 5 & 63)) << 5 | DWORD(Scale(t[0], colour & 31));
    }
    DWORD out = colour & 0xFF000000u;
    for (int c = 0; c < 3; ++c)
        out |= DWORD(Scale(t[c], colour >> (8 * c) & 0xFF)) << (8 * c);
    return out;
}

void DrawFlat(MEMIMG* dest, const TriSetup& setup, int mode, DWORD colour) {
    const SolidLeaves* leaves = FindSolidLeaves(dest->base->format, mode);
    if (leaves == nullptr) return;
    SolidTriangleJob job;
    job.setup = setup;
    job.area = AreaOf(dest);
    StartSolidJob(dest, TintFlatColour(dest->base->format, colour), &job);
    leaves->triangle(job);
}

void DrawTextured(MEMIMG* dest, MEMIMG* texture, const TriSetup& setup, int mode, int flag,
                  MEMIMG* graph) {
    const MemImgBase* tb = texture->base;
    // A paletted texture without its palette block, or a graph that is invalid or not one byte per
    // pixel, makes the call draw nothing.
    if (tb->paletted && tb->paletteBlock == nullptr) return;
    if (graph != nullptr &&
        (!IsMemImgValid(graph) || graph->base->format != MemImgFormatChannel8)) {
        return;
    }
    TriangleJob job;
    job.setup = setup;
    job.area = AreaOf(dest);
    job.dest = dest->pixels;
    job.destPitch = dest->base->pitch;
    job.texture = texture->pixels;
    job.texturePitch = tb->pitch;
    // Both bounds are taken from the texture, cut to the graph's size when a graph is given, so
    // texel fetches stay inside both images.
    job.uLimit = TexelLimit(texture->width, graph, graph ? graph->width : 0);
    job.vLimit = TexelLimit(texture->height, graph, graph ? graph->height : 0);
    job.graph = graph ? graph->pixels : nullptr;
    job.graphPitch = graph ? graph->base->pitch : 0;
    job.state = PrepareBlendState(DrawSettings.blendParameter, tb);
    const std::size_t slot = softkernel::WalkSlot(
        softkernel::SourceKindOf(tb), mode, graph != nullptr, DrawTintRgb() != 0xFFFFFF, flag != 0);
    const TriangleLeafFn leaf = tb->format == MemImgFormatRgb565 ? FindTriangleLeafRgb565(slot)
                                                                 : FindTriangleLeafXrgb8888(slot);
    if (leaf != nullptr) leaf(job);
}

}  // namespace

void MemImgRasterTriangle(MEMIMG* dest, MEMIMG* texture, const SoftTriVertex* vertices,
                          int transparencyFlag, MEMIMG* blendGraph, DWORD flatColour) {
    // A texture must share the destination's pixel format, because the leaves copy texels as
    // destination pixels.
    if (vertices == nullptr || !IsSoftDrawTarget(dest)) return;
    if (texture != nullptr &&
        (!IsMemImgValid(texture) || texture->base->format != dest->base->format)) {
        return;
    }
    TriSetup setup;
    if (!SetupSoftTriangle(vertices, &setup)) return;
    // A negative effective mode means the blend settings draw nothing.
    const int mode = EffectiveSoftMode(DrawSettings.blendMode, DrawSettings.blendParameter);
    if (mode < 0) return;
    if (texture == nullptr) {
        DrawFlat(dest, setup, mode, flatColour);
    } else {
        DrawTextured(dest, texture, setup, mode, transparencyFlag, blendGraph);
    }
}
