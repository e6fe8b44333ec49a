// Whole frames of the play scene on the headless host, with the data set's pictures, item
// table and creatures: each frame polls a pad the test holds and updates, as the scene loop
// does, then places the cursor as the drawing would (the cases that wait for an animation
// draw the whole frame). The world is made by hand (ground 1 everywhere) and started without
// a save, so each case sets up only what it drives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/system.h"
#include "engine/core/system_state.h"
#include "engine/engine.h"
#include "engine/input/input_state.h"
#include "game/framework/startup_settings.h"
#include "game/play/creature_spawning.h"
#include "game/play/play_scene.h"
#include "game/play/world_start.h"
#include "platform/d3d9/d3d9.h"
#include "platform/host/headless.h"
#include "platform/win32/module.h"
#include "platform/win32/window.h"
#include "tests/support/fake_pad.h"

namespace {

constexpr std::uint64_t kFrameNanoseconds = 16'666'667;
// The data directory's line of the world music's list.
constexpr int kMusicListLine = 4;

// Pad bits of the default action masks and the directions.
constexpr unsigned kJump = 32;     // action 0
constexpr unsigned kDecide = 16;   // action 1
constexpr unsigned kMenu = 256;    // action 3
constexpr unsigned kUse = 512;     // action 7
constexpr unsigned kPause = 8192;  // action 9
constexpr unsigned kDown = 1;
constexpr unsigned kRight = 4;

// The player stands in cell (row 1500, column 1500), facing down: the cursor point is
// (x - 5, y + 48), in the cell below.
constexpr int kPlayerX = 48020;
constexpr int kPlayerY = 48000;
constexpr CellIndex kHere = 1500 * 3000 + 1500;
constexpr CellIndex kBelow = kHere + 3000;

constexpr int kLever = 53;
constexpr int kLeverOn = 54;
constexpr int kPen = 96;
constexpr int kReturnDoor = 502;
constexpr int kAlwaysEdible = 222;

// The play scene with its pad read from the test and its fade in view.
class DrivenPlayScene : public PlayScene {
public:
    DrivenPlayScene() { UseTestPad(); }
    // A fresh input manager on the test's pad: no button was down in the frame before.
    void UseTestPad() { input_ = InputManager(ReadTestPad); }
    const FontFader& Fade() const { return fader_; }
    void StopFade() { fader_.ResetFade(); }
};

// The local clock `seconds` ago, as the clock samples it.
DateRecord SecondsAgo(int seconds) {
    const std::time_t then = std::time(nullptr) - seconds;
    std::tm local{};
    localtime_r(&then, &local);
    return DateRecord{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour,        local.tm_min,     local.tm_sec};
}

// Replaces line `line` (from 0) of the data directory in the current folder.
void ReplaceDirectoryLine(int line, const std::string& text) {
    std::ifstream in("Data/address.txt", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    in.close();
    ASSERT_LT(line, static_cast<int>(lines.size()));
    std::string& replaced = lines[static_cast<std::size_t>(line)];
    replaced = text + (replaced.ends_with('\r') ? "\r" : "");
    std::ofstream out("Data/address.txt", std::ios::binary);
    for (const std::string& l : lines)
        out << l << "\n";
}

// Loading the data set's pictures and sounds is what costs most: one scene serves the suite,
// made in a folder of its own on a headless host, and each case starts it afresh.
class PlaySceneFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/brask_frames_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        char current[4096];
        ASSERT_EQ(getcwd(current, sizeof current), current);
        previousDirectory_ = current;
        ASSERT_EQ(chdir(folder_.c_str()), 0);
        host_ = new host::HeadlessHost;
        previousHost_ = host::Install(std::unique_ptr<host::Host>(host_)).release();
        gSystemState = SystemState{};
        ResetStandInModules();
        gInputState = InputSystemState{};
        gSystemState.settings.windowMode = 1;
        gSystemState.run.window.active = 1;  // no window here: never wait for activation
        D3D9StandIn().failCreateDevice = true;
        ResetWindowManager();
        // The data set's folders and data directory; the saves go to the suite's own folder.
        const std::filesystem::path data = BRASK_DATASET_DIR "/Data";
        std::filesystem::create_directory(folder_ + "/Data");
        for (const auto& entry : std::filesystem::directory_iterator(data)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_directory())
                std::filesystem::create_directory_symlink(entry.path(), folder_ + "/Data/" + name);
            else
                std::filesystem::copy_file(entry.path(), folder_ + "/Data/" + name);
        }
        // The world music is decoded whole by each of the scene's three sound sets, which
        // costs more than all the rest; no case here listens to it.
        std::ofstream(folder_ + "/Data/no_music.txt", std::ios::binary) << "i,0\r\n";
        ReplaceDirectoryLine(kMusicListLine, "s,Data/no_music.txt");
        std::filesystem::create_directory(folder_ + "/Save");
        ASSERT_TRUE(ApplyStartupSettings());
        scene_ = new DrivenPlayScene;
        ASSERT_TRUE(scene_->AssetsLoaded());
        PlayState& s = scene_->State();
        s.world.AllocateLayers();
        std::fill(s.world.terrain.begin(), s.world.terrain.end(), 1);
    }
    static void TearDownTestSuite() {
        delete scene_;
        scene_ = nullptr;
        EndEngine();
        ResetWindowManager();
        ResetD3D9StandIn();
        host::Install(std::unique_ptr<host::Host>(previousHost_));
        previousHost_ = nullptr;
        host_ = nullptr;
        EXPECT_EQ(chdir(previousDirectory_.c_str()), 0);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    void SetUp() override {
        ASSERT_NE(scene_, nullptr);
        gTestPadBits = 0;
        SeedRandom(21);
        StartWorldByHand();
    }
    void TearDown() override {
        PlayState& s = State();
        for (CellIndex cell : changed_) {
            s.world.terrain[static_cast<std::size_t>(cell)] = 1;
            s.world.objects[static_cast<std::size_t>(cell)] = 0;
        }
        gTestPadBits = 0;
        std::error_code ignored;
        std::filesystem::remove_all(folder_ + "/Save", ignored);
        std::filesystem::create_directory(folder_ + "/Save");
    }

    // What a visit's start leaves: the player at kPlayerX, kPlayerY in the overworld by day
    // with full health and nothing in hand, no creature, drop, window or pen, the clock
    // sampled now and the day's events done; the parameters, the fade and the pad at rest.
    void StartWorldByHand() {
        PlayState& s = State();
        scene_->Parameters() = SceneParameters{};
        scene_->StopFade();
        scene_->UseTestPad();
        s.worldStarted = 1;
        s.creatures.ClearAllCreatures();
        s.creatures.TakePenCountChanges();
        s.drops.ClearDrops();
        s.effects = EffectList{};
        InventoryData& inventory = s.inventory;
        inventory.ResetInventoryData();
        inventory.creatureGroups.InitCreatureGroupTable();
        inventory.shops.restocked = 1;
        inventory.money = {0, 99'999'999, 0, kBoundClamp};
        inventory.helpFlag = 0;
        s.save.progress = SaveProgress{};
        s.save.progress.dayCount = 1;
        s.playerX = s.cameraX = s.spawnX = kPlayerX;
        s.playerY = s.cameraY = s.spawnY = kPlayerY;
        s.kind = 0;
        s.hp = {100, 100, 0, kBoundClamp};
        s.running = s.jumping = s.hurt = s.dead = s.endingEvent = 0;
        s.hurtTimer = 0;
        s.endingCountdown = 0;
        s.refusedDoor = -1;
        s.miningProgress = 0;
        for (AnimatedSprite& animation : s.playerAnimations)
            animation.TakeFinished();
        WorldClock& clock = s.world.clock;
        clock.timeOfDay = 300;
        clock.dayFlag = 1;
        clock.morningEventDone = 1;
        GetLocalDateTime(&clock.sample);
        PlaceCursor(s);
    }

    static PlayState& State() { return scene_->State(); }
    static SceneParameters& Params() { return scene_->Parameters(); }

    // One frame with `pad` held: poll and update; then the part of the drawing that the next
    // update reads, the cursor point. Drawing the whole world costs much more under the
    // sanitizers; the cases that wait for an animation draw.
    SceneId Frame(unsigned pad) {
        gTestPadBits = pad;
        host_->Advance(kFrameNanoseconds);
        EXPECT_FALSE(scene_->PollInput());
        const SceneId next = scene_->Update(kScenePlay);
        PlaceCursor(State());
        return next;
    }
    void Frames(unsigned pad, int count) {
        for (int n = 0; n < count; ++n)
            Frame(pad);
    }
    // A whole frame as the scene loop runs it, drawing included (animations advance there).
    void DrawnFrame(unsigned pad) {
        if (Frame(pad) == kScenePlay) scene_->Draw();
    }

    void SetCell(CellIndex cell, int terrain, int object) {
        State().world.terrain[static_cast<std::size_t>(cell)] = terrain;
        State().world.objects[static_cast<std::size_t>(cell)] = object;
        changed_.push_back(cell);
    }
    int Object(CellIndex cell) { return State().world.objects[static_cast<std::size_t>(cell)]; }
    void HoldInHotbar(int item, int count) {
        InventoryData& inventory = State().inventory;
        const int slot = inventory.hotbarSelection.value;
        inventory.inventoryIds[slot] = item;
        inventory.inventoryCounts[slot] = count;
    }
    int HotbarCount() {
        InventoryData& inventory = State().inventory;
        return inventory.inventoryCounts[inventory.hotbarSelection.value];
    }
    // A creature of `type` whose body box is centred on (x, y); its index.
    int PlaceCreature(int type, int x, int y) {
        CreatureManager& creatures = State().creatures;
        const int index = creatures.SpawnCreature(type, x, y);
        EXPECT_GE(index, 0);
        if (index < 0) return index;
        CreatureRecord& c = creatures.Records()[static_cast<std::size_t>(index)];
        const int width = creatures.TypeValue(type, kBodyBoxWidth);
        const int height = creatures.TypeValue(type, kBodyBoxHeight);
        c.x += x - (creatures.CreatureHitBoxX(index, true) + width / 2);
        c.y += y - (creatures.CreatureHitBoxY(index, true) + height / 2);
        c.previousX = c.x;
        c.previousY = c.y;
        return index;
    }

    std::vector<CellIndex> changed_;
    static inline DrivenPlayScene* scene_ = nullptr;
    static inline host::HeadlessHost* host_ = nullptr;
    static inline host::Host* previousHost_ = nullptr;
    static inline std::string folder_;
    static inline std::string previousDirectory_;
};

