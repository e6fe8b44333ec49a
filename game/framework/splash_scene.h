// The first scene of every run: one picture on a white screen fades in, stays until the
// player presses something or about 3.5 seconds pass, and fades out to the title.
#pragma once

#include "game/framework/scene.h"
#include "game/framework/sprite.h"

class SplashScene : public Scene {
public:
    SplashScene();
    bool PollInput() override { return PollSceneInput(); }
    SceneId Update(SceneId current) override;
    void Draw() override;

private:
    void Enter() override;

    Sprite picture_;
};
