// The creature manager on a small fixture: an animation list of 86 one-cell animations and
// a type table whose boxes are easy to reckon with. Random choices come from a seeded
// generator; where a test depends on a draw, it reads that draw from the same seed first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/random.h"
#include "game/framework/table_reader.h"
#include "game/play/creatures.h"
#include "tests/support/engine_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
// The address checker's count of the bytes allocated and not yet freed.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr std::uint32_t kSeed = 20261215;

// Type t: contact damage t, maximum hit points 10 + t, hit box (0, 0) 32 x 32, body box
// (4, 8) 24 x 16.
std::string TypeTable(int rows) {
    std::string text = "i," + std::to_string(rows) + "\r\n";
    for (int t = 0; t < rows; ++t)
        text +=
            "i," + std::to_string(t) + "," + std::to_string(10 + t) + ",0,0,32,32,4,8,24,16\r\n";
    return text;
}

std::string AnimationList(int count) {
    std::string text =
        "i," + std::to_string(count) + "\r\ni,0,1,0\r\ni,1,1,48,48,0,0,0,0,0,0,0\r\ns,none.png\r\n";
    for (int i = 1; i < count; ++i)
        text += "i,0,1,0\r\n";
    return text;
}

class CreaturesTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
        gSystemState.run.window.active = 1;  // no window here: never wait for activation
        SeedRandom(kSeed);
        ASSERT_FALSE(Load(AnimationList(kCreatureStateCount), TypeTable(kCreatureTypeCount)));
    }

    static void Write(const char* name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    }

    bool Load(const std::string& animations, const std::string& types) {
        return LoadInto(creatures, animations, types);
    }

    static bool LoadInto(CreatureManager& into, const std::string& animations,
                         const std::string& types) {
        Write("anims.txt", animations);
        Write("types.txt", types);
        Write("assets.txt", "s,anims.txt\r\ns,types.txt\r\n");
        TableReader assets("assets.txt");
        return into.LoadCreatures(assets);
    }

    // Puts a live creature into record `index` as it is, without a start state.
    CreatureRecord& Place(int index, int type, int state, int x = 1000, int y = 1000) {
        CreatureRecord& c = creatures.Records()[static_cast<std::size_t>(index)];
        c = CreatureRecord{type, x, y, state, 10 + type, 0, x, y, 0};
        return c;
    }

    const CreatureRecord& At(int index) {
        return creatures.Records()[static_cast<std::size_t>(index)];
    }

    void Update(int frames, int tx = 0, int ty = 0) {
        for (int i = 0; i < frames; ++i)
            creatures.UpdateCreatures(tx, ty);
    }

    // The draws the generator will give next, leaving it where it was.
    static std::vector<int> NextDraws(const std::vector<int>& maxima) {
        SeedRandom(kSeed);
        std::vector<int> draws;
        for (int max : maxima)
            draws.push_back(RandomInRange(max));
        SeedRandom(kSeed);
        return draws;
    }

    CreatureManager creatures;
};

TEST_F(CreaturesTest, LoadingReadsTheTypesAndTheAnimationBounds) {
    EXPECT_EQ(creatures.TypeCount(), 14);
    EXPECT_EQ(creatures.TypeValue(13, kMaximumHitPoints), 23);
    EXPECT_EQ(creatures.TypeValue(9, kBodyBoxHeight), 16);
    EXPECT_EQ(creatures.TypeValue(14, kContactDamage), 0);
    ASSERT_EQ(creatures.Animations().size(), 86u);
    for (AnimatedSprite& animation : creatures.Animations()) {
        EXPECT_EQ(animation.sprite.x.lower, -500);
        EXPECT_EQ(animation.sprite.y.upper, 0);
    }
    EXPECT_EQ(creatures.Records().size(), 999u);
    EXPECT_EQ(CreatureCellIndex(2, 3), 21);
    EXPECT_EQ(CreatureTypeCellIndex(2, 3), 23);
}

