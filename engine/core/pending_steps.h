// Steps of the engine's start-up and shut-down whose subsystems are not built yet, and the
// few settings calls that the game's start-up makes on them.
//
// Each is a stand-in with its final name and the signature the callers use: it notes itself
// through the platform's pending-step trace point (platform/win32/pending_step.h), so the
// order of the sequences can be checked on the headless host's call record; a start step
// fails when a test asks the host to fail it, and everything else reports success. The subsystem
// that builds the real call deletes its stand-in here and declares the call in its own
// header (and brings tests/engine/core/startup_test.cpp's expected order up to date).
#pragma once

#include "platform/win32/win32_types.h"

// Archive settings.
int ChangeArchiveExtension(const char* extension);
