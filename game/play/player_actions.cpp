/*
 * Carries out the player's actions in the world: placing, planting, eating and area items reached
 * through the hotbar table, the use action on the object under the cursor, levers and fishing, and
 * hitting and mining. Every action works from the cursor cell, which is -1 outside the world, and
 * from the selected inventory slot, which is -1 when invalid; the cell and slot helpers turn -1
 * into reads of 0 and dropped writes. HotbarItemUse maps an item to a tile id and a mode, UseItem
 * dispatches on the mode, and UseObjectAtCursor falls back to the selected item's own use when the
 * object under the cursor has no action. MineOrHit hits creatures at the cursor first and mines
 * only when none is hit. The cursor sprite's frame is shared: mining writes its crack stage there
 * and fishing reads it as the float's bite state, while the mining progress persists in the state
 * across calls.
 */
#include "game/play/player_actions.h"

#include <array>
#include <cstdint>

#include "engine/engine.h"
#include "game/framework/bitmap_font.h"
#include "game/framework/save_notice.h"
#include "game/framework/scene.h"
#include "game/play/container_logic.h"
#include "game/play/creature_spawning.h"
#include "game/play/item_windows.h"
#include "game/play/play_state.h"
#include "game/play/tile_rules.h"
#include "game/play/world_start.h"

