#include "game/play/recipes.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <span>

#include "game/framework/table_reader.h"

namespace {

// Room for a data file path of the asset lists.
constexpr int kPathBytes = 256;
// The most crafts one grid shows: the starting point of the running fewest.
constexpr int kMostCrafts = 99999;
// A value a short line left unread; no range below takes it.
constexpr int kUnread = INT_MIN;
// Where an index entry keeps its ingredient ids, counts and result.
constexpr std::size_t kEntryIds = 1;
constexpr std::size_t kEntryCounts = kEntryIds + kIndexPreviewCells;
constexpr std::size_t kEntryResult = kEntryCounts + kIndexPreviewCells;

bool IsItemId(int value) {
    return value >= 0 && value < kRecipeItemLimit;
}

bool IsRecipeCount(int value) {
    return value >= 0 && value < kRecipeCountLimit;
}

// ids items, then ids counts, then one result item and its count.
bool IsRecipeRow(std::span<const int> ids, std::span<const int> counts, int result,
                 int resultCount) {
    return std::all_of(ids.begin(), ids.end(), IsItemId) &&
           std::all_of(counts.begin(), counts.end(), IsRecipeCount) && IsItemId(result) &&
           IsRecipeCount(resultCount);
}

// Opens the file that the next 's' line of `list` names and reads its count line.
bool OpenListedTable(TableReader& list, TableReader& file, std::span<int> head) {
    char path[kPathBytes] = {};
    if (list.ReadTableLine({}, path)) return false;
    file.OpenTable(path);
    return !file.ReadTableLine(head);
}

// Reads `count` rows of `width` values into `rows` (replacing them), each checked by
// `valid`. False when a row is missing, does not fit `width` or is not valid.
template <typename Valid>
bool ReadRows(TableReader& file, int count, int width, std::vector<int>& rows, Valid valid) {
    rows.clear();
    std::vector<int> row(static_cast<std::size_t>(width));
    // Rows grow with the lines actually read, so a count the file does not hold costs
    // nothing before the reading fails.
    for (int r = 0; r < count; ++r) {
        std::fill(row.begin(), row.end(), kUnread);
        if (file.ReadTableLine(row) || !valid(std::span<const int>(row))) return false;
        rows.insert(rows.end(), row.begin(), row.end());
    }
    return true;
}

std::span<const int> RecipeRow(const CraftingGrid& grid, int r, int cells) {
    const std::size_t width = static_cast<std::size_t>(RecipeWidth(cells));
    return std::span<const int>(grid.recipes).subspan(static_cast<std::size_t>(r) * width, width);
}

// The entries the index holds: its count, as far as its table bears it out.
int StoredEntries(const RecipeIndex& index) {
    const int stored = static_cast<int>(index.entries.size() / kIndexEntryWidth);
    return std::clamp(index.entryCount, 0, stored);
}

std::span<const int> IndexEntry(const RecipeIndex& index, int j) {
    return std::span<const int>(index.entries)
        .subspan(static_cast<std::size_t>(j) * kIndexEntryWidth, kIndexEntryWidth);
}

// Whether every cell holds the recipe's id and at least its count; the quotients of the
// cells checked on the way lower `fewest`, also when a later cell falls short.
bool GridHoldsRecipe(const CraftingGrid& grid, std::span<const int> row, int cells, int& fewest) {
    for (int k = 0; k < cells; ++k)
        if (grid.ids[k] != row[k]) return false;
    for (int k = 0; k < cells; ++k) {
        const int need = row[cells + k];
        const int have = grid.counts[k];
        if (have < need) return false;
        if (need != 0) fewest = std::min(fewest, have / need);
    }
    return true;
}

}  // namespace

void CraftingGrid::AllocTwoIntArrays(int n) {
    ids.assign(static_cast<std::size_t>(std::max(n, 0)) + 1, 0);
    counts.assign(ids.size(), 0);
}

