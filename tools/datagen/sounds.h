// The game's sounds: every effect file, the seven music tracks and the three sound lists
// (SE, SE2, BGM) that the sound sets load.
#pragma once

#include <string>

#include "tools/datagen/output.h"

// Paths of the lists and of the sounds the framework scenes name directly.
namespace sound_paths {
inline const std::string kSeList = "Data/Sound/se.txt";
inline const std::string kSe2List = "Data/Sound/se2.txt";
inline const std::string kBgmList = "Data/Sound/bgm.txt";
}  // namespace sound_paths

// Number of entries of the SE list (the highest index the game plays is 99).
inline constexpr int kSeCount = 100;
inline constexpr int kBgmCount = 7;

// Path of effect file by name ("cursor", "decide", ...) and of music track n.
std::string EffectPath(const std::string& name);
std::string MusicPath(int track);
// Loop start of track n in milliseconds.
int MusicLoopMs(int track);

// Writes every effect, the music tracks and the three lists.
void WriteSounds(Output* out);
