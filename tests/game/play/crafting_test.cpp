/*
 * Tests crafting from a grid into the inventory, and the count of room for an item. The first
 * fixture sets up 100 items with a stack limit of 20 and a hand grid with one recipe. For each
 * case it fills the inventory, places ingredients and recounts what the grid can make, then crafts
 * once or crafts all. Each case checks the results held and the ingredients left. The data-set
 * fixture loads the generated item table and workbench recipes, then checks that every tool and
 * armour recipe makes whole pieces.
 */
#include "game/play/crafting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "game/framework/table_reader.h"
#include "game/play/creature_spawning.h"
#include "game/play/inventory.h"
#include "game/play/recipes.h"
#include "game/play/tile_rules.h"
#include "tests/support/engine_fixture.h"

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
        // One recipe row lays out each cell's ingredient id, then each cell's needed count, then
        // the result id and result count; the data-set test reads bench rows by the same layout.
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
        // Recounting fills the result cell at index 4 with what the ingredients can make: 7
        // ingredients at 2 per craft give 3 crafts, shown as 9. The craft calls act on that shown
        // result, so with the cell emptied nothing is crafted.
        CountCraftable(grid_, kHandGridCells);
    }
    // Results may land in several stacks and empty slots, so they are summed over the whole
    // inventory rather than read from slot 48.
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
    // For all with room for 7 of 9, slot 48 holds 13 of a limit of 20, leaving 7. Two crafts (6)
    // fit and a third does not, so 4 of the 7 ingredients go, leaving 3 and 19 results. A single
    // craft that cannot fit whole, with room for 2 of 3, takes nothing.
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
    // Each case refills every slot and recounts the grid, so no case depends on what the one
    // before left.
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
    // Five ingredients are left, enough for two crafts, shown as 6. After crafting all, one
    // ingredient remains, which is too few, so the result cell is cleared.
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
    // Every other slot is a full filler stack, so only slot 48's gap of 20 - 13 = 7 counts.
    EXPECT_EQ(InventoryRoomFor(*inventory_, kResult), 7);
    inventory_->inventoryIds[0] = 0;
    inventory_->inventoryIds[59] = kResult;
    inventory_->inventoryCounts[59] = 25;  // above its limit: no room, and no less
    // Slot 0 now counts as empty and adds a whole limit of 20, whatever count it still holds; the
    // over-full stack adds nothing, giving 7 + 20 = 27.
    EXPECT_EQ(InventoryRoomFor(*inventory_, kResult), 27);
    EXPECT_EQ(InventoryRoomFor(*inventory_, 0), 0);
    EXPECT_EQ(InventoryRoomFor(*inventory_, 500), 0);  // outside the item table
}

// The generated data set's item table and workbench recipes.
class DataSetCrafting : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
        const std::filesystem::path play = std::filesystem::path(BRASK_DATASET_DIR) / "Data/Play";
        // The test is skipped, not failed, when the generated data set has not been built.
        if (!std::filesystem::exists(play / "items.txt")) GTEST_SKIP() << "no generated data set";
        for (const char* name : {"items.txt", "recipes_bench.txt"})
            std::filesystem::copy_file(play / name, name);
        // The recipe loader reads a list whose text lines name recipe files; here it names the one
        // copied bench file, relative to the test folder.
        std::ofstream("list.txt", std::ios::binary) << "s,recipes_bench.txt\r\n";
        TableReader items("items.txt");
        ItemTable table;
        ASSERT_TRUE(LoadItemTable(items, table));
        inventory_->SetItemTable(table);
        TableReader list("list.txt");
        // The loader reports failure with true, as the table reader does, so false means the bench
        // recipes loaded.
        ASSERT_FALSE(LoadCraftRecipes(list, bench_, kBenchGridCells));
        bench_.AllocTwoIntArrays(kBenchGridCells);
    }

    std::unique_ptr<InventoryData> inventory_ = std::make_unique<InventoryData>();
    CraftingGrid bench_;
};

// Every tool and armour recipe, crafted once and crafted all from the ingredients of two
// crafts into an empty inventory, makes whole pieces: each stack holds the item's full
// durability (its stack limit), not a piece that breaks at its first use.
TEST_F(DataSetCrafting, ToolsAndArmourComeWithFullDurability) {
    constexpr int width = RecipeWidth(kBenchGridCells);
    int checked = 0;
    for (int r = 0; r < bench_.recipeCount; ++r) {
        const int* row = bench_.recipes.data() + r * width;
        const int result = row[2 * kBenchGridCells];
        // Only results that are tools or armour are checked; other results are left out.
        if (!IsToolItem(result) && ArmourTier(result) == 0) continue;
        ++checked;
        const int limit = inventory_->StackLimit(result);
        // A limit of 1 could not tell a whole piece from a worn one, so the check needs a larger
        // limit.
        ASSERT_GT(limit, 1) << "item " << result;
        for (int crafts : {1, 2}) {
            std::fill_n(inventory_->inventoryIds.Data(), kInventorySlotCount, 0);
            std::fill_n(inventory_->inventoryCounts.Data(), kInventorySlotCount, 0);
            for (int k = 0; k < kBenchGridCells; ++k) {
                bench_.ids[k] = row[k];
                // Each cell gets the recipe's count times the number of crafts, so crafting all
                // from these ingredients should make exactly two pieces.
                bench_.counts[k] = row[kBenchGridCells + k] * crafts;
            }
            CountCraftable(bench_, kBenchGridCells);
            (crafts == 1 ? CraftOnce : CraftAll)(*inventory_, bench_, kBenchGridCells);
            int pieces = 0;
            for (int s = 0; s < kInventorySlotCount; ++s) {
                if (inventory_->inventoryIds[s] == 0) continue;
                EXPECT_EQ(inventory_->inventoryIds[s], result) << "recipe " << r;
                EXPECT_EQ(inventory_->inventoryCounts[s], limit)
                    << "item " << result << " of recipe " << r;
                ++pieces;
            }
            // One piece per craft: two crafts must fill two slots with full stacks, not merge into
            // one stack.
            EXPECT_EQ(pieces, crafts) << "item " << result << " of recipe " << r;
        }
    }
    // Four tools and four armour pieces in five tiers.
    EXPECT_GE(checked, 40);
}

}  // namespace