TEST_F(CreaturesTest, BrokenTablesFailWithoutHarm) {
    struct Case {
        const char* what;
        std::string animations;
        std::string types;
        int typeRows;  // rows usable afterwards
    };
    const Case kCases[] = {
        {"fewer animations than states", AnimationList(85), TypeTable(14), 14},
        {"fewer types than creature types", AnimationList(86), TypeTable(9), 9},
        {"negative type count", AnimationList(86), "i,-3\r\n", 0},
        {"huge type count", AnimationList(86), "i,2000000000\r\n", 0},
        {"type row cut short by the end", AnimationList(86), "i,20\r\ni,1,2\r\n", 1},
        {"type rows end early", AnimationList(86), "i,2\r\ni,1\r\n", 1},
        {"a hit box wider than any world", AnimationList(86),
         "i,14\r\ni,8,100,0,0,32,32,4,8,24,16\r\ni,8,100,0,0,1111111111,32,4,8,24,16\r\n", 1},
        {"a body box far off the creature", AnimationList(86),
         "i,14\r\ni,8,100,0,0,32,32,4,8,24,16\r\ni,8,100,0,0,32,32,-1111111111,8,24,16\r\n", 1},
        {"huge animation count", "i,99999999\r\n", TypeTable(14), 14},
        {"empty animation list", "", TypeTable(14), 14},
    };
    for (const Case& c : kCases) {
        EXPECT_TRUE(Load(c.animations, c.types)) << c.what;
        EXPECT_EQ(creatures.TypeCount(), c.typeRows) << c.what;
        EXPECT_EQ(creatures.Records().size(), 999u) << c.what;
        // A type without a row never spawns: its hit points are unknown.
        creatures.SpawnCreature(11, 0, 0);
        EXPECT_EQ(At(0).state != 0, c.typeRows > 11) << c.what;
        creatures.ClearAllCreatures();
    }
    Write("assets.txt", "s,anims.txt\r\n");
    TableReader assets("assets.txt");
    EXPECT_TRUE(creatures.LoadCreatures(assets)) << "no type file line";
}

// A count line may promise far more animations than the list holds: the loader makes room
// for those it reads, not for the count (a few bytes of list must not cost a thousand
// sprites).
TEST_F(CreaturesTest, AListGetsRoomOnlyForTheAnimationsItHolds) {
    struct Case {
        int stated;
        int held;
    };
    for (const Case c : {Case{1000, 2}, Case{1024, 0}, Case{500, 86}}) {
        std::string list = AnimationList(c.held);
        list.replace(0, list.find('\r'), "i," + std::to_string(c.stated));
        if (c.held == 0) list.erase(list.find('\n') + 1);
        CreatureManager fresh;
        EXPECT_TRUE(LoadInto(fresh, list, TypeTable(kCreatureTypeCount))) << c.stated;
        EXPECT_EQ(fresh.Animations().size(), static_cast<std::size_t>(c.held)) << c.stated;
        EXPECT_LE(fresh.Animations().capacity(), 2u * static_cast<std::size_t>(c.held)) << c.stated;
        // The animations that were read keep their drawing bounds.
        for (AnimatedSprite& animation : fresh.Animations())
            EXPECT_EQ(animation.sprite.x.lower, -500) << c.stated;
    }
}

// Every animation after the first shows the first one's grid. A list that names a grid of
// a million cells must keep one handle table for all of them, not one per animation
// (86 copies would take over 300 MB).
TEST_F(CreaturesTest, AnimationsShareOneHandleTableOfALargeGrid) {
#if defined(__SANITIZE_ADDRESS__)
    std::string list = AnimationList(kCreatureStateCount);
    const std::string grid = "i,1,1,48,48,";
    list.replace(list.find(grid), grid.size(), "i,1024,1024,1,1,");
    Write("none.png", "a picture file that does not decode");
    const auto before = static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
    ASSERT_FALSE(Load(list, TypeTable(kCreatureTypeCount)));
    const std::int64_t grown =
        static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes()) - before;
    ASSERT_EQ(creatures.Animations().size(), 86u);
    EXPECT_EQ(creatures.Animations()[85].sprite.CellCount(), 1024 * 1024);
    EXPECT_EQ(creatures.Animations()[85].sprite.Handle(1024 * 1024 - 1), -1);
    // The table of 4 MB once, and little besides.
    EXPECT_LT(grown, std::int64_t{16} << 20);
