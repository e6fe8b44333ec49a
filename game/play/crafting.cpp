/*
 * Performs crafting from a grid whose last matching stored a recipe index. MatchedRecipe slices
 * that recipe out of the grid's flat recipe array. InventoryRoomFor measures how much of the
 * result the inventory can hold. Craft adds the results and subtracts the ingredients. CraftOnce
 * and CraftAll differ only in how many crafts they hand to Craft, and both check room before any
 * cell changes.
 */
#include "game/play/crafting.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "game/play/inventory.h"
#include "game/play/recipes.h"

namespace {

// The recipe the last matching took, when the grid and its recipes fit C cells and a
// result shows; empty otherwise.
std::span<const int> MatchedRecipe(const CraftingGrid& grid, int cells) {
    // Recipe r occupies width entries starting at r times width. An index outside 0 to recipeCount
    // - 1, or an empty result cell (grid.ids[cells]), gives an empty span, which callers treat as
    // nothing to craft.
    const int width = RecipeWidth(cells);
    if (!GridFitsRecipes(grid, cells) || grid.ids[cells] == 0 || grid.matchedRecipe < 0 ||
        grid.matchedRecipe >= grid.recipeCount)
        return {};
    return std::span<const int>(grid.recipes)
        .subspan(static_cast<std::size_t>(grid.matchedRecipe) * width, width);
}

// Puts `crafts` results into the inventory and takes their ingredients from the grid.
void Craft(InventoryData& inventory, CraftingGrid& grid, std::span<const int> recipe, int cells,
           int crafts) {
    // Entry 2C + 1 holds the result count, and entries C to 2C - 1 hold the per-cell ingredient
    // counts. A result count of 0 or less adds nothing, but the ingredients are still taken.
    const int resultCount = recipe[2 * cells + 1];
    if (resultCount > 0) inventory.AddItemToInventory(grid.ids[cells], resultCount * crafts);
    for (int k = 0; k < cells; ++k) {
        // Ingredients for all crafts are subtracted at once; a cell that falls to 0 or below is
        // emptied, id and count both.
        grid.counts[k] -= recipe[cells + k] * crafts;
        if (grid.counts[k] <= 0) {
            grid.ids[k] = 0;
            grid.counts[k] = 0;
        }
    }
}

}  // namespace

int InventoryRoomFor(const InventoryData& inventory, int itemId) {
    const int limit = inventory.StackLimit(itemId);
    if (itemId == 0 || limit < 1) return 0;
    // A full stack counted for every empty slot could pass the int range, so the sum is kept in 64
    // bits and capped at INT32_MAX. A stack already over its limit adds 0, never negative room.
    std::int64_t room = 0;
    for (int s = 0; s < kInventorySlotCount; ++s) {
        if (inventory.inventoryIds[s] == 0)
            room += limit;
        else if (inventory.inventoryIds[s] == itemId)
            room += std::max(limit - inventory.inventoryCounts[s], 0);
    }
    return static_cast<int>(std::min<std::int64_t>(room, INT32_MAX));
}

void CraftOnce(InventoryData& inventory, CraftingGrid& grid, int cells) {
    std::span<const int> recipe = MatchedRecipe(grid, cells);
    if (recipe.empty()) return;
    // Room is required for the whole result count, so a craft that only partly fits does nothing.
    if (InventoryRoomFor(inventory, grid.ids[cells]) < recipe[2 * cells + 1]) return;
    Craft(inventory, grid, recipe, cells, 1);
}

void CraftAll(InventoryData& inventory, CraftingGrid& grid, int cells) {
    std::span<const int> recipe = MatchedRecipe(grid, cells);
    if (recipe.empty()) return;
    const int resultCount = recipe[2 * cells + 1];
    // A recipe that makes nothing is never crafted in bulk.
    if (resultCount <= 0) return;
    // The result cell's count bounds the total made. E.g. with a result count of 4, a shown 20 and
    // room for 10, fitting is 10, giving 10 / 4 = 2 crafts and 8 items.
    const int fitting = std::min(grid.counts[cells], InventoryRoomFor(inventory, grid.ids[cells]));
    const int crafts = fitting / resultCount;
    if (crafts > 0) Craft(inventory, grid, recipe, cells, crafts);
}
