// What the game keeps between runs apart from the world and the inventory: the three
// volumes, fifteen progress values, the key configuration and the discovered-item flags,
// in the settings and progress save file that data directory line 5 names (four table
// lines). The title, options and play scenes each own one; each reads the file when it is
// built and on entry, and rewrites it whole when something changes.
#pragma once

#include <string>
#include <vector>

#include "game/framework/bounded_value.h"
#include "game/framework/input_manager.h"

inline constexpr int kDiscoveredItemCount = 999;
inline constexpr int kProgressValueCount = 15;

struct SaveProgress {
    int savedX = 0;
    int savedY = 0;
    int spawnX = 0;
    int spawnY = 0;
    int timeOfDay = 0;
    int morningEvent = 0;
    int dayCount = 0;
    int dayFlag = 0;
    int kills = 0;
    int specialItemsSold = 0;
    int money = 0;
    int itemsPickedUp = 0;
    int distanceWalked = 0;
    int recipeLevel = 0;
    int endingSeen = 0;
};

class SaveData {
public:
    // Reads the save file; a missing one is created with the defaults.
    SaveData();

    // Reads the file again; what a missing or short file does not give becomes 0.
    void LoadSaveData();
    // Rewrites the whole file; true on failure (the previous file is then left intact).
    bool WriteSaveData();
    // The defaults (volumes 40, 60, 10; day flag 1; everything else 0), then a write.
    bool ResetSaveData();
    // A new game starting at (x, y): progress cleared, volumes and keys kept, then a write.
    bool StartNewSaveData(int x, int y);

    // The save file's path, from the data directory.
    static std::string SaveFilePath();
    // The file's four lines.
    std::string SaveFileText() const;

    InputManager input;
    BoundedValue bgmVolume;
    BoundedValue seVolume;
    BoundedValue se2Volume;
    SaveProgress progress;
    // Device count x buttons per device entries; 0 = not reassigned.
    std::vector<int> keyConfiguration;
    std::vector<int> discoveredItems;

private:
    void ReadFrom(class TableReader& reader);
};
