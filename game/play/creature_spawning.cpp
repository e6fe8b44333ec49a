/*
 * Spawns creatures around the player and keeps pen counts in step with them. SpawnCreaturesTick
 * picks a point well off the player and chooses, in order, ending monsters, night monsters or
 * overworld day animals. SpawnStartCreatures scatters creatures around the start cell. Pens store
 * per-type counts in the CreatureGroupTable: RespawnCreatureGroups turns those counts back into
 * tagged creatures, while StoreCreaturesInGroups and UpdatePenCounts adjust them as animals move.
 * Contact damage is reduced by armour, which wears down with each hit.
 */
#include "game/play/creature_spawning.h"

#include <algorithm>

#include "engine/engine.h"
#include "game/play/play_state.h"
#include "game/play/tile_rules.h"

namespace {

constexpr int kEndingCreatureType = 11;
// Each limit is compared with the current count before trying; at or above it, that kind of spawn
// is skipped for the tick.
constexpr int kEndingMonsterLimit = 60;
constexpr int kNightMonsterLimit = 300;
constexpr int kDayAnimalLimit = 30;
constexpr int kStartCreatureCount = 15;
// The start area begins 40 rows above and 40 columns left of the start cell.
constexpr int kStartAreaOffset = 40 * kWorldWidth + 40;
// The start area is 2500 pixels square, with its corner 40 cells up and 40 cells left of the start
// cell.
constexpr int kStartAreaPixels = 2500;
// A world with no free cell around its start would otherwise be tried for ever.
constexpr int kStartCreatureTries = 100000;

// Inventory slots searched for armour, in this order.
constexpr int kArmourSlots[] = {10, 22, 34, 46};
constexpr int kArmourSe = 55;
// The player's box for creature contact, around his position.
constexpr int kContactHalfWidth = 8;
constexpr int kContactTop = 16;
constexpr int kContactBottom = 32;
constexpr int kContactHurtTime = 1;

// A following animal's state, its group count and the idle state it takes in the pen.
struct PenRule {
    // A creature in state followLeft or followLeft + 1 counts as following; kind is its creature
    // type minus 2, the column in a group's counts.
    int followLeft;
    int kind;
    int idle;
};
constexpr PenRule kPenRules[] = {{15, 0, 9},  {23, 1, 17}, {31, 2, 25},
                                 {39, 3, 33}, {47, 4, 41}, {55, 5, 49}};

bool InWorld(int x, int y) {
    // True only for pixel coordinates from 0 to kWorldPixels - 1 on both axes.
    return x >= 0 && y >= 0 && x < kWorldPixels && y < kWorldPixels;
}

// Adds `delta` to the count of the creature type in the group of the pen at `pen`, never
// below 0; nothing for a pen that is not in the table or a type no pen keeps.
void ChangePenCount(CreatureGroupTable& groups, int pen, int type, int delta) {
    const int group = pen == 0 ? -1 : groups.CreatureGroupFind(pen);
    // Type 2 is kind 0; e.g. type 5 in group 3 is index 3 * 6 + 3 = 21. A negative delta stops the
    // count at 0.
    const int kind = type - 2;
    const int index = group * kCreatureGroupKinds + kind;
    if (group < 0 || kind < 0 || kind >= kCreatureGroupKinds || index >= groups.counts.Size())
        return;
    groups.counts[index] = std::max(groups.counts[index] + delta, 0);
}

}  // namespace

int ArmourTier(int item) {
    // Four runs of five ids: 350 to 354 give tiers 1 to 5, and likewise from 360, 370 and 380;
    // e.g. 372 gives 3. Any other id gives 0.
    for (int first : {350, 360, 370, 380})
        if (item >= first && item <= first + 4) return item - first + 1;
    return 0;
}

bool TakeSpawnPoint(const WorldMap& world, int playerX, int playerY, int& x, int& y) {
    // The offset is 500 to 600 pixels sideways and 300 to 400 vertically, each with its sign
    // chosen by a coin flip. x and y are written even when false is returned.
    int h = RandomInRange(100) + 500;
    int v = RandomInRange(100) + 300;
    if (RandomInRange(1) == 0) h = -h;
    if (RandomInRange(1) == 0) v = -v;
    x = playerX + h;
    y = playerY + v;
    if (!world.HasLayers()) return false;
    // The cell index is clamped into the world's range. A point qualifies only when its cell has
    // no object and non-zero terrain.
    const CellIndex cell = std::clamp(CursorCellIndex(x, y), 0, kWorldCells - 1);
    return world.objects[static_cast<std::size_t>(cell)] == 0 &&
           world.terrain[static_cast<std::size_t>(cell)] != 0;
}

