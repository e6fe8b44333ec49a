#include "game/play/recipes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/framework/table_reader.h"
#include "tests/support/engine_fixture.h"

namespace {

class RecipeFilesTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
    }
    // Writes the lines, each ended by CR LF.
    void Write(const std::string& name, const std::vector<std::string>& lines) {
        std::ofstream out(std::filesystem::path(folder_) / name, std::ios::binary);
        for (const std::string& line : lines)
            out << line << "\r\n";
    }

    struct Loaded {
        CraftingGrid hand, bench;
        RecipeIndex index;
    };
    // Loads the hand recipes, the workbench recipes and the index from the three files,
    // named in this order by a list as the window asset list names them.
    void LoadListed(const std::string& hand, const std::string& bench, const std::string& index,
                    Loaded& loaded) {
        Write("list.txt", {"s," + hand, "s," + bench, "s," + index});
        TableReader list("list.txt");
        ASSERT_FALSE(LoadCraftRecipes(list, loaded.hand, kHandGridCells));
        ASSERT_FALSE(LoadCraftRecipes(list, loaded.bench, kBenchGridCells));
        ASSERT_FALSE(LoadRecipeIndex(list, loaded.index));
    }
};

TEST_F(RecipeFilesTest, BothGridsAndTheIndexLoadInListOrder) {
    Write("hand.txt", {"i,2,4", "i,10,0,0,0,2,0,0,0,5,3", "i,10,10,0,0,1,1,0,0,88,4"});
    Write("bench.txt", {"i,1,9", "i,1,2,3,4,5,6,7,8,9,1,1,1,1,1,1,1,1,1,998,9999"});
    Write("index.txt", {"i,2", "i,100,10,0,0,0,0,0,0,0,0,2,0,0,0,0,0,0,0,0,5,3",
                        "i,-7,0,0,0,0,0,0,0,0,11,0,0,0,0,0,0,0,0,1,12,1"});
    Loaded loaded;
    ASSERT_NO_FATAL_FAILURE(LoadListed("hand.txt", "bench.txt", "index.txt", loaded));
    const auto& [hand, bench, index] = loaded;

    EXPECT_EQ(hand.recipeCount, 2);
    EXPECT_EQ(hand.recipes,
              (std::vector<int>{10, 0, 0, 0, 2, 0, 0, 0, 5, 3, 10, 10, 0, 0, 1, 1, 0, 0, 88, 4}));
    EXPECT_EQ(bench.recipeCount, 1);
    EXPECT_EQ(bench.recipes,
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 1, 1, 1, 1, 1, 1, 1, 1, 998, 9999}));
    EXPECT_EQ(index.entryCount, 2);
    ASSERT_EQ(index.entries.size(), 42u);
    EXPECT_EQ(index.entries[21], -7);  // any key is taken
    EXPECT_EQ(index.entries[41], 1);
}

struct DamagedCase {
    const char* what;
    std::vector<std::string> lines;  // the hand recipe file; nullptr-free, empty = missing
};

// Every damaged file is refused whole: a grid that held recipes has none afterwards.
TEST_F(RecipeFilesTest, DamagedRecipeFilesLeaveTheGridWithoutRecipes) {
    const DamagedCase cases[] = {
        {"missing file", {}},
        {"workbench cell count", {"i,1,9", "i,1,2,3,4,5,6,7,8,9,1,1,1,1,1,1,1,1,1,5,1"}},
        {"head without cell count", {"i,1", "i,10,0,0,0,2,0,0,0,5,3"}},
        {"negative recipe count", {"i,-1,4"}},
        {"fewer recipes than counted", {"i,3,4", "i,10,0,0,0,2,0,0,0,5,3"}},
        {"short recipe", {"i,1,4", "i,10,0,0,0,2,0,0,0,5"}},
        {"long recipe", {"i,1,4", "i,10,0,0,0,2,0,0,0,5,3,1"}},
        {"ingredient id 999", {"i,1,4", "i,999,0,0,0,2,0,0,0,5,3"}},
        {"negative ingredient id", {"i,1,4", "i,-1,0,0,0,2,0,0,0,5,3"}},
        {"result id 999", {"i,1,4", "i,10,0,0,0,2,0,0,0,999,3"}},
        {"negative count", {"i,1,4", "i,10,0,0,0,-2,0,0,0,5,3"}},
        {"result count 10000", {"i,1,4", "i,10,0,0,0,2,0,0,0,5,10000"}},
        {"text line as recipe", {"i,1,4", "s,10"}},
        {"letters in a recipe", {"i,1,4", "i,10,0,0,0,2,0,0,0,5,x"}},
    };
    for (const DamagedCase& c : cases) {
        std::filesystem::remove(std::filesystem::path(folder_) / "hand.txt");
        if (!c.lines.empty()) Write("hand.txt", c.lines);
        Write("list.txt", {"s,good.txt", "s,hand.txt"});
        Write("good.txt", {"i,1,4", "i,1,0,0,0,1,0,0,0,2,1"});
        TableReader list("list.txt");
        CraftingGrid grid;
        ASSERT_FALSE(LoadCraftRecipes(list, grid, kHandGridCells)) << c.what;
        ASSERT_EQ(grid.recipeCount, 1) << c.what;
        EXPECT_TRUE(LoadCraftRecipes(list, grid, kHandGridCells)) << c.what;
        EXPECT_EQ(grid.recipeCount, 0) << c.what;
        EXPECT_TRUE(grid.recipes.empty()) << c.what;
    }
}