TEST_F(PlaySceneFrameTest, AHeldUseRepeatsAndAPressedOneActsOnce) {
    // The selected item is used in every frame the action is held.
    HoldInHotbar(kAlwaysEdible, 10);
    Frames(kUse, 3);
    EXPECT_EQ(HotbarCount(), 7);
    Frames(0, 1);
    HoldInHotbar(0, 0);

    // The object under the cursor acts once per press, however long the press is held.
    SetCell(kBelow, 1, kLever);
    State().kind = 0;
    PlaceCursor(State());
    Frames(kUse, 4);
    EXPECT_EQ(Object(kBelow), kLeverOn);
    Frames(0, 1);
    Frames(kUse, 1);
    EXPECT_EQ(Object(kBelow), kLever);
}

TEST_F(PlaySceneFrameTest, AnOpenWindowFreezesDoorsDamageAndMovement) {
    struct Case {
        const char* name;
        int window;
        bool frozen;
    };
    const Case cases[] = {{"no window", kWindowNone, false},
                          {"hand crafting", kWindowHandCrafting, true},
                          {"storage", kWindowStorage, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayState& s = State();
        // Walking right.
        s.inventory.windowKind = c.window;
        s.playerX = s.cameraX = kPlayerX;
        Frame(kRight);
        EXPECT_EQ(s.playerX, c.frozen ? kPlayerX : kPlayerX + 2);

        // A monster on the player.
        s.inventory.windowKind = c.window;
        s.playerX = s.cameraX = kPlayerX;
        s.hp.SetBoundedValue(100);
        s.hurt = 0;
        // Its box (28 x 16) reaches over the top edge of the player's ((x - 8, y + 16) to
        // (x + 8, y + 32)).
        const int monster = PlaceCreature(0, kPlayerX, kPlayerY + 20);
        Frame(0);
        EXPECT_EQ(s.hp.value < 100, !c.frozen);
        s.creatures.ClearCreature(monster);

        // A return door under the player in sub-map 1.
        s.inventory.windowKind = c.window;
        Params().ints[kParamSubMap] = 1;
        SetCell(kHere, 1, kReturnDoor);
        Frame(0);
        EXPECT_EQ(Params().ints[kParamReturnMode], c.frozen ? 0 : kReturnThroughDoor);
        EXPECT_EQ(scene_->Fade().State(), c.frozen ? FadeState::kIdle : FadeState::kFading);
        SetCell(kHere, 1, 0);
        Params() = SceneParameters{};
        s.refusedDoor = -1;
        scene_->StopFade();
    }
}

TEST_F(PlaySceneFrameTest, AnimalsWalkedIntoAPenAreStoredOnce) {
    // The pen lies two cells below the cursor; the player walks down until the cursor
    // reaches it, followed by an animal.
    const CellIndex pen = kBelow + 2 * 3000;
    SetCell(pen, 1, kPen);
    CreatureGroupTable& groups = State().inventory.creatureGroups;
    const int group = groups.CreatureGroupAlloc(pen);
    const int animal = PlaceCreature(2, kPlayerX - 60, kPlayerY);
    CreatureRecord& follower = State().creatures.Records()[static_cast<std::size_t>(animal)];
    follower.state = 15;
    int frames = 0;
    while ((follower.state == 15 || follower.state == 16) && frames < 40) {
        Frame(kDown);
        ++frames;
    }
    EXPECT_EQ(follower.state, 9);
    EXPECT_EQ(groups.counts[group * kCreatureGroupKinds + 0], 1);
    EXPECT_GT(frames, 1) << "stored only once the cursor reached the pen";
    // Led home again it stays one; killed, it leaves the pen.
    follower.state = 16;
    Frames(0, 2);
    EXPECT_EQ(groups.counts[group * kCreatureGroupKinds + 0], 1);
    State().creatures.KillCreature(animal);
    Frame(0);
    EXPECT_EQ(groups.counts[group * kCreatureGroupKinds + 0], 0);
}

TEST_F(PlaySceneFrameTest, TheEndingsCountdownSendsThePlayerHomeOnTheRightFrame) {
    PlayState& s = State();
    Params().ints[kParamSubMap] = kEndingSubMap;
    s.endingEvent = 1;
    s.endingCountdown = 2;
    // Each frame brings one of the ending's creatures and counts down: 1, 0, then below 0.
    Frame(0);
    EXPECT_EQ(s.endingCountdown, 1);
    Frame(0);
    EXPECT_EQ(s.endingCountdown, 0);
    EXPECT_EQ(scene_->Fade().State(), FadeState::kIdle);
    EXPECT_EQ(Frame(0), kScenePlay);
    EXPECT_EQ(scene_->Fade().State(), FadeState::kFading);
    EXPECT_EQ(scene_->Fade().Target(), kScenePlayAgain);
    EXPECT_EQ(Params().ints[kParamReturnMode], kReturnAfterDeath);
    EXPECT_EQ(s.endingEvent, 0);
    EXPECT_EQ(s.endingCountdown, 0);
}

// The clock's step at dusk, at dawn and on a morning; dawn also drives the night's monsters
// away, and only them.
TEST_F(PlaySceneFrameTest, TheClocksStepSetsOffDuskDawnAndTheFirstMorningsPages) {
    struct Case {
        const char* name;
        int timeOfDay;
        int dayFlag;
        int dayCount;
        bool morningDone;
        // Afterwards.
        int dayFlagAfter;
        int dayCountAfter;
        int recipeSteps;
        int window;
        bool monstersGone;
    };
    const Case cases[] = {
        {"dusk", 599, 1, 1, true, 0, 1, 0, kWindowNone, false},
        {"dawn", 599, 0, 1, true, 1, 2, 0, kWindowNone, true},
        {"the first morning", 0, 1, 0, false, 1, 0, 1, kWindowPicturePages, false},
        {"a later morning", 0, 1, 3, false, 1, 3, 1, kWindowNone, false},
    };
    // Monsters of both groups, an animal, and a creature that is neither.
    constexpr int kTypes[] = {0, 8, 2, 12};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayState& s = State();
        WorldClock& clock = s.world.clock;
        s.inventory.windowKind = kWindowNone;
        s.inventory.helpFlag = 1;
        clock.timeOfDay = c.timeOfDay;
        clock.dayFlag = static_cast<std::uint8_t>(c.dayFlag);
        clock.morningEventDone = c.morningDone;
        s.save.progress.dayCount = c.dayCount;
        s.save.progress.recipeLevel = 10;
        s.creatures.ClearAllCreatures();
        std::vector<int> placed;
        for (int k = 0; k < 4; ++k) {
            placed.push_back(PlaceCreature(kTypes[k], kPlayerX - 400 - 80 * k, kPlayerY));
            ASSERT_GE(placed.back(), 0);
        }
        // A second (or two, should the clock tick now) has passed since the last step.
        clock.sample = SecondsAgo(1);
        Frame(0);
        for (int k = 0; k < 4; ++k) {
            const CreatureRecord& creature =
                s.creatures.Records()[static_cast<std::size_t>(placed[k])];
            EXPECT_EQ(creature.state != 0 && creature.type == kTypes[k],
                      !(c.monstersGone && IsMonsterType(kTypes[k])))
                << "type " << kTypes[k];
        }
        if (c.monstersGone) EXPECT_EQ(s.creatures.CountMonsters(), 0);
        EXPECT_EQ(clock.dayFlag, c.dayFlagAfter);
        EXPECT_EQ(s.save.progress.dayCount, c.dayCountAfter);
        EXPECT_EQ(s.save.progress.recipeLevel, 10 + c.recipeSteps);
        EXPECT_EQ(s.inventory.windowKind, c.window);
        if (c.timeOfDay == 599) {
            EXPECT_LT(clock.timeOfDay, 10) << "a new half day began";
        }
    }
}

