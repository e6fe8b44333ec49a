#include "game/framework/entry.h"

#include "engine/engine.h"
#include "game/framework/scene_loop.h"
#include "game/framework/startup_settings.h"

namespace {
constexpr int kIconResourceId = 102;
}

int RunProgram() {
    SetMainWindowIcon(kIconResourceId);
    if (!ApplyStartupSettings()) return 0;
    Application application;
    application.Update(kSceneSplash);
    EndEngine();
    return 0;
}
