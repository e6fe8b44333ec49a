// What the world's containers do over time: furnaces smelt their material with their fuel
// as the play clock runs, treasure chests are filled with random loot and shops restocked
// by weighted random draws over the item table's chance columns, and the record box's
// first slot chooses the world music. The tables themselves, their slots and keys belong
// to the inventory data (container_tables.h); the clock that gathers the furnaces'
// pending time belongs to the world map.
#pragma once

class InventoryData;
struct FurnaceTable;

// One furnace step for all furnaces with the time gathered since the last (then cleared):
// a working furnace (a smeltable material, a fuel that burns, and an output that is empty
// or holds fewer than kSavedCountLimit of the material's result) burns one fuel per burn
// time and turns one material into its result per smelt time, at most one of each per step.
void TickFurnaces(FurnaceTable& furnaces);
// Whether the furnace with `key` would work now (its fire shows lit); false for no such
// furnace.
bool FurnaceCanRun(const FurnaceTable& furnaces, int key);

// Claims a storage chest for `key` and fills its first 1 to 9 slots with loot drawn with
// the loot A chances (chests made with the world) or B (chests of sub-maps); returns the
// chest's slot, or -1 when the storage table is full. Chances that give no item any leave
// the chest without loot.
int FillLootChestA(InventoryData& inventory, int key);
int FillLootChestB(InventoryData& inventory, int key);

// The chance band of a shop level: 1 below 30, 2 below 130, 3 below 400, 4 below 900,
// else 5.
int ShopBand(int level);
// Refills the 12 goods of every shop with draws from the band of `level` (0 for a new
// world, the special items sold so far for the daily restock).
void GenerateShopStock(InventoryData& inventory, int level);

// The world music track the item in the record box's first slot chooses, or -1 for none.
int WorldMusicTrack(int itemId);
// Stops the seven world music tracks (BGM entries 0-6 of the inventory's sound set).
void StopWorldMusic(InventoryData& inventory);
// Stops them, then plays the one that record box slot 0 chooses, if any.
void PlayWorldMusic(InventoryData& inventory);
