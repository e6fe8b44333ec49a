// Every point-blit leaf into XRGB8888 images.
#include "engine/softrender/point_leaves.h"

template softkernel::PointLeafFn PointLeafFor<MemImgFormatXrgb8888>(std::size_t);
