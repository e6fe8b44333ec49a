#include "engine/softrender/triangle_leaves.h"

TriangleLeafFn FindTriangleLeafRgb565(const SoftLeafKey& key) {
    return SoftLeafTable<TriangleLeaf, TriangleJob, MemImgFormatRgb565>::kLeaves[key.Index()];
}
