#include "game/framework/splash_scene.h"

#include "engine/engine.h"
#include "game/framework/table_reader.h"

namespace {

constexpr int kSplashAssetLine = 16;
constexpr int kWaitRounds = 7;
constexpr int kWaitMilliseconds = 500;
// Keyboard, pads and mouse.
constexpr int kAnyInputFlags = 7;

}  // namespace

SplashScene::SplashScene() {
    TableReader reader;
    if (OpenDirectoryTable(reader, kSplashAssetLine)) picture_.LoadSpriteFromTable(reader);
}

void SplashScene::Enter() {
    fader_.StartFade(kSceneSplash, kFadeIn);
    // A picture 480 pixels high shows its middle 360 lines.
    picture_.y = {-60, 360, -100, kBoundClamp};
}

SceneId SplashScene::Update(SceneId current) {
    if (std::optional<SceneId> shared = SharedUpdate(current)) return *shared;
    // The fade in is over: wait for any input, or 3.5 seconds, inside this call. A request to
    // close the window ends the wait too: the next frame sees it and ends the program.
    for (int round = 0; round < kWaitRounds; ++round) {
        if (CheckAnyInput(kAnyInputFlags) != 0 || IsWindowCloseRequested()) break;
        WaitMillis(kWaitMilliseconds);
    }
    fader_.StartFade(kSceneTitle, kFadeOut);
    return current;
}

void SplashScene::Draw() {
    ClearDrawTarget(nullptr);
    DrawRectangle(0, 0, 640, 480, MakeScreenColour(255, 255, 255), 1);
    picture_.DrawSprite();
    fader_.StepFade();
    PresentScreen();
}
