/*
 * Holds the player's items and the item table's per-item data, and applies the stack rules the
 * item windows share. LoadItemTable and LoadItemNames read into separate storage, which
 * SetItemTable and SetItemNames then copy into this object's columns. StackLimit, read from those
 * columns, bounds how far AddItemToInventory and TransferStack fill a slot. AddItemToInventory
 * fills the 60 slots hotbar first, and the held-stack functions move items between the hand
 * (heldId, heldCount) and one slot passed by reference. LoadInventoryAssets loads the window's
 * pictures, sounds and recipes after construction; ResetInventoryData clears the per-visit state.
 */
#include "game/play/inventory.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "game/framework/input_manager.h"
#include "game/framework/save_data.h"
#include "game/framework/table_reader.h"

namespace {

inline constexpr int kMaxItemCount = 999;
inline constexpr int kNameLineBytes = 256;

// The slot order of adding: the hotbar first, then the bag.
int SlotInAddOrder(int i) {
    // i 0-11 give hotbar slots 48-59, and i 12-59 give bag slots 0-47 (i 12 gives 0, i 59 gives
    // 47).
    return i < kInventorySlotCount - kHotbarFirstSlot
               ? kHotbarFirstSlot + i
               : i - (kInventorySlotCount - kHotbarFirstSlot);
}

void CopyColumn(OwnedIntArray& array, const int* source, int count) {
    // The source must hold at least count ints; the copy length comes from the freshly allocated
    // array's size.
    array.AllocIntGrid(count, 1);
    std::copy_n(source, array.Size(), array.Data());
}

}  // namespace

bool LoadItemTable(TableReader& reader, ItemTable& table) {
    // The output is emptied first and rows are gathered in a local table that is moved in only at
    // the end, so any failure returns with an empty table.
    table = {};
    int count = 0;
    if (!ReadExactNumberLine(reader, {&count, 1}, kTableLineLimit) || count < 1 ||
        count > kMaxItemCount)
        return false;
    ItemTable read;
    read.itemCount = count;
    for (auto& column : read.columns)
        column.resize(static_cast<std::size_t>(count));
    // Each row must give exactly 16 values, spread into the 16 column vectors at the item's index.
    std::array<int, kItemTableColumns> row{};
    for (int item = 0; item < count; ++item) {
        if (!ReadExactNumberLine(reader, row, kTableLineLimit)) return false;
        for (int c = 0; c < kItemTableColumns; ++c)
            read.columns[static_cast<std::size_t>(c)][static_cast<std::size_t>(item)] =
                row[static_cast<std::size_t>(c)];
    }
    table = std::move(read);
    return true;
}

bool LoadItemNames(TableReader& reader, int count, std::vector<char>& block) {
    // A negative count gives an empty block and reads nothing; the zero fill pads shorter names.
    std::vector<char> names(static_cast<std::size_t>(std::max(count, 0)) * kItemNameBytes, 0);
    std::array<char, kNameLineBytes> text{};
    for (int item = 0; item < count; ++item) {
        // A true result from ReadTableLine is a failure here, and block is left as it was.
        if (reader.ReadTableLine({}, text)) return false;
        // strnlen caps the copy at 30 bytes, so a name of exactly 30 bytes has no terminating
        // zero; ItemNameLength and ItemName are bounded for this.
        const std::size_t length = strnlen(text.data(), kItemNameBytes);
        std::memcpy(names.data() + static_cast<std::size_t>(item) * kItemNameBytes, text.data(),
                    length);
    }
    block = std::move(names);
    return true;
}

InventoryData::InventoryData() {
    inventoryIds.AllocIntGrid(kInventorySlotCount, 1);
    inventoryCounts.AllocIntGrid(kInventorySlotCount, 1);
    // ResetInventoryData sets the selection back to slot 48 and the money to 0, so these values
    // hold only until the first reset.
    hotbarSelection = {kHotbarFirstSlot, kHotbarLastSlot, kHotbarFirstSlot, kBoundWrap};
    money = {123456789, 999999999, 0, kBoundClamp};
    handGrid.AllocTwoIntArrays(kHandGridCells);
    benchGrid.AllocTwoIntArrays(kBenchGridCells);
}

