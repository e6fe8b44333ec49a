/*
 * Runs the play scene's world in memory: cell lookups by index arithmetic over 3000-wide layers,
 * the clock step and the per-cell tile tick. TickClock resets the time of day to 0 each time a
 * half day ends, and TickTile does its random growth only while the time of day is 0. Growth
 * chains come from a table built at compile time, and object-only steps (furnaces, seedlings,
 * sprouts) are picked by the cell's object id.
 */
#include "game/play/world_map.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

// The one instantiation of the layer vector that the header's extern declaration sends every other
// file to.
template class std::vector<std::int32_t, LargeBlockAllocator<std::int32_t>>;

namespace {

// Chance of 1 in 181 for a random growth step.
constexpr int kGrowthRoll = 180;
// Radius of the diamond NearestLightDistance scans: the 145 offsets with |row| + |column| at most
// 8.
constexpr int kLightReach = 8;
// The tile tick's window around the player: rows and columns, and the corner's offset.
constexpr int kTickRows = 24;
constexpr int kTickColumns = 40;
// From the player's cell to the window's top-left cell; a player at cell 36020 (row 12, column 20)
// gives a window starting at cell 0.
constexpr int kTickCornerOffset = 12 * kWorldWidth + 20;
// The level is raised only while at most 99998, so it stops at 99999.
constexpr int kRecipeLevelLimit = 99998;
constexpr int kMorningTime = 1;
constexpr int kEveningTime = 100;
constexpr std::int64_t kSecondsPerHour = 3600;

constexpr int kSeedling = 36;
constexpr int kSeedlingResult = 2;
constexpr int kOtherSeedling = 365;
constexpr int kOtherSeedlingResult = 37;
constexpr int kSproutFirst = 63;
constexpr int kSproutSecond = 64;
constexpr int kSproutResult = 16;

bool IsLightObject(int id) {
    switch (id) {
        case 14:
        case 17:
        case 94:
        case 133:
        case 502:
        case 508:
        case 509:
            return true;
        default:
            return false;
    }
}

bool IsGrowingGround(int terrain) {
    return terrain == kTerrainGrass || terrain == kTerrainSpreading || terrain == kTerrainDrySoil ||
           terrain == kTerrainWateredSoil;
}

// next[id] for every id of a growth chain; 0 where no chain continues.
using GrowthTable = std::array<std::int16_t, kTileIdLimit>;

// Each chain maps every id to the one after it; the last id keeps 0, so it ends the chain.
// chain({20, 22, 23}) sets next[20] = 22 and next[22] = 23.
constexpr GrowthTable MakeGrowthTable() {
    GrowthTable next{};
    auto chain = [&next](std::initializer_list<int> ids) {
        const int* id = ids.begin();
        for (; id + 1 != ids.end(); ++id)
            next[*id] = static_cast<std::int16_t>(id[1]);
    };
    chain({20, 22, 23});
    chain({50, 52, 24});
    chain({60, 61, 62, 25});
    // The crops of the 300s: chains of four from every fifth id.
    for (int first = 300; first <= 360; first += 5)
        chain({first, first + 1, first + 2, first + 3});
    chain({380, 381, 382, 383});
    chain({384, 385, 386, 387, 388});
    return next;
}

// Filled at compile time: NextGrowthStage only reads it.
constexpr GrowthTable kGrowthNext = MakeGrowthTable();

bool RandomGrowth() {
    return RandomInRange(kGrowthRoll) == 0;
}

}  // namespace

CellIndex CursorCellIndex(int x, int y) {
    // Pixel (100, 70) lies in row 2, column 3, giving cell 6003.
    return (y / kCellPixels) * kWorldWidth + x / kCellPixels;
}

int CountEqualNeighbours(CellIndex cell, int value, std::span<const std::int32_t> layer) {
    const std::int64_t size = static_cast<std::int64_t>(layer.size());
    int count = 0;
    for (std::int64_t neighbour : {std::int64_t{cell} - kWorldWidth, std::int64_t{cell} - 1,
                                   std::int64_t{cell} + kWorldWidth, std::int64_t{cell} + 1}) {
        // Neighbours before cell 0 or past the layer's end are skipped: cell 0 counts only its
        // right and lower neighbours.
        if (neighbour >= 0 && neighbour < size && layer[neighbour] == value) ++count;
    }
    return count;
}

int NextGrowthStage(int objectId) {
    if (objectId < 0 || objectId >= kTileIdLimit || kGrowthNext[objectId] == 0) return objectId;
    return kGrowthNext[objectId];
}

void WorldMap::AllocateLayers() {
    // The old layers go before the new ones are made: a world is never held twice.
    ReleaseLayers();
    terrain = TerrainLayer(kWorldCells);
    objects = ObjectLayer(kWorldCells);
}

void WorldMap::ReleaseLayers() {
    terrain = {};
    objects = {};
}

int WorldMap::NearestLightDistance(CellIndex cell) const {
    if (objects.empty()) return -1;
    const std::int64_t last = static_cast<std::int64_t>(objects.size()) - 1;
    int nearest = -1;
    for (int r = -kLightReach; r <= kLightReach; ++r) {
        const int reach = kLightReach - std::abs(r);
        for (int c = -reach; c <= reach; ++c) {
            const int distance = std::abs(r) + std::abs(c);
            // An offset no closer than the light already found cannot lower the result.
            if (nearest != -1 && distance >= nearest) continue;
            std::int64_t index =
                std::clamp<std::int64_t>(std::int64_t{cell} + r * kWorldWidth + c, 0, last);
            if (IsLightObject(objects[index])) nearest = distance;
        }
    }
    return nearest;
}

