/*
 * Implements the creature manager: loading the animation list and type table, spawning into the
 * first free record, the per-frame state machine, the tool hit test, and the clearing and counting
 * helpers. Each state number maps through RuleOf to a behaviour and the states it leads to, and
 * StepCreature carries that out on the record. Every loop over records stops at InUseEnd(), which
 * SpawnCreature raises. Hatching, shearing and deaths add entries to penChanges_ through PassPenOn
 * and LeavePen until the play scene takes them. The follow behaviour reads the target that
 * SetCreatureTarget stores, and KeepCreaturesOutOfWalls compares each position with the
 * previousX/previousY that the step left.
 */
#include "game/play/creatures.h"

#include <algorithm>
#include <span>

#include "engine/engine.h"
#include "game/framework/table_reader.h"

namespace {

// A broken file names no more than this many animations or type rows; the data holds 86
// and 14.
constexpr int kMaxTableRows = 1024;
// The size of the buffer each asset path line is read into.
constexpr int kPathLength = 260;

// What a state does each frame, and where it leads.
enum class Behaviour {
    kNone,
    kIdleType0,    // may start to wander, independently may approach
    kIdleType1,    // may start to rest
    kIdleWalker,   // may start a left- or right-moving walk
    kIdleHatcher,  // may start a walk, otherwise may hatch
    kIdleMonster,  // may turn, independently may approach
    kWander,
    kWalkLeft,
    kWalkRight,
    kWalkAll,
    kKnockedBack,
    kApproach,
    kHurt,
    kFollow,
};

// How RuleOf describes one state. For walkers `next` is the left-moving walk and `next + 1` the
// right-moving one. For idle monsters `next` is the idle state itself, so a roll only gives them a
// new direction.
struct StateRule {
    Behaviour behaviour = Behaviour::kNone;
    int next = 0;    // the state a timed state ends in, or an idle's walk (left-moving)
    int second = 0;  // an idle's approach state, or the type a hatcher hatches
};

// Animal types 2-7 each own a block of eight states, 9 to 56; the monster states begin at 57.
constexpr int kAnimalFirstState = 9;
constexpr int kAnimalStates = 8;
constexpr int kAnimalLastState = kAnimalFirstState + 6 * kAnimalStates - 1;  // 56

// The first state of an animal type (2-7): B, B + 1 idle; B + 2, B + 3 walk; B + 4, B + 5
// hurt; B + 6, B + 7 follow.
int AnimalBase(int type) {
    // For example, type 4 gives 9 + 2 * 8 = 25, so its states are 25-32.
    return kAnimalFirstState + (type - 2) * kAnimalStates;
}

// Rounds the state down to its block's base. For example, state 30 gives (30 - 9) / 8 = 2, so the
// base is 25 and the offset 5: a hurt state that ends back in idle 25.
StateRule AnimalRule(int state) {
    const int base =
        kAnimalFirstState + (state - kAnimalFirstState) / kAnimalStates * kAnimalStates;
    const int offset = state - base;
    const bool hatches = base == AnimalBase(6) || base == AnimalBase(7);
    switch (offset) {
        case 0:
        case 1:
            // Types 6 and 7 hatch. Type 6 turns into type 2 and type 7 into type 4; both walk
            // through base + 2 and base + 3 like other walkers.
            if (hatches) return {Behaviour::kIdleHatcher, base + 2, base == AnimalBase(6) ? 2 : 4};
            return {Behaviour::kIdleWalker, base + 2};
        case 2:
            return {Behaviour::kWalkLeft, base};
        case 3:
            return {Behaviour::kWalkRight, base + 1};
        case 4:
        case 5:
            return {Behaviour::kHurt, base};
        default:
            return {Behaviour::kFollow, base};
    }
}

// States with no entry here (0, 6, 7, 8, 62, 64, 70, 72, 73) get kNone, and StepCreature does
// nothing with them. State 5 leads into 6, one of those.
StateRule RuleOf(int state) {
    if (state >= kAnimalFirstState && state <= kAnimalLastState) return AnimalRule(state);
    switch (state) {
        case 1:
            return {Behaviour::kIdleType0, 2, 4};
        case 2:
            return {Behaviour::kWander, 1};
        case 3:
            return {Behaviour::kKnockedBack, 1};
        case 4:
            return {Behaviour::kApproach, 2};
        case 5:
            return {Behaviour::kIdleType1, 6};
        case 57:
        case 61:
            return {Behaviour::kIdleMonster, 57, 60};
        case 58:
            return {Behaviour::kWalkLeft, 57};
        case 59:
        case 63:
            return {Behaviour::kKnockedBack, 57};
        case 60:
            return {Behaviour::kApproach, 58};
        case 65:
        case 69:
            return {Behaviour::kIdleMonster, 65, 68};
        case 66:
            return {Behaviour::kWalkLeft, 65};
        case 67:
        case 71:
            return {Behaviour::kKnockedBack, 65};
        case 68:
            return {Behaviour::kApproach, 66};
        case 74:
            return {Behaviour::kIdleMonster, 74, 77};
        case 75:
            return {Behaviour::kWalkAll, 74};
        case 76:
            return {Behaviour::kKnockedBack, 74};
        case 77:
            return {Behaviour::kApproach, 75};
        case 78:
        case 79:
            return {Behaviour::kIdleWalker, 80};
        case 80:
            return {Behaviour::kWalkLeft, 78};
        case 81:
            return {Behaviour::kWalkRight, 79};
        case 82:
        case 83:
            return {Behaviour::kIdleWalker, 84};
        case 84:
            return {Behaviour::kWalkLeft, 82};
        case 85:
            return {Behaviour::kWalkRight, 83};
        default:
            return {};
    }
}

// A choice of two states: the first when RandomInRange (1) is non-zero. Equal states are
// no choice and draw nothing.
struct StatePair {
    int first = 0;
    int second = 0;
};

int PickState(StatePair pair) {
    if (pair.first == pair.second) return pair.first;
    return RandomInRange(1) != 0 ? pair.first : pair.second;
}

// Types 0-13; the tables below are indexed only after this check.
bool IsKnownType(int type) {
    return type >= 0 && type < kCreatureTypeCount;
}

// Animal types are answered above, so the empty entries for 2-7 are never returned. Type 10's {0,
// 0} makes SpawnCreature refuse it.
StatePair StartStates(int type) {
    if (!IsKnownType(type)) return {};
    if (IsAnimalType(type)) return {AnimalBase(type), AnimalBase(type) + 1};
    constexpr StatePair kOthers[kCreatureTypeCount] = {
        {1, 1}, {5, 5},   {},       {},     {},       {},       {},
        {},     {57, 61}, {65, 69}, {0, 0}, {74, 74}, {78, 79}, {82, 83}};
    return kOthers[type];
}

// For types 12 and 13 a hit puts the creature back in its idle pair. For monsters these are
// knock-back states.
StatePair HurtStates(int type) {
    if (!IsKnownType(type)) return {};
    if (IsAnimalType(type)) return {AnimalBase(type) + 4, AnimalBase(type) + 5};
    constexpr StatePair kOthers[kCreatureTypeCount] = {
        {3, 3}, {7, 7},   {},       {},     {},       {},       {},
        {},     {59, 63}, {67, 71}, {0, 0}, {76, 76}, {78, 79}, {82, 83}};
    return kOthers[type];
}

// SE entries by type; -1 where a type makes no sound.
constexpr int kCrySe[kCreatureTypeCount] = {44, 44, 50, 68, 71, 74, 47, 71, 89, 92, -1, 96, -1, -1};
constexpr int kDeathSe[kCreatureTypeCount] = {45, 45, 51, 69, 72, 75, 48,
                                              72, 90, 93, -1, 97, -1, -1};
// The distinct cries in kCrySe: every one of them is stopped whenever any creature dies.
constexpr int kCriesStoppedAtDeath[] = {44, 50, 68, 71, 74, 47, 89, 92, 96};

// Steps of direction 0-7 on each axis.
constexpr int kDirectionX[8] = {1, -1, 0, 0, 1, -1, 1, -1};
constexpr int kDirectionY[8] = {0, 0, -1, 1, 1, 1, -1, -1};

constexpr int kWalkFrames = 30;
constexpr int kHurtFrames = 50;
constexpr int kKnockBackStep = 3;
constexpr int kChaseStep = 3;
// A follower within 4 pixels of the target on both axes stands still.
constexpr int kFollowReach = 4;

// A step of 3 pixels toward `target`; level with it, the step goes the other way.
int ApproachStep(int from, int target) {
    // For example, from 10 toward 10 gives -3.
    return from < target ? kChaseStep : -kChaseStep;
}

// A line with no numbers, only the text into `path`. True on failure, as the callers read it.
bool ReadPath(TableReader& reader, std::array<char, kPathLength>& path) {
    return reader.ReadTableLine({}, path);
}

// Also a failure when the count lies outside 0 to kMaxTableRows.
bool ReadCount(TableReader& reader, int& count) {
    count = 0;
    return reader.ReadTableLine(std::span<int>(&count, 1)) || count < 0 || count > kMaxTableRows;
}

// Whether a type's hit and body boxes lie within a picture's reach of the creature: boxes
// are added to world positions, and a damaged table's billions would overflow them.
bool BoxesInReach(const std::array<int, kCreatureTypeValues>& row) {
    constexpr int kBoxReach = 1 << 16;
    return std::all_of(row.begin() + kHitBoxX, row.begin() + kBodyBoxHeight + 1,
                       [](int v) { return v >= -kBoxReach && v <= kBoxReach; });
}

}  // namespace