bool InventoryData::LoadInventoryAssets(const SoundSet* sceneSounds) {
    if (sceneSounds) {
        sounds.ShareSoundSet(*sceneSounds);
    } else {
        sounds.LoadSoundSet();
    }
    extraSound.FreeSoundEntry();
    fader.ResetFade();

    // Starts as failed, so a list that cannot be opened reports failure.
    bool failed = true;
    TableReader list;
    if (OpenDirectoryTable(list, kWindowAssetListLine)) {
        // The list's order of pictures.
        constexpr int kPictureOrder[] = {17, 18, 19, 20, 11, 12, 13, 14, 15, 16, 0,
                                         1,  2,  3,  4,  5,  6,  7,  8,  9,  10};
        // The list is read line after line, so this order, and the order of the loads below, must
        // follow the list's lines.
        for (int picture : kPictureOrder)
            pictures[static_cast<std::size_t>(picture)].LoadSpriteFromTable(list);
        // ORing keeps any true result, so one failed recipe file marks the load failed while the
        // rest still loads.
        failed = LoadCraftRecipes(list, handGrid, kHandGridCells);
        failed |= LoadCraftRecipes(list, benchGrid, kBenchGridCells);
        failed |= LoadRecipeIndex(list, recipeIndex);
        pictures[21].LoadSpriteFromTable(list);
        extraSound.LoadSoundEntry(list);
    }

    // The places are set as they are, past the pictures' bounds (picture 3 sits above
    // the screen's top).
    auto place = [this](int picture, int px, int py) {
        pictures[static_cast<std::size_t>(picture)].x.value = px;
        pictures[static_cast<std::size_t>(picture)].y.value = py;
    };
    for (int picture : {1, 2, 4, 5, 6, 7, 8})
        place(picture, 152, 48);
    place(3, 152, -24);
    place(9, 0, 0);
    pictures[17].x = {170, 480, 0, kBoundClamp};
    pictures[17].y = {320, 360, 0, kBoundClamp};
    for (int picture = 11; picture <= 16; ++picture)
        place(picture, 32, 32);

    // A freshly constructed SaveData supplies the volume levels; the extra entry follows the SE
    // level.
    SaveData volumes;
    extraSound.SetVolumePercent(volumes.seVolume.value);
    sounds.SetSoundSetVolume(volumes.bgmVolume.value, kVolumeBgm);
    sounds.SetSoundSetVolume(volumes.seVolume.value, kVolumeSe);
    sounds.SetSoundSetVolume(volumes.se2Volume.value, kVolumeSe2);
    return failed;
}

void InventoryData::ResetInventoryData() {
    hotbarSelection.SetBoundedValue(kHotbarFirstSlot);
    money.SetBoundedValue(0);
    heldId = 0;
    heldCount = 0;
    helpFlag = 1;
    windowKey = 0;
    windowKind = kWindowNone;
    // Reallocating the two slot arrays is what empties the inventory.
    inventoryIds.AllocIntGrid(kInventorySlotCount, 1);
    inventoryCounts.AllocIntGrid(kInventorySlotCount, 1);
    music.InitMusicSlots();
    storage.InitStorageTable();
    // The furnace slots only: the smelt columns and the pending clock units stay.
    furnaces.keys.AllocIntGrid(kFurnaceSlots, 1);
    furnaces.slotIds.AllocIntGrid(kFurnaceSlots, kFurnaceStacks);
    furnaces.slotCounts.AllocIntGrid(kFurnaceSlots, kFurnaceStacks);
    furnaces.progress.AllocIntGrid(kFurnaceSlots, kFurnaceProgress);
    shops.keys.AllocIntGrid(kShopSlots, 1);
    stands.InitDisplayStandTable();
    recipeIndex.ClearRecipePreview();
}

