#pragma once

#include "game/framework/scene_loop.h"

// The program's entry: applies the start-up settings, runs the scenes from the splash
// scene, ends the engine. Returns 0 in every case. The scenes are the game's own; a test
// may build them itself to look at them while the program runs.
int RunProgram(const SceneSetBuilder& build = BuildGameScenes);
