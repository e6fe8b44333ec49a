// When and where creatures appear, the pens that keep tamed animals as counts between
// visits, the armour that lessens the blows the player takes, and the statistics tally.
// The creatures themselves are the CreatureManager's; the world is read, never changed.
#pragma once

#include <cstdint>
#include <span>

#include "game/framework/save_data.h"
#include "game/play/creatures.h"
#include "game/play/inventory.h"
#include "game/play/world_map.h"

struct PlayState;

// The sub-map of the ending: no creatures appear there but the ending's own.
inline constexpr int kEndingSubMap = 11;
// A pen holds at most this many animals of all kinds.
inline constexpr int kCreatureGroupLimit = 15;

// What the play scene knows of the moment, for one spawn tick.
struct SpawnConditions {
    int playerX = 0;
    int playerY = 0;
    int subMap = 0;  // 0 in the overworld
    bool night = false;
    bool endingEvent = false;
    int* endingCountdown = nullptr;  // counts the ending's creatures down while it runs
};

// A point 500-600 pixels across and 300-400 up or down from the player; true when its cell
// (clamped into the grid) holds no object and its ground is not 0.
bool TakeSpawnPoint(const WorldMap& world, int playerX, int playerY, int& x, int& y);
// One frame's chance of a new creature: the ending's, a monster at night away from any
// light, or an animal by day in the overworld.
void SpawnCreaturesTick(CreatureManager& creatures, const WorldMap& world,
                        const SpawnConditions& now);
// Fifteen creatures of types 12 and 13 on free cells around the start structure. Gives up
// after a bounded number of tries when the area has too few free cells.
void SpawnStartCreatures(CreatureManager& creatures, const WorldMap& world);
// Every stored group back into the overworld (whose keys are cells), on the cell right of
// its pen; each creature knows the pen that counts it.
void RespawnCreatureGroups(CreatureManager& creatures, const CreatureGroupTable& groups);
// Every following animal stops following; those the pen with key `pen` has room for are
// counted into its group, each animal once: one it counts already is not counted again, and
// one led over from another pen leaves that pen's count.
void StoreCreaturesInGroups(CreatureManager& creatures, CreatureGroupTable& groups, int pen);
// Carries what the creatures did to their pens into the groups: a penned animal killed leaves
// its pen's count, one that turned into another type (a hatch, a shearing) counts as that.
void UpdatePenCounts(CreatureManager& creatures, CreatureGroupTable& groups);

// The damage left after the armour in slots 10, 22, 34 and 46; each piece worn wears down
// by one (SE 55 when one is used up). Never below 0.
int ArmourDamageReduction(InventoryData& inventory, const SoundSet& sounds, int damage);
// The tier of an armour piece (helmets 350-354, coats 360-364, greaves 370-374, boots
// 380-384: 1-5), or 0 for anything else. An armour piece's count is its durability.
int ArmourTier(int item);

// Once a frame: the hurt flag clears once the hurt timer has run below 0; then, while it is
// clear, the first monster whose body box overlaps the player's box ((x - 8, y + 16) to
// (x + 8, y + 32)) hurts him by its contact damage less the armour (SE 17 and SE 7 when
// idle) and sets the flag with a hurt timer of 1: at most one blow a frame.
void CreatureContactDamage(PlayState& state);

// Every item id held in the 60 inventory slots is marked discovered in the save data (an
// empty slot marks id 0, as the collection always has); ids outside the flags are skipped.
void MarkDiscovered(const InventoryData& inventory, SaveData& save);

// The six counters of the statistics screen, each counting up from 0 to its target: kills,
// special items sold, money, items picked up, distance in cells and the collection rate in
// percent of 69 kinds.
void SetupStatistics(StatisticsTally& tally, int kills, int specialItemsSold, int money,
                     int itemsPickedUp, int distancePixels, std::span<const int> discovered);
