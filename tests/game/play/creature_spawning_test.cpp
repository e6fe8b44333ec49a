// Spawning rules on a world whose ground is everywhere 1 and empty, pens, armour and the
// statistics tally. Random choices come from a seeded generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "game/framework/table_reader.h"
#include "game/play/creature_spawning.h"
#include "game/play/play_state.h"
#include "tests/support/engine_fixture.h"

namespace {

constexpr std::uint32_t kSeed = 777;

class CreatureSpawningTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
        gSystemState.run.window.active = 1;  // no window here: never wait for activation
        SeedRandom(kSeed);
        // Types 0-13 with 10 hit points and no boxes: only counts and states matter here.
        std::string types = "i,14\r\n";
        for (int t = 0; t < 14; ++t)
            types += "i,0,10,0,0,0,0,0,0,0,0\r\n";
        std::ofstream("types.txt", std::ios::binary) << types;
        std::ofstream("anims.txt", std::ios::binary) << "i,0\r\n";
        std::ofstream("assets.txt", std::ios::binary) << "s,anims.txt\r\ns,types.txt\r\n";
        TableReader assets("assets.txt");
        creatures.LoadCreatures(assets);  // fails for want of animations; the types load
        ASSERT_EQ(creatures.TypeCount(), 14);
    }

    void OpenWorld() {
        world.AllocateLayers();
        std::fill(world.terrain.begin(), world.terrain.end(), 1);
    }

    void Fill(int type, int state, int count) {
        for (int i = 0; i < count; ++i) {
            CreatureRecord& c = creatures.Records()[static_cast<std::size_t>(i)];
            c = CreatureRecord{type, 0, 0, state, 10, 0, 0, 0, 0};
        }
    }

    CreatureManager creatures;
    WorldMap world;
};

TEST_F(CreatureSpawningTest, SpawnPointsLieOffScreenOnFreeGround) {
    OpenWorld();
    const int px = 48000;
    const int py = 48000;
    SeedRandom(kSeed);
    int h = RandomInRange(100) + 500;
    int v = RandomInRange(100) + 300;
    if (RandomInRange(1) == 0) h = -h;
    if (RandomInRange(1) == 0) v = -v;
    const CellIndex cell = (py + v) / 32 * 3000 + (px + h) / 32;
    struct Case {
        const char* what;
        int terrain;
        int object;
        bool usable;
    };
    for (const Case& c : {Case{"free ground", 1, 0, true}, Case{"an object", 1, 5, false},
                          Case{"ground 0", 0, 0, false}}) {
        world.terrain[static_cast<std::size_t>(cell)] = c.terrain;
        world.objects[static_cast<std::size_t>(cell)] = c.object;
        SeedRandom(kSeed);
        int x = 0;
        int y = 0;
        EXPECT_EQ(TakeSpawnPoint(world, px, py, x, y), c.usable) << c.what;
        EXPECT_EQ(x, px + h);
        EXPECT_EQ(y, py + v);
    }
    // Beyond the top-left corner the point's cell clamps to cell 0.
    world.objects[0] = 9;
    int x = 0;
    int y = 0;
    for (int i = 0; i < 20; ++i) {
        const bool usable = TakeSpawnPoint(world, 0, 0, x, y);
        if (x < 0 && y < 0) {
            EXPECT_FALSE(usable);
        }
    }
}

TEST_F(CreatureSpawningTest, SpawningStopsAtTheLimits) {
    OpenWorld();
    SpawnConditions day;
    day.playerX = day.playerY = 48000;
    for (int frame = 0; frame < 20000; ++frame)
        SpawnCreaturesTick(creatures, world, day);
    EXPECT_EQ(creatures.CountAnimals(), 30);
    EXPECT_EQ(creatures.CountMonsters(), 0);

    // No animals in a sub-map.
    creatures.ClearAllCreatures();
    day.subMap = 3;
    for (int frame = 0; frame < 2000; ++frame)
        SpawnCreaturesTick(creatures, world, day);
    EXPECT_EQ(creatures.CountAnimals(), 0);

    // At night monsters come up to 300, away from lights only.
    SpawnConditions night = day;
    night.night = true;
    Fill(1, 6, 290);
    for (int frame = 0; frame < 20000; ++frame)
        SpawnCreaturesTick(creatures, world, night);
    EXPECT_EQ(creatures.CountMonsters(), 300);
    EXPECT_EQ(creatures.CountAnimals(), 0);
}

