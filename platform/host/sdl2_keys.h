// The sdl2 host's key translation, shared by its window events and its keyboard state.
#pragma once

namespace host {

// A key by SDL's (position) scancode as the Windows virtual key and the DirectInput key code
// of the key at that place; false for keys the program has no code for.
bool TranslateSdlKey(int sdlScancode, int* virtualKey, int* directInputCode);

}  // namespace host