void SpawnCreaturesTick(CreatureManager& creatures, const WorldMap& world,
                        const SpawnConditions& now) {
    int x = 0;
    int y = 0;
    // The ending event takes precedence over every other spawn: one try per tick with no random
    // gate while fewer than 60 monsters exist. Each placed monster lowers the countdown when one
    // is supplied.
    if (now.endingEvent && creatures.CountMonsters() < kEndingMonsterLimit) {
        if (TakeSpawnPoint(world, now.playerX, now.playerY, x, y)) {
            creatures.SpawnCreature(kEndingCreatureType, x, y);
            if (now.endingCountdown) --*now.endingCountdown;
        }
        return;
    }
    if (now.subMap == kEndingSubMap) return;
    if (now.night) {
        // RandomInRange(200) gives 0 for one of its 201 values, so about one tick in 201 tries.
        if (creatures.CountMonsters() >= kNightMonsterLimit || RandomInRange(200) != 0) return;
        if (!TakeSpawnPoint(world, now.playerX, now.playerY, x, y)) return;
        // Only a point for which NearestLightDistance returns -1 gets a monster.
        if (world.NearestLightDistance(std::clamp(CursorCellIndex(x, y), 0, kWorldCells - 1)) != -1)
            return;
        constexpr int kNightTypes[] = {0, 1, 9, 8};
        // pick runs from 0 to 5; 4 and 5 spawn nothing, so 4 of every 6 accepted points get one of
        // the four types.
        const int pick = RandomInRange(5);
        if (pick < 4) creatures.SpawnCreature(kNightTypes[pick], x, y);
        return;
    }
    // Day animals appear only on sub-map 0, the overworld.
    if (now.subMap != 0) return;
    if (creatures.CountAnimals() >= kDayAnimalLimit || RandomInRange(200) != 0) return;
    if (!TakeSpawnPoint(world, now.playerX, now.playerY, x, y)) return;
    // pick runs from 0 to 7; 0 to 5 give types 2 to 7, while 6 and 7 spawn nothing.
    const int pick = RandomInRange(7);
    if (pick <= 5) creatures.SpawnCreature(2 + pick, x, y);
}

void SpawnStartCreatures(CreatureManager& creatures, const WorldMap& world) {
    if (!world.HasLayers()) return;
    // corner is a cell index; its remainder and quotient by the world width give the column and
    // row, scaled to pixels.
    const int corner = world.info[kStartCellEntry] - kStartAreaOffset;
    const int left = corner % kWorldWidth * kCellPixels;
    const int top = corner / kWorldWidth * kCellPixels;
    int placed = 0;
    // The loop stops after 15 placements or when the try cap is reached. Points outside the world
    // or on an object are redrawn and not counted.
    for (int tries = 0; placed < kStartCreatureCount && tries < kStartCreatureTries; ++tries) {
        const int x = RandomInRange(kStartAreaPixels) + left;
        const int y = RandomInRange(kStartAreaPixels) + top;
        if (!InWorld(x, y) || world.objects[static_cast<std::size_t>(CursorCellIndex(x, y))] != 0)
            continue;
        creatures.SpawnCreature(RandomInRange(1) == 0 ? 13 : 12, x, y);
        ++placed;
    }
}

void RespawnCreatureGroups(CreatureManager& creatures, const CreatureGroupTable& groups) {
    for (int g = 0; g < groups.keys.Size(); ++g) {
        const int key = groups.keys[g];
        if (key == 0) continue;
        // Each pen's creatures appear one cell right of the key's cell column, at its row's top
        // edge, and only a successful spawn is tagged with the pen key.
        const int x = (key % kWorldWidth + 1) * kCellPixels;
        const int y = key / kWorldWidth * kCellPixels;
        for (int kind = 0; kind < kCreatureGroupKinds; ++kind) {
            const int index = g * kCreatureGroupKinds + kind;
            const int count = index < groups.counts.Size() ? groups.counts[index] : 0;
            for (int n = 0; n < count; ++n) {
                const int spawned = creatures.SpawnCreature(2 + kind, x, y);
                if (spawned >= 0) creatures.Records()[static_cast<std::size_t>(spawned)].pen = key;
            }
        }
    }
}

void StoreCreaturesInGroups(CreatureManager& creatures, CreatureGroupTable& groups, int pen) {
    // Key 0 marks a free slot, never a pen.
    const int group = pen == 0 ? -1 : groups.CreatureGroupFind(pen);
    const int first = group * kCreatureGroupKinds;
    // counted is false for an unknown pen or a row beyond the counts array; following animals are
    // still set idle, but not counted.
    const bool counted = group >= 0 && first + kCreatureGroupKinds <= groups.counts.Size();
    for (CreatureRecord& c : creatures.Records()) {
        const PenRule* rule = nullptr;
        for (const PenRule& r : kPenRules)
            if (c.state == r.followLeft || c.state == r.followLeft + 1) rule = &r;
        if (!rule) continue;
        c.state = rule->idle;
        // An animal this pen counts already is only led home again.
        if (!counted || c.pen == pen) continue;
        int total = 0;
        for (int k = 0; k < kCreatureGroupKinds; ++k)
            total += groups.counts[first + k];
        // A full pen leaves the animal idle with its old pen unchanged.
        if (total >= kCreatureGroupLimit) continue;
        ++groups.counts[first + rule->kind];
        // Led over from another pen: that one counts it no more.
        ChangePenCount(groups, c.pen, 2 + rule->kind, -1);
        c.pen = pen;
    }
}

