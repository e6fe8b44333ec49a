// Making a new overworld. Ground kinds grow from random seeds over a grid, are smoothed and
// framed with an empty border; objects are scattered by ground kind; shops, treasure chests
// and the ten warp doors are placed on land; the start structure is stamped onto a random
// stretch of land away from the doors. The result is written to the world file, from which
// the play scene then loads it like a saved world. The shops and chests are claimed (and
// stocked) in the inventory's container tables, which the play scene keeps.
//
// Every choice is drawn with RandomInRange, so a seeded generator makes the same world.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "game/play/world_file.h"
#include "game/play/world_map.h"

class InventoryData;
struct ShopTable;
struct StorageTable;

// The smallest world the generation takes: the seeds are drawn 30 columns and 20 rows
// inside the grid's right and bottom edges. The largest is the play scene's.
inline constexpr int kMinimumGeneratedWidth = 30;
inline constexpr int kMinimumGeneratedHeight = 20;

// Ground kinds (terrain ids) the generation grows; 0 is the empty border.
inline constexpr int kTerrainWater = 14;

// Objects the generation places.
inline constexpr int kObjectChest = 12;
inline constexpr int kObjectShop = 35;
inline constexpr int kObjectWarpDoor = 501;

// A layer of a generated world. A full world's layers are large blocks: their fresh memory,
// first touched as they are filled, costs about as much to map in small pages as growing the
// ground costs to run.
using GeneratedLayer = std::vector<std::int32_t, LargeBlockAllocator<std::int32_t>>;

// A generated world of width x height cells, row by row (row x width + column).
struct GeneratedWorld {
    int width = 0;
    int height = 0;
    GeneratedLayer terrain;
    GeneratedLayer objects;
    // The warp doors' cells, then the start cell (the start structure's centre); 0 where
    // nothing was placed.
    WorldInfo info{};
};

// Generates a new overworld of width x height cells (the play scene's is kWorldWidth x
// kWorldHeight) and writes it to the world file of data directory line 6. The shops and
// chests it places are claimed in the inventory's tables, the goods of every shop are drawn
// anew and each chest gets its loot. With a `startCell`, the world is cleared around it as
// ClearAroundStart does. False, with nothing written, for a size outside 30 x 20 ..
// 3000 x 3000 or when the file cannot be written.
bool GenerateWorld(int width, int height, InventoryData& inventory, const SavePaths& paths,
                   CellIndex startCell = -1);
// The same world handed to `sink` as the world file's bytes; false (with the inventory
// unchanged) for a size outside those limits, or when the sink refused a piece.
bool GenerateWorldText(int width, int height, InventoryData& inventory, CellIndex startCell,
                       const FileChunkSink& sink);

// The same without the file: the layers and the warp-door record in `world`.
bool GenerateWorldLayers(int width, int height, InventoryData& inventory, GeneratedWorld& world);

// The steps of the generation that draw nothing, over grids of `width` columns.

// One pass in row order, in place: a cell none of whose four neighbours holds its value
// takes its left neighbour's value (its right neighbour's in column 0). Neighbours are
// found by index alone, without a row edge: the left neighbour of column 0 is the last
// cell of the row above.
void SmoothGroundKinds(std::span<std::int32_t> kinds, int width);

// Shifts the grown kinds 15 columns right and 10 rows down, in place, and empties the
// border: the first 15 and the last 14 columns, the first 10 and the last 9 rows.
void FrameWithBorder(std::span<std::int32_t> grid, int width, int height);

// Copies a pattern onto the world with its top-left corner at cell `corner`, row by row:
// a terrain of 0 keeps the world's ground, every object (0 too) replaces the world's. A
// chest or shop it covers gives its slot back. False, with nothing copied, when the pattern
// does not fit inside the grid there.
bool StampPattern(GeneratedWorld& world, const SubMapTemplate& pattern, CellIndex corner,
                  ShopTable& shops, StorageTable& storage);

// Takes away what would keep a player whose feet stand at the top-left corner of `cell` from
// walking a cell's width each way: every object that stops a walking player on the three
// rows from the one above `cell` and the four columns from two left of it (his feet's cells
// and their neighbours). A chest or shop taken away gives its slot back. Land scattered at
// random can otherwise wall the new game's player in where he starts.
void ClearAroundStart(GeneratedWorld& world, CellIndex cell, ShopTable& shops,
                      StorageTable& storage);
