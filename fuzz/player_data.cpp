// Arbitrary player data files through the player data loader, into one inventory kept for
// the whole run (its container tables hold over a million values: making them anew for
// every input would take most of the run's time). A file the loader refuses changes
// nothing: marks put into the arrays before the load are still there after it. A file it
// takes must come back whole from what the game writes of it: the text written after the
// load, read again, gives the same values, none beyond what the file's fields can hold.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/memory_files.h"
#include "game/framework/table_reader.h"
#include "game/play/inventory.h"
#include "game/play/player_data.h"

namespace {

// A value no file can load: the loader refuses negative values.
constexpr int kMark = -7;

std::string Directory() {
    std::string text;
    for (int line = 0; line < kPlayerDataFileLine; ++line)
        text += "s,//\r\n";
    return text + "s,Save/player.txt\r\n";
}

// Every array the file holds, in file order.
std::vector<OwnedIntArray*> SavedArrays(InventoryData& inventory) {
    return {
        &inventory.inventoryIds,
        &inventory.inventoryCounts,
        &inventory.music.itemIds,
        &inventory.music.counts,
        &inventory.furnaces.slotIds,
        &inventory.furnaces.slotCounts,
        &inventory.furnaces.keys,
        &inventory.furnaces.progress,
        &inventory.storage.itemIds,
        &inventory.storage.counts,
        &inventory.storage.keys,
        &inventory.stands.itemIds,
        &inventory.stands.counts,
        &inventory.stands.keys,
        &inventory.shops.keys,
        &inventory.creatureGroups.keys,
        &inventory.creatureGroups.counts,
    };
}

std::vector<int> SavedValues(InventoryData& inventory) {
    std::vector<int> values;
    for (const OwnedIntArray* array : SavedArrays(inventory))
        values.insert(values.end(), array->Data(), array->Data() + array->Size());
    return values;
}

// Loads `file` into `inventory`; the loader must close what it opened.
PlayerDataLoad Load(const std::string& file, InventoryData& inventory) {
    memory_files::Serve({{kDataDirectoryPath, Directory()}, {"Save/player.txt", file}});
    const PlayerDataLoad result = LoadPlayerData(inventory, DataDirectoryPath(kPlayerDataFileLine));
    if (!memory_files::AllClosed()) __builtin_trap();
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InventoryData inventory;
    for (OwnedIntArray* array : SavedArrays(inventory)) {
        (*array)[0] = kMark;
        (*array)[array->Size() - 1] = kMark;
    }
    const std::string file(reinterpret_cast<const char*>(data), size);
    if (Load(file, inventory) != PlayerDataLoad::kLoaded) {
        for (OwnedIntArray* array : SavedArrays(inventory))
            if ((*array)[0] != kMark || (*array)[array->Size() - 1] != kMark) __builtin_trap();
        return 0;
    }
    static InventoryData again;
    if (Load(PlayerDataText(inventory), again) != PlayerDataLoad::kLoaded) __builtin_trap();
    if (SavedValues(again) != SavedValues(inventory)) __builtin_trap();
    return 0;
}
