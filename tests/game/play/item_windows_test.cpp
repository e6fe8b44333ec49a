// The item windows driven frame by frame through an input manager reading a fake pad: one
// frame presses the given buttons (pad bits), the window takes its input, and the buttons
// are let go again before the next press.
#include "game/play/item_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "game/framework/input_manager.h"
#include "game/framework/save_data.h"
#include "game/play/drops.h"
#include "game/play/inventory.h"
#include "game/play/play_state.h"
#include "tests/engine/sound/sound_fixture.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fake_pad.h"

namespace {

// Pad bits of the default action masks.
constexpr unsigned kCross = 32;    // action 0
constexpr unsigned kCircle = 16;   // action 1
constexpr unsigned kSquare = 64;   // action 2
constexpr unsigned kL1 = 1024;     // action 4
constexpr unsigned kR1 = 2048;     // action 6
constexpr unsigned kStart = 8192;  // action 9
// The direction bits carry no action of their own; cases OR them together, e.g. kDown | kRight is
// 5, to press two directions in the same frame.
constexpr unsigned kDown = 1;
constexpr unsigned kLeft = 2;
constexpr unsigned kRight = 4;
constexpr unsigned kUp = 8;

// Items: 5 and 6 are plain goods (stack limit 20), 7 smelts into 9 in 10 units, 8 burns
// for 50 units, 80 is a special item. Buy prices: 5 -> 10, 6 -> 7. Sell prices: 5 -> 3,
// 80 -> 100.
constexpr int kItemCount = 100;
constexpr int kGoodsA = 5;
constexpr int kGoodsB = 6;
constexpr int kOre = 7;
constexpr int kFuel = 8;
constexpr int kIngot = 9;
constexpr int kSpecial = 80;
// SetUp gives every id this stack limit, so the stacks of item 4 that FillInventory puts in each
// slot are full and take nothing more.
constexpr int kLimit = 20;

// Each test gets a fresh InventoryData and an input manager built on ReadTestPad. The helpers
// below set gTestPadBits, call UpdateInput and then UpdateInventoryWindow, so every press is one
// whole frame of the window.
class ItemWindowsTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
        gSystemState.run.window.active = 1;  // no window here: never wait for activation
        // A fixed seed makes any random draw taken by the window code repeat from run to run.
        SeedRandom(99);
        // No button is down before the first frame, whatever an earlier test left in the global
        // pad bits.
        gTestPadBits = 0;
        // Every id starts at limit 20 and price 0; only the buy and sell prices named in the item
        // comment above are then set.
        std::vector<int> limits(kItemCount, kLimit), buy(kItemCount, 0), sell(kItemCount, 0);
        const std::vector<int> zeros(kItemCount, 0);
        buy[kGoodsA] = 10;
        buy[kGoodsB] = 7;
        sell[kGoodsA] = 3;
        sell[kSpecial] = 100;
        const int* z = zeros.data();
        inventory.SetItemProperties(limits.data(), buy.data(), sell.data(), z, z, kItemCount, z, z,
                                    z, z, z);
        // Smelt tables indexed by item id: only ore 7 smelts (into 9, over 10 units) and only fuel
        // 8 burns (50 units); every other entry stays 0.
        std::vector<int> results(kItemCount, 0), times(kItemCount, 0), burns(kItemCount, 0);
        results[kOre] = kIngot;
        times[kOre] = 10;
        burns[kFuel] = 50;
        inventory.furnaces.SetSmeltTables(results.data(), times.data(), burns.data(), kItemCount);
    }
    void TearDown() override {
        // Cleared again so no press outlives the test in the global pad state.
        gTestPadBits = 0;
        EngineFixture::TearDown();
    }

    // One frame with `bits` down, then the buttons let go (read, but no window frame).
    void Tap(unsigned bits) {
        // The release frame makes the next Tap read as a fresh press; two Holds in a row count as
        // a held button, which only moves on its repeats.
        Hold(bits);
        Release();
    }
    // One frame with `bits` down, kept down.
    void Hold(unsigned bits) {
        gTestPadBits = bits;
        // UpdateInput must take the new bits before the window reads them; a true result fails the
        // test at once.
        ASSERT_FALSE(input.UpdateInput());
        UpdateInventoryWindow(inventory, input);
    }
    void Release() {
        gTestPadBits = 0;
        ASSERT_FALSE(input.UpdateInput());
    }
    void Put(int slot, int id, int count) {
        inventory.inventoryIds[slot] = id;
        inventory.inventoryCounts[slot] = count;
    }
    // Every inventory slot holds one full stack of item 4, except those given afterwards.
    void FillInventory() {
        for (int s = 0; s < kInventorySlotCount; ++s)
            Put(s, 4, kLimit);
    }
    int Count(int slot) const { return inventory.inventoryCounts[slot]; }
    int Id(int slot) const { return inventory.inventoryIds[slot]; }

    // Declared before input, so it is built first; tests reach every table, cursor and flag of it
    // directly.
    InventoryData inventory;
    InputManager input{ReadTestPad};
};

// Each open writes the kind and key and sets both grids' sizes from the kind. The checks show a
// cursor kept exactly when its grid keeps the 13 x 7 or 5 x 4 size set before, and reset to 0
// otherwise.
TEST_F(ItemWindowsTest, OpeningSetsTheGridsOfEachKind) {
    struct Case {
        int kind;
        int columns, rows, secondColumns, secondRows;
    };
    // Kinds without grids leave the grids of the window before (13 x 7 and 5 x 4 here).
    const Case cases[] = {
        {kWindowHandCrafting, 12, 5, 2, 2}, {kWindowWorkbench, 12, 5, 3, 3},
        {kWindowStorage, 12, 10, 5, 4},     {kWindowFurnace, 12, 5, 5, 4},
        {kWindowSelling, 12, 6, 5, 4},      {kWindowShop, 12, 6, 5, 4},
        {kWindowRecordBox, 12, 5, 7, 1},    {kWindowDisplayStand, 12, 5, 5, 4},
        {kWindowRecipes, 24, 9, 5, 4},      {kWindowDeath, 13, 7, 5, 4},
        {kWindowPause, 13, 7, 5, 4},        {kWindowStatistics, 13, 7, 5, 4},
        {kWindowPicturePages, 13, 7, 5, 4},
    };
    for (const Case& c : cases) {
        // The same starting grids and cursors are restored before every kind, so each case
        // measures one open alone.
        inventory.gridCursor = 30;
        inventory.gridColumns = 13;
        inventory.gridRows = 7;
        inventory.secondGridCursor = 3;
        inventory.secondGridColumns = 5;
        inventory.secondGridRows = 4;
        inventory.inSecondGrid = 1;
        OpenInventoryWindow(inventory, c.kind, 4321);
        EXPECT_EQ(inventory.windowKind, c.kind);
        EXPECT_EQ(inventory.windowKey, 4321);
        EXPECT_EQ(inventory.gridColumns, c.columns) << c.kind;
        EXPECT_EQ(inventory.gridRows, c.rows) << c.kind;
        // Storage, for example, opens 12 x 10, so gridCursor 30 becomes 0, while its 5 x 4 second
        // grid leaves secondGridCursor at 3.
        EXPECT_EQ(inventory.gridCursor, c.columns == 13 ? 30 : 0) << c.kind;
        EXPECT_EQ(inventory.secondGridColumns, c.secondColumns) << c.kind;
        EXPECT_EQ(inventory.secondGridRows, c.secondRows) << c.kind;
        EXPECT_EQ(inventory.secondGridCursor, c.secondColumns == 5 ? 3 : 0) << c.kind;
        // The flag keeps its value: a crafting window opened after one closed with the
        // cursor in its grid starts in the grid, at cell 0.
        EXPECT_EQ(inventory.inSecondGrid, 1) << c.kind;
    }

    inventory.endingSlide = 3;
    // Opening the ending slides rewinds to slide 0 from whatever slide was left over.
    OpenInventoryWindow(inventory, kWindowEndingSlides, 0);
    EXPECT_EQ(inventory.endingSlide, 0);
}