TEST_F(CreatureSpawningTest, TheEndingSendsItsCreaturesUntilSixtyMonsters) {
    OpenWorld();
    int countdown = 110;
    SpawnConditions ending;
    ending.playerX = ending.playerY = 48000;
    ending.subMap = kEndingSubMap;
    ending.endingEvent = true;
    ending.endingCountdown = &countdown;
    Fill(0, 1, 50);
    for (int frame = 0; frame < 400; ++frame)
        SpawnCreaturesTick(creatures, world, ending);
    EXPECT_EQ(creatures.CountMonsters(), 60);
    EXPECT_EQ(countdown, 100);
    // Each one that goes makes room for the next.
    for (int i = 0; i < 50; ++i)
        creatures.ClearCreature(i);
    for (int frame = 0; frame < 400; ++frame)
        SpawnCreaturesTick(creatures, world, ending);
    EXPECT_EQ(countdown, 50);
}

TEST_F(CreatureSpawningTest, StartCreaturesFillFreeCellsAroundTheStart) {
    OpenWorld();
    const CellIndex start = 1000 * 3000 + 1000;
    world.info[kStartCellEntry] = start;
    SpawnStartCreatures(creatures, world);
    int placed = 0;
    for (const CreatureRecord& c : creatures.Records()) {
        if (c.state == 0) continue;
        ++placed;
        EXPECT_TRUE(c.type == 12 || c.type == 13);
        EXPECT_GE(c.x, 960 * 32);
        EXPECT_LE(c.x, 960 * 32 + 2500);
        EXPECT_GE(c.y, 960 * 32);
        EXPECT_LE(c.y, 960 * 32 + 2500);
    }
    EXPECT_EQ(placed, 15);

    // No free cell: the search gives up instead of running for ever.
    creatures.ClearAllCreatures();
    std::fill(world.objects.begin(), world.objects.end(), 3);
    SpawnStartCreatures(creatures, world);
    EXPECT_EQ(creatures.CountAnimals() + creatures.CountMonsters(), 0);
    EXPECT_EQ(creatures.Records()[0].state, 0);
}

// The start area is a square of 2500 pixels whose corner lies 40 rows above and 40 columns
// left of the start cell: over many starts the creatures come within a cell of each of its
// edges and never pass one.
TEST_F(CreatureSpawningTest, TheStartAreaLiesFortyCellsAboveAndLeftOfTheStart) {
    OpenWorld();
    constexpr int kStartRow = 1000;
    constexpr int kStartColumn = 1500;
    world.info[kStartCellEntry] = kStartRow * 3000 + kStartColumn;
    const int left = (kStartColumn - 40) * 32;
    const int top = (kStartRow - 40) * 32;
    int lowX = INT_MAX, highX = INT_MIN, lowY = INT_MAX, highY = INT_MIN;
    for (int start = 0; start < 200; ++start) {
        creatures.ClearAllCreatures();
        SpawnStartCreatures(creatures, world);
        for (const CreatureRecord& c : creatures.Records()) {
            if (c.state == 0) continue;
            lowX = std::min(lowX, c.x);
            highX = std::max(highX, c.x);
            lowY = std::min(lowY, c.y);
            highY = std::max(highY, c.y);
        }
    }
    EXPECT_GE(lowX, left);
    EXPECT_LT(lowX, left + 32);
    EXPECT_LE(highX, left + 2500);
    EXPECT_GT(highX, left + 2500 - 32);
    EXPECT_GE(lowY, top);
    EXPECT_LT(lowY, top + 32);
    EXPECT_LE(highY, top + 2500);
    EXPECT_GT(highY, top + 2500 - 32);
}