#else
    GTEST_SKIP() << "allocated bytes are counted by the address checker only";
#endif
}

TEST_F(CreaturesTest, SpawnedCreaturesTakeTheirStartState) {
    struct Case {
        int type;
        int first;
        int second;  // the start when RandomInRange (1) gives 0
    };
    const Case kCases[] = {{0, 1, 1},    {1, 5, 5},    {2, 9, 10},  {3, 17, 18}, {4, 25, 26},
                           {5, 33, 34},  {6, 41, 42},  {7, 49, 50}, {8, 57, 61}, {9, 65, 69},
                           {11, 74, 74}, {12, 78, 79}, {13, 82, 83}};
    for (const Case& c : kCases) {
        const bool twoWay = c.first != c.second;
        const std::vector<int> draws = NextDraws({1, 1000000});
        const int expected = !twoWay || draws[0] != 0 ? c.first : c.second;
        creatures.SpawnCreature(c.type, 40, 70);
        const CreatureRecord& r = At(0);
        EXPECT_EQ(r.state, expected) << c.type;
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.hitPoints, 10 + c.type);
        EXPECT_EQ(r.previousX, 40);
        EXPECT_EQ(r.previousY, 70);
        // A one-way start draws nothing.
        if (!twoWay) {
            EXPECT_EQ(RandomInRange(1), draws[0]) << c.type;
        }
        creatures.ClearCreature(0);
    }
    for (int type : {10, 14, -1}) {
        creatures.SpawnCreature(type, 0, 0);
        EXPECT_EQ(At(0).state, 0) << type;
    }
}

TEST_F(CreaturesTest, SpawningFillsTheLowestFreeRecordUpToTheLimit) {
    for (int i = 0; i < 999; ++i)
        creatures.SpawnCreature(0, i, 0);
    creatures.SpawnCreature(1, 5000, 0);
    EXPECT_EQ(creatures.CountMonsters(), 999);
    EXPECT_EQ(At(998).x, 998);
    creatures.ClearCreature(500);
    creatures.ClearCreature(7);
    creatures.SpawnCreature(1, 5000, 0);
    EXPECT_EQ(At(7).type, 1);
    EXPECT_EQ(At(500).state, 0);

    // A hatching creature with no free record simply disappears.
    creatures.SpawnCreature(1, 0, 0);
    Place(998, 6, 41);
    for (int frame = 0; frame < 100000 && At(998).state != 0; ++frame) {
        creatures.UpdateCreatures(0, 0);
        if (At(998).state == 43 || At(998).state == 44) Place(998, 6, 41);  // walked instead
    }
    EXPECT_EQ(At(998).state, 0);
    EXPECT_EQ(creatures.CountAnimals(), 0);
    EXPECT_EQ(creatures.CountMonsters(), 998);
}

TEST_F(CreaturesTest, IdleCreaturesHatchIntoTheFirstFreeRecord) {
    struct Case {
        int type;
        int idle;
        int hatched;
    };
    for (const Case& c : {Case{6, 42, 2}, Case{7, 49, 4}}) {
        creatures.ClearAllCreatures();
        Place(5, c.type, c.idle, 300, 400);
        for (int frame = 0; frame < 100000 && At(5).state != 0; ++frame) {
            creatures.UpdateCreatures(0, 0);
            if (At(5).state != c.idle && At(5).state != 0) Place(5, c.type, c.idle, 300, 400);
        }
        EXPECT_EQ(At(0).type, c.hatched);
        EXPECT_EQ(At(0).x, 300);
        EXPECT_EQ(At(0).y, 400);
        EXPECT_EQ(creatures.CountAnimals(), 1);
    }
}

