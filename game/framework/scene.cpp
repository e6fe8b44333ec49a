/*
 * Holds the steps every scene's Update takes before its own: quitting, entering once per visit,
 * following the fader.
 */
#include "game/framework/scene.h"

std::optional<SceneId> Scene::SharedUpdate(SceneId current) {
    // Checked first, so quitting never enters the scene.
    if (QuitWanted()) return kSceneQuit;
    if (!entered_) {
        Enter();
        entered_ = true;
    }
    switch (fader_.State()) {
        case FadeState::kFading:
            return current;
        case FadeState::kDone: {
            SceneId target = fader_.Target();
            fader_.ResetFade();
            if (target != current) entered_ = false;
            return target;
        }
        case FadeState::kIdle:
            break;
    }
    return std::nullopt;
}