void InventoryData::SetItemProperties(const int* stackLimitColumn, const int* buyPriceColumn,
                                      const int* sellPriceColumn, const int* band1,
                                      const int* lootAColumn, int count, const int* band2,
                                      const int* band3, const int* band4, const int* band5,
                                      const int* lootBColumn) {
    // A negative count becomes 0, giving empty columns.
    count = std::max(count, 0);
    CopyColumn(stackLimits, stackLimitColumn, count);
    CopyColumn(buyPrices, buyPriceColumn, count);
    CopyColumn(sellPrices, sellPriceColumn, count);
    CopyColumn(shopBands[0], band1, count);
    CopyColumn(shopBands[1], band2, count);
    CopyColumn(shopBands[2], band3, count);
    CopyColumn(shopBands[3], band4, count);
    CopyColumn(shopBands[4], band5, count);
    CopyColumn(lootA, lootAColumn, count);
    CopyColumn(lootB, lootBColumn, count);
    itemCount_ = count;
}

void InventoryData::SetItemTable(const ItemTable& table) {
    // The arguments are positional and unusually ordered (lootA before count, bands 2-5 after it),
    // so a new caller must follow this order.
    SetItemProperties(table.Column(kColumnStackLimit), table.Column(kColumnBuyPrice),
                      table.Column(kColumnSellPrice), table.Column(kColumnShopBand1),
                      table.Column(kColumnLootA), table.itemCount,
                      table.Column(kColumnShopBand1 + 1), table.Column(kColumnShopBand1 + 2),
                      table.Column(kColumnShopBand1 + 3), table.Column(kColumnShopBand1 + 4),
                      table.Column(kColumnLootB));
    furnaces.SetSmeltTables(table.Column(kColumnSmeltResult), table.Column(kColumnSmeltTime),
                            table.Column(kColumnBurnTime), table.itemCount);
}

void InventoryData::SetItemNames(const char* names, int count) {
    itemNames.assign(static_cast<std::size_t>(std::max(count, 0)) * kItemNameBytes, 0);
    // names must hold count × 30 bytes; the whole block is copied, zero bytes included.
    std::copy_n(names, itemNames.size(), itemNames.begin());
}

int InventoryData::StackLimit(int itemId) const {
    // Ids outside the table give 0, which AddItemToInventory treats as fitting nowhere.
    return itemId >= 0 && itemId < stackLimits.Size() ? stackLimits[itemId] : 0;
}

int InventoryData::ItemNameLength(const char* name) {
    return static_cast<int>(strnlen(name, kItemNameBytes));
}

void InventoryData::CopyItemName(int itemId, char* destination) const {
    const std::size_t at = static_cast<std::size_t>(itemId) * kItemNameBytes;
    // The negative check comes first, so the offset derived from a negative id is never used. An
    // id whose 30 bytes would pass the block's end gets zeros.
    if (itemId < 0 || at + kItemNameBytes > itemNames.size()) {
        std::fill_n(destination, kItemNameBytes, 0);
        return;
    }
    std::copy_n(itemNames.begin() + static_cast<std::ptrdiff_t>(at), kItemNameBytes, destination);
}

std::string InventoryData::ItemName(int itemId) const {
    char name[kItemNameBytes];
    CopyItemName(itemId, name);
    return std::string(name, static_cast<std::size_t>(ItemNameLength(name)));
}

int InventoryData::AddItemToInventory(int itemId, int count) {
    const int limit = StackLimit(itemId);
    // An item without a positive limit (or outside the table) fits nowhere: filling slots
    // with stacks of 0 would never end.
    if (count <= 0) return 0;
    if (limit < 1) return count;
    while (count > 0) {
        int slot = -1;
        // First pass: the first stack of this item still below its limit, in add order.
        for (int i = 0; i < kInventorySlotCount && slot < 0; ++i) {
            const int s = SlotInAddOrder(i);
            if (inventoryIds[s] == itemId && inventoryCounts[s] < limit) slot = s;
        }
        if (slot >= 0) {
            // With limit 64, a hotbar stack of 60 and 10 to add, 4 go here and the loop searches
            // again with 6 left. With no other partial stack, those 6 go to the first empty slot.
            const int room = limit - inventoryCounts[slot];
            const int moved = std::min(room, count);
            inventoryCounts[slot] += moved;
            count -= moved;
            continue;
        }
        for (int i = 0; i < kInventorySlotCount && slot < 0; ++i) {
            const int s = SlotInAddOrder(i);
            if (inventoryIds[s] == 0) slot = s;
        }
        // No stack to top up and no empty slot: the remainder is returned, and what was already
        // placed stays.
        if (slot < 0) return count;
        const int placed = std::min(limit, count);
        inventoryIds[slot] = itemId;
        inventoryCounts[slot] = placed;
        count -= placed;
    }
    return 0;
}

