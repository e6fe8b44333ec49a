/*
 * Keeps the world's keyed slot tables. Each table has a key array in which 0 marks a free slot.
 * ClaimKeySlot writes a key into the first zero entry, and FindKeySlot returns the first index
 * that holds a key; every table's alloc, find and free goes through these two. Freeing zeroes the
 * slot's row in the parallel arrays (row start = slot times row width) before clearing the key, so
 * a later claim of that slot starts empty. The Init functions reallocate each array as a grid with
 * one row per slot.
 */
#include "game/play/container_tables.h"

#include <algorithm>

namespace {

// Callers pass a slot's row start and the row width, so only that row is cleared; e.g. storage
// slot 3 with 60 stacks clears entries 180 to 239.
void Zero(OwnedIntArray& array, int from, int count) {
    std::fill_n(array.Data() + from, count, 0);
}

}  // namespace

int FindKeySlot(const OwnedIntArray& keys, int key) {
    // Key 0 is refused before the search because every free slot holds 0, so a search for it would
    // return a free slot rather than a container. With a duplicate key, the lowest slot holding it
    // is returned.
    if (key == 0) return -1;
    const int* begin = keys.Data();
    const int* found = std::find(begin, begin + keys.Size(), key);
    return found == begin + keys.Size() ? -1 : static_cast<int>(found - begin);
}

int ClaimKeySlot(OwnedIntArray& keys, int key) {
    if (key == 0) return -1;
    const int* begin = keys.Data();
    // The search is for 0, the free mark, so the lowest free index wins; e.g. keys {5, 0, 7, 0}
    // give slot 1. No check is made for the key already being present, so claiming the same key
    // twice takes two slots, and the find calls then reach only the first.
    const int* free = std::find(begin, begin + keys.Size(), 0);
    if (free == begin + keys.Size()) return -1;
    const int slot = static_cast<int>(free - begin);
    keys[slot] = key;
    return slot;
}

void FurnaceTable::InitFurnaceTable() {
    // One row per furnace: 3 stacks, 2 progress values and 1 key. Reallocating discards every
    // furnace's contents and keys.
    slotIds.AllocIntGrid(kFurnaceSlots, kFurnaceStacks);
    slotCounts.AllocIntGrid(kFurnaceSlots, kFurnaceStacks);
    progress.AllocIntGrid(kFurnaceSlots, kFurnaceProgress);
    keys.AllocIntGrid(kFurnaceSlots, 1);
    pendingIncrement = 0;
}

void FurnaceTable::SetSmeltTables(const int* results, const int* times, const int* burns,
                                  int count) {
    // Each pair is a destination column and its source. The copy takes as many entries as the
    // reallocated column holds, so each source must hold at least count values.
    for (auto [array, source] : {std::pair{&smeltResults, results}, std::pair{&smeltTimes, times},
                                 std::pair{&burnTimes, burns}}) {
        array->AllocIntGrid(count, 1);
        std::copy_n(source, array->Size(), array->Data());
    }
}

int FurnaceTable::FurnaceAlloc(int key) {
    return ClaimKeySlot(keys, key);
}

void FurnaceTable::FurnaceFree(int key) {
    // An unknown or zero key gives -1 and leaves every furnace unchanged. Stacks and progress are
    // zeroed before the key is freed, so the next claim of this slot starts cold and empty.
    const int f = FindKeySlot(keys, key);
    if (f < 0) return;
    Zero(slotIds, f * kFurnaceStacks, kFurnaceStacks);
    Zero(slotCounts, f * kFurnaceStacks, kFurnaceStacks);
    Zero(progress, f * kFurnaceProgress, kFurnaceProgress);
    keys[f] = 0;
}

void SellBox::InitSellBox() {
    totalPrice = 0;
    // The special-item tally is reset to a default BoundedValue together with the running total,
    // and the 12 sell stacks are reallocated.
    specialItemsSold = {};
    itemIds.AllocIntGrid(kSellSlots, 1);
    counts.AllocIntGrid(kSellSlots, 1);
}