namespace {

// Sound entries.
constexpr int kSeBuyLootBag = 83;
constexpr int kSeCast = 56;
constexpr int kSeCatch = 58;
constexpr int kSeDig = 13;
constexpr int kSeEat = 21;
// PlayMusicBox stops entries first through first + 2 and then plays one of them, so 60 to 62 are
// the first box's tunes and 63 to 65 the second's.
constexpr int kSeFirstMusicBox = 60;  // three tunes each, from here
constexpr int kSeSecondMusicBox = 63;
constexpr int kSeFishBite = 57;
constexpr int kSeGrowArea = 78;
constexpr int kSeHitCreature = 7;
constexpr int kSeLever = 54;
constexpr int kSeLightSwitch = 59;
constexpr int kSeClearArea = 79;
constexpr int kSePlant = 15;
constexpr int kSeReturnHome = 82;
constexpr int kSeShowItem = 76;
constexpr int kSeSwing = 16;
constexpr int kSeTame = 99;
constexpr int kSeWater = 42;
constexpr int kSeWatered = 14;
constexpr int kSeWaterArea = 77;
constexpr int kSeWornOut = 55;
// StartEndingEvent plays it only when the inventory's BGM list has more than five entries.
constexpr int kEndingMusic = 5;  // BGM entry

// Tile ids.
constexpr int kTerrainNone = 0;
constexpr int kTerrainWater = 14;
constexpr int kTerrainDugStone = 39;
constexpr int kObjectNone = 0;
// Holes form a cycle: mining bare ground leaves object 28 and mining that gives 9. Placing ground
// turns 9 back into 28 and 28 into nothing, and a full bucket turns 9 into water.
constexpr int kObjectFilledHole = 9;
constexpr int kObjectHole = 28;
constexpr int kObjectWorkbench = 7;
constexpr int kObjectStorage = 12;
constexpr int kObjectSealedStorage = 504;
constexpr int kObjectShop = 35;
constexpr int kObjectPen = 96;
constexpr int kObjectDisplayStand = 156;
constexpr int kObjectBedTop = 55;
constexpr int kObjectBedBottom = 56;
constexpr int kObjectLeverOff = 53;
constexpr int kObjectLeverOn = 54;
constexpr int kObjectWarpDoor = 501;
constexpr int kObjectReturnDoor = 502;

// Item ids.
constexpr int kItemEmptyBucket = 35;
constexpr int kItemFullBucket = 38;
// Eat lets this item through even at full health.
constexpr int kItemAlwaysEdible = 222;
constexpr int kItemDoubleMeal = 234;
constexpr int kItemMealLeftover = 244;
constexpr int kItemCaughtFish = 233;
constexpr int kItemLootBag = 140;
constexpr int kItemWool = 690;
constexpr int kItemMilkPail = 237;
constexpr int kItemEndingKey = 105;
constexpr int kItemRecipeBook = 141;
constexpr int kItemJourney = 599;

constexpr int kShowItemKind = 23;
constexpr int kShowAreaItemKind = 38;
constexpr int kNight = 0;
constexpr int kEndingCountdown = 110;
constexpr int kBedtime = 600;  // the time of day a night's sleep ends at
constexpr int kLootBagPrice = 100;
constexpr int kEndingMoney = 999999;
constexpr int kRecipeLevelStep = 3;
// A level of at most 99996 gains 3 per book, so a level counted up from 0 climbs 0, 3, … 99999 and
// then stays there.
constexpr int kRecipeLevelLimit = 99996;
// A refill sets the count to 30. The watering tools never spend their last unit, so a full can
// waters 29 times.
constexpr int kWaterRefill = 30;
constexpr int kHitDamage = 50;
constexpr int kFullHp = 100;
// Frames of the cursor sprite from 23 on are read by LeverOrFishing as a fish biting.
constexpr int kFirstBiteFrame = 23;
constexpr int kSwingEffect = 9;
constexpr int kTameEffect = 13;

// By facing class (down, left, up, right).
constexpr std::array<int, 4> kSwingEffects = {5, 6, 8, 7};
constexpr std::array<int, 4> kCastKinds = {26, 27, 29, 28};
constexpr std::array<int, 4> kCatchKinds = {34, 35, 37, 36};

// ---- The cursor cell ----

bool InWorld(CellIndex cell) {
    return cell >= 0 && cell < kWorldCells;
}

// The cursor cell, or -1 when it lies outside the world or the world has no layers.
CellIndex CursorCell(const PlayState& state) {
    // CursorCellIndex turns the cursor's world pixel into a cell index; the layers' presence and
    // the world bounds are checked here once, so callers only test for -1.
    const CellIndex cell = CursorCellIndex(state.cursorX.value, state.cursorY.value);
    return state.world.HasLayers() && InWorld(cell) ? cell : -1;
}

// The layers read as 0 outside the world; writes outside it are dropped.
int TerrainAt(const PlayState& state, CellIndex cell) {
    return state.world.HasLayers() && InWorld(cell) ? state.world.terrain[cell] : kTerrainNone;
}
int ObjectAt(const PlayState& state, CellIndex cell) {
    return state.world.HasLayers() && InWorld(cell) ? state.world.objects[cell] : kObjectNone;
}
void SetTerrain(PlayState& state, CellIndex cell, int id) {
    if (state.world.HasLayers() && InWorld(cell)) state.world.terrain[cell] = id;
}
void SetObject(PlayState& state, CellIndex cell, int id) {
    if (state.world.HasLayers() && InWorld(cell)) state.world.objects[cell] = id;
}

// The cell `rows` below and `columns` right of `cell`, or -1 past an edge of the world.
CellIndex OffsetCell(CellIndex cell, int rows, int columns) {
    // Row and column are split and shifted separately, so stepping one column right from the last
    // column of a row gives -1 instead of wrapping to the start of the next row.
    const int row = cell / kWorldWidth + rows;
    const int column = cell % kWorldWidth + columns;
    if (row < 0 || row >= kWorldHeight || column < 0 || column >= kWorldWidth) return -1;
    return row * kWorldWidth + column;
}

// ---- The selected slot ----

int SelectedSlot(const PlayState& state) {
    // The slot is usable only when the selection is in range and both parallel arrays hold every
    // slot. Every selected-slot helper below treats -1 as nothing selected: it reads 0 and writes
    // nothing.
    const int slot = state.inventory.hotbarSelection.value;
    const bool valid = slot >= 0 && slot < kInventorySlotCount &&
                       state.inventory.inventoryIds.Size() >= kInventorySlotCount &&
                       state.inventory.inventoryCounts.Size() >= kInventorySlotCount;
    return valid ? slot : -1;
}

int SelectedCount(const PlayState& state) {
    const int slot = SelectedSlot(state);
    return slot < 0 ? 0 : state.inventory.inventoryCounts[slot];
}

void SetSelectedCount(PlayState& state, int count) {
    const int slot = SelectedSlot(state);
    if (slot >= 0) state.inventory.inventoryCounts[slot] = count;
}

void SetSelectedStack(PlayState& state, int id, int count) {
    const int slot = SelectedSlot(state);
    if (slot < 0) return;
    state.inventory.inventoryIds[slot] = id;
    state.inventory.inventoryCounts[slot] = count;
}

// One of the selected stack is used: the slot empties when its count reaches 0, with the
// worn-out sound when `wornOutSound`.
void UseUpOne(PlayState& state, bool wornOutSound) {
    // A stack of 1 drops to 0 and the slot's id is cleared with it, so no slot is left with an id
    // and a count of 0. An empty slot (id 0) is left untouched.
    const int slot = SelectedSlot(state);
    if (slot < 0 || state.inventory.inventoryIds[slot] == 0) return;
    int& count = state.inventory.inventoryCounts[slot];
    --count;
    if (count > 0) return;
    count = 0;
    state.inventory.inventoryIds[slot] = 0;
    if (wornOutSound) state.sounds.PlaySe(kSeWornOut);
}

// A tool in the selected slot wears down by one use.
void WearSelectedTool(PlayState& state) {
    if (IsToolItem(SelectedItem(state))) UseUpOne(state, true);
}

// ---- Drops and effects ----

void DropAt(PlayState& state, int item, int x, int y) {
    state.drops.SpawnDrop(item, x, y, 1);
}
void DropAtCursor(PlayState& state, int item) {
    DropAt(state, item, state.cursorX.value, state.cursorY.value);
}
// Drops `item` at the cursor while the number dropped is below a fresh
// RandomInRange (spread) + least, drawn before each drop.
void DropRepeatedAtCursor(PlayState& state, int item, int spread, int least) {
    // The bound is redrawn before each test, so at least `least` drops always happen. With spread
    // 3 and least 2, the third drop needs a fresh draw of 1 or more, the fourth a draw of 2 or
    // more, and so on.
    for (int dropped = 0; dropped < RandomInRange(spread) + least; ++dropped)
        DropAtCursor(state, item);
}
// `chanceLess` = k - 1 for a chance of 1 in k.
void DropWithChance(PlayState& state, int item, int chanceLess) {
    // DropCreatureLoot passes 100, which the comment above reads as a chance of 1 in 101.
    if (RandomInRange(chanceLess) == 0) DropAtCursor(state, item);
}

void AddEffectAt(PlayState& state, int id, int x, int y) {
    // Every effect gets the camera and the player's fixed screen point along with its own
    // position.
    state.effects.AddEffect(id, x, y, state.cameraX, state.cameraY, kPlayerScreenX, kPlayerScreenY);
}

// ---- Materials ----

int Material(const PlayState& state, int propertyItem) {
    return ItemTableValue(state.items, propertyItem, kColumnMaterial);
}
// Placing sounds like the placed tile's material.
void PlayPlaceSound(const PlayState& state, int propertyItem) {
    PlayMaterialSound(state.sounds, Material(state, propertyItem), kMaterialPlace);
}

bool IsFarmland(int terrain) {
    // Terrains 1 and 2 and both soils count. Tilling needs one of them, and so do objects 36 and
    // 365 when placed.
    return terrain == 1 || terrain == 2 || terrain == kTerrainDrySoil ||
           terrain == kTerrainWateredSoil;
}

// ---- UseItem, mode by mode ----

void PlaceGround(PlayState& state, CellIndex cell, int id) {
    // Ground goes only on existing terrain that is bare or holds a hole. Ground placed on a hole
    // fills it one step and keeps going even when the terrain is already `id`. For example, a
    // filled hole on terrain 3 with ground 3 placed becomes a plain hole, and one item is still
    // spent.
    const int terrain = TerrainAt(state, cell);
    const int object = ObjectAt(state, cell);
    const bool hole = object == kObjectFilledHole || object == kObjectHole;
    if (terrain == kTerrainNone || (object != kObjectNone && !hole)) return;
    if (terrain == id && !hole) return;
    if (object == kObjectFilledHole)
        SetObject(state, cell, kObjectHole);
    else if (object == kObjectHole)
        SetObject(state, cell, kObjectNone);
    SetTerrain(state, cell, id);
    UseUpOne(state, false);
    PlayPlaceSound(state, TerrainPropertyItem(id));
}

// The keyed slot a container gets when it is placed (slot -1 for an object that is no
// container, or a full table).
ContainerSlot ClaimContainer(PlayState& state, CellIndex cell, int id) {
    InventoryData& inventory = state.inventory;
    // The key is the cell's container key on the map the layers hold; ClaimContainer allocates the
    // container's record under that key.
    const int key = state.subMapKeys.ContainerKey(cell);
    switch (id) {
        case kObjectFurnaceCold:
            return {ContainerTable::kFurnaces, inventory.furnaces.FurnaceAlloc(key), key};
        case kObjectStorage:
        case kObjectSealedStorage:
            return {ContainerTable::kStorage, inventory.storage.StorageAlloc(key), key};
        case kObjectPen:
            return {ContainerTable::kCreatureGroups,
                    inventory.creatureGroups.CreatureGroupAlloc(key), key};
        case kObjectDisplayStand:
            return {ContainerTable::kDisplayStands, inventory.stands.DisplayStandAdd(key, 0, 0),
                    key};
        case kObjectShop:
            return {ContainerTable::kShops, inventory.shops.ShopAlloc(key), key};
        default:
            return {};
    }
}

void PlaceObject(PlayState& state, const SceneParameters& params, CellIndex cell, int id) {
    const int terrain = TerrainAt(state, cell);
    // Objects 36 and 365 can only be placed on farmland.
    if ((id == 36 || id == 365) && !IsFarmland(terrain)) return;
    const CellIndex below = OffsetCell(cell, 1, 0);
    if (id == kObjectBedTop) {
        // A bed takes the cell below as well.
        if (below < 0 || ObjectAt(state, below) != kObjectNone) return;
        // A bed cannot be placed while the player faces up.
        if (FacingClass(state.kind) == kFacingUp) return;
    }
    // The arrival cell below a warp door stays free.
    const CellIndex above = OffsetCell(cell, -1, 0);
    if (above >= 0 && ObjectAt(state, above) == kObjectWarpDoor) return;
    if (terrain == kTerrainNone || terrain == kTerrainWater) return;
    if (ObjectAt(state, cell) != kObjectNone) return;
    SetObject(state, cell, id);
    UseUpOne(state, false);
    PlayPlaceSound(state, ObjectPropertyItem(id));
    // The container is claimed only after the object is on the map and the item is spent. An
    // object that is no container yields slot -1, so the sub-map list records nothing for it.
    const ContainerSlot container = ClaimContainer(state, cell, id);
    // A container built in a sub-map goes with the sub-map.
    if (container.slot >= 0 && !InOverworld(params)) state.subMapKeys.built.push_back(container);
    // The bottom half is written last, on the cell below, which the bed checks above found empty.
    if (id == kObjectBedTop) SetObject(state, below, kObjectBedBottom);
}

void Eat(PlayState& state, int id) {
    // The test is on the selected item while the healing is read for `id`; for every eat row of
    // the hotbar table the two are the same, since those rows shift by 0.
    if (state.hp.value >= kFullHp && SelectedItem(state) != kItemAlwaysEdible) return;
    UseUpOne(state, false);
    // hp clamps at its upper bound of 100, so healing past full is lost.
    state.hp.AddBoundedValue(ItemTableValue(state.items, id, kColumnHealing));
    state.kind = kShowItemKind;
    state.shownItem = id;
    state.sounds.PlaySeIfIdle(kSeEat);
    // The leftover lands at the player's position, not at the cursor.
    if (id == kItemDoubleMeal) DropAt(state, kItemMealLeftover, state.playerX, state.playerY);
}

void Plant(PlayState& state, CellIndex cell, int id) {
    const int terrain = TerrainAt(state, cell);
    // Seeds need an empty cell on tilled soil, dry or watered.
    if (ObjectAt(state, cell) != kObjectNone) return;
    if (terrain != kTerrainDrySoil && terrain != kTerrainWateredSoil) return;
    SetObject(state, cell, id);
    UseUpOne(state, false);
    state.sounds.PlaySe(kSePlant);
}

// Fills a water container on water.
void RefillOnWater(PlayState& state, CellIndex cell) {
    if (TerrainAt(state, cell) != kTerrainWater) return;
    // The refill sets the count to 30 whatever it was; the watering below can then follow in the
    // same call.
    SetSelectedCount(state, kWaterRefill);
    state.sounds.PlaySeIfIdle(kSeWater);
}

void WateringCan(PlayState& state, CellIndex cell) {
    RefillOnWater(state, cell);
    // A count of 1 or less means an empty container: the tool stays in the slot and does nothing.
    if (SelectedCount(state) <= 1) return;
    bool watered = false;
    // All dry soil in the 3 x 3 block around the cursor is watered for a single unit, however many
    // cells change; a block with no dry soil costs nothing.
    for (int rows = -1; rows <= 1; ++rows)
        for (int columns = -1; columns <= 1; ++columns) {
            const CellIndex target = OffsetCell(cell, rows, columns);
            if (target < 0 || TerrainAt(state, target) != kTerrainDrySoil) continue;
            SetTerrain(state, target, kTerrainWateredSoil);
            watered = true;
        }
    if (!watered) return;
    SetSelectedCount(state, SelectedCount(state) - 1);
    state.sounds.PlaySeIfIdle(kSeWatered);
}

void WaterJug(PlayState& state, CellIndex cell) {
    RefillOnWater(state, cell);
    // The jug waters only the cursor cell, one unit per cell.
    if (TerrainAt(state, cell) != kTerrainDrySoil || SelectedCount(state) <= 1) return;
    SetTerrain(state, cell, kTerrainWateredSoil);
    SetSelectedCount(state, SelectedCount(state) - 1);
    state.sounds.PlaySeIfIdle(kSeWatered);
}

void PlaceFence(PlayState& state, CellIndex cell) {
    const int terrain = TerrainAt(state, cell);
    if (terrain == kTerrainNone || terrain == kTerrainWater) return;
    if (ObjectAt(state, cell) != kObjectNone) return;
    // Each neighbouring piece takes the side facing the new piece, which joins them all.
    struct Neighbour {
        int rows;
        int columns;
        int theirSide;
        int ourBit;
    };
    // Bit values: the piece above gives 1, left 2, right 4 and below 8. Each connectable neighbour
    // is also told to grow the side that faces the new piece.
    constexpr Neighbour kNeighbours[] = {
        {-1, 0, kSideDown, 1}, {0, -1, kSideRight, 2}, {0, 1, kSideLeft, 4}, {1, 0, kSideUp, 8}};
    int sides = 0;
    for (const Neighbour& n : kNeighbours) {
        const CellIndex next = OffsetCell(cell, n.rows, n.columns);
        if (next < 0 || !IsConnectableObject(ObjectAt(state, next))) continue;
        ConnectObject(state.world, next, n.theirSide);
        sides |= n.ourBit;
    }
    // For example, pieces above and to the right give sides 1 | 4 = 5, and FencePieceForSides
    // picks the shape joined on those two sides.
    const int piece = FencePieceForSides(sides);
    SetObject(state, cell, piece);
    UseUpOne(state, false);
    PlayPlaceSound(state, ObjectPropertyItem(piece));
}

void ScatterPlants(PlayState& state, CellIndex cell) {
    if (ObjectAt(state, cell) != kObjectNone) return;
    // A cell gets a plant only when the draw is below 12; every other draw leaves it empty.
    constexpr int kPlants[] = {30, 31, 32, 370, 371, 373, 374, 375, 376, 377, 36, 13};
    // The 5 x 5 block is centred on the cursor, whose cell must itself be empty; cells past the
    // world's edge, cells without terrain, water and occupied cells are skipped.
    for (int rows = -2; rows <= 2; ++rows)
        for (int columns = -2; columns <= 2; ++columns) {
            const CellIndex target = OffsetCell(cell, rows, columns);
            if (target < 0) continue;
            const int terrain = TerrainAt(state, target);
            if (terrain == kTerrainNone || terrain == kTerrainWater) continue;
            if (ObjectAt(state, target) != kObjectNone) continue;
            const int pick = RandomInRange(45);
            if (pick < static_cast<int>(std::size(kPlants)))
                SetObject(state, target, kPlants[pick]);
        }
    // One item is spent even when every draw missed.
    UseUpOne(state, false);
}

void EmptyFullBucket(PlayState& state, CellIndex cell) {
    if (TerrainAt(state, cell) == kTerrainNone || ObjectAt(state, cell) != kObjectFilledHole)
        return;
    SetObject(state, cell, kObjectNone);
    SetTerrain(state, cell, kTerrainWater);
    // The slot becomes a single empty bucket, whatever count it held.
    SetSelectedStack(state, kItemEmptyBucket, 1);
    state.sounds.PlaySeIfIdle(kSeWater);
}

void TillSoil(PlayState& state, CellIndex cell) {
    const int terrain = TerrainAt(state, cell);
    if (ObjectAt(state, cell) != kObjectNone || !IsFarmland(terrain)) return;
    // Re-tilling dry soil costs nothing; turning other farmland, including watered soil, into dry
    // soil spends one of the selected stack.
    if (terrain != kTerrainDrySoil) UseUpOne(state, false);
    SetTerrain(state, cell, kTerrainDrySoil);
    state.sounds.PlaySeIfIdle(kSeDig);
}

bool InSubMap(const SceneParameters& params) {
    return !InOverworld(params);
}

// The player goes home: below the arrival cell in a sub-map, to the spawn point in the
// overworld.
void ReturnHome(PlayState& state, const SceneParameters& params) {
    if (InSubMap(params)) {
        // X is the centre of the arrival cell's column; Y is the top edge of the row below it, so
        // the tile under the player is the cell below the arrival cell.
        state.playerX = state.arrivalCell % kWorldWidth * kCellPixels + kCellPixels / 2;
        state.playerY = (state.arrivalCell / kWorldWidth + 1) * kCellPixels;
    } else {
        state.playerX = state.spawnX;
        state.playerY = state.spawnY;
    }
    // The camera is kept equal to the player position, so it jumps along with the player.
    state.cameraX = state.playerX;
    state.cameraY = state.playerY;
    state.sounds.PlaySeIfIdle(kSeReturnHome);
}

// The items that work on the whole window around the player.
void UseAreaItem(PlayState& state, const SceneParameters& params, int id, int mode) {
    // The shown-item kind and sound come first for every mode, even one this switch does not
    // handle.
    state.kind = kShowAreaItemKind;
    state.shownItem = id;
    state.sounds.PlaySeIfIdle(kSeShowItem);
    // The player's own world pixel is passed through the same conversion as the cursor, so the
    // window is centred on the player's cell.
    const CellIndex playerCell = CursorCellIndex(state.playerX, state.playerY);
    WorldMap& world = state.world;
    switch (mode) {
        case kUseReturnHome:
            ReturnHome(state, params);
            break;
        case kUseClearArea:
            if (world.HasLayers())
                ForEachWindowCell(playerCell, [&](CellIndex cell) {
                    const int object = world.objects[cell];
                    // Empty cells, storage and both door kinds survive; every other object spawns
                    // its destroy drops before it is cleared.
                    if (object == kObjectNone || object == kObjectStorage ||
                        object == kObjectWarpDoor || object == kObjectReturnDoor)
                        return;
                    SpawnDestroyDrops(state, kObjectLayerIndex, object, cell);
                    world.objects[cell] = kObjectNone;
                });
            state.sounds.PlaySe(kSeClearArea);
            break;
        case kUseGrowArea: {
            // The furnace query is taken once, before any tile in the window ticks.
            const FurnaceQuery canRun = FurnaceQueryOf(state);
            ForEachWindowCell(playerCell,
                              [&](CellIndex cell) { world.TickTile(cell, true, canRun); });
            state.sounds.PlaySe(kSeGrowArea);
            break;
        }
        case kUseWaterArea:
            if (world.HasLayers())
                ForEachWindowCell(playerCell, [&](CellIndex cell) {
                    if (world.terrain[cell] == kTerrainDrySoil)
                        world.terrain[cell] = kTerrainWateredSoil;
                });
            state.sounds.PlaySe(kSeWaterArea);
            break;
        default:
            break;
    }
    // The item is spent in every mode, including a mode the switch did not handle.
    UseUpOne(state, false);
}

// ---- The use action on objects ----

// The window of the object on `cell`, with the key a container there has on the map the
// player is in.
void OpenContainerWindow(PlayState& state, int kind, CellIndex cell) {
    OpenInventoryWindow(state.inventory, kind, state.subMapKeys.ContainerKey(cell));
}

// The bed: the spawn point moves here; a night's sleep ends the night and saves. The spawn
// point is a place of the overworld: a bed in a sub-map leaves it where it was, since
// sub-map coordinates would put every later respawn somewhere else in the overworld.
void Sleep(PlayState& state, SceneParameters& params, CellIndex cell) {
    if (InOverworld(params)) {
        state.spawnX = state.playerX;
        state.spawnY = state.playerY;
    }
    if (state.world.clock.dayFlag != kNight) return;
    // Morning comes only from a night's sleep; in the day, the bed only moves the spawn point.
    state.world.clock.timeOfDay = kBedtime;
    // The night is the overworld's too: from a sub-map it ends in the progress, whose time
    // the overworld reads back on the way out and at a load.
    if (!InOverworld(params)) state.save.progress.timeOfDay = kBedtime;
    // The night still ends; the player learns that it was not saved, or where the save kept
    // the files it could not use.
    if (SaveGame(state, params))
        OpenSaveFailedNotice(state.notice, state.failedSave, NoticeChoice::kBack);
    else
        TellKeptByFinish(state.notice, TakeKeptByFinishes());
    // The ending slides open only when they have not been seen yet and the money exceeds 999999;
    // the cell goes where the other windows take a container key.
    if (state.save.progress.endingSeen == 0 && state.inventory.money.value > kEndingMoney)
        OpenInventoryWindow(state.inventory, kWindowEndingSlides, cell);
}

void PlayMusicBox(const PlayState& state, int first) {
    // All three tunes of the box are stopped first, so a new tune never plays on top of an old
    // one.
    for (int n = first; n < first + 3; ++n)
        state.sounds.StopSe(n);
    state.sounds.PlaySe(first + RandomInRange(2));
}

void SwitchObject(PlayState& state, CellIndex cell, int to, int sound) {
    SetObject(state, cell, to);
    state.sounds.PlaySe(sound);
}

// The empty bucket scoops up the water under the cursor; the ground left is random.
void ScoopWater(PlayState& state, CellIndex cell) {
    if (TerrainAt(state, cell) != kTerrainWater) return;
    constexpr int kGroundLeft[] = {1, 3, 4, 5, 5};
    // RandomInRange(4) indexes these five entries; 5 appears twice, so it is left more often than
    // the other grounds.
    SetTerrain(state, cell, kGroundLeft[RandomInRange(4)]);
    SetSelectedStack(state, kItemFullBucket, 1);
    state.sounds.PlaySeIfIdle(kSeWater);
}

void StartEndingEvent(PlayState& state) {
    state.endingEvent = 1;
    state.endingCountdown = kEndingCountdown;
    StopWorldMusic(state.inventory);
    const SoundList& bgm = state.inventory.sounds.bgm;
    // The ending sound plays only when the BGM list holds entry 5.
    if (kEndingMusic < bgm.Count()) bgm[kEndingMusic].PlaySoundEntry();
}

// The selected item's own use on a cell whose object has no action.
void UseSelectedItemAtCursor(PlayState& state, SceneParameters& params, FontFader& fade,
                             CellIndex cell) {
    const int item = SelectedItem(state);
    switch (item) {
        // Item 18 places object 17 through UseItem, bypassing the hotbar table.
        case 18:
            UseItem(state, params, 17, kUsePlaceObject);
            break;
        case kItemEmptyBucket:
            ScoopWater(state, cell);
            break;
        case kItemEndingKey:
            // The key starts the ending only in the ending sub-map, and it is not spent.
            if (CurrentSubMap(params) == kEndingSubMap) StartEndingEvent(state);
            break;
        case kItemLootBag:
            UseItem(state, params, item, kUseLootBag);
            break;
        case 241:
            UseItem(state, params, item, kUseScatterPlants);
            break;
        case 330:
            UseItem(state, params, item, kUseWaterArea);
            break;
        case 331:
            UseItem(state, params, item, kUseGrowArea);
            break;
        case 332:
            UseItem(state, params, item, kUseClearArea);
            break;
        case 333:
            UseItem(state, params, item, kUseReturnHome);
            break;
        case kItemRecipeBook:
            // The book is spent even once the level is capped.
            if (state.save.progress.recipeLevel <= kRecipeLevelLimit)
                state.save.progress.recipeLevel += kRecipeLevelStep;
            UseUpOne(state, false);
            break;
        case kItemJourney:
            // The journey item works only in the overworld.
            if (InOverworld(params)) TravelToEndingMap(state, params, fade);
            break;
        default:
            break;
    }
}

// ---- Hitting ----

int MineKind(int kind) {
    // Kinds 0 to 3 and 8 to 10 become the mining kinds 11 to 14 with the same facing class. For
    // example, kind 9 (left) becomes 12 (left). Any other kind, including 11 to 14, stays as it
    // is.
    switch (kind) {
        case 0:
        case 8:
            return 11;
        case 1:
        case 9:
            return 12;
        case 2:
        case 10:
            return 13;
        case 3:
            return 14;
        default:
            return kind;
    }
}

// What a defeated creature of `type` leaves at the cursor.
void DropCreatureLoot(PlayState& state, int type) {
    // Type 4 leaves 2 or more wool plus item 240. Type 11 leaves 4 or more of item 82 and has a
    // separate 1 in 101 chance each for items 94 and 95. Any other type leaves nothing.
    switch (type) {
        case 2:
            DropAtCursor(state, 87);
            DropAtCursor(state, 240);
            break;
        case 3:
            DropAtCursor(state, 230);
            DropAtCursor(state, 238);
            DropAtCursor(state, 240);
            break;
        case 4:
            DropRepeatedAtCursor(state, kItemWool, 3, 2);
            DropAtCursor(state, 240);
            break;
        case 5:
            DropAtCursor(state, 240);
            DropAtCursor(state, 228);
            break;
        case 11:
            DropRepeatedAtCursor(state, 82, 6, 4);
            DropWithChance(state, 94, 100);
            DropWithChance(state, 95, 100);
            break;
        default:
            break;
    }
}

// ---- Mining ----

constexpr bool IsUnmineable(int object) {
    // Holes ready for water, both doors and objects 503, 506 and 507 can never be mined.
    return object == kObjectFilledHole || object == kObjectWarpDoor ||
           object == kObjectReturnDoor || object == 503 || object == 506 || object == 507;
}

constexpr bool IsMiningBlockedItem(int item) {
    // With items 40 to 44 selected, nothing is mined, though creatures are still hit first.
    return item >= 40 && item <= 44;
}

// The crack frame the progress has reached, or -1 to keep the frame.
int CrackFrame(int progress, int hardness) {
    // Thresholds rise with the hardness. At hardness 30, progress 21 is past 20 and gives frame 4;
    // progress 16 gives 3, 11 gives 2 and 8 gives 1; progress of 7 or less keeps the current
    // frame. The halves, thirds and quarters use integer division.
    if (progress > hardness * 0.6666666666666666) return 4;
    if (progress > hardness / 2) return 3;
    if (progress > hardness / 3) return 2;
    if (progress > hardness / 4) return 1;
    return -1;
}

// Removes a broken object; a bed's other half goes with it.
void BreakObject(PlayState& state, CellIndex cell, int object) {
    // Drops come first, while the object id is still known. The other half of a bed is cleared
    // without drops of its own, and only when it really is the matching half.
    SpawnDestroyDrops(state, kObjectLayerIndex, object, cell);
    if (object == kObjectBedTop) {
        const CellIndex below = OffsetCell(cell, 1, 0);
        if (ObjectAt(state, below) == kObjectBedBottom) SetObject(state, below, kObjectNone);
    } else if (object == kObjectBedBottom) {
        const CellIndex above = OffsetCell(cell, -1, 0);
        if (ObjectAt(state, above) == kObjectBedTop) SetObject(state, above, kObjectNone);
    }
    SetObject(state, cell, kObjectNone);
}

// Breaks the ground: a hole is dug deeper, stone turns into dug stone, anything else
// leaves a hole.
void BreakGround(PlayState& state, CellIndex cell, int terrain) {
    // The drops belong to the terrain in every case, even when only a hole object changes.
    SpawnDestroyDrops(state, kTerrainLayerIndex, terrain, cell);
    if (ObjectAt(state, cell) == kObjectHole)
        SetObject(state, cell, kObjectFilledHole);
    else if (IsDiggableStone(terrain))
        SetTerrain(state, cell, kTerrainDugStone);
    else
        SetObject(state, cell, kObjectHole);
}

}  // namespace

