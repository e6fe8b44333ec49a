// The player data file (data directory line 8): the inventory and every container table
// of the world, saved between runs in 17 fixed-width number lines. The shop goods, the
// sell box, the crafting grids, the held stack, the hotbar selection and the money are
// not in it.
#pragma once

#include <string>

#include "game/framework/save_set.h"

class InventoryData;

inline constexpr int kPlayerDataLineCount = 17;

// The file's 17 lines as SavePlayerData writes them.
std::string PlayerDataText(const InventoryData& inventory);
// Replaces the player data file that `paths` names whole, as a save of its own
// (ReplaceSaveFiles); true on failure, with the previous file left as it was or, once
// committed, completed by the next load.
SaveResult SavePlayerData(const InventoryData& inventory, const SavePaths& paths);

enum class PlayerDataLoad {
    kLoaded,
    kMissing,     // no file: nothing changes
    kUnreadable,  // a file that could not be opened or read: nothing changes
    kDamaged,     // a line is missing, not a number line, holds too few or too many values, a
                  // negative value or one wider than its field: nothing changes
};
// Reads the player data file at `path` into the inventory's arrays. A file is taken whole or
// not at all; no path counts as a missing file.
PlayerDataLoad LoadPlayerData(InventoryData& inventory, const std::string& path);
