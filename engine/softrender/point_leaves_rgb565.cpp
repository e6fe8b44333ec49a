// Every point-blit leaf into RGB565 images.
#include "engine/softrender/point_leaves.h"

template softkernel::PointLeafFn PointLeafFor<MemImgFormatRgb565>(std::size_t);
