// The play scene: the game world. It owns the world's state block and runs the frame over
// it: the update in its fixed order of steps (leaving, windows, the clock, the player's
// movement, the world's creatures and items) and the drawing in layers.
//
// The scene is made at program start, so its construction loads only the pictures, sounds
// and tables; the world itself is made when a visit starts and released when it ends.
#pragma once

#include <optional>

#include "game/framework/scene.h"
#include "game/play/play_frame.h"
#include "game/play/play_state.h"

class PlayScene : public Scene {
public:
    // Loads the sounds, the inventory's assets and the play asset list. A list that cannot
    // be read is logged; the scene then only leads back to the title.
    PlayScene();
    ~PlayScene() override;

    bool PollInput() override { return PollSceneInput(); }
    SceneId Update(SceneId current) override;
    void Draw() override;

    bool AssetsLoaded() const { return assetsLoaded_; }
    PlayState& State() { return state_; }

private:
    // Escape, closing the window, the start of a visit and the fades; an id to return, or
    // nothing when the frame goes on.
    std::optional<SceneId> LeaveOrFade(SceneId current);
    // Escape, or a request to close the window, saves and ends the program (in a sub-map
    // the save is what leaving through its door writes); a save that fails keeps the player
    // in the game with its message (nothing: the frame goes on).
    std::optional<SceneId> LeaveByEscape();
    // The player's answer to the open message about the save files.
    SceneId AnswerNotice(SceneId current);
    // The window's input, the death, the clock and the doors; an id when the frame ends
    // there (a window is open, a change of map or a fade has started).
    std::optional<SceneId> WindowsAndDeath(SceneId current, const PlayerInput& in);
    // The player's own steps: running, walking, idling, animation ends.
    void MovePlayer(const PlayerInput& in);
    // What the world does around the player after he moved.
    void StepWorld(const PlayerInput& in);
    // The use and hit actions on the cursor cell and with the selected item.
    void UseWhatIsAtHand(const PlayerInput& in);
    // In the ending's sub-map, once its countdown has run out: home to the spawn point.
    bool SendHomeAfterTheEnding();

    PlayState state_;
    bool assetsLoaded_ = false;
};
