// The record behind a graph handle, as far as the software renderer's glue reads it. The
// graphics core owns the record and the rest of its fields.
#pragma once

#include "engine/softrender/memimg.h"

struct GraphRecord {
    int checkNumber;
    int handle;
    int width;  // the graph's size in pixels
    int height;
    // Software mode: the graph's view of its original image.
    MEMIMG softImage;
};
