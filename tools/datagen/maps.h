// The map templates: ten sub-maps behind the warp doors, the last map reached with the
// moon key, and the start structure stamped onto a new world.
#pragma once

#include <vector>

#include "tools/datagen/output.h"

// A 100 x 100 pattern of terrain and objects, row by row.
struct MapPattern {
    std::vector<int> terrain, objects;
};

// Sub-map n (1..11) and the start structure.
MapPattern SubMap(int n);
MapPattern StartStructure();

void WriteMaps(Output* out);