TEST_F(ItemWindowsTest, TheRecipeWindowListsTheRecipesOfTheSelectedHotbarItem) {
    // Three entries: key 11 uses item 5, key 12 item 6, key 13 items 6 and 5.
    RecipeIndex& index = inventory.recipeIndex;
    // Entries are kIndexEntryWidth ints each; the lambda writes the key at 0, the ingredient at 1
    // + cell, its count 2 at 10 + cell, the result at 19 and its count 1 at 20.
    index.entries.assign(3 * kIndexEntryWidth, 0);
    auto entry = [&](int e, int key, int ingredient, int cell, int result) {
        index.entries[static_cast<std::size_t>(e * kIndexEntryWidth)] = key;
        index.entries[static_cast<std::size_t>(e * kIndexEntryWidth + 1 + cell)] = ingredient;
        index.entries[static_cast<std::size_t>(e * kIndexEntryWidth + 10 + cell)] = 2;
        index.entries[static_cast<std::size_t>(e * kIndexEntryWidth + 19)] = result;
        index.entries[static_cast<std::size_t>(e * kIndexEntryWidth + 20)] = 1;
    };
    entry(0, 11, kGoodsA, 0, 40);
    entry(1, 12, kGoodsB, 0, 41);
    entry(2, 13, kGoodsB, 0, 42);
    // Entry 2 also needs item 5, in cell 4, so key 13 uses both goods and matches either item as a
    // filter.
    index.entries[2 * kIndexEntryWidth + 1 + 4] = kGoodsA;
    index.entryCount = 3;
    index.recipeLevel = 3;

    inventory.hotbarSelection.SetBoundedValue(50);
    Put(50, kGoodsA, 1);
    // Hotbar slot 50 holds item 5, so the filter takes item 5 and keeps entries 0 and 2 as key and
    // result pairs, 11/40 and 13/42, with the third pair left 0.
    OpenInventoryWindow(inventory, kWindowRecipes, 0);
    EXPECT_EQ(index.filterItem, kGoodsA);
    EXPECT_EQ(index.filtered, (std::vector<int>{11, 40, 13, 42, 0, 0}));

    // The cursor's entry is previewed every frame; a cell past the list previews key 0,
    // which no entry has, so the preview stays.
    Tap(kRight);
    EXPECT_EQ(inventory.gridCursor, 1);
    // Cursor 1 names the second pair, key 13: its nine grid cells fill previewIds 0-8, so item 5
    // from cell 4 shows at 4, and the result 42 sits at 9.
    EXPECT_EQ(index.previewIds[9], 42);
    EXPECT_EQ(index.previewIds[4], kGoodsA);
    Tap(kRight);
    // Cursor 2 names the zero pair; no entry has key 0, so the preview of key 13 is still there.
    EXPECT_EQ(index.previewIds[9], 42);

    // An empty selected slot lists every entry below the recipe level.
    inventory.hotbarSelection.SetBoundedValue(51);
    // Level 2 keeps only the first two entries, so key 13 drops out even though no item filter
    // applies.
    index.recipeLevel = 2;
    OpenInventoryWindow(inventory, kWindowRecipes, 0);
    EXPECT_EQ(index.filtered, (std::vector<int>{11, 40, 12, 41, 0, 0}));
}

TEST_F(ItemWindowsTest, TheHotbarSelectionMovesAndWrapsWithoutAWindow) {
    // The selection starts at 48, the first hotbar slot; R1 steps it up to 49.
    Tap(kR1);
    EXPECT_EQ(inventory.hotbarSelection.value, 49);
    Tap(kL1);
    // L1 twice: 49 to 48, then below the first slot it wraps round to 59, the last.
    Tap(kL1);
    EXPECT_EQ(inventory.hotbarSelection.value, 59);
    Tap(kR1);
    // R1 from the last slot, 59, wraps back to 48.
    EXPECT_EQ(inventory.hotbarSelection.value, 48);
    // Held for 24 frames: the press, then a repeat each time the hold passes 10 frames
    // (the counter runs a frame behind: frames 13 and 24).
    for (int frame = 0; frame < 24; ++frame)
        Hold(kR1);
    Release();
    // From 48 the press gives 49, and the repeats at frames 13 and 24 give 51.
    EXPECT_EQ(inventory.hotbarSelection.value, 51);
    // With a window open the hotbar stays.
    OpenInventoryWindow(inventory, kWindowFurnace, 0);
    // With the furnace open the no-window block does not run, so R1 leaves the selection at 51.
    Tap(kR1);
    EXPECT_EQ(inventory.hotbarSelection.value, 51);
}

TEST_F(ItemWindowsTest, MainGridCursorWrapsRowsAndColumns) {
    struct Case {
        int kind;
        int from;
        unsigned bits;
        int to;
    };
    // Shop is 12 x 6: 0 down is 12, 0 up wraps to 60, 65 down to 5, 0 left to 11 and 23 right to
    // 12 in the same row. Opposite bits cancel, and down with right moves 17 to 30, one row and
    // one column. Storage 3 up is 9 x 12 + 3 = 111; recipes 0 up is 8 x 24 = 192.
    const Case cases[] = {
        {kWindowShop, 0, kDown, 12},
        {kWindowShop, 0, kUp, 60},      // 12 x 6: up from the top row wraps to row 5
        {kWindowShop, 65, kDown, 5},    // down from the last row wraps to row 0
        {kWindowShop, 0, kLeft, 11},    // the row stays
        {kWindowShop, 23, kRight, 12},  // the row stays
        {kWindowShop, 17, kDown | kUp, 17},
        {kWindowShop, 17, kLeft | kRight, 17},
        {kWindowShop, 17, kDown | kRight, 30},
        {kWindowStorage, 3, kUp, 111},   // 12 x 10
        {kWindowRecipes, 0, kLeft, 23},  // 24 x 9
        {kWindowRecipes, 0, kUp, 192},
    };
    for (const Case& c : cases) {
        // Opening each kind sets its grid size; the case then puts the cursor where it starts.
        OpenInventoryWindow(inventory, c.kind, 0);
        inventory.gridCursor = c.from;
        Tap(c.bits);
        EXPECT_EQ(inventory.gridCursor, c.to) << c.kind << " from " << c.from << " bits " << c.bits;
    }

    // Held for 22 frames: the press, then repeats past 9 held frames (frames 12 and 22).
    OpenInventoryWindow(inventory, kWindowFurnace, 0);
    // The furnace grid is 12 x 5, from cursor 0: the press gives 1 and the repeats at frames 12
    // and 22 give 3, so the main grid repeats a frame sooner than the hotbar.
    for (int frame = 0; frame < 22; ++frame)
        Hold(kRight);
    Release();
    EXPECT_EQ(inventory.gridCursor, 3);

    // A window given no grid (opened by other means than opening) does not move or divide by
    // zero.
    inventory.windowKind = kWindowStorage;
    // With zero rows, a downward move would wrap by a row count of 0; cursor 7 must stay where it
    // is instead.
    inventory.gridRows = 0;
    inventory.gridCursor = 7;
    Tap(kDown);
    EXPECT_EQ(inventory.gridCursor, 7);
}

TEST_F(ItemWindowsTest, SecondGridCursorPassesBetweenInventoryAndGrid) {
    struct Case {
        const char* name;
        int kind;
        int inGrid, cursor, cell;  // before
        unsigned bits;
        int inGridAfter, cursorAfter, cellAfter;
    };
    // Each case sets the flag, the inventory cursor and the grid cell, taps once and checks all
    // three. The open gives a 2 x 2 hand grid, a 3 x 3 workbench and a 7 x 1 record box. Entering
    // from the hotbar lands on cell 0, and entering upward from the top row lands on the bottom
    // row's first cell, 2 or 6. Leaving downward sets the inventory cursor to 0, leaving upward to
    // 48, and the grid cell is kept.
    const Case cases[] = {
        {"down from the hotbar into the grid's first cell", kWindowHandCrafting, 0, 50, 3, kDown, 1,
         50, 0},
        {"up from the top row into the 2 x 2 bottom row", kWindowHandCrafting, 0, 5, 0, kUp, 1, 5,
         2},
        {"up from the top row into the 3 x 3 bottom row", kWindowWorkbench, 0, 5, 0, kUp, 1, 5, 6},
        {"up from the top row into the record box", kWindowRecordBox, 0, 5, 4, kUp, 1, 5, 0},
        {"down within the bag", kWindowWorkbench, 0, 20, 0, kDown, 0, 32, 0},
        {"up within the bag", kWindowWorkbench, 0, 20, 0, kUp, 0, 8, 0},
        {"right wraps within the inventory row", kWindowHandCrafting, 0, 11, 0, kRight, 0, 0, 0},
        {"left wraps within the inventory row", kWindowHandCrafting, 0, 12, 0, kLeft, 0, 23, 0},
        {"down out of the grid's bottom row to cell 0", kWindowWorkbench, 1, 30, 7, kDown, 0, 0, 7},
        {"up out of the grid's top row to cell 48", kWindowWorkbench, 1, 30, 1, kUp, 0, 48, 1},
        {"down within the grid", kWindowWorkbench, 1, 30, 1, kDown, 1, 30, 4},
        {"up within the grid", kWindowHandCrafting, 1, 30, 3, kUp, 1, 30, 1},
        {"right wraps within the grid row", kWindowWorkbench, 1, 30, 5, kRight, 1, 30, 3},
        {"left wraps within the 2 x 2 row", kWindowHandCrafting, 1, 30, 2, kLeft, 1, 30, 3},
        {"right wraps within the record box", kWindowRecordBox, 1, 30, 6, kRight, 1, 30, 0},
        {"the record box's one row leaves downward", kWindowRecordBox, 1, 30, 3, kDown, 0, 0, 3},
        {"the record box's one row leaves upward", kWindowRecordBox, 1, 30, 3, kUp, 0, 48, 3},
        {"right, then down into the grid", kWindowHandCrafting, 0, 50, 0, kRight | kDown, 1, 51, 0},
        {"down into the grid, then up out of it", kWindowHandCrafting, 0, 50, 0, kDown | kUp, 0, 48,
         0},
    };
    for (const Case& c : cases) {
        OpenInventoryWindow(inventory, c.kind, 0);
        inventory.inSecondGrid = static_cast<std::uint8_t>(c.inGrid);
        inventory.gridCursor = c.cursor;
        inventory.secondGridCursor = c.cell;
        // While the grid has focus the inventory cursor stays put (30 or 50 in every in-grid
        // case); only leaving the grid sets it.
        Tap(c.bits);
        EXPECT_EQ(inventory.inSecondGrid, c.inGridAfter) << c.name;
        EXPECT_EQ(inventory.gridCursor, c.cursorAfter) << c.name;
        EXPECT_EQ(inventory.secondGridCursor, c.cellAfter) << c.name;
    }

    // Held for 22 frames, the workbench repeats; the record box moves on presses only.
    for (int kind : {kWindowWorkbench, kWindowRecordBox}) {
        OpenInventoryWindow(inventory, kind, 0);
        inventory.inSecondGrid = 0;
        for (int frame = 0; frame < 22; ++frame)
            Hold(kRight);
        Release();
        // With the cursor in the inventory, the workbench repeats like the main grid, 0 to 3 in 22
        // frames; the record box takes only the first press, 0 to 1.
        EXPECT_EQ(inventory.gridCursor, kind == kWindowWorkbench ? 3 : 1) << kind;
    }
}