bool IsMonsterType(int type) {
    return type == 0 || type == 1 || (type >= 8 && type <= 11);
}

bool IsAnimalType(int type) {
    return type >= 2 && type <= 7;
}

// The target starts at (0, 0), facing 0.
void CreatureManager::InitCreatureManager(const SoundSet& sceneSounds) {
    records_.clear();
    inUseEnd_ = 0;
    types_.clear();
    sounds_.ShareSoundSet(sceneSounds);
    SetCreatureTarget(0, 0, 0);
}

void CreatureManager::DestroyCreatureManager() {
    sounds_.DestroySoundSet();
    types_.clear();
    records_.clear();
    inUseEnd_ = 0;
}

// The second path is read even when the animation list failed. A failed read of it ends the load
// at once.
bool CreatureManager::LoadCreatures(TableReader& assets) {
    // Records added here start cleared; those already there are cleared in place.
    records_.resize(kCreatureRecordCount);
    // Must follow the resize: resize leaves existing records as they were, and this clears them
    // and resets inUseEnd_.
    ClearAllCreatures();
    std::array<char, kPathLength> path{};
    bool failed = ReadPath(assets, path);
    if (!failed) {
        TableReader list(path.data());
        failed = LoadAnimations(list);
    }
    // Cleared so that a shorter second path does not keep the tail of the first.
    path.fill('\0');
    if (ReadPath(assets, path)) return true;
    TableReader typeFile(path.data());
    return LoadTypes(typeFile) || failed;
}

