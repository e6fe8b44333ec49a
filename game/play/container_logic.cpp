#include "game/play/container_logic.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

#include "engine/engine.h"
#include "game/play/container_tables.h"
#include "game/play/inventory.h"

namespace {

// Item ids a draw picks from: 0 to 998.
constexpr int kDrawnItemLimit = 999;
// Tools (their count is a durability) and the items that always come as five.
constexpr int kFirstTool = 40;
constexpr int kLastTool = 64;
constexpr int kFiveCount = 5;
constexpr int kLootStacksAtMost = 9;
// Shop levels at which the next chance band starts.
constexpr std::array<int, 4> kBandStarts = {30, 130, 400, 900};
// The items of the record box that choose a world music track, in track order.
constexpr std::array<int, 7> kMusicItems = {37, 90, 91, 92, 93, 94, 95};
constexpr int kWorldMusicTracks = 7;

// A per-item column entry; 0 for an id the column does not hold.
int ItemColumn(const OwnedIntArray& column, int itemId) {
    return itemId >= 0 && itemId < column.Size() ? column[itemId] : 0;
}

// A progress sum that stops at the largest int instead of overflowing: a smelt or burn
// time near it would otherwise never be passed before the sum wraps.
int AddProgress(int progress, int increment) {
    const std::int64_t sum = static_cast<std::int64_t>(progress) + increment;
    return static_cast<int>(std::clamp<std::int64_t>(sum, INT_MIN, INT_MAX));
}

// Takes one from a stack; at 0 the slot is empty.
void TakeOne(int& id, int& count) {
    if (--count <= 0) {
        id = 0;
        count = 0;
    }
}

// The smelt result the furnace's material gives when the furnace works, else 0. A full
// output stops the furnace: a larger count would lose its higher digits in the next save.
int WorkingResult(const FurnaceTable& furnaces, int f) {
    const int fuel = ItemColumn(furnaces.burnTimes, furnaces.slotIds[f * kFurnaceStacks]);
    const int result = ItemColumn(furnaces.smeltResults, furnaces.slotIds[f * kFurnaceStacks + 1]);
    const int output = furnaces.slotIds[f * kFurnaceStacks + 2];
    const int outputCount = furnaces.slotCounts[f * kFurnaceStacks + 2];
    if (result == 0 || fuel == 0 || (output != 0 && output != result)) return 0;
    if (output != 0 && outputCount >= kSavedCountLimit) return 0;
    return result;
}

// The weighted item draw over one chance column (a value v accepts an item with
// probability (v + 1) / 101; 0, a negative value or an id outside the column never). A
// shop's restock draws over a million numbers: they are taken through a cursor, which hands
// them back to the generator when the draw object goes.
class ItemDraw {
public:
    ItemDraw(const InventoryData& inventory, const OwnedIntArray& chances)
        : inventory_(inventory), chances_(chances) {}

    // Whether any item can be drawn at all: without one, a draw would never end.
    bool AnyChance() const {
        for (int id = 0; id < std::min(chances_.Size(), kDrawnItemLimit); ++id)
            if (chances_[id] > 0) return true;
        return false;
    }

    // Draws until an item is accepted, then its count. Only when AnyChance().
    void Draw(int& id, int& count) {
        for (;;) {
            id = random_.InRange(kDrawnItemLimit - 1);
            const int chance = ItemColumn(chances_, id);
            if (chance == 0) continue;
            if (random_.InRange(100) <= chance) break;
        }
        count = DrawnCount(id);
    }

private:
    // 1 to 4; a tool comes with 70 to 100 % of its full durability; some items as five.
    int DrawnCount(int id) {
        if (id >= kFirstTool && id <= kLastTool) {
            const std::int64_t percent = random_.InRange(30) + 70;
            return static_cast<int>(percent * inventory_.StackLimit(id) / 100);
        }
        if ((id >= 70 && id <= 72) || (id >= 270 && id <= 285)) return kFiveCount;
        return random_.InRange(3) + 1;
    }