TEST_F(RecipeFilesTest, DamagedIndexFilesLeaveTheIndexEmpty) {
    const std::string entry = "i,100,10,0,0,0,0,0,0,0,0,2,0,0,0,0,0,0,0,0,5,3";
    const DamagedCase cases[] = {
        {"missing file", {}},
        {"a text line for the count", {"s,1", entry}},
        {"negative count", {"i,-4"}},
        {"fewer entries than counted", {"i,2", entry}},
        {"short entry", {"i,1", entry.substr(0, entry.size() - 2)}},
        {"long entry", {"i,1", entry + ",1"}},
        {"ingredient id 1000", {"i,1", "i,100,1000,0,0,0,0,0,0,0,0,2,0,0,0,0,0,0,0,0,5,3"}},
        {"negative result count", {"i,1", "i,100,10,0,0,0,0,0,0,0,0,2,0,0,0,0,0,0,0,0,5,-3"}},
    };
    for (const DamagedCase& c : cases) {
        std::filesystem::remove(std::filesystem::path(folder_) / "index.txt");
        if (!c.lines.empty()) Write("index.txt", c.lines);
        Write("list.txt", {"s,good.txt", "s,index.txt"});
        Write("good.txt", {"i,1", entry});
        TableReader list("list.txt");
        RecipeIndex index;
        ASSERT_FALSE(LoadRecipeIndex(list, index)) << c.what;
        index.recipeLevel = 5;
        EXPECT_TRUE(LoadRecipeIndex(list, index)) << c.what;
        EXPECT_EQ(index.entryCount, 0) << c.what;
        FilterRecipesByItem(index);
        EXPECT_TRUE(index.filtered.empty()) << c.what;
    }
}

// The generated data set's files load as the window asset list names them, and a grid
// with its first hand recipe (1 x item 10 -> 4 x item 5) shows what that makes.
TEST_F(RecipeFilesTest, TheDataSetsRecipeFilesLoad) {
    std::filesystem::create_directory_symlink(BRASK_DATASET_DIR "/Data", folder_ + "/Data");
    Loaded loaded;
    ASSERT_NO_FATAL_FAILURE(LoadListed("Data/Play/recipes_hand.txt", "Data/Play/recipes_bench.txt",
                                       "Data/Play/recipe_index.txt", loaded));
    auto& [hand, bench, index] = loaded;
    EXPECT_GT(bench.recipeCount, 0);
    EXPECT_EQ(index.entryCount, hand.recipeCount + bench.recipeCount);
    hand.AllocTwoIntArrays(kHandGridCells);
    hand.ids[0] = 10;
    hand.counts[0] = 3;
    CountCraftable(hand, kHandGridCells);
    EXPECT_EQ(hand.ids[4], 5);
    EXPECT_EQ(hand.counts[4], 12);
}

TEST_F(RecipeFilesTest, AListWithoutItsPathLinesLoadsNothing) {
    Write("list.txt", {"i,4"});
    TableReader list("list.txt");
    CraftingGrid grid;
    RecipeIndex index;
    EXPECT_TRUE(LoadCraftRecipes(list, grid, kHandGridCells));
    EXPECT_TRUE(LoadRecipeIndex(list, index));
    TableReader missing("no_list.txt");
    EXPECT_TRUE(LoadCraftRecipes(missing, grid, kHandGridCells));
}