// Idle creatures leave their idle only for the states their type may take.
TEST_F(CreaturesTest, IdleCreaturesChangeOnlyToTheirNextStates) {
    struct Case {
        int type;
        int idle;
        std::vector<int> next;
    };
    const Case kCases[] = {
        {0, 1, {2, 4}}, {1, 5, {6}},    {2, 10, {11, 12}},  {5, 33, {35, 36}},  {8, 61, {57, 60}},
        {9, 65, {68}},  {11, 74, {77}}, {12, 79, {80, 81}}, {13, 82, {84, 85}},
    };
    for (const Case& c : kCases) {
        creatures.ClearAllCreatures();
        Place(0, c.type, c.idle);
        std::vector<int> seen;
        for (int frame = 0; frame < 5000; ++frame) {
            creatures.UpdateCreatures(0, 0);
            const int state = At(0).state;
            if (state == c.idle) continue;
            if (std::find(seen.begin(), seen.end(), state) == seen.end()) seen.push_back(state);
            EXPECT_GE(At(0).direction, 0);
            EXPECT_LE(At(0).direction, 7);
            Place(0, c.type, c.idle);
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, c.next) << c.type;
    }
}

// Timed states: a fixed number of frames with deterministic moves, then the next state.
TEST_F(CreaturesTest, TimedStatesMoveThenEnd) {
    struct Case {
        const char* what;
        int type;
        int state;
        int direction;
        int frames;  // frames until the state ends
        int dx;      // the whole move meanwhile
        int dy;
        int next;
    };
    const Case kCases[] = {
        {"knocked back down", 0, 3, 0, 30, 0, 90, 1},
        {"knocked back left", 8, 59, 1, 30, -90, 0, 57},
        {"knocked back up", 8, 63, 2, 30, 0, -90, 57},
        {"knocked back right", 9, 71, 3, 30, 90, 0, 65},
        {"knocked back, no class", 11, 76, 6, 30, 0, 0, 74},
        {"left walk facing right", 2, 11, 0, 30, 0, 0, 9},
        {"left walk facing down-right", 12, 80, 4, 30, 0, 0, 78},
        {"right walk facing left", 13, 85, 1, 30, 0, 0, 83},
        {"right walk facing up-left", 7, 52, 7, 30, 0, 0, 50},
        {"hurt animal", 4, 30, 0, 50, 0, 0, 25},
        {"approach toward a far target", 9, 68, 0, 30, 90, -90, 66},
    };
    for (const Case& c : kCases) {
        creatures.ClearAllCreatures();
        CreatureRecord& r = Place(0, c.type, c.state);
        r.direction = c.direction;
        Update(c.frames - 1, 5000, 0);
        EXPECT_EQ(r.state, c.state) << c.what;
        Update(1, 5000, 0);
        EXPECT_EQ(r.state, c.next) << c.what;
        EXPECT_EQ(r.counter, 0) << c.what;
        EXPECT_EQ(r.x - 1000, c.dx) << c.what;
        EXPECT_EQ(r.y - 1000, c.dy) << c.what;
    }
}

TEST_F(CreaturesTest, WalksStepByTheFrameDraws) {
    struct Case {
        int type;
        int state;
        int direction;
        int xSign;  // the step of x in units of the first draw
        int ySign;  // the step of y in units of the second draw
    };
    const Case kCases[] = {
        {0, 2, 5, -1, 1}, {0, 2, 6, 1, -1}, {11, 75, 7, -1, -1}, {2, 11, 1, -1, 0},
        {2, 11, 3, 0, 1}, {2, 12, 4, 1, 1}, {2, 12, 2, 0, -1},   {12, 81, 0, 1, 0},
    };
    for (const Case& c : kCases) {
        creatures.ClearAllCreatures();
        CreatureRecord& r = Place(0, c.type, c.state);
        r.direction = c.direction;
        const std::vector<int> steps = NextDraws({5, 5});
        Update(1);
        EXPECT_EQ(r.x, 1000 + c.xSign * steps[0]) << c.state << " " << c.direction;
        EXPECT_EQ(r.y, 1000 + c.ySign * steps[1]) << c.state << " " << c.direction;
        EXPECT_EQ(r.previousX, 1000);
        EXPECT_EQ(r.counter, 1);
    }
}

