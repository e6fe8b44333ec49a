// Every textured-triangle leaf into RGB565 images.
#include "engine/softrender/triangle_leaves.h"

TriangleLeafFn FindTriangleLeafRgb565(std::size_t slot) {
    using Table = softkernel::WalkLeafTable<TriangleLeaf, TriangleJob, MemImgFormatRgb565,
                                            softkernel::Family::Triangle>;
    return slot < Table::kLeaves.size() ? Table::kLeaves[slot] : nullptr;
}
