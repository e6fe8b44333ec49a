// Every stretched-blit leaf into XRGB8888 images.
#include "engine/softrender/stretch_leaves.h"

// Returns the XRGB8888 stretch leaf for a slot, or null when the slot lies past the end of the
// table.
StretchLeafFn FindStretchLeafXrgb8888(std::size_t slot) {
    using Table = softkernel::WalkLeafTable<StretchLeaf, StretchJob, MemImgFormatXrgb8888,
                                            softkernel::Family::Stretch>;
    return slot < Table::kLeaves.size() ? Table::kLeaves[slot] : nullptr;
}
