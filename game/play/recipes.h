// Crafting: the hand (2 x 2) and workbench (3 x 3) grids with their recipe tables read from
// the recipe files, the matching that fills a grid's result cell every frame, and the recipe
// index behind the recipe window (the recipes that use an item, and a preview of one).
// The grids and the index are held by the inventory data.
//
// A recipe file is an 'i' line {recipe count R, cell count C}, then R 'i' lines of 2C + 2
// values: the C ingredient ids in grid order (row by row, 0 = the cell stays empty), the C
// ingredient counts, the result id and the result count of one craft. The index file is an
// 'i' line with the entry count, then one 'i' line per entry: key, 9 ingredient ids,
// 9 counts, result id, result count. Loading refuses a damaged file whole (the table stays
// empty, so nothing matches or is listed) rather than keep a part of it.
#pragma once

#include <vector>

class TableReader;

// Cells of the hand grid and of the workbench grid.
inline constexpr int kHandGridCells = 4;
inline constexpr int kBenchGridCells = 9;
// Item ids run from 0 to 998; recipe counts from 0 to 9999, so that a result count times
// the most crafts one grid can show (99999) still fits an int.
inline constexpr int kRecipeItemLimit = 999;
inline constexpr int kRecipeCountLimit = 10000;

struct CraftingGrid {
    // Gives the grid n cells and the result cell behind them, all empty.
    void AllocTwoIntArrays(int n);
    int Cells() const { return static_cast<int>(ids.size()) - 1; }

    // Cells 0..C-1 row by row, then the result cell (its count: what can be made now).
    std::vector<int> ids;
    std::vector<int> counts;
    // R rows of 2C + 2 values in file order.
    std::vector<int> recipes;
    int matchedRecipe = 0;
    int recipeCount = 0;
};

// One recipe row of a grid with C cells.
inline constexpr int RecipeWidth(int cells) {
    return 2 * cells + 2;
}

// Reads the next 's' line of `list` (a recipe file path) and that file, whose cell count
// must be `cells`, into the grid's recipes, replacing the previous ones. True on failure:
// the path line, a missing file, another cell count, a short or long recipe line, an id
// outside 0..998 or a count outside 0..9999; the grid then has no recipes.
bool LoadCraftRecipes(TableReader& list, CraftingGrid& grid, int cells);

// Whether the grid has C cells and its recipe table holds its recipe count of C-cell rows.
bool GridFitsRecipes(const CraftingGrid& grid, int cells);

// Matches the grid's C cells against its recipes in file order and sets the result cell:
// the first recipe whose ids equal the cells' ids and whose counts the cells hold gives its
// result, times the fewest crafts any needed cell allows; no recipe gives an empty result.
// The running fewest is shared by every recipe tried in one call. A grid without C cells
// is left alone; recipes read for another cell count match nothing.
void CountCraftable(CraftingGrid& grid, int cells);

// Entries of the recipe index: key, 9 ids, 9 counts, result id, result count.
inline constexpr int kIndexPreviewCells = 9;
inline constexpr int kIndexEntryWidth = 21;

struct RecipeIndex {
    RecipeIndex() { ClearRecipePreview(); }
    // Fresh, zeroed preview records (9 ingredient cells and the result).
    void ClearRecipePreview();

    std::vector<int> previewIds;
    std::vector<int> previewCounts;
    int filterItem = 0;
    // Only this many entries, from the first, take part in the listing.
    int recipeLevel = 0;
    std::vector<int> entries;
    int entryCount = 0;
    // Pairs {recipe key, result id}; zero past the last match.
    std::vector<int> filtered;
};

// Reads the next 's' line of `list` (the index file path) and that file into the index,
// replacing its entries. True on failure (as LoadCraftRecipes; any key is taken); the index
// then has no entries.
bool LoadRecipeIndex(TableReader& list, RecipeIndex& index);
// Rebuilds the filtered list: every entry below the recipe level that uses the filter
// item as an ingredient, or every such entry when the filter item is 0.
void FilterRecipesByItem(RecipeIndex& index);
// Copies the first entry with `key` into the preview records; no such entry changes nothing.
void PreviewRecipe(RecipeIndex& index, int key);
