// The player's actions on a world whose cells are set up by hand around one cursor cell,
// with a small item table (hardness, material, healing) and the item in the first hotbar
// slot. Random choices come from a seeded generator; where a test depends on a draw, it
// reads that draw from the same seed first.
#include "game/play/player_actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "game/framework/bitmap_font.h"
#include "game/framework/scene.h"
#include "game/framework/table_reader.h"
#include "game/play/play_state.h"
#include "tests/support/engine_fixture.h"

namespace {

// SetUp plants this seed before every test and NextDraws replays it. A test that predicts a draw
// must therefore call NextDraws before any other code has drawn from the generator.
constexpr std::uint32_t kSeed = 4242;
// Each item column is sized to this many zeroed rows, so ItemRow can index any item id below 900.
// Rows that are never set keep hardness, material and healing at zero.
constexpr int kItemRows = 900;

// The cursor cell: row 100, column 200; its pixel (6410, 3210) lies inside it.
constexpr int kRow = 100;
constexpr int kColumn = 200;
// Index of the cursor cell in the row-major layers: row times kWorldWidth plus column. Every
// Cell() offset, and the default argument of Terrain and Object, starts here.
constexpr CellIndex kCell = kRow * kWorldWidth + kColumn;
// The cursor pixel sits 10 pixels inside the cell's left and top edges, so any rounding of the
// cursor to a cell still lands on kCell.
constexpr int kCursorX = kColumn * kCellPixels + 10;
constexpr int kCursorY = kRow * kCellPixels + 10;
// Hold, HeldItem and HeldCount all use this slot, and SetUp selects it in the hotbar, so the held
// stack is the one UseHotbarItem acts on.
constexpr int kSlot = kHotbarFirstSlot;

// Offsets from the cursor cell by plain index arithmetic with no wrap check: Cell(-1, 0) is kCell
// − kWorldWidth, the cell above, and Cell(0, 1) is the next cell right. Near column 0 a negative
// column offset would land in the row above, which is why the edge test builds its indices by
// hand.
constexpr CellIndex Cell(int rows, int columns) {
    return kCell + rows * kWorldWidth + columns;
}

// The draws the generator will give next, leaving it where it was.
std::vector<int> NextDraws(const std::vector<int>& maxima) {
    // Seeding, drawing, then seeding again leaves the generator as SetUp left it, so the action
    // called next draws the same values. For example, NextDraws({4}) returns the one value
    // RandomInRange(4) will give the bucket.
    SeedRandom(kSeed);
    std::vector<int> draws;
    // The draws are made in the listed order, which must be the order the action under test makes
    // them.
    for (int max : maxima)
        draws.push_back(RandomInRange(max));
    SeedRandom(kSeed);
    return draws;
}

// Both layers of a world, allocated once: making 9,000,000 cells twice over is the slowest
// part of a test.
WorldMap gLayers;

// Counts the drop slots in use holding `item`, and their total count.
int DroppedCount(const DropPool& drops, int item) {
    // Sums counts rather than slots, so one item spread over several slots adds up: two cleared
    // objects each dropping one item 9 give 2.
    int total = 0;
    for (int s = 0; s < kDropSlots; ++s)
        if (drops.states[s] != kDropFree && drops.itemIds[s] == item) total += drops.counts[s];
    return total;
}

// Each test runs in an empty folder of its own: what the bed's save writes finds no data
// directory there and touches nothing.
class PlayerActionsTest : public EngineFixture {
protected:
    // The engine fixture comes first, then the test's own folder, so anything the actions write
    // lands in that folder.
    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
        gSystemState.run.window.active = 1;  // no window here: never wait for activation
        // Seeding here, before any action runs, is what makes the predictions of NextDraws match
        // the draws the test's actions make.
        SeedRandom(kSeed);
        // A fresh PlayState for each test, so drops, effects, money and progress never carry over
        // between tests.
        state_ = std::make_unique<PlayState>();
        // The layers are made once for all tests and lent to each test's state, zeroed.
        if (gLayers.terrain.empty()) gLayers.AllocateLayers();
        // Zeroing both layers gives terrain 0 and object 0 everywhere, so only the cells a test
        // sets by hand hold anything. The cases treat terrain 0 as the void, on which nothing is
        // placed or planted.
        std::memset(gLayers.terrain.data(), 0, gLayers.terrain.size() * sizeof(std::int32_t));
        std::memset(gLayers.objects.data(), 0, gLayers.objects.size() * sizeof(std::int32_t));
        // Swapping hands the allocated vectors to the state without copying them. TearDown swaps
        // them back, so the layers move between gLayers and the state and are never held by both.
        s().world.terrain.swap(gLayers.terrain);
        s().world.objects.swap(gLayers.objects);
        ItemTable& items = s().items;
        items.itemCount = kItemRows;
        // Every column is resized to kItemRows and cleared, so any item a test doesn't set with
        // ItemRow reads as hardness, material and healing zero.
        for (auto& column : items.columns)
            column.assign(kItemRows, 0);
        s().cursorX.value = kCursorX;
        s().cursorY.value = kCursorY;
        // The player stands 5 pixels right of and 48 pixels above the cursor, and the camera sits
        // on the player. The area-item and way-home tests depend on these positions.
        s().playerX = kCursorX + 5;
        s().playerY = kCursorY - 48;
        s().cameraX = s().playerX;
        s().cameraY = s().playerY;
        s().inventory.hotbarSelection.value = kSlot;
    }

    void TearDown() override {
        // A test that released its layers gives back fresh ones.
        if (!s().world.HasLayers()) s().world.AllocateLayers();
        s().world.terrain.swap(gLayers.terrain);
        s().world.objects.swap(gLayers.objects);
        state_.reset();
        EngineFixture::TearDown();
    }

    PlayState& s() { return *state_; }

    // Writes the id and count straight into the selected slot. Hold(0, 0) leaves the hand empty,
    // which the switch and lever cases need.
    void Hold(int item, int count) {
        s().inventory.inventoryIds[kSlot] = item;
        s().inventory.inventoryCounts[kSlot] = count;
    }
    int HeldItem() { return s().inventory.inventoryIds[kSlot]; }
    int HeldCount() { return s().inventory.inventoryCounts[kSlot]; }

    // Sets both layers at once, so a case always states its terrain and its object together.
    void SetCell(CellIndex cell, int terrain, int object) {
        s().world.terrain[cell] = terrain;
        s().world.objects[cell] = object;
    }
    int Terrain(CellIndex cell = kCell) { return s().world.terrain[cell]; }
    int Object(CellIndex cell = kCell) { return s().world.objects[cell]; }

    // Item row: hardness (column 1), material (2), healing (3).
    void ItemRow(int item, int hardness, int material, int healing = 0) {
        s().items.columns[kColumnHardness][item] = hardness;
        s().items.columns[kColumnMaterial][item] = material;
        s().items.columns[kColumnHealing][item] = healing;
    }

    // Calls UseItem with an explicit placed id and mode, skipping HotbarItemUse's table, so the
    // placement rules are tested on their own. The held stack (item 600 in the object tests) is
    // still the one consumed.
    void Use(int id, int mode) { UseItem(s(), params_, id, mode); }

    std::unique_ptr<PlayState> state_;
    // Default scene parameters. Tests set ints[1] to put the player in a sub-map: 3, or 11 for the
    // ending.
    SceneParameters params_;
    // Passed to every UseObjectAtCursor call; no test inspects it.
    FontFader fade_;
};

// ---- The hotbar table ----

