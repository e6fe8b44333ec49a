// The tile rules on a small patch of a fresh world: passability, doors, the property and
// mining tables, material sounds, fences, the drops of destroyed tiles and the floors.
#include "game/play/tile_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/random.h"
#include "game/framework/table_reader.h"
#include "tests/engine/sound/sound_fixture.h"

namespace {

// Row-major index in a world 3000 columns wide. For example, Cell(2, 1) = 2 * 3000 + 1 = 6001,
// which is the cell the passability test expects for pixel (33, 64) at 32 pixels per cell.
constexpr CellIndex Cell(int row, int column) {
    return row * 3000 + column;
}

// Item id -> total count of the stacks lying in the pool.
std::map<int, int> DroppedItems(const DropPool& drops) {
    // Adds up counts per item over every occupied slot, so two stacks of one item report their
    // sum. Free slots are skipped whatever id or count they still hold.
    std::map<int, int> items;
    for (int s = 0; s < kDropSlots; ++s)
        if (drops.states[s] != kDropFree) items[drops.itemIds[s]] += drops.counts[s];
    return items;
}

// Counts occupied slots rather than items. Each comparison adds 0 or 1, so a chest's separate
// stacks of different items can be told apart from one merged stack.
int DroppedStacks(const DropPool& drops) {
    int stacks = 0;
    for (int s = 0; s < kDropSlots; ++s)
        stacks += drops.states[s] != kDropFree;
    return stacks;
}

// Shared fixture for the world tests. Each test sets only the cells it needs and relies on the
// others reading as terrain 0 and object 0.
class TileRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed seed before every test keeps random drops repeatable in tests that do not reseed
        // on their own.
        SeedRandom(99);
        state_ = std::make_unique<PlayState>();
        state_->world.AllocateLayers();
    }

    // Each accessor returns a reference into the world layer, so a test can both read a cell and
    // write it before calling a rule. The index is cast to std::size_t for the subscript.
    int& Terrain(CellIndex cell) { return state_->world.terrain[static_cast<std::size_t>(cell)]; }
    int& Object(CellIndex cell) { return state_->world.objects[static_cast<std::size_t>(cell)]; }
    // Ground 1 over the block of rows and columns given.
    void Ground(int firstRow, int lastRow, int firstColumn, int lastColumn) {
        // Both bounds are inclusive, so Ground(45, 55, 45, 55) covers an 11 by 11 block.
        for (int r = firstRow; r <= lastRow; ++r)
            for (int c = firstColumn; c <= lastColumn; ++c)
                Terrain(Cell(r, c)) = 1;
    }

    std::unique_ptr<PlayState> state_;
};

// ---- Passability and doors ----

TEST_F(TileRulesTest, PassabilityFollowsGroundObjectAndJump) {
    struct Case {
        int terrain;
        int object;
        bool walking;  // passable while walking
        bool jumping;  // passable while jumping
    };
    // Terrain 0 blocks everything, even under an object that jumping would pass over. On terrain 1
    // or 14, some objects pass both ways, some block walking only, and the rest block both.
    const Case cases[] = {
        {0, 0, false, false},  // the world border
        {1, 0, true, true},     {14, 0, true, true},    {1, 13, true, true},
        {1, 188, true, true},   {1, 365, true, true},   {1, 373, true, true},
        {1, 377, true, true},   {1, 372, false, false}, {1, 501, true, true},
        {1, 502, true, true},   {1, 520, true, true},   {1, 524, true, true},
        {1, 519, false, false}, {1, 525, false, false}, {1, 41, false, true},
        {1, 45, false, true},   {1, 70, false, true},   {1, 75, false, true},
        {1, 76, false, false},  {1, 150, false, true},  {1, 154, false, false},
        {1, 165, false, true},  {1, 175, false, true},  {1, 176, false, false},
        {1, 5, false, false},   {0, 13, false, false},  {0, 41, false, false},
    };
    // Cell (10, 20) spans pixels x 640..671 and y 320..351, since 20 * 32 = 640 and 10 * 32 = 320.
    const CellIndex cell = Cell(10, 20);
    for (const Case& c : cases) {
        Terrain(cell) = c.terrain;
        Object(cell) = c.object;
        // Any pixel of the cell: its corners.
        for (auto [x, y] : {std::pair{640, 320}, std::pair{671, 351}}) {
            EXPECT_EQ(IsPassableAt(state_->world, x, y, false), c.walking)
                << c.terrain << "/" << c.object;
            EXPECT_EQ(IsPassableAt(state_->world, x, y, true), c.jumping)
                << c.terrain << "/" << c.object;
        }
        // The PlayState overload takes its jump mode from state_->jumping. The flag is set to 1
        // and then cleared so that each overload result is compared with the matching column.
        state_->jumping = 1;
        EXPECT_EQ(IsPassableAt(*state_, 650, 330), c.jumping) << c.object;
        state_->jumping = 0;
        EXPECT_EQ(IsPassableAt(*state_, 650, 330), c.walking) << c.object;
    }
}

