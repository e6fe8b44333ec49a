/*
 * Keeps item stacks lying in the world in DropPool's seven parallel per-slot arrays, and one-shot
 * effects in EffectList's fixed records. A drop enters drifting through SpawnDrop or
 * SpawnDropsTogether, TickDrops moves it until it lands, and PickUpDrops moves landed stacks under
 * the body into the inventory and frees their slots. Effects are placed at a screen point derived
 * from the camera, freed by ExpireEffects when their animation finishes, and drawn by DrawEffects.
 */
#include "game/play/drops.h"

#include <algorithm>
#include <cstddef>

#include "engine/engine.h"
#include "game/framework/save_data.h"
#include "game/framework/sprite.h"
#include "game/play/inventory.h"

namespace {

// The screen centre that the camera's world point is drawn at.
inline constexpr int kScreenCentreX = 320;
inline constexpr int kScreenCentreY = 180;
// An effect's position is the corner of its 96 x 96 animation.
inline constexpr int kEffectHalf = 48;

bool StrictlyBetween(int value, int low, int high) {
    return value > low && value < high;
}

// An edge of the drop's 24-pixel box must lie strictly inside the body on both axes. With body
// left 100 and right 140, a drop at x 90 matches through its right edge 114, while one at x 76
// (edges 76 and 100) does not, since touching edges don't count.
bool DropUnderBody(int x, int y, const BodyBox& body) {
    return (StrictlyBetween(x, body.left, body.right) ||
            StrictlyBetween(x + kDropSize, body.left, body.right)) &&
           (StrictlyBetween(y, body.top, body.bottom) ||
            StrictlyBetween(y + kDropSize, body.top, body.bottom));
}

void PlayPickUpSound(const InventoryData& inventory) {
    if (inventory.sounds.se.Count() > kPickUpSound)
        inventory.sounds.se[kPickUpSound].PlaySoundEntry();
}

}  // namespace

void DropPool::InitDropPool() {
    for (OwnedIntArray* array : {&itemIds, &counts, &xs, &ys, &states, &frames, &directions})
        array->AllocIntGrid(kDropSlots, 1);
    // ClearSlot leaves spawnOrder_ alone, so a free slot keeps a stale number; FreeOldestFor never
    // reads it, because it sorts only used slots.
    spawnOrder_.assign(kDropSlots, 0);
    spawned_ = 0;
}

void DropPool::ClearDrops() {
    InitDropPool();
}

void DropPool::ClearSlot(int slot) {
    for (OwnedIntArray* array : {&itemIds, &counts, &xs, &ys, &states, &frames, &directions})
        (*array)[slot] = 0;
}

int DropPool::SpawnDrop(int itemId, int x, int y, int count) {
    if (itemId == 0) return -1;
    int slot = -1;
    for (int s = 0; s < kDropSlots && slot < 0; ++s)
        if (states[s] == kDropFree) slot = s;
    // With every slot in use, a random slot is overwritten and its stack is lost.
    // SpawnDropsTogether frees slots beforehand so this branch is not reached.
    if (slot < 0) slot = RandomInRange(kDropSlots - 1);
    xs[slot] = x;
    ys[slot] = y;
    counts[slot] = count;
    states[slot] = kDropDrifting;
    itemIds[slot] = itemId;
    directions[slot] = RandomInRange(7);
    spawnOrder_[static_cast<std::size_t>(slot)] = ++spawned_;
    return slot;
}

void DropPool::FreeOldestFor(int needed) {
    std::vector<int> used;
    for (int s = 0; s < kDropSlots; ++s)
        if (states[s] != kDropFree) used.push_back(s);
    // The shortfall of free slots, capped at the number in use, with lower spawn numbers meaning
    // older drops. With 995 in use (4 free) and 10 needed, the 6 oldest are cleared; with enough
    // free it is 0 or less and nothing changes.
    const int missing = std::min(needed - (kDropSlots - static_cast<int>(used.size())),
                                 static_cast<int>(used.size()));
    if (missing <= 0) return;
    const auto oldest = used.begin() + missing;
    std::partial_sort(used.begin(), oldest, used.end(), [this](int a, int b) {
        return spawnOrder_[static_cast<std::size_t>(a)] < spawnOrder_[static_cast<std::size_t>(b)];
    });
    std::for_each(used.begin(), oldest, [this](int s) { ClearSlot(s); });
}

