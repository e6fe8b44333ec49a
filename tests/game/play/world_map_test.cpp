#include "game/play/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A world with both layers allocated, every cell 0, and a seeded generator. The layers
// are made once for the suite and cleared for each test.
class WorldMapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { shared_ = new WorldMap; }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }
    void SetUp() override {
        if (shared_->HasLayers()) {
            std::fill(shared_->terrain.begin(), shared_->terrain.end(), 0);
            std::fill(shared_->objects.begin(), shared_->objects.end(), 0);
        } else {
            shared_->AllocateLayers();
        }
        shared_->clock = WorldClock{};
        SeedRandom(1234);
    }
    static CellIndex Cell(int row, int column) { return row * kWorldWidth + column; }

    static inline WorldMap* shared_ = nullptr;
    WorldMap& world_ = *shared_;
};

DateRecord At(int hour, int minute, int second) {
    return DateRecord{2026, 12, 15, hour, minute, second};
}

struct ClockCase {
    const char* name;
    WorldClock start;
    DateRecord now;
    bool frozen;
    int recipeLevel;
    // Expected afterwards.
    int step;
    int timeOfDay;
    int dayFlag;
    int dayCount;
    int recipeLevelAfter;
    bool dusk = false, dawn = false, morningEvent = false, eveningSound = false;
};

TEST(WorldClockTest, StepsFollowTheRealTimeBetweenFrames) {
    const DateRecord noon = At(12, 0, 0);
    auto clock = [&](int time, int day, int morning, int evening) {
        return WorldClock{time, static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(morning),
                          static_cast<std::uint8_t>(evening), noon};
    };
    const ClockCase cases[] = {
        {"same second", clock(10, 1, 1, 0), noon, false, 5, 0, 10, 1, 3, 5},
        {"90 seconds", clock(10, 1, 1, 0), At(12, 1, 30), false, 5, 180, 190, 1, 3, 5},
        // Only the 5 minutes count: 600 units, which is dusk.
        {"1 h 5 min", clock(0, 1, 1, 0), At(13, 5, 0), false, 5, 600, 0, 0, 3, 5, true},
        // 590 + 80 passes the change once and restarts at 0, not 70.
        {"across dusk", clock(590, 1, 1, 0), At(12, 0, 40), false, 5, 80, 0, 0, 3, 5, true},
        {"dawn", clock(599, 0, 0, 1), At(12, 0, 1), false, 5, 2, 0, 1, 4, 5, false, true},
        {"morning", clock(0, 1, 0, 0), At(12, 0, 1), false, 5, 2, 2, 1, 3, 6, false, false, true},
        {"morning at the recipe limit", clock(0, 1, 0, 0), At(12, 0, 1), false, 99999, 2, 2, 1, 3,
         99999, false, false, true},
        {"morning done", clock(2, 1, 1, 0), At(12, 0, 1), false, 5, 2, 4, 1, 3, 5},
        {"evening", clock(100, 0, 0, 0), At(12, 0, 1), false, 5, 2, 102, 0, 3, 5, false, false,
         false, true},
        {"evening not yet", clock(98, 0, 0, 0), At(12, 0, 1), false, 5, 2, 100, 0, 3, 5},
        // A sub-map: the time runs on past 600 and nothing changes over.
        {"frozen", clock(590, 1, 1, 0), At(12, 0, 20), true, 5, 40, 630, 1, 3, 5},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        WorldMap world;
        world.clock = c.start;
        SaveProgress progress;
        progress.dayCount = 3;
        progress.recipeLevel = c.recipeLevel;
        const ClockStep step = world.TickClock(progress, c.now, c.frozen);
        EXPECT_EQ(step.step, c.step);
        EXPECT_EQ(step.frozen, c.frozen);
        EXPECT_EQ(world.clock.timeOfDay, c.timeOfDay);
        EXPECT_EQ(world.clock.dayFlag, c.dayFlag);
        EXPECT_EQ(progress.dayCount, c.dayCount);
        EXPECT_EQ(progress.recipeLevel, c.recipeLevelAfter);
        EXPECT_EQ(step.dusk, c.dusk);
        EXPECT_EQ(step.dawn, c.dawn);
        EXPECT_EQ(step.morningEvent, c.morningEvent);
        EXPECT_EQ(step.eveningSound, c.eveningSound);
        EXPECT_EQ(world.clock.sample.second, c.now.second);
    }
}

