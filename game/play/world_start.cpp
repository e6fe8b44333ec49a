#include "game/play/world_start.h"

#include <algorithm>

#include "engine/engine.h"
#include "game/play/container_logic.h"
#include "game/play/creature_spawning.h"
#include "game/play/player_data.h"
#include "game/play/tile_rules.h"
#include "game/play/world_file.h"

namespace {

constexpr int kSeDeath = 20;
constexpr int kSeDoor = 81;
constexpr int kSeEndingTravel = 82;
// The walking and running sounds, stopped when the player stands up again.
constexpr int kFirstStepSound = 23;
constexpr int kLastStepSound = 32;
constexpr int kEndingTravelItem = 599;
// A return through a sub-map's tables frees only its first four chests.
constexpr int kReleasedSubMapChests = 4;

void PlaySe(const SoundSet& sounds, int n) {
    if (n >= 0 && n < sounds.se.Count()) sounds.se[n].PlaySoundEntry();
}

void StopStepSounds(const SoundSet& sounds) {
    for (int n = kFirstStepSound; n <= std::min(kLastStepSound, sounds.se.Count() - 1); ++n)
        sounds.se[n].StopSoundEntry();
}

void PutPlayerAt(PlayState& state, int x, int y) {
    state.playerX = x;
    state.playerY = y;
    state.cameraX = x;
    state.cameraY = y;
}

// The player stands up with full health and quiet feet.
void StandUp(PlayState& state) {
    state.hp.SetBoundedValue(state.hp.upper);
    StopStepSounds(state.sounds);
}

// The change of map that a door or the ending starts: the next visit of the play scene
// reads the parameters.
void FadeToNextMap(FontFader& fader) {
    fader.StartFade(kScenePlayAgain, kFadeOut);
}

}  // namespace

int CurrentSubMap(const SceneParameters& params) {
    const int subMap = params.ints[kParamSubMap];
    return subMap >= 0 && subMap <= kEndingSubMap ? subMap : 0;
}

bool SaveGame(PlayState& state, const SceneParameters& params) {
    if (SavePlayerData(state.inventory)) {
        LogWrite("the player data could not be saved; the previous save is kept");
        return true;
    }
    if (!InOverworld(params)) return false;
    bool failed = false;
    if (!SaveWorldFile(state.world)) {
        LogWrite("the world could not be saved; the previous world file is kept");
        failed = true;
    }
    SaveProgress& progress = state.save.progress;
    progress.morningEvent = state.world.clock.morningEventDone;
    progress.dayFlag = state.world.clock.dayFlag;
    BoundedValue& sold = state.inventory.sellBox.specialItemsSold;
    progress.specialItemsSold += sold.value;
    sold.SetBoundedValue(0);
    progress.spawnX = state.spawnX;
    progress.spawnY = state.spawnY;
    progress.timeOfDay = state.world.clock.timeOfDay;
    progress.money = state.inventory.money.value;
    progress.savedX = state.playerX;
    progress.savedY = state.playerY;
    if (state.save.WriteSaveData()) {
        LogWrite("the progress could not be saved; the previous save file is kept");
        failed = true;
    }
    return failed;
}

void UnloadWorld(PlayState& state) {
    StopWorldMusic(state.inventory);
    state.worldStarted = 0;
    state.world.ReleaseLayers();
}

void ReleaseSubMapTables(PlayState& state) {
    for (int k = 0; k < kReleasedSubMapChests; ++k)
        state.inventory.storage.StorageFree(state.subMapKeys.storageKeys[k]);
    state.inventory.stands.DisplayStandRemove(state.subMapKeys.displayStandKey);
}

bool Respawn(PlayState& state, SceneParameters& params) {
    state.endingCountdown = 0;
    state.endingEvent = 0;
    state.kind = 0;
    StopWorldMusic(state.inventory);
    StandUp(state);
    state.drops.ClearDrops();
    const bool failed = SavePlayerData(state.inventory);
    params.ints[kParamReturnMode] = kReturnAfterDeath;
    return failed;
}