// Each point below lies just past an edge. The cell a bare row-and-column formula would give for
// it is made open ground here, so a lookup that skipped the bounds check would report passable.
// For example, x = 96000 is column 3000, whose flat index 3000 equals Cell(1, 0). Likewise, x =
// -31 truncates to column 0.
TEST_F(TileRulesTest, PointsOutsideTheWorldAreNeverPassable) {
    // The cells that a point off an edge would be folded into are open ground.
    Ground(0, 1, 0, 1);
    Ground(0, 0, 2999, 2999);
    Ground(2999, 2999, 0, 0);
    // These two in-world points on open ground show that the refusals below come from the bounds,
    // not from the terrain.
    EXPECT_TRUE(IsPassableAt(state_->world, 0, 0, false));
    EXPECT_TRUE(IsPassableAt(state_->world, 95999, 0, false));
    const std::pair<int, int> outside[] = {
        {-1, 0}, {-31, 5}, {0, -1}, {96000, 0}, {96000, 40}, {5, 96000}, {-40, -40}, {200000, 5},
    };
    for (auto [x, y] : outside) {
        EXPECT_FALSE(IsPassableAt(state_->world, x, y, true)) << x << "," << y;
        // Off-world points map to cell -1, which the door lookup then reports as kDoorNone.
        EXPECT_EQ(WorldPointCell(x, y), -1) << x << "," << y;
        EXPECT_EQ(DoorKindAt(state_->world, x, y), kDoorNone) << x << "," << y;
    }
    // 95999 / 32 = 2999 on both axes, giving the last cell, 2999 * 3000 + 2999 = 8999999.
    EXPECT_EQ(WorldPointCell(95999, 95999), 8999999);
    // x 33 is column 1 and y 64 is row 2.
    EXPECT_EQ(WorldPointCell(33, 64), Cell(2, 1));
}

// A WorldMap whose layers were never allocated is queried directly. The lookups must answer
// blocked and no door.
TEST(TileRules, AWorldWithoutLayersHasNoPassableCellOrDoor) {
    WorldMap world;
    EXPECT_FALSE(IsPassableAt(world, 100, 100, false));
    EXPECT_EQ(DoorKindAt(world, 100, 100), kDoorNone);
}

TEST_F(TileRulesTest, DoorKindsByObject) {
    // Only 501, 502 and 96 name doors. The ids on either side of the first two are checked to show
    // no range is used.
    const std::pair<int, int> cases[] = {{501, kDoorWarp}, {502, kDoorReturn}, {96, kDoorPen},
                                         {0, kDoorNone},   {500, kDoorNone},   {503, kDoorNone}};
    for (auto [object, kind] : cases) {
        Object(Cell(3, 4)) = object;
        // x = 4 * 32 + 31 = 159 is the last pixel of column 4, and y = 96 is the first pixel of
        // row 3.
        EXPECT_EQ(DoorKindAt(state_->world, 4 * 32 + 31, 3 * 32), kind) << object;
    }
}

