// The two craft steps of the crafting windows: one craft of the grid's matched recipe, or
// every craft its result cell shows, into the inventory. The grid's ingredients are used
// up only for the crafts whose whole result the inventory takes: a craft that does not fit
// adds nothing, so no result is made without its ingredients.
#pragma once

class InventoryData;
struct CraftingGrid;

// How many of `itemId` the inventory can take now: the room left in its stacks of that
// item and a full stack for every empty slot.
int InventoryRoomFor(const InventoryData& inventory, int itemId);

// One craft of the recipe that the last matching of the grid (C cells) took: its result
// into the inventory and its counts out of the grid's cells (a cell reaching 0 empties).
// Nothing when the result cell is empty or the whole result does not fit.
void CraftOnce(InventoryData& inventory, CraftingGrid& grid, int cells);
// As many crafts as the result cell shows and the inventory takes whole.
void CraftAll(InventoryData& inventory, CraftingGrid& grid, int cells);