TEST_F(CreaturesTest, ApproachingCreaturesStepTowardTheTargetOrAwayWhenLevel) {
    CreatureRecord& r = Place(0, 0, 4, 100, 100);
    Update(1, 100, 200);
    EXPECT_EQ(r.x, 97);
    EXPECT_EQ(r.y, 103);
    Update(1, 0, 0);
    EXPECT_EQ(r.x, 94);
    EXPECT_EQ(r.y, 100);
}

TEST_F(CreaturesTest, FollowersKeepCloseToTheStoredTarget) {
    struct Case {
        int dx;  // target minus position
        int dy;
        int facing;
        int moveX;
        int moveY;
        int state;  // type 3: 23 for facings down and left, else 24
    };
    const Case kCases[] = {
        {4, -4, 0, 0, 0, 23},   {-4, 4, 2, 0, 0, 24},  {5, 5, 1, 3, 3, 23},
        {-5, 0, 3, -3, -3, 24}, {0, 40, 0, -3, 3, 23},
    };
    for (const Case& c : kCases) {
        creatures.ClearAllCreatures();
        CreatureRecord& r = Place(0, 3, 24, 500, 500);
        creatures.SetCreatureTarget(500 + c.dx, 500 + c.dy, c.facing);
        Update(1, -9999, -9999);  // the target passed in is not the one followed
        EXPECT_EQ(r.x, 500 + c.moveX) << c.dx << "," << c.dy;
        EXPECT_EQ(r.y, 500 + c.moveY) << c.dx << "," << c.dy;
        EXPECT_EQ(r.state, c.state) << c.facing;
    }
}

TEST_F(CreaturesTest, StatesWithoutBehaviourStayAsTheyAre) {
    for (int state : {6, 7, 8, 62, 64, 70, 86, 500}) {
        creatures.ClearAllCreatures();
        CreatureRecord& r = Place(0, 1, state);
        Update(200, 0, 0);
        EXPECT_EQ(r.state, state);
        EXPECT_EQ(r.x, 1000);
        EXPECT_EQ(r.counter, 0);
    }
}

TEST_F(CreaturesTest, HitsHurtAndKillTheCreaturesUnderThePoint) {
    struct Case {
        const char* what;
        int px;
        int py;
        int damage;
        bool hitMany;
        int result;
        std::vector<int> hitPoints;  // of records 0-2 afterwards; 0 for a killed one
    };
    // Three type-0 creatures (10 hit points) with hit boxes 1000 < x < 1032, 1000 < y < 1032,
    // 1010 < x < 1042 and 1100 < x < 1132.
    const Case kCases[] = {
        {"left edge is outside", 1000, 1010, 1, true, -1, {10, 10, 10}},
        {"bottom edge is outside", 1005, 1032, 1, true, -1, {10, 10, 10}},
        {"one hit, lowest first", 1020, 1010, 1, false, 0, {9, 10, 10}},
        {"hit many", 1020, 1010, 1, true, 0, {9, 9, 10}},
        {"one point left survives", 1020, 1010, 9, false, 0, {1, 10, 10}},
        {"exactly zero kills", 1020, 1010, 10, false, 1, {0, 10, 10}},
        {"many killed", 1020, 1010, 12, true, 2, {0, 0, 10}},
        {"only the second under the point", 1035, 1010, 10, true, 1, {10, 0, 10}},
    };
    for (const Case& c : kCases) {
        creatures.ClearAllCreatures();
        Place(0, 0, 1, 1000, 1000);
        Place(1, 0, 1, 1010, 1000);
        Place(2, 0, 1, 1100, 1000);
        int type = -1;
        EXPECT_EQ(creatures.HitCreaturesAt(c.px, c.py, c.damage, 2, 1, type, c.hitMany), c.result)
            << c.what;
        for (int i = 0; i < 3; ++i) {
            const int expected = c.hitPoints[static_cast<std::size_t>(i)];
            EXPECT_EQ(At(i).hitPoints, expected) << c.what << " record " << i;
            // Hurt ones are knocked back in the hitter's facing with a fresh counter.
            if (expected != 10 && expected != 0) {
                EXPECT_EQ(At(i).state, 3) << c.what;
                EXPECT_EQ(At(i).direction, 2) << c.what;
            }
        }
        EXPECT_EQ(type, c.result == -1 ? -1 : 0) << c.what;
    }
}