    const InventoryData& inventory_;
    const OwnedIntArray& chances_;
    RandomCursor random_;
};

// The loot goes into the slot the chest has just claimed: an older chest with the same key
// keeps what it holds.
int FillLootChest(InventoryData& inventory, int key, const OwnedIntArray& chances) {
    StorageTable& storage = inventory.storage;
    const int s = storage.StorageAlloc(key);
    ItemDraw draw(inventory, chances);
    if (s < 0 || !draw.AnyChance()) return s;
    const int stacks = RandomInRange(kLootStacksAtMost - 1) + 1;
    for (int k = 0; k < stacks; ++k) {
        const int slot = s * kStorageStacks + k;
        draw.Draw(storage.itemIds[slot], storage.counts[slot]);
    }
    return s;
}

}  // namespace

void TickFurnaces(FurnaceTable& furnaces) {
    for (int f = 0; f < kFurnaceSlots; ++f) {
        const int result = WorkingResult(furnaces, f);
        if (result == 0) continue;
        int* ids = furnaces.slotIds.Data() + f * kFurnaceStacks;
        int* counts = furnaces.slotCounts.Data() + f * kFurnaceStacks;
        int& burnt = furnaces.progress[f * kFurnaceProgress];
        int& spent = furnaces.progress[f * kFurnaceProgress + 1];
        burnt = AddProgress(burnt, furnaces.pendingIncrement);
        spent = AddProgress(spent, furnaces.pendingIncrement);
        if (burnt > ItemColumn(furnaces.burnTimes, ids[0])) {
            TakeOne(ids[0], counts[0]);
            burnt = 0;
        }
        if (spent > ItemColumn(furnaces.smeltTimes, ids[1])) {
            TakeOne(ids[1], counts[1]);
            ids[2] = result;
            ++counts[2];
            spent = 0;
        }
    }
    furnaces.pendingIncrement = 0;
}

bool FurnaceCanRun(const FurnaceTable& furnaces, int key) {
    const int f = furnaces.FurnaceFind(key);
    return f >= 0 && WorkingResult(furnaces, f) != 0;
}

int FillLootChestA(InventoryData& inventory, int key) {
    return FillLootChest(inventory, key, inventory.lootA);
}

int FillLootChestB(InventoryData& inventory, int key) {
    return FillLootChest(inventory, key, inventory.lootB);
}

int ShopBand(int level) {
    return 1 + static_cast<int>(std::upper_bound(kBandStarts.begin(), kBandStarts.end(), level) -
                                kBandStarts.begin());
}

void GenerateShopStock(InventoryData& inventory, int level) {
    ShopTable& shops = inventory.shops;
    std::fill_n(shops.goodsIds.Data(), shops.goodsIds.Size(), 0);
    std::fill_n(shops.goodsCounts.Data(), shops.goodsCounts.Size(), 0);
    ItemDraw draw(inventory, inventory.shopBands[ShopBand(level) - 1]);
    if (!draw.AnyChance()) return;
    for (int slot = 0; slot < shops.goodsIds.Size(); ++slot)
        draw.Draw(shops.goodsIds[slot], shops.goodsCounts[slot]);
}

int WorldMusicTrack(int itemId) {
    const auto found = std::find(kMusicItems.begin(), kMusicItems.end(), itemId);
    return found == kMusicItems.end() ? -1 : static_cast<int>(found - kMusicItems.begin());
}

void StopWorldMusic(InventoryData& inventory) {
    const SoundList& bgm = inventory.sounds.bgm;
    for (int track = 0; track < std::min(bgm.Count(), kWorldMusicTracks); ++track)
        bgm[track].StopSoundEntry();
}

void PlayWorldMusic(InventoryData& inventory) {
    StopWorldMusic(inventory);
    const int track = WorldMusicTrack(inventory.music.itemIds[0]);
    if (track >= 0 && track < inventory.sounds.bgm.Count())
        inventory.sounds.bgm[track].PlaySoundEntry();
}