// Hand-grid recipes (2 x 2, cells row by row):
//   0: 2 x item 10 in the top left cell         -> 3 x item 5
//   1: item 10 in both top cells, 1 each        -> 4 x item 88
//   2: items 20, 21 on the top row, 2 and 5     -> 1 x item 30
//   3: items 20, 21 on the top row, 1 and 1     -> 2 x item 31
const std::vector<int> kHandRecipes = {
    10, 0,  0, 0, 2, 0, 0, 0, 5,  3,  //
    10, 10, 0, 0, 1, 1, 0, 0, 88, 4,  //
    20, 21, 0, 0, 2, 5, 0, 0, 30, 1,  //
    20, 21, 0, 0, 1, 1, 0, 0, 31, 2,
};

CraftingGrid HandGrid(std::vector<int> ids, std::vector<int> counts) {
    CraftingGrid grid;
    grid.AllocTwoIntArrays(kHandGridCells);
    std::copy(ids.begin(), ids.end(), grid.ids.begin());
    std::copy(counts.begin(), counts.end(), grid.counts.begin());
    grid.recipes = kHandRecipes;
    grid.recipeCount = 4;
    grid.matchedRecipe = -1;
    return grid;
}

struct MatchCase {
    const char* what;
    std::vector<int> ids, counts;
    int resultId, resultCount, matched;
};