TEST_F(CreatureSpawningTest, PensKeepFollowersAsCountsAndGiveThemBack) {
    CreatureGroupTable groups;
    const CellIndex pen = 5 * 3000 + 7;
    const int g = groups.CreatureGroupAlloc(pen);
    ASSERT_GE(g, 0);
    groups.counts[g * 6 + 0] = 2;
    groups.counts[g * 6 + 2] = 12;  // 14 in all

    // Followers of types 2, 3 and 7, and one animal that does not follow.
    const int kStates[] = {15, 24, 56, 25};
    for (int i = 0; i < 4; ++i)
        creatures.Records()[static_cast<std::size_t>(i)] =
            CreatureRecord{0, 0, 0, kStates[i], 10, 0, 0, 0, 0};
    StoreCreaturesInGroups(creatures, groups, pen);
    const int kIdle[] = {9, 17, 49, 25};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(creatures.Records()[static_cast<std::size_t>(i)].state, kIdle[i]);
    // Only the first found room: the pen then held 15.
    EXPECT_EQ(groups.counts[g * 6 + 0], 3);
    EXPECT_EQ(groups.counts[g * 6 + 1], 0);
    EXPECT_EQ(groups.counts[g * 6 + 5], 0);

    // A cell without a pen group, and the free-slot key 0, count nothing.
    for (CellIndex other : {CellIndex{123}, CellIndex{0}}) {
        creatures.Records()[0].state = 16;
        StoreCreaturesInGroups(creatures, groups, other);
        EXPECT_EQ(creatures.Records()[0].state, 9);
        EXPECT_EQ(groups.counts[g * 6 + 0], 3);
    }

    creatures.ClearAllCreatures();
    groups.counts[g * 6 + 2] = 1;
    RespawnCreatureGroups(creatures, groups);
    std::vector<int> types;
    for (const CreatureRecord& c : creatures.Records()) {
        if (c.state == 0) continue;
        types.push_back(c.type);
        EXPECT_EQ(c.x, 8 * 32);
        EXPECT_EQ(c.y, 5 * 32);
    }
    EXPECT_EQ(types, (std::vector<int>{2, 2, 2, 4}));
}

// A penned animal is counted once however often it is led home, moves its count when led
// to another pen, takes its count with it when it dies and keeps it when it turns into
// another type. Here types have a hit box of 20 x 20 around their position.
TEST_F(CreatureSpawningTest, APenCountsEachAnimalOnce) {
    std::string types = "i,14\r\n";
    for (int t = 0; t < 14; ++t)
        types += "i,0,10,-10,-10,20,20,0,0,0,0\r\n";
    std::ofstream("types.txt", std::ios::binary) << types;
    CreatureManager herd;
    TableReader assets("assets.txt");
    herd.LoadCreatures(assets);
    ASSERT_EQ(herd.TypeCount(), 14);
    CreatureGroupTable groups;
    const CellIndex penA = 5 * 3000 + 7;
    const CellIndex penB = 9 * 3000 + 7;
    const int a = groups.CreatureGroupAlloc(penA);
    const int b = groups.CreatureGroupAlloc(penB);
    auto count = [&](int group, int type) { return groups.counts[group * 6 + type - 2]; };
    auto follow = [&](int index) {
        CreatureRecord& c = herd.Records()[static_cast<std::size_t>(index)];
        c.state = 9 + (c.type - 2) * 8 + 6;
    };
    groups.counts[a * 6 + 0] = 1;  // one of type 2
    groups.counts[a * 6 + 2] = 1;  // one of type 4
    RespawnCreatureGroups(herd, groups);
    ASSERT_EQ(herd.Records()[0].type, 2);
    ASSERT_EQ(herd.Records()[1].type, 4);

    // Led home again (twice), it is still one.
    for (int again = 0; again < 2; ++again) {
        follow(0);
        StoreCreaturesInGroups(herd, groups, penA);
        EXPECT_EQ(herd.Records()[0].state, 9);
        EXPECT_EQ(count(a, 2), 1);
    }
    // Led to the other pen, it counts there only.
    follow(0);
    StoreCreaturesInGroups(herd, groups, penB);
    EXPECT_EQ(count(a, 2), 0);
    EXPECT_EQ(count(b, 2), 1);
    // Killed, it leaves its pen.
    herd.KillCreature(0);
    UpdatePenCounts(herd, groups);
    EXPECT_EQ(count(b, 2), 0);
    // Sheared, the type 4 of pen A is counted as the type 7 that took its place.
    int hitType = 0;
    const CreatureRecord& sheep = herd.Records()[1];
    ASSERT_EQ(herd.HitCreaturesAt(sheep.x, sheep.y, 1, 0, 104, hitType, false), kHitShearTool);
    UpdatePenCounts(herd, groups);
    EXPECT_EQ(count(a, 4), 0);
    EXPECT_EQ(count(a, 7), 1);
    // Nothing is carried twice.
    UpdatePenCounts(herd, groups);
    EXPECT_EQ(count(a, 7), 1);

    // A pen broken and built again on its cell starts empty: its old animals count anew.
    const int shorn = herd.Records()[0].type == 7 ? 0 : 2;
    ASSERT_EQ(herd.Records()[static_cast<std::size_t>(shorn)].type, 7);
    groups.CreatureGroupFree(penA);
    herd.ForgetPen(penA);
    const int again = groups.CreatureGroupAlloc(penA);
    follow(shorn);
    StoreCreaturesInGroups(herd, groups, penA);
    EXPECT_EQ(count(again, 7), 1);
}

