#include "engine/softrender/stretch_leaves.h"

StretchLeafFn FindStretchLeafRgb565(const SoftLeafKey& key) {
    return SoftLeafTable<StretchLeaf, StretchJob, MemImgFormatRgb565>::kLeaves[key.Index()];
}