TEST_F(ItemWindowsTest, TheHeldStackWorksOnTheSlotTheCursorSelects) {
    // Two chests, keys 3001 and 3002; the second sits at index 1, so its cells start at
    // kStorageStacks.
    const int chest = inventory.storage.StorageAlloc(3001);
    inventory.storage.StorageAlloc(3002);
    struct Case {
        const char* name;
        int kind;
        int key;
        int inGrid, cursor, cell;
        int* id;
        int* count;
    };
    StorageTable& storage = inventory.storage;
    // Each case names the slot the cursor should select. Storage cursor 61 is the window chest's
    // cell 1, and selling cursor 71 is sell slot 11. Grid cells are selected when inSecondGrid is
    // 1, and hotbar slot 55 when the flag is 0 under the hand grid.
    const Case cases[] = {
        {"an inventory slot", kWindowFurnace, 0, 0, 13, 0, &inventory.inventoryIds[13],
         &inventory.inventoryCounts[13]},
        {"a chest cell of the window's chest", kWindowStorage, 3002, 0, 61, 0,
         &storage.itemIds[kStorageStacks + 1], &storage.counts[kStorageStacks + 1]},
        {"a sell slot", kWindowSelling, 0, 0, 71, 0, &inventory.sellBox.itemIds[11],
         &inventory.sellBox.counts[11]},
        {"a workbench cell", kWindowWorkbench, 0, 1, 13, 8, &inventory.benchGrid.ids[8],
         &inventory.benchGrid.counts[8]},
        {"a hand grid cell", kWindowHandCrafting, 0, 1, 13, 3, &inventory.handGrid.ids[3],
         &inventory.handGrid.counts[3]},
        {"a record box slot", kWindowRecordBox, 0, 1, 13, 6, &inventory.music.itemIds[6],
         &inventory.music.counts[6]},
        {"the hotbar behind the crafting grid", kWindowHandCrafting, 0, 0, 55, 3,
         &inventory.inventoryIds[55], &inventory.inventoryCounts[55]},
    };
    ASSERT_EQ(chest, 0);
    for (const Case& c : cases) {
        OpenInventoryWindow(inventory, c.kind, c.key);
        inventory.inSecondGrid = static_cast<std::uint8_t>(c.inGrid);
        inventory.gridCursor = c.cursor;
        inventory.secondGridCursor = c.cell;
        *c.id = kGoodsB;
        *c.count = 4;
        // The stack is written straight into the slot, so SelectedWindowStack must read this very
        // slot to see the 4.
        EXPECT_EQ(SelectedWindowStack(inventory).count, 4) << c.name;
        Tap(kCircle);  // take it up
        EXPECT_EQ(inventory.heldId, kGoodsB) << c.name;
        EXPECT_EQ(inventory.heldCount, 4) << c.name;
        EXPECT_EQ(*c.id, 0) << c.name;
        Tap(kCircle);  // put it back
        EXPECT_EQ(*c.id, kGoodsB) << c.name;
        EXPECT_EQ(inventory.heldId, 0) << c.name;
        *c.id = 0;
        *c.count = 0;
    }

    // Nothing is selected where the window has no such slot: a chest key without a chest,
    // and a recipe list.
    OpenInventoryWindow(inventory, kWindowStorage, 777);
    // Key 777 names no chest, so cursor 61 selects nothing, and circle with 2 of item 5 held
    // leaves the held stack as it is.
    inventory.gridCursor = 61;
    EXPECT_EQ(SelectedWindowSlot(inventory).id, nullptr);
    inventory.heldId = kGoodsA;
    inventory.heldCount = 2;
    Tap(kCircle);
    EXPECT_EQ(inventory.heldCount, 2);
    OpenInventoryWindow(inventory, kWindowRecipes, 0);
    // The recipe list selects no slot either.
    EXPECT_EQ(SelectedWindowSlot(inventory).id, nullptr);
}

TEST_F(ItemWindowsTest, SellingAddsTheTotalToTheMoneyAndEmptiesTheSlots) {
    OpenInventoryWindow(inventory, kWindowSelling, 0);
    // Money 1000 with an upper bound of 99999999 under kBoundClamp; the overflow case below relies
    // on that bound.
    inventory.money = {1000, 99999999, 0, kBoundClamp};
    SellBox& box = inventory.sellBox;
    box.itemIds[0] = kSpecial;
    box.counts[0] = 2;
    box.itemIds[11] = kGoodsA;
    box.counts[11] = 4;
    // Id 250 lies past the 100-entry price tables; it adds no money but still counts as a special
    // item sold.
    box.itemIds[5] = 250;  // special, but without a price
    box.counts[5] = 1;
    // An empty frame already totals the box, 2 x 100 + 4 x 3 = 212, without paying it.
    Tap(0);
    EXPECT_EQ(box.totalPrice, 2 * 100 + 4 * 3);
    EXPECT_EQ(inventory.money.value, 1000);
    // Start pays the total, 1000 + 212. It counts the three special items, two of 80 and one of
    // 250, and empties every slot.
    Tap(kStart);
    EXPECT_EQ(inventory.money.value, 1212);
    EXPECT_EQ(box.specialItemsSold.value, 3);
    for (int k = 0; k < kSellSlots; ++k) {
        EXPECT_EQ(box.itemIds[k], 0) << k;
        EXPECT_EQ(box.counts[k], 0) << k;
    }
    // Empty slots sell for nothing.
    Tap(kStart);
    EXPECT_EQ(inventory.money.value, 1212);
    EXPECT_EQ(box.totalPrice, 0);

    // A total past the int range is taken as the largest int: the money reaches its bound
    // instead of wrapping round to nothing.
    std::vector<int> sell(kItemCount, 2000000000), zeros(kItemCount, 0), limits(kItemCount, kLimit);
    const int* z = zeros.data();
    // A sell price of 2000000000 for every id: 20 of item 5 and 20 of item 6 make 8 x 10^10, far
    // past the int range.
    inventory.SetItemProperties(limits.data(), z, sell.data(), z, z, kItemCount, z, z, z, z, z);
    box.itemIds[0] = kGoodsA;
    box.counts[0] = 20;
    box.itemIds[1] = kGoodsB;
    box.counts[1] = 20;
    Tap(kStart);
    EXPECT_EQ(box.totalPrice, 2147483647);
    // The clamp stops the money at its upper bound, 99999999.
    EXPECT_EQ(inventory.money.value, 99999999);
}