bool LoadCraftRecipes(TableReader& list, CraftingGrid& grid, int cells) {
    grid.recipes.clear();
    grid.recipeCount = 0;
    TableReader file;
    int head[2] = {kUnread, kUnread};
    if (!OpenListedTable(list, file, head) || head[1] != cells || head[0] < 0) return true;
    const auto valid = [cells](std::span<const int> row) {
        const std::size_t c = static_cast<std::size_t>(cells);
        return IsRecipeRow(row.subspan(0, c), row.subspan(c, c), row[2 * c], row[2 * c + 1]);
    };
    if (!ReadRows(file, head[0], RecipeWidth(cells), grid.recipes, valid)) {
        grid.recipes.clear();
        return true;
    }
    grid.recipeCount = head[0];
    return false;
}

bool GridFitsRecipes(const CraftingGrid& grid, int cells) {
    return cells >= 0 && grid.Cells() == cells && grid.counts.size() == grid.ids.size() &&
           grid.recipeCount >= 0 &&
           grid.recipes.size() == static_cast<std::size_t>(grid.recipeCount) * RecipeWidth(cells);
}

void CountCraftable(CraftingGrid& grid, int cells) {
    if (cells < 0 || grid.Cells() != cells || grid.counts.size() != grid.ids.size()) return;
    int fewest = kMostCrafts;
    int taken = -1;
    const bool recipesFit = GridFitsRecipes(grid, cells);
    for (int r = 0; recipesFit && r < grid.recipeCount; ++r) {
        if (GridHoldsRecipe(grid, RecipeRow(grid, r, cells), cells, fewest)) {
            taken = r;
            break;
        }
    }
    if (taken < 0) {
        grid.ids[cells] = 0;
        grid.counts[cells] = 0;
        return;
    }
    grid.matchedRecipe = taken;
    std::span<const int> row = RecipeRow(grid, taken, cells);
    grid.ids[cells] = row[2 * cells];
    grid.counts[cells] = row[2 * cells + 1] * fewest;
}

void RecipeIndex::ClearRecipePreview() {
    previewIds.assign(kIndexPreviewCells + 1, 0);
    previewCounts.assign(kIndexPreviewCells + 1, 0);
}

bool LoadRecipeIndex(TableReader& list, RecipeIndex& index) {
    index.entries.clear();
    index.entryCount = 0;
    index.filtered.clear();
    TableReader file;
    int head[1] = {kUnread};
    if (!OpenListedTable(list, file, head) || head[0] < 0) return true;
    const auto valid = [](std::span<const int> entry) {
        return entry[0] != kUnread && IsRecipeRow(entry.subspan(kEntryIds, kIndexPreviewCells),
                                                  entry.subspan(kEntryCounts, kIndexPreviewCells),
                                                  entry[kEntryResult], entry[kEntryResult + 1]);
    };
    if (!ReadRows(file, head[0], kIndexEntryWidth, index.entries, valid)) {
        index.entries.clear();
        return true;
    }
    index.entryCount = head[0];
    return false;
}

void FilterRecipesByItem(RecipeIndex& index) {
    const int stored = StoredEntries(index);
    index.filtered.assign(static_cast<std::size_t>(stored) * 2, 0);
    const int listed = std::min(stored, index.recipeLevel);
    std::size_t next = 0;
    for (int j = 0; j < listed; ++j) {
        std::span<const int> entry = IndexEntry(index, j);
        std::span<const int> ids = entry.subspan(kEntryIds, kIndexPreviewCells);
        if (index.filterItem != 0 &&
            std::find(ids.begin(), ids.end(), index.filterItem) == ids.end())
            continue;
        index.filtered[next++] = entry[0];
        index.filtered[next++] = entry[kEntryResult];
    }
}

void PreviewRecipe(RecipeIndex& index, int key) {
    const int stored = StoredEntries(index);
    for (int j = 0; j < stored; ++j) {
        std::span<const int> entry = IndexEntry(index, j);
        if (entry[0] != key) continue;
        // The ids and counts of the 9 cells and the result, in the preview's order.
        index.ClearRecipePreview();
        std::copy_n(entry.begin() + kEntryIds, kIndexPreviewCells, index.previewIds.begin());
        std::copy_n(entry.begin() + kEntryCounts, kIndexPreviewCells, index.previewCounts.begin());
        index.previewIds[kIndexPreviewCells] = entry[kEntryResult];
        index.previewCounts[kIndexPreviewCells] = entry[kEntryResult + 1];
        return;
    }
}
