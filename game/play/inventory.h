// Everything the player owns and everything the world keeps in containers: the per-item
// columns of the item table and the item names, the 60-slot inventory (bag slots 0-47,
// hotbar 48-59) with the held stack and the hotbar selection, the money, the container
// tables, and the state of the open item window. It also holds the stack rules every
// item window shares (adding items, moving part of a held stack). The windows' input and
// drawing, crafting and the containers' logic are built on it elsewhere.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "game/framework/bitmap_font.h"
#include "game/framework/bounded_value.h"
#include "game/framework/sound_entry.h"
#include "game/framework/sprite.h"
#include "game/play/container_tables.h"
#include "game/play/recipes.h"

class InputManager;
class TableReader;

inline constexpr int kInventorySlotCount = 60;
inline constexpr int kBagSlotCount = 48;
inline constexpr int kHotbarFirstSlot = 48;
inline constexpr int kHotbarLastSlot = 59;
inline constexpr int kItemNameBytes = 30;
inline constexpr int kItemTableColumns = 16;
inline constexpr int kWindowPictureCount = 22;
inline constexpr int kWindowAssetListLine = 7;

// InventoryWindowKind values.
enum InventoryWindowKind : int {
    kWindowNone = 0,
    kWindowHandCrafting = 1,
    kWindowDeath = 2,
    kWindowPause = 3,
    kWindowWorkbench = 4,
    kWindowStorage = 5,
    kWindowFurnace = 6,
    kWindowSelling = 7,
    kWindowShop = 8,
    kWindowRecordBox = 9,
    kWindowStatistics = 10,
    kWindowPicturePages = 11,
    kWindowDisplayStand = 12,
    kWindowRecipes = 13,
    kWindowEndingSlides = 14,
};

// Item table columns.
inline constexpr int kColumnStackLimit = 0;
inline constexpr int kColumnHardness = 1;
inline constexpr int kColumnMaterial = 2;
inline constexpr int kColumnHealing = 3;
inline constexpr int kColumnBuyPrice = 4;
inline constexpr int kColumnSellPrice = 5;
inline constexpr int kColumnShopBand1 = 6;  // bands 1-5: columns 6-10
inline constexpr int kColumnLootA = 11;
inline constexpr int kColumnLootB = 12;
inline constexpr int kColumnSmeltResult = 13;
inline constexpr int kColumnSmeltTime = 14;
inline constexpr int kColumnBurnTime = 15;

// The item table as read: one row of 16 columns per item id, column-major.
struct ItemTable {
    int itemCount = 0;
    std::array<std::vector<int>, kItemTableColumns> columns;

    const int* Column(int column) const { return columns[static_cast<std::size_t>(column)].data(); }
};

// Reads the item table: an 'i' line with the item count N (1 to 999), then N 'i' lines of
// exactly 16 values. False, with `table` left empty, when any line is missing, short,
// long or not a number line, or the count is out of range.
bool LoadItemTable(TableReader& reader, ItemTable& table);
// Reads `count` 's' lines of item names into a zero-padded block of 30 bytes per item
// (a longer name keeps its first 30 bytes). False when a line is missing.
bool LoadItemNames(TableReader& reader, int count, std::vector<char>& block);

// What the held stack does on a slot: action 1 takes, puts, tops up or swaps; action 7
// (R2) puts one; action 5 (L2) puts half, truncated.
enum class HeldStackAction { kTakeOrPut, kPutOne, kPutHalf };
inline constexpr int kActionPutOne = 7;
inline constexpr int kActionPutHalf = 5;

// The six tallies of the statistics window, counted up phase by phase.
struct StatisticsTally {
    int phase = 0;
    std::array<BoundedValue, 6> counters;
};

class InventoryData {
public:
    // The data part of the construction: window state cleared, tables made, inventory
    // allocated, crafting grids allocated, hotbar selection and money set. Pictures, sounds and the
    // font are loaded apart (they need the engine).
    InventoryData();
    InventoryData(const InventoryData&) = delete;
    InventoryData& operator=(const InventoryData&) = delete;