bool InventoryData::TransferStack(int& heldIdRef, int& heldCountRef, int& slotId, int& slotCount,
                                  int n) {
    // Asking for more than the hand holds changes nothing and returns true; n 0 changes nothing
    // and returns false.
    if (n > heldCountRef) return true;
    if (n == 0) return false;
    auto emptyHandWhenSpent = [&] {
        if (heldCountRef <= 0) {
            heldIdRef = 0;
            heldCountRef = 0;
        }
    };
    if (slotId == 0) {
        slotId = heldIdRef;
        slotCount = n;
        heldCountRef -= n;
        emptyHandWhenSpent();
    } else if (slotId == heldIdRef) {
        const int limit = StackLimit(heldIdRef);
        // Over the limit, the slot is filled to the limit and only the difference leaves the hand:
        // held 10, slot 60, limit 64 and n 5 give slot 64 and hand 6. The hand can't empty here,
        // since slot + n > limit keeps held + slot − limit above held − n.
        if (slotCount + n > limit) {
            // The hand keeps the surplus of the two stacks over one full stack.
            heldCountRef = heldCountRef + slotCount - limit;
            slotCount = limit;
        } else {
            slotCount += n;
            heldCountRef -= n;
            emptyHandWhenSpent();
        }
    }
    // Also reached when the slot holds a different item, which is left unchanged here.
    return false;
}

void InventoryData::ApplyHeldStackAction(HeldStackAction action, int& slotId, int& slotCount) {
    switch (action) {
        case HeldStackAction::kTakeOrPut:
            // The same nonzero id merges the whole hand into the slot. Anything else swaps, which
            // covers picking up into an empty hand, putting into an empty slot and exchanging two
            // different items.
            if (heldId != 0 && slotId == heldId) {
                TransferStack(heldId, heldCount, slotId, slotCount, heldCount);
            } else {
                std::swap(heldId, slotId);
                std::swap(heldCount, slotCount);
            }
            break;
        case HeldStackAction::kPutOne:
            if (heldId != 0) TransferStack(heldId, heldCount, slotId, slotCount, 1);
            break;
        case HeldStackAction::kPutHalf:
            // Half is truncated: a hand of 7 puts 3, and a hand of 1 puts 0, which TransferStack
            // treats as doing nothing.
            if (heldId != 0) TransferStack(heldId, heldCount, slotId, slotCount, heldCount / 2);
            break;
    }
}

void InventoryData::HeldStackActions(InputManager& input, int& slotId, int& slotCount) {
    constexpr std::array<std::pair<int, HeldStackAction>, 3> kActions = {{
        {kActionDecide, HeldStackAction::kTakeOrPut},
        {kActionPutOne, HeldStackAction::kPutOne},
        {kActionPutHalf, HeldStackAction::kPutHalf},
    }};
    // Every action pressed this frame is applied in turn, so two pressed together act on the state
    // the first one left.
    for (const auto& [index, action] : kActions)
        if (input.QueryInput(input.Mask(index), 0, kQueryPressed, 0))
            ApplyHeldStackAction(action, slotId, slotCount);
}

void InventoryData::InventoryCursorAction(InputManager& input) {
    if (gridCursor < 0 || gridCursor >= kInventorySlotCount) return;
    // The id and count are references into the inventory arrays, so the actions change the
    // inventory in place.
    HeldStackActions(input, inventoryIds[gridCursor], inventoryCounts[gridCursor]);
}
