// Every stretched-blit leaf into RGB565 images.
#include "engine/softrender/stretch_leaves.h"

// Returns the RGB565 stretch leaf for a slot, or null when the slot lies past the end of the
// table.
StretchLeafFn FindStretchLeafRgb565(std::size_t slot) {
    using Table = softkernel::WalkLeafTable<StretchLeaf, StretchJob, MemImgFormatRgb565,
                                            softkernel::Family::Stretch>;
    return slot < Table::kLeaves.size() ? Table::kLeaves[slot] : nullptr;
}