TEST_F(ItemWindowsTest, TheShopMovesGoodsThroughTheCartAndSellsWhatTheMoneyPays) {
    struct Case {
        const char* name;
        int cursor;
        int goods, cart;  // of goods slot 0 (item 5, price 10)
        int money;
        unsigned bits;
        int goodsAfter, cartAfter, moneyAfter, bought;
        int total;  // of the carts before buying
    };
    // Goods slot 0 holds item 5 at 10 and slot 1 three of item 6 at 7, with an empty cart. Cursor
    // 60 is goods slot 0 and 61 slot 1. The total sums cart counts times buy prices after the
    // frame's moves, e.g. R1 at cursor 61 puts one item 6 in the cart: 7.
    const Case cases[] = {
        {"R1 puts one into the cart", 60, 3, 0, 100, kR1, 2, 1, 100, 0, 10},
        {"R1 on an empty goods slot does nothing", 60, 0, 2, 100, kR1, 0, 2, 100, 0, 20},
        {"L1 takes one back", 60, 1, 2, 100, kL1, 2, 1, 100, 0, 10},
        {"L1 on an empty cart does nothing", 60, 3, 0, 100, kL1, 3, 0, 100, 0, 0},
        {"cross puts all goods into the cart", 60, 3, 1, 100, kCross, 0, 4, 100, 0, 40},
        {"R1 wins over cross", 60, 3, 0, 100, kR1 | kCross, 2, 1, 100, 0, 10},
        {"R1 and L1 together cancel", 60, 3, 0, 100, kR1 | kL1, 3, 0, 100, 0, 0},
        {"on another goods slot nothing moves here", 61, 3, 0, 100, kR1, 3, 0, 100, 0, 7},
        {"start buys the cart", 60, 1, 2, 25, kStart, 1, 0, 5, 2, 20},
        {"a cart dearer than the money is not bought at all", 60, 1, 3, 25, kStart, 1, 3, 25, 0,
         30},
        {"the exact money is enough", 60, 1, 3, 30, kStart, 1, 0, 0, 3, 30},
    };
    // The shop takes index 0, so goods and cart slots 0 and 1 are this shop's.
    const int shop = inventory.shops.ShopAlloc(5005);
    ASSERT_EQ(shop, 0);
    for (const Case& c : cases) {
        OpenInventoryWindow(inventory, kWindowShop, 5005);
        ShopTable& shops = inventory.shops;
        // The inventory is emptied each case; a purchase lands in slot 48, where the bought count
        // is read.
        std::fill_n(inventory.inventoryIds.Data(), kInventorySlotCount, 0);
        std::fill_n(inventory.inventoryCounts.Data(), kInventorySlotCount, 0);
        shops.goodsIds[0] = kGoodsA;
        shops.goodsCounts[0] = c.goods;
        shops.cartCounts[0] = c.cart;
        shops.goodsIds[1] = kGoodsB;
        shops.goodsCounts[1] = 3;
        shops.cartCounts[1] = 0;
        inventory.money = {c.money, 99999999, 0, kBoundClamp};
        inventory.gridCursor = c.cursor;
        Tap(c.bits);
        EXPECT_EQ(shops.goodsCounts[0], c.goodsAfter) << c.name;
        EXPECT_EQ(shops.cartCounts[0], c.cartAfter) << c.name;
        EXPECT_EQ(inventory.money.value, c.moneyAfter) << c.name;
        EXPECT_EQ(Count(48), c.bought) << c.name;
        EXPECT_EQ(shops.cartTotal, c.total) << c.name;
    }

    // Two carts: 2 x item 5 (20) and 1 x item 6 (7) against 25: the first is bought, the
    // second then costs more than is left and stays.
    ShopTable& shops = inventory.shops;
    std::fill_n(inventory.inventoryIds.Data(), kInventorySlotCount, 0);
    std::fill_n(inventory.inventoryCounts.Data(), kInventorySlotCount, 0);
    shops.cartCounts[0] = 2;
    shops.cartCounts[1] = 1;
    inventory.money.SetBoundedValue(25);
    // An empty frame totals both carts, 20 + 7 = 27.
    Tap(0);
    EXPECT_EQ(shops.cartTotal, 27);
    // Carts are paid in order: 25 - 20 leaves 5, less than item 6's price of 7, so that cart
    // stays.
    Tap(kStart);
    EXPECT_EQ(inventory.money.value, 5);
    EXPECT_EQ(shops.cartCounts[0], 0);
    EXPECT_EQ(shops.cartCounts[1], 1);
    EXPECT_EQ(Id(48), kGoodsA);
    EXPECT_EQ(Count(48), 2);

    // What does not fit stays in the cart and is not paid for.
    FillInventory();
    // Only slot 50 is free, with limit 20: of the 25 in the cart, 20 are bought for 200, taking
    // 1000 to 800, and 5 stay.
    Put(50, 0, 0);
    shops.cartCounts[0] = 25;
    shops.cartCounts[1] = 0;
    inventory.money.SetBoundedValue(1000);
    Tap(kStart);
    EXPECT_EQ(Count(50), kLimit);
    EXPECT_EQ(shops.cartCounts[0], 5);
    EXPECT_EQ(inventory.money.value, 800);

    // Below 60 the cursor works on the inventory.
    inventory.gridCursor = 2;
    Put(2, kGoodsB, 3);
    // Cursor 2, below 60, selects inventory slot 2, so circle picks up its three.
    Tap(kCircle);
    EXPECT_EQ(inventory.heldCount, 3);
}

TEST_F(ItemWindowsTest, StorageMovesAStackToTheFirstEmptySlotOnTheOtherSide) {
    StorageTable& storage = inventory.storage;
    // Chest 100 takes index 0, so the window's chest 200 is at index 1 and base is kStorageStacks.
    storage.StorageAlloc(100);
    const int s = storage.StorageAlloc(200);
    const int base = s * kStorageStacks;
    OpenInventoryWindow(inventory, kWindowStorage, 200);
    storage.itemIds[base] = kGoodsA;
    storage.counts[base] = 1;
    storage.itemIds[base + 1] = kGoodsA;
    storage.counts[base + 1] = 1;
    Put(3, kGoodsB, 7);
    inventory.gridCursor = 3;
    // Square moves inventory slot 3 to the first empty cell of the chest; cells 0 and 1 are
    // filled, so it goes to cell 2.
    Tap(kSquare);
    EXPECT_EQ(storage.itemIds[base + 2], kGoodsB);
    EXPECT_EQ(storage.counts[base + 2], 7);
    EXPECT_EQ(Id(3), 0);
    EXPECT_EQ(storage.itemIds[2], 0);  // the other chest stays

    Put(0, kGoodsA, 1);
    Put(1, kGoodsA, 1);
    // Cursor 62 is chest cell 2; its stack goes to the first empty inventory slot, 2, since slots
    // 0 and 1 are filled.
    inventory.gridCursor = 60 + 2;
    Tap(kSquare);
    EXPECT_EQ(Id(2), kGoodsB);
    EXPECT_EQ(Count(2), 7);
    EXPECT_EQ(storage.itemIds[base + 2], 0);

    // A full inventory takes nothing.
    FillInventory();
    // Every inventory slot holds a full stack, so the ore in chest cell 5 has nowhere to go and
    // stays.
    storage.itemIds[base + 5] = kOre;
    storage.counts[base + 5] = 9;
    inventory.gridCursor = 65;
    Tap(kSquare);
    EXPECT_EQ(storage.itemIds[base + 5], kOre);
    EXPECT_EQ(storage.counts[base + 5], 9);
}

TEST_F(ItemWindowsTest, FurnaceSlotsExchangeWithTheInventoryAndGiveTheirOutput) {
    FurnaceTable& furnaces = inventory.furnaces;
    const int f = furnaces.FurnaceAlloc(700);
    // Each furnace has three slots in a row: fuel, material, output.
    const int fuel = 3 * f, material = 3 * f + 1, output = 3 * f + 2;
    OpenInventoryWindow(inventory, kWindowFurnace, 700);
    Put(4, kFuel, 3);
    inventory.gridCursor = 4;
    // Cross moves the selected inventory stack into the fuel slot; square moves it into the
    // material slot.
    Tap(kCross);
    EXPECT_EQ(furnaces.slotIds[fuel], kFuel);
    EXPECT_EQ(furnaces.slotCounts[fuel], 3);
    EXPECT_EQ(Id(4), 0);
    Put(4, kOre, 2);
    Tap(kSquare);
    EXPECT_EQ(furnaces.slotIds[material], kOre);
    EXPECT_EQ(Id(4), 0);

    // Ten smelted items, room for six: four stay in the output.
    FillInventory();
    // Slot 48 holds 14 ingots, room for 6, and every other slot is full of item 4. Start therefore
    // moves 6 of the 10 and leaves 4.
    Put(48, kIngot, 14);
    furnaces.slotIds[output] = kIngot;
    furnaces.slotCounts[output] = 10;
    Tap(kStart);
    EXPECT_EQ(Count(48), kLimit);
    EXPECT_EQ(furnaces.slotIds[output], kIngot);
    EXPECT_EQ(furnaces.slotCounts[output], 4);
    // Freeing slot 49 lets the next start take the remaining 4 and empty the output slot.
    Put(49, 0, 0);
    Tap(kStart);
    EXPECT_EQ(Count(49), 4);
    EXPECT_EQ(furnaces.slotIds[output], 0);
    EXPECT_EQ(furnaces.slotCounts[output], 0);
}

