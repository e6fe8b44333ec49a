#pragma once

#include "game/framework/scene_loop.h"

// The program's entry: applies the start-up settings, runs the scenes from the splash
// scene, ends the engine. Returns the program's exit status: the scenes' (kExitStartFailed
// for a data directory that could not be read); kExitStartFailed when the engine did not
// start (the window could not be made), but kExitQuit for a second copy, which ends as it
// should.
// The scenes are the game's own; a test may build them itself to look at them while the
// program runs.
int RunProgram(const SceneSetBuilder& build = BuildGameScenes);
