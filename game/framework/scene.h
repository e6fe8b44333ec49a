// Every screen of the game is a Scene. The scene loop calls the current scene once per
// frame: PollInput, then Update with the current SceneId; the id that Update returns says
// whether the scene stays (the same id: Draw follows) or another takes over.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "game/framework/bitmap_font.h"
#include "game/framework/input_manager.h"

using SceneId = int;

inline constexpr SceneId kSceneQuit = 0;
inline constexpr SceneId kSceneTitle = 1;
inline constexpr SceneId kSceneOptions = 4;
inline constexpr SceneId kSceneSplash = 6;
inline constexpr SceneId kScenePlay = 9;
// The play scene entered again; it runs as kScenePlay.
inline constexpr SceneId kScenePlayAgain = 11;

// The only channel between scenes: copied whole from one scene into the next at every
// switch. Int 0: the next play scene loads the saved world (1) or makes a new one (0);
// int 1: the current sub-map; int 2: the return mode (1 warp door, 2 respawn).
struct SceneParameters {
    std::array<std::int32_t, 64> ints{};
    std::array<char, 260> bytes{};
};

class Scene {
public:
    virtual ~Scene() = default;

    // Reads this frame's input. The loop ignores the result.
    virtual bool PollInput() = 0;
    // The next SceneId: the same id keeps the scene, 0 quits.
    virtual SceneId Update(SceneId current) = 0;
    // Draws the frame and presents it.
    virtual void Draw() = 0;

    SceneParameters& Parameters() { return parameters_; }

protected:
    // UpdateInput on the scene's input; true once the window has closed.
    bool PollSceneInput() { return input_.UpdateInput(); }
    // Every scene's first rule: Escape, or the window closed or asked to close, ends the game.
    bool QuitWanted() const {
        return input_.EscapeDown() || input_.QuitRequested() || input_.CloseRequested();
    }

    // The outline every scene's Update shares: Escape or closing the window gives 0; the
    // first call of a visit enters; a running fade keeps the scene; a finished fade leads
    // to its target (and a visit elsewhere enters again on the way back). Returns the id to
    // give back, or nothing when the scene's own logic should run.
    std::optional<SceneId> SharedUpdate(SceneId current);
    // The scene's own set-up for a visit; it starts a fade in.
    virtual void Enter() {}

    InputManager input_;
    FontFader fader_;
    BitmapFont menuFont_;
    SceneParameters parameters_;
    bool entered_ = false;
};
