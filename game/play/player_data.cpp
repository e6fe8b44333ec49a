#include "game/play/player_data.h"

#include <algorithm>
#include <array>
#include <climits>
#include <type_traits>
#include <vector>

#include "game/framework/save_file.h"
#include "game/framework/table_reader.h"
#include "game/play/inventory.h"
#include "game/play/world_map.h"

namespace {

// One line of the file: the array it saves, how many values, their width, and the largest
// value a load takes besides what the width holds (a container's key is a world cell, which
// later code uses as one).
template <typename Array>
struct PlayerDataLine {
    Array* array;
    int count;
    int digits;
    int largest = INT_MAX;
};

// The largest value `digits` digits hold. A wider one is never written, and taking it
// would lose its higher digits at the next save.
int WidestValue(int digits) {
    long long largest = 9;
    for (int d = 1; d < digits && largest < INT_MAX; ++d)
        largest = largest * 10 + 9;
    return static_cast<int>(std::min<long long>(largest, INT_MAX));
}

// The lines in file order; `Inventory` is const for saving and not for loading.
template <typename Inventory>
auto PlayerDataLines(Inventory& inventory) {
    using Array =
        std::conditional_t<std::is_const_v<Inventory>, const OwnedIntArray, OwnedIntArray>;
    constexpr int kItem = 3;
    constexpr int kKey = 10;
    constexpr int kProgress = 4;
    constexpr int kLargestKey = kWorldCells - 1;
    return std::array<PlayerDataLine<Array>, kPlayerDataLineCount>{{
        {&inventory.inventoryIds, kInventorySlotCount, kItem},
        {&inventory.inventoryCounts, kInventorySlotCount, kItem},
        {&inventory.music.itemIds, kMusicSlotCount, kItem},
        {&inventory.music.counts, kMusicSlotCount, kItem},
        {&inventory.furnaces.slotIds, kFurnaceSlots * kFurnaceStacks, kItem},
        {&inventory.furnaces.slotCounts, kFurnaceSlots * kFurnaceStacks, kItem},
        {&inventory.furnaces.keys, kFurnaceSlots, kKey, kLargestKey},
        {&inventory.furnaces.progress, kFurnaceSlots * kFurnaceProgress, kProgress},
        {&inventory.storage.itemIds, kStorageSlots * kStorageStacks, kItem},
        {&inventory.storage.counts, kStorageSlots * kStorageStacks, kItem},
        {&inventory.storage.keys, kStorageSlots, kKey, kLargestKey},
        {&inventory.stands.itemIds, kDisplayStandSlots, kItem},
        {&inventory.stands.counts, kDisplayStandSlots, kItem},
        {&inventory.stands.keys, kDisplayStandSlots, kKey, kLargestKey},
        {&inventory.shops.keys, kShopSlots, kKey, kLargestKey},
        {&inventory.creatureGroups.keys, kCreatureGroupSlots, kKey, kLargestKey},
        {&inventory.creatureGroups.counts, kCreatureGroupSlots * kCreatureGroupKinds, kItem},
    }};
}

// The characters of a full line, CR LF not counted: "i," and the values with their commas.
int FullLineLength(int count, int digits) {
    return 2 + count * digits + (count - 1);
}

}  // namespace

std::string PlayerDataText(const InventoryData& inventory) {
    const auto lines = PlayerDataLines(inventory);
    std::size_t bytes = 0;
    for (const auto& line : lines)
        bytes += static_cast<std::size_t>(FullLineLength(line.count, line.digits)) + 2;
    std::string text;
    text.reserve(bytes);
    for (const auto& line : lines)
        AppendNumberLine(text, {line.array->Data(), static_cast<std::size_t>(line.count)},
                         line.digits);
    return text;
}

SaveResult SavePlayerData(const InventoryData& inventory, const SavePaths& paths) {
    const std::string text = PlayerDataText(inventory);
    const ReplacementFile file = {paths.playerData,
                                  [&text](const FileChunkSink& sink) { return sink(text); }};
    return ReplaceSaveFiles(paths, {&file, 1});
}

PlayerDataLoad LoadPlayerData(InventoryData& inventory, const std::string& path) {
    if (path.empty()) return PlayerDataLoad::kMissing;
    TableReader reader;
    reader.OpenTableClearFirst(path.c_str());
    if (reader.Failed())
        return LastErrorSaysMissing() ? PlayerDataLoad::kMissing : PlayerDataLoad::kUnreadable;

    // Every line is read and checked before any array changes. A read that failed is no
    // damage of the file: what it holds is unknown.
    const auto damaged = [&reader] {
        return reader.ReadFailed() ? PlayerDataLoad::kUnreadable : PlayerDataLoad::kDamaged;
    };
    auto lines = PlayerDataLines(inventory);
    std::array<std::vector<int>, kPlayerDataLineCount> values;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A file too short to hold the line's values is refused before room is made for
        // them: the longest lines take megabytes.
        const int left = reader.BytesLeft();
        if (left >= 0 && left < lines[i].count + 1) return damaged();
        std::vector<int>& read = values[i];
        read.resize(static_cast<std::size_t>(lines[i].count));
        const int largest = std::min(lines[i].largest, WidestValue(lines[i].digits));
        if (!ReadExactNumberLine(reader, read, FullLineLength(lines[i].count, lines[i].digits)) ||
            std::any_of(read.begin(), read.end(), [&](int v) { return v < 0 || v > largest; }))
            return damaged();
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        OwnedIntArray& array = *lines[i].array;
        array.AllocIntGrid(lines[i].count, 1);
        std::copy(values[i].begin(), values[i].end(), array.Data());
    }
    return PlayerDataLoad::kLoaded;
}
