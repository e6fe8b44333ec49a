// Arbitrary item tables and item-name files through their loaders, then into the
// inventory and the furnaces as the play scene hands them on. The input is split at its
// first zero byte: the item table before it, the names after it (none without one). A
// table the loader takes has 1 to 999 items and all sixteen columns that long; the names
// are read for as many items, 30 bytes each.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/memory_files.h"
#include "game/framework/table_reader.h"
#include "game/play/inventory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto [table, names] = memory_files::SplitAtFirstZero(data, size);
    memory_files::Serve({{"items.txt", std::move(table)}, {"names.txt", std::move(names)}});

    ItemTable items;
    std::vector<char> block;
    bool tableRead = false;
    bool namesRead = false;
    {
        TableReader itemFile("items.txt");
        tableRead = LoadItemTable(itemFile, items);
        TableReader nameFile("names.txt");
        if (tableRead) namesRead = LoadItemNames(nameFile, items.itemCount, block);
    }
    if (!memory_files::AllClosed()) __builtin_trap();
    if (!tableRead) {
        if (items.itemCount != 0) __builtin_trap();
        for (const auto& column : items.columns)
            if (!column.empty()) __builtin_trap();
        return 0;
    }
    const int count = items.itemCount;
    if (count < 1 || count > 999) __builtin_trap();
    for (const auto& column : items.columns)
        if (column.size() != static_cast<std::size_t>(count)) __builtin_trap();

    // One inventory for the whole run: its container tables are large, and only the item
    // columns, the names and the 60 slots change here.
    static InventoryData inventory;
    inventory.inventoryIds.AllocIntGrid(kInventorySlotCount, 1);
    inventory.inventoryCounts.AllocIntGrid(kInventorySlotCount, 1);
    inventory.SetItemTable(items);
    if (inventory.ItemCount() != count) __builtin_trap();
    if (!namesRead) return 0;
    if (block.size() != static_cast<std::size_t>(count) * kItemNameBytes) __builtin_trap();
    inventory.SetItemNames(block.data(), count);
    for (int id : {-1, 0, count / 2, count - 1, count}) {
        if (inventory.ItemName(id).size() > static_cast<std::size_t>(kItemNameBytes))
            __builtin_trap();
        inventory.AddItemToInventory(id, 3);
    }
    return 0;
}