TEST_F(CreatureSpawningTest, ArmourLessensDamageAndWearsDown) {
    struct Case {
        const char* what;
        std::vector<int> ids;  // slots 10, 22, 34, 46
        std::vector<int> counts;
        int damage;
        int left;
        std::vector<int> idsAfter;
        std::vector<int> countsAfter;
    };
    const Case kCases[] = {
        {"two best pieces", {354, 0, 0, 384}, {4, 0, 0, 2}, 7, 0, {354, 0, 0, 384}, {3, 0, 0, 1}},
        {"a used-up piece", {0, 360, 0, 0}, {0, 1, 0, 0}, 3, 2, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"all four",
         {352, 361, 370, 383},
         {9, 9, 9, 9},
         20,
         10,
         {352, 361, 370, 383},
         {8, 8, 8, 8}},
        {"not armour", {355, 100, 0, 0}, {5, 5, 0, 0}, 6, 6, {355, 100, 0, 0}, {5, 5, 0, 0}},
    };
    const int kSlots[] = {10, 22, 34, 46};
    for (const Case& c : kCases) {
        InventoryData inventory;
        for (int k = 0; k < 4; ++k) {
            inventory.inventoryIds[kSlots[k]] = c.ids[static_cast<std::size_t>(k)];
            inventory.inventoryCounts[kSlots[k]] = c.counts[static_cast<std::size_t>(k)];
        }
        EXPECT_EQ(ArmourDamageReduction(inventory, inventory.sounds, c.damage), c.left) << c.what;
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(inventory.inventoryIds[kSlots[k]], c.idsAfter[static_cast<std::size_t>(k)])
                << c.what;
            EXPECT_EQ(inventory.inventoryCounts[kSlots[k]],
                      c.countsAfter[static_cast<std::size_t>(k)])
                << c.what;
        }
    }
}

TEST_F(CreatureSpawningTest, HeldItemsAreMarkedDiscovered) {
    InventoryData inventory;
    SaveData save;
    save.discoveredItems[5] = 2;  // an earlier mark stays set
    inventory.inventoryIds[0] = 998;
    inventory.inventoryIds[59] = 350;
    inventory.inventoryIds[3] = 5;
    inventory.inventoryIds[4] = 999;  // beyond the flags
    inventory.inventoryIds[6] = -4;
    MarkDiscovered(inventory, save);
    std::vector<int> marked;
    for (int id = 0; id < 999; ++id)
        if (save.discoveredItems[static_cast<std::size_t>(id)] != 0) marked.push_back(id);
    EXPECT_EQ(marked, (std::vector<int>{0, 5, 350, 998}));
    EXPECT_EQ(save.discoveredItems[5], 1);
}

TEST_F(CreatureSpawningTest, StatisticsCountTowardTheirTargets) {
    struct Case {
        int discovered;
        int rate;
    };
    for (const Case& c : {Case{69, 100}, Case{70, 101}, Case{0, 0}, Case{1, 1}, Case{35, 50}}) {
        std::vector<int> flags(999, 0);
        for (int i = 0; i < c.discovered; ++i)
            flags[static_cast<std::size_t>(i * 7)] = 1 + i % 3;
        StatisticsTally tally;
        SetupStatistics(tally, 4, 5, 600, 7, 95, flags);
        const int kTargets[] = {4, 5, 600, 7, 2, c.rate};
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(tally.counters[static_cast<std::size_t>(k)].upper, kTargets[k])
                << c.discovered << " " << k;
            EXPECT_EQ(tally.counters[static_cast<std::size_t>(k)].value, 0);
        }
    }
    // A count below 0 (only a damaged save holds one) shows as 0.
    StatisticsTally tally;
    SetupStatistics(tally, -3, 0, -1, 0, -64, {});
    for (const BoundedValue& counter : tally.counters)
        EXPECT_EQ(counter.upper, 0);
}