TEST(HotbarItemUse, ItemsMapToTheirPlacedIdAndMode) {
    // Each row pairs a held item with the placed id and mode that HotbarItemUse should return.
    // Mode -1 marks items with no use, including the negative id -5 and item 820.
    struct Case {
        int item;
        int id;
        int mode;  // -1: the item has no use
    };
    const Case cases[] = {
        {0, 0, -1},    {1, 1, 0},     {2, 4, 0},     {3, 3, 0},     {8, 9, 0},       {9, 1, 1},
        {10, 41, 1},   {13, 5, 1},    {14, 0, -1},   {15, 7, 1},    {18, 0, -1},     {21, 11, 0},
        {28, 13, 0},   {29, 6, 1},    {36, 0, 999},  {38, 0, 997},  {55, 0, 998},    {59, 0, 998},
        {70, 20, 3},   {76, 31, 1},   {81, 81, 2},   {100, 96, 1},  {106, 106, 989}, {124, 130, 1},
        {128, 135, 1}, {129, 0, -1},  {133, 146, 1}, {136, 156, 1}, {138, 161, 990}, {140, 0, -1},
        {212, 0, -1},  {225, 225, 2}, {226, 0, -1},  {237, 237, 2}, {270, 300, 3},   {276, 305, 3},
        {281, 355, 3}, {283, 384, 3}, {284, 365, 1}, {285, 360, 3}, {322, 0, -1},    {327, 377, 1},
        {501, 60, 0},  {502, 503, 1}, {504, 62, 0},  {506, 0, -1},  {514, 517, 1},   {594, 524, 1},
        {595, 518, 1}, {600, 180, 1}, {613, 193, 1}, {615, 504, 1}, {618, 507, 1},   {619, 0, -1},
        {620, 40, 0},  {699, 709, 1}, {700, 70, 0},  {759, 129, 0}, {760, 760, 1},   {819, 819, 1},
        {820, 0, -1},  {-5, 0, -1},   {241, 0, -1},  {330, 0, -1},  {333, 0, -1},
    };
    // For items that have a use, the ASSERT stops at the first missing one, since reading use->id
    // from an empty optional would be undefined.
    for (const Case& c : cases) {
        const std::optional<ItemUse> use = HotbarItemUse(c.item);
        if (c.mode < 0) {
            EXPECT_FALSE(use.has_value()) << "item " << c.item;
            continue;
        }
        ASSERT_TRUE(use.has_value()) << "item " << c.item;
        EXPECT_EQ(use->id, c.id) << "item " << c.item;
        EXPECT_EQ(use->mode, c.mode) << "item " << c.item;
    }
}

// RandomInRange(n) gives 0 to n inclusive, as the item 94 test relies on. So a runs from 0 to 100
// and b from 0 to 10, matching the eleven entries of each table.
TEST(LootBag, TheTwoDrawsPickTheItem) {
    struct Case {
        std::uint32_t seed;
    };
    // The rule from the two draws, worked out per band.
    auto expected = [](int a, int b) {
        // The bands: a from 0 to 4 picks from the rare table, 5 to 29 from the uncommon table, and
        // 30 to 100 from the common table. For example, a = 3, b = 1 gives 332, and a = 50, b = 9
        // gives 20.
        if (a < 5) {
            const int rare[] = {32, 332, 330, 331, 33, 330, 331, 223, 223, 223, 223};
            return rare[b];
        }
        if (a < 30) {
            const int uncommon[] = {127, 142, 39, 125, 121, 126, 120, 120, 120, 120, 120};
            return uncommon[b];
        }
        const int common[] = {200, 230, 83, 222, 5, 3, 240, 20, 20, 20, 20};
        return common[b];
    };
    // For each of 200 seeds the two draws are read first and the generator is reseeded, so
    // RollLootBagItem sees the same pair. This matches only if it draws a before b.
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        SeedRandom(seed);
        const int a = RandomInRange(100);
        const int b = RandomInRange(10);
        SeedRandom(seed);
        EXPECT_EQ(RollLootBagItem(), expected(a, b)) << "seed " << seed;
    }
}

// ---- Placing ----

TEST_F(PlayerActionsTest, GroundIsPlacedOnFreeGroundAndFillsHoles) {
    struct Case {
        const char* name;
        int terrain;
        int object;
        int terrainAfter;
        int objectAfter;
        bool used;
    };
    // Ground 4 goes only on land holding no object, and never on ground 4 itself or on terrain 0.
    // On ground 4, object 9 becomes 28 and 28 becomes nothing, so the same item empties a hole in
    // two uses.
    const Case cases[] = {
        {"on grass", 1, 0, 4, 0, true},
        {"on the void", 0, 0, 0, 0, false},
        {"the same ground again", 4, 0, 4, 0, false},
        {"the same ground over a filled hole", 4, 9, 4, 28, true},
        {"a hole is filled up", 4, 28, 4, 0, true},
        {"under an object", 1, 7, 1, 7, false},
    };
    // The fixture isn't reset between cases, but every case sets the cell and holds five again, so
    // each one starts alike.
    for (const Case& c : cases) {
        SetCell(kCell, c.terrain, c.object);
        Hold(2, 5);  // item 2 places ground 4
        UseHotbarItem(s(), params_);
        EXPECT_EQ(Terrain(), c.terrainAfter) << c.name;
        EXPECT_EQ(Object(), c.objectAfter) << c.name;
        EXPECT_EQ(HeldCount(), c.used ? 4 : 5) << c.name;
    }
}

// After the first call the cell already holds ground 4, the "same ground again" case, so the nine
// calls after it place nothing and only one item is used.
TEST_F(PlayerActionsTest, HoldingTheUseActionPlacesOneGroundPerCell) {
    SetCell(kCell, 1, 0);
    Hold(2, 5);
    for (int frame = 0; frame < 10; ++frame)
        UseHotbarItem(s(), params_);
    EXPECT_EQ(Terrain(), 4);
    EXPECT_EQ(HeldCount(), 4);
}

TEST_F(PlayerActionsTest, ObjectsNeedFreeLandAndNoWarpDoorAbove) {
    struct Case {
        const char* name;
        int id;
        int terrain;
        int object;
        int objectAbove;
        bool placed;
    };
    const Case cases[] = {
        {"on grass", 7, 1, 0, 0, true},
        {"on water", 7, 14, 0, 0, false},
        {"on the void", 7, 0, 0, 0, false},
        {"on another object", 7, 1, 3, 0, false},
        {"below a warp door", 7, 1, 0, 501, false},
        {"below a return door", 7, 1, 0, 502, true},
        {"a sapling on stone", 36, 3, 0, 0, false},
        {"a sapling on dry soil", 36, 15, 0, 0, true},
        {"item 365 on spreading grass", 365, 2, 0, 0, true},
    };
    for (const Case& c : cases) {
        SetCell(kCell, c.terrain, c.object);
        // The cell above is always land holding the case's object: 501 above blocks the placement,
        // and 502 doesn't.
        SetCell(Cell(-1, 0), 1, c.objectAbove);
        Hold(600, 3);
        Use(c.id, kUsePlaceObject);
        // A placement shows as the cell taking c.id and the count going from 3 to 2. A refused one
        // leaves the earlier object, such as 3 in the "another object" case.
        EXPECT_EQ(Object(), c.placed ? c.id : c.object) << c.name;
        EXPECT_EQ(HeldCount(), c.placed ? 2 : 3) << c.name;
    }
}