    // The part of the construction that reads files: the window sounds (shared with the
    // scene's loaded set when one is given, else loaded), then the window asset list (data
    // directory line 7: pictures 17-20, 11-16 and 0-10, the hand and workbench recipe files,
    // the recipe index, picture 21 and the extra sound entry), the pictures' places, and the
    // volumes of the save file. True when a line of the list or a recipe file could not be
    // read (what could be read stays loaded).
    bool LoadInventoryAssets(const SoundSet* sceneSounds = nullptr);

    // The reset at the start of every visit of the play scene: hotbar and money, held
    // stack, help flag, window, and fresh zeroed inventory, record box, storage, furnace
    // slots, shop keys, display stands and recipe preview. Creature groups, sell box and goods
    // stay.
    void ResetInventoryData();

    // Copies the per-item columns (N entries each), replacing the previous arrays.
    void SetItemProperties(const int* stackLimits, const int* buyPrices, const int* sellPrices,
                           const int* band1, const int* lootA, int count, const int* band2,
                           const int* band3, const int* band4, const int* band5, const int* lootB);
    // The same from a loaded item table (its smelt columns go to the furnaces).
    void SetItemTable(const ItemTable& table);
    // Copies N names of 30 bytes each.
    void SetItemNames(const char* names, int count);

    int ItemCount() const { return itemCount_; }
    // The item's stack limit; 0 for an id outside the table.
    int StackLimit(int itemId) const;
    // Bytes before the first zero of a 30-byte name, at most 30.
    static int ItemNameLength(const char* name);
    // Copies the item's 30 name bytes (zeros for an id outside the table).
    void CopyItemName(int itemId, char* destination) const;
    // The item's name as text.
    std::string ItemName(int itemId) const;

    // Adds `count` of `itemId` (never 0), hotbar first, topping up stacks before filling
    // empty slots; returns what did not fit.
    int AddItemToInventory(int itemId, int count);
    // Moves n of the held stack onto a slot (id, count); true when n exceeds the held count.
    bool TransferStack(int& heldIdRef, int& heldCountRef, int& slotId, int& slotCount, int n);
    // One held-stack action on a slot (id, count).
    void ApplyHeldStackAction(HeldStackAction action, int& slotId, int& slotCount);
    // The held-stack actions pressed this frame, in the order take/put, one, half.
    void HeldStackActions(InputManager& input, int& slotId, int& slotCount);
    // The held-stack actions on the inventory slot under the grid cursor (none when the
    // cursor is 60 or more).
    void InventoryCursorAction(InputManager& input);

    // Window pictures, sounds, the extra sound entry and the window font.
    std::array<Sprite, kWindowPictureCount> pictures;
    SoundSet sounds;
    SoundEntry extraSound;
    FontFader fader;

    int windowKind = kWindowNone;
    int windowKey = 0;
    BoundedValue money;

    OwnedIntArray buyPrices;
    OwnedIntArray sellPrices;
    OwnedIntArray stackLimits;
    std::vector<char> itemNames;  // 30 bytes per item
    std::array<OwnedIntArray, 5> shopBands;
    OwnedIntArray lootA;
    OwnedIntArray lootB;

    OwnedIntArray inventoryIds;  // 60 slots
    OwnedIntArray inventoryCounts;
    BoundedValue hotbarSelection;
    int heldId = 0;
    int heldCount = 0;

    int picturePage = 0;
    std::uint8_t helpFlag = 0;
    int endingSlide = 0;
    int slideTimer = 0;
    int gridCursor = 0;
    int gridColumns = 1;
    int gridRows = 0;
    std::uint8_t respawnChoice = 0;
    std::uint8_t returnToTitle = 0;
    std::uint8_t inSecondGrid = 0;
    int secondGridCursor = 0;
    int secondGridColumns = 1;
    int secondGridRows = 0;

    FurnaceTable furnaces;
    SellBox sellBox;
    ShopTable shops;
    StorageTable storage;
    CraftingGrid handGrid;   // 2 x 2
    CraftingGrid benchGrid;  // 3 x 3
    StatisticsTally tally;
    MusicSlots music;
    DisplayStandTable stands;
    CreatureGroupTable creatureGroups;
    RecipeIndex recipeIndex;

private:
    int itemCount_ = 0;
};