// ---- The hotbar table ----

namespace {

// Items first..last map to `id`, or to item + id with `relative`.
struct HotbarRow {
    int first;
    int last;
    int id;
    bool relative;
    int mode;
};

constexpr HotbarRow Fixed(int item, int id, int mode) {
    return {item, item, id, false, mode};
}
constexpr HotbarRow Block(int first, int last, int id, int mode) {
    return {first, last, id, false, mode};
}
constexpr HotbarRow Shifted(int first, int last, int offset, int mode) {
    return {first, last, offset, true, mode};
}

// HotbarItemUse takes the first row whose range holds the item. Fixed(item, id, mode) maps one
// item to a fixed id. Shifted adds its offset to the item: item 5 falls in Shifted(4, 8, 1) and
// places ground 6, and item 600 falls in Shifted(600, 613, -420) and places object 180. Block maps
// a whole range to one id.
constexpr HotbarRow kHotbarRows[] = {
    Fixed(1, 1, kUsePlaceGround),
    Fixed(2, 4, kUsePlaceGround),
    Fixed(3, 3, kUsePlaceGround),
    Shifted(4, 8, 1, kUsePlaceGround),
    Fixed(9, 1, kUsePlaceObject),
    Fixed(10, 41, kUsePlaceObject),
    Shifted(11, 13, -8, kUsePlaceObject),
    Shifted(15, 16, -8, kUsePlaceObject),
    Fixed(17, 36, kUsePlaceObject),
    Fixed(19, 12, kUsePlaceObject),
    Fixed(20, 42, kUsePlaceObject),
    Fixed(23, 80, kUsePlaceObject),
    Fixed(25, 33, kUsePlaceObject),
    Fixed(26, 35, kUsePlaceObject),
    Fixed(27, 34, kUsePlaceObject),
    Fixed(29, 6, kUsePlaceObject),
    Shifted(21, 22, -10, kUsePlaceGround),
    Fixed(24, 17, kUsePlaceGround),
    Fixed(28, 13, kUsePlaceGround),
    Fixed(36, 0, kUseWaterJug),
    Fixed(38, 0, kUseFullBucket),
    Fixed(39, 55, kUsePlaceObject),
    Fixed(65, 53, kUsePlaceObject),
    Block(55, 59, 0, kUseTillSoil),
    Fixed(70, 20, kUsePlant),
    Fixed(71, 50, kUsePlant),
    Fixed(72, 60, kUsePlant),
    Shifted(75, 77, -45, kUsePlaceObject),
    Shifted(80, 83, 0, kUseEat),
    Shifted(200, 204, 0, kUseEat),
    Shifted(210, 211, 0, kUseEat),
    Shifted(213, 218, 0, kUseEat),
    Shifted(222, 223, 0, kUseEat),
    Fixed(225, 225, kUseEat),
    Shifted(227, 235, 0, kUseEat),
    Fixed(237, 237, kUseEat),
    Shifted(250, 261, 0, kUseEat),
    Fixed(84, 27, kUsePlaceObject),
    Fixed(85, 15, kUsePlaceObject),
    Fixed(86, 63, kUsePlaceObject),
    Fixed(100, 96, kUsePlaceObject),
    Fixed(106, 106, kUseWateringCan),
    Shifted(120, 121, 0, kUsePlaceObject),
    Fixed(126, 126, kUsePlaceObject),
    Fixed(122, 125, kUsePlaceObject),
    Fixed(123, 136, kUsePlaceObject),
    Fixed(124, 130, kUsePlaceObject),
    Fixed(125, 140, kUsePlaceObject),
    Fixed(130, 142, kUsePlaceObject),
    Fixed(137, 166, kUsePlaceObject),
    Shifted(127, 128, 7, kUsePlaceObject),
    Shifted(131, 133, 13, kUsePlaceObject),
    Shifted(134, 136, 20, kUsePlaceObject),
    Fixed(138, 161, kUseFence),
    Fixed(142, 94, kUsePlaceObject),
    Fixed(143, 176, kUsePlaceObject),
    Fixed(144, 93, kUsePlaceObject),
    Fixed(270, 300, kUsePlant),
    Fixed(271, 310, kUsePlant),
    Fixed(272, 320, kUsePlant),
    Fixed(273, 330, kUsePlant),
    Fixed(274, 340, kUsePlant),
    Fixed(275, 350, kUsePlant),
    Fixed(276, 305, kUsePlant),
    Fixed(277, 315, kUsePlant),
    Fixed(278, 325, kUsePlant),
    Fixed(279, 335, kUsePlant),
    Fixed(280, 345, kUsePlant),
    Fixed(281, 355, kUsePlant),
    Fixed(282, 380, kUsePlant),
    Fixed(283, 384, kUsePlant),
    Fixed(285, 360, kUsePlant),
    Fixed(284, 365, kUsePlaceObject),
    Shifted(320, 321, 50, kUsePlaceObject),
    Shifted(323, 327, 50, kUsePlaceObject),
    Fixed(501, 60, kUsePlaceGround),
    Shifted(503, 505, -442, kUsePlaceGround),
    Fixed(502, 503, kUsePlaceObject),
    Shifted(507, 514, 3, kUsePlaceObject),
    Shifted(591, 594, -70, kUsePlaceObject),
    Fixed(595, 518, kUsePlaceObject),
    Fixed(614, 509, kUsePlaceObject),
    Fixed(615, 504, kUsePlaceObject),
    Fixed(616, 508, kUsePlaceObject),
    Shifted(600, 613, -420, kUsePlaceObject),
    Shifted(617, 618, -111, kUsePlaceObject),
    Fixed(620, 40, kUsePlaceGround),
    Shifted(690, 699, 10, kUsePlaceObject),
    Shifted(700, 759, -630, kUsePlaceGround),
    Shifted(760, 819, 0, kUsePlaceObject),
};

}  // namespace