// The cases run in order on one state. Chest 12 takes storage slot 0, so chest 504, placed later
// into the same table, gets slot 1.
TEST_F(PlayerActionsTest, PlacedContainersGetTheirSlotsAndTheLastItemEmptiesTheSlot) {
    struct Case {
        int id;
        int slot;  // the two chests share one table
        std::function<int(const InventoryData&, CellIndex)> find;
    };
    const Case cases[] = {
        {8, 0, [](const InventoryData& i, CellIndex k) { return i.furnaces.FurnaceFind(k); }},
        {12, 0, [](const InventoryData& i, CellIndex k) { return i.storage.StorageFind(k); }},
        {504, 1, [](const InventoryData& i, CellIndex k) { return i.storage.StorageFind(k); }},
        {96, 0,
         [](const InventoryData& i, CellIndex k) { return i.creatureGroups.CreatureGroupFind(k); }},
        {156, 0,
         [](const InventoryData& i, CellIndex k) { return i.stands.DisplayStandFind(k).slot; }},
        {35, 0, [](const InventoryData& i, CellIndex k) { return i.shops.ShopFind(k); }},
    };
    int column = 0;
    for (const Case& c : cases) {
        // Each container on a cell of its own, two columns apart.
        column += 2;
        // The cursor moves with the cell, so each placement lands two columns right of the last.
        // Reusing a cell would find the earlier container's slot.
        s().cursorX.value = kCursorX + column * kCellPixels;
        const CellIndex cell = Cell(0, column);
        SetCell(cell, 1, 0);
        Hold(600, 1);
        // Before placement the find returns a negative value for the cell; after it, the find
        // returns the expected slot.
        EXPECT_LT(c.find(s().inventory, cell), 0) << c.id;
        Use(c.id, kUsePlaceObject);
        EXPECT_EQ(Object(cell), c.id);
        EXPECT_EQ(c.find(s().inventory, cell), c.slot) << c.id;
        // Holding exactly one item checks that placing it clears the slot's id as well as its
        // count.
        EXPECT_EQ(HeldItem(), 0) << c.id;
        EXPECT_EQ(HeldCount(), 0) << c.id;
    }
}

TEST_F(PlayerActionsTest, ABedTakesTwoCellsAndIsNotPlacedFacingUp) {
    SetCell(kCell, 1, 0);
    SetCell(Cell(1, 0), 1, 0);
    Hold(39, 2);
    // The orientation comes from s().kind: with kind 3 the bed is refused and nothing is used.
    s().kind = 3;  // idle, facing up
    UseHotbarItem(s(), params_);
    EXPECT_EQ(Object(), 0);
    EXPECT_EQ(HeldCount(), 2);

    s().kind = 1;  // facing left
    // Object 3 on the cell below blocks the lower half, so the bed needs both cells free.
    SetCell(Cell(1, 0), 1, 3);
    UseHotbarItem(s(), params_);
    EXPECT_EQ(Object(), 0) << "the cell below is taken";

    SetCell(Cell(1, 0), 1, 0);
    UseHotbarItem(s(), params_);
    // Facing left, the cursor cell takes 55 and the cell below takes 56, at the cost of one item
    // for both.
    EXPECT_EQ(Object(), 55);
    EXPECT_EQ(Object(Cell(1, 0)), 56);
    EXPECT_EQ(HeldCount(), 1);
}

TEST_F(PlayerActionsTest, FencePiecesJoinTheirNeighbours) {
    // A piece left (joins nothing: 161) and one below (joins up: 174) of the cursor cell.
    SetCell(kCell, 1, 0);
    SetCell(Cell(0, -1), 1, 161);
    // Both neighbours start as the unjoined 161. Placing item 138 (id 161, mode 990 in the hotbar
    // table) rewrites each neighbour into a piece joining back toward the cursor cell, while
    // object 7 on the right is ignored.
    SetCell(Cell(1, 0), 1, 161);
    SetCell(Cell(0, 1), 1, 7);  // not a fence piece
    Hold(138, 4);
    UseHotbarItem(s(), params_);
    EXPECT_EQ(Object(), 152) << "left and down";
    EXPECT_EQ(Object(Cell(0, -1)), 165) << "the left piece joins right";
    EXPECT_EQ(Object(Cell(1, 0)), 174) << "the piece below joins up";
    EXPECT_EQ(Object(Cell(0, 1)), 7);
    EXPECT_EQ(HeldCount(), 3);

    // On terrain 14 the fence is refused and the count stays at 3.
    SetCell(kCell, 14, 0);
    UseHotbarItem(s(), params_);
    EXPECT_EQ(Object(), 0) << "no fence on water";
    EXPECT_EQ(HeldCount(), 3);
}

// ---- Eating ----

TEST_F(PlayerActionsTest, EatingHealsUnlessHealthIsFull) {
    struct Case {
        const char* name;
        int item;
        int hp;
        int hpAfter;
        bool eaten;
    };
    // Worked cases: 50 + 20 = 70, and 95 + 20 is capped at 100. At full health item 200 is
    // refused, while item 222 is still eaten and leaves hp at 100.
    const Case cases[] = {
        {"hungry", 200, 50, 70, true},
        {"full", 200, 100, 100, false},
        {"item 222 even when full", 222, 100, 100, true},
        {"healing stops at 100", 200, 95, 100, true},
    };
    for (const Case& c : cases) {
        // Each case gives the item healing 20 and starts the player at kind 1 with nothing shown.
        // Eating sets kind 23, shows the eaten item and uses one of the two held.
        ItemRow(c.item, 0, 0, 20);
        Hold(c.item, 2);
        s().hp.value = c.hp;
        s().kind = 1;
        s().shownItem = 0;
        UseHotbarItem(s(), params_);
        EXPECT_EQ(s().hp.value, c.hpAfter) << c.name;
        EXPECT_EQ(HeldCount(), c.eaten ? 1 : 2) << c.name;
        EXPECT_EQ(s().kind, c.eaten ? 23 : 1) << c.name;
        EXPECT_EQ(s().shownItem, c.eaten ? c.item : 0) << c.name;
    }
}

TEST_F(PlayerActionsTest, TheDoubleMealLeavesItsLeftoverAtThePlayer) {
    // Item 234, held once, is used up. Item 244 falls into drop slot 0, since a fresh state's pool
    // is empty, at the player's position rather than the cursor's.
    Hold(234, 1);
    s().hp.value = 40;
    UseHotbarItem(s(), params_);
    EXPECT_EQ(HeldItem(), 0);
    ASSERT_EQ(DroppedCount(s().drops, 244), 1);
    EXPECT_EQ(s().drops.xs[0], s().playerX);
    EXPECT_EQ(s().drops.ys[0], s().playerY);
}

// ---- Farming and water ----

