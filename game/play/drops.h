// Two small containers of the play scene: the pool of item stacks lying in the world
// (dropped, drifting for a moment, then landed until the player walks over them) and the
// list of one-shot effect animations shown at a screen position.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "game/framework/bounded_value.h"

class AnimatedSprite;
class InventoryData;
class SaveData;

inline constexpr int kDropSlots = 999;
inline constexpr int kDropSize = 24;         // a drop's box, in world pixels
inline constexpr int kDropDriftFrames = 30;  // a drop lands after this many ticks
inline constexpr int kPickUpSound = 3;       // SE 3
inline constexpr int kEffectSlots = 50;

// Drop states.
inline constexpr int kDropFree = 0;
inline constexpr int kDropDrifting = 1;
inline constexpr int kDropLanded = 2;

// The player's body in world pixels.
struct BodyBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class DropPool {
public:
    DropPool() { InitDropPool(); }

    // Allocates the seven arrays, zeroed.
    void InitDropPool();
    // Every slot of every array := 0.
    void ClearDrops();
    // Puts a drifting stack at (x, y) in the first free slot, or over a random one when all
    // are in use, with a random direction; its slot, or -1 for item 0.
    int SpawnDrop(int itemId, int x, int y, int count);
    // Puts stacks that must all stay (a death's inventory, far fewer than the pool's slots) at
    // (x, y), each as SpawnDrop does in a free slot: when too few are free, the drops spawned
    // longest ago go first, so that none of these replaces another. Stacks of item 0 are
    // skipped.
    void SpawnDropsTogether(std::span<const int> ids, std::span<const int> stackCounts, int x,
                            int y);
    // Moves every drifting stack by 0-2 pixels per axis in its direction; after 30 ticks
    // it lands.
    void TickDrops();
    // Takes the landed stacks under the body into the inventory one item at a time (each
    // marked discovered and counted as picked up in the save data); a full inventory ends
    // the pick-up, leaving the rest on the ground. Plays SE 3 of the inventory's sounds as
    // described there; true when it did.
    bool PickUpDrops(const BodyBox& body, InventoryData& inventory, SaveData& save);

    OwnedIntArray itemIds;
    OwnedIntArray counts;
    OwnedIntArray xs;
    OwnedIntArray ys;
    OwnedIntArray states;
    OwnedIntArray frames;
    OwnedIntArray directions;  // 0..7

private:
    void ClearSlot(int slot);
    // Frees the slots of the oldest drops until `needed` slots are free.
    void FreeOldestFor(int needed);

    // Each slot's place in the order of spawning, for the room SpawnDropsTogether makes;
    // 64 bits, so that no run of a game counts them round.
    std::vector<std::int64_t> spawnOrder_;
    std::int64_t spawned_ = 0;
};

struct EffectRecord {
    int id = 0;  // effect animation id; 0 = free
    int x = 0;   // screen position of the animation's corner
    int y = 0;
};

class EffectList {
public:
    // Shows effect `id` centred on world point (x, y) as the camera sees it now, or on the
    // player's screen point when x and y are both 0; nothing when all 50 are in use.
    void AddEffect(int id, int x, int y, int cameraX, int cameraY, int playerScreenX,
                   int playerScreenY);
    void RemoveEffects(int id);
    void RemoveEffectsOneToFour();
    // Frees the records whose animation has finished (clearing its finish flag).
    void ExpireEffects(std::span<AnimatedSprite> animations);
    void DrawEffects(std::span<AnimatedSprite> animations) const;

    std::array<EffectRecord, kEffectSlots> records{};
};
