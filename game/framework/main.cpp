#include "game/framework/display_mode_list.h"
#include "game/framework/entry.h"
#include "platform/host/sdl2_host.h"

int main() {
    host::Install(host::MakeProgramHost());
    // Lives around the entry, as the desktop keeper must; a fatal engine exit skips its
    // destructor.
    DisplayModeList desktop;
    return RunProgram();
}