// Boxes are given as left, top, right, bottom. Overlap is reported only when a corner of B lies
// strictly inside A. So B enclosing A, B equal to A, or B crossing A along one axis all count as
// no overlap even though their areas meet.
TEST(TileRules, RectsOverlapWhenACornerOfBLiesStrictlyInsideA) {
    struct Case {
        const char* what;
        int b[4];
        bool overlap;
    };
    // Box A is (10, 10) to (20, 20).
    const Case cases[] = {
        {"B's top-left inside", {15, 15, 30, 30}, true},
        {"B's bottom-right inside", {0, 0, 15, 15}, true},
        {"B's top-right inside", {0, 15, 15, 30}, true},
        {"B inside A", {12, 12, 18, 18}, true},
        {"B encloses A", {0, 0, 30, 30}, false},
        {"B touches A's right edge", {20, 12, 30, 18}, false},
        {"B touches A's top edge", {12, 0, 18, 10}, false},
        {"B across A on x only", {0, 12, 30, 18}, false},
        {"B beside A", {25, 12, 30, 18}, false},
        {"B equal to A", {10, 10, 20, 20}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RectsOverlap(10, 10, 20, 20, c.b[0], c.b[1], c.b[2], c.b[3]), c.overlap)
            << c.what;
}

// ---- Mining ----

TEST(TileRules, DiggableStonesAndTools) {
    // The false list holds the ids just outside the accepted groups, such as 6, 10, 39, 46, 79 and
    // 130, so the group edges are checked on both sides.
    for (int t : {7, 8, 9, 13, 40, 42, 43, 44, 45, 80, 100, 129})
        EXPECT_TRUE(IsDiggableStone(t)) << t;
    for (int t : {0, 1, 6, 10, 12, 14, 39, 41, 46, 79, 130})
        EXPECT_FALSE(IsDiggableStone(t)) << t;
    // Items 39, 55, 59 and 65 sit just past the tool ids and must not count as tools.
    for (int i : {40, 47, 54, 60, 64})
        EXPECT_TRUE(IsToolItem(i)) << i;
    for (int i : {0, 39, 55, 59, 65, 129})
        EXPECT_FALSE(IsToolItem(i)) << i;
}

TEST(TileRules, MiningPowerByToolTierAndMaterial) {
    struct Case {
        int material;
        int item;
        int power;
    };
    // Reading the table: an item that is not a tool mines with power 10, the same as an empty hand
    // (item 0). A tool that does not fit the material gives 30. A fitting tool's power rises
    // through 70, 100, 160, 190 and 230 with its place among its five ids; for example, item 52 on
    // material 1 gives 160.
    const Case cases[] = {
        {1, 0, 10},
        {1, 55, 10},
        {3, 65, 10},  // not a tool: by hand
        {1, 50, 70},
        {1, 51, 100},
        {1, 52, 160},
        {1, 53, 190},
        {1, 54, 230},
        {2, 45, 70},
        {2, 49, 230},
        {3, 60, 70},
        {3, 62, 160},
        {4, 61, 100},
        {4, 64, 230},  // the fitting tool's
                       // tier
        {1, 45, 30},
        {2, 50, 30},
        {1, 60, 30},
        {5, 60, 30},
        {0, 54, 30},
        {1, 40, 30},
        {2, 44, 30},  // a tool of the wrong kind
    };
    for (const Case& c : cases)
        EXPECT_EQ(MiningPower(c.material, c.item), c.power) << c.material << "/" << c.item;
}

TEST(TileRules, PropertyItemsOfGroundsAndObjects) {
    // Unmapped, negative and very large ids all give item 0 rather than failing.
    const std::pair<int, int> terrain[] = {{1, 1},  {15, 1},  {2, 37},  {10, 3}, {4, 2},
                                           {9, 8},  {12, 22}, {14, 38}, {13, 0}, {0, 0},
                                           {17, 0}, {999, 0}, {-1, 0}};
    for (auto [id, item] : terrain)
        EXPECT_EQ(TerrainPropertyItem(id), item) << id;
    // Objects 372 and 520 give no property item, although the passability and drop tests use them.
    const std::pair<int, int> objects[] = {
        {1, 9},     {41, 10},   {14, 16},   {30, 75},   {64, 86},   {19, 18},   {80, 23},
        {73, 37},   {81, 34},   {303, 250}, {358, 261}, {363, 219}, {371, 321}, {376, 326},
        {388, 111}, {503, 502}, {509, 616}, {519, 240}, {524, 594}, {0, 0},     {9, 0},
        {28, 0},    {372, 0},   {520, 0},   {999, 0},
    };
    for (auto [id, item] : objects)
        EXPECT_EQ(ObjectPropertyItem(id), item) << id;
}

TEST(TileRules, ItemTableValuesOutsideTheTableAreZero) {
    ItemTable table;
    table.itemCount = 3;
    // Every column is given three zeros, so only the two columns set below carry values.
    for (auto& column : table.columns)
        column = {0, 0, 0};
    table.columns[kColumnHardness] = {5, 6, 7};
    // The material column is shorter than itemCount. Item 2 is inside the count but past the
    // column's end and must read 0.
    table.columns[kColumnMaterial] = {1, 2};  // a short column
    EXPECT_EQ(ItemTableValue(table, 2, kColumnHardness), 7);
    EXPECT_EQ(ItemTableValue(table, 1, kColumnMaterial), 2);
    EXPECT_EQ(ItemTableValue(table, 2, kColumnMaterial), 0);
    EXPECT_EQ(ItemTableValue(table, 3, kColumnHardness), 0);
    EXPECT_EQ(ItemTableValue(table, -1, kColumnHardness), 0);
    // Column indexes 16 and -1 both lie outside the table's columns.
    EXPECT_EQ(ItemTableValue(table, 0, 16), 0);
    EXPECT_EQ(ItemTableValue(table, 0, -1), 0);
    // A default table, with no items at all, gives 0 too.
    EXPECT_EQ(ItemTableValue(ItemTable{}, 0, kColumnHardness), 0);
}

// ---- Material sounds ----

TEST(TileRules, MaterialSoundsByActionAndMaterial) {
    struct Case {
        int material;
        int action;
        int entry;
        bool ifIdle;
        int stopCount;
    };
    // For materials 1 to 5, the entry is the action's base plus the material minus 1: walk 23, run
    // 28, place 33, dig 38. For example, material 5 running gives 28 + 4 = 32. Other materials
    // fall back to material 3's entry, except 99, whose walk and run stop five entries starting at
    // the given one.
    const Case cases[] = {
        {1, kMaterialWalk, 23, true, 0},
        {2, kMaterialWalk, 24, true, 0},
        {3, kMaterialWalk, 25, true, 0},
        {4, kMaterialWalk, 26, true, 0},
        {5, kMaterialWalk, 27, true, 0},
        {0, kMaterialWalk, 25, true, 0},
        {1, kMaterialRun, 28, true, 0},
        {5, kMaterialRun, 32, true, 0},
        {7, kMaterialRun, 30, true, 0},
        {1, kMaterialPlace, 33, false, 0},
        {4, kMaterialPlace, 36, false, 0},
        {8, kMaterialPlace, 35, false, 0},
        {2, kMaterialDig, 39, true, 0},
        {5, kMaterialDig, 42, true, 0},
        {6, kMaterialDig, 40, true, 0},
        {99, kMaterialWalk, 23, false, 5},
        {99, kMaterialRun, 28, false, 5},
        {99, kMaterialPlace, 35, false, 0},
        {99, kMaterialDig, 40, true, 0},
        {1, 4, -1, false, 0},
        {1, -1, -1, false, 0},
    };
    for (const Case& c : cases) {
        const MaterialSound sound = MaterialSoundFor(c.material, c.action);
        EXPECT_EQ(sound.entry, c.entry) << c.material << "/" << c.action;
        EXPECT_EQ(sound.stopCount, c.stopCount) << c.material << "/" << c.action;
        // ifIdle is compared only when a sound is actually played. For stops and unknown actions
        // its value is left unchecked.
        if (c.entry >= 0 && c.stopCount == 0) {
            EXPECT_EQ(sound.ifIdle, c.ifIdle) << c.material << "/" << c.action;
        }
    }
    // A set without entries plays and stops nothing, and does not fail.
    SoundSet empty;
    PlayMaterialSound(empty, 1, kMaterialWalk);
    PlayMaterialSound(empty, 99, kMaterialRun);
}

// ---- Fences ----

// The piece for each set of sides, written as U, L, R and D.
constexpr std::pair<int, const char*> kFenceTable[] = {
    {161, ""},   {174, "U"},   {175, "L"},   {172, "UL"},   {165, "R"},  {170, "UR"},
    {171, "LR"}, {173, "ULR"}, {164, "D"},   {160, "UD"},   {152, "LD"}, {163, "ULD"},
    {150, "RD"}, {153, "URD"}, {162, "LRD"}, {151, "ULRD"},
};

// Encodes letters as bits: U 1, L 2, R 4, D 8, with any other letter counting as D. kFenceTable is
// listed in mask order 0..15, so each row's mask equals its position.
int SidesOf(const std::string& letters) {
    int sides = 0;
    for (char letter : letters)
        sides |= letter == 'U' ? 1 : letter == 'L' ? 2 : letter == 'R' ? 4 : 8;
    return sides;
}

TEST(TileRules, EachFencePieceJoinsItsOwnSides) {
    // Each piece must convert both ways: from piece to sides, and from sides back to the same
    // piece.
    for (auto [piece, letters] : kFenceTable) {
        EXPECT_TRUE(IsConnectableObject(piece)) << piece;
        EXPECT_EQ(FenceSides(piece), SidesOf(letters)) << piece;
        EXPECT_EQ(FencePieceForSides(SidesOf(letters)), piece) << letters;
    }
    // Non-pieces report -1, including ids next to the fence range and 138, which a destroyed fence
    // drops as an item.
    for (int other : {0, 149, 154, 159, 166, 169, 176, 138})
        EXPECT_EQ(FenceSides(other), -1) << other;
}

TEST_F(TileRulesTest, ConnectingAndDisconnectingChangeOneSide) {
    struct Case {
        int before;
        bool connect;
        int side;
        int after;
    };
    // Connecting sets one side and disconnecting clears it. The chain 161 + down → 164, + up →
    // 160, + right → 153, + left → 151 builds up the full cross one side at a time.
    const Case cases[] = {
        {151, false, kSideUp, 162},  // a piece below a destroyed fence loses its up side
        {161, true, kSideDown, 164},  {164, true, kSideUp, 160},    {160, true, kSideRight, 153},
        {153, true, kSideLeft, 151},  {151, false, kSideLeft, 153}, {151, false, kSideRight, 163},
        {174, true, kSideUp, 174},                          // it has the side already
        {160, false, kSideLeft, 160},                       // it lacks the side
        {5, true, kSideUp, 5},                              // not a fence piece
        {0, false, kSideDown, 0},     {161, true, 0, 161},  // no such side
        {161, true, 5, 161},
    };
    const CellIndex cell = Cell(7, 7);
    for (const Case& c : cases) {
        // The same cell is reused in every case, so each case writes its starting piece first.
        Object(cell) = c.before;
        if (c.connect)
            ConnectObject(state_->world, cell, c.side);
        else
            DisconnectObject(state_->world, cell, c.side);
        EXPECT_EQ(Object(cell), c.after) << c.before << " side " << c.side;
    }
    // Cells outside the world are left alone.
    ConnectObject(state_->world, -1, kSideUp);
    DisconnectObject(state_->world, kWorldCells, kSideUp);
}

TEST(TileRules, NeighbourCellsStopAtTheWorldsEdges) {
    struct Case {
        CellIndex cell;
        CellIndex up;
        CellIndex left;
        CellIndex right;
        CellIndex down;
    };
    // Neighbours never wrap between rows. Row 1, column 0 has no left neighbour even though index
    // 2999 exists, and the end of row 0 has no right neighbour even though index 3000 exists.
    const Case cases[] = {
        {Cell(5, 5), Cell(4, 5), Cell(5, 4), Cell(5, 6), Cell(6, 5)},
        {0, -1, -1, 1, 3000},
        {2999, -1, 2998, -1, 5999},
        {3000, 0, -1, 3001, 6000},  // column 0 does not reach row 0's end
        {Cell(2999, 2999), Cell(2998, 2999), Cell(2999, 2998), -1, -1},
        {-1, -1, -1, -1, -1},
        {kWorldCells, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NeighbourCell(c.cell, kSideUp), c.up) << c.cell;
        EXPECT_EQ(NeighbourCell(c.cell, kSideLeft), c.left) << c.cell;
        EXPECT_EQ(NeighbourCell(c.cell, kSideRight), c.right) << c.cell;
        EXPECT_EQ(NeighbourCell(c.cell, kSideDown), c.down) << c.cell;
    }
    // Side 0 names no side and gives -1.
    EXPECT_EQ(NeighbourCell(Cell(5, 5), 0), -1);
}

// ---- Destroyed tiles ----

TEST_F(TileRulesTest, DestroyedGroundAndObjectsLeaveTheirItemsAtTheCursor) {
    struct Case {
        int layer;
        int tile;
        std::map<int, int> items;
    };
    // Layer 0 is ground and the object layer drops by object. Some objects drop several of one
    // item, for example 16 drops three of item 86. Layers 2 and -1 drop nothing.
    const Case cases[] = {
        {0, 1, {{1, 1}}},     {0, 2, {{1, 1}}},     {0, 16, {{1, 1}}},    {0, 4, {{2, 1}}},
        {0, 9, {{8, 1}}},     {0, 13, {{28, 1}}},   {0, 17, {{24, 1}}},   {0, 70, {{700, 1}}},
        {0, 129, {{759, 1}}}, {0, 10, {}},          {0, 14, {}},          {0, 130, {}},
        {0, 0, {}},           {1, 1, {{9, 1}}},     {1, 7, {{15, 1}}},    {1, 16, {{86, 3}}},
        {1, 64, {{86, 2}}},   {1, 19, {{18, 1}}},   {1, 36, {{17, 1}}},   {1, 54, {{65, 1}}},
        {1, 94, {{142, 1}}},  {1, 125, {{122, 1}}}, {1, 136, {{123, 1}}}, {1, 143, {{130, 1}}},
        {1, 176, {{143, 1}}}, {1, 370, {{320, 1}}}, {1, 377, {{327, 1}}}, {1, 372, {}},
        {1, 509, {{614, 1}}}, {1, 524, {{594, 1}}}, {1, 700, {{690, 1}}}, {1, 709, {{699, 1}}},
        {1, 710, {}},         {1, 760, {{760, 1}}}, {1, 819, {{819, 1}}}, {1, 820, {}},
        {1, 0, {}},           {1, 9, {}},           {1, 28, {}},          {2, 1, {}},
        {-1, 1, {}},
    };
    // The cursor is set far from cell (20, 20), so the position checks below show that drops land
    // at the cursor, not at the destroyed cell.
    state_->cursorX.value = 1234;
    state_->cursorY.value = 567;
    for (const Case& c : cases) {
        // Drops pile up in the pool between calls, so it is cleared before each case.
        state_->drops.ClearDrops();
        SpawnDestroyDrops(*state_, c.layer, c.tile, Cell(20, 20));
        EXPECT_EQ(DroppedItems(state_->drops), c.items) << c.layer << "/" << c.tile;
        for (int s = 0; s < kDropSlots; ++s) {
            if (state_->drops.states[s] == kDropFree) continue;
            EXPECT_EQ(state_->drops.xs[s], 1234);
            EXPECT_EQ(state_->drops.ys[s], 567);
        }
    }
}

TEST_F(TileRulesTest, RandomDropsStayWithinTheirRanges) {
    struct Range {
        int item;
        int least;
        int most;
    };
    struct Case {
        int object;
        std::vector<Range> ranges;
    };
    const Case cases[] = {
        {2, {{10, 3, 5}, {17, 1, 2}, {200, 0, 1}}},
        {23, {{80, 3, 5}}},  // never fewer than m, never more than n + m
        {25, {{82, 3, 5}}},
        {26, {{83, 1, 4}, {222, 0, 1}, {223, 0, 1}}},
        {37, {{78, 1, 1}, {284, 0, 1}}},
        {40, {{23, 1, 7}}},
        {45, {{22, 2, 4}}},
        {74, {{21, 1, 7}}},
        {79, {{33, 1, 7}}},
        {303, {{250, 3, 5}}},
        {358, {{261, 3, 5}}},
        {363, {{219, 3, 5}, {285, 0, 1}}},
    };
    for (const Case& c : cases) {
        // item -> the least and the most seen over many draws
        std::map<int, std::pair<int, int>> seen;
        // 300 seeds are used, and the least and most counts seen must match each rule's range
        // exactly.
        for (std::uint32_t seed = 1; seed <= 300; ++seed) {
            SeedRandom(seed);
            state_->drops.ClearDrops();
            SpawnDestroyDrops(*state_, kObjectLayerIndex, c.object, Cell(20, 20));
            std::map<int, int> items = DroppedItems(state_->drops);
            for (const Range& r : c.ranges) {
                // operator[] inserts a zero entry for an item that was not dropped. The erase then
                // removes it, so whatever is left afterwards can only be an item outside the
                // rules.
                const int n = items[r.item];
                items.erase(r.item);
                // The first draw seeds both the minimum and the maximum with n. Later draws widen
                // them.
                auto [it, fresh] = seen.try_emplace(r.item, n, n);
                it->second = {std::min(it->second.first, n), std::max(it->second.second, n)};
            }
            EXPECT_TRUE(items.empty()) << c.object << ": an item outside its rule";
        }
        for (const Range& r : c.ranges) {
            EXPECT_EQ(seen[r.item].first, r.least) << c.object << " item " << r.item;
            EXPECT_EQ(seen[r.item].second, r.most) << c.object << " item " << r.item;
        }
    }
}

TEST_F(TileRulesTest, DestroyedContainersDropTheirContentsAndFreeTheirSlots) {
    InventoryData& inventory = state_->inventory;
    const CellIndex cell = Cell(30, 40);

    // A furnace with fuel and output but no material.
    const int f = inventory.furnaces.FurnaceAlloc(cell);
    ASSERT_GE(f, 0);
    // Each furnace owns three consecutive slots, starting at 3 * f. Here the first and third are
    // filled and the middle one is left empty, so it adds nothing to the drops.
    inventory.furnaces.slotIds[3 * f] = 23;
    inventory.furnaces.slotCounts[3 * f] = 4;
    inventory.furnaces.slotIds[3 * f + 2] = 7;
    inventory.furnaces.slotCounts[3 * f + 2] = 2;
    // Object 14 drops item 16 plus both filled slots. The furnace record must be freed as well.
    SpawnDestroyDrops(*state_, kObjectLayerIndex, 14, cell);
    EXPECT_EQ(DroppedItems(state_->drops), (std::map<int, int>{{16, 1}, {23, 4}, {7, 2}}));
    EXPECT_EQ(inventory.furnaces.FurnaceFind(cell), -1);

    // A full chest: the chest item and its 60 stacks at one point.
    state_->drops.ClearDrops();
    const int s = inventory.storage.StorageAlloc(cell);
    ASSERT_GE(s, 0);
    for (int k = 0; k < kStorageStacks; ++k) {
        // Stack k holds item 200 + k with count k + 1. This makes every stack distinct and lets
        // the test spot a lost or merged stack: 259 must come back with 60.
        inventory.storage.itemIds[s * kStorageStacks + k] = 200 + k;
        inventory.storage.counts[s * kStorageStacks + k] = k + 1;
    }
    SpawnDestroyDrops(*state_, kObjectLayerIndex, 12, cell);
    // 61 stacks: the chest's own item plus one stack per storage slot.
    EXPECT_EQ(DroppedStacks(state_->drops), 61);
    const std::map<int, int> chest = DroppedItems(state_->drops);
    EXPECT_EQ(chest.at(19), 1);
    EXPECT_EQ(chest.at(200), 1);
    EXPECT_EQ(chest.at(259), 60);
    EXPECT_EQ(inventory.storage.StorageFind(cell), -1);

    // The other chest, not in the table: only its own item.
    state_->drops.ClearDrops();
    // No storage record is allocated for object 504, so only its own item comes out.
    SpawnDestroyDrops(*state_, kObjectLayerIndex, 504, cell);
    EXPECT_EQ(DroppedItems(state_->drops), (std::map<int, int>{{615, 1}}));

    // A display stand shows its item with its count.
    state_->drops.ClearDrops();
    // The stand holds item 77 with count 4. The lookup's slot becomes -1 once the stand is
    // removed.
    inventory.stands.DisplayStandAdd(cell, 77, 4);
    ASSERT_EQ(inventory.stands.DisplayStandFind(cell).value, 77);
    SpawnDestroyDrops(*state_, kObjectLayerIndex, 156, cell);
    EXPECT_EQ(DroppedItems(state_->drops), (std::map<int, int>{{136, 1}, {77, 4}}));
    EXPECT_EQ(inventory.stands.DisplayStandFind(cell).slot, -1);

    // A pen drops itself and lets its group go.
    state_->drops.ClearDrops();
    const int g = inventory.creatureGroups.CreatureGroupAlloc(cell);
    ASSERT_GE(g, 0);
    // The pen's group count is zeroed, not dropped as items.
    inventory.creatureGroups.counts[g * kCreatureGroupKinds] = 3;
    SpawnDestroyDrops(*state_, kObjectLayerIndex, 96, cell);
    EXPECT_EQ(DroppedItems(state_->drops), (std::map<int, int>{{100, 1}}));
    EXPECT_EQ(inventory.creatureGroups.CreatureGroupFind(cell), -1);
    EXPECT_EQ(inventory.creatureGroups.counts[g * kCreatureGroupKinds], 0);

    // A shop stall drops itself and gives its slot back.
    state_->drops.ClearDrops();
    ASSERT_GE(inventory.shops.ShopAlloc(cell), 0);
    SpawnDestroyDrops(*state_, kObjectLayerIndex, 35, cell);
    EXPECT_EQ(DroppedItems(state_->drops), (std::map<int, int>{{26, 1}}));
    EXPECT_EQ(inventory.shops.ShopFind(cell), -1);

    // A furnace on cell 0 (the key that marks free slots) drops only itself.
    state_->drops.ClearDrops();
    // Slot 0 is filled on purpose. A lookup keyed on cell 0 could take the free slot for this
    // furnace's contents, so the only drop allowed is item 16.
    inventory.furnaces.slotIds[0] = 23;
    inventory.furnaces.slotCounts[0] = 1;
    SpawnDestroyDrops(*state_, kObjectLayerIndex, 8, 0);
    EXPECT_EQ(DroppedItems(state_->drops), (std::map<int, int>{{16, 1}}));
}

// Each orthogonal neighbour loses the side that faced the destroyed piece. For example, the piece
// below goes from 151 (all four sides) to 162, keeping left, right and down.
TEST_F(TileRulesTest, ADestroyedFencePieceLetsItsNeighboursGo) {
    const CellIndex centre = Cell(50, 50);
    Object(centre) = 151;        // joined on all four sides
    Object(Cell(49, 50)) = 160;  // above: up and down
    Object(Cell(50, 49)) = 171;  // left: left and right
    Object(Cell(50, 51)) = 171;  // right: left and right
    Object(Cell(51, 50)) = 151;  // below: all four
    Object(Cell(49, 49)) = 151;  // a diagonal neighbour is not touched
    SpawnDestroyDrops(*state_, kObjectLayerIndex, 151, centre);
    EXPECT_EQ(DroppedItems(state_->drops), (std::map<int, int>{{138, 1}}));
    EXPECT_EQ(Object(Cell(49, 50)), 174);  // up only
    EXPECT_EQ(Object(Cell(50, 49)), 175);  // left only
    EXPECT_EQ(Object(Cell(50, 51)), 165);  // right only
    EXPECT_EQ(Object(Cell(51, 50)), 162);  // left, right and down
    EXPECT_EQ(Object(Cell(49, 49)), 151);
    EXPECT_EQ(Object(centre), 151);  // the caller clears the tile itself

    // A fence at the world's corner has no neighbours past the edges.
    Object(0) = 151;
    Object(1) = 171;
    Object(2999) = 171;  // the end of row 0 is not the left neighbour of anything in row 1
    SpawnDestroyDrops(*state_, kObjectLayerIndex, 151, 0);
    EXPECT_EQ(Object(1), 165);
    EXPECT_EQ(Object(2999), 171);
}

// ---- Floors ----

class FloorTest : public TileRulesTest {
protected:
    // The player at (1610, 1620) is in column 1610 / 32 = 50 and row 1620 / 32 = 50. 1620 + 16 =
    // 1636 falls in row 51. The feet box is left 1602, bottom 1630, width 16, height 8.
    void SetUp() override {
        TileRulesTest::SetUp();
        Ground(45, 55, 45, 55);
        // The player stands in cell (50, 50); 16 pixels lower is cell (51, 50).
        state_->playerX = 1610;
        state_->playerY = 1620;
        state_->cameraX = 1610;
        state_->cameraY = 1620;
        state_->feet = FeetBox{1602, 1630, 16, 8};
    }
};

constexpr CellIndex kCellA = Cell(50, 50);
constexpr CellIndex kCellB = Cell(51, 50);

TEST_F(FloorTest, ADamageFloorHurtsOncePerHurtPeriod) {
    struct Case {
        const char* what;
        CellIndex cell;
        int hpBefore;
        std::uint8_t hurt;
        std::uint8_t jumping;
        int hpAfter;
        int timerAfter;
    };
    // The damage floor (object 520) takes 7 HP, clamps at 0, sets the hurt timer to 5 and marks
    // the player hurt. It acts on the player's cell or the cell 16 pixels below, but not two rows
    // down, and not while hurt or jumping.
    const Case cases[] = {
        {"on the player's cell", kCellA, 100, 0, 0, 93, 5},
        {"16 pixels below", kCellB, 100, 0, 0, 93, 5},
        {"never below 0", kCellA, 5, 0, 0, 0, 5},
        {"already hurt", kCellA, 100, 1, 0, 100, -2},
        {"jumping over it", kCellA, 100, 0, 1, 100, -2},
        {"two cells below", Cell(52, 50), 100, 0, 0, 100, -2},
    };
    for (const Case& c : cases) {
        Object(c.cell) = 520;
        state_->hp.SetBoundedValue(c.hpBefore);
        state_->hurt = c.hurt;
        state_->jumping = c.jumping;
        // The timer is preset to -2 so each case can tell whether the rule wrote it.
        state_->hurtTimer = -2;
        FloorEffects(*state_);
        EXPECT_EQ(state_->hp.value, c.hpAfter) << c.what;
        EXPECT_EQ(state_->hurtTimer, c.timerAfter) << c.what;
        // hurt stays set if it was already set; otherwise it must be set exactly when the timer
        // was set.
        EXPECT_EQ(state_->hurt, c.hurt || c.timerAfter == 5) << c.what;
        EXPECT_EQ(state_->playerX, 1610) << c.what;
        EXPECT_EQ(state_->playerY, 1620) << c.what;
        // The floor is removed so the next case starts on a plain cell.
        Object(c.cell) = 0;
    }
}

TEST_F(FloorTest, ConveyorsCarryThePlayerWhenTheFeetFit) {
    struct Case {
        const char* what;
        int onA;
        int onB;
        CellIndex wall;  // a blocking object, or -1
        int x;
        int y;
    };
    // Feet: left 1602, right 1618, bottom 1630, top 1622 (all in column 50, row 50).
    const Case cases[] = {
        {"down", 524, 0, -1, 1610, 1624},
        {"up", 0, 521, -1, 1610, 1616},
        {"left", 523, 0, -1, 1606, 1620},
        {"right", 0, 522, -1, 1614, 1620},
        {"down before up", 521, 524, -1, 1610, 1624},
        {"up before left", 523, 521, -1, 1610, 1616},
        {"left before right", 522, 523, -1, 1606, 1620},
        // Moving right puts the feet's right edge at 1622, inside column 50 still: a wall
        // in column 51 does not stop it.
        {"right past nothing", 522, 0, Cell(50, 51), 1614, 1620},
        // Moving down puts the bottom at 1634, in row 51: a wall there stops it, and the
        // conveyor does not fall through to the next kind.
        {"down into a wall", 524, 521, Cell(51, 50), 1610, 1620},
        // Moving left puts the feet's left edge at 1598, in column 49.
        {"left into a wall", 523, 0, Cell(50, 49), 1610, 1620},
        {"no conveyor", 520, 0, -1, 1610, 1620},
    };
    for (const Case& c : cases) {
        // hurt is set so that object 520 in the last case cannot change anything but position.
        state_->hurt = 1;  // a damage floor does nothing now
        state_->playerX = state_->cameraX = 1610;
        state_->playerY = state_->cameraY = 1620;
        Object(kCellA) = c.onA;
        Object(kCellB) = c.onB;
        // Object 5 blocks both walking and jumping, according to the passability table.
        if (c.wall >= 0) Object(c.wall) = 5;
        FloorEffects(*state_);
        EXPECT_EQ(state_->playerX, c.x) << c.what;
        EXPECT_EQ(state_->playerY, c.y) << c.what;
        EXPECT_EQ(state_->cameraX, c.x) << c.what;
        EXPECT_EQ(state_->cameraY, c.y) << c.what;
        if (c.wall >= 0) Object(c.wall) = 0;
    }
    // Feet whose top would move onto ground 0 are stopped: top 1602 - 4 lies in row 49.
    Terrain(Cell(49, 50)) = 0;
    state_->feet = FeetBox{1602, 1610, 16, 8};
    Object(kCellA) = 521;
    Object(kCellB) = 0;
    state_->playerY = state_->cameraY = 1620;
    FloorEffects(*state_);
    EXPECT_EQ(state_->playerY, 1620);
    Terrain(Cell(49, 50)) = 1;
    // With ground restored above, the same up conveyor now moves the player 4 pixels to 1616.
    FloorEffects(*state_);
    EXPECT_EQ(state_->playerY, 1616);
}

TEST_F(FloorTest, NothingHappensOffTheWorld) {
    // The player's own cell is a damage floor where it lies in the world.
    Object(Cell(2999, 3)) = 520;
    Object(Cell(3, 2999)) = 520;
    const std::pair<int, int> places[] = {{-40, 100}, {100, -40}, {100, 95990}, {96000, 100}};
    for (auto [x, y] : places) {
        state_->playerX = x;
        state_->playerY = y;
        state_->hurt = 0;
        FloorEffects(*state_);
        EXPECT_EQ(state_->hurt, 0) << x << "," << y;
        EXPECT_EQ(state_->playerX, x);
        EXPECT_EQ(state_->playerY, y);
    }
}

// ---- Sounds, heard through a started sound system ----

// A scene sound set of 90 SE entries, all the same second of sound played in the
// background, so that what a rule plays is still playing when the test looks.
class TileSoundTest : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        EnterFolder();
        // One second of sound: 8000 mono 16-bit samples at 8000 per second, all of the value 500.
        const Bytes second = Wav(1, 8000, 16, Pcm16(std::vector<std::int16_t>(8000, 500)));
        std::FILE* file = std::fopen("se.wav", "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(second.data(), 1, second.size(), file);
        std::fclose(file);
        std::string list;
        // Each of the 90 entries uses the same two table lines, so every entry plays the same
        // file.
        for (int n = 0; n < kEntries; ++n)
            list += "i,1,1,0\r\ns,se.wav\r\n";
        std::FILE* table = std::fopen("se.txt", "wb");
        ASSERT_NE(table, nullptr);
        std::fwrite(list.data(), 1, list.size(), table);
        std::fclose(table);
        state_ = std::make_unique<PlayState>();
        TableReader reader("se.txt");
        state_->sounds.se.LoadSoundList(reader, kEntries);
        ASSERT_EQ(state_->sounds.se.Count(), kEntries);
        for (int n = 0; n < kEntries; ++n)
            ASSERT_GT(state_->sounds.se[n].Handle(), 0) << n;
    }
    void TearDown() override {
        state_.reset();  // the sounds go before the sound system ends
        SoundFixture::TearDown();
    }

    // Returns the entries whose handles report exactly 1 from IsSoundPlaying.
    std::set<int> Playing() const {
        std::set<int> playing;
        for (int n = 0; n < kEntries; ++n)
            if (IsSoundPlaying(state_->sounds.se[n].Handle()) == 1) playing.insert(n);
        return playing;
    }

    static constexpr int kEntries = 90;
    std::unique_ptr<PlayState> state_;
};

