// A play session through the whole program on the headless host, driven by keys frame by
// frame as a player plays: from the title a new game, walking, a tree and a rock mined by
// hand, a workbench and a pick crafted, the pick mining, a furnace smelting ore, selling
// and buying, a chest, a night slept through, a warp door there and back, a death and the
// way back, Escape's save, and LOAD GAME with everything where it was; then the window
// closed during play and Escape inside a sub-map, each saving what the player carries for
// the LOAD GAME after it. Where the player would look for a tree, a rock, a shop or a door
// on the screen, the test finds one in the map and puts the player beside it (and clears
// the ground around it, so that dropped items can be walked to); everything the player does
// goes through keys and frames.
//
// The run is the same on every machine: the random numbers start from the virtual clock,
// the local time is virtual too, no sound thread runs beside the game, and the software
// renderer draws the frames, whose key
// pictures are compared with golden/ (see tests/support/golden_picture.h to regenerate).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/engine.h"
#include "game/framework/save_data.h"
#include "game/play/drops.h"
#include "game/play/inventory.h"
#include "game/play/tile_rules.h"
#include "game/play/world_generation.h"
#include "game/play/world_start.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/window.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/golden_picture.h"
#include "tests/support/program_driver.h"

namespace {

using namespace program_keys;

constexpr std::uint64_t kSecond = 1'000'000'000;
// 2027-01-15 08:00 UTC: the virtual local time the session starts at.
constexpr std::int64_t kSessionStart = 1'800'000'000;

// Items and objects of the data set.
constexpr int kLog = 10;
constexpr int kStone = 3;
constexpr int kStick = 88;
constexpr int kWorkbenchItem = 15;
constexpr int kFurnaceItem = 16;
constexpr int kWoodenPick = 60;
constexpr int kIronOre = 32;
constexpr int kIronIngot = 66;
constexpr int kTreeObject = 2;
constexpr int kRockObject = 71;
constexpr int kIronRockObject = 78;
constexpr int kWorkbenchObject = 7;
constexpr int kSellingBoxObject = 33;
constexpr int kBedObject = 55;
constexpr int kReturnDoorObject = 502;
constexpr int kDamageFloorObject = 520;
constexpr int kGroundTerrain = 1;

struct Cell {
    int column;
    int row;
    CellIndex Index() const { return row * kWorldWidth + column; }
    Cell Left() const { return {column - 1, row}; }
    Cell Right() const { return {column + 1, row}; }
    Cell Below() const { return {column, row + 1}; }
};

class PlaySessionTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        buildFolder_ = std::filesystem::current_path().string();
        // The software renderer draws the frames: the same pixels on every machine.
        D3D9StandIn().failCreateDevice = true;
        ResetWindowManager();
        EnterFolder();
        std::filesystem::create_directory_symlink(BRASK_DATASET_DIR "/Data", folder_ + "/Data");
        std::filesystem::create_directory(folder_ + "/Save");
        host_->UseVirtualLocalTime(kSessionStart);
        // No sound device: the sound thread's waits would move the virtual clock by the real
        // time they take, and the random numbers start from that clock.
        host_->SetAudioDevicePresent(false);
    }
    void TearDown() override {
        program_.reset();
        EndEngine();
        ResetWindowManager();
        ResetD3D9StandIn();
        EngineFixture::TearDown();
    }

    // ---- The program ----

    ProgramDriver& P() { return *program_; }
    PlayState& S() { return program_->State(); }

    // Starts the program and waits on the title until its menu answers.
    void StartAtTheTitle() {
        program_ = std::make_unique<ProgramDriver>(host_);
        program_->Start();
        // The splash fades in, waits, fades out; the title fades in.
        P().RunFrames(90);
    }
    // Lets `seconds` of real time pass, at most 30 a frame (the clock counts minutes and
    // seconds of the time between two frames).
    void LetTimePass(int seconds) {
        while (seconds > 0) {
            const int step = std::min(seconds, 30);
            host_->Advance(std::uint64_t(step) * kSecond);
            P().RunFrames(1);
            seconds -= step;
        }
    }
    void ExpectFrame(const char* name) {
        ExpectGoldenPicture(
            P().ShownFrame(),
            BRASK_SOURCE_DIR "/tests/game/session/golden/" + std::string(name) + ".png",
            buildFolder_, name);
    }

    // ---- What the player sees ----

    std::int32_t& Object(Cell c) { return S().world.objects[std::size_t(c.Index())]; }
    std::int32_t& Terrain(Cell c) { return S().world.terrain[std::size_t(c.Index())]; }
    Cell PlayerCell() { return {S().playerX / kCellPixels, S().playerY / kCellPixels}; }
    int Count(int item) {
        int total = 0;
        for (int s = 0; s < kInventorySlotCount; ++s)
            if (S().inventory.inventoryIds[s] == item) total += S().inventory.inventoryCounts[s];
        return total;
    }
    int CountAll() {
        int total = 0;
        for (int s = 0; s < kInventorySlotCount; ++s)
            total += S().inventory.inventoryCounts[s];
        return total;
    }
    int SlotOf(int item) {
        for (int s = 0; s < kInventorySlotCount; ++s)
            if (S().inventory.inventoryIds[s] == item) return s;
        return -1;
    }
    int Window() { return S().inventory.windowKind; }
    // Every inventory slot's item and count.
    std::array<std::pair<int, int>, kInventorySlotCount> Carried() {
        std::array<std::pair<int, int>, kInventorySlotCount> slots{};
        for (int s = 0; s < kInventorySlotCount; ++s)
            slots[std::size_t(s)] = {S().inventory.inventoryIds[s],
                                     S().inventory.inventoryCounts[s]};
        return slots;
    }

    // ---- Finding things in the map ----

    // The cell nearest `from` (in growing squares, up to `radius` cells away) that `fits`.
    std::optional<Cell> Nearest(Cell from, int radius, const std::function<bool(Cell)>& fits) {
        for (int d = 0; d <= radius; ++d)
            for (int r = from.row - d; r <= from.row + d; ++r)
                for (int c = from.column - d; c <= from.column + d; ++c) {
                    if (std::max(std::abs(r - from.row), std::abs(c - from.column)) != d) continue;
                    if (r < 1 || c < 1 || r >= kWorldHeight - 1 || c >= kWorldWidth - 1) continue;
                    if (fits({c, r})) return Cell{c, r};
                }
        return std::nullopt;
    }
    std::optional<Cell> NearestObject(Cell from, int object, int radius = 200) {
        return Nearest(from, radius, [&](Cell c) { return Object(c) == object; });
    }
    bool Standable(Cell c) {
        const int t = Terrain(c);
        return Object(c) == 0 && t != 0 && t != kTerrainWater;
    }
    // Whether a walk from one cell to another, first along the row, then down the column,
    // crosses free ground only.
    bool PathClear(Cell from, Cell to) {
        for (int c = std::min(from.column, to.column); c <= std::max(from.column, to.column); ++c)
            if (c != from.column && !Standable({c, from.row})) return false;
        for (int r = std::min(from.row, to.row); r <= std::max(from.row, to.row); ++r)
            if (r != from.row && !Standable({to.column, r})) return false;
        return true;
    }
    // Clears the ground of a block of cells around `centre` for walking: objects go, water
    // and the void become ground. `keep` stays as it is.
    void ClearAround(Cell centre, int half, Cell keep) {
        for (int r = centre.row - half; r <= centre.row + half; ++r)
            for (int c = centre.column - half; c <= centre.column + half; ++c) {
                const Cell cell{c, r};
                if (c == keep.column && r == keep.row) continue;
                // What the player built, and the world's containers and doors, stay.
                const int object = Object(cell);
                if (object == kWorkbenchObject || object == kObjectFurnaceCold ||
                    object == kObjectFurnaceLit || object == kObjectChest ||
                    object == kObjectShop || object == kObjectWarpDoor ||
                    object == kSellingBoxObject || object == kBedObject || object == kBedObject + 1)
                    continue;
                Object(cell) = 0;
                if (Terrain(cell) == 0 || Terrain(cell) == kTerrainWater)
                    Terrain(cell) = kGroundTerrain;
            }
    }
    // Puts the player in the middle of a cell, his feet inside it.
    void PutPlayerIn(Cell c) {
        S().playerX = S().cameraX = c.column * kCellPixels + kCellPixels / 2;
        S().playerY = S().cameraY = c.row * kCellPixels + 8;
    }

    // The program ends by itself within a few frames; then it starts again, as a new process
    // would, and LOAD GAME is chosen at the title.
    void LoadGameInANewRun() {
        ASSERT_TRUE(P().RunToEnd(5));
        EXPECT_EQ(P().Finish(), 0);
        RestartProcess();
        StartAtTheTitle();
        P().Press(kDown);
        P().Press(kZ);
        AwaitArrival([&] { return S().worldStarted != 0; });
    }
    // A second start of the program, as a new process would begin it.
    void RestartProcess() {
        program_.reset();
        EndEngine();
        ResetWindowManager();
        gSystemState = SystemState{};
        ResetStandInModules();
        gInputState = InputSystemState{};
        gSystemState.settings.windowMode = 1;
    }

    // ---- Doing things ----

    // One step toward a direction: the player turns (and moves two pixels when he can).
    void Face(ProgramKey direction) { P().Press(direction); }
    // Holds the hit action until the cell's object is gone (or `limit` frames).
    bool MineObject(Cell c, int limit) {
        P().KeyDown(kA);
        const int before = host_->FramesPresented();
        const bool gone = P().RunUntil([&] { return Object(c) == 0; }, limit);
        miningFrames_ = host_->FramesPresented() - before;
        P().KeyUp(kA);
        P().RunFrames(1);
        return gone;
    }
    // Waits until every drop has landed.
    void AwaitLanding() {
        P().RunUntil(
            [&] {
                for (int s = 0; s < kDropSlots; ++s)
                    if (S().drops.states[s] == kDropDrifting) return false;
                return true;
            },
            kDropDriftFrames + 5);
    }
    // Walks (by the arrow keys) until the player's position reaches `x` (horizontal) or `y`;
    // false when a wall stops him first.
    bool WalkAxis(int target, bool horizontal) {
        auto position = [&] { return horizontal ? S().playerX : S().playerY; };
        if (std::abs(position() - target) <= 2) return true;
        const bool forward = target > position();
        const ProgramKey key = horizontal ? (forward ? kRight : kLeft) : (forward ? kDown : kUp);
        P().KeyDown(kC);  // running
        P().KeyDown(key);
        int last = position();
        int still = 0;
        bool reached = false;
        for (int frame = 0; frame < 400 && still < 3; ++frame) {
            P().RunFrames(1);
            const int now = position();
            if (forward ? now >= target - 1 : now <= target + 1) {
                reached = true;
                break;
            }
            still = now == last ? still + 1 : 0;
            last = now;
        }
        P().KeyUp(key);
        P().KeyUp(kC);
        P().RunFrames(1);
        return reached;
    }
    bool WalkTo(int x, int y) { return WalkAxis(x, true) && WalkAxis(y, false); }
    // Walks to every dropped item that lies near the player, picking them up.
    void CollectDrops() {
        AwaitLanding();
        for (int round = 0; round < 40; ++round) {
            int best = -1;
            long long bestDistance = 0;
            for (int s = 0; s < kDropSlots; ++s) {
                if (S().drops.states[s] != kDropLanded) continue;
                const long long dx = S().drops.xs[s] + kDropSize / 2 - S().playerX;
                const long long dy = S().drops.ys[s] + kDropSize / 2 - S().playerY;
                const long long distance = dx * dx + dy * dy;
                if (distance > 200 * 200) continue;
                if (best < 0 || distance < bestDistance) {
                    best = s;
                    bestDistance = distance;
                }
            }
            if (best < 0) return;
            const int x = S().drops.xs[best] + kDropSize / 2;
            const int y = S().drops.ys[best] + kDropSize / 2 - 3;
            WalkTo(x, y);
            if (S().drops.states[best] == kDropLanded) {
                // Out of reach: the pick up of the others goes on.
                ADD_FAILURE() << "a drop at " << x << ", " << y << " could not be reached";
                return;
            }
        }
    }
    // Finds an object of the kind near `from` with free ground on its left, clears the ground
    // around, puts the player on the left facing it and mines it by hand or with the
    // selected item; then picks up what it dropped. The object's cell, or nothing.
    std::optional<Cell> MineNearest(Cell from, int object, int limit) {
        const std::optional<Cell> target = NearestObject(from, object);
        if (!target) return std::nullopt;
        ClearAround(*target, 2, *target);
        PutPlayerIn(target->Left());
        Face(kRight);
        if (!MineObject(*target, limit)) return std::nullopt;
        CollectDrops();
        return target;
    }

    // Moves a window's cursor over the inventory's grid (12 columns) to `cell`.
    void MoveGridCursor(int cell) {
        constexpr int kColumns = 12;
        const int from = S().inventory.gridCursor;
        const int rows = cell / kColumns - from / kColumns;
        const int columns = cell % kColumns - from % kColumns;
        for (int k = 0; k < std::abs(rows); ++k)
            P().Press(rows > 0 ? kDown : kUp);
        for (int k = 0; k < std::abs(columns); ++k)
            P().Press(columns > 0 ? kRight : kLeft);
        P().RunFrames(1);
    }
    // In a crafting window: moves the cursor inside the crafting grid to `cell`.
    void MoveCraftingCursor(int cell) {
        const int columns = S().inventory.secondGridColumns;
        const int from = S().inventory.secondGridCursor;
        const int rows = cell / columns - from / columns;
        const int steps = cell % columns - from % columns;
        for (int k = 0; k < std::abs(rows); ++k)
            P().Press(rows > 0 ? kDown : kUp);
        for (int k = 0; k < std::abs(steps); ++k)
            P().Press(steps > 0 ? kRight : kLeft);
    }
    // In a crafting window: takes the stack of an inventory slot in hand, puts one of it into
    // each of `cells` of the crafting grid and puts the rest back into its slot.
    void PutIntoCells(int slot, std::initializer_list<int> cells) {
        ASSERT_GE(slot, 0);
        MoveGridCursor(slot);
        P().Press(kZ);
        ASSERT_NE(S().inventory.heldId, 0);
        MoveGridCursor(kHotbarFirstSlot);
        P().Press(kDown);  // from the hotbar into the grid's first cell
        ASSERT_EQ(S().inventory.inSecondGrid, 1);
        for (int cell : cells) {
            MoveCraftingCursor(cell);
            P().Press(kD);  // one of the held stack
        }
        MoveCraftingCursor(S().inventory.secondGridCursor % S().inventory.secondGridColumns);
        P().Press(kUp);  // out of the grid's top row, to the hotbar
        ASSERT_EQ(S().inventory.inSecondGrid, 0);
        MoveGridCursor(slot);
        P().Press(kZ);
        EXPECT_EQ(S().inventory.heldId, 0);
    }
    // Faces the cell right of the player and uses it (opens what stands there).
    void UseOnTheRight() {
        Face(kRight);
        P().Press(kD);
    }
    Cell CursorCell() { return {S().cursorX.value / kCellPixels, S().cursorY.value / kCellPixels}; }
    // The player walks up into warp door 1 from below and arrives in its sub-map, below the
    // return door.
    void EnterTheSubMapOf(Cell door) {
        PutPlayerIn(door.Below());
        P().KeyDown(kUp);
        AwaitArrival(
            [&] {
                const Cell here = PlayerCell();
                return here.row > 0 && Object({here.column, here.row - 1}) == kReturnDoorObject;
            },
            kUp);
        EXPECT_EQ(P().Play().Parameters().ints[kParamSubMap], 1);
    }
    // Frames until the player has arrived where `arrived` says (in the world the visit
    // started), then the fade in. A key held to get there is let go on arrival.
    void AwaitArrival(const std::function<bool()>& arrived,
                      std::optional<ProgramKey> held = std::nullopt) {
        const bool came = P().RunUntil([&] { return S().world.HasLayers() && arrived(); }, 300);
        if (held) P().KeyUp(*held);
        ASSERT_TRUE(came);
        P().RunFrames(30);
    }

    std::unique_ptr<ProgramDriver> program_;
    std::string buildFolder_;
    int miningFrames_ = 0;  // the frames the last MineObject held the hit action
};