TEST_F(PlaySceneFrameTest, TheMenuAndPauseActionsOpenAndCloseTheirWindows) {
    InventoryData& inventory = State().inventory;
    Frame(kMenu);
    EXPECT_EQ(inventory.windowKind, kWindowHandCrafting);
    // Closing gives the held stack back to the world at the player.
    inventory.heldId = 7;
    inventory.heldCount = 3;
    Frame(0);
    Frame(kMenu);
    EXPECT_EQ(inventory.windowKind, kWindowNone);
    EXPECT_EQ(inventory.heldCount, 0);
    EXPECT_EQ(State().drops.itemIds[0], 7);
    // The pause action opens and closes the pause window in the overworld only; the menu
    // action leaves it open.
    Frame(0);
    Frame(kPause);
    EXPECT_EQ(inventory.windowKind, kWindowPause);
    Frame(0);
    Frame(kMenu);
    EXPECT_EQ(inventory.windowKind, kWindowPause);
    Frame(0);
    Frame(kPause);
    EXPECT_EQ(inventory.windowKind, kWindowNone);
    Params().ints[kParamSubMap] = 2;
    Frame(0);
    Frame(kPause);
    EXPECT_EQ(inventory.windowKind, kWindowNone);
}

TEST_F(PlaySceneFrameTest, TheLastEndingSlideOpensTheStatistics) {
    InventoryData& inventory = State().inventory;
    OpenInventoryWindow(inventory, kWindowEndingSlides, 0);
    inventory.endingSlide = 2;
    Frame(kDecide);
    EXPECT_EQ(inventory.endingSlide, 0);
    EXPECT_EQ(State().save.progress.endingSeen, 1);
    EXPECT_EQ(inventory.windowKind, kWindowStatistics);
    EXPECT_EQ(inventory.tally.phase, 1);
    // The ending is marked seen in the save file at once.
    SaveData reread;
    EXPECT_EQ(reread.progress.endingSeen, 1);
}