TEST_F(PlayerActionsTest, FarmingItemsWorkOnTheirGround) {
    struct Case {
        const char* name;
        int item;
        int count;
        int terrain;
        int object;
        int terrainAfter;
        int objectAfter;
        int itemAfter;
        int countAfter;
    };
    // Seeds 70 and 270 plant 20 on soil 15 and 300 on soil 16 only where no object stands. Hoes 55
    // and 57 turn grass 1 or soil 16 into 15 and leave 15 and stone 3. Jug 36 refills to 30 on
    // water and waters 15 into 16 at one use, but does nothing with one left. Bucket 38 turns a
    // cell holding object 9 into water and becomes bucket 35.
    const Case cases[] = {
        {"seed on dry soil", 70, 3, 15, 0, 15, 20, 70, 2},
        {"seed on watered soil", 270, 3, 16, 0, 16, 300, 270, 2},
        {"seed on grass", 70, 3, 1, 0, 1, 0, 70, 3},
        {"seed under an object", 70, 3, 15, 7, 15, 7, 70, 3},
        {"hoe on grass", 55, 3, 1, 0, 15, 0, 55, 2},
        {"hoe on dry soil", 55, 3, 15, 0, 15, 0, 55, 3},
        {"hoe on watered soil", 57, 3, 16, 0, 15, 0, 57, 2},
        {"hoe on stone", 55, 3, 3, 0, 3, 0, 55, 3},
        {"jug on water refills", 36, 4, 14, 0, 14, 0, 36, 30},
        {"jug waters dry soil", 36, 4, 15, 0, 16, 0, 36, 3},
        {"a jug with one left", 36, 1, 15, 0, 15, 0, 36, 1},
        {"full bucket into a filled hole", 38, 1, 1, 9, 14, 0, 35, 1},
        {"full bucket on plain ground", 38, 1, 1, 0, 1, 0, 38, 1},
    };
    for (const Case& c : cases) {
        SetCell(kCell, c.terrain, c.object);
        Hold(c.item, c.count);
        UseHotbarItem(s(), params_);
        EXPECT_EQ(Terrain(), c.terrainAfter) << c.name;
        EXPECT_EQ(Object(), c.objectAfter) << c.name;
        EXPECT_EQ(HeldItem(), c.itemAfter) << c.name;
        EXPECT_EQ(HeldCount(), c.countAfter) << c.name;
    }
}

TEST_F(PlayerActionsTest, TheWateringCanWatersTheBlockAroundTheCursor) {
    // Dry soil on five cells of the 3 x 3 block and one just outside it.
    for (CellIndex cell : {Cell(-1, -1), Cell(0, 0), Cell(1, 1), Cell(0, 1), Cell(-1, 0)})
        SetCell(cell, 15, 0);
    // Two columns right lies outside the 3 × 3 block, which reaches one cell each way from the
    // cursor.
    SetCell(Cell(0, 2), 15, 0);
    SetCell(Cell(1, -1), 16, 0);
    Hold(106, 5);
    // One call waters all five dry cells for a single use, so the count goes from 5 to 4.
    UseHotbarItem(s(), params_);
    for (CellIndex cell : {Cell(-1, -1), Cell(0, 0), Cell(1, 1), Cell(0, 1), Cell(-1, 0)})
        EXPECT_EQ(Terrain(cell), 16);
    EXPECT_EQ(Terrain(Cell(0, 2)), 15);
    EXPECT_EQ(HeldCount(), 4);

    // With no dry soil left in the block the call does nothing, so the count holds at 4.
    UseHotbarItem(s(), params_);
    EXPECT_EQ(HeldCount(), 4) << "nothing left to water";

    // On water it fills to 30 and waters nothing around.
    SetCell(kCell, 14, 0);
    // Turning the cursor cell to water makes the same item refill to 30 instead of watering.
    UseHotbarItem(s(), params_);
    EXPECT_EQ(HeldCount(), 30);
}

TEST_F(PlayerActionsTest, BlocksAtTheWorldsEdgeDoNotReachAcrossIt) {
    // A cursor in column 0: the cells left of it would be the ends of the rows above and
    // below, at the other side of the world.
    const CellIndex edge = kRow * kWorldWidth;
    // A cursorX of 5 is column 0 of row kRow. Plain index arithmetic would put edge − 1 and edge +
    // kWorldWidth − 1 in the block's left column.
    s().cursorX.value = 5;
    SetCell(edge, 15, 0);
    SetCell(edge - 1, 15, 0);                // row 99, column 2999
    SetCell(edge + kWorldWidth - 1, 15, 0);  // row 100, column 2999
    Hold(106, 5);
    UseHotbarItem(s(), params_);
    // Only the cursor cell is watered; the two wrapped cells keep soil 15.
    EXPECT_EQ(Terrain(edge), 16);
    EXPECT_EQ(Terrain(edge - 1), 15);
    EXPECT_EQ(Terrain(edge + kWorldWidth - 1), 15);

    // A bed in the last row has no cell below it.
    s().cursorY.value = 96'000 - 10;
    // With cursorY at 96,000 − 10 and column 0, the cursor is the first cell of the last row. The
    // bed's lower half would fall past the grid, so the bed is refused and the count stays at 1.
    SetCell(kWorldCells - kWorldWidth, 1, 0);
    Hold(39, 1);
    UseHotbarItem(s(), params_);
    EXPECT_EQ(Object(kWorldCells - kWorldWidth), 0);
    EXPECT_EQ(HeldCount(), 1);
}

TEST_F(PlayerActionsTest, TheEmptyBucketScoopsWaterIntoOneFullBucket) {
    // The scoop draws RandomInRange(4) once, 0 to 4, for the ground the water leaves behind.
    // expectedGround maps each draw to a ground, with 3 and 4 both giving 5.
    const int ground = NextDraws({4})[0];
    const int expectedGround[] = {1, 3, 4, 5, 5};
    SetCell(kCell, 14, 0);
    // Seven empty buckets become one full bucket: the slot's item turns to 38 and its count to 1.
    Hold(35, 7);
    UseObjectAtCursor(s(), params_, fade_);
    EXPECT_EQ(Terrain(), expectedGround[ground]);
    EXPECT_EQ(HeldItem(), 38);
    EXPECT_EQ(HeldCount(), 1);

    // The cell is no longer water, so a second scoop does nothing and the empties stay.
    Hold(35, 7);
    UseObjectAtCursor(s(), params_, fade_);
    EXPECT_EQ(HeldItem(), 35) << "no water left here";
}

TEST_F(PlayerActionsTest, TheScatteringItemPlantsOnFreeLandOfTheBlock) {
    // Only one free land cell in the 5 x 5 block: two rows up, two columns left.
    const CellIndex target = Cell(-2, -2);
    // The rest of the 5 × 5 block keeps SetUp's terrain 0, so the target is the only free land.
    // The water at (-2, -1) and object 7 at (2, 2) are refused.
    SetCell(target, 1, 0);
    SetCell(Cell(-2, -1), 14, 0);
    SetCell(Cell(2, 2), 1, 7);
    SetCell(Cell(0, 3), 1, 0);  // outside the block
    // The draw runs from 0 to 45, and only its twelve lowest values name a plant. Most seeds
    // therefore plant nothing, yet the use is consumed either way (2 to 1).
    const int pick = NextDraws({45})[0];
    const int plants[] = {30, 31, 32, 370, 371, 373, 374, 375, 376, 377, 36, 13};
    Hold(241, 2);
    UseObjectAtCursor(s(), params_, fade_);
    EXPECT_EQ(Object(target), pick < 12 ? plants[pick] : 0);
    EXPECT_EQ(Object(Cell(-2, -1)), 0);
    EXPECT_EQ(Object(Cell(2, 2)), 7);
    EXPECT_EQ(Object(Cell(0, 3)), 0);
    EXPECT_EQ(HeldCount(), 1);

    // An object on the cursor cell refuses the whole use, leaving the count at 1.
    SetCell(kCell, 1, 3);
    UseObjectAtCursor(s(), params_, fade_);
    EXPECT_EQ(HeldCount(), 1) << "refused on an object";
}

// ---- Area items ----