TEST_F(CreaturesTest, HitsPutEachTypeInItsHurtState) {
    struct Case {
        int type;
        int first;
        int second;
    };
    const Case kCases[] = {{0, 3, 3},   {1, 7, 7},    {2, 13, 14},  {6, 45, 46}, {8, 59, 63},
                           {9, 67, 71}, {11, 76, 76}, {12, 78, 79}, {13, 82, 83}};
    for (const Case& c : kCases) {
        creatures.ClearAllCreatures();
        CreatureRecord& r = Place(0, c.type, 81);
        r.counter = 12;
        const int expected = c.first == c.second || NextDraws({1})[0] != 0 ? c.first : c.second;
        int type = -1;
        EXPECT_EQ(
            creatures.HitCreaturesAt(1010, 1010, 1, 3, 219 * IsMonsterType(c.type), type, false),
            0);
        EXPECT_EQ(r.state, expected) << c.type;
        EXPECT_EQ(r.counter, 0);
        EXPECT_EQ(r.hitPoints, 9 + c.type);
        EXPECT_EQ(type, c.type);
    }
}

TEST_F(CreaturesTest, SpecialToolsActBeforeDamage) {
    int type = -1;
    // Tool 219 makes an animal follow.
    Place(0, 5, 34);
    EXPECT_EQ(creatures.HitCreaturesAt(1010, 1010, 50, 0, 219, type, true), kHitFollowTool);
    EXPECT_EQ(At(0).state, 39);
    EXPECT_EQ(At(0).hitPoints, 15);

    // Tool 236 on a type 3 changes nothing.
    Place(0, 3, 17);
    EXPECT_EQ(creatures.HitCreaturesAt(1010, 1010, 50, 0, 236, type, true), kHitCowTool);
    EXPECT_EQ(At(0).state, 17);
    EXPECT_EQ(At(0).hitPoints, 13);

    // Tool 104 on a type 4: a type 7 in the first free record at its place, the type 4 gone.
    creatures.ClearAllCreatures();
    Place(0, 0, 1, 0, 0);
    Place(1, 4, 25, 1000, 1000);
    const int state = NextDraws({1})[0] != 0 ? 49 : 50;
    EXPECT_EQ(creatures.HitCreaturesAt(1010, 1010, 50, 0, 104, type, true), kHitShearTool);
    EXPECT_EQ(At(1).state, 0);
    EXPECT_EQ(At(2).type, 7);
    EXPECT_EQ(At(2).state, state);
    EXPECT_EQ(At(2).x, 1000);
    EXPECT_EQ(At(2).hitPoints, 17);
    EXPECT_EQ(type, -1);

    // The same tools on other types hit as any other.
    Place(3, 1, 5, 2000, 2000);
    EXPECT_EQ(creatures.HitCreaturesAt(2010, 2010, 11, 0, 104, type, false), 1);
    EXPECT_EQ(type, 1);
}

TEST_F(CreaturesTest, CountsAndClearsSortMonstersFromAnimals) {
    const int kTypes[] = {0, 1, 2, 7, 8, 9, 11, 12, 13, 3};
    for (int i = 0; i < 10; ++i)
        Place(i, kTypes[i], 81);
    EXPECT_EQ(creatures.CountMonsters(), 5);
    EXPECT_EQ(creatures.CountAnimals(), 3);
    creatures.ClearMonsters();
    EXPECT_EQ(creatures.CountMonsters(), 0);
    EXPECT_EQ(creatures.CountAnimals(), 3);
    EXPECT_EQ(At(7).type, 12);
    EXPECT_NE(At(8).state, 0);
    EXPECT_EQ(creatures.CreatureHitBoxX(2, true), 1004);
    EXPECT_EQ(creatures.CreatureHitBoxY(2, true), 1008);
    EXPECT_EQ(creatures.CreatureHitBoxY(2, false), 1000);
    creatures.ClearAllCreatures();
    EXPECT_EQ(creatures.CountAnimals(), 0);
}

