#include "game/framework/entry.h"

#include "engine/engine.h"
#include "game/framework/startup_settings.h"

namespace {
constexpr int kIconResourceId = 102;
}

int RunProgram(const SceneSetBuilder& build) {
    SetMainWindowIcon(kIconResourceId);
    // A second copy ends as it was asked to; any other start that failed is a failure.
    if (!ApplyStartupSettings()) return IsSecondCopyRefused() ? kExitQuit : kExitStartFailed;
    Application application(build);
    const int status = application.Update(kSceneSplash);
    EndEngine();
    return status;
}