void StartDying(PlayState& state) {
    InventoryData& inventory = state.inventory;
    for (int slot = 0; slot < kInventorySlotCount; ++slot) {
        state.drops.SpawnDrop(inventory.inventoryIds[slot], state.playerX, state.playerY,
                              inventory.inventoryCounts[slot]);
        inventory.inventoryIds[slot] = 0;
        inventory.inventoryCounts[slot] = 0;
    }
    state.kind = kKindDying;
    PlaySe(state.sounds, kSeDeath);
    inventory.windowKind = kWindowDeath;
    inventory.windowKey = 0;
    state.dead = 1;
    state.hurt = 0;
}

DeathStep UpdateDeath(PlayState& state, SceneParameters& params, FontFader& fader) {
    if (state.kind == kKindDying && kKindDying < static_cast<int>(state.playerAnimations.size()) &&
        state.playerAnimations[kKindDying].TakeFinished())
        state.kind = kKindDead;
    if (state.inventory.windowKind == kWindowDeath) return DeathStep::kStillDead;

    state.kind = 0;
    state.creatures.ClearAllCreatures();
    PutPlayerAt(state, state.spawnX, state.spawnY);
    if (state.inventory.respawnChoice == 0) {
        StopWorldMusic(state.inventory);
        if (InOverworld(params))
            SaveGame(state, params);
        else
            SavePlayerData(state.inventory);
        fader.StartFade(kSceneTitle, kFadeOut);
        return DeathStep::kLeaving;
    }
    state.dead = 0;
    StandUp(state);
    if (InOverworld(params)) return DeathStep::kRespawned;
    // The ending's way out saves the player data itself.
    if (CurrentSubMap(params) == kEndingSubMap)
        Respawn(state, params);
    else
        SavePlayerData(state.inventory);
    FadeToNextMap(fader);
    params.ints[kParamReturnMode] = kReturnAfterDeath;
    ReleaseSubMapTables(state);
    return DeathStep::kLeaving;
}

bool TakeWarpDoor(PlayState& state, SceneParameters& params, FontFader& fader) {
    const int door = DoorKindAt(state.world, state.playerX, state.playerY);
    if (door == kDoorWarp && InOverworld(params)) {
        const CellIndex cell = WorldPointCell(state.playerX, state.playerY);
        const auto doors = std::span(state.world.info).first(kWarpDoorCount);
        const auto match = std::find(doors.begin(), doors.end(), cell);
        if (match == doors.end()) return false;
        // The overworld is saved before it is left: the sub-map replaces it in memory.
        if (SaveGame(state, params)) return false;
        state.drops.ClearDrops();
        PlaySe(state.sounds, kSeDoor);
        params.ints[kParamSubMap] = static_cast<int>(match - doors.begin()) + 1;
        FadeToNextMap(fader);
        params.ints[kParamLoadSaved] = 1;
        return true;
    }
    if (door == kDoorReturn && !InOverworld(params)) {
        // What the player carries out of the sub-map lives only in the player data.
        if (SavePlayerData(state.inventory)) return false;
        state.drops.ClearDrops();
        PlaySe(state.sounds, kSeDoor);
        FadeToNextMap(fader);
        params.ints[kParamReturnMode] = kReturnThroughDoor;
        ReleaseSubMapTables(state);
        return true;
    }
    return false;
}

bool TravelToEndingMap(PlayState& state, SceneParameters& params, FontFader& fader) {
    if (!InOverworld(params)) return false;
    InventoryData& inventory = state.inventory;
    const int slot = inventory.hotbarSelection.value;
    if (slot < 0 || slot >= kInventorySlotCount ||
        inventory.inventoryIds[slot] != kEndingTravelItem)
        return false;
    PlaySe(state.sounds, kSeEndingTravel);
    const int count = inventory.inventoryCounts[slot];
    inventory.inventoryCounts[slot] = count - 1;
    if (count - 1 <= 0) inventory.inventoryIds[slot] = 0;
    // The item comes back when the overworld cannot be saved: the player stays.
    if (SaveGame(state, params)) {
        inventory.inventoryIds[slot] = kEndingTravelItem;
        inventory.inventoryCounts[slot] = count;
        return false;
    }
    params.ints[kParamSubMap] = kEndingSubMap;
    state.drops.ClearDrops();
    FadeToNextMap(fader);
    params.ints[kParamLoadSaved] = 1;
    return true;
}
