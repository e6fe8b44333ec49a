#include "game/framework/entry.h"

#include "engine/engine.h"

int RunProgram() { return 0; }
