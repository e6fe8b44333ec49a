// A pad that tests hold: the input manager of a scene or a window reads it through the
// keyboard's device, so frames can be driven without key events.
#pragma once

#include "engine/input/input.h"

// The pad bits held now; a test sets them before a poll and clears them when it ends.
inline unsigned gTestPadBits = 0;

// A PadReader: the held bits for the keyboard's device (pad 1 with its keys), nothing for
// any other device.
inline unsigned ReadTestPad(int inputId) {
    return inputId == (kInputWithKeys | 1) ? gTestPadBits : 0;
}
