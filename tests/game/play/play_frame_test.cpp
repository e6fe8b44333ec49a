// The play scene's own frame steps on a state block whose world is ground 1 everywhere and
// empty: walking (directions, speed, walls, jumping, kept facing), the idle kinds, the
// jump, the cursor point, the hearts and the compass.
#include "game/play/play_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "tests/support/engine_fixture.h"

namespace {

// The player stands in cell (row 1500, column 1500); his feet box spans x 48012..48028
// and y 48000..48016, so a walk of 2 stays in his cell on every side but up, and a run
// of 4 to the right reaches column 1501.
constexpr int kPlayerX = 48020;
// Cells are 32 units on a side (1500 * 32 = 48000), so a walk of 2 upward takes the feet box's top
// edge to 47998, which lies in row 1499.
constexpr int kPlayerY = 48000;
// Cells are numbered row by row, 3000 to a row, so kEast is the next index along the row and
// kNorth lies one whole row, 3000 indices, back.
constexpr CellIndex kHere = 1500 * 3000 + 1500;
constexpr CellIndex kEast = kHere + 1;
constexpr CellIndex kNorth = kHere - 3000;

// The layers live in world_ between tests and are swapped into each fresh PlayState; swapping
// vectors only exchanges their buffers, so no cells are copied.
class PlayFrameTest : public EngineFixture {
protected:
    // One world for the whole suite (making 2 x 9,000,000 cells for each test is slow);
    // each test lends it to its state block and puts back the cells it changes.
    static void SetUpTestSuite() {
        world_ = new WorldMap;
        world_->AllocateLayers();
        // Ground 1 everywhere is the open world every case assumes; tests that need a wall write
        // it into kEast or kNorth only.
        std::fill(world_->terrain.begin(), world_->terrain.end(), 1);
    }
    static void TearDownTestSuite() {
        delete world_;
        world_ = nullptr;
    }

    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
        // A fixed seed makes any random choice in the frame steps repeat from run to run.
        SeedRandom(11);
        state = std::make_unique<PlayState>();
        state->world.terrain.swap(world_->terrain);
        state->world.objects.swap(world_->objects);
        PlaceAt(kPlayerX, kPlayerY);
    }
    void TearDown() override {
        // Only kEast and kNorth are ever changed, so restoring those two leaves the shared world
        // as SetUpTestSuite made it. This must happen before the swap back, while Object and
        // Terrain still reach the shared layers through state.
        for (CellIndex cell : {kEast, kNorth}) {
            Object(cell) = 0;
            Terrain(cell) = 1;
        }
        state->world.terrain.swap(world_->terrain);
        state->world.objects.swap(world_->objects);
        state.reset();
        EngineFixture::TearDown();
    }

    // The camera is pinned to the player, and RenewPlayerBoxes follows the move so that the boxes
    // the walk checks match the new position.
    void PlaceAt(int x, int y) {
        state->playerX = state->cameraX = x;
        state->playerY = state->cameraY = y;
        RenewPlayerBoxes(*state);
    }
    std::int32_t& Object(CellIndex cell) {
        return state->world.objects[static_cast<std::size_t>(cell)];
    }
    std::int32_t& Terrain(CellIndex cell) {
        return state->world.terrain[static_cast<std::size_t>(cell)];
    }
    bool HasEffect(int id) const {
        return std::any_of(state->effects.records.begin(), state->effects.records.end(),
                           [&](const EffectRecord& r) { return r.id == id; });
    }

    std::unique_ptr<PlayState> state;
    static WorldMap* world_;
};
WorldMap* PlayFrameTest::world_ = nullptr;

// The arguments run down, right, left, up, not the usual up-first order.
PlayerInput Directions(bool down, bool right, bool left, bool up) {
    PlayerInput in;
    in.down = down;
    in.right = right;
    in.left = left;
    in.up = up;
    return in;
}

