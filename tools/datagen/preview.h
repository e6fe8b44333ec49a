// Contact sheets for a person to look at: one picture per group (terrain, objects,
// items, creatures, player, windows), every cell the game draws with its id under it.
#pragma once

#include "tools/datagen/output.h"

void WritePreviews(Output* out);
