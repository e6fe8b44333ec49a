// The game's settings made before and right after the engine starts.
#pragma once

// True when the engine started, false when StartEngine failed.
bool ApplyStartupSettings();

// The window scale from "Save/config.dat": code 0, 1, 2, 3 gives 1, 2, 2.5, 3; a missing
// file reads as code 0; any other code leaves the scale alone.
void ApplyConfiguredWindowScale();
