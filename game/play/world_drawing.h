// Drawing the game world on the 640 x 360 screen, around the camera (the player position):
// the two tile layers of the visible window with the display-stand items, the cursor, the
// lower parts of tall objects and the player; the creatures; and last the darkness of the
// sky over every cell, lessened near lights, with the tops of the tall objects that stand
// in front of the player.
//
// Sprites are placed at their exact screen positions, also left of or above the screen's
// edge, so partly visible cells and creatures show the right part of their pictures.
#pragma once

#include "engine/engine.h"
#include "game/play/play_state.h"

// The 15 rows x 22 columns of cells around the camera. Window cell (i, j) is world cell
// (firstRow + i) x 3000 + firstColumn + j, drawn with its top-left at
// (32 j - offsetX - 32, 32 i - offsetY - 32); the camera pixel lands at screen (320, 192).
struct TileWindow {
    int firstColumn = 0;
    int firstRow = 0;
    int offsetX = 0;  // camera x within its cell
    int offsetY = 0;
};
inline constexpr int kTileWindowRows = 15;
inline constexpr int kTileWindowColumns = 22;

TileWindow VisibleTileWindow(int cameraX, int cameraY);

// Objects drawn two cells high: 2, 53, 54 and 380-388. Their tops are cells of the
// tall-top sprite; -1 for any other object.
bool IsTallObject(int objectId);
int TallTopCell(int objectId);

// The sky's colour for the clock (a screen colour); its strength, 0-255 by the data, goes
// to `brightness`. Sub-maps (subMap > 0) have a sky of their own that does not follow the
// day.
DWORD SkyColour(const PlayState& state, int subMap, int& brightness);

// The darkness over a cell `distance` cells from the nearest light (-1: none near).
int DarknessAlpha(int distance, int brightness);

// Terrain and objects of the visible window, display-stand items, the cursor cell, the tops
// of tall objects behind the player, and the player, drawn when the pass reaches the cell
// one row below and one column right of the player's so that what stands lower covers it.
// Nothing is drawn before the world's layers exist.
void DrawTiles(PlayState& state);

// The player's animation of the current kind at screen (288, 148): half transparent in 5
// of every 11 frames while hurt, with the costume overlays of inventory slot 11 and, in the
// showing kinds, the shown item.
void DrawPlayer(PlayState& state);

// Every live creature's animation at its screen place. Creatures in one state share one
// animation, which steps once per frame however many of them there are.
void DrawCreatures(PlayState& state);

// The tops of tall objects in front of the player, then the sky colour laid over every cell
// of the window (none in the ending's sub-map), less where a light is near.
void DrawDarkness(PlayState& state, int subMap);