TEST_F(ItemWindowsTest, FurnacesRunUnderEveryWindowButDeath) {
    FurnaceTable& furnaces = inventory.furnaces;
    const int f = furnaces.FurnaceAlloc(700);
    furnaces.slotIds[3 * f] = kFuel;
    furnaces.slotCounts[3 * f] = 1;
    furnaces.slotIds[3 * f + 1] = kOre;
    furnaces.slotCounts[3 * f + 1] = 1;
    // Each kind opens with pendingIncrement 3. One frame adds it to the furnace's progress and
    // clears it, except under the death window, where both stay.
    for (int kind : {kWindowNone, kWindowPause, kWindowShop, kWindowDeath}) {
        furnaces.progress[2 * f] = 0;
        furnaces.pendingIncrement = 3;
        OpenInventoryWindow(inventory, kind, 0);
        Tap(0);
        EXPECT_EQ(furnaces.progress[2 * f], kind == kWindowDeath ? 0 : 3) << kind;
        EXPECT_EQ(furnaces.pendingIncrement, kind == kWindowDeath ? 3 : 0) << kind;
    }
}

TEST_F(ItemWindowsTest, TheDisplayStandExchangesItsStack) {
    // The stand at key 900 holds one of item 5; square swaps it with the two of item 6 in slot 7.
    inventory.stands.DisplayStandAdd(900, kGoodsA, 1);
    OpenInventoryWindow(inventory, kWindowDisplayStand, 900);
    Put(7, kGoodsB, 2);
    inventory.gridCursor = 7;
    Tap(kSquare);
    EXPECT_EQ(Id(7), kGoodsA);
    EXPECT_EQ(Count(7), 1);
    EXPECT_EQ(inventory.stands.DisplayStandFind(900).value, kGoodsB);
    // A key without a stand exchanges nothing.
    OpenInventoryWindow(inventory, kWindowDisplayStand, 901);
    // Key 901 has no stand, so square leaves slot 7 holding the item 5 it got.
    inventory.gridCursor = 7;
    Tap(kSquare);
    EXPECT_EQ(Id(7), kGoodsA);
}

TEST_F(ItemWindowsTest, AWindowWhoseKeyHasNoContainerExchangesNothing) {
    // Containers exist, but under other keys.
    inventory.storage.StorageAlloc(11);
    inventory.furnaces.FurnaceAlloc(11);
    inventory.shops.ShopAlloc(11);
    inventory.stands.DisplayStandAdd(11, kGoodsA, 1);
    // Shop 0 and furnace 0 hold goods and an output that a lookup by the wrong key would reach;
    // both must stay as they are.
    inventory.shops.goodsIds[0] = kGoodsA;
    inventory.shops.goodsCounts[0] = 5;
    inventory.furnaces.slotIds[2] = kIngot;
    inventory.furnaces.slotCounts[2] = 3;
    // Every container kind is opened with key 12, at inventory cursor 0 and at container cursor
    // 60, and every exchanging button is pressed in turn.
    for (int kind : {kWindowStorage, kWindowFurnace, kWindowShop, kWindowDisplayStand}) {
        for (int cursor : {0, 60}) {
            OpenInventoryWindow(inventory, kind, 12);
            inventory.money.SetBoundedValue(1000);
            Put(0, kGoodsB, 2);
            inventory.gridCursor = cursor;
            for (unsigned bits : {kSquare, kCross, kR1, kStart})
                Tap(bits);
            EXPECT_EQ(Id(0), kGoodsB) << kind << " " << cursor;
            EXPECT_EQ(Count(0), 2) << kind << " " << cursor;
            EXPECT_EQ(inventory.storage.itemIds[0], 0) << kind;
            EXPECT_EQ(inventory.furnaces.slotIds[0], 0) << kind;
            EXPECT_EQ(inventory.furnaces.slotCounts[2], 3) << kind;
            EXPECT_EQ(inventory.shops.goodsCounts[0], 5) << kind;
            EXPECT_EQ(inventory.shops.cartTotal, 0) << kind;
            EXPECT_EQ(inventory.stands.itemIds[0], kGoodsA) << kind;
            EXPECT_EQ(inventory.money.value, 1000) << kind;
        }
    }
}

// Every case rebuilds the workbench through Prepare, so no craft carries over into the next.
class CraftingWindowTest : public ItemWindowsTest {
protected:
    void SetUp() override {
        ItemWindowsTest::SetUp();
        Prepare();
    }
    // One workbench recipe (2 of item 5 in cell 0 make 3 of item 6), the workbench open
    // with 7 of item 5 in cell 0, and an empty inventory.
    void Prepare() {
        std::fill_n(inventory.inventoryIds.Data(), kInventorySlotCount, 0);
        std::fill_n(inventory.inventoryCounts.Data(), kInventorySlotCount, 0);
        CraftingGrid& grid = inventory.benchGrid;
        grid.AllocTwoIntArrays(kBenchGridCells);
        // A recipe row holds the cell ids, then the cell counts from kBenchGridCells, then the
        // result id at 2 x kBenchGridCells and its count after it.
        grid.recipes.assign(RecipeWidth(kBenchGridCells), 0);
        grid.recipes[0] = kGoodsA;
        grid.recipes[kBenchGridCells] = 2;
        grid.recipes[2 * kBenchGridCells] = kGoodsB;
        grid.recipes[2 * kBenchGridCells + 1] = 3;
        grid.recipeCount = 1;
        OpenInventoryWindow(inventory, kWindowWorkbench, 0);
        // The cell at index kBenchGridCells, after the nine grid cells, is the result cell the
        // checks read.
        grid.ids[0] = kGoodsA;
        grid.counts[0] = 7;
    }
    // The total of item 6 anywhere in the inventory, which is where crafted output goes.
    int Made() const {
        int made = 0;
        for (int s = 0; s < kInventorySlotCount; ++s)
            if (Id(s) == kGoodsB) made += Count(s);
        return made;
    }
};

TEST_F(CraftingWindowTest, CraftStepsUseTheGridAndShowWhatIsLeft) {
    struct Case {
        const char* name;
        unsigned bits;
        int made, left, shown;
    };
    // 7 of item 5 at 2 per craft allow 3 crafts, so the result cell shows 3 x 3 = 9. One craft
    // leaves 5 and shows 6; crafting all leaves 1 and clears the result.
    const Case cases[] = {
        {"nothing pressed shows three crafts", 0, 0, 7, 9},
        {"cross crafts once", kCross, 3, 5, 6},
        {"start crafts all", kStart, 9, 1, 0},
    };
    for (const Case& c : cases) {
        Prepare();
        Tap(c.bits);
        EXPECT_EQ(Made(), c.made) << c.name;
        EXPECT_EQ(inventory.benchGrid.counts[0], c.left) << c.name;
        EXPECT_EQ(inventory.benchGrid.counts[kBenchGridCells], c.shown) << c.name;
        EXPECT_EQ(inventory.benchGrid.ids[kBenchGridCells], c.shown ? kGoodsB : 0) << c.name;
    }
}

TEST_F(CraftingWindowTest, NoCraftFromIngredientsTakenInTheSameFrame) {
    Tap(0);  // the result shows
    inventory.inSecondGrid = 1;
    inventory.secondGridCursor = 0;
    Tap(kCircle | kStart);  // the ingredients go to the hand as the craft is asked
    EXPECT_EQ(inventory.heldId, kGoodsA);
    EXPECT_EQ(inventory.heldCount, 7);
    // The grid is empty when the craft runs, so nothing is made and the result cell clears.
    EXPECT_EQ(Made(), 0);
    EXPECT_EQ(inventory.benchGrid.ids[kBenchGridCells], 0);
}