TEST_F(PlayFrameTest, WalkingMovesByDirectionAndCountsEveryStepTaken) {
    struct Case {
        const char* what;
        PlayerInput in;
        bool run;
        bool jumping;
        int startKind;
        CellIndex wall;  // -1: none
        int wallObject;
        int wallTerrain;
        int dx;
        int dy;
        int kind;
        int distance;
    };
    // Sets keepFacing on a copy, so the walk keeps the kind's facing whatever direction moves the
    // player.
    auto keep = [](PlayerInput in) {
        in.keepFacing = true;
        return in;
    };
    // distance counts the steps asked for, not those made: in the blocked-up case, up 2 and down 2
    // give 4 although only the down step moved. Walk kinds are 5 down, 6 left, 4 right, 7 up; run
    // kinds are 19, 20, 21, 22 in the same order.
    const Case cases[] = {
        {"down and right walk diagonally, the later direction's kind shows",
         Directions(true, true, false, false), false, false, 0, -1, 0, 1, 2, 2, 4, 4},
        {"a run into a wall stays but counts and shows the run",
         Directions(false, true, false, false), true, false, 0, kEast, 5, 1, 0, 0, 21, 4},
        {"a walk of 2 beside the same wall does not reach it",
         Directions(false, true, false, false), false, false, 0, kEast, 5, 1, 2, 0, 4, 2},
        {"up is blocked while down moves in the same frame", Directions(true, false, false, true),
         false, false, 0, kNorth, 5, 1, 0, 2, 7, 4},
        {"a fence stops a walk", Directions(false, false, false, true), false, false, 0, kNorth,
         150, 1, 0, 0, 7, 2},
        {"a fence is crossed in a jump", Directions(false, false, false, true), false, true, 15,
         kNorth, 150, 1, 0, -2, 18, 2},
        {"ground 0 is never entered", Directions(false, false, false, true), false, false, 0,
         kNorth, 0, 0, 0, 0, 7, 2},
        {"kept facing up walks down with the up walk", keep(Directions(true, false, false, false)),
         false, false, 3, -1, 0, 1, 0, 2, 7, 2},
        {"running left", Directions(false, false, true, false), true, false, 0, -1, 0, 1, -4, 0, 20,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one state block, so each one puts the player back and clears both
        // neighbour cells before it sets its own wall.
        PlaceAt(kPlayerX, kPlayerY);
        for (CellIndex cell : {kEast, kNorth}) {
            Object(cell) = 0;
            Terrain(cell) = 1;
        }
        if (c.wall >= 0) {
            Object(c.wall) = c.wallObject;
            Terrain(c.wall) = c.wallTerrain;
        }
        state->kind = c.startKind;
        state->jumping = c.jumping;
        state->save.progress.distanceWalked = 0;
        // UpdateRunning turns the run flag into the step length WalkPlayer takes: 4 running, 2
        // walking in these cases.
        const int speed = UpdateRunning(*state, c.run);
        WalkPlayer(*state, c.in, speed);
        EXPECT_EQ(state->playerX, kPlayerX + c.dx);
        EXPECT_EQ(state->playerY, kPlayerY + c.dy);
        EXPECT_EQ(state->cameraX, state->playerX);
        EXPECT_EQ(state->cameraY, state->playerY);
        EXPECT_EQ(state->kind, c.kind);
        EXPECT_EQ(state->save.progress.distanceWalked, c.distance);
    }
}

// The second run replaces the first run's dust instead of adding to it: only id 1 exists after
// running down, and only id 3 after running right.
TEST_F(PlayFrameTest, RunningLeavesOneDustEffectOfItsDirection) {
    UpdateRunning(*state, true);
    WalkPlayer(*state, Directions(true, false, false, false), 4);
    EXPECT_TRUE(HasEffect(1));
    WalkPlayer(*state, Directions(false, true, false, false), 4);
    EXPECT_FALSE(HasEffect(1));
    EXPECT_TRUE(HasEffect(3));
}

TEST_F(PlayFrameTest, StandingStillTakesTheIdleKindOfTheLastWalkOrRun) {
    // Each walk or run kind settles to the idle kind of its facing (0 down, 1 left, 2 right, 3
    // up). Other kinds, such as 11, 15 and 30, stay as they are.
    const int cases[][2] = {{4, 2}, {21, 2}, {5, 0},   {19, 0},  {6, 1},  {20, 1},
                            {7, 3}, {22, 3}, {11, 11}, {15, 15}, {30, 30}};
    for (const auto& c : cases) {
        state->kind = c[0];
        SettleWalking(*state, PlayerInput{});
        EXPECT_EQ(state->kind, c[1]) << c[0];
    }
}

TEST_F(PlayFrameTest, JumpTakesTheJumpKindOfTheFacingUnlessDead) {
    struct Case {
        int kind;
        bool dead;
        int expected;
        bool jumping;
    };
    // Jump kinds are 15 to 18 for facings 0 to 3. Kinds 11 and 31 take no jump, and a dead player
    // never jumps.
    const Case cases[] = {{0, false, 15, true},   {5, false, 15, true},   {19, false, 15, true},
                          {1, false, 16, true},   {20, false, 16, true},  {2, false, 17, true},
                          {4, false, 17, true},   {3, false, 18, true},   {22, false, 18, true},
                          {11, false, 11, false}, {31, false, 31, false}, {0, true, 0, false}};
    for (const Case& c : cases) {
        state->kind = c.kind;
        state->dead = c.dead;
        state->jumping = 0;
        Jump(*state);
        EXPECT_EQ(state->kind, c.expected) << c.kind;
        EXPECT_EQ(state->jumping != 0, c.jumping) << c.kind;
    }
}

// Kind 12 falls back to 1, the mining progress is cleared, and the cursor frame returns to 0. Kind
// 31 keeps both its kind and its frame.
TEST_F(PlayFrameTest, LettingGoOfMiningEndsTheSwingAndPullsTheFloatIn) {
    Sprite& cursor = state->sprites[kSpriteCursor];
    cursor.frame = {21, 31, 0, kBoundClamp};
    state->kind = 12;
    state->miningProgress = 400;
    StopMining(*state);
    EXPECT_EQ(state->kind, 1);
    EXPECT_EQ(state->miningProgress, 0);
    EXPECT_EQ(cursor.frame.value, 0);
    // While the line is out the float stays.
    cursor.frame.value = 21;
    state->kind = 31;
    StopMining(*state);
    EXPECT_EQ(state->kind, 31);
    EXPECT_EQ(cursor.frame.value, 21);
}

TEST_F(PlayFrameTest, TheFloatBobsAndShakesAfterABite) {
    Sprite& cursor = state->sprites[kSpriteCursor];
    cursor.frame = {0, 31, 0, kBoundClamp};
    state->kind = 30;
    // With kind 30 (a bite), frame 22 drops to 20, and frames 23, 24 and 25 cycle among
    // themselves.
    const int cases[][2] = {{22, 20}, {23, 24}, {24, 25}, {25, 23}};
    for (const auto& c : cases) {
        cursor.frame.value = c[0];
        BobFloat(*state);
        EXPECT_EQ(cursor.frame.value, c[1]) << c[0];
    }
    state->kind = 0;  // no line out: nothing moves
    cursor.frame.value = 22;
    BobFloat(*state);
    EXPECT_EQ(cursor.frame.value, 22);
}

TEST_F(PlayFrameTest, CursorLiesInFrontOfTheKindsFacing) {
    struct Case {
        int kind;
        int dx;
        int dy;
    };
    // Facing left puts the point at (-40, 12), right at (32, 12), up at (-5, -30) and down at (-5,
    // 48). Kinds 23, 24, 25, 34, 37 and 38 put it on the player himself.
    const Case cases[] = {
        {1, -40, 12}, {20, -40, 12}, {2, 32, 12},   {13, 32, 12}, {3, -5, -30}, {29, -5, -30},
        {0, -5, 48},  {8, -5, 48},   {23, 0, 0},    {24, 0, 0},   {25, 0, 0},   {34, 0, 0},
        {37, 0, 0},   {38, 0, 0},    {33, -5, -30}, {30, -5, 48},
    };
    for (const Case& c : cases) {
        state->kind = c.kind;
        PlaceCursor(*state);
        EXPECT_EQ(state->cursorX.value, kPlayerX + c.dx) << c.kind;
        EXPECT_EQ(state->cursorY.value, kPlayerY + c.dy) << c.kind;
    }
    // Near the world's corner the point stops at 0.
    PlaceAt(10, 4);
    state->kind = 1;
    PlaceCursor(*state);
    EXPECT_EQ(state->cursorX.value, 0);
    EXPECT_EQ(state->cursorY.value, 16);
    state->kind = 3;
    PlaceCursor(*state);
    EXPECT_EQ(state->cursorX.value, 5);
    EXPECT_EQ(state->cursorY.value, 0);
}

TEST(PlayHearts, TenHeartsOfTenHitPointsEach) {
    using Frames = std::array<int, 10>;
    const int F = kHeartFull, P = kHeartPart, E = kHeartEmpty;
    // 15 hit points fill the first heart, and the remaining 5 show a part heart. 99 gives nine
    // full hearts and a part, since a heart holding 1 to 9 hit points shows part.
    EXPECT_EQ(HeartFrames(15), (Frames{F, P, E, E, E, E, E, E, E, E}));
    EXPECT_EQ(HeartFrames(10), (Frames{F, E, E, E, E, E, E, E, E, E}));
    EXPECT_EQ(HeartFrames(100), (Frames{F, F, F, F, F, F, F, F, F, F}));
    EXPECT_EQ(HeartFrames(0), (Frames{E, E, E, E, E, E, E, E, E, E}));
    EXPECT_EQ(HeartFrames(99), (Frames{F, F, F, F, F, F, F, F, F, P}));
}

TEST(PlayCompass, TheNearestDoorIsTheNearestCellIndex) {
    const CellIndex player = 1500 * 3000 + 1500;
    WorldInfo info{};
    // The other doors are set far from the player so that only the doors placed below compete.
    info.fill(8'999'999);
    info[0] = player - 3000;  // one row straight above: 3000 apart
    info[1] = player + 2000;  // 2000 columns away in the player's row
    // Door 0 lies one cell away on the map, but its index differs by 3000, while door 1 differs by
    // 2000, so door 1 wins.
    EXPECT_EQ(NearestWarpDoor(info, player), 1);
    // A tie keeps the lower door.
    info[4] = player - 7;
    info[6] = player + 7;
    EXPECT_EQ(NearestWarpDoor(info, player), 4);
}

TEST(PlayCompass, FramePointsByColumnAndRowDifference) {
    // Frames 0 to 7 are the eight directions and 8 means none. A difference of 4 or less counts as
    // none on its axis, so (6, 4) acts like (10, 0). Any difference of exactly 5 gives 8, as (10,
    // 5) does.
    const int cases[][3] = {
        {10, 10, 7},   {10, -10, 5}, {10, 0, 6}, {6, 4, 6},   {-10, 10, 1},
        {-10, -10, 3}, {-10, 0, 2},  {0, 10, 0}, {4, 6, 0},   {0, -10, 4},
        {0, 0, 8},     {10, 5, 8},   {5, 0, 8},  {-5, 10, 8}, {0, 5, 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompassFrame(c[0], c[1]), c[2]) << c[0] << "," << c[1];
}

TEST(PlayKinds, KeptFacingWalksTheKindsFacing) {
    // Any kind maps to the walk kind of its facing: idle 0 to 3, walks, runs and kinds such as 9
    // and 14 alike.
    const int cases[][2] = {{0, 5}, {1, 6}, {2, 4}, {3, 7}, {9, 6}, {14, 7}, {21, 4}, {24, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(RemapFacing(c[0]), c[1]) << c[0];
}

}  // namespace