// The search is linear over the table; an item outside every row, item 0 included, yields nothing.
std::optional<ItemUse> HotbarItemUse(int item) {
    for (const HotbarRow& row : kHotbarRows)
        if (item >= row.first && item <= row.last)
            return ItemUse{row.relative ? item + row.id : row.id, row.mode};
    return std::nullopt;
}

int SelectedItem(const PlayState& state) {
    const int slot = SelectedSlot(state);
    return slot < 0 ? 0 : state.inventory.inventoryIds[slot];
}

void UseHotbarItem(PlayState& state, const SceneParameters& params) {
    // When no row matches, the hotbar press does nothing.
    if (const std::optional<ItemUse> use = HotbarItemUse(SelectedItem(state)))
        UseItem(state, params, use->id, use->mode);
}

void UseItem(PlayState& state, const SceneParameters& params, int id, int mode) {
    // The cursor cell is computed once. The modes in the first switch never use it, so eating,
    // loot bags and area items work even with the cursor off the world.
    const CellIndex cell = CursorCell(state);
    switch (mode) {
        case kUseEat:
            Eat(state, id);
            return;
        case kUseLootBag:
            // The drop goes to the cursor's pixel, which is not checked against the world.
            DropAtCursor(state, RollLootBagItem());
            UseUpOne(state, false);
            return;
        case kUseReturnHome:
        case kUseClearArea:
        case kUseGrowArea:
        case kUseWaterArea:
            UseAreaItem(state, params, id, mode);
            return;
        default:
            break;
    }
    // Every other use works on the cursor cell.
    if (cell < 0) return;
    switch (mode) {
        case kUsePlaceGround:
            PlaceGround(state, cell, id);
            break;
        case kUsePlaceObject:
            PlaceObject(state, params, cell, id);
            break;
        case kUsePlant:
            Plant(state, cell, id);
            break;
        case kUseWateringCan:
            WateringCan(state, cell);
            break;
        case kUseFence:
            PlaceFence(state, cell);
            break;
        case kUseScatterPlants:
            ScatterPlants(state, cell);
            break;
        case kUseFullBucket:
            EmptyFullBucket(state, cell);
            break;
        case kUseTillSoil:
            TillSoil(state, cell);
            break;
        case kUseWaterJug:
            WaterJug(state, cell);
            break;
        default:
            break;
    }
}