TEST_F(PlayerActionsTest, AreaItemsWorkOnTheWindowAroundThePlayer) {
    // The player's cell; the window runs 12 rows up to 11 down and 20 columns left to 19
    // right.
    const CellIndex player = CursorCellIndex(s().playerX, s().playerY);
    // 12 rows and 20 columns back from the player's cell gives the window's first cell, and 11
    // rows and 19 columns forward its last, 24 × 40 cells in all. outside is the first row past
    // the window, in the player's column.
    const CellIndex inside = player - 12 * kWorldWidth - 20;
    const CellIndex lastInside = player + 11 * kWorldWidth + 19;
    const CellIndex outside = player + 12 * kWorldWidth;

    for (CellIndex cell : {inside, lastInside, outside})
        SetCell(cell, 15, 0);
    // Item 330 waters every dry cell of the window, sets kind 38, shows itself and uses one of
    // two.
    Hold(330, 2);
    UseObjectAtCursor(s(), params_, fade_);
    EXPECT_EQ(Terrain(inside), 16);
    EXPECT_EQ(Terrain(lastInside), 16);
    EXPECT_EQ(Terrain(outside), 15);
    EXPECT_EQ(s().kind, 38);
    EXPECT_EQ(s().shownItem, 330);
    EXPECT_EQ(HeldCount(), 1);

    // Clearing: every object but the chest and the doors, with its drops at the cursor.
    SetCell(inside, 1, 1);  // drops item 9
    SetCell(inside + 1, 1, 12);
    SetCell(inside + 2, 1, 501);
    SetCell(lastInside, 1, 1);
    SetCell(outside, 1, 1);
    Hold(332, 1);
    // The two cleared object-1 cells each drop item 9, at the cursor's x rather than the player's.
    // Chest 12 and door 501 stay, and object 1 outside the window stays too.
    UseObjectAtCursor(s(), params_, fade_);
    EXPECT_EQ(Object(inside), 0);
    EXPECT_EQ(Object(inside + 1), 12);
    EXPECT_EQ(Object(inside + 2), 501);
    EXPECT_EQ(Object(lastInside), 0);
    EXPECT_EQ(Object(outside), 1);
    EXPECT_EQ(DroppedCount(s().drops, 9), 2);
    EXPECT_EQ(s().drops.xs[0], kCursorX);
    EXPECT_EQ(HeldItem(), 0);

    // Growing: every crop of the window takes one step at once.
    SetCell(inside, 16, 20);
    // Item 331 moves crop 20 on soil 16 to NextGrowthStage(20), and the next check makes sure that
    // stage differs from 20.
    Hold(331, 1);
    UseObjectAtCursor(s(), params_, fade_);
    EXPECT_EQ(Object(inside), NextGrowthStage(20));
    EXPECT_NE(Object(inside), 20);
}

TEST_F(PlayerActionsTest, TheWindowNearTheWorldsCornerStartsAtCellZero) {
    // A player at pixel (40, 40) is near cell zero, where a centred window would start at negative
    // rows and columns. Instead it starts at row 0, column 0 and keeps its 24 × 40 size: columns
    // 0–39 and rows 0–23 are watered, while column 40 and row 24 are not.
    s().playerX = 40;
    s().playerY = 40;
    SetCell(0, 15, 0);
    SetCell(39, 15, 0);
    SetCell(40, 15, 0);
    SetCell(23 * kWorldWidth, 15, 0);
    SetCell(24 * kWorldWidth, 15, 0);
    Hold(330, 1);
    UseObjectAtCursor(s(), params_, fade_);
    EXPECT_EQ(Terrain(0), 16);
    EXPECT_EQ(Terrain(39), 16);
    EXPECT_EQ(Terrain(40), 15);
    EXPECT_EQ(Terrain(23 * kWorldWidth), 16);
    EXPECT_EQ(Terrain(24 * kWorldWidth), 15);

    // At the world's last row the window's cells past the grid are left out.
    s().playerX = 96'000 - 10;
    // With the player in the last row and column, the window's lower-right part lies past the
    // grid, yet the grid's last cell is still watered.
    s().playerY = 96'000 - 10;
    SetCell(kWorldCells - 1, 15, 0);
    Hold(330, 1);
    UseObjectAtCursor(s(), params_, fade_);
    EXPECT_EQ(Terrain(kWorldCells - 1), 16);
}