ClockStep WorldMap::TickClock(SaveProgress& progress, const DateRecord& now, bool frozen) {
    ClockStep result;
    // A 90-second step gives 180 units; a 3700-second pause counts as 100 seconds, 200 units.
    const std::int64_t elapsed = ClockSecondsBetween(clock.sample, now);
    clock.sample = now;
    // Hours and longer are not counted: a long pause moves the clock by its minutes only. A
    // real clock set back or reading no date moves it by nothing: a negative step would hold
    // the day, the hurt timer and the furnaces back for as long as it had gone back.
    if (elapsed > 0) result.step = static_cast<int>(elapsed % kSecondsPerHour) * 2;
    clock.timeOfDay += result.step;
    if (frozen) {
        result.frozen = true;
        return result;
    }
    // The overflow is dropped: 598 + 4 gives 0, not 2. A day's end (flag 1) gives dusk; a night's
    // end gives dawn and a new day count.
    if (clock.timeOfDay >= kHalfDayLength) {
        if (clock.dayFlag != 0) {
            clock.dayFlag = 0;
            result.dusk = true;
        } else {
            ++progress.dayCount;
            clock.dayFlag = 1;
            result.dawn = true;
        }
        clock.timeOfDay = 0;
        clock.morningEventDone = 0;
        clock.eveningSoundDone = 0;
    }
    // At most once per day, the first step after time 1, since the flag is cleared only when a
    // half day ends.
    if (clock.dayFlag != 0 && clock.timeOfDay > kMorningTime && clock.morningEventDone == 0) {
        if (progress.recipeLevel <= kRecipeLevelLimit) ++progress.recipeLevel;
        clock.morningEventDone = 1;
        result.morningEvent = true;
    }
    if (clock.dayFlag == 0 && clock.timeOfDay > kEveningTime && clock.eveningSoundDone == 0) {
        clock.eveningSoundDone = 1;
        result.eveningSound = true;
    }
    return result;
}

void WorldMap::TickTile(CellIndex cell, bool forced, const FurnaceQuery& furnaceCanRun) {
    if (cell < 0 || cell >= static_cast<std::int64_t>(terrain.size()) ||
        cell >= static_cast<std::int64_t>(objects.size()))
        return;
    bool advance = forced;
    // True just after a half day ended (and before the first step), so spreading and random growth
    // get one chance at dusk and one at dawn.
    const bool changePoint = clock.timeOfDay == 0;
    std::int32_t& ground = terrain[cell];
    std::int32_t& object = objects[cell];

    if (ground == kTerrainGrass && changePoint && object == 0 &&
        CountEqualTerrainNeighbours(cell, kTerrainSpreading) > 0 && RandomGrowth())
        ground = kTerrainSpreading;
    // Dry soil stays dry: only watering again brings back this step.
    if (ground == kTerrainWateredSoil && changePoint) {
        // The soil dries and feeds one growth step.
        ground = kTerrainDrySoil;
        advance = true;
    }

    switch (object) {
        case kObjectFurnaceCold:
        case kObjectFurnaceLit:
            // Furnaces return here, so a forced tick never grows them.
            if (furnaceCanRun)
                object = furnaceCanRun(cell) ? kObjectFurnaceLit : kObjectFurnaceCold;
            return;
        case kSeedling:
        case kOtherSeedling:
            // A forced tick grows a seedling on any ground.
            if ((changePoint && IsGrowingGround(ground) && RandomGrowth()) || forced)
                object = object == kSeedling ? kSeedlingResult : kOtherSeedlingResult;
            return;
        case kSproutFirst:
        case kSproutSecond:
            if ((changePoint && RandomGrowth()) || forced)
                object = object == kSproutFirst ? kSproutSecond : kSproutResult;
            return;
        default:
            // Chain objects move only when forced or when their watered soil dried this tick; at
            // most one stage a tick.
            if (advance) object = NextGrowthStage(object);
            return;
    }
}

void ForEachWindowCell(CellIndex playerCell, const std::function<void(CellIndex)>& visit) {
    // A player cell near the top-left corner clamps the window's start to cell 0, so the window
    // shifts rather than shrinks.
    const std::int64_t start =
        std::clamp<std::int64_t>(std::int64_t{playerCell} - kTickCornerOffset, 0, kWorldCells - 1);
    for (int row = 0; row < kTickRows; ++row)
        for (int column = 0; column < kTickColumns; ++column) {
            const std::int64_t cell = start + std::int64_t{row} * kWorldWidth + column;
            // Columns run on across the row edge into the next row.
            if (cell < kWorldCells) visit(static_cast<CellIndex>(cell));
        }
}

void WorldMap::TickTileWindow(CellIndex playerCell, const FurnaceQuery& furnaceCanRun) {
    ForEachWindowCell(playerCell, [&](CellIndex cell) { TickTile(cell, false, furnaceCanRun); });
}