TEST_F(CraftingWindowTest, HandCraftingSquareSortsBetweenHotbarAndBag) {
    OpenInventoryWindow(inventory, kWindowHandCrafting, 0);
    inventory.inSecondGrid = 0;
    // Bag slot 0 is filled, so the first empty bag slot is 1.
    Put(0, kOre, 1);
    Put(50, kGoodsA, 3);
    inventory.gridCursor = 50;
    // Square on hotbar slot 50 moves the stack to the first empty bag slot.
    Tap(kSquare);
    EXPECT_EQ(Id(1), kGoodsA);
    EXPECT_EQ(Count(1), 3);
    EXPECT_EQ(Id(50), 0);
    // Hotbar slot 48 is filled; square on bag slot 1 moves the stack to the first empty hotbar
    // slot, 49.
    Put(48, kOre, 1);
    inventory.gridCursor = 1;
    Tap(kSquare);
    EXPECT_EQ(Id(49), kGoodsA);
    EXPECT_EQ(Id(1), 0);
    // With the cursor in the grid, the inventory slot the grid cursor last named stays.
    inventory.inSecondGrid = 1;
    inventory.gridCursor = 49;
    Tap(kSquare);
    EXPECT_EQ(Id(49), kGoodsA);
    // A full hotbar takes nothing.
    for (int s = kHotbarFirstSlot; s < kInventorySlotCount; ++s)
        Put(s, kFuel, 1);
    Put(2, kGoodsA, 4);
    inventory.inSecondGrid = 0;
    inventory.gridCursor = 2;
    // Every hotbar slot holds fuel, so bag slot 2 keeps its four of item 5.
    Tap(kSquare);
    EXPECT_EQ(Id(2), kGoodsA);
}

TEST_F(ItemWindowsTest, DeathPauseAndPicturePagesAnswerTheirButtons) {
    struct Case {
        const char* name;
        int kind;
        int page;
        unsigned bits;
        int kindAfter, pageAfter, choice, help, toTitle, hotbar;
    };
    // Each case starts respawnChoice at 7 and helpFlag at 1, so a 7 or 1 afterwards means the
    // frame left them. Death: circle sets choice 1, cross 0, and both close. Pages run as 0, 1-2
    // and 3-5: circle advances within a run and closes on its last page, leaving the page number
    // as it was.
    const Case cases[] = {
        {"death: circle respawns", kWindowDeath, 0, kCircle, kWindowNone, 0, 1, 1, 0, 48},
        {"death: cross returns to the title", kWindowDeath, 0, kCross, kWindowNone, 0, 0, 1, 0, 48},
        {"death: nothing pressed stays", kWindowDeath, 0, 0, kWindowDeath, 0, 7, 1, 0, 48},
        // The call ends with the death window: no hotbar move in the frame that closes it.
        {"death: closing ends the frame", kWindowDeath, 0, kCircle | kR1, kWindowNone, 0, 1, 1, 0,
         48},
        {"pause: down flips the help flag", kWindowPause, 0, kDown, kWindowPause, 0, 7, 0, 0, 48},
        {"pause: up and down flip it once", kWindowPause, 0, kDown | kUp, kWindowPause, 0, 7, 0, 0,
         48},
        {"pause: cross asks for the title", kWindowPause, 0, kCross, kWindowPause, 0, 7, 1, 1, 48},
        {"pages: circle on page 0 closes", kWindowPicturePages, 0, kCircle, kWindowNone, 0, 7, 1, 0,
         48},
        {"pages: 1 -> 2", kWindowPicturePages, 1, kCircle, kWindowPicturePages, 2, 7, 1, 0, 48},
        {"pages: 2 closes", kWindowPicturePages, 2, kCircle, kWindowNone, 2, 7, 1, 0, 48},
        {"pages: 3 -> 4", kWindowPicturePages, 3, kCircle, kWindowPicturePages, 4, 7, 1, 0, 48},
        {"pages: 4 -> 5", kWindowPicturePages, 4, kCircle, kWindowPicturePages, 5, 7, 1, 0, 48},
        {"pages: 5 closes", kWindowPicturePages, 5, kCircle, kWindowNone, 5, 7, 1, 0, 48},
        {"pages: cross closes and turns help off", kWindowPicturePages, 3, kCross, kWindowNone, 3,
         7, 0, 0, 48},
        // The no-window block comes before the pages' block: no hotbar move as they close.
        {"pages: closing does not move the hotbar", kWindowPicturePages, 0, kCircle | kR1,
         kWindowNone, 0, 7, 1, 0, 48},
    };
    for (const Case& c : cases) {
        OpenInventoryWindow(inventory, c.kind, 0);
        inventory.picturePage = c.page;
        inventory.respawnChoice = 7;
        inventory.helpFlag = 1;
        inventory.returnToTitle = 0;
        // Hotbar at 48: any R1 acted on would show as 49.
        inventory.hotbarSelection.SetBoundedValue(48);
        Tap(c.bits);
        EXPECT_EQ(inventory.windowKind, c.kindAfter) << c.name;
        EXPECT_EQ(inventory.picturePage, c.pageAfter) << c.name;
        EXPECT_EQ(inventory.respawnChoice, c.choice) << c.name;
        EXPECT_EQ(inventory.helpFlag, c.help) << c.name;
        EXPECT_EQ(inventory.returnToTitle, c.toTitle) << c.name;
        EXPECT_EQ(inventory.hotbarSelection.value, c.hotbar) << c.name;
    }
}

TEST_F(ItemWindowsTest, EndingSlidesTurnOnCircleOrAfterTheirTime) {
    struct Case {
        int slide, timer;
        unsigned bits;
        int slideAfter, timerAfter;
    };
    // The timer counts frames on a slide. A frame that starts past 600, or a circle, moves to the
    // next slide and leaves the timer at 1, while a timer of 600 only counts up to 601.
    const Case cases[] = {
        {0, 0, 0, 0, 1},
        {0, 250, kCircle, 1, 1},
        {1, 600, 0, 1, 601},
        {1, 601, 0, 2, 1},
    };
    for (const Case& c : cases) {
        OpenInventoryWindow(inventory, kWindowEndingSlides, 0);
        inventory.endingSlide = c.slide;
        inventory.slideTimer = c.timer;
        Tap(c.bits);
        EXPECT_EQ(inventory.endingSlide, c.slideAfter) << c.slide << " " << c.timer;
        EXPECT_EQ(inventory.slideTimer, c.timerAfter) << c.slide << " " << c.timer;
    }
}

TEST_F(ItemWindowsTest, TheStatisticsCountUpPhaseByPhase) {
    // Targets: kills 2, special 1, money 3, picked up 4, distance 5, collection 6.
    StatisticsTally& tally = inventory.tally;
    const int targets[] = {2, 1, 3, 4, 5, 6};
    // Each counter gets value 0 and the listed upper bound, in the order kills, special, money,
    // picked up, distance, collection.
    auto start = [&](std::initializer_list<int> uppers) {
        int k = 0;
        for (int upper : uppers)
            tally.counters[static_cast<std::size_t>(k++)] = {0, upper, 0, kBoundClamp};
        tally.phase = 1;
        inventory.windowKind = kWindowStatistics;
    };
    start({2, 1, 3, 4, 5, 6});
    // Phases 1, 2, 3 count kills, special items and money; phase 4 the collection rate,
    // then 5 the items picked up and 6 the distance.
    struct Step {
        int frames;  // idle frames from the start
        int phase;
        int counter;
        int value;
    };
    // Counting one step per idle frame, kills 2 ends phase 1 at frame 2, special 1 at frame 3 and
    // money 3 at frame 6. Phase 4 counts the collection to 6 by frame 12, phase 5 picked-up to 4
    // by 16, and phase 6 distance to 5 by 21, reaching phase 7.
    const Step steps[] = {{1, 1, 0, 1},  {2, 2, 0, 2},  {3, 3, 1, 1},  {6, 4, 2, 3}, {6, 4, 5, 0},
                          {12, 5, 5, 6}, {12, 5, 3, 0}, {16, 6, 3, 4}, {21, 7, 4, 5}};
    int frames = 0;
    for (const Step& step : steps) {
        for (; frames < step.frames; ++frames)
            Tap(0);
        EXPECT_EQ(tally.phase, step.phase) << step.frames;
        EXPECT_EQ(tally.counters[static_cast<std::size_t>(step.counter)].value, step.value)
            << step.frames;
    }
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(tally.counters[static_cast<std::size_t>(k)].value, targets[k]);
    Tap(0);
    EXPECT_EQ(tally.phase, 7);  // waits for the player
    // Closed by circle, the no-window block runs in the same frame: R1 moves the hotbar.
    Tap(kCircle | kR1);
    EXPECT_EQ(inventory.windowKind, kWindowNone);
    EXPECT_EQ(inventory.hotbarSelection.value, 49);

    // A statistic of 0 shows 0 and its phase ends in its first frame; so do two in a row.
    start({0, 0, 3, 4, 5, 6});
    Tap(0);
    EXPECT_EQ(tally.phase, 2);
    EXPECT_EQ(tally.counters[0].value, 0);
    Tap(0);
    EXPECT_EQ(tally.phase, 3);
    EXPECT_EQ(tally.counters[1].value, 0);
    // Money 3 takes three frames, and then phase 4 begins.
    for (int frame = 0; frame < 3; ++frame)
        Tap(0);
    EXPECT_EQ(tally.phase, 4);
    EXPECT_EQ(tally.counters[2].value, 3);
    // Circle ends a phase at once; the next phase then counts its first step in the same
    // frame.
    start({5, 5, 3, 4, 5, 6});
    // Circle fills kills to 5, and phase 2 counts special to 1 in the same frame.
    Tap(kCircle);
    EXPECT_EQ(tally.counters[0].value, 5);
    EXPECT_EQ(tally.phase, 2);
    EXPECT_EQ(tally.counters[1].value, 1);
    // Circle in phase 4 completes the collection rate.
    tally.phase = 4;
    Tap(kCircle);
    EXPECT_EQ(tally.counters[5].value, 6);
    EXPECT_EQ(tally.phase, 5);

    // Outside phases 1-6 nothing counts.
    for (int phase : {0, 7, 8}) {
        tally.phase = phase;
        // AdvanceTallyCounter reports no step and leaves the phase as set, so phase 7 keeps
        // waiting.
        EXPECT_FALSE(AdvanceTallyCounter(tally)) << phase;
        EXPECT_EQ(tally.phase, phase);
    }
}