TEST_F(PlayerActionsTest, TheWayHomeLeadsToTheSpawnPointOrBelowTheArrivalCell) {
    // With ints[1] at its default, item 333 moves both player and camera to the spawn point and
    // uses one of the two held.
    s().spawnX = 48'000;
    s().spawnY = 48'100;
    Hold(333, 2);
    UseObjectAtCursor(s(), params_, fade_);
    EXPECT_EQ(s().playerX, 48'000);
    EXPECT_EQ(s().playerY, 48'100);
    EXPECT_EQ(s().cameraX, 48'000);
    EXPECT_EQ(s().cameraY, 48'100);
    EXPECT_EQ(HeldCount(), 1);

    params_.ints[1] = 3;                      // in sub-map 3
    s().arrivalCell = 20 * kWorldWidth + 50;  // row 20, column 50
    UseObjectAtCursor(s(), params_, fade_);
    // In a sub-map the player goes to the cell below the arrival cell, centred across it: x = 50 ×
    // 32 + 16 = 1616, y = 21 × 32 = 672. The last item clears the slot.
    EXPECT_EQ(s().playerX, 50 * 32 + 16);
    EXPECT_EQ(s().playerY, 21 * 32);
    EXPECT_EQ(HeldItem(), 0);
}

// ---- Objects at the cursor ----

TEST_F(PlayerActionsTest, ContainersOpenTheirWindowsForTheirCell) {
    struct Case {
        int object;
        int window;
    };
    const Case cases[] = {
        {7, kWindowWorkbench},  {8, kWindowFurnace},   {14, kWindowFurnace},
        {12, kWindowStorage},   {504, kWindowStorage}, {33, kWindowSelling},
        {34, kWindowRecordBox}, {35, kWindowShop},     {156, kWindowDisplayStand}};
    for (const Case& c : cases) {
        // Each case resets the window first, so a window left open by the previous case can't pass
        // the checks.
        s().inventory.windowKind = kWindowNone;
        s().inventory.windowKey = 0;
        SetCell(kCell, 1, c.object);
        UseObjectAtCursor(s(), params_, fade_);
        EXPECT_EQ(s().inventory.windowKind, c.window) << c.object;
        // The window key is the cell index, tying each container's window to its own cell.
        EXPECT_EQ(s().inventory.windowKey, kCell) << c.object;
    }

    s().inventory.windowKind = kWindowNone;
    // Object 140 opens the recipe window keyed by the recipe level instead of a cell.
    s().save.progress.recipeLevel = 52;
    SetCell(kCell, 1, 140);
    UseObjectAtCursor(s(), params_, fade_);
    EXPECT_EQ(s().inventory.windowKind, kWindowRecipes);
    EXPECT_EQ(s().inventory.windowKey, 52) << "the recipe window opens at the recipe level";

    s().inventory.windowKind = kWindowNone;
    // Object 176 opens statistics and copies kills (3) into the first tally counter's upper field.
    s().save.progress.kills = 3;
    SetCell(kCell, 1, 176);
    UseObjectAtCursor(s(), params_, fade_);
    EXPECT_EQ(s().inventory.windowKind, kWindowStatistics);
    EXPECT_EQ(s().inventory.tally.counters[0].upper, 3);
}

TEST_F(PlayerActionsTest, SwitchesLocksAndTheLootBagShop) {
    struct Case {
        const char* name;
        int object;
        int item;
        int objectAfter;
        int countAfter;
    };
    // Empty-handed uses toggle 53 with 54 and 133 with 134. Doors 506 and 507 open (object 0) only
    // with their own key, 597 and 596 respectively, using one of the two held.
    const Case cases[] = {
        {"lever on", 53, 0, 54, 0},
        {"lever off", 54, 0, 53, 0},
        {"light on", 133, 0, 134, 0},
        {"light off", 134, 0, 133, 0},
        {"door 506 with its key", 506, 597, 0, 1},
        {"door 506 with the other key", 506, 596, 506, 2},
        {"door 507 with its key", 507, 596, 0, 1},
    };
    for (const Case& c : cases) {
        SetCell(kCell, 1, c.object);
        // Switch cases hold nothing; key cases hold two keys.
        Hold(c.item, c.item ? 2 : 0);
        UseObjectAtCursor(s(), params_, fade_);
        EXPECT_EQ(Object(), c.objectAfter) << c.name;
        EXPECT_EQ(HeldCount(), c.countAfter) << c.name;
    }

    SetCell(kCell, 1, 93);
    s().inventory.money.value = 150;
    // Object 93 sells item 140 for 100, so money goes from 150 to 50 and one 140 is dropped. With
    // only 50 left the second purchase is refused and nothing more drops.
    UseObjectAtCursor(s(), params_, fade_);
    EXPECT_EQ(s().inventory.money.value, 50);
    EXPECT_EQ(DroppedCount(s().drops, 140), 1);
    UseObjectAtCursor(s(), params_, fade_);
    EXPECT_EQ(s().inventory.money.value, 50) << "too little money";
    EXPECT_EQ(DroppedCount(s().drops, 140), 1);
}

TEST_F(PlayerActionsTest, TheBedMovesTheSpawnPointAndEndsTheNight) {
    SetCell(kCell, 1, 56);
    s().world.clock.dayFlag = 1;
    s().world.clock.timeOfDay = 300;
    // Object 56 moves the spawn point to the player even by day, but with dayFlag 1 the clock
    // stays at 300.
    UseObjectAtCursor(s(), params_, fade_);
    EXPECT_EQ(s().spawnX, s().playerX);
    EXPECT_EQ(s().spawnY, s().playerY);
    EXPECT_EQ(s().world.clock.timeOfDay, 300) << "no sleep by day";

    s().world.clock.dayFlag = 0;
    s().inventory.money.value = 1'000'000;
    s().save.progress.endingSeen = 1;
    // At night the clock jumps to 600. With the ending already seen, no window opens.
    UseObjectAtCursor(s(), params_, fade_);
    EXPECT_EQ(s().world.clock.timeOfDay, 600);
    EXPECT_EQ(s().inventory.windowKind, kWindowNone) << "the ending was seen";

    s().save.progress.endingSeen = 0;
    // The same night use with the ending unseen opens the ending slides.
    UseObjectAtCursor(s(), params_, fade_);
    EXPECT_EQ(s().inventory.windowKind, kWindowEndingSlides);
}

TEST_F(PlayerActionsTest, ABedInASubMapLeavesTheOverworldSpawnPoint) {
    // The player stands at sub-map coordinates; a respawn in the overworld must not go there.
    params_.ints[1] = 3;
    s().spawnX = 48'000;
    s().spawnY = 48'016;
    SetCell(kCell, 1, 55);
    s().world.clock.dayFlag = 0;
    s().world.clock.timeOfDay = 300;
    UseObjectAtCursor(s(), params_, fade_);
    // The spawn point keeps its overworld values although the bed was used in sub-map 3.
    EXPECT_EQ(s().spawnX, 48'000);
    EXPECT_EQ(s().spawnY, 48'016);
    EXPECT_EQ(s().world.clock.timeOfDay, 600) << "the night's sleep still ends the night";
    EXPECT_EQ(s().save.progress.timeOfDay, 600) << "and the overworld's, whose time it keeps";
}

TEST_F(PlayerActionsTest, TheRecipeBookAndTheEndingKey) {
    Hold(141, 2);
    s().save.progress.recipeLevel = 99'996;
    // 99,996 + 3 = 99,999, using one of the two books. At 99,999 a second use leaves the level
    // there.
    UseObjectAtCursor(s(), params_, fade_);
    EXPECT_EQ(s().save.progress.recipeLevel, 99'999);
    EXPECT_EQ(HeldCount(), 1);
    UseObjectAtCursor(s(), params_, fade_);
    EXPECT_EQ(s().save.progress.recipeLevel, 99'999);

    Hold(105, 1);
    // With ints[1] still 0 nothing happens. Sub-map 11 starts the event with countdown 110 and
    // does not consume the key.
    UseObjectAtCursor(s(), params_, fade_);
    EXPECT_EQ(s().endingEvent, 0) << "only in the ending's sub-map";
    params_.ints[1] = 11;
    UseObjectAtCursor(s(), params_, fade_);
    EXPECT_EQ(s().endingEvent, 1);
    EXPECT_EQ(s().endingCountdown, 110);
    EXPECT_EQ(HeldItem(), 105) << "the key stays";
}

// ---- Levers and fishing ----

TEST_F(PlayerActionsTest, TheRodCastsOnWaterAndCatchesABitingFish) {
    struct Case {
        const char* name;
        int kind;
        int terrain;
        int float_;
        int kindAfter;
        bool caught;
    };
    // Casting on water from kinds 0, 1, 2 and 3 gives kinds 26, 27, 28 and 29, while on terrain 1
    // the rod does nothing. From kinds 32 and 33 with the listed frames it reels in: kinds 36 and
    // 37, one item 233 dropped and one rod use.
    const Case cases[] = {
        {"cast facing down", 0, 14, 0, 26, false},   {"cast facing left", 1, 14, 22, 27, false},
        {"cast facing up", 3, 14, 0, 29, false},     {"cast facing right", 2, 14, 0, 28, false},
        {"not on water", 0, 1, 0, 0, false},         {"a bite, facing right", 32, 14, 23, 36, true},
        {"a bite, facing up", 33, 14, 25, 37, true},
    };
    for (const Case& c : cases) {
        // Drops are cleared so that each case counts only its own catch.
        s().drops.ClearDrops();
        SetCell(kCell, c.terrain, 0);
        Hold(kFishingRod, 2);
        s().kind = c.kind;
        s().sprites[kSpriteCursor].frame.value = c.float_;
        LeverOrFishing(s());
        EXPECT_EQ(s().kind, c.kindAfter) << c.name;
        EXPECT_EQ(DroppedCount(s().drops, 233), c.caught ? 1 : 0) << c.name;
        EXPECT_EQ(HeldCount(), c.caught ? 1 : 2) << c.name;
    }

    // With an empty hand on object 53, LeverOrFishing toggles the lever both ways.
    Hold(0, 0);
    SetCell(kCell, 1, 53);
    LeverOrFishing(s());
    EXPECT_EQ(Object(), 54);
    LeverOrFishing(s());
    EXPECT_EQ(Object(), 53);
}

// ---- Mining ----

TEST_F(PlayerActionsTest, MiningGroundCracksThenLeavesAHole) {
    // Terrain 2's property item is 37: hardness 25, material 1; by hand 10 a frame.
    ItemRow(37, 25, 1);
    SetCell(kCell, 2, 0);
    BoundedValue& crack = s().sprites[kSpriteCursor].frame;
    // Progress before each frame 0, 10, 20, 30: frames unchanged (0), > 25 / 3 -> 2,
    // > 25 x 2 / 3 -> 4, then the break.
    const int frames[] = {0, 2, 4, 0};
    // Before each call progress is 0, 10, 20 and 30. Compared with thirds of hardness 25: 0 gives
    // frame 0, 10 > 8.33 gives 2, 20 > 16.67 gives 4, and 30 > 25 breaks the tile and resets the
    // frame to 0.
    for (int frame : frames) {
        MineTile(s());
        EXPECT_EQ(crack.value, frame);
    }
    // Terrain 2 keeps its ground but takes hole object 28, and one item 1 is dropped.
    EXPECT_EQ(Object(), 28);
    EXPECT_EQ(Terrain(), 2);
    EXPECT_EQ(DroppedCount(s().drops, 1), 1);
    EXPECT_EQ(s().miningProgress, 10) << "the break starts the next round";
    EXPECT_EQ(s().miningTarget, kCell);
}

TEST_F(PlayerActionsTest, MiningBreaksByTileKind) {
    struct Case {
        const char* name;
        int terrain;
        int object;
        int terrainAfter;
        int objectAfter;
        int drop;
    };
    // Every property item has hardness 0: the second frame breaks the tile.
    const Case cases[] = {
        {"stone ground becomes dug stone", 7, 0, 39, 0, 6},
        {"plain ground leaves a hole", 4, 0, 4, 28, 2},
        {"a hole is dug into a filled one", 4, 28, 4, 9, 2},
        {"an object goes", 1, 1, 1, 0, 9},
    };
    // miningTarget is reset to 0 so the first call treats kCell as a new target. With hardness 0
    // the first frame raises progress to 10, and the second breaks because 10 > 0. Terrain 7
    // becomes 39, ground 4 takes hole 28, 28 becomes 9, and object 1 is removed, each with its
    // drop.
    for (const Case& c : cases) {
        s().drops.ClearDrops();
        s().miningTarget = 0;
        SetCell(kCell, c.terrain, c.object);
        MineTile(s());
        MineTile(s());
        EXPECT_EQ(Terrain(), c.terrainAfter) << c.name;
        EXPECT_EQ(Object(), c.objectAfter) << c.name;
        EXPECT_EQ(DroppedCount(s().drops, c.drop), 1) << c.name;
    }
}

TEST_F(PlayerActionsTest, MiningEitherHalfOfABedRemovesBoth) {
    // Half 0 mines the top 55 at kCell; half 1 puts 55 above, so kCell is the lower 56. Either way
    // both halves go.
    for (int half : {0, 1}) {
        SetCell(kCell, 1, 0);
        SetCell(Cell(1, 0), 1, 0);
        SetCell(Cell(-1, 0), 1, 0);
        const CellIndex top = half == 0 ? kCell : Cell(-1, 0);
        SetCell(top, 1, 55);
        SetCell(top + kWorldWidth, 1, 56);
        s().miningTarget = 0;
        MineTile(s());
        MineTile(s());
        EXPECT_EQ(Object(top), 0) << half;
        EXPECT_EQ(Object(top + kWorldWidth), 0) << half;
    }
    // A lone half leaves the object next to it alone.
    SetCell(kCell, 1, 56);
    // A lone 56 under chest 12: mining removes only the 56, and the chest above stays.
    SetCell(Cell(-1, 0), 1, 12);
    s().miningTarget = 0;
    MineTile(s());
    MineTile(s());
    EXPECT_EQ(Object(), 0);
    EXPECT_EQ(Object(Cell(-1, 0)), 12);
}

TEST_F(PlayerActionsTest, MiningStopsOnDoorsWaterAndWithBlockedTools) {
    struct Case {
        const char* name;
        int terrain;
        int object;
        int item;
    };
    const Case cases[] = {
        {"a warp door", 1, 501, 0}, {"a return door", 1, 502, 0}, {"a filled hole", 1, 9, 0},
        {"door 506", 1, 506, 0},    {"water", 14, 0, 0},          {"item 40 held", 1, 0, 40},
        {"item 44 held", 1, 0, 44},
    };
    for (const Case& c : cases) {
        // Each case starts with progress 500 on kCell. Objects 501, 502, 9 and 506, water 14, and
        // held items 40 and 44 all refuse, leaving progress, object and terrain as they were.
        SetCell(kCell, c.terrain, c.object);
        Hold(c.item, c.item ? 5 : 0);
        s().miningTarget = kCell;
        s().miningProgress = 500;
        MineTile(s());
        EXPECT_EQ(s().miningProgress, 500) << c.name;
        EXPECT_EQ(Object(), c.object) << c.name;
        EXPECT_EQ(Terrain(), c.terrain) << c.name;
    }
}

TEST_F(PlayerActionsTest, ToolsMineFasterAndWearOutPerBrokenTile) {
    // Ground 1 (item 1): hardness 100, material 1; tool 51 is tier 1 on material 1: 100.
    ItemRow(1, 100, 1);
    SetCell(kCell, 1, 0);
    // A single tool. Progress goes 0 to 100; 100 is not above hardness 100, so it goes to 200;
    // then 200 breaks the tile. The last tool use empties the slot, and the next round starts at
    // 10 by hand.
    Hold(51, 1);
    MineTile(s());
    EXPECT_EQ(s().miningProgress, 100);
    MineTile(s());
    EXPECT_EQ(s().miningProgress, 200);
    MineTile(s());
    EXPECT_EQ(Object(), 28);
    EXPECT_EQ(HeldItem(), 0) << "its last use";
    EXPECT_EQ(s().miningProgress, 10) << "by hand from here";

    // Another cell starts from nothing.
    s().cursorX.value += kCellPixels;
    // A new target resets progress, so one frame by hand gives 0 + 10.
    SetCell(Cell(0, 1), 1, 0);
    MineTile(s());
    EXPECT_EQ(s().miningTarget, Cell(0, 1));
    EXPECT_EQ(s().miningProgress, 10);
}

TEST_F(PlayerActionsTest, ACursorOutsideTheWorldChangesNothing) {
    s().cursorY.value = 96'000 + 5;  // row 3000
    Hold(2, 5);
    UseHotbarItem(s(), params_);
    MineTile(s());
    UseObjectAtCursor(s(), params_, fade_);
    LeverOrFishing(s());
    // No item is used and no progress is made, since each action checks the cursor against the
    // grid first.
    EXPECT_EQ(HeldCount(), 5);
    EXPECT_EQ(s().miningProgress, 0);

    // A world without layers (between visits) is left alone too.
    s().cursorY.value = kCursorY;
    // ReleaseLayers empties both layers; TearDown allocates fresh ones before handing them back to
    // gLayers.
    s().world.ReleaseLayers();
    UseHotbarItem(s(), params_);
    MineTile(s());
    EXPECT_EQ(HeldCount(), 5);
}

// ---- Hitting ----

class PlayerHitsTest : public PlayerActionsTest {
protected:
    void SetUp() override {
        PlayerActionsTest::SetUp();
        // Creature type t: hit box (0, 0) 32 x 32, 10 + t hit points; one-cell animations.
        std::string types = "i,14\r\n";
        for (int t = 0; t < kCreatureTypeCount; ++t)
            types += "i," + std::to_string(t) + "," + std::to_string(10 + t) +
                     ",0,0,32,32,4,8,24,16\r\n";
        std::string animations = "i,86\r\ni,0,1,0\r\ni,1,1,48,48,0,0,0,0,0,0,0\r\ns,none.png\r\n";
        for (int i = 1; i < kCreatureStateCount; ++i)
            animations += "i,0,1,0\r\n";
        std::ofstream("anims.txt", std::ios::binary) << animations;
        std::ofstream("types.txt", std::ios::binary) << types;
        std::ofstream("assets.txt", std::ios::binary) << "s,anims.txt\r\ns,types.txt\r\n";
        TableReader assets("assets.txt");
        // LoadCreatures reads both files through the list in assets.txt, and the fixture asserts
        // that it returns false.
        ASSERT_FALSE(s().creatures.LoadCreatures(assets));
    }

    // A live creature of `type` whose hit box holds the cursor point.
    void PlaceCreature(int type) {
        // Placing the creature 10 pixels up and left of the cursor, with its hit box at (0, 0) and
        // 32 × 32 in size, puts the cursor at (10, 10) inside the box.
        const int x = kCursorX - 10;
        const int y = kCursorY - 10;
        // Overwrites only record 0, with 10 + type hit points to match the type table.
        s().creatures.Records()[0] = CreatureRecord{type, x, y, 1, 10 + type, 0, x, y, 0};
    }
    // One hit of a tool kills a creature of `type`; its loot falls into an empty pool, in
    // the order it is dropped.
    std::vector<int> LootOf(int type) {
        s().drops.ClearDrops();
        PlaceCreature(type);
        // Fifty uses of tool 52, so the tool outlasts any kill.
        Hold(52, 50);
        MineOrHit(s(), true);
        std::vector<int> loot;
        // Reads slots from 0 up to the first free one, which relies on drops filling an empty pool
        // in order.
        for (int slot = 0; slot < kDropSlots && s().drops.states[slot] != kDropFree; ++slot)
            loot.push_back(s().drops.itemIds[slot]);
        return loot;
    }
};

TEST_F(PlayerHitsTest, KillsCountAndLeaveTheTypesLoot) {
    struct Case {
        int type;
        std::vector<int> loot;
    };
    const Case cases[] = {
        {2, {87, 240}},
        {3, {230, 238, 240}},
        {5, {240, 228}},
        {0, {}},
    };
    // Each case clears drops and presets kills to 4. A kill sets record 0's state to 0, raises
    // kills to 5, drops exactly the listed items and wears the tool from 2 to 1; type 0 drops
    // nothing.
    for (const Case& c : cases) {
        s().drops.ClearDrops();
        s().save.progress.kills = 4;
        PlaceCreature(c.type);
        Hold(52, 2);  // a tool
        MineOrHit(s(), true);
        EXPECT_EQ(s().creatures.Records()[0].state, 0) << c.type;
        EXPECT_EQ(s().save.progress.kills, 5) << c.type;
        for (int item : c.loot)
            EXPECT_EQ(DroppedCount(s().drops, item), 1) << c.type << " " << item;
        // Counting every used slot catches extra drops that the per-item checks would miss.
        int dropped = 0;
        for (int slot = 0; slot < kDropSlots; ++slot)
            dropped += s().drops.states[slot] != kDropFree;
        EXPECT_EQ(dropped, static_cast<int>(c.loot.size())) << c.type;
        EXPECT_EQ(HeldCount(), 1) << "the tool wears";
    }
}

// A type 4 leaves two to five wool, then item 240; a type 11 four to ten of item 82, then at
// most items 94 and 95. Over many kills every count of a range comes, and no other.
TEST_F(PlayerHitsTest, RepeatedLootTakesEveryCountOfItsRangeThenWhatFollows) {
    // For each of 3000 seeds the loot splits into a leading run of the repeated item and a tail.
    // counts collects the run lengths and must equal least..most exactly, while wrongAfter counts
    // tails outside the allowed set.
    constexpr std::uint32_t kKills = 3000;
    struct Case {
        int type;
        int repeated;
        int least, most;
        std::set<std::vector<int>> after;  // what may follow the repeated item
    };
    const Case cases[] = {
        {4, 690, 2, 5, {{240}}},
        {11, 82, 4, 10, {{}, {94}, {95}, {94, 95}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::set<int> counts;
        int wrongAfter = 0;
        for (std::uint32_t seed = 1; seed <= kKills; ++seed) {
            SeedRandom(seed);
            const std::vector<int> loot = LootOf(c.type);
            // For example, loot {690, 690, 690, 240} gives a run of 3 and a tail of {240}.
            const auto end = std::find_if(loot.begin(), loot.end(),
                                          [&](int item) { return item != c.repeated; });
            counts.insert(static_cast<int>(end - loot.begin()));
            wrongAfter += !c.after.contains(std::vector<int>(end, loot.end()));
        }
        std::set<int> range;
        for (int n = c.least; n <= c.most; ++n)
            range.insert(n);
        EXPECT_EQ(counts, range);
        EXPECT_EQ(wrongAfter, 0);
    }
}

// Item 94 comes with a chance of 1 in 101: when its RandomInRange (100) draws 0. The seeds
// were chosen for where that draw lands: with the first just past the chance (a chance of 1
// in 100 would give the item), with the second just within it (1 in 102 would not).
TEST_F(PlayerHitsTest, Item94ComesWithAChanceOfOneIn101) {
    const std::pair<std::uint32_t, int> cases[] = {{1972, 0}, {17471, 1}};
    for (const auto& [seed, count] : cases) {
        SeedRandom(seed);
        const std::vector<int> loot = LootOf(11);
        EXPECT_EQ(std::count(loot.begin(), loot.end(), 94), count) << seed;
    }
}

TEST_F(PlayerHitsTest, TheSwingShowsItsKindAndAMissMines) {
    struct Case {
        int kind;
        int kindAfter;
        int effect;
    };
    // Kinds 0 and 8 swing to kind 11 with effect 5, kind 9 to 12 with effect 6, kind 10 to 13 with
    // effect 7, and kind 3 to 14 with effect 8. Kind 5 stays 5, yet effect 5 is still added.
    const Case cases[] = {{0, 11, 5}, {8, 11, 5}, {9, 12, 6}, {10, 13, 7}, {3, 14, 8}, {5, 5, 5}};
    s().world.terrain[kCell] = 1;
    for (const Case& c : cases) {
        // Clearing the effects puts the swing's effect in record 0.
        s().effects = EffectList{};
        s().kind = c.kind;
        s().miningProgress = 0;
        s().miningTarget = kCell;
        MineOrHit(s(), false);
        EXPECT_EQ(s().kind, c.kindAfter) << c.kind;
        EXPECT_EQ(s().effects.records[0].id, c.effect) << c.kind;
        // Without a creature hit, the swing falls through to one frame of mining by hand on
        // terrain 1: 0 + 10.
        EXPECT_EQ(s().miningProgress, 10) << "no creature: one frame of mining";
    }
}

TEST_F(PlayerHitsTest, SpecialToolsActOnlyAsTheirRulesSay) {
    // Shears on a type 4: two to five wool, one use.
    PlaceCreature(4);
    Hold(104, 3);
    MineOrHit(s(), false);
    EXPECT_GE(DroppedCount(s().drops, 690), 2);
    EXPECT_LE(DroppedCount(s().drops, 690), 5);
    EXPECT_EQ(HeldCount(), 2);

    // The pail on a type 3 becomes item 237, but only on the press.
    PlaceCreature(3);
    Hold(236, 1);
    MineOrHit(s(), false);
    EXPECT_EQ(HeldItem(), 236);
    MineOrHit(s(), true);
    EXPECT_EQ(HeldItem(), 237);

    // The lead on an animal: used up on the press.
    PlaceCreature(2);
    Hold(219, 2);
    MineOrHit(s(), false);
    EXPECT_EQ(HeldCount(), 2);
    PlaceCreature(2);
    MineOrHit(s(), true);
    EXPECT_EQ(HeldCount(), 1);
}

}  // namespace
