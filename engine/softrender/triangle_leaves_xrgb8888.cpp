// Every textured-triangle leaf into XRGB8888 images.
#include "engine/softrender/triangle_leaves.h"

TriangleLeafFn FindTriangleLeafXrgb8888(std::size_t slot) {
    using Table = softkernel::WalkLeafTable<TriangleLeaf, TriangleJob, MemImgFormatXrgb8888,
                                            softkernel::Family::Triangle>;
    return slot < Table::kLeaves.size() ? Table::kLeaves[slot] : nullptr;
}
