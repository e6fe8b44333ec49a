#include <cstdio>
#include <memory>
#include <utility>

#include "game/framework/display_mode_list.h"
#include "game/framework/entry.h"
#include "platform/host/sdl2_host.h"

int main() {
    std::unique_ptr<host::Host> machine = host::MakeProgramHost();
    if (!machine) {
        std::fputs(
            "no display found: the game needs a graphical desktop (X11 or Wayland); "
            "start it from one, or set DISPLAY or WAYLAND_DISPLAY\n",
            stderr);
        return 1;
    }
    host::Install(std::move(machine));
    // Lives around the entry, as the desktop keeper must; a fatal engine exit skips its
    // destructor.
    DisplayModeList desktop;
    return RunProgram();
}
