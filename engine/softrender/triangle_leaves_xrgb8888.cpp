#include "engine/softrender/triangle_leaves.h"

TriangleLeafFn FindTriangleLeafXrgb8888(const SoftLeafKey& key) {
    return SoftLeafTable<TriangleLeaf, TriangleJob, MemImgFormatXrgb8888>::kLeaves[key.Index()];
}