TEST_F(PlaySceneFrameTest, AJumpAndAnIdleVariantEndWithTheirAnimations) {
    PlayState& s = State();
    DrawnFrame(kJump);
    EXPECT_EQ(s.kind, 15);
    EXPECT_EQ(s.jumping, 1);
    int frames = 0;
    while (s.kind == 15 && frames < 200) {
        DrawnFrame(0);
        ++frames;
    }
    EXPECT_EQ(s.kind, 0);
    EXPECT_EQ(s.jumping, 0);

    // Standing idle facing down, the variant shows now and then and goes back to idle.
    frames = 0;
    while (s.kind != 8 && frames < 3000) {
        Frame(0);
        ++frames;
    }
    ASSERT_EQ(s.kind, 8);
    frames = 0;
    while (s.kind == 8 && frames < 200) {
        DrawnFrame(0);
        ++frames;
    }
    EXPECT_EQ(s.kind, 0);
}

TEST_F(PlaySceneFrameTest, CreaturesAreHeldOutOfWalls) {
    // A block of cells without ground, five cells wide, from three cells right of an idle
    // monster far from the player.
    PlayState& s = State();
    const int monster = PlaceCreature(0, kPlayerX - 400, kPlayerY);
    CreatureRecord& c = s.creatures.Records()[static_cast<std::size_t>(monster)];
    const CellIndex wall = CursorCellIndex(c.x + 160, c.y);
    for (int row = -3; row <= 3; ++row)
        for (int column = -2; column <= 2; ++column)
            SetCell(wall + row * 3000 + column, 0, 0);
    const int startX = c.x;
    c.x = startX + 160;  // it moved into the block
    Frame(0);
    EXPECT_EQ(c.x, startX);
    EXPECT_EQ(c.previousX, startX);
    c.x = startX - 8;  // onto open ground
    Frame(0);
    EXPECT_EQ(c.x, startX - 8);
    EXPECT_EQ(c.previousX, startX - 8);
}

}  // namespace
