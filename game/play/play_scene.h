// The play scene. Until its world comes, it answers Escape and the closed window and otherwise
// stays.
#pragma once

#include "game/framework/scene.h"

class PlayScene : public Scene {
public:
    bool PollInput() override { return PollSceneInput(); }
    SceneId Update(SceneId current) override { return QuitWanted() ? kSceneQuit : current; }
    void Draw() override;
};
