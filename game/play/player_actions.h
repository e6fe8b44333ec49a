// What the player does to the cell under the cursor: using the object standing there,
// using the selected hotbar item (placing ground, objects, fences and seeds, eating,
// watering, the buckets and the area items), pulling levers and fishing, hitting creatures
// and mining. The world, the player and the inventory are the play state's; the frame
// decides when each entry point runs and reads the input for it.
//
// "The selected item" is the item in the selected hotbar slot. Using up one of it takes
// one from that slot's count; the slot empties at 0 (with SE 55 where a tool or a weapon
// wears out). SE n is entry n of the play state's own SE list.
#pragma once

#include <optional>

class FontFader;
struct PlayState;
struct SceneParameters;

// UseItem modes besides the placing and eating ones.
inline constexpr int kUsePlaceGround = 0;
inline constexpr int kUsePlaceObject = 1;
inline constexpr int kUseEat = 2;
inline constexpr int kUsePlant = 3;
inline constexpr int kUseWateringCan = 989;
inline constexpr int kUseFence = 990;
inline constexpr int kUseReturnHome = 991;
inline constexpr int kUseLootBag = 992;
inline constexpr int kUseClearArea = 993;
inline constexpr int kUseGrowArea = 994;
inline constexpr int kUseWaterArea = 995;
inline constexpr int kUseScatterPlants = 996;
inline constexpr int kUseFullBucket = 997;
inline constexpr int kUseTillSoil = 998;
inline constexpr int kUseWaterJug = 999;

// The item that keeps its slot for fishing instead of mining.
inline constexpr int kFishingRod = 129;

// What holding the use action does with an item: UseItem (id, mode).
struct ItemUse {
    int id = 0;
    int mode = 0;
};
// The use of a hotbar item, or none for an item that is not used by holding the action.
std::optional<ItemUse> HotbarItemUse(int item);

// The item in the selected hotbar slot (0 for an empty slot or a selection outside the
// inventory).
int SelectedItem(const PlayState& state);

// The use action pressed: the object on the cursor cell acts (windows, levers, the bed,
// shops, music boxes, locked doors), or, for an object without an action of its own, the
// selected item does (the buckets, the area items, the ending's key and the journey).
// `params` names the map the player is in; a journey sets them and starts `fade`.
void UseObjectAtCursor(PlayState& state, SceneParameters& params, FontFader& fade);
// The use action held: the selected item's use, by HotbarItemUse.
void UseHotbarItem(PlayState& state, const SceneParameters& params);
// One use of item `id` in `mode` on the cursor cell; a use whose conditions do not hold
// changes nothing.
void UseItem(PlayState& state, const SceneParameters& params, int id, int mode);

// The hit action pressed: a lever on the cursor cell switches; with the fishing rod the
// line is cast on water, or a biting fish is caught.
void LeverOrFishing(PlayState& state);
// The hit action held (with any item but the fishing rod): the swing, the hit on the
// creatures at the cursor point and its rewards, or one frame of mining when no creature
// was there. `pressedNow`: the action went down in this frame.
void MineOrHit(PlayState& state, bool pressedNow);
// One frame of mining the cursor cell: its progress shows as the cursor's crack frames,
// and past the tile's hardness the tile breaks into its drops.
void MineTile(PlayState& state);

// The item a loot bag gives.
int RollLootBagItem();