void UpdatePenCounts(CreatureManager& creatures, CreatureGroupTable& groups) {
    // Each queued change goes through ChangePenCount, so unknown pens are ignored and counts stop
    // at 0.
    for (const PenCountChange& change : creatures.TakePenCountChanges())
        ChangePenCount(groups, change.pen, change.type, change.delta);
}

int ArmourDamageReduction(InventoryData& inventory, const SoundSet& sounds, int damage) {
    // Each piece found takes its tier off the damage and loses one from its count. A piece
    // reaching 0 is removed and plays kArmourSe. E.g. tiers 2 and 3 against 4 damage give 0, since
    // the result never drops below 0.
    for (int slot : kArmourSlots) {
        if (slot >= inventory.inventoryIds.Size() || slot >= inventory.inventoryCounts.Size())
            continue;
        const int tier = ArmourTier(inventory.inventoryIds[slot]);
        if (tier == 0) continue;
        damage -= tier;
        if (--inventory.inventoryCounts[slot] <= 0) {
            inventory.inventoryCounts[slot] = 0;
            inventory.inventoryIds[slot] = 0;
            sounds.PlaySe(kArmourSe);
        }
    }
    return std::max(damage, 0);
}

void CreatureContactDamage(PlayState& state) {
    // A negative hurt timer clears hurt; the loop then runs only while hurt stays 0.
    if (state.hurtTimer < 0) state.hurt = 0;
    const CreatureManager& creatures = state.creatures;
    const int px1 = state.playerX - kContactHalfWidth;
    const int py1 = state.playerY + kContactTop;
    const int px2 = state.playerX + kContactHalfWidth;
    const int py2 = state.playerY + kContactBottom;
    const int count = static_cast<int>(creatures.Records().size());
    for (int i = 0; i < count && state.hurt == 0; ++i) {
        const CreatureRecord& c = creatures.Records()[static_cast<std::size_t>(i)];
        // Creatures in state 0, animals and types 12 and 13 cause no contact damage.
        if (c.state == 0 || IsAnimalType(c.type) || c.type == 12 || c.type == 13) continue;
        const int left = creatures.CreatureHitBoxX(i, true);
        const int top = creatures.CreatureHitBoxY(i, true);
        const int right = left + creatures.TypeValue(c.type, kBodyBoxWidth);
        const int bottom = top + creatures.TypeValue(c.type, kBodyBoxHeight);
        // The creature's body box is tested against the player's box, which spans x - 8 to x + 8
        // and y + 16 to y + 32.
        if (!RectsOverlap(left, top, right, bottom, px1, py1, px2, py2)) continue;
        const int damage = creatures.TypeValue(c.type, kContactDamage);
        HurtPlayer(state, ArmourDamageReduction(state.inventory, state.sounds, damage),
                   kContactHurtTime);
    }
}

void MarkDiscovered(const InventoryData& inventory, SaveData& save) {
    const int slots = std::min(inventory.inventoryIds.Size(), kInventorySlotCount);
    for (int slot = 0; slot < slots; ++slot) {
        const int id = inventory.inventoryIds[slot];
        // Only ids inside the discovered array are flagged.
        if (id >= 0 && id < static_cast<int>(save.discoveredItems.size()))
            save.discoveredItems[static_cast<std::size_t>(id)] = 1;
    }
}

void SetupStatistics(StatisticsTally& tally, int kills, int specialItemsSold, int money,
                     int itemsPickedUp, int distancePixels, std::span<const int> discovered) {
    const int found = static_cast<int>(
        std::count_if(discovered.begin(), discovered.end(), [](int flag) { return flag != 0; }));
    // The product truncates toward zero; e.g. 23 found gives 23 / 69 * 100 = 33.33, stored as 33.
    const int rate = static_cast<int>(found * (1.0 / 69) * 100);
    // Distance is converted from pixels to cells. Each counter is filled, in this order, as a
    // clamped BoundedValue whose bound is the matching target.
    const int targets[] = {
        kills, specialItemsSold, money, itemsPickedUp, distancePixels / kCellPixels, rate};
    // A count below 0 comes only from a damaged save; it shows as 0.
    for (std::size_t k = 0; k < tally.counters.size(); ++k)
        tally.counters[k] = BoundedValue{0, std::max(targets[k], 0), 0, kBoundClamp};
}