class ReturnItemsTest : public ItemWindowsTest {
protected:
    // The drops lying at (x, y), as {id, count} pairs in slot order.
    std::vector<std::pair<int, int>> DropsAt(int x, int y) const {
        std::vector<std::pair<int, int>> found;
        // Free slots are skipped, so cleared drops never match a position.
        for (int s = 0; s < kDropSlots; ++s)
            if (drops.states[s] != kDropFree && drops.xs[s] == x && drops.ys[s] == y)
                found.emplace_back(drops.itemIds[s], drops.counts[s]);
        return found;
    }
    DropPool drops;
    // Drop points as the checks read them: the player at (100, 200), the cursor at (300, 400).
    static constexpr WindowDropPoints kPoints{100, 200, 300, 400};
};

TEST_F(ReturnItemsTest, EachWindowGivesBackWhatItHolds) {
    using Drops = std::vector<std::pair<int, int>>;
    struct Case {
        int kind;
        Drops atPlayer;
        Drops atCursor;
        int inGridAfter;
    };
    const Drops held = {{kOre, 2}};
    // The held 2 ore drop at the player unless the window is pause or statistics. Hand grid cells
    // drop at the player after the held stack; workbench and sell box cells drop at the cursor.
    // Result cells, 7 of item 5 and 2 of item 6, are emptied without a drop. inSecondGrid ends 0
    // only for hand crafting, workbench and storage.
    const Case cases[] = {
        {kWindowHandCrafting, {{kOre, 2}, {kGoodsA, 1}, {kGoodsB, 4}}, {}, 0},
        {kWindowWorkbench, held, {{kGoodsA, 5}, {kFuel, 1}}, 0},
        {kWindowStorage, held, {}, 0},
        {kWindowFurnace, held, {}, 1},
        {kWindowRecordBox, held, {}, 1},
        {kWindowDisplayStand, held, {}, 1},
        {kWindowSelling, held, {{kSpecial, 3}, {kGoodsA, 9}}, 1},
        {kWindowShop, held, {}, 1},
        {kWindowPause, {}, {}, 1},
        {kWindowStatistics, {}, {}, 1},
    };
    // The shop takes index 0, so goods slot 3 and cart slot 3 are this shop's.
    const int shop = inventory.shops.ShopAlloc(5005);
    for (const Case& c : cases) {
        drops.ClearDrops();
        inventory.windowKind = c.kind;
        inventory.windowKey = 5005;
        inventory.inSecondGrid = 1;
        inventory.heldId = kOre;
        inventory.heldCount = 2;
        inventory.handGrid.ids = {kGoodsA, 0, 0, kGoodsB, kGoodsA};
        inventory.handGrid.counts = {1, 0, 0, 4, 7};  // the last is the result cell
        inventory.benchGrid.ids = {0, kGoodsA, 0, 0, 0, 0, 0, 0, kFuel, kGoodsB};
        inventory.benchGrid.counts = {0, 5, 0, 0, 0, 0, 0, 0, 1, 2};
        inventory.sellBox.itemIds[0] = kSpecial;
        inventory.sellBox.counts[0] = 3;
        inventory.sellBox.itemIds[11] = kGoodsA;
        inventory.sellBox.counts[11] = 9;
        inventory.shops.goodsCounts[12 * shop + 3] = 1;
        inventory.shops.cartCounts[3] = 4;

        // Slot 20 holds an ingot not yet discovered; returning the items marks it discovered in
        // the save.
        SaveData save;
        Put(20, kIngot, 1);
        save.discoveredItems[kIngot] = 0;
        ReturnWindowItems(inventory, save, drops, kPoints);

        EXPECT_EQ(save.discoveredItems[kIngot], 1) << c.kind;
        EXPECT_EQ(DropsAt(100, 200), c.atPlayer) << c.kind;
        EXPECT_EQ(DropsAt(300, 400), c.atCursor) << c.kind;
        EXPECT_EQ(inventory.inSecondGrid, c.inGridAfter) << c.kind;
        const bool dropsHeld = !c.atPlayer.empty();
        EXPECT_EQ(inventory.heldId, dropsHeld ? 0 : kOre) << c.kind;
        EXPECT_EQ(inventory.heldCount, dropsHeld ? 0 : 2) << c.kind;
        // The grids are emptied, their result cells too.
        const int handLeft = c.kind == kWindowHandCrafting ? 0 : 1;
        EXPECT_EQ(inventory.handGrid.counts,
                  (std::vector<int>{handLeft, 0, 0, 4 * handLeft, 7 * handLeft}))
            << c.kind;
        const int benchLeft = c.kind == kWindowWorkbench ? 0 : 1;
        EXPECT_EQ(inventory.benchGrid.ids[8], kFuel * benchLeft) << c.kind;
        EXPECT_EQ(inventory.benchGrid.ids[9], kGoodsB * benchLeft) << c.kind;
        const int sellLeft = c.kind == kWindowSelling ? 0 : 1;
        EXPECT_EQ(inventory.sellBox.counts[11], 9 * sellLeft) << c.kind;
        // The cart goes back to the shop's goods.
        const bool shopClosed = c.kind == kWindowShop;
        // Closing the shop moves the cart's 4 back onto its 1 goods, making 5.
        EXPECT_EQ(inventory.shops.goodsCounts[12 * shop + 3], shopClosed ? 5 : 1) << c.kind;
        EXPECT_EQ(inventory.shops.cartCounts[3], shopClosed ? 0 : 4) << c.kind;
        // The window kind is the caller's to change.
        EXPECT_EQ(inventory.windowKind, c.kind);
    }
}

TEST_F(ReturnItemsTest, OpeningTheStatisticsTakesItsTargetsFromTheSaveData) {
    SaveData save;
    save.progress.kills = 12;
    save.progress.specialItemsSold = 4;
    save.progress.money = 5000;
    save.progress.itemsPickedUp = 77;
    save.progress.distanceWalked = 320;
    std::fill(save.discoveredItems.begin(), save.discoveredItems.end(), 0);
    for (int id = 1; id <= 23; ++id)
        save.discoveredItems[static_cast<std::size_t>(id)] = 1;
    // The three special items sold in this session are added to the save's 4.
    inventory.sellBox.specialItemsSold.SetBoundedValue(3);
    OpenInventoryWindow(inventory, kWindowSelling, 0);
    inventory.sellBox.itemIds[2] = kGoodsA;
    inventory.sellBox.counts[2] = 6;
    Put(0, 24, 1);  // marked before the collection rate is taken

    // The selling window is open, so its six of item 5 drop at the cursor before the statistics
    // open.
    OpenStatistics(inventory, save, drops, kPoints);
    EXPECT_EQ(save.progress.specialItemsSold, 7);
    EXPECT_EQ(inventory.sellBox.specialItemsSold.value, 0);
    EXPECT_EQ(DropsAt(300, 400), (std::vector<std::pair<int, int>>{{kGoodsA, 6}}));
    EXPECT_EQ(inventory.windowKind, kWindowStatistics);
    EXPECT_EQ(inventory.tally.phase, 1);
    // Ids 0 (the empty slots) to 24 discovered: 25 of 69 is 36 percent.
    const int targets[] = {12, 7, 5000, 77, 10, 36};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(inventory.tally.counters[static_cast<std::size_t>(k)].upper, targets[k]) << k;
        EXPECT_EQ(inventory.tally.counters[static_cast<std::size_t>(k)].value, 0) << k;
    }
}