TEST_F(TileSoundTest, MaterialSoundsPlayAndStopTheirEntries) {
    const SoundSet& sounds = state_->sounds;
    struct Step {
        int material;
        int action;
        std::set<int> playing;  // afterwards
    };
    // Sounds keep playing from step to step. Material 99 walking stops entries 23 to 27, which
    // silences both 23 and 26. Material 99 running stops 28 to 32, which ends 29. Material 99
    // digging plays 40 instead of stopping anything.
    const Step steps[] = {
        {4, kMaterialWalk, {26}},         {1, kMaterialWalk, {23, 26}},
        {99, kMaterialWalk, {}},  // stops all five walking sounds
        {2, kMaterialRun, {29}},          {7, kMaterialPlace, {29, 35}},
        {99, kMaterialRun, {35}},         {5, kMaterialDig, {35, 42}},
        {99, kMaterialDig, {35, 40, 42}}, {1, 9, {35, 40, 42}},  // no such action
    };
    for (const Step& step : steps) {
        PlayMaterialSound(sounds, step.material, step.action);
        EXPECT_EQ(Playing(), step.playing) << step.material << "/" << step.action;
    }
}

TEST_F(TileSoundTest, FloorsSoundWhenTheyAct) {
    // This fixture does not allocate the world in SetUp, so the test allocates the layers and lays
    // its own ground.
    state_->world.AllocateLayers();
    for (int r = 45; r <= 55; ++r)
        for (int c = 45; c <= 55; ++c)
            state_->world.terrain[static_cast<std::size_t>(Cell(r, c))] = 1;
    state_->playerX = 1610;
    state_->playerY = 1620;
    state_->feet = FeetBox{1602, 1630, 16, 8};
    state_->world.objects[static_cast<std::size_t>(Cell(50, 50))] = 520;
    FloorEffects(*state_);
    // The damage floor plays entries 7, 17 and 84 together. They are stopped by hand so that the
    // conveyor check below sees only its own entry.
    EXPECT_EQ(Playing(), (std::set<int>{7, 17, 84}));
    for (int n : {7, 17, 84})
        state_->sounds.StopSe(n);
    state_->world.objects[static_cast<std::size_t>(Cell(50, 50))] = 522;
    FloorEffects(*state_);
    // The right conveyor (522) plays entry 85 and moves the player 4 pixels to 1614.
    EXPECT_EQ(Playing(), (std::set<int>{85}));
    EXPECT_EQ(state_->playerX, 1614);
}

}  // namespace