TEST(CountCraftable, TheFirstRecipeTheGridHoldsGivesItsResultTimesTheCrafts) {
    const MatchCase cases[] = {
        {"7 of 2 needed makes 3 crafts", {10, 0, 0, 0}, {7, 0, 0, 0}, 5, 9, 0},
        {"exactly one craft", {10, 0, 0, 0}, {2, 0, 0, 0}, 5, 3, 0},
        {"too few for one craft", {10, 0, 0, 0}, {1, 0, 0, 0}, 0, 0, -1},
        {"the same item a column to the right", {0, 10, 0, 0}, {7, 0, 0, 0}, 0, 0, -1},
        {"the same item a row lower", {0, 0, 10, 0}, {7, 0, 0, 0}, 0, 0, -1},
        {"an extra item in a cell the recipe leaves empty", {10, 0, 0, 3}, {7, 0, 0, 1}, 0, 0, -1},
        {"the fewer of two cells", {10, 10, 0, 0}, {3, 5, 0, 0}, 88, 12, 1},
        {"an empty grid", {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0, -1},
        // Recipe 2 matches the ids, lowers the fewest to 4 / 2 = 2, then lacks item 21:
        // recipe 3 is taken with 2 crafts, not the 3 its own cells allow.
        {"a failed recipe's quotient stays", {20, 21, 0, 0}, {4, 3, 0, 0}, 31, 4, 3},
        {"recipe 2 itself", {20, 21, 0, 0}, {4, 11, 0, 0}, 30, 2, 2},
    };
    for (const MatchCase& c : cases) {
        CraftingGrid grid = HandGrid(c.ids, c.counts);
        grid.ids[4] = 77;  // a stale result
        grid.counts[4] = 7;
        CountCraftable(grid, kHandGridCells);
        EXPECT_EQ(grid.ids[4], c.resultId) << c.what;
        EXPECT_EQ(grid.counts[4], c.resultCount) << c.what;
        EXPECT_EQ(grid.matchedRecipe, c.matched) << c.what;
        // The grid's own cells are never changed by the matching.
        EXPECT_EQ(std::vector<int>(grid.ids.begin(), grid.ids.begin() + 4), c.ids) << c.what;
    }
}

TEST(CountCraftable, AGridOfAnotherSizeIsNotMatched) {
    // A hand grid asked to match as a workbench has no 9 cells: it is left as it is.
    CraftingGrid hand = HandGrid({10, 0, 0, 0}, {7, 0, 0, 0});
    CountCraftable(hand, kBenchGridCells);
    EXPECT_EQ(hand.ids[4], 0);
    EXPECT_EQ(hand.matchedRecipe, -1);
    // Hand recipes in a workbench grid: their rows are read as no workbench row.
    CraftingGrid bench;
    bench.AllocTwoIntArrays(kBenchGridCells);
    bench.ids[0] = 10;
    bench.counts[0] = 7;
    bench.ids[9] = 5;
    bench.recipes = kHandRecipes;
    bench.recipeCount = 4;
    CountCraftable(bench, kBenchGridCells);
    EXPECT_EQ(bench.ids[9], 0);
    EXPECT_EQ(bench.counts[9], 0);
    // Never allocated.
    CraftingGrid none;
    CountCraftable(none, kHandGridCells);
    EXPECT_TRUE(none.ids.empty());
}

// Entries: key, 9 ids, 9 counts, result id, result count.
RecipeIndex ThreeEntryIndex() {
    RecipeIndex index;
    index.entries = {
        100, 10, 0,  0, 0, 0, 0, 0, 0, 0,  2, 0, 0, 0, 0, 0, 0, 0, 0, 5,  3,  //
        101, 10, 11, 0, 0, 0, 0, 0, 0, 0,  1, 1, 0, 0, 0, 0, 0, 0, 0, 88, 4,  //
        102, 0,  0,  0, 0, 0, 0, 0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 6, 40, 1,
    };
    index.entryCount = 3;
    return index;
}

struct FilterCase {
    int filterItem, recipeLevel;
    std::vector<int> filtered;
};

TEST(RecipeIndex, TheListHoldsTheAvailableRecipesThatUseTheItem) {
    const FilterCase cases[] = {
        {0, 3, {100, 5, 101, 88, 102, 40}},  // an empty hotbar slot lists all
        {0, 2, {100, 5, 101, 88, 0, 0}},     // only the first entries are known
        {0, 0, {0, 0, 0, 0, 0, 0}},          // recipe level 0: nothing
        {0, -3, {0, 0, 0, 0, 0, 0}},
        {0, 50, {100, 5, 101, 88, 102, 40}},  // a level beyond the entries
        {10, 3, {100, 5, 101, 88, 0, 0}},
        {11, 3, {101, 88, 102, 40, 0, 0}},  // the last cell of entry 102 counts too
        {11, 2, {101, 88, 0, 0, 0, 0}},
        {5, 3, {0, 0, 0, 0, 0, 0}},  // a result is no ingredient
    };
    for (const FilterCase& c : cases) {
        RecipeIndex index = ThreeEntryIndex();
        index.filtered = {1, 2, 3, 4, 5, 6, 7, 8};  // a previous list
        index.filterItem = c.filterItem;
        index.recipeLevel = c.recipeLevel;
        FilterRecipesByItem(index);
        EXPECT_EQ(index.filtered, c.filtered) << c.filterItem << " " << c.recipeLevel;
    }
}

TEST(RecipeIndex, APreviewShowsTheFirstEntryWithTheKey) {
    RecipeIndex index = ThreeEntryIndex();
    index.entries.insert(index.entries.end(),
                         {101, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9});
    index.entryCount = 4;
    PreviewRecipe(index, 101);
    EXPECT_EQ(index.previewIds, (std::vector<int>{10, 11, 0, 0, 0, 0, 0, 0, 0, 88}));
    EXPECT_EQ(index.previewCounts, (std::vector<int>{1, 1, 0, 0, 0, 0, 0, 0, 0, 4}));
    PreviewRecipe(index, 0);  // the window's key past the last listed recipe
    PreviewRecipe(index, 555);
    EXPECT_EQ(index.previewIds[9], 88);
    PreviewRecipe(index, 102);
    EXPECT_EQ(index.previewIds, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 11, 40}));
    EXPECT_EQ(index.previewCounts, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 6, 1}));
    index.ClearRecipePreview();
    EXPECT_EQ(index.previewIds, std::vector<int>(10, 0));
}

TEST(RecipeIndex, ACountBeyondTheStoredEntriesReadsOnlyWhatIsThere) {
    RecipeIndex index = ThreeEntryIndex();
    index.entryCount = 1000;
    index.recipeLevel = 1000;
    FilterRecipesByItem(index);
    EXPECT_EQ(index.filtered, (std::vector<int>{100, 5, 101, 88, 102, 40}));
    PreviewRecipe(index, 999);
    EXPECT_EQ(index.previewIds, std::vector<int>(10, 0));
}

}  // namespace