bool CreatureManager::LoadAnimations(TableReader& list) {
    int count = 0;
    if (ReadCount(list, count)) return true;
    const bool failed = LoadAnimationList(list, count, animations_);
    // Drawn at the creature's screen position, which may lie up to 500 pixels beyond the
    // left and top edges.
    for (AnimatedSprite& animation : animations_) {
        animation.sprite.x = BoundedValue{0, 0, -500, kBoundClamp};
        animation.sprite.y = BoundedValue{0, 0, -500, kBoundClamp};
    }
    // Fewer than 86 animations counts as a failure, but the ones loaded are kept.
    return failed || count < kCreatureStateCount;
}

// A row that cannot be read or has boxes out of reach stops the load. The rows before it stay, and
// the result is a failure.
bool CreatureManager::LoadTypes(TableReader& file) {
    types_.clear();
    int count = 0;
    if (ReadCount(file, count)) return true;
    for (int i = 0; i < count; ++i) {
        std::array<int, kCreatureTypeValues> row{};
        if (file.ReadTableLine(row) || !BoxesInReach(row)) return true;
        types_.push_back(row);
    }
    return count < kCreatureTypeCount;
}

int CreatureManager::TypeValue(int type, int k) const {
    // Out-of-range types and keys read as 0, so box and damage lookups on a bad type give zero.
    if (type < 0 || type >= TypeCount() || k < 0 || k >= kCreatureTypeValues) return 0;
    return types_[static_cast<std::size_t>(type)][static_cast<std::size_t>(k)];
}

// Negative and unknown types fail too, because StartStates gives them {0, 0}. Types past the
// loaded rows fail because no row exists for them.
int CreatureManager::SpawnCreature(int type, int x, int y) {
    if (type >= TypeCount() || StartStates(type).first == 0) return -1;
    for (std::size_t i = 0; i < records_.size(); ++i) {
        CreatureRecord& c = records_[i];
        if (c.state != 0) continue;
        // The whole record is reset, so pen, counter and direction start at 0.
        c = CreatureRecord{};
        c.x = c.previousX = x;
        c.y = c.previousY = y;
        // For example, type 8 starts in 57 or 61.
        c.state = PickState(StartStates(type));
        c.type = type;
        c.hitPoints = TypeValue(type, kMaximumHitPoints);
        // While Records() has marked everything in use, the mark stays as it is.
        if (inUseEnd_ != kAllInUse) inUseEnd_ = std::max(inUseEnd_, i + 1);
        return static_cast<int>(i);
    }
    return -1;
}

