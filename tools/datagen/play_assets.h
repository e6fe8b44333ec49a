// The play scene's tables: the play asset list, the window asset list, the creature
// animation list and type table, and the sky.
#pragma once

#include <array>
#include <vector>

#include "tools/datagen/output.h"

inline const std::string kCreatureAnimationsPath = "Data/Play/creature_anims.txt";
inline const std::string kCreatureTypesPath = "Data/Play/creature_types.txt";

// {damage, hit points, hit box x, y, w, h, body box x, y, w, h} of the 14 types.
std::vector<std::array<int, 10>> CreatureTypes();
// {red, green, blue, darkness} of the 20 sky records.
std::vector<std::array<int, 4>> SkyRecords();

void WritePlayAssets(Output* out);