void UseObjectAtCursor(PlayState& state, SceneParameters& params, FontFader& fade) {
    // With the cursor outside the world, ObjectAt gives 0, so the default branch runs with cell
    // -1, where every cell helper reads 0 and writes nothing.
    const CellIndex cell = CursorCell(state);
    const int object = ObjectAt(state, cell);
    switch (object) {
        case kObjectWorkbench:
            OpenContainerWindow(state, kWindowWorkbench, cell);
            return;
        case kObjectFurnaceCold:
        case kObjectFurnaceLit:
            OpenContainerWindow(state, kWindowFurnace, cell);
            return;
        case kObjectStorage:
        case kObjectSealedStorage:
            OpenContainerWindow(state, kWindowStorage, cell);
            return;
        case 33:
            OpenContainerWindow(state, kWindowSelling, cell);
            return;
        case 34:
            OpenContainerWindow(state, kWindowRecordBox, cell);
            return;
        case kObjectShop:
            OpenContainerWindow(state, kWindowShop, cell);
            return;
        case kObjectLeverOff:
            SwitchObject(state, cell, kObjectLeverOn, kSeLever);
            return;
        case kObjectLeverOn:
            SwitchObject(state, cell, kObjectLeverOff, kSeLever);
            return;
        case 133:
            SwitchObject(state, cell, 134, kSeLightSwitch);
            return;
        case 134:
            SwitchObject(state, cell, 133, kSeLightSwitch);
            return;
        case kObjectBedTop:
        case kObjectBedBottom:
            Sleep(state, params, cell);
            return;
        // A loot bag costs 100 money and cannot be bought with less; it drops at the cursor.
        case 93:
            if (state.inventory.money.value < kLootBagPrice) return;
            state.inventory.money.AddBoundedValue(-kLootBagPrice);
            DropAtCursor(state, kItemLootBag);
            state.sounds.PlaySe(kSeBuyLootBag);
            return;
        case 130:
            PlayMusicBox(state, kSeFirstMusicBox);
            return;
        case 154:
            PlayMusicBox(state, kSeSecondMusicBox);
            return;
        case 140:
            // The recipe window gets the recipe level where the other windows take a container
            // key.
            OpenInventoryWindow(state.inventory, kWindowRecipes, state.save.progress.recipeLevel);
            return;
        case kObjectDisplayStand:
            OpenContainerWindow(state, kWindowDisplayStand, cell);
            return;
        case 176:
            OpenStatistics(state);
            return;
        case 506:
        case 507:
            // A locked door opens with its own key.
            if (SelectedItem(state) != (object == 506 ? 597 : 596)) return;
            SetObject(state, cell, kObjectNone);
            UseUpOne(state, false);
            state.sounds.PlaySe(kSeLever);
            return;
        default:
            // Any object without an action here, including an empty cell, hands the press to the
            // selected item's own use.
            UseSelectedItemAtCursor(state, params, fade, cell);
            return;
    }
}

