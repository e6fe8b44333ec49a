#include "game/framework/splash_scene.h"

#include "engine/engine.h"

namespace {
constexpr int kFrameMilliseconds = 1000 / 60;
}

void SplashScene::Draw() {
    // Nothing is drawn yet; the wait keeps the loop at the frame rate.
    WaitMillis(kFrameMilliseconds);
}
