// What a run shows when the data directory cannot be read at all: every picture, sound and
// table of the game, and the saved files, are named there, so nothing else can be shown.
// The message, in the engine's own font, says why; any key, Escape or closing the window
// ends the program, with every file as it was.
#pragma once

#include "game/framework/save_notice.h"
#include "game/framework/scene.h"

class DirectoryFailureScene : public Scene {
public:
    // `error`: the system's error that kept the directory from being read.
    explicit DirectoryFailureScene(DWORD error);
    bool PollInput() override { return PollSceneInput(); }
    // Quits on the first key, button or click pressed after none was down.
    SceneId Update(SceneId current) override;
    void Draw() override;

    const SaveNotice& Notice() const { return notice_; }

private:
    SaveNotice notice_;
    // No input has been down since the scene began: what was held at the start ends nothing.
    bool released_ = false;
};
