// The world's containers: one slot per placed furnace, storage chest, shop, display stand
// or creature group, found by a key made from the CellIndex of the object's tile (the cell
// itself in the overworld, see SubMapKeys for the sub-maps; 0 marks a free slot), plus the
// record box's slots and the selling window's sell box. Each table owns its arrays,
// allocated zeroed when it is made. This module holds the tables and their slot operations
// (claim, free, find); what the containers do over time (smelting, loot, restocking, music)
// lives with the furnace and shop logic.
#pragma once

#include <cstdint>

#include "game/framework/bounded_value.h"

inline constexpr int kFurnaceSlots = 255;
inline constexpr int kFurnaceStacks = 3;    // fuel, material, output
inline constexpr int kFurnaceProgress = 2;  // fuel time burnt, smelting time spent
inline constexpr int kStorageSlots = 10000;
inline constexpr int kStorageStacks = 60;
inline constexpr int kShopSlots = 10000;
inline constexpr int kShopGoods = 12;
inline constexpr int kDisplayStandSlots = 10000;
inline constexpr int kMusicSlotCount = 7;
inline constexpr int kSellSlots = 12;
inline constexpr int kCreatureGroupSlots = 999;
inline constexpr int kCreatureGroupKinds = 6;  // creature types 2 to 7
// The largest stack count the player data file keeps: its counts have three digits.
inline constexpr int kSavedCountLimit = 999;

// The keyed tables a container of the world takes its slot in.
enum class ContainerTable { kFurnaces, kStorage, kDisplayStands, kShops, kCreatureGroups };

// One container: its table, its slot there and the key it was claimed for.
struct ContainerSlot {
    ContainerTable table = ContainerTable::kStorage;
    int slot = -1;
    int key = 0;
};

// The first slot whose key is `key`, or -1. Key 0 names no container: it gives -1.
int FindKeySlot(const OwnedIntArray& keys, int key);
// Gives the first free slot the key and returns it; -1 when the table is full (nothing is
// recorded) or the key is 0.
int ClaimKeySlot(OwnedIntArray& keys, int key);

struct FurnaceTable {
    FurnaceTable() { InitFurnaceTable(); }
    // Clears the scalar fields and allocates the slot arrays zeroed; the per-item smelt
    // columns are left as they are.
    void InitFurnaceTable();
    // Copies `count` entries of the three per-item columns (smelt result, smelt time, burn
    // time), replacing the previous arrays.
    void SetSmeltTables(const int* results, const int* times, const int* burns, int count);

    // Claims the first free furnace for `key`; its slot or -1.
    int FurnaceAlloc(int key);
    // Empties the key's three stacks and progress values and frees its slot.
    void FurnaceFree(int key);
    int FurnaceFind(int key) const { return FindKeySlot(keys, key); }

    OwnedIntArray smeltResults;  // item count entries each
    OwnedIntArray smeltTimes;
    OwnedIntArray burnTimes;
    OwnedIntArray slotIds;  // furnace f: 3f fuel, 3f + 1 material, 3f + 2 output
    OwnedIntArray slotCounts;
    OwnedIntArray progress;  // furnace f: 2f fuel time burnt, 2f + 1 smelting time spent
    OwnedIntArray keys;
    int pendingIncrement = 0;  // clock units gathered since the last furnace tick
};

struct SellBox {
    SellBox() { InitSellBox(); }
    void InitSellBox();

    int totalPrice = 0;
    BoundedValue specialItemsSold;  // all bounds 0: unbounded
    OwnedIntArray itemIds;          // 12 entries
    OwnedIntArray counts;
};

struct ShopTable {
    ShopTable() { InitShopTable(); }
    void InitShopTable();

    // Claims the first free shop for `key`; its slot or -1. The goods are filled by the
    // restocking.
    int ShopAlloc(int key);
    // Frees the key's slot. Its goods stay as drawn, like those of every free slot: the
    // restocking draws the goods of all slots, claimed or not.
    void ShopFree(int key);
    int ShopFind(int key) const { return FindKeySlot(keys, key); }

    int cartTotal = 0;
    std::uint8_t restocked = 0;
    OwnedIntArray cartCounts;  // one per goods slot of the open shop
    OwnedIntArray goodsIds;    // shop s: 12s .. 12s + 11
    OwnedIntArray goodsCounts;
    OwnedIntArray keys;
};

struct StorageTable {
    StorageTable() { InitStorageTable(); }
    void InitStorageTable();

    int StorageAlloc(int key);
    // Empties the key's 60 stacks and frees its slot.
    void StorageFree(int key);
    // The same for one slot, whatever its key (nothing for a slot outside the table).
    void StorageFreeSlot(int slot);
    int StorageFind(int key) const { return FindKeySlot(keys, key); }

    OwnedIntArray itemIds;  // chest s: 60s .. 60s + 59
    OwnedIntArray counts;
    OwnedIntArray keys;
};

// What a display stand shows, and where.
struct DisplayStandEntry {
    int value = 0;  // item id, 0 when the key has no stand
    int slot = -1;
};

struct DisplayStandTable {
    DisplayStandTable() { InitDisplayStandTable(); }
    void InitDisplayStandTable();

    // The first free slot gets the key; a non-zero value also sets the stack (value, extra).
    // The slot, or -1 when the table is full or the key is 0.
    int DisplayStandAdd(int key, int value, int extra);
    // Clears the key's stack and frees its slot.
    void DisplayStandRemove(int key);
    // The same for one slot, whatever its key (nothing for a slot outside the table).
    void DisplayStandRemoveSlot(int slot);
    DisplayStandEntry DisplayStandFind(int key) const;

    OwnedIntArray itemIds;  // one stack per stand
    OwnedIntArray counts;
    OwnedIntArray keys;
};

struct MusicSlots {
    MusicSlots() { InitMusicSlots(); }
    void InitMusicSlots();

    OwnedIntArray itemIds;  // 7 entries; slot 0 chooses the world music
    OwnedIntArray counts;
};

struct CreatureGroupTable {
    CreatureGroupTable() { InitCreatureGroupTable(); }
    void InitCreatureGroupTable();

    int CreatureGroupAlloc(int key);
    // Clears the key's six counts and frees its slot.
    void CreatureGroupFree(int key);
    int CreatureGroupFind(int key) const { return FindKeySlot(keys, key); }

    OwnedIntArray counts;  // group g: 6g .. 6g + 5, creature types 2 to 7
    OwnedIntArray keys;
};