// Clearing all records, alone or as part of a load, leaves each of the 999 exactly as a new
// one: those that spawning and the state machine filled, and one written directly far past
// them. Records written directly take part in every pass over the records.
TEST_F(CreaturesTest, ClearingLeavesEveryRecordAsNew) {
    auto allAsNew = [this] {
        const std::vector<CreatureRecord>& records = std::as_const(creatures).Records();
        return records.size() == 999u && std::ranges::all_of(records, [](const CreatureRecord& c) {
                   return c == CreatureRecord{};
               });
    };
    struct Case {
        const char* what;
        bool written;  // a record far past the spawned ones written through Records
        bool load;     // cleared by a load rather than by ClearAllCreatures
    };
    const Case kCases[] = {
        {"spawned, cleared", false, false},
        {"spawned, loaded", false, true},
        {"written, cleared", true, false},
        {"written, loaded", true, true},
    };
    for (const Case& c : kCases) {
        creatures.ClearAllCreatures();
        for (int i = 0; i < 40; ++i)
            creatures.SpawnCreature(i % kCreatureTypeCount, 100 * i, 50 * i);
        Update(40, 700, 700);
        int type = 0;
        creatures.HitCreaturesAt(105, 55, 3, 2, 0, type, true);
        if (c.written) {
            const int monsters = creatures.CountMonsters();
            Place(900, 8, 57, 3000, 3000).pen = 77;
            EXPECT_EQ(creatures.CountMonsters(), monsters + 1) << c.what;
            Update(1);
            EXPECT_EQ(At(900).previousX, 3000) << c.what;
        }
        ASSERT_FALSE(allAsNew()) << c.what;
        if (c.load) {
            EXPECT_FALSE(Load(AnimationList(kCreatureStateCount), TypeTable(kCreatureTypeCount)))
                << c.what;
        } else {
            creatures.ClearAllCreatures();
        }
        EXPECT_TRUE(allAsNew()) << c.what;
    }
}

TEST_F(CreaturesTest, WallsHoldCreaturesAtTheirPreviousPlace) {
    // A wall from x = 2000 on; body boxes span x + 4 .. x + 28 and y + 8 .. y + 24.
    int queries = 0;
    auto passable = [&queries](int x, int) {
        ++queries;
        return x < 2000;
    };
    CreatureRecord& into = Place(0, 0, 2, 1975, 500);
    into.previousX = 1960;
    CreatureRecord& clear = Place(1, 0, 2, 1960, 500);
    clear.previousX = 1950;
    clear.previousY = 490;
    CreatureRecord& still = Place(2, 0, 2, 1990, 500);
    creatures.KeepCreaturesOutOfWalls(passable);
    EXPECT_EQ(into.x, 1960);
    EXPECT_EQ(into.previousX, 1960);
    EXPECT_EQ(clear.x, 1960);
    EXPECT_EQ(clear.previousX, 1960);
    EXPECT_EQ(clear.previousY, 500);
    EXPECT_EQ(still.x, 1990);  // it did not move: its box is not looked at
    EXPECT_LE(queries, 8);

    // Over whole frames a wanderer heading into the wall never gets its body into it.
    creatures.ClearAllCreatures();
    CreatureRecord& walker = Place(0, 0, 2, 1900, 500);
    walker.direction = 0;
    for (int frame = 0; frame < 29; ++frame) {
        creatures.UpdateCreatures(0, 0);
        creatures.KeepCreaturesOutOfWalls(passable);
        EXPECT_LT(walker.x + 28, 2000);
    }
    EXPECT_GE(walker.x, 1960);  // it did reach the wall
}

}  // namespace