// Contact damage: every type has a 20 x 20 body box centred on its position and a contact
// damage of 5 + its type. The player stands at (1000, 1000): his box is (992, 1016) to
// (1008, 1032).
class ContactDamageTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
        gSystemState.run.window.active = 1;
        std::string types = "i,14\r\n";
        for (int t = 0; t < 14; ++t)
            types += "i," + std::to_string(5 + t) + ",10,0,0,0,0,-10,-10,20,20\r\n";
        std::ofstream("types.txt", std::ios::binary) << types;
        std::ofstream("anims.txt", std::ios::binary) << "i,0\r\n";
        std::ofstream("assets.txt", std::ios::binary) << "s,anims.txt\r\ns,types.txt\r\n";
        state = std::make_unique<PlayState>();
        TableReader assets("assets.txt");
        state->creatures.LoadCreatures(assets);
        ASSERT_EQ(state->creatures.TypeCount(), 14);
        state->playerX = 1000;
        state->playerY = 1000;
    }

    CreatureRecord& Record(int index) {
        return state->creatures.Records()[static_cast<std::size_t>(index)];
    }

    std::unique_ptr<PlayState> state;
};

TEST_F(ContactDamageTest, TheFirstTouchingMonsterHurtsThePlayerOnce) {
    struct Case {
        const char* what;
        int type;
        int creatureState;
        int x;
        int y;
        std::uint8_t hurt;
        int timer;
        int hpAfter;
        std::uint8_t hurtAfter;
        int timerAfter;
    };
    const Case cases[] = {
        {"a monster touching", 0, 1, 1000, 1020, 0, -3, 95, 1, 1},
        {"a stronger monster", 8, 57, 1000, 1020, 0, -3, 87, 1, 1},
        {"a monster's corner at the player's feet", 1, 5, 1015, 1040, 0, -3, 94, 1, 1},
        {"an animal", 3, 17, 1000, 1020, 0, -3, 100, 0, -3},
        {"a type 12", 12, 77, 1000, 1020, 0, -3, 100, 0, -3},
        {"a type 13", 13, 81, 1000, 1020, 0, -3, 100, 0, -3},
        {"a free record", 0, 0, 1000, 1020, 0, -3, 100, 0, -3},
        {"a monster above the feet", 0, 1, 1000, 1000, 0, -3, 100, 0, -3},
        {"a monster beside", 0, 1, 1030, 1020, 0, -3, 100, 0, -3},
        {"while the timer runs", 0, 1, 1000, 1020, 1, 0, 100, 1, 0},
        {"once the timer ran out", 0, 1, 1000, 1020, 1, -1, 95, 1, 1},
        {"the flag clears with nothing near", 3, 17, 1000, 1020, 1, -1, 100, 0, -1},
    };
    for (const Case& c : cases) {
        Record(0) = CreatureRecord{c.type, c.x, c.y, c.creatureState, 10, 0, c.x, c.y, 0};
        state->hp.SetBoundedValue(100);
        state->hurt = c.hurt;
        state->hurtTimer = c.timer;
        CreatureContactDamage(*state);
        EXPECT_EQ(state->hp.value, c.hpAfter) << c.what;
        EXPECT_EQ(state->hurt, c.hurtAfter) << c.what;
        EXPECT_EQ(state->hurtTimer, c.timerAfter) << c.what;
    }
}

TEST_F(ContactDamageTest, OneBlowAFrameThroughTheArmour) {
    Record(0) = CreatureRecord{3, 1000, 1020, 17, 10, 0, 1000, 1020, 0};  // an animal first
    Record(5) = CreatureRecord{9, 1000, 1020, 65, 10, 0, 1000, 1020, 0};  // damage 14
    Record(9) = CreatureRecord{0, 1000, 1020, 1, 10, 0, 1000, 1020, 0};   // damage 5
    state->inventory.inventoryIds[10] = 354;                              // tier 5
    state->inventory.inventoryCounts[10] = 2;
    state->hurtTimer = -1;
    CreatureContactDamage(*state);
    EXPECT_EQ(state->hp.value, 91);  // 100 - (14 - 5), and no second blow
    EXPECT_EQ(state->inventory.inventoryCounts[10], 1);
    // Armour that takes the whole blow still leaves the player hurt.
    state->hurtTimer = -1;
    Record(5).state = 0;
    CreatureContactDamage(*state);
    EXPECT_EQ(state->hp.value, 91);
    EXPECT_EQ(state->hurt, 1);
    EXPECT_EQ(state->hurtTimer, 1);
    EXPECT_EQ(state->inventory.inventoryIds[10], 0);  // used up
}

}  // namespace
