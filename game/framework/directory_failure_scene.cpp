/*
 * Shows the start-failure notice for the given error each frame, and returns kSceneQuit when a
 * quit is wanted or an input is pressed after a frame with none down.
 */
#include "game/framework/directory_failure_scene.h"

#include "engine/engine.h"

namespace {

// Keyboard, pads and mouse.
constexpr int kAnyInputFlags = 7;

}  // namespace

DirectoryFailureScene::DirectoryFailureScene(DWORD error) {
    OpenStartFailedNotice(notice_, error);
}

SceneId DirectoryFailureScene::Update(SceneId current) {
    if (QuitWanted()) return kSceneQuit;
    const bool down = CheckAnyInput(kAnyInputFlags) != 0;
    if (down && released_) return kSceneQuit;
    // Latches true on the first frame with no input down, so a key held since the scene began
    // never quits.
    released_ = released_ || !down;
    return current;
}

void DirectoryFailureScene::Draw() {
    ClearDrawTarget(nullptr);
    DrawSaveNotice(notice_);
    PresentScreen();
}