void LeverOrFishing(PlayState& state) {
    const CellIndex cell = CursorCell(state);
    // The object is read once, so a lever switched on by the first test is not switched straight
    // back by the second.
    const int object = ObjectAt(state, cell);
    if (object == kObjectLeverOff) SwitchObject(state, cell, kObjectLeverOn, kSeLever);
    if (object == kObjectLeverOn) SwitchObject(state, cell, kObjectLeverOff, kSeLever);
    if (SelectedItem(state) != kFishingRod) return;
    // The bite sound is stopped on every press with the rod, even when the cursor is not on water.
    state.sounds.StopSe(kSeFishBite);
    if (TerrainAt(state, cell) != kTerrainWater) return;
    const int facing = FacingClass(state.kind);
    // Before the bite frame a press casts, turning the player toward the float; from the bite
    // frame on, the press lands a fish.
    if (state.sprites[kSpriteCursor].frame.value < kFirstBiteFrame) {
        state.kind = kCastKinds[facing];
        state.sounds.PlaySe(kSeCast);
        return;
    }
    DropAtCursor(state, kItemCaughtFish);
    state.sounds.PlaySe(kSeCatch);
    state.kind = kCatchKinds[facing];
    // Each catch wears the rod by one, with the worn-out sound when it breaks.
    UseUpOne(state, true);
}

