// The game's pictures drawn by program: tiles, tops, item icons, the player, creatures,
// effects, the small play-scene sprites and the item windows.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/datagen/canvas.h"
#include "tools/datagen/output.h"

// A sheet of equal cells, row by row.
struct Sheet {
    int across = 0, down = 0, cellWidth = 0, cellHeight = 0;
    std::string path;
    int Cells() const { return across * down; }
};

namespace sheets {
inline const Sheet kTerrain{16, 9, 32, 32, "Data/Play/Image/terrain.png"};
inline const Sheet kObjects{32, 26, 32, 32, "Data/Play/Image/objects.png"};
inline const Sheet kTops{8, 5, 32, 32, "Data/Play/Image/tops.png"};
inline const Sheet kItems{32, 32, 24, 24, "Data/Play/Image/items.png"};
inline const Sheet kCursor{8, 4, 32, 32, "Data/Play/Image/cursor.png"};
inline const Sheet kHearts{6, 1, 16, 16, "Data/Play/Image/hearts.png"};
inline const Sheet kCompass{9, 1, 32, 32, "Data/Play/Image/compass.png"};
inline const Sheet kPlayer{16, 8, 64, 64, "Data/Play/Image/player.png"};
inline const Sheet kCrown{16, 8, 64, 64, "Data/Play/Image/costume_crown.png"};
inline const Sheet kWitch{16, 8, 64, 64, "Data/Play/Image/costume_witch.png"};
inline const Sheet kCreatures{16, 8, 48, 48, "Data/Play/Image/creatures.png"};
inline const Sheet kEffects{8, 7, 96, 96, "Data/Play/Image/effects.png"};
}  // namespace sheets

// One cell of a tile sheet; ids the game never draws get a plain marker.
Canvas TerrainCell(int id);
Canvas ObjectCell(int id);
Canvas TopCell(int cell);
// Whether the game can show this terrain id (the contact sheet lists only those).
bool TerrainDrawn(int id);

// Builds a sheet from a cell function.
Canvas BuildSheet(const Sheet& sheet, Canvas (*cell)(int));

// Writers of the picture groups.
void WriteTileSheets(Output* out);
void WriteItemSheet(Output* out);
Canvas ItemIcon(int id);

// The player's animations: for each kind the animation type, interval and frame list.
struct Animation {
    int type = 0, interval = 0;
    std::vector<int> frames;
};
std::vector<Animation> PlayerAnimations();
std::vector<Animation> CreatureAnimations();
std::vector<Animation> EffectAnimations();
void WriteActorSheets(Output* out);

// The 22 window pictures (paths by picture number) and the small play sprites.
std::vector<std::string> WindowPicturePaths();
std::vector<std::pair<std::string, Canvas>> WindowPictureSet();
void WriteWindowPictures(Output* out);
// One cell of the player, creature and effect sheets.
Canvas PlayerPicture(int cell);
Canvas CreaturePicture(int cell);
Canvas EffectPicture(int cell);