TEST_F(ItemWindowsTest, ThePlaySceneGivesItsPositionsAndTables) {
    // ReturnWindowItems(play) takes the player's position and the cursor values as drop points:
    // the held ore goes to (64, 96) in drop 0, and the workbench cell to (128, 160) in drop 1.
    PlayState play;
    play.playerX = 64;
    play.playerY = 96;
    play.cursorX.SetBoundedValue(128);
    play.cursorY.SetBoundedValue(160);
    play.inventory.windowKind = kWindowWorkbench;
    play.inventory.heldId = kOre;
    play.inventory.heldCount = 1;
    play.inventory.benchGrid.ids[0] = kGoodsA;
    play.inventory.benchGrid.counts[0] = 2;
    ReturnWindowItems(play);
    EXPECT_EQ(play.drops.xs[0], 64);
    EXPECT_EQ(play.drops.ys[0], 96);
    EXPECT_EQ(play.drops.itemIds[1], kGoodsA);
    EXPECT_EQ(play.drops.xs[1], 128);
    EXPECT_EQ(play.drops.ys[1], 160);

    // OpenStatistics(play) reads its targets from play.save, so kills 9 becomes counter 0's upper
    // bound.
    play.save.progress.kills = 9;
    OpenStatistics(play);
    EXPECT_EQ(play.inventory.windowKind, kWindowStatistics);
    EXPECT_EQ(play.inventory.tally.counters[0].upper, 9);
}

// The window sounds as real sounds of the started sound system: every SE entry is a
// second-long sound, and the virtual clock stands still, so what was played and not
// stopped is playing when the test looks.
class WindowSoundsTest : public ItemWindowsTest {
protected:
    // Length of the SE list; every index checked below falls inside it.
    static constexpr int kSeEntries = 60;

    void SetUp() override {
        ItemWindowsTest::SetUp();
        // processorCount and the ole32 entries are set before InitSound, which must return 0.
        gSystemState.report.processorCount = 1;
        Ole32Entries& ole32 = gSystemState.libraries.ole32;
        ole32.module = LoadLibraryA("ole32.dll");
        ole32.CoCreateInstance = GetProcAddress(ole32.module, "CoCreateInstance");
        ASSERT_EQ(InitSound(), 0);
        // 8000 mono 16-bit samples at 8000 Hz make one second of sound, so a sound that was played
        // is still playing when checked under the stopped clock.
        const Bytes wav = Wav(1, 8000, 16, Pcm16(std::vector<std::int16_t>(8000, 500)));
        std::ofstream("se.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(wav.data()),
                   static_cast<std::streamsize>(wav.size()));
        std::filesystem::create_directories("Data");
        // Line 2 of the data directory names the SE list.
        std::ofstream("Data/address.txt", std::ios::binary)
            << "s,Data/none.txt\r\ns,Data/none.txt\r\ns,Data/se.txt\r\n";
        // The list starts with the entry count, then two lines per entry, every entry naming the
        // same se.wav.
        std::string list = "i," + std::to_string(kSeEntries) + "\r\n";
        for (int n = 0; n < kSeEntries; ++n)
            list += "i,1,1,0\r\ns,se.wav\r\n";
        std::ofstream("Data/se.txt", std::ios::binary) << list;
        inventory.sounds.LoadSoundSet();
        ASSERT_EQ(inventory.sounds.se.Count(), kSeEntries);
    }
    void TearDown() override {
        // Destroy the set, end the sound system, then release ole32 and clear its entries: the
        // reverse order of SetUp.
        inventory.sounds.DestroySoundSet();
        EndSound();
        FreeLibrary(gSystemState.libraries.ole32.module);
        gSystemState.libraries.ole32 = {};
        ItemWindowsTest::TearDown();
    }

    void StopAll() {
        for (int n = 0; n < kSeEntries; ++n)
            inventory.sounds.se[n].StopSoundEntry();
    }
    // Indices, in ascending order, of the entries whose handle reports playing as exactly 1.
    std::vector<int> Playing() const {
        std::vector<int> playing;
        for (int n = 0; n < kSeEntries; ++n)
            if (IsSoundPlaying(inventory.sounds.se[n].Handle()) == 1) playing.push_back(n);
        return playing;
    }
};

TEST_F(WindowSoundsTest, WindowsOpenWithTheirSound) {
    struct Case {
        int kind;
        std::vector<int> playing;
    };
    const Case cases[] = {
        {kWindowHandCrafting, {52}}, {kWindowWorkbench, {52}},    {kWindowStorage, {54}},
        {kWindowFurnace, {52}},      {kWindowSelling, {52}},      {kWindowShop, {52}},
        {kWindowRecordBox, {52}},    {kWindowDisplayStand, {52}}, {kWindowRecipes, {52}},
        {kWindowDeath, {}},          {kWindowPause, {}},          {kWindowStatistics, {}},
        {kWindowPicturePages, {}},   {kWindowEndingSlides, {}},
    };
    // StopAll comes first, so only the open's sound remains. Crafting, trade and storage kinds
    // play one sound; the others play none.
    for (const Case& c : cases) {
        StopAll();
        OpenInventoryWindow(inventory, c.kind, 0);
        EXPECT_EQ(Playing(), c.playing) << c.kind;
    }
}

TEST_F(WindowSoundsTest, TradesAndMovesSoundAsTheyEnd) {
    const int shop = inventory.shops.ShopAlloc(5005);
    struct Case {
        const char* name;
        int kind;
        int cart, money;
        unsigned bits;
        std::vector<int> playing;
    };
    const Case cases[] = {
        {"a cursor move", kWindowShop, 0, 0, kDown, {1}},
        {"a hotbar move", kWindowNone, 0, 0, kR1, {1}},
        {"a second-grid move", kWindowWorkbench, 0, 0, kLeft, {1}},
        {"a paid cart", kWindowShop, 2, 20, kStart, {4}},
        {"a cart dearer than the money", kWindowShop, 2, 19, kStart, {2}},
        {"an empty cart", kWindowShop, 0, 100, kStart, {2}},
        {"selling empty slots", kWindowSelling, 0, 0, kStart, {4}},
    };
    for (const Case& c : cases) {
        // Goods slot 0 of shop 0 holds item 5 at price 10, so a cart of 2 costs 20: money 20 pays
        // it, 19 does not.
        OpenInventoryWindow(inventory, c.kind, 5005);
        inventory.shops.goodsIds[12 * shop] = kGoodsA;
        inventory.shops.cartCounts[0] = c.cart;
        inventory.money.SetBoundedValue(c.money);
        // Sounds stop after opening, so only the sound of the tapped frame is checked.
        StopAll();
        Tap(c.bits);
        EXPECT_EQ(Playing(), c.playing) << c.name;
    }
}

TEST_F(WindowSoundsTest, TheStatisticsSoundTheirPhases) {
    StatisticsTally& tally = inventory.tally;
    auto start = [&](int phase) {
        // Every counter gets upper bound 2, so each phase ends on its second counting frame.
        for (BoundedValue& counter : tally.counters)
            counter = {0, 2, 0, kBoundClamp};
        tally.phase = phase;
        inventory.windowKind = kWindowStatistics;
        StopAll();
    };
    // A counter that reaches its bound: the step sound over the running sound; the last
    // one: the final sound alone.
    start(1);
    Tap(0);
    // One step below the bound plays nothing.
    EXPECT_EQ(Playing(), std::vector<int>{});
    Tap(0);
    EXPECT_EQ(Playing(), (std::vector<int>{8, 9}));
    start(6);
    Tap(0);
    Tap(0);
    // The end of phase 6 moves to phase 7 and plays only entry 10.
    EXPECT_EQ(tally.phase, 7);
    EXPECT_EQ(Playing(), std::vector<int>{10});
    // Circle ends a phase the same way.
    start(3);
    Tap(kCircle);
    EXPECT_EQ(Playing(), (std::vector<int>{8, 9}));
    start(6);
    Tap(kCircle);
    EXPECT_EQ(Playing(), std::vector<int>{10});
    // Triangle silences all three.
    start(2);
    Tap(kCircle);
    Tap(1u << 8);  // action 3
    EXPECT_EQ(Playing(), std::vector<int>{});

    // Opening the statistics starts the running sound.
    SaveData save;
    DropPool drops;
    StopAll();
    OpenStatistics(inventory, save, drops, {});
    EXPECT_EQ(Playing(), std::vector<int>{8});
}

}  // namespace