TEST_F(PlaySessionTest, APlayerPlaysSavesAndLoadsTheGameMatchingItsGoldenFrames) {
    // ---- The title: START, confirmed ----
    StartAtTheTitle();
    P().Press(kZ);
    ASSERT_TRUE(P().Title().ConfirmationShown());
    ExpectFrame("title_start");
    P().Press(kZ);
    AwaitArrival([&] { return S().worldStarted != 0; });
    EXPECT_EQ(S().playerX, kNewGameStartX);
    EXPECT_EQ(S().playerY, kNewGameStartY);
    for (const char* file : {"Save/world.txt", "Save/player.txt", "Save/progress.txt"})
        EXPECT_TRUE(FileExists(file)) << file;

    // The first morning shows the pictures of how to play; X puts them away.
    ASSERT_TRUE(P().RunUntil([&] { return Window() == kWindowPicturePages; }, 120));
    P().Press(kX);
    EXPECT_EQ(Window(), kWindowNone);
    EXPECT_EQ(S().inventory.helpFlag, 0);

    // ---- Walking ----
    const Cell start = PlayerCell();
    ClearAround({start.column + 3, start.row}, 3, {-1, -1});
    const int startX = S().playerX;
    P().Hold(kRight, 40);
    P().RunFrames(1);
    EXPECT_EQ(S().playerX, startX + 80);
    EXPECT_EQ(S().playerY, kNewGameStartY);
    EXPECT_EQ(S().save.progress.distanceWalked, 80);

    // ---- A tree and a rock, by hand ----
    // Trees until there is wood for the workbench, the sticks, the pick and the fuel.
    int trees = 0;
    while (Count(kLog) < 10 && trees < 6) {
        const int before = Count(kLog);
        ASSERT_TRUE(MineNearest(PlayerCell(), kTreeObject, 45)) << "tree " << trees;
        EXPECT_GE(Count(kLog), before + 3) << "a tree gives 3 to 5 logs";
        ++trees;
    }
    ASSERT_GE(Count(kLog), 10);
    ASSERT_TRUE(MineNearest(PlayerCell(), kRockObject, 40));
    EXPECT_GE(Count(kStone), 1);

    // ---- A workbench crafted by hand, placed, and a pick crafted at it ----
    const int logs = Count(kLog);
    P().Press(kS);
    ASSERT_EQ(Window(), kWindowHandCrafting);
    PutIntoCells(SlotOf(kLog), {0, 1, 3, 2});
    P().Press(kX);  // crafts once
    EXPECT_EQ(Count(kWorkbenchItem), 1);
    PutIntoCells(SlotOf(kLog), {0, 2});
    P().Press(kX);
    EXPECT_EQ(Count(kStick), 4);
    P().Press(kS);
    ASSERT_EQ(Window(), kWindowNone);
    EXPECT_EQ(Count(kLog), logs - 6);

    // The workbench goes on the ground in front of the player from the selected hotbar slot.
    const int benchSlot = SlotOf(kWorkbenchItem);
    while (S().inventory.hotbarSelection.value != benchSlot)
        P().Press(kW);
    Face(kRight);
    const Cell bench = CursorCell();
    ClearAround(bench, 1, {-1, -1});
    P().Press(kD);
    ASSERT_EQ(Object(bench), kWorkbenchObject);
    EXPECT_EQ(Count(kWorkbenchItem), 0);
    P().Press(kD);
    ASSERT_EQ(Window(), kWindowWorkbench);
    PutIntoCells(SlotOf(kLog), {0, 1, 2});
    PutIntoCells(SlotOf(kStick), {4, 7});
    P().Press(kX);
    ASSERT_GE(SlotOf(kWoodenPick), 0);
    ExpectFrame("workbench_pick");
    P().Press(kS);
    ASSERT_EQ(Window(), kWindowNone);
    EXPECT_EQ(Count(kStick), 2);

    // ---- Mining with the pick: rocks for a furnace, and iron ore ----
    const int pickSlot = SlotOf(kWoodenPick);
    while (S().inventory.hotbarSelection.value != pickSlot)
        P().Press(kW);
    const int durability = S().inventory.inventoryCounts[pickSlot];
    int blocks = 0;
    while ((Count(kStone) < 8 || blocks < 2) && blocks < 8) {
        const bool withPick = SlotOf(kWoodenPick) == pickSlot;
        ASSERT_TRUE(MineNearest(PlayerCell(), kRockObject, 30)) << "rock " << blocks;
        ++blocks;
        if (!withPick) continue;
        // A pick breaks stone in a few frames (by hand it takes over 20), and wears by one.
        EXPECT_LE(miningFrames_, 5) << "rock " << blocks;
        EXPECT_EQ(SlotOf(kWoodenPick), pickSlot)
            << "the crafted pick broke after " << blocks
            << " block(s): it was made with a durability of " << durability;
        if (SlotOf(kWoodenPick) == pickSlot) {
            EXPECT_EQ(S().inventory.inventoryCounts[pickSlot], durability - blocks);
        }
    }
    EXPECT_GE(blocks, 2);
    ASSERT_GE(Count(kStone), 8);
    // Iron ore lies in the caves; one is put beside the player here.
    const std::optional<Cell> oreCell =
        Nearest(PlayerCell(), 20, [&](Cell c) { return Standable(c) && Standable(c.Left()); });
    ASSERT_TRUE(oreCell);
    Object(*oreCell) = kIronRockObject;
    ASSERT_TRUE(MineNearest(PlayerCell(), kIronRockObject, 60));
    ASSERT_GE(Count(kIronOre), 1);

    // ---- A furnace from the workbench, placed, smelting the ore with wood ----
    PutPlayerIn(bench.Left());
    UseOnTheRight();
    ASSERT_EQ(Window(), kWindowWorkbench);
    PutIntoCells(SlotOf(kStone), {0, 1, 2, 5, 8, 7, 6, 3});
    P().Press(kX);
    ASSERT_EQ(Count(kFurnaceItem), 1);
    P().Press(kS);
    const int furnaceSlot = SlotOf(kFurnaceItem);
    while (S().inventory.hotbarSelection.value != furnaceSlot)
        P().Press(kW);
    Face(kDown);
    const Cell furnace = CursorCell();
    ClearAround(furnace, 0, {-1, -1});
    P().Press(kD);
    ASSERT_EQ(Object(furnace), kObjectFurnaceCold);
    P().Press(kD);
    ASSERT_EQ(Window(), kWindowFurnace);
    const int ores = Count(kIronOre);
    const int fuel = Count(kLog);
    MoveGridCursor(SlotOf(kLog));
    P().Press(kX);  // the logs as fuel
    MoveGridCursor(SlotOf(kIronOre));
    P().Press(kC);  // the ore to smelt
    EXPECT_EQ(Count(kIronOre), 0);
    EXPECT_EQ(Count(kLog), 0);
    // An ingot takes a minute.
    LetTimePass(61);
    P().RunFrames(2);
    EXPECT_EQ(Object(furnace), kObjectFurnaceLit);
    P().Press(kSpace);  // takes what came out
    EXPECT_EQ(Count(kIronIngot), 1);
    ExpectFrame("furnace");
    P().Press(kS);
    const int furnaceKey = furnace.Index();
    const int f = S().inventory.furnaces.FurnaceFind(furnaceKey);
    ASSERT_GE(f, 0);
    EXPECT_EQ(S().inventory.furnaces.slotCounts[3 * f + 1], ores - 1);
    EXPECT_EQ(S().inventory.furnaces.slotCounts[3 * f], fuel - 1);

    // ---- Selling at the start's selling box, buying at the nearest shop ----
    // The start structure (the compass's target) holds a selling box, a bed and a workbench.
    const CellIndex startCell = S().world.info[kStartCellEntry];
    const std::optional<Cell> sellingBox =
        NearestObject({startCell % kWorldWidth, startCell / kWorldWidth}, kSellingBoxObject, 60);
    ASSERT_TRUE(sellingBox);
    ASSERT_TRUE(Standable(sellingBox->Left()));
    PutPlayerIn(sellingBox->Left());
    UseOnTheRight();
    ASSERT_EQ(Window(), kWindowSelling);
    const int stones = Count(kStone);
    const int stonePrice = S().inventory.sellPrices[kStone];
    MoveGridCursor(SlotOf(kStone));
    P().Press(kZ);
    MoveGridCursor(kContainerCellsStart);  // the first sell slot
    P().Press(kZ);
    EXPECT_EQ(S().inventory.sellBox.totalPrice, stones * stonePrice);
    P().Press(kSpace);
    const int earned = stones * stonePrice;
    EXPECT_EQ(S().inventory.money.value, earned);
    EXPECT_EQ(Count(kStone), 0);
    P().Press(kS);

    // The nearest shop with something the money buys.
    std::optional<int> goods;
    const std::optional<Cell> shop = Nearest(*sellingBox, 300, [&](Cell c) {
        if (Object(c) != kObjectShop || !Standable(c.Left())) return false;
        const int s = S().inventory.shops.ShopFind(c.Index());
        for (int k = 0; s >= 0 && k < kShopGoods; ++k) {
            const int id = S().inventory.shops.goodsIds[s * kShopGoods + k];
            if (id != 0 && S().inventory.shops.goodsCounts[s * kShopGoods + k] > 0 &&
                S().inventory.buyPrices[id] <= earned && S().inventory.buyPrices[id] > 0) {
                goods = k;
                return true;
            }
        }
        return false;
    });
    ASSERT_TRUE(shop && goods);
    const int shopSlot = S().inventory.shops.ShopFind(shop->Index());
    const int bought = S().inventory.shops.goodsIds[shopSlot * kShopGoods + *goods];
    const int price = S().inventory.buyPrices[bought];
    const int had = Count(bought);
    PutPlayerIn(shop->Left());
    UseOnTheRight();
    ASSERT_EQ(Window(), kWindowShop);
    MoveGridCursor(kContainerCellsStart + *goods);
    P().Press(kW);  // one into the cart
    EXPECT_EQ(S().inventory.shops.cartTotal, price);
    ExpectFrame("shop");
    P().Press(kSpace);
    EXPECT_EQ(S().inventory.money.value, earned - price);
    EXPECT_EQ(Count(bought), had + 1);
    P().Press(kS);

    // ---- A chest of the world keeps the sticks and the ingot ----
    const std::optional<Cell> chest = Nearest(*shop, 300, [&](Cell c) {
        return Object(c) == kObjectChest && Standable(c.Left()) &&
               S().inventory.storage.StorageFind(c.Index()) >= 0;
    });
    ASSERT_TRUE(chest);
    PutPlayerIn(chest->Left());
    UseOnTheRight();
    ASSERT_EQ(Window(), kWindowStorage);
    auto inChest = [&](int item) {
        const int slot = S().inventory.storage.StorageFind(chest->Index());
        int total = 0;
        for (int k = 0; slot >= 0 && k < kStorageStacks; ++k)
            if (S().inventory.storage.itemIds[slot * kStorageStacks + k] == item)
                total += S().inventory.storage.counts[slot * kStorageStacks + k];
        return total;
    };
    const int chestSticks = inChest(kStick);
    for (int item : {kStick, kIronIngot}) {
        MoveGridCursor(SlotOf(item));
        P().Press(kC);  // the stack into the chest
    }
    EXPECT_EQ(inChest(kStick), chestSticks + 2);
    EXPECT_EQ(inChest(kIronIngot), 1);
    EXPECT_EQ(Count(kStick), 0);
    EXPECT_EQ(Count(kIronIngot), 0);
    P().Press(kS);

    // ---- Night falls; the start's bed sleeps it away ----
    const int day = S().save.progress.dayCount;
    LetTimePass((kHalfDayLength - S().world.clock.timeOfDay) / 2 + 1);
    ASSERT_EQ(S().world.clock.dayFlag, 0) << "night";
    const std::optional<Cell> bed = Nearest(
        *sellingBox, 60, [&](Cell c) { return Object(c) == kBedObject && Standable(c.Left()); });
    ASSERT_TRUE(bed);
    PutPlayerIn(bed->Left());
    UseOnTheRight();
    P().RunFrames(1);
    EXPECT_EQ(S().world.clock.dayFlag, 1) << "morning";
    EXPECT_EQ(S().save.progress.dayCount, day + 1);
    const int spawnX = S().spawnX;
    const int spawnY = S().spawnY;
    EXPECT_EQ(PlayerCell().column, spawnX / kCellPixels);
    EXPECT_EQ(PlayerCell().row, spawnY / kCellPixels);
    EXPECT_EQ(Window(), kWindowNone);

    // ---- A warp door to its sub-map and back ----
    const Cell door{S().world.info[0] % kWorldWidth, S().world.info[0] / kWorldWidth};
    ASSERT_EQ(Object(door), kObjectWarpDoor);
    EnterTheSubMapOf(door);
    ExpectFrame("sub_map");
    P().KeyDown(kUp);
    AwaitArrival(
        [&] {
            return P().Play().Parameters().ints[kParamSubMap] == 0 &&
                   Object(door) == kObjectWarpDoor && PlayerCell().column == door.column &&
                   PlayerCell().row == door.row + 1;
        },
        kUp);

    // ---- A death on a floor that hurts near the bed, and the way back there ----
    const Cell spawnCell{spawnX / kCellPixels, spawnY / kCellPixels};
    const std::optional<Cell> deathCell = Nearest(spawnCell, 8, [&](Cell c) {
        return std::abs(c.column - spawnCell.column) + std::abs(c.row - spawnCell.row) >= 2 &&
               Standable(c) && PathClear(spawnCell, c);
    });
    ASSERT_TRUE(deathCell);
    const int carried = CountAll();
    Object(*deathCell) = kDamageFloorObject;
    PutPlayerIn(*deathCell);
    ASSERT_TRUE(P().RunUntil(
        [&] {
            host_->Advance(3 * kSecond);  // the player stands while the floor hurts him
            return Window() == kWindowDeath;
        },
        40))
        << "hp " << S().hp.value << " hurt " << int(S().hurt) << " timer " << S().hurtTimer
        << " at " << S().playerX << "," << S().playerY << " object " << Object(PlayerCell())
        << " window " << Window() << " kind " << S().kind << " jumping " << int(S().jumping);
    EXPECT_EQ(S().hp.value, 0);
    EXPECT_EQ(CountAll(), 0) << "everything is dropped where the player died";
    P().RunFrames(30);
    ExpectFrame("death");
    P().Press(kZ);  // back to life at the spawn point
    EXPECT_EQ(S().dead, 0);
    EXPECT_EQ(S().hp.value, 100);
    EXPECT_EQ(S().playerX, spawnX);
    EXPECT_EQ(S().playerY, spawnY);
    // The player goes back for what he dropped (the floor taken away first).
    Object(*deathCell) = 0;
    ASSERT_TRUE(WalkTo(deathCell->column * kCellPixels + 16, deathCell->row * kCellPixels + 8));
    CollectDrops();
    EXPECT_EQ(CountAll(), carried);
    EXPECT_EQ(Count(bought), had + 1);

    // ---- Escape saves and ends the program ----
    const auto carriedAtEscape = Carried();
    const int x = S().playerX;
    const int y = S().playerY;
    const int money = S().inventory.money.value;
    const int dayCount = S().save.progress.dayCount;
    auto furnaceSlots = [&] {
        const int slot = S().inventory.furnaces.FurnaceFind(furnaceKey);
        std::array<int, 6> a{};
        for (int k = 0; slot >= 0 && k < 3; ++k) {
            a[std::size_t(k)] = S().inventory.furnaces.slotIds[3 * slot + k];
            a[std::size_t(k + 3)] = S().inventory.furnaces.slotCounts[3 * slot + k];
        }
        return a;
    };
    const std::array<int, 6> smelted = furnaceSlots();
    EXPECT_EQ(smelted[2], kIronIngot) << "the ore left in the furnace smelted meanwhile";
    P().KeyDown(kEscape);

    // ---- LOAD GAME: everything where it was ----
    LoadGameInANewRun();
    EXPECT_EQ(S().playerX, x);
    EXPECT_EQ(S().playerY, y);
    EXPECT_EQ(S().spawnX, spawnX);
    EXPECT_EQ(S().spawnY, spawnY);
    EXPECT_EQ(S().inventory.money.value, money);
    EXPECT_EQ(S().save.progress.dayCount, dayCount);
    EXPECT_EQ(Carried(), carriedAtEscape);
    EXPECT_EQ(Object(bench), kWorkbenchObject);
    EXPECT_EQ(Object(furnace) == kObjectFurnaceCold || Object(furnace) == kObjectFurnaceLit, true);
    EXPECT_EQ(furnaceSlots(), smelted);
    EXPECT_EQ(inChest(kIronIngot), 1);
    EXPECT_EQ(inChest(kStick), chestSticks + 2);
    ExpectFrame("loaded");

    // ---- Closing the window saves and ends the program, as Escape does ----
    ClearAround({PlayerCell().column + 2, PlayerCell().row}, 2, {-1, -1});
    P().Hold(kRight, 20);
    P().RunFrames(1);
    const int closedX = S().playerX;
    ASSERT_GT(closedX, x) << "a few steps from where the game was loaded";
    const auto carriedAtClose = Carried();
    host::Event close;
    close.kind = host::EventKind::kClose;
    host_->Push(close);
    LoadGameInANewRun();
    EXPECT_EQ(S().playerX, closedX);
    EXPECT_EQ(S().playerY, y);
    EXPECT_EQ(Carried(), carriedAtClose);

    // ---- Escape inside a sub-map keeps what the player carries ----
    EnterTheSubMapOf(door);
    // A rock beside the player, mined, its stones picked up.
    const std::optional<Cell> rock =
        Nearest(PlayerCell(), 10, [&](Cell c) { return Standable(c) && Standable(c.Left()); });
    ASSERT_TRUE(rock);
    Object(*rock) = kRockObject;
    const int stonesBefore = Count(kStone);
    ASSERT_TRUE(MineNearest(PlayerCell(), kRockObject, 40));
    ASSERT_GT(Count(kStone), stonesBefore);
    const auto carriedInTheSubMap = Carried();
    P().KeyDown(kEscape);
    // LOAD GAME starts in the overworld at the door, as a return would.
    LoadGameInANewRun();
    EXPECT_EQ(P().Play().Parameters().ints[kParamSubMap], 0);
    EXPECT_EQ(Object(door), kObjectWarpDoor);
    EXPECT_EQ(PlayerCell().column, door.column);
    EXPECT_EQ(PlayerCell().row, door.row);
    EXPECT_EQ(Carried(), carriedInTheSubMap);
}

}  // namespace
