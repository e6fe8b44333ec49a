// The creatures of the current map: a fixed table of 999 records moved once a frame by a
// per-creature state machine, the creature type table and the animations that draw them
// (a creature's state is also the index of its animation), spawning, the hit test of the
// player's tools, and the helpers that count, clear and locate creatures.
//
// When creatures appear, how their contact hurts the player and how they are drawn belong
// to the play scene; so does the world: the manager learns where walls are only through the
// passability query handed to KeepCreaturesOutOfWalls.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "game/framework/sound_entry.h"
#include "game/framework/sprite.h"

class TableReader;

// One creature. A record is live while its state is not 0.
struct CreatureRecord {
    int type = 0;
    int x = 0;  // world pixels
    int y = 0;
    int state = 0;
    int hitPoints = 0;
    int counter = 0;  // frames spent in the current state
    int previousX = 0;
    int previousY = 0;
    int direction = 0;  // 0-7 while walking; the facing class after a knock-back hit
    int pen = 0;        // the key of the pen whose group counts it; 0 for none

    bool operator==(const CreatureRecord&) const = default;
};

// A change to the count of a pen's group that its creatures made: a penned creature died
// (-1 for its type), or turned into another type (+1 for the new type, -1 for the old).
struct PenCountChange {
    int pen = 0;
    int type = 0;
    int delta = 0;
};

inline constexpr int kCreatureRecordCount = 999;
inline constexpr int kCreatureRecordFields = 9;
inline constexpr int kCreatureTypeValues = 10;
// Creature types 0 to 13 exist; every state from 0 to 85 has an animation.
inline constexpr int kCreatureTypeCount = 14;
inline constexpr int kCreatureStateCount = 86;

// The values of one row of the type table, in order. Offsets are added to the position.
enum CreatureTypeValue {
    kContactDamage = 0,
    kMaximumHitPoints,
    kHitBoxX,
    kHitBoxY,
    kHitBoxWidth,
    kHitBoxHeight,
    kBodyBoxX,
    kBodyBoxY,
    kBodyBoxWidth,
    kBodyBoxHeight,
};

// Results of HitCreaturesAt besides the number killed.
inline constexpr int kNoCreatureHit = -1;
inline constexpr int kHitCowTool = 997;     // tool 236 on a type-3 creature
inline constexpr int kHitFollowTool = 998;  // tool 219 on an animal: it follows the player
inline constexpr int kHitShearTool = 999;   // tool 104 on a type 4: a type 7 takes its place

// Monsters (types 0, 1, 8-11) hurt on contact and come at night; animals (2-7) come by day.
bool IsMonsterType(int type);
bool IsAnimalType(int type);

// Positions of record field k and type value k in flat int arrays of the two tables.
constexpr int CreatureCellIndex(int index, int k) {
    return index * kCreatureRecordFields + k;
}
constexpr int CreatureTypeCellIndex(int type, int k) {
    return type * kCreatureTypeValues + k;
}

class CreatureManager {
public:
    // Shares the scene's loaded sound set for cries and death sounds (handles of its own over
    // the same sounds); records and type table stay empty.
    void InitCreatureManager(const SoundSet& sceneSounds);
    void DestroyCreatureManager();

    // Reads the path of the animation list and the path of the type file from `assets`,
    // allocates the 999 records zeroed and loads both. True on failure: a line that cannot
    // be read, fewer animations than states or fewer type rows than types. Whatever loaded
    // stays usable; a type without a row never spawns.
    bool LoadCreatures(TableReader& assets);

    // Takes the first free record for a creature of `type` in its start state and returns its
    // index; nothing happens (-1) when no record is free, or for a type that never lives
    // (outside 0-13, 10).
    int SpawnCreature(int type, int x, int y);
    // One step of every live creature's state machine, toward the target (tx, ty).
    void UpdateCreatures(int tx, int ty);
    // Hits the creatures under (px, py): -1 when none, kHitCowTool, kHitFollowTool or kHitShearTool
    // for the special tools, otherwise the number killed. `outType` gets the type of a
    // creature hit normally. Without `hitMany` only the lowest-index creature is hit.
    int HitCreaturesAt(int px, int py, int damage, int facing, int tool, int& outType,
                       bool hitMany);
    // Plays the death sound of the creature's type and frees its record; a penned creature
    // leaves its pen.
    void KillCreature(int index);
    // The cry of the creature's type, unless that sound is playing already.
    void PlayCreatureCry(int index) const;
    void ClearCreature(int index);
    void ClearAllCreatures();
    void ClearMonsters();
    int CountMonsters() const;
    int CountAnimals() const;
    // The left and top of the creature's hit box, or of its body box with `body` set.
    int CreatureHitBoxX(int index, bool body) const;
    int CreatureHitBoxY(int index, bool body) const;

    // Puts every creature that moved this frame back where it was unless all four corners
    // of its body box are passable; one that may move keeps its new place.
    void KeepCreaturesOutOfWalls(const std::function<bool(int x, int y)>& passable);

    // Where the play scene leaves the player's position and facing class after a frame.
    void SetCreatureTarget(int x, int y, int facing);

    // The changes the creatures made to their pens' counts since the last call, oldest
    // first: the play scene carries them into the groups.
    std::vector<PenCountChange> TakePenCountChanges() { return std::move(penChanges_); }
    // The pen with key `pen` is gone: no creature counts as one of its group any more.
    void ForgetPen(int pen);

    // Value k of the type's row, 0 for a type the table does not hold.
    int TypeValue(int type, int k) const;
    int TypeCount() const { return static_cast<int>(types_.size()); }
    // Records handed out for writing may be changed anywhere: from then on until the next
    // clear of all records, every record counts as in use.
    std::vector<CreatureRecord>& Records() {
        inUseEnd_ = kAllInUse;
        return records_;
    }
    const std::vector<CreatureRecord>& Records() const { return records_; }
    // The records that may differ from a cleared one, the lowest indices; those after them
    // are all cleared.
    std::span<CreatureRecord> RecordsInUse() { return {records_.data(), InUseEnd()}; }
    std::span<const CreatureRecord> RecordsInUse() const { return {records_.data(), InUseEnd()}; }
    std::vector<AnimatedSprite>& Animations() { return animations_; }
    // The cries and death sounds, whose volumes follow the save file's.
    SoundSet& Sounds() { return sounds_; }

private:
    bool LoadAnimations(TableReader& list);
    bool LoadTypes(TableReader& file);
    void StepCreature(int index, int tx, int ty);
    void MoveByDirection(CreatureRecord& c, int sx, int sy, bool moves);
    void PlaySe(int n) const;
    // The creature at `to`, which took the place of the one at `from` (a hatch, a shearing),
    // is counted by the pen that counted that one.
    void PassPenOn(int from, int to);
    // The creature no longer counts in its pen.
    void LeavePen(int index);

    std::size_t InUseEnd() const { return std::min(inUseEnd_, records_.size()); }

    static constexpr std::size_t kAllInUse = std::numeric_limits<std::size_t>::max();

    std::vector<AnimatedSprite> animations_;
    std::vector<CreatureRecord> records_;
    // Every record from this index on is as cleared: the loops over the records stop here
    // rather than walk 999 mostly empty ones. Spawning raises it; clearing all lowers it.
    std::size_t inUseEnd_ = 0;
    std::vector<std::array<int, kCreatureTypeValues>> types_;
    SoundSet sounds_;
    int targetX_ = 0;
    int targetY_ = 0;
    int targetFacing_ = 0;  // 0 down, 1 left, 2 up, 3 right
    std::vector<PenCountChange> penChanges_;
};