TEST(WorldClockTest, TheRealCalendarStepsTheClockAndNeverBackwards) {
    struct Case {
        const char* name;
        DateRecord sample;
        DateRecord now;
        int step;
    };
    const Case cases[] = {
        {"over a month end", {2026, 1, 31, 23, 59, 59}, {2026, 2, 1, 0, 0, 1}, 4},
        {"over February's end", {2026, 2, 28, 23, 59, 30}, {2026, 3, 1, 0, 0, 10}, 80},
        {"into a leap day", {2028, 2, 28, 23, 59, 59}, {2028, 2, 29, 0, 0, 1}, 4},
        {"over a year end", {2026, 12, 31, 23, 59, 50}, {2027, 1, 1, 0, 0, 5}, 30},
        // Days and hours of a long pause are left out, as within a month.
        {"a day and 90 seconds", {2026, 4, 30, 12, 0, 0}, {2026, 5, 1, 12, 1, 30}, 180},
        {"fallen back an hour", {2026, 10, 25, 2, 30, 0}, {2026, 10, 25, 1, 30, 5}, 0},
        {"set back a minute", {2026, 5, 1, 10, 1, 0}, {2026, 5, 1, 10, 0, 0}, 0},
        {"no sample yet", {}, {2026, 5, 1, 10, 0, 0}, 0},
        {"no such month", {2026, 5, 1, 10, 0, 0}, {2026, 13, 1, 10, 0, 5}, 0},
        {"no such day", {2026, 2, 28, 10, 0, 0}, {2026, 2, 29, 10, 0, 5}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldMap world;
        world.clock = WorldClock{300, 1, 1, 0, c.sample};
        SaveProgress progress;
        const ClockStep step = world.TickClock(progress, c.now, false);
        EXPECT_EQ(step.step, c.step);
        EXPECT_EQ(world.clock.timeOfDay, 300 + c.step);
        // The next step counts from the new reading.
        EXPECT_EQ(world.clock.sample.day, c.now.day);
        EXPECT_EQ(world.clock.sample.second, c.now.second);
    }
}

TEST(WorldClockTest, AChangeOfDayResetsTheDailyFlags) {
    WorldMap world;
    world.clock = WorldClock{599, 1, 1, 1, At(8, 0, 0)};
    SaveProgress progress;
    world.TickClock(progress, At(8, 0, 1), false);
    EXPECT_EQ(world.clock.morningEventDone, 0);
    EXPECT_EQ(world.clock.eveningSoundDone, 0);
}

TEST_F(WorldMapTest, CellsAndNeighboursHaveNoRowEdge) {
    EXPECT_EQ(CursorCellIndex(0, 0), 0);
    EXPECT_EQ(CursorCellIndex(31, 31), 0);
    EXPECT_EQ(CursorCellIndex(48000, 64), 2 * 3000 + 1500);
    EXPECT_EQ(CursorCellIndex(-31, 0), 0);  // division toward zero

    // Column 0 of row 5: its left neighbour is the last cell of row 4.
    world_.terrain[Cell(4, 2999)] = 2;
    EXPECT_EQ(world_.CountEqualTerrainNeighbours(Cell(5, 0), 2), 1);
    // Column 2999: its right neighbour is the first cell of the next row.
    world_.terrain[Cell(6, 0)] = 7;
    EXPECT_EQ(world_.CountEqualTerrainNeighbours(Cell(5, 2999), 7), 1);
    // Cell 0 has only a right and a lower neighbour; all four of an inner cell count.
    EXPECT_EQ(world_.CountEqualTerrainNeighbours(0, 0), 2);
    EXPECT_EQ(world_.CountEqualTerrainNeighbours(Cell(100, 100), 0), 4);
    EXPECT_EQ(world_.CountEqualTerrainNeighbours(kWorldCells - 1, 0), 2);
    // A short layer is bounded by its own size.
    const std::int32_t small[] = {3, 3, 3};
    EXPECT_EQ(CountEqualNeighbours(1, 3, small), 2);
}

TEST_F(WorldMapTest, NearestLightCountsManhattanStepsWithClampedIndices) {
    const CellIndex centre = Cell(100, 100);
    EXPECT_EQ(world_.NearestLightDistance(centre), -1);
    world_.objects[Cell(105, 104)] = 17;  // distance 9: out of reach
    EXPECT_EQ(world_.NearestLightDistance(centre), -1);
    world_.objects[Cell(97, 102)] = 502;  // distance 5
    EXPECT_EQ(world_.NearestLightDistance(centre), 5);
    world_.objects[Cell(101, 99)] = 14;  // a lit furnace at distance 2
    EXPECT_EQ(world_.NearestLightDistance(centre), 2);
    world_.objects[centre] = 509;
    EXPECT_EQ(world_.NearestLightDistance(centre), 0);
    world_.objects[Cell(100, 101)] = 8;  // a cold furnace is no light
    EXPECT_EQ(world_.NearestLightDistance(Cell(100, 101)), 1);

    // Near the top, an offset one row up already falls below 0 and is clamped to cell 0.
    world_.objects[0] = 133;
    EXPECT_EQ(world_.NearestLightDistance(5), 1);
    EXPECT_EQ(world_.NearestLightDistance(0), 0);
}

TEST(GrowthTest, ChainsMoveOneStepAndStopAtTheirEnd) {
    const std::pair<int, int> steps[] = {
        {20, 22},   {22, 23},   {23, 23},   {50, 52},   {52, 24},   {60, 61},   {62, 25},
        {300, 301}, {302, 303}, {303, 303}, {360, 361}, {363, 363}, {380, 381}, {383, 383},
        {384, 385}, {387, 388}, {388, 388}, {21, 21},   {0, 0},     {999, 999}, {-5, -5},
    };
    for (auto [from, to] : steps)
        EXPECT_EQ(NextGrowthStage(from), to) << from;
}

struct TileCase {
    const char* name;
    int terrain;
    int object;
    int timeOfDay;
    bool forced;
    int terrainAfter;
    int objectAfter;
};

TEST_F(WorldMapTest, TileTickRulesWithoutChance) {
    // Rules whose outcome no roll decides (a roll that is taken cannot change the outcome
    // where the case forces it).
    const TileCase cases[] = {
        {"watered soil dries and grows a crop", 16, 300, 0, false, 15, 301},
        {"watered soil by day keeps its crop", 16, 300, 5, false, 16, 300},
        {"dry soil grows nothing", 15, 300, 0, false, 15, 300},
        {"forced growth on any ground", 3, 20, 40, true, 3, 22},
        {"the end of a chain stays", 16, 388, 0, false, 15, 388},
        {"forced seedling", 3, 36, 40, true, 3, 2},
        {"forced tree seedling", 3, 365, 40, true, 3, 37},
        {"forced sprout", 3, 63, 40, true, 3, 64},
        {"forced second sprout", 3, 64, 40, true, 3, 16},
        {"seedling on wrong ground at the change", 3, 36, 0, false, 3, 36},
        {"other objects stay", 16, 12, 0, true, 15, 12},
    };
    for (const TileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CellIndex cell = Cell(50, 50);
        world_.terrain[cell] = c.terrain;
        world_.objects[cell] = c.object;
        world_.clock.timeOfDay = c.timeOfDay;
        world_.TickTile(cell, c.forced, {});
        EXPECT_EQ(world_.terrain[cell], c.terrain == 0 ? 0 : c.terrainAfter);
        EXPECT_EQ(world_.objects[cell], c.objectAfter);
    }
}

// How many rolls of 1 in 181 the generator, seeded like the fixture, takes until one comes
// up 0 (that roll included).
int RollsUntilSuccess() {
    SeedRandom(1234);
    int rolls = 1;
    while (RandomInRange(180) != 0)
        ++rolls;
    SeedRandom(1234);
    return rolls;
}

struct ChanceCase {
    const char* name;
    int terrain;
    int object;
    int neighbourTerrain;
    int terrainAfter;
    int objectAfter;
};

TEST_F(WorldMapTest, ChanceRulesChangeAtTheFirstSuccessfulRollOnly) {
    const ChanceCase cases[] = {
        {"grass beside spreading ground", 1, 0, 2, 2, 0},
        {"seedling on grass", 1, 36, 0, 1, 2},
        {"tree seedling on spreading ground", 2, 365, 0, 2, 37},
        {"sprout", 5, 63, 0, 5, 64},
        {"second sprout", 5, 64, 0, 5, 16},
    };
    const int rolls = RollsUntilSuccess();
    ASSERT_GT(rolls, 1);
    for (const ChanceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CellIndex cell = Cell(50, 50);
        world_.terrain[cell] = c.terrain;
        world_.objects[cell] = c.object;
        world_.terrain[cell + 1] = c.neighbourTerrain;
        world_.clock.timeOfDay = 0;
        SeedRandom(1234);
        for (int i = 1; i < rolls; ++i)
            world_.TickTile(cell, false, {});
        EXPECT_EQ(world_.terrain[cell], c.terrain);
        EXPECT_EQ(world_.objects[cell], c.object);
        world_.TickTile(cell, false, {});
        EXPECT_EQ(world_.terrain[cell], c.terrainAfter);
        EXPECT_EQ(world_.objects[cell], c.objectAfter);
        world_.terrain[cell + 1] = 0;
    }
}

TEST_F(WorldMapTest, GrassNeedsSpreadingNeighbourFreeCellAndTheChangePoint) {
    // None of these takes a roll: the generator's next output is unchanged.
    const CellIndex cell = Cell(50, 50);
    const struct {
        int object;
        int neighbour;
        int timeOfDay;
    } cases[] = {{0, 0, 0}, {7, 2, 0}, {0, 2, 1}};
    for (auto c : cases) {
        world_.terrain[cell] = 1;
        world_.objects[cell] = c.object;
        world_.terrain[cell - kWorldWidth] = c.neighbour;
        world_.clock.timeOfDay = c.timeOfDay;
        SeedRandom(99);
        for (int i = 0; i < 500; ++i)
            world_.TickTile(cell, false, {});
        EXPECT_EQ(world_.terrain[cell], 1);
        const std::uint32_t next = NextRandom();
        SeedRandom(99);
        EXPECT_EQ(next, NextRandom());
    }
}

TEST_F(WorldMapTest, FurnacesFollowTheQueryOnEveryTick) {
    const CellIndex burning = Cell(7, 7);
    const CellIndex idle = Cell(7, 8);
    world_.objects[burning] = 8;
    world_.objects[idle] = 14;
    world_.clock.timeOfDay = 321;  // not a change of day
    const FurnaceQuery canRun = [&](CellIndex cell) { return cell == burning; };
    world_.TickTile(burning, false, canRun);
    world_.TickTile(idle, false, canRun);
    EXPECT_EQ(world_.objects[burning], 14);
    EXPECT_EQ(world_.objects[idle], 8);
    // Without a query the furnaces stay as they are.
    world_.TickTile(burning, false, {});
    EXPECT_EQ(world_.objects[burning], 14);
}

TEST_F(WorldMapTest, TheTickWindowCovers24RowsOf40CellsAroundThePlayer) {
    world_.clock.timeOfDay = 0;
    std::fill(world_.terrain.begin(), world_.terrain.end(), 16);
    auto dried = [&](int row, int column) { return world_.terrain[Cell(row, column)] == 15; };

    // From the top-left corner the window starts at cell 0.
    world_.TickTileWindow(Cell(3, 4), {});
    EXPECT_TRUE(dried(0, 0));
    EXPECT_TRUE(dried(23, 39));
    EXPECT_FALSE(dried(24, 0));
    EXPECT_FALSE(dried(0, 40));

    // Player at row 500, column 700: rows 488..511, columns 680..719.
    world_.TickTileWindow(Cell(500, 700), {});
    EXPECT_TRUE(dried(488, 680));
    EXPECT_TRUE(dried(511, 719));
    EXPECT_FALSE(dried(487, 680));
    EXPECT_FALSE(dried(512, 680));
    EXPECT_FALSE(dried(488, 679));
    EXPECT_FALSE(dried(488, 720));

    // At the bottom the window runs past the grid without harm.
    world_.TickTileWindow(kWorldCells - 1, {});
    EXPECT_TRUE(dried(2999, 2999));
    world_.TickTile(kWorldCells, true, {});
    world_.TickTile(-1, true, {});
}

}  // namespace
