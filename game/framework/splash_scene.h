// The splash scene. Until its pictures and fade come, it answers Escape and the closed window and
// otherwise waits a frame's time per pass.
#pragma once

#include "game/framework/scene.h"

class SplashScene : public Scene {
public:
    bool PollInput() override { return PollSceneInput(); }
    SceneId Update(SceneId current) override { return QuitWanted() ? kSceneQuit : current; }
    void Draw() override;
};
