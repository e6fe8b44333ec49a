// The play scene's world: a grid of 3000 x 3000 cells of 32 x 32 pixels in two layers (the
// ground and the things standing on it), the warp-door record, the clock of day and night
// and the tile tick that grows grass and crops around the player.
//
// The world owns its layers and clock only. What a clock step sets off elsewhere (sounds,
// the hurt timer, the furnace clock, the shop restock, clearing monsters, the help pages)
// is reported in the step's result for the play scene to carry out; whether a furnace can
// burn is asked of the caller through a query.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/engine.h"
#include "game/framework/save_data.h"

// A world cell: row x 3000 + column. Also the key of every keyed slot table.
using CellIndex = std::int32_t;

inline constexpr int kWorldWidth = 3000;
inline constexpr int kWorldHeight = 3000;
inline constexpr int kWorldCells = kWorldWidth * kWorldHeight;
inline constexpr int kCellPixels = 32;
// The world's width and height in pixels, the unit of positions.
inline constexpr int kWorldPixels = kWorldWidth * kCellPixels;
// Every tile id is stored with three digits.
inline constexpr int kTileIdLimit = 1000;

// Tile ids the tick knows by number.
inline constexpr int kTerrainGrass = 1;
inline constexpr int kTerrainSpreading = 2;
inline constexpr int kTerrainDrySoil = 15;
inline constexpr int kTerrainWateredSoil = 16;
inline constexpr int kObjectFurnaceCold = 8;
inline constexpr int kObjectFurnaceLit = 14;

// Ground ids, one per cell, indexed by CellIndex; 9,000,000 once allocated. A full layer is a
// large block (see LargeBlockAllocator): every load makes the layers anew, and mapping 72 MB
// in small pages takes longer than reading the world file.
using TerrainLayer = std::vector<std::int32_t, LargeBlockAllocator<std::int32_t>>;
// Made once, in world_map.cpp, which the debug build optimises: a copy made in an unoptimised
// file would destroy a layer's 9,000,000 cells one call at a time.
extern template class std::vector<std::int32_t, LargeBlockAllocator<std::int32_t>>;
// Object ids standing on the ground; 0 = nothing.
using ObjectLayer = TerrainLayer;

// The cells of the ten warp doors of the overworld (door n leads to sub-map n), then the
// start cell.
inline constexpr int kWarpDoorCount = 10;
inline constexpr int kStartCellEntry = 10;
using WorldInfo = std::array<std::int32_t, 11>;

// A length of the day (or of the night) in time units; a real second gives 2.
inline constexpr int kHalfDayLength = 600;

// The clock of day and night. The sample is the local time of the previous step; whoever
// starts the clock sets it to the current time first.
struct WorldClock {
    int timeOfDay = 0;
    std::uint8_t dayFlag = 1;
    std::uint8_t morningEventDone = 0;
    std::uint8_t eveningSoundDone = 0;
    DateRecord sample{};
};

// What one clock step did, for the play scene to finish.
struct ClockStep {
    // Units added to the time of day, 0 or more; the hurt timer loses and the furnace clock
    // gains as many.
    int step = 0;
    // In a sub-map or during the ending slides: only the time advanced.
    bool frozen = false;
    bool dusk = false;
    // A new day: the shop's restocked flag is to be cleared and the monsters removed.
    bool dawn = false;
    // The morning event ran (SE 6; on day 0 with the help flag set, the picture pages).
    bool morningEvent = false;
    // The evening sound is due (SE 80).
    bool eveningSound = false;
};

// Answers whether the furnace on a cell can burn.
using FurnaceQuery = std::function<bool(CellIndex)>;

// The cell holding world pixel (x, y): (y / 32) x 3000 + x / 32, dividing toward zero. The
// play scene passes the cursor point.
CellIndex CursorCellIndex(int x, int y);

// How many of the cell's four neighbours in a 3000-wide layer equal `value`. There is no
// row-edge test: the left neighbour of column 0 is the last cell of the row above.
int CountEqualNeighbours(CellIndex cell, int value, std::span<const std::int32_t> layer);

// One step of the growth chains (20 -> 22 -> 23, ...): the next id, or the id itself when
// it grows no further or grows by no chain.
int NextGrowthStage(int objectId);

// Visits the window around the player's cell that the tile tick and the area items work on:
// 24 rows of 40 cells from 12 rows above and 20 columns left of it, row by row. The first
// cell is clamped into the grid (so the window starts at cell 0 near the top-left corner);
// cells past the grid's end are left out. Rows are not cut at the grid's side edges.
void ForEachWindowCell(CellIndex playerCell, const std::function<void(CellIndex)>& visit);

class WorldMap {
public:
    // Both layers made anew with every cell 0.
    void AllocateLayers();
    void ReleaseLayers();
    bool HasLayers() const {
        return terrain.size() == kWorldCells && objects.size() == kWorldCells;
    }

    int CountEqualTerrainNeighbours(CellIndex cell, int value) const {
        return CountEqualNeighbours(cell, value, terrain);
    }
    // The smallest |column offset| + |row offset| (at most 8) from the cell to a light
    // object, or -1 when none is that near. Offsets are added to the index and clamped to
    // the grid, without a row-edge test.
    int NearestLightDistance(CellIndex cell) const;

    // One step of the clock from its sample to `now`: 2 units a real second, the hours of a
    // long pause left out, never negative (a real clock set back moves it by nothing). With
    // `frozen` (a sub-map, the ending slides) only the time advances, past 600 if need be.
    // The day count and the recipe level live in the progress.
    ClockStep TickClock(SaveProgress& progress, const DateRecord& now, bool frozen);
    // One tick of one cell; `forced` when an item forces growth. Cells outside the grid are
    // ignored. An empty query leaves furnaces as they are.
    void TickTile(CellIndex cell, bool forced, const FurnaceQuery& furnaceCanRun);
    // The clock's tile tick over the cells of the player's window (ForEachWindowCell).
    void TickTileWindow(CellIndex playerCell, const FurnaceQuery& furnaceCanRun);

    TerrainLayer terrain;
    ObjectLayer objects;
    WorldInfo info{};
    WorldClock clock;
};
