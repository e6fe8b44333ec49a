// A trace point for engine steps whose subsystem is not built yet.
//
// This is the one call of the stand-in that no real platform has: an engine stand-in step
// notes itself here, so the start-up and shut-down order stays checkable on the headless
// host's call record while the subsystem behind the step is still missing. The owner of
// the subsystem deletes the stand-in step; its real work then shows through the platform
// calls it makes. The trace point goes away with the last pending step.
#pragma once

// Notes the step on the host's call record; -1 when a test asked the step to fail, else 0.
int NotePendingStep(const char* name);
