// Drawing the item windows of the inventory over the play scene's picture: the hotbar when
// no window is open, otherwise the open window's picture with its item grids at fixed
// offsets from the picture's place, the selected cell framed in blue, the selected item's
// name in a black box beside it, the held stack at the cursor, and a line of control help
// at the bottom of the screen while the help flag is on.
//
// Item counts and names use the engine's default font (size 10 inside the grids, 16
// elsewhere); the statistics and recipe numbers use the inventory's bitmap font. Every
// grid cell is 24 x 24 pixels. A container that has no slot for the window's key shows no
// contents, and a cursor outside a grid frames nothing.
#pragma once

class InventoryData;

// Draws the open window (or the hotbar) of the inventory; called once per frame.
void DrawInventoryWindow(InventoryData& inventory);

// Picture 21 at (x, y); for an item other than 0 it shows the item's cell and its count
// ("%3d", blue) at (x + 6, y + 13), counts of 0 included.
void DrawItemIcon(InventoryData& inventory, int itemId, int count, int x, int y);

// The grids of the windows, each drawn at default font size 10 and leaving it at 16.
// Inventory slots 48-59 in one row.
void DrawHotbarRow(InventoryData& inventory, int x, int y);
// Inventory slots 0-47 in 4 rows of 12.
void DrawBagGrid(InventoryData& inventory, int x, int y);
// The 60 stacks of the storage chest of `key` in 5 rows of 12 (cursor cells 60-119).
void DrawChestGrid(InventoryData& inventory, int x, int y, int key);
// The 12 sell slots in one row (cursor cells 60-71).
void DrawSellSlots(InventoryData& inventory, int x, int y);
// The 12 goods of the shop of `key` with their goods and cart counts; the selected goods'
// name is shown above the row.
void DrawShopGoods(InventoryData& inventory, int x, int y, int key);
// The 2 x 2 hand grid and the 3 x 3 workbench grid with their result cells.
void DrawHandGrid(InventoryData& inventory, int x, int y);
void DrawWorkbenchGrid(InventoryData& inventory, int x, int y);
// The record box: slot 0 at (x, y), slots 1-6 from x + 96.
void DrawMusicSlots(InventoryData& inventory, int x, int y);
// The material, fuel and output of the furnace of `key`.
void DrawFurnaceSlots(InventoryData& inventory, int x, int y, int key);
// The stack of the display stand of `key`.
void DrawDisplayStand(InventoryData& inventory, int x, int y, int key);
// The filtered recipe list, 9 rows of 24 result icons.
void DrawRecipeList(InventoryData& inventory, int x, int y);
// The recipe preview: nine ingredient cells, the result and the filter item.
void DrawRecipePreview(InventoryData& inventory, int x, int y);