// A failed spawn (`to` of -1) or an unpenned creature records nothing. The matching -1 for the old
// type comes from LeavePen, which must run after this, because it zeroes `pen`.
void CreatureManager::PassPenOn(int from, int to) {
    const int pen = records_[static_cast<std::size_t>(from)].pen;
    if (pen == 0 || to < 0) return;
    CreatureRecord& next = records_[static_cast<std::size_t>(to)];
    next.pen = pen;
    penChanges_.push_back({pen, next.type, 1});
}

void CreatureManager::LeavePen(int index) {
    CreatureRecord& c = records_[static_cast<std::size_t>(index)];
    if (c.pen == 0) return;
    penChanges_.push_back({c.pen, c.type, -1});
    c.pen = 0;
}

// Records no count change, unlike LeavePen.
void CreatureManager::ForgetPen(int pen) {
    if (pen == 0) return;
    for (CreatureRecord& c : RecordsInUse())
        if (c.pen == pen) c.pen = 0;
}

void CreatureManager::UpdateCreatures(int tx, int ty) {
    // Index by index: a creature hatched at a higher index moves in this frame too.
    for (std::size_t i = 0; i < InUseEnd(); ++i)
        if (records_[i].state != 0) StepCreature(static_cast<int>(i), tx, ty);
}

void CreatureManager::MoveByDirection(CreatureRecord& c, int sx, int sy, bool moves) {
    c.previousX = c.x;
    c.previousY = c.y;
    // previousX/previousY are saved even when the creature does not move. KeepCreaturesOutOfWalls
    // then treats it as unmoved.
    if (!moves || c.direction < 0 || c.direction > 7) return;
    c.x += kDirectionX[c.direction] * sx;
    c.y += kDirectionY[c.direction] * sy;
}

