#include "game/play/crafting.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/play/inventory.h"
#include "game/play/recipes.h"

namespace {

constexpr int kIngredient = 10;
constexpr int kResult = 5;
constexpr int kFiller = 1;
constexpr int kLimit = 20;

// 100 items with stack limit 20. The hand grid's one recipe: 2 x item 10 in the top left
// cell makes 3 x item 5.
class CraftingTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<int> limits(100, kLimit), zero(100, 0);
        inventory_->SetItemProperties(limits.data(), zero.data(), zero.data(), zero.data(),
                                      zero.data(), 100, zero.data(), zero.data(), zero.data(),
                                      zero.data(), zero.data());
        grid_.AllocTwoIntArrays(kHandGridCells);
        grid_.recipes = {kIngredient, 0, 0, 0, 2, 0, 0, 0, kResult, 3};
        grid_.recipeCount = 1;
    }
    // Every slot full of filler items, then slot 48 with `resultCount` results; or, with
    // `full` false, only slot 48 (when resultCount > 0).
    void FillInventory(bool full, int resultCount) {
        for (int s = 0; s < kInventorySlotCount; ++s) {
            inventory_->inventoryIds[s] = full ? kFiller : 0;
            inventory_->inventoryCounts[s] = full ? kLimit : 0;
        }
        if (resultCount > 0) {
            inventory_->inventoryIds[48] = kResult;
            inventory_->inventoryCounts[48] = resultCount;
        }
    }
    void PutIngredients(int count) {
        grid_.ids[0] = count > 0 ? kIngredient : 0;
        grid_.counts[0] = count;
        CountCraftable(grid_, kHandGridCells);
    }
    int ResultsHeld() const {
        int total = 0;
        for (int s = 0; s < kInventorySlotCount; ++s)
            if (inventory_->inventoryIds[s] == kResult) total += inventory_->inventoryCounts[s];
        return total;
    }

    std::unique_ptr<InventoryData> inventory_ = std::make_unique<InventoryData>();
    CraftingGrid grid_;
};

struct CraftCase {
    const char* what;
    bool all;  // craft all, else craft once
    int ingredients;
    bool fullInventory;
    int resultsBefore;  // in slot 48
    int resultsAfter, ingredientsAfter;
};

TEST_F(CraftingTest, CraftsUseTheirIngredientsForWhatTheInventoryTakes) {
    const CraftCase cases[] = {
        {"all of 7: three crafts", true, 7, false, 0, 9, 1},
        {"once of 7", false, 7, false, 0, 3, 5},
        {"once of the last 2: the cell empties", false, 2, false, 0, 3, 0},
        {"all of 6: the cell empties", true, 6, false, 0, 9, 0},
        {"too few for a craft", false, 1, false, 0, 0, 1},
        {"once into a full inventory", false, 7, true, 0, 0, 7},
        {"all into a full inventory", true, 7, true, 0, 0, 7},
        {"once with room for 2 of 3", false, 7, true, 18, 18, 7},
        {"all with room for 7 of 9: two whole crafts", true, 7, true, 13, 19, 3},
        {"once with room for exactly 3", false, 7, true, 17, 20, 5},
        {"all into stacks and empty slots", true, 7, false, 15, 24, 1},
    };
    for (const CraftCase& c : cases) {
        FillInventory(c.fullInventory, c.resultsBefore);
        PutIngredients(c.ingredients);
        (c.all ? CraftAll : CraftOnce)(*inventory_, grid_, kHandGridCells);
        EXPECT_EQ(ResultsHeld(), c.resultsAfter) << c.what;
        EXPECT_EQ(grid_.counts[0], c.ingredientsAfter) << c.what;
        EXPECT_EQ(grid_.ids[0], c.ingredientsAfter > 0 ? kIngredient : 0) << c.what;
    }
}

TEST_F(CraftingTest, TheNextMatchingShowsWhatIsLeft) {
    FillInventory(false, 0);
    PutIngredients(7);
    EXPECT_EQ(grid_.counts[4], 9);
    CraftOnce(*inventory_, grid_, kHandGridCells);
    CountCraftable(grid_, kHandGridCells);
    EXPECT_EQ(grid_.ids[4], kResult);
    EXPECT_EQ(grid_.counts[4], 6);
    CraftAll(*inventory_, grid_, kHandGridCells);
    CountCraftable(grid_, kHandGridCells);
    EXPECT_EQ(grid_.ids[4], 0);
    EXPECT_EQ(ResultsHeld(), 9);
}

TEST_F(CraftingTest, ARecipeOutsideTheTableOrAnEmptyResultCraftsNothing) {
    FillInventory(false, 0);
    PutIngredients(7);
    grid_.matchedRecipe = 1;  // beyond the one recipe
    CraftOnce(*inventory_, grid_, kHandGridCells);
    CraftAll(*inventory_, grid_, kHandGridCells);
    grid_.matchedRecipe = 0;
    grid_.ids[4] = 0;  // nothing shown
    CraftOnce(*inventory_, grid_, kHandGridCells);
    CraftAll(*inventory_, grid_, kHandGridCells);
    CraftOnce(*inventory_, grid_, kBenchGridCells);  // the grid has no 9 cells
    EXPECT_EQ(ResultsHeld(), 0);
    EXPECT_EQ(grid_.counts[0], 7);
}

TEST_F(CraftingTest, RoomCountsStackGapsAndEmptySlots) {
    FillInventory(true, 13);
    EXPECT_EQ(InventoryRoomFor(*inventory_, kResult), 7);
    inventory_->inventoryIds[0] = 0;
    inventory_->inventoryIds[59] = kResult;
    inventory_->inventoryCounts[59] = 25;  // above its limit: no room, and no less
    EXPECT_EQ(InventoryRoomFor(*inventory_, kResult), 27);
    EXPECT_EQ(InventoryRoomFor(*inventory_, 0), 0);
    EXPECT_EQ(InventoryRoomFor(*inventory_, 500), 0);  // outside the item table
}

}  // namespace
