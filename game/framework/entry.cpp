#include "game/framework/entry.h"

#include "engine/engine.h"
#include "game/framework/startup_settings.h"

namespace {
constexpr int kIconResourceId = 102;
}

int RunProgram(const SceneSetBuilder& build) {
    SetMainWindowIcon(kIconResourceId);
    if (!ApplyStartupSettings()) return 0;
    Application application(build);
    const int status = application.Update(kSceneSplash);
    EndEngine();
    return status;
}
