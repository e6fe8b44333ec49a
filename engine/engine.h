// The engine's chief header: every public engine call that the game uses.
#pragma once

#include "engine/core/log.h"
#include "engine/core/memory.h"