void MineOrHit(PlayState& state, bool pressedNow) {
    // All four swing effects are removed before the new one is added, so at most one swing effect
    // shows at a time.
    state.sounds.PlaySeIfIdle(kSeSwing);
    for (int effect : kSwingEffects)
        state.effects.RemoveEffects(effect);
    AddEffectAt(state, kSwingEffects[FacingClass(state.kind)], 0, 0);
    // MineKind keeps the facing class, so the hit below uses the same direction as the swing
    // effect.
    state.kind = MineKind(state.kind);

    const int x = state.cursorX.value;
    const int y = state.cursorY.value;
    int type = 0;
    // Creatures at the cursor are hit before any tile; `type` receives the hit creature's type for
    // the loot below.
    const int r = state.creatures.HitCreaturesAt(x, y, kHitDamage, FacingClass(state.kind),
                                                 SelectedItem(state), type, false);
    if (r == kHitShearTool) {
        DropRepeatedAtCursor(state, kItemWool, 3, 2);
        UseUpOne(state, true);
    } else if (r == kHitFollowTool) {
        // Taming and milking act only on the frame the button goes down; shearing works on every
        // call while the button is held.
        if (!pressedNow) return;
        UseUpOne(state, false);
        state.sounds.PlaySeIfIdle(kSeTame);
        AddEffectAt(state, kTameEffect, x, y);
    } else if (r == kHitCowTool) {
        if (!pressedNow) return;
        const int slot = SelectedSlot(state);
        // Only the id changes, so a stack keeps its count as milk pails.
        if (slot >= 0) state.inventory.inventoryIds[slot] = kItemMilkPail;
    } else if (r < 0) {
        // A negative result means no creature was hit, so the swing mines the cursor tile instead.
        MineTile(state);
    } else {
        state.effects.RemoveEffects(kSwingEffect);
        AddEffectAt(state, kSwingEffect, x, y);
        state.sounds.PlaySeIfIdle(kSeHitCreature);
        // A hit that defeats nothing stops after the hit effect and sound. Any positive result is
        // added to the kill count, drops the loot and wears the tool.
        if (r < 1) return;
        state.save.progress.kills += r;
        DropCreatureLoot(state, type);
        WearSelectedTool(state);
    }
}