void CreatureManager::StepCreature(int index, int tx, int ty) {
    CreatureRecord& c = records_[static_cast<std::size_t>(index)];
    // Both steps are drawn for every live creature, used or not.
    const int sx = RandomInRange(5);
    const int sy = RandomInRange(5);
    const StateRule rule = RuleOf(c.state);
    const bool inRange = c.direction >= 0 && c.direction <= 7;
    // Counts a frame of a timed state; true (and the counter back at 0) when it is over.
    auto timeUp = [&c](int frames) {
        if (++c.counter < frames) return false;
        c.counter = 0;
        return true;
    };
    switch (rule.behaviour) {
        case Behaviour::kIdleType0:
        case Behaviour::kIdleMonster:
            // Both rolls are independent. When both hit in one frame, the approach state wins.
            if (RandomInRange(300) == 0) {
                c.state = rule.next;
                c.direction = RandomInRange(7);
            }
            if (RandomInRange(500) == 0) c.state = rule.second;
            break;
        case Behaviour::kIdleType1:
            if (RandomInRange(500) == 0) c.state = rule.next;
            break;
        case Behaviour::kIdleWalker:
        case Behaviour::kIdleHatcher:
            // A walk is chosen between `next` (left-moving) and `next + 1` (right-moving). A hatch
            // is tried only in frames that start no walk.
            if (RandomInRange(300) == 0) {
                c.state = PickState({rule.next, rule.next + 1});
                c.direction = RandomInRange(7);
            } else if (rule.behaviour == Behaviour::kIdleHatcher && RandomInRange(300) == 0) {
                const int x = c.x;
                const int y = c.y;
                // The new creature takes over the pen before the old one leaves it. If no record
                // is free, the old one still leaves its pen and vanishes.
                PassPenOn(index, SpawnCreature(rule.second, x, y));
                LeavePen(index);
                ClearCreature(index);
            }
            break;
        case Behaviour::kWander:
        case Behaviour::kWalkAll:
            MoveByDirection(c, sx, sy, true);
            if (timeUp(kWalkFrames)) c.state = rule.next;
            break;
        case Behaviour::kWalkLeft:
        case Behaviour::kWalkRight: {
            // A left-moving walk takes only the directions without a step right, a right-moving
            // one only those without a step left; the others stand still.
            const int dx = inRange ? kDirectionX[c.direction] : 0;
            const bool moves = rule.behaviour == Behaviour::kWalkLeft ? dx <= 0 : dx >= 0;
            MoveByDirection(c, sx, sy, moves);
            if (timeUp(kWalkFrames)) c.state = rule.next;
            break;
        }
        // The direction here is the facing class HitCreaturesAt stored (0 down, 1 left, 2 up, 3
        // right in the target's terms). For example, class 0 adds 3 to y each frame; values 4-7
        // give no push.
        case Behaviour::kKnockedBack:
            c.previousX = c.x;
            c.previousY = c.y;
            switch (c.direction) {
                case 0:
                    c.y += kKnockBackStep;
                    break;
                case 1:
                    c.x -= kKnockBackStep;
                    break;
                case 2:
                    c.y -= kKnockBackStep;
                    break;
                case 3:
                    c.x += kKnockBackStep;
                    break;
                default:
                    break;
            }
            if (timeUp(kWalkFrames)) c.state = rule.next;
            break;
        case Behaviour::kApproach:
            // Moves 3 pixels on each axis toward the target every frame for 30 frames, then picks
            // a direction and goes to `next`.
            c.x += ApproachStep(c.x, tx);
            c.y += ApproachStep(c.y, ty);
            if (timeUp(kWalkFrames)) {
                c.direction = RandomInRange(7);
                c.state = rule.next;
            }
            break;
        case Behaviour::kHurt:
            // Animals only: they stand still for 50 frames, then return to their first idle state.
            if (timeUp(kHurtFrames)) c.state = rule.next;
            break;
        case Behaviour::kFollow: {
            // Reset every frame to base + 6 while the target faces down or left and to base + 7
            // otherwise, so the follow animation tracks the player's facing.
            c.state = rule.next + (targetFacing_ == 0 || targetFacing_ == 1 ? 6 : 7);
            const int ex = targetX_ - c.x;
            const int ey = targetY_ - c.y;
            const bool near = ex >= -kFollowReach && ex <= kFollowReach && ey >= -kFollowReach &&
                              ey <= kFollowReach;
            if (!near) {
                // The step is diagonal on both axes, 3 pixels each, even when one axis is already
                // level.
                c.x += ex > 0 ? kChaseStep : -kChaseStep;
                c.y += ey > 0 ? kChaseStep : -kChaseStep;
            }
            break;
        }
        case Behaviour::kNone:
            break;
    }
}

// A creature is hit only when the point lies strictly inside its hit box. Creatures are tried in
// index order.
int CreatureManager::HitCreaturesAt(int px, int py, int damage, int facing, int tool, int& outType,
                                    bool hitMany) {
    int result = kNoCreatureHit;
    for (std::size_t j = 0; j < InUseEnd(); ++j) {
        CreatureRecord& c = records_[j];
        if (c.state == 0) continue;
        const int left = c.x + TypeValue(c.type, kHitBoxX);
        const int top = c.y + TypeValue(c.type, kHitBoxY);
        if (!(left < px && px < left + TypeValue(c.type, kHitBoxWidth) && top < py &&
              py < top + TypeValue(c.type, kHitBoxHeight)))
            continue;
        const int index = static_cast<int>(j);
        // The special tools act on the first matching creature and return at once, even with
        // `hitMany`. The shear kills the type 4, which plays its death sound, after passing its
        // pen to the new type 7.
        if (tool == 104 && c.type == 4) {
            PassPenOn(index, SpawnCreature(7, c.x, c.y));
            KillCreature(index);
            return kHitShearTool;
        }
        if (tool == 236 && c.type == 3) return kHitCowTool;
        if (tool == 219 && IsAnimalType(c.type)) {
            c.state = AnimalBase(c.type) + 6;
            return kHitFollowTool;
        }
        outType = c.type;
        PlayCreatureCry(index);
        // The result goes from -1 to 0 at the first normal hit and rises by one per kill. For
        // example, two creatures hit and one killed gives 1. `outType` ends with the last normal
        // hit's type.
        if (result == kNoCreatureHit) result = 0;
        c.hitPoints -= damage;
        // For monsters this facing drives the knock-back direction.
        c.direction = facing;
        c.counter = 0;
        c.state = PickState(HurtStates(c.type));
        if (c.hitPoints < 1) {
            KillCreature(index);
            ++result;
        }
        if (!hitMany) break;
    }
    return result;
}

