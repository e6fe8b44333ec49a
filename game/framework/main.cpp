#include "game/framework/entry.h"
#include "platform/host/sdl2_host.h"

int main() {
    host::Install(host::MakeProgramHost());
    return RunProgram();
}