void MineTile(PlayState& state) {
    const CellIndex cell = CursorCell(state);
    if (cell < 0) return;
    BoundedValue& crack = state.sprites[kSpriteCursor].frame;
    // Moving to another cell restarts the crack and the progress, so mining progress never carries
    // over between cells.
    if (cell != state.miningTarget) {
        state.miningTarget = cell;
        crack.SetBoundedValue(0);
        state.miningProgress = 0;
    }
    const int object = ObjectAt(state, cell);
    const int terrain = TerrainAt(state, cell);
    // Doors and the other unmineable objects stop here, after the reset, so the crack stays at 0
    // on them.
    if (IsUnmineable(object)) return;
    if (terrain == kTerrainWater) {
        state.sounds.PlaySeIfIdle(kSeWater);
        return;
    }
    if (IsMiningBlockedItem(SelectedItem(state))) return;

    // A hole is mined as ground, yet its hardness comes from the hole object's property item,
    // since any object present sets the hardness. With no object and no terrain the hardness is
    // 9999.
    const bool objectMode = object != kObjectNone && object != kObjectHole;
    int hardness = 9999;
    if (object != kObjectNone)
        hardness = ItemTableValue(state.items, ObjectPropertyItem(object), kColumnHardness);
    else if (terrain != kTerrainNone)
        hardness = ItemTableValue(state.items, TerrainPropertyItem(terrain), kColumnHardness);

    // The progress is compared before this swing adds to it, so the break lands on the first swing
    // after the progress has passed the hardness. For example, at hardness 10 with 4 power per
    // swing, progress reads 0, 4, 8 and 12, and the fourth swing breaks the cell.
    if (state.miningProgress > hardness) {
        crack.SetBoundedValue(0);
        if (objectMode)
            BreakObject(state, cell, object);
        else
            BreakGround(state, cell, terrain);
        state.miningProgress = 0;
        WearSelectedTool(state);
    } else if (const int frame = CrackFrame(state.miningProgress, hardness); frame >= 0) {
        crack.SetBoundedValue(frame);
    }

    // The layers are read again here, so after a break the power and the sound come from whatever
    // the break left behind.
    const int propertyItem = objectMode ? ObjectPropertyItem(ObjectAt(state, cell))
                                        : TerrainPropertyItem(TerrainAt(state, cell));
    const int material = Material(state, propertyItem);
    state.miningProgress += MiningPower(material, SelectedItem(state));
    PlayMaterialSound(state.sounds, material, kMaterialDig);
}

int RollLootBagItem() {
    // A below 5 picks the rare list, below 30 the uncommon list, and anything else the common
    // list. A b past the end of the chosen list gives that list's fallback: b = 8 in the rare case
    // gives 223. Items 330 and 331 appear twice among the rare items, so they come up twice as
    // often as the others there.
    const int a = RandomInRange(100);
    const int b = RandomInRange(10);
    if (a < 5) {
        constexpr int kRare[] = {32, 332, 330, 331, 33, 330, 331};
        return b < static_cast<int>(std::size(kRare)) ? kRare[b] : 223;
    }
    if (a < 30) {
        constexpr int kUncommon[] = {127, 142, 39, 125, 121, 126};
        return b < static_cast<int>(std::size(kUncommon)) ? kUncommon[b] : 120;
    }
    constexpr int kCommon[] = {200, 230, 83, 222, 5, 3, 240};
    return b < static_cast<int>(std::size(kCommon)) ? kCommon[b] : 20;
}
