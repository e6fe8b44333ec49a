#include "engine/softrender/stretch_leaves.h"

StretchLeafFn FindStretchLeafXrgb8888(const SoftLeafKey& key) {
    return SoftLeafTable<StretchLeaf, StretchJob, MemImgFormatXrgb8888>::kLeaves[key.Index()];
}
