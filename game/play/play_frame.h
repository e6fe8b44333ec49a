// The steps of one frame of the play scene that belong to the scene itself: the player's
// walking, running, jumping and idle animations, the fishing float, the creatures held out of
// walls, and the scene's own drawing (the cursor point, the dropped items, the creatures, the
// hearts and the compass). Each step is a short function over the scene's state block; the
// scene object calls them in the frame's order, between the steps of the world's rules.
//
// The input of a frame is read once into a PlayerInput, so the steps can be run without an
// input device.
#pragma once

#include <array>

#include "game/play/item_windows.h"
#include "game/play/play_state.h"

class InputManager;

// ---- The frame's input ----

// The actions of device 0 the frame reads, and the four walking directions.
struct PlayerInput {
    bool down = false;
    bool right = false;
    bool left = false;
    bool up = false;
    bool keepFacing = false;     // action 1 down
    bool run = false;            // action 2 down
    bool jumpPressed = false;    // action 0 pressed
    bool menuPressed = false;    // action 3 pressed: hand crafting, or closes the window
    bool actionPressed = false;  // action 5 pressed: levers and fishing
    bool actionDown = false;     // action 5 down: mining and hitting
    bool usePressed = false;     // action 7 pressed: the object at the cursor
    bool useDown = false;        // action 7 down: the selected item
    bool pausePressed = false;   // action 9 pressed
    bool AnyDirection() const { return down || right || left || up; }
};
PlayerInput ReadPlayerInput(InputManager& input);

// ---- Player kinds ----

// Animation kinds the frame names (the dying ones are the death's).
inline constexpr int kKindShowItem = 23;
inline constexpr int kPlayerAnimationKinds = 39;  // kinds 0 to 38
// The frames of the cursor sprite that show the fishing float: 20-22 bobbing, 23-25 a bite.
inline constexpr int kFloatFirstFrame = 20;
inline constexpr int kFloatBiteFrame = 23;

constexpr bool IsFishingWaitKind(int kind) {
    return kind >= 30 && kind <= 33;
}
// The walking kind of the facing the kind shows, for walking while the facing is kept.
int RemapFacing(int kind);

// ---- Boxes ----

// The player's feet (what walls stop) and body (what picks up drops) from the position.
void RenewPlayerBoxes(PlayState& state);
// Whether the player's feet at (x, y) lie inside the world. Walking keeps them there; a
// point where they do not is one no step leads out of.
bool FeetInsideWorld(int x, int y);

// ---- Update steps ----

// Where a closing window's items land: at the player and at the cursor point.
WindowDropPoints DropPoints(const PlayState& state);
// The ending slides have reached their end: the ending is marked seen and saved, and the
// statistics open.
void FinishEndingSlides(PlayState& state);
// The crafting action opens hand crafting or closes the open window (giving its items
// back), except the death, pause and picture windows; the pause action opens or closes the
// pause window in the overworld.
void AnswerWindowActions(PlayState& state, const PlayerInput& input, bool overworld);
// One step of the clock by the real time since the last, and what it sets off: the hurt
// timer and the furnaces' time, and outside the sub-maps and the ending slides the day's
// events (new day, morning and evening sounds, the first morning's picture pages, the
// shops' daily restock) and the tile tick around the player.
void StepClock(PlayState& state, int subMap);

// The running flag and its sounds from the run action; the walking speed (4 running, else
// 2).
int UpdateRunning(PlayState& state, bool runDown);
// The four directions in the order down, right, left, up, each with its kind, its distance
// and its two passability points of the feet box; two directions can move the player in
// one frame. The camera follows.
void WalkPlayer(PlayState& state, const PlayerInput& input, int speed);
// No direction: the idle kind of the last walk or run, and the footsteps stop; otherwise
// the footstep of the ground under the player (unless jumping).
void SettleWalking(PlayState& state, const PlayerInput& input);
// With a chance of 1 in 201 the idle kinds facing down, left and right show their variant.
void MaybeIdleVariant(PlayState& state);
// The finished animation of the current kind leads to the next kind; the jump ends with it.
void FinishPlayerAnimation(PlayState& state);
// Creatures that moved into a wall go back where they were.
void BlockCreatures(PlayState& state);
// While the line is out: a bite now and then, and a bite that was not taken goes away.
void WaitForBite(PlayState& state);
// Action 5 held with anything but the fishing rod selected: the player mines or hits.
bool MiningHeld(const PlayState& state, const PlayerInput& input);
// Otherwise the mining stops and the float goes in (unless the line is out).
void StopMining(PlayState& state);
// Action 0 pressed: the jump kind of the facing, with its sound.
void Jump(PlayState& state);
// The creatures learn where the player stands and faces.
void TargetCreatures(PlayState& state);

// ---- Drawing steps ----

// The world pixel the player acts on, from the kind (never below 0).
void PlaceCursor(PlayState& state);
// The fishing float bobs, or shakes after a bite.
void BobFloat(PlayState& state);
void DrawDrops(PlayState& state);

inline constexpr int kHeartFull = 5;
inline constexpr int kHeartPart = 4;
inline constexpr int kHeartEmpty = 3;
// The frames of the ten hearts for the hit points.
std::array<int, 10> HeartFrames(int hp);
void DrawHearts(PlayState& state);

inline constexpr int kCompassToDoor = 113;
inline constexpr int kCompassToStart = 112;
// The warp door whose cell index lies nearest the player's (rows weigh 3000 columns); the
// lower door on a tie.
int NearestWarpDoor(const WorldInfo& info, CellIndex player);
// The compass frame for the player's column and row minus the target's.
int CompassFrame(int u, int v);
// The selected slot's compass points to its target, or nothing is drawn.
void DrawCompass(PlayState& state);