void CreatureManager::PlaySe(int n) const {
    // The -1 of a silent type, and any number past the loaded set, plays nothing.
    if (n >= 0 && n < sounds_.se.Count()) sounds_.se[n].PlaySoundEntry();
}

// Stops every cry in kCriesStoppedAtDeath before the death sound plays.
void CreatureManager::KillCreature(int index) {
    if (index < 0 || index >= static_cast<int>(records_.size())) return;
    for (int n : kCriesStoppedAtDeath)
        if (n < sounds_.se.Count()) sounds_.se[n].StopSoundEntry();
    const int type = records_[static_cast<std::size_t>(index)].type;
    if (IsKnownType(type)) PlaySe(kDeathSe[type]);
    LeavePen(index);
    ClearCreature(index);
}

void CreatureManager::PlayCreatureCry(int index) const {
    if (index < 0 || index >= static_cast<int>(records_.size())) return;
    const int type = records_[static_cast<std::size_t>(index)].type;
    if (!IsKnownType(type)) return;
    const int n = kCrySe[type];
    if (n >= 0 && n < sounds_.se.Count()) sounds_.se[n].PlaySoundEntryIfIdle();
}

// Records no pen change: a penned creature cleared here still counts in its group.
void CreatureManager::ClearCreature(int index) {
    if (index < 0 || index >= static_cast<int>(records_.size())) return;
    records_[static_cast<std::size_t>(index)] = CreatureRecord{};
}

void CreatureManager::ClearAllCreatures() {
    // Records past the in-use range are cleared already. The end drops to 0 even after Records()
    // was handed out.
    std::ranges::fill(RecordsInUse(), CreatureRecord{});
    inUseEnd_ = 0;
}

// Leaves inUseEnd_ as it was and records no pen changes.
void CreatureManager::ClearMonsters() {
    for (CreatureRecord& c : RecordsInUse())
        if (IsMonsterType(c.type)) c = CreatureRecord{};
}

int CreatureManager::CountMonsters() const {
    int count = 0;
    for (const CreatureRecord& c : RecordsInUse())
        count += c.state != 0 && IsMonsterType(c.type);
    return count;
}

int CreatureManager::CountAnimals() const {
    int count = 0;
    for (const CreatureRecord& c : RecordsInUse())
        count += c.state != 0 && IsAnimalType(c.type);
    return count;
}

int CreatureManager::CreatureHitBoxX(int index, bool body) const {
    // Gives 0 for an index outside the table. Cleared records give an offset from type 0's row.
    if (index < 0 || index >= static_cast<int>(records_.size())) return 0;
    const CreatureRecord& c = records_[static_cast<std::size_t>(index)];
    return c.x + TypeValue(c.type, body ? kBodyBoxX : kHitBoxX);
}

int CreatureManager::CreatureHitBoxY(int index, bool body) const {
    if (index < 0 || index >= static_cast<int>(records_.size())) return 0;
    const CreatureRecord& c = records_[static_cast<std::size_t>(index)];
    return c.y + TypeValue(c.type, body ? kBodyBoxY : kHitBoxY);
}

void CreatureManager::KeepCreaturesOutOfWalls(const std::function<bool(int x, int y)>& passable) {
    for (std::size_t i = 0; i < InUseEnd(); ++i) {
        CreatureRecord& c = records_[i];
        // Creatures that have not moved since previousX/previousY was set are skipped.
        if (c.state == 0 || (c.x == c.previousX && c.y == c.previousY)) continue;
        const int left = CreatureHitBoxX(static_cast<int>(i), true);
        const int top = CreatureHitBoxY(static_cast<int>(i), true);
        // The right and bottom corners lie at left + width and top + height, on the box's far
        // edge.
        const int right = left + TypeValue(c.type, kBodyBoxWidth);
        const int bottom = top + TypeValue(c.type, kBodyBoxHeight);
        if (passable(left, top) && passable(right, top) && passable(left, bottom) &&
            passable(right, bottom)) {
            c.previousX = c.x;
            c.previousY = c.y;
        } else {
            c.x = c.previousX;
            c.y = c.previousY;
        }
    }
}

// Read only by the follow behaviour of StepCreature; the approach behaviour uses the tx, ty passed
// to UpdateCreatures.
void CreatureManager::SetCreatureTarget(int x, int y, int facing) {
    targetX_ = x;
    targetY_ = y;
    targetFacing_ = facing;
}