void ShopTable::InitShopTable() {
    cartTotal = 0;
    restocked = 0;
    cartCounts.AllocIntGrid(kShopGoods, 1);
    goodsIds.AllocIntGrid(kShopSlots, kShopGoods);
    goodsCounts.AllocIntGrid(kShopSlots, kShopGoods);
    keys.AllocIntGrid(kShopSlots, 1);
}

int ShopTable::ShopAlloc(int key) {
    return ClaimKeySlot(keys, key);
}

void ShopTable::ShopFree(int key) {
    const int s = FindKeySlot(keys, key);
    // Only the key is cleared; the goods row of the slot is left as it was drawn.
    if (s >= 0) keys[s] = 0;
}

void StorageTable::InitStorageTable() {
    itemIds.AllocIntGrid(kStorageSlots, kStorageStacks);
    counts.AllocIntGrid(kStorageSlots, kStorageStacks);
    keys.AllocIntGrid(kStorageSlots, 1);
}

int StorageTable::StorageAlloc(int key) {
    return ClaimKeySlot(keys, key);
}

void StorageTable::StorageFree(int key) {
    StorageFreeSlot(FindKeySlot(keys, key));
}

void StorageTable::StorageFreeSlot(int s) {
    // The range check on the slot itself lets StorageFree pass FindKeySlot's -1 for an unknown key
    // straight through, doing nothing.
    if (s < 0 || s >= keys.Size()) return;
    Zero(itemIds, s * kStorageStacks, kStorageStacks);
    Zero(counts, s * kStorageStacks, kStorageStacks);
    keys[s] = 0;
}

void DisplayStandTable::InitDisplayStandTable() {
    itemIds.AllocIntGrid(kDisplayStandSlots, 1);
    counts.AllocIntGrid(kDisplayStandSlots, 1);
    keys.AllocIntGrid(kDisplayStandSlots, 1);
}

int DisplayStandTable::DisplayStandAdd(int key, int value, int extra) {
    const int s = ClaimKeySlot(keys, key);
    // The key is claimed even when value is 0, so the stand takes a slot with an empty stack. When
    // the table is full, -1 returns before any stack is written.
    if (s < 0 || value == 0) return s;
    itemIds[s] = value;
    counts[s] = extra;
    return s;
}

void DisplayStandTable::DisplayStandRemove(int key) {
    DisplayStandRemoveSlot(FindKeySlot(keys, key));
}

void DisplayStandTable::DisplayStandRemoveSlot(int s) {
    // The same bounds check as StorageFreeSlot, so DisplayStandRemove's -1 for an unknown key does
    // nothing.
    if (s < 0 || s >= keys.Size()) return;
    itemIds[s] = 0;
    counts[s] = 0;
    keys[s] = 0;
}

DisplayStandEntry DisplayStandTable::DisplayStandFind(int key) const {
    const int s = FindKeySlot(keys, key);
    // An unknown key gives the default entry, with value 0 and slot -1. The stand's count is not
    // part of the result.
    if (s < 0) return {};
    return {itemIds[s], s};
}

void MusicSlots::InitMusicSlots() {
    itemIds.AllocIntGrid(kMusicSlotCount, 1);
    counts.AllocIntGrid(kMusicSlotCount, 1);
}

void CreatureGroupTable::InitCreatureGroupTable() {
    counts.AllocIntGrid(kCreatureGroupSlots, kCreatureGroupKinds);
    keys.AllocIntGrid(kCreatureGroupSlots, 1);
}

int CreatureGroupTable::CreatureGroupAlloc(int key) {
    return ClaimKeySlot(keys, key);
}

void CreatureGroupTable::CreatureGroupFree(int key) {
    const int g = FindKeySlot(keys, key);
    // Clears the group's six per-kind counts (e.g. group 2 clears 12 to 17) and then its key; an
    // unknown key changes nothing.
    if (g < 0) return;
    Zero(counts, g * kCreatureGroupKinds, kCreatureGroupKinds);
    keys[g] = 0;
}