void DropPool::SpawnDropsTogether(std::span<const int> ids, std::span<const int> stackCounts, int x,
                                  int y) {
    const std::size_t n = std::min(ids.size(), stackCounts.size());
    // Only nonzero ids among the first n are counted, the same stacks SpawnDrop will place, so
    // each of them finds a free slot.
    FreeOldestFor(static_cast<int>(
        std::count_if(ids.begin(), ids.begin() + n, [](int id) { return id != 0; })));
    for (std::size_t k = 0; k < n; ++k)
        SpawnDrop(ids[k], x, y, stackCounts[k]);
}

void DropPool::TickDrops() {
    for (int s = 0; s < kDropSlots; ++s) {
        if (states[s] != kDropDrifting) continue;
        const int a = RandomInRange(2);
        const int b = RandomInRange(2);
        // Directions 0-3 move along one axis, 4-7 diagonally.
        static constexpr int kStepX[8] = {1, -1, 0, 0, 1, -1, 1, -1};
        static constexpr int kStepY[8] = {0, 0, -1, 1, 1, 1, -1, -1};
        const int d = directions[s] & 7;
        xs[s] += kStepX[d] * a;
        ys[s] += kStepY[d] * b;
        if (++frames[s] >= kDropDriftFrames) {
            states[s] = kDropLanded;
            frames[s] = 0;
        }
    }
}

bool DropPool::PickUpDrops(const BodyBox& body, InventoryData& inventory, SaveData& save) {
    bool sounded = false;
    bool tookAny = false;
    for (int s = 0; s < kDropSlots; ++s) {
        if (states[s] != kDropLanded || !DropUnderBody(xs[s], ys[s], body)) continue;
        const int id = itemIds[s];
        while (counts[s] > 0) {
            // A nonzero return means the item did not fit. This stack keeps its remaining count in
            // its slot, and no later slot is visited.
            if (inventory.AddItemToInventory(id, 1) != 0) {
                // The sound marks that something was taken before the inventory filled. The result
                // is then true even if no stack was cleared.
                if (tookAny) PlayPickUpSound(inventory);
                return sounded || tookAny;
            }
            tookAny = true;
            if (id >= 0 && id < static_cast<int>(save.discoveredItems.size()))
                save.discoveredItems[static_cast<std::size_t>(id)] = 1;
            --counts[s];
            ++save.progress.itemsPickedUp;
        }
        // A landed stack whose count is already 0 or less is cleared here too, with the sound.
        ClearSlot(s);
        PlayPickUpSound(inventory);
        sounded = true;
    }
    return sounded;
}

void EffectList::AddEffect(int id, int x, int y, int cameraX, int cameraY, int playerScreenX,
                           int playerScreenY) {
    if (id == 0) return;
    // The camera's point is drawn at (320, 180), so x 500 with camera x 400 gives 420, and the
    // stored corner is 372. A world point exactly at (0, 0) always goes to the player instead.
    int pointX = x - cameraX + kScreenCentreX;
    int pointY = y - cameraY + kScreenCentreY;
    if (x == 0 && y == 0) {
        pointX = playerScreenX;
        pointY = playerScreenY;
    }
    for (EffectRecord& record : records) {
        if (record.id != 0) continue;
        record = {id, pointX - kEffectHalf, pointY - kEffectHalf};
        return;
    }
}

void EffectList::RemoveEffects(int id) {
    for (EffectRecord& record : records)
        if (record.id == id) record = {};
}

void EffectList::RemoveEffectsOneToFour() {
    for (int id = 1; id <= 4; ++id)
        RemoveEffects(id);
}

void EffectList::ExpireEffects(std::span<AnimatedSprite> animations) {
    for (EffectRecord& record : records) {
        if (record.id <= 0 || record.id >= static_cast<int>(animations.size())) continue;
        if (animations[static_cast<std::size_t>(record.id)].TakeFinished()) record = {};
    }
}

void EffectList::DrawEffects(std::span<AnimatedSprite> animations) const {
    for (const EffectRecord& record : records) {
        if (record.id <= 0 || record.id >= static_cast<int>(animations.size())) continue;
        AnimatedSprite& animation = animations[static_cast<std::size_t>(record.id)];
        // Records with the same id share one animation, which is moved to each record's corner
        // just before it is drawn, so it can show at several places.
        animation.sprite.PlaceSprite(record.x, record.y);
        animation.DrawAnimatedSprite();
    }
}
