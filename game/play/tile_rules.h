// The fixed rules that give tile ids their behaviour: which world points the player and the
// creatures can enter, which objects are doors, the item-table rows that give a tile its
// hardness and material, the mining power of a tool on a material and the sounds a material
// makes, how fence pieces join, what a destroyed tile leaves behind, and what the floors
// under the player do to him.
//
// The rules read and change the play state: the world's two layers, the containers of the
// inventory (found by the keys of the map the player is in, SubMapKeys::ContainerKey), the
// dropped items and the player.
#pragma once

#include "game/framework/sound_entry.h"
#include "game/play/inventory.h"
#include "game/play/play_state.h"
#include "game/play/world_map.h"

// ---- Passability and doors ----

// Whether an object lets the player or a creature stand on its cell; some low objects only
// while the player is jumping.
bool IsPassableObject(int objectId, bool jumping);
// The cell of world pixel (x, y), or -1 for a point outside the world's 96,000 x 96,000
// pixels (a point off one edge is never taken for a cell on the other side).
CellIndex WorldPointCell(int x, int y);
// Whether world pixel (x, y) can be entered: never on ground 0 or outside the world; else by
// the object on its cell.
bool IsPassableAt(const WorldMap& world, int x, int y, bool jumping);
// The same with the player's jumping flag.
bool IsPassableAt(const PlayState& state, int x, int y);

inline constexpr int kDoorNone = -1;
inline constexpr int kDoorWarp = 0;    // object 501
inline constexpr int kDoorReturn = 1;  // object 502
inline constexpr int kDoorPen = 2;     // object 96
// The door kind of the object at world pixel (x, y), kDoorNone for anything else.
int DoorKindAt(const WorldMap& world, int x, int y);

// True when a corner coordinate of box B lies strictly inside box A on each axis: (ax1 <
// bx1 < ax2 or ax1 < bx2 < ax2) and the same on y. A box B that encloses A does not count.
bool RectsOverlap(int ax1, int ay1, int ax2, int ay2, int bx1, int by1, int bx2, int by2);

// ---- Mining ----

// Stone ground that turns into ground 39 when it is dug, instead of leaving a hole.
bool IsDiggableStone(int terrain);
// Items 40-54 and 60-64: their count is their durability.
bool IsToolItem(int item);
// Mining progress per frame of `item` on `material`: 10 by hand, 30 for a tool that does not
// fit the material, 70-230 by the tier of one that does.
int MiningPower(int material, int item);

// The item-table row that gives a ground's (an object's) hardness and material; 0 for a
// tile without one.
int TerrainPropertyItem(int terrain);
int ObjectPropertyItem(int object);
// Column `column` of the item's row, or 0 when the table holds no such row or column.
int ItemTableValue(const ItemTable& table, int item, int column);

// ---- Material sounds ----

enum MaterialAction : int {
    kMaterialWalk = 0,
    kMaterialRun = 1,
    kMaterialPlace = 2,
    kMaterialDig = 3,
};
// The material that stops the walking (running) sounds instead of playing one.
inline constexpr int kMaterialStopSounds = 99;

// What PlayMaterialSound does: play SE `entry` (only when it is idle, with `ifIdle`), or
// stop the `stopCount` entries from `entry` on. Entry -1 does nothing.
struct MaterialSound {
    int entry = -1;
    bool ifIdle = false;
    int stopCount = 0;
};
MaterialSound MaterialSoundFor(int material, int action);
// Plays (or stops) the SE entries of `sounds` for a material and an action; entries the set
// does not hold are skipped.
void PlayMaterialSound(const SoundSet& sounds, int material, int action);

// ---- Fences ----

// Sides as the fence calls name them.
inline constexpr int kSideUp = 1;
inline constexpr int kSideRight = 2;
inline constexpr int kSideLeft = 3;
inline constexpr int kSideDown = 4;

// Objects 150-153, 160-165 and 170-175: the sixteen fence pieces.
bool IsConnectableObject(int object);
// The sides a fence piece joins as bits (up 1, left 2, right 4, down 8), or -1 for an object
// that is not a fence piece.
int FenceSides(int piece);
// The fence piece that joins exactly the sides in `sides` (bits as above, 0-15).
int FencePieceForSides(int sides);
// The cell next to `cell` on one side, or -1 past an edge of the world (a row's ends do not
// join the neighbouring rows).
CellIndex NeighbourCell(CellIndex cell, int side);
// Adds (removes) a side of the fence piece on `cell`; a piece that already has (lacks) it,
// a cell without a fence piece and a cell outside the world are left alone.
void ConnectObject(WorldMap& world, CellIndex cell, int side);
void DisconnectObject(WorldMap& world, CellIndex cell, int side);

// ---- Destroyed tiles ----

inline constexpr int kTerrainLayerIndex = 0;
inline constexpr int kObjectLayerIndex = 1;

// Drops what a destroyed tile of `layer` (0 ground, 1 object) on `cell` leaves at the cursor
// point: its item or items (some drawn at random), the contents of the container of the map
// the player is in on that cell (whose slot is then freed), and for a fence piece the
// neighbours let go of it. The tile itself stays; the caller clears it.
void SpawnDestroyDrops(PlayState& state, int layer, int tileId, CellIndex cell);

// ---- Containers ----

// The tile tick's furnace query on the map the player is in: whether the furnace of that map
// on a cell works now (its fire shows lit). It reads the state it was made for.
FurnaceQuery FurnaceQueryOf(const PlayState& state);

// ---- Floors ----

// Whether the player's feet (the FeetBox as last renewed) fit after a move along one axis:
// the two corners that lead in the direction of the move, moved by (dx, dy), are passable
// (down: left and right at the bottom; up: both at the top; left and right: bottom and top
// on that side).
bool FeetFit(const PlayState& state, int dx, int dy);

// How far a conveyor carries the player in a frame, and the damage of a damage floor.
inline constexpr int kConveyorStep = 4;
inline constexpr int kFloorDamage = 7;
inline constexpr int kFloorHurtTime = 5;

// A blow to a player who is not hurt already: the hurt flag, the damage off his HP, SE 17 and
// SE 7 (each unless playing) and the hurt timer, which keeps him unhurt until it runs out.
void HurtPlayer(PlayState& state, int damage, int hurtTime);

// Once a frame, unless the player is jumping: a damage floor (object 520) under the player's
// position or 16 pixels below hurts him when he is not hurt already; otherwise a conveyor
// there (524 down, 521 up, 523 left, 522 right, in that order of precedence) carries him
// 4 pixels when his feet fit at the new place, and the camera follows.
void FloorEffects(PlayState& state);
