// The item windows' behaviour: what opening a window sets up, what each window does with
// the player's input once a frame, and what closing one gives back to the world. All of a
// window's state lives in the inventory data (kind, key, grid cursors and sizes, held
// stack, flags, slide and page numbers, the statistics tally, the sell and cart totals);
// drawing reads it from there.
//
// Input: actions of the scene's input manager on device 0; the four direction bits of the
// pad state (1 down, 2 left, 4 right, 8 up) are queried as they are. Sounds are entries of
// the inventory's SE list.
#pragma once

class DropPool;
class InputManager;
class InventoryData;
class SaveData;
struct PlayState;
struct StatisticsTally;

// Direction bits of the pad state.
inline constexpr int kDirectionDown = 1;
inline constexpr int kDirectionLeft = 2;
inline constexpr int kDirectionRight = 4;
inline constexpr int kDirectionUp = 8;

// The main grid's cells past the 60 inventory slots: cells 60 on name the storage chest's
// 60 slots (storage), the 12 sell slots (selling) or the shop's 12 goods (shop).
inline constexpr int kContainerCellsStart = 60;

// The stack a window's cursor selects: an inventory slot, a container slot or a cell of the
// second grid. Both null when the cursor selects nothing (no window with slots, a container
// whose key has no slot, or a cursor outside its grid).
struct WindowSlotRef {
    int* id = nullptr;
    int* count = nullptr;
};
WindowSlotRef SelectedWindowSlot(InventoryData& inventory);
// The selected stack's item id and count, {0, 0} when nothing is selected.
struct WindowStack {
    int id = 0;
    int count = 0;
};
WindowStack SelectedWindowStack(const InventoryData& inventory);

// Opens window `kind` for the container with `key` (the key of its object's cell on the map
// the player is in, SubMapKeys::ContainerKey; 0 for the windows without one): sets the
// cursors and grid sizes the kind uses, plays its opening sound and, for the recipe window,
// lists the recipes that use the selected hotbar item. The in-second-grid flag keeps its
// value.
void OpenInventoryWindow(InventoryData& inventory, int kind, int key);

// One frame of the open window's input (also with no window open: the hotbar selection),
// then one furnace step, except while the death window is open.
void UpdateInventoryWindow(InventoryData& inventory, InputManager& input);

// Counts the current statistics phase's counter up by one; true when it reached its upper
// bound and the phase advanced. A counter already at its bound (a statistic of 0) does not
// count: its phase ends at once. False for phases outside 1-6.
bool AdvanceTallyCounter(StatisticsTally& tally);

// Where a closing window's contents land in the world.
struct WindowDropPoints {
    int playerX = 0;
    int playerY = 0;
    int cursorX = 0;
    int cursorY = 0;
};

// Before a window closes: the held items are marked discovered, then what the window holds
// goes back to the world: the held stack at the player, the hand grid's stacks at the
// player, the workbench grid's and the sell slots' at the cursor point, the shop cart back
// to the shop's goods. The window kind itself is left to the caller.
void ReturnWindowItems(InventoryData& inventory, SaveData& save, DropPool& drops,
                       const WindowDropPoints& points);
// The same for the play scene: its inventory, save data and drops, the player position and
// the cursor point.
void ReturnWindowItems(PlayState& play);

// Before a save while a window is open: the player's loose items (the held stack, the
// crafting grid's cells, the sell slots) go back into the inventory, which the save writes;
// the window's own slots are not saved. What does not fit stays where it was.
void StowWindowItems(InventoryData& inventory);

// Opens the statistics window: the sell box's special items sold go into the save data's
// total, the open window's items go back, and the tally is set up from the save data and
// started at phase 1.
void OpenStatistics(InventoryData& inventory, SaveData& save, DropPool& drops,
                    const WindowDropPoints& points);
void OpenStatistics(PlayState& play);
