/*
 * Defines the global state and its reset, which zeroes `run` and sets inactiveSince to -1.
 */
#include "engine/core/system_state.h"

SystemState gSystemState = {};

void ResetSystemStateForWindow() {
    gSystemState.run = SystemRuntime{};
    gSystemState.run.inactiveSince = -1;
}
