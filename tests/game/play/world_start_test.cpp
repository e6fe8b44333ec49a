// The start of a visit, saving, unloading, dying and travelling through doors, in a
// temporary data directory. A full world file is 72 MB of text: only the cases about the
// overworld's save write one, and only the cases that load the overworld read one.
#include "game/play/world_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/system_state.h"
#include "game/framework/save_notice.h"
#include "game/framework/save_set.h"
#include "game/framework/table_reader.h"
#include "game/play/player_actions.h"
#include "game/play/player_data.h"
#include "game/play/tile_rules.h"
#include "game/play/world_file.h"
#include "platform/win32/files.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/file_fault_calls.h"

namespace {

constexpr const char* kSaveFile = "Save/save.txt";
constexpr const char* kWorldFile = "Save/world.txt";
constexpr const char* kPlayerFile = "Save/player.txt";
constexpr const char* kOld = "old";

constexpr int kWarpDoor = 501;
constexpr int kReturnDoor = 502;

class WorldStartTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // A new run: nothing an earlier test finished is left to tell.
        ResetSaveFileRunState();
        EnterFolder();
        gSystemState.run.window.active = 1;  // no window here: never wait for activation
        std::filesystem::create_directories(folder_ + "/Data");
        std::filesystem::create_directories(folder_ + "/Save");
        std::string directory;
        for (int line = 0; line <= kLastSubMapLine; ++line) {
            if (line == 5)  // the save file
                directory += std::string("s,") + kSaveFile + "\r\n";
            else if (line == kWorldFileLine)
                directory += std::string("s,") + kWorldFile + "\r\n";
            else if (line == kPlayerDataFileLine)
                directory += std::string("s,") + kPlayerFile + "\r\n";
            else if (line >= kFirstSubMapLine && line != kStartStructureLine)
                directory += "s,Data/map" + std::to_string(line) + ".txt\r\n";
            else
                directory += "s,unused\r\n";
        }
        Put("Data/address.txt", directory);
        Fresh();
    }
    // A new state, parameters and fade, and no save files: one case of a table.
    // The world's layers are kept from case to case, cleared: making 72 MB anew is what
    // costs most here.
    void Fresh() {
        TerrainLayer terrain;
        ObjectLayer objects;
        if (state_) {
            terrain = std::move(state_->world.terrain);
            objects = std::move(state_->world.objects);
        }
        state_.reset();
        std::filesystem::remove_all(folder_ + "/Save");
        std::filesystem::create_directories(folder_ + "/Save");
        SeedRandom(5);
        state_ = std::make_unique<PlayState>();
        // Cleared as bytes: an unoptimised fill of 18,000,000 cells takes longer than a case.
        for (TerrainLayer* layer : {&terrain, &objects})
            if (!layer->empty())
                std::memset(layer->data(), 0, layer->size() * sizeof(std::int32_t));
        state_->world.terrain = std::move(terrain);
        state_->world.objects = std::move(objects);
        params_ = SceneParameters{};
        fader_.ResetFade();
    }
    void TearDown() override {
        state_.reset();
        EngineFixture::TearDown();
    }

    void Put(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder_ + "/" + name, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // The first bytes of a file (the world file is large).
    std::string Head(const std::string& name, std::size_t bytes) const {
        std::ifstream in(folder_ + "/" + name, std::ios::binary);
        std::string head(bytes, '\0');
        in.read(head.data(), static_cast<std::streamsize>(bytes));
        head.resize(static_cast<std::size_t>(in.gcount()));
        return head;
    }
    // Every one of the three save files holds "old".
    void PutOldFiles() const {
        for (const char* name : {kSaveFile, kWorldFile, kPlayerFile})
            Put(name, kOld);
    }
    // The next replacement of `name` fails: its temporary file cannot be made.
    void Block(const std::string& name) const {
        std::filesystem::create_directories(folder_ + "/" + name + ".next");
    }

    // A player with two stacks, standing at (640, 960) on a world of empty layers.
    void PreparePlayer() {
        PlayState& s = *state_;
        if (!s.world.HasLayers()) s.world.AllocateLayers();
        s.world.terrain[0] = 7;
        s.inventory.inventoryIds[0] = 12;
        s.inventory.inventoryCounts[0] = 5;
        s.inventory.inventoryIds[59] = 7;
        s.inventory.inventoryCounts[59] = 1;
        s.playerX = 640;
        s.playerY = 960;
        s.spawnX = 100;
        s.spawnY = 200;
    }
    // A fresh state with the prepared player, and "old" save files when asked.
    void StartCase(bool oldFiles) {
        Fresh();
        PreparePlayer();
        if (oldFiles) PutOldFiles();
    }
    // The player dies and his dying animation finishes on its first step.
    void Die() {
        PlayState& s = *state_;
        std::ofstream("dying.txt", std::ios::binary)
            << "i,4,0,1,0\r\ni,1,1,16,16,0,0,0,0,0,0,0\r\ns,none.png\r\n";
        s.playerAnimations = std::vector<AnimatedSprite>(kKindDead + 1);
        TableReader reader("dying.txt");
        ASSERT_FALSE(s.playerAnimations[kKindDying].LoadAnimatedSprite(reader, nullptr));
        s.hp.SetBoundedValue(0);
        StartDying(s);
    }
    int DropCount() const {
        int n = 0;
        for (int slot = 0; slot < kDropSlots; ++slot)
            n += state_->drops.states[slot] != kDropFree;
        return n;
    }

    std::unique_ptr<PlayState> state_;
    SceneParameters params_;
    FontFader fader_;
};

TEST_F(WorldStartTest, SaveInTheOverworldWritesThePlayerTheWorldAndTheProgress) {
    PreparePlayer();
    PlayState& s = *state_;
    s.world.clock.morningEventDone = 1;
    s.world.clock.dayFlag = 0;
    s.world.clock.timeOfDay = 321;
    s.save.progress.specialItemsSold = 4;
    s.inventory.sellBox.specialItemsSold.SetBoundedValue(3);
    s.inventory.money.SetBoundedValue(5000);

    EXPECT_FALSE(SaveGame(s, params_));
    EXPECT_EQ(Head(kWorldFile, 10), "i,007,000,");
    EXPECT_EQ(Head(kPlayerFile, 10), "i,012,000,");
    EXPECT_EQ(s.inventory.sellBox.specialItemsSold.value, 0);
    SaveData reread;
    const SaveProgress& p = reread.progress;
    EXPECT_EQ(p.morningEvent, 1);
    EXPECT_EQ(p.dayFlag, 0);
    EXPECT_EQ(p.specialItemsSold, 7);  // 4 saved before + 3 sold since
    EXPECT_EQ(p.spawnX, 100);
    EXPECT_EQ(p.spawnY, 200);
    EXPECT_EQ(p.timeOfDay, 321);
    EXPECT_EQ(p.money, 5000);
    EXPECT_EQ(p.savedX, 640);
    EXPECT_EQ(p.savedY, 960);
}

// The world in memory is the sub-map: it must not replace the overworld's file, nor the
// player's sub-map position, spawn point or clock the overworld's. What the player carries
// is kept: the player data, the money and the special items sold.
TEST_F(WorldStartTest, SaveInASubMapWritesWhatThePlayerCarriesButNotTheOverworldsPlace) {
    PreparePlayer();
    PlayState& s = *state_;
    PutOldFiles();
    params_.ints[kParamSubMap] = 3;
    // The progress as the overworld's save at the door left it, read back on entering.
    SaveProgress& read = s.save.progress;
    read.savedX = 30'016;
    read.savedY = 40'008;
    read.spawnX = 31'000;
    read.spawnY = 41'000;
    read.timeOfDay = 104;
    read.specialItemsSold = 4;
    read.kills = 9;
    s.world.clock.timeOfDay = 250;  // the sub-map's clock runs on its own
    s.inventory.sellBox.specialItemsSold.SetBoundedValue(3);
    s.inventory.money.SetBoundedValue(5000);

    EXPECT_FALSE(SaveGame(s, params_));
    EXPECT_EQ(Head(kPlayerFile, 10), "i,012,000,");
    EXPECT_EQ(ReadFile(kWorldFile), kOld);
    EXPECT_EQ(s.inventory.sellBox.specialItemsSold.value, 0);
    SaveData reread;
    const SaveProgress& p = reread.progress;
    EXPECT_EQ(p.savedX, 30'016);
    EXPECT_EQ(p.savedY, 40'008);
    EXPECT_EQ(p.spawnX, 31'000);
    EXPECT_EQ(p.spawnY, 41'000);
    EXPECT_EQ(p.timeOfDay, 104);
    EXPECT_EQ(p.specialItemsSold, 7);
    EXPECT_EQ(p.kills, 9);
    EXPECT_EQ(p.money, 5000);
}

// Escape saves whatever window is open: the stacks loose in it (in the hand, in a crafting
// grid, in the sell slots) are the player's and go into the saved inventory; the result
// cell only previews a craft. A stack that does not fit stays where it was.
TEST_F(WorldStartTest, ASaveWithAWindowOpenKeepsTheLooseStacks) {
    struct Slot {
        int slot;
        int id;
        int count;
    };
    struct Case {
        const char* name;
        int window;
        std::function<void(InventoryData&)> loosen;
        std::vector<Slot> saved;  // besides the prepared 12 x 5 in slot 0 and 7 x 1 in 59
        int heldLeft;
    };
    const Case cases[] = {
        {"held stack",
         kWindowStorage,
         [](InventoryData& inv) {
             inv.heldId = 19;
             inv.heldCount = 3;
         },
         {{48, 19, 3}},
         0},
        {"hand grid, not its result",
         kWindowHandCrafting,
         [](InventoryData& inv) {
             for (int k = 0; k < 4; ++k) {
                 inv.handGrid.ids[k] = 10;
                 inv.handGrid.counts[k] = 1;
             }
             inv.handGrid.ids[4] = 15;
             inv.handGrid.counts[4] = 1;
         },
         {{48, 10, 4}, {49, 0, 0}},
         0},
        // 17 more of slot 0's item: 15 top it up to the limit of 20, 2 start a stack.
        {"workbench grid",
         kWindowWorkbench,
         [](InventoryData& inv) {
             inv.benchGrid.ids[4] = 12;
             inv.benchGrid.counts[4] = 17;
         },
         {{0, 12, 20}, {48, 12, 2}},
         0},
        {"sell slots",
         kWindowSelling,
         [](InventoryData& inv) {
             inv.sellBox.itemIds[0] = 7;
             inv.sellBox.counts[0] = 3;
             inv.sellBox.itemIds[11] = 11;
             inv.sellBox.counts[11] = 2;
         },
         {{59, 7, 4}, {48, 11, 2}},
         0},
        {"no room",
         kWindowStorage,
         [](InventoryData& inv) {
             for (int slot = 1; slot < 59; ++slot) {
                 inv.inventoryIds[slot] = 13;
                 inv.inventoryCounts[slot] = 20;
             }
             inv.heldId = 19;
             inv.heldCount = 3;
         },
         {{48, 13, 20}},
         3},
    };
    const std::vector<int> limits(21, 20);
    const std::vector<int> zero(21, 0);
    const int* z = zero.data();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartCase(false);
        PlayState& s = *state_;
        s.inventory.SetItemProperties(limits.data(), z, z, z, z, 21, z, z, z, z, z);
        // In a sub-map only the player data is written.
        params_.ints[kParamSubMap] = 3;
        s.inventory.windowKind = c.window;
        c.loosen(s.inventory);

        EXPECT_FALSE(SaveGame(s, params_));
        EXPECT_EQ(s.inventory.heldCount, c.heldLeft);
        // The file's first two lines: the 60 ids, then the 60 counts, as "i,ddd,ddd,...".
        const std::string head = Head(kPlayerFile, 600);
        const std::size_t counts = head.find('\n') + 1;
        auto saved = [&](int line, int slot) {
            const std::size_t at =
                (line == 0 ? 0 : counts) + 2 + 4 * static_cast<std::size_t>(slot);
            return std::stoi(head.substr(at, 3));
        };
        for (const Slot& slot : c.saved) {
            SCOPED_TRACE(slot.slot);
            EXPECT_EQ(saved(0, slot.slot), slot.id);
            EXPECT_EQ(saved(1, slot.slot), slot.count);
        }
        // The window keeps nothing that went into the inventory.
        EXPECT_EQ(s.inventory.handGrid.ids[0], 0);
        EXPECT_EQ(s.inventory.sellBox.itemIds[11], 0);
    }
}

TEST_F(WorldStartTest, AFailedWriteKeepsThePreviousFiles) {
    struct Case {
        const char* blocked;
        bool playerWritten;
        bool worldWritten;
        bool saveWritten;
    };
    // Any file that cannot be written stops the save before a file is replaced: the files
    // on disk stay one save. (Player data replaced without the world it belongs to would
    // lack what the player built into that world.)
    const Case cases[] = {
        {kPlayerFile, false, false, false},
        {kWorldFile, false, false, false},
        {kSaveFile, false, false, false},
        {nullptr, true, true, true},
    };
    PreparePlayer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked ? c.blocked : "nothing blocked");
        PutOldFiles();
        if (c.blocked) Block(c.blocked);
        EXPECT_EQ(SaveGame(*state_, params_), c.blocked != nullptr);
        EXPECT_EQ(ReadFile(kPlayerFile) != kOld, c.playerWritten);
        EXPECT_EQ(Head(kWorldFile, 4) != kOld, c.worldWritten);
        EXPECT_EQ(ReadFile(kSaveFile) != kOld, c.saveWritten);
        if (c.blocked) std::filesystem::remove(folder_ + "/" + c.blocked + ".next");
        // Nothing written beside a file is left behind.
        for (const char* name : {kSaveFile, kWorldFile, kPlayerFile})
            EXPECT_FALSE(FileExists(std::string(name) + ".next")) << name;
    }
}

TEST_F(WorldStartTest, UnloadingReleasesTheWorld) {
    PlayState& s = *state_;
    s.world.terrain.assign(4, 1);
    s.world.objects.assign(4, 1);
    s.worldStarted = 1;
    UnloadWorld(s);
    EXPECT_EQ(s.worldStarted, 0);
    EXPECT_TRUE(s.world.terrain.empty());
    EXPECT_FALSE(s.world.HasLayers());
}

TEST_F(WorldStartTest, ReleasingSubMapTablesFreesItsChestsAndItsStand) {
    PlayState& s = *state_;
    InventoryData& inventory = s.inventory;
    // The overworld's chest and stand on cells 103 and 250, which the sub-map's own chest and
    // stand share: they come first in their tables.
    const int overworldChest = inventory.storage.StorageAlloc(103);
    inventory.storage.itemIds[overworldChest * kStorageStacks] = 12;
    inventory.stands.DisplayStandAdd(250, 77, 1);
    // Five chests of the sub-map, then one that is not its own.
    const CellIndex chests[] = {101, 102, 103, 104, 105, 106};
    for (int k = 0; k < 6; ++k) {
        const int slot = inventory.storage.StorageAlloc(chests[k]);
        inventory.storage.itemIds[slot * kStorageStacks] = 40;
        if (k < 5) {
            s.subMapKeys.storageKeys[static_cast<std::size_t>(k)] = chests[k];
            s.subMapKeys.storageSlots[static_cast<std::size_t>(k)] = slot;
        }
    }
    s.subMapKeys.displayStandSlot = inventory.stands.DisplayStandAdd(250, 599, 1);
    s.subMapKeys.displayStandKey = 250;

    ReleaseSubMapTables(s);
    for (CellIndex key : {101, 102, 104, 105})
        EXPECT_EQ(inventory.storage.StorageFind(key), -1) << key;
    EXPECT_EQ(inventory.storage.StorageFind(103), overworldChest);
    EXPECT_EQ(inventory.storage.itemIds[overworldChest * kStorageStacks], 12);
    const int kept = inventory.storage.StorageFind(106);
    ASSERT_GE(kept, 0);
    EXPECT_EQ(inventory.storage.itemIds[kept * kStorageStacks], 40);
    EXPECT_EQ(inventory.stands.DisplayStandFind(250).value, 77);
    // Nothing of the sub-map's is left to free twice.
    ReleaseSubMapTables(s);
    EXPECT_EQ(inventory.storage.StorageFind(103), overworldChest);
    // A freed chest's slot is empty for the next one.
    EXPECT_EQ(inventory.storage.itemIds[inventory.storage.StorageAlloc(300) * kStorageStacks], 0);
}

// The player dies at (640, 960) and the death window closes with a choice.
TEST_F(WorldStartTest, DeathEndsByTheWindowsChoiceAndTheMap) {
    struct Case {
        const char* name;
        int subMap;
        int choice;  // 1 respawn, 0 the title
        DeathStep step;
        int fadeTarget;  // -1: no fade
        int returnMode;
        bool playerWritten;
        bool worldWritten;
        int dropsLeft;
    };
    const Case cases[] = {
        // In the overworld the world stays loaded and the stacks lie where the player died.
        {"overworld, respawn", 0, 1, DeathStep::kRespawned, -1, 0, false, false, 2},
        {"overworld, title", 0, 0, DeathStep::kLeaving, kSceneTitle, 0, true, true, 2},
        // From a sub-map only the player data is saved: the overworld file stays as it was
        // when the sub-map was entered.
        {"sub-map, title", 3, 0, DeathStep::kLeaving, kSceneTitle, 0, true, false, 2},
        {"sub-map, respawn", 3, 1, DeathStep::kLeaving, kScenePlayAgain, 2, true, false, 2},
        {"ending map, respawn", 11, 1, DeathStep::kLeaving, kScenePlayAgain, 2, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartCase(true);
        PlayState& s = *state_;
        params_.ints[kParamSubMap] = c.subMap;
        s.creatures.Records().resize(kCreatureRecordCount);
        s.creatures.Records()[7].state = 1;
        const int chest = s.inventory.storage.StorageAlloc(404);
        s.subMapKeys.storageKeys[0] = 404;
        s.subMapKeys.storageSlots[0] = chest;
        s.inventory.storage.itemIds[chest * kStorageStacks] = 40;
        s.endingEvent = 1;
        s.endingCountdown = 30;
        Die();
        EXPECT_EQ(s.kind, kKindDying);
        EXPECT_EQ(s.dead, 1);
        EXPECT_EQ(s.inventory.windowKind, kWindowDeath);
        EXPECT_EQ(DropCount(), 2);
        EXPECT_EQ(s.drops.itemIds[0], 12);
        EXPECT_EQ(s.drops.counts[0], 5);
        EXPECT_EQ(s.drops.xs[0], 640);
        EXPECT_EQ(s.drops.ys[0], 960);
        EXPECT_EQ(s.drops.itemIds[1], 7);
        EXPECT_EQ(s.inventory.inventoryIds[0], 0);
        EXPECT_EQ(s.inventory.inventoryCounts[59], 0);

        // While the window is open only the animation moves on.
        EXPECT_EQ(UpdateDeath(s, params_, fader_), DeathStep::kStillDead);
        s.playerAnimations[kKindDying].DrawAnimatedSprite();
        EXPECT_EQ(UpdateDeath(s, params_, fader_), DeathStep::kStillDead);
        EXPECT_EQ(s.kind, kKindDead);
        EXPECT_EQ(s.playerX, 640);

        s.inventory.windowKind = kWindowNone;
        s.inventory.respawnChoice = static_cast<std::uint8_t>(c.choice);
        EXPECT_EQ(UpdateDeath(s, params_, fader_), c.step);
        EXPECT_EQ(s.kind, 0);
        EXPECT_EQ(s.playerX, 100);
        EXPECT_EQ(s.cameraY, 200);
        EXPECT_EQ(s.creatures.Records()[7].state, 0);
        EXPECT_EQ(fader_.State() == FadeState::kFading ? fader_.Target() : -1, c.fadeTarget);
        EXPECT_EQ(params_.ints[kParamReturnMode], c.returnMode);
        EXPECT_EQ(ReadFile(kPlayerFile) != kOld, c.playerWritten);
        EXPECT_EQ(Head(kWorldFile, 4) != kOld, c.worldWritten);
        EXPECT_EQ(DropCount(), c.dropsLeft);
        if (c.choice == 1) {
            EXPECT_EQ(s.dead, 0);
            EXPECT_EQ(s.hp.value, 100);
        }
        // Leaving a sub-map alive empties its chests for the next visit.
        EXPECT_EQ(s.inventory.storage.StorageFind(404) < 0, c.subMap > 0 && c.choice == 1);
        const bool endingLeft = c.subMap == 11 && c.choice == 1;
        EXPECT_EQ(s.endingEvent, endingLeft ? 0 : 1);
        EXPECT_EQ(s.endingCountdown, endingLeft ? 0 : 30);
    }
}

// A death's stacks all lie where the player fell, whatever the drop pool held: none replaces
// another, and the room they need is made from the drops spawned longest ago. The pool's
// slots are reused out of order first, so that the oldest drops are not the first slots.
TEST_F(WorldStartTest, ADeathIntoAFullDropPoolKeepsEveryStackAndDropsTheOldestFirst) {
    constexpr int kOldItem = 1;
    constexpr int kReused = 10;
    struct Case {
        const char* name;
        int used;     // slots in use before the death
        int removed;  // the oldest drops that make room
    };
    const Case cases[] = {
        {"a full pool", kDropSlots, kInventorySlotCount},
        {"19 slots free", kDropSlots - 19, kInventorySlotCount - 19},
        {"room enough", 500, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartCase(false);
        PlayState& s = *state_;
        // Each old drop's count is its place in the order of spawning.
        int spawned = 0;
        for (int k = 0; k < c.used; ++k)
            s.drops.SpawnDrop(kOldItem, 0, 0, ++spawned);
        for (int slot = 0; slot < kReused; ++slot)
            s.drops.states[slot] = kDropFree;
        for (int k = 0; k < kReused; ++k)
            s.drops.SpawnDrop(kOldItem, 0, 0, ++spawned);
        ASSERT_EQ(DropCount(), c.used);
        for (int slot = 0; slot < kInventorySlotCount; ++slot) {
            s.inventory.inventoryIds[slot] = 100 + slot;
            s.inventory.inventoryCounts[slot] = slot + 1;
        }

        StartDying(s);
        std::vector<int> old;
        std::vector<int> stacks;
        for (int slot = 0; slot < kDropSlots; ++slot) {
            if (s.drops.states[slot] == kDropFree) continue;
            if (s.drops.itemIds[slot] == kOldItem) {
                old.push_back(s.drops.counts[slot]);
            } else {
                EXPECT_EQ(s.drops.counts[slot], s.drops.itemIds[slot] - 99);
                stacks.push_back(s.drops.itemIds[slot]);
            }
        }
        std::sort(stacks.begin(), stacks.end());
        std::vector<int> every(kInventorySlotCount);
        std::iota(every.begin(), every.end(), 100);
        EXPECT_EQ(stacks, every);
        // The old drops left are the newest: their places in the order run without a gap
        // from the first one kept to the last spawned.
        std::sort(old.begin(), old.end());
        std::vector<int> kept(static_cast<std::size_t>(c.used - c.removed));
        std::iota(kept.begin(), kept.end(), spawned - static_cast<int>(kept.size()) + 1);
        EXPECT_EQ(old, kept);
    }
}

// A death whose way on writes the player data: when the write fails the player stays
// dead where he died, with his drops, the death window open again and the message of the
// failed save; once the file can be written the same choice leaves.
TEST_F(WorldStartTest, ADeathWhoseSaveFailsStaysUntilItCanBeSaved) {
    struct Case {
        const char* name;
        int subMap;
        int choice;  // 1 respawn, 0 the title
        int fadeTarget;
    };
    const Case cases[] = {
        {"sub-map, title", 3, 0, kSceneTitle},
        {"sub-map, respawn", 3, 1, kScenePlayAgain},
        {"ending map, respawn", 11, 1, kScenePlayAgain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartCase(true);
        PlayState& s = *state_;
        params_.ints[kParamSubMap] = c.subMap;
        s.endingEvent = 1;
        s.endingCountdown = 30;
        Die();
        Block(kPlayerFile);
        s.inventory.windowKind = kWindowNone;
        s.inventory.respawnChoice = static_cast<std::uint8_t>(c.choice);
        EXPECT_EQ(UpdateDeath(s, params_, fader_), DeathStep::kStillDead);
        EXPECT_EQ(s.dead, 1);
        EXPECT_EQ(s.kind, kKindDead);
        EXPECT_EQ(s.inventory.windowKind, kWindowDeath);
        EXPECT_EQ(s.notice.choice, NoticeChoice::kBackOrTitle);
        EXPECT_EQ(s.failedSave.file, DataDirectoryPath(kPlayerDataFileLine));
        EXPECT_NE(fader_.State(), FadeState::kFading);
        EXPECT_EQ(DropCount(), 2);
        EXPECT_EQ(s.endingCountdown, 30);
        EXPECT_EQ(ReadFile(kPlayerFile), kOld);

        std::filesystem::remove(folder_ + "/" + kPlayerFile + ".next");
        s.notice.Close();
        s.inventory.windowKind = kWindowNone;
        EXPECT_EQ(UpdateDeath(s, params_, fader_), DeathStep::kLeaving);
        EXPECT_EQ(fader_.Target(), c.fadeTarget);
        EXPECT_NE(ReadFile(kPlayerFile), kOld);
    }
}

// The player stands on cell (30, 20) = 90,020 at (640 + 8, 960 + 8).
TEST_F(WorldStartTest, DoorsLeadOnlyBetweenTheirMaps) {
    struct Case {
        const char* name;
        int subMap;
        int object;
        bool listed;  // the cell is warp door 3 of the door record
        bool leaves;
        int nextSubMap;
        int returnMode;
        bool worldWritten;
    };
    const Case cases[] = {
        {"warp door of the overworld", 0, kWarpDoor, true, true, 3, 0, true},
        {"warp door not in the record", 0, kWarpDoor, false, false, 0, 0, false},
        {"return door in the overworld", 0, kReturnDoor, true, false, 0, 0, false},
        {"return door of a sub-map", 2, kReturnDoor, false, true, 2, 1, false},
        {"warp door in a sub-map", 2, kWarpDoor, true, false, 2, 0, false},
        {"no door", 0, 0, true, false, 0, 0, false},
    };
    constexpr CellIndex kCell = 30 * kWorldWidth + 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartCase(true);
        PlayState& s = *state_;
        s.playerX = 648;
        s.playerY = 968;
        s.world.objects[kCell] = c.object;
        s.world.info[2] = c.listed ? kCell : 5;
        params_.ints[kParamSubMap] = c.subMap;
        s.drops.SpawnDrop(40, 10, 10, 1);
        s.subMapKeys.displayStandKey = 77;
        s.subMapKeys.displayStandSlot = s.inventory.stands.DisplayStandAdd(77, 599, 1);

        EXPECT_EQ(TakeWarpDoor(s, params_, fader_), c.leaves);
        EXPECT_EQ(params_.ints[kParamSubMap], c.nextSubMap);
        EXPECT_EQ(params_.ints[kParamReturnMode], c.returnMode);
        EXPECT_EQ(params_.ints[kParamLoadSaved], c.leaves && c.subMap == 0 ? 1 : 0);
        EXPECT_EQ(fader_.State() == FadeState::kFading, c.leaves);
        if (c.leaves) {
            EXPECT_EQ(fader_.Target(), kScenePlayAgain);
        }
        EXPECT_EQ(DropCount(), c.leaves ? 0 : 1);
        EXPECT_EQ(ReadFile(kPlayerFile) != kOld, c.leaves);
        EXPECT_EQ(Head(kWorldFile, 4) != kOld, c.worldWritten);
        EXPECT_EQ(s.inventory.stands.DisplayStandFind(77).value,
                  c.leaves && c.subMap > 0 ? 0 : 599);
    }
}

// Leaving would lose what only memory holds; the player stays and can try again.
TEST_F(WorldStartTest, ADoorWhoseSaveFailsKeepsThePlayer) {
    struct Case {
        const char* name;
        int subMap;
        int object;
        const char* blocked;
    };
    const Case cases[] = {
        {"warp door, world not written", 0, kWarpDoor, kWorldFile},
        {"return door, player data not written", 4, kReturnDoor, kPlayerFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartCase(false);
        PlayState& s = *state_;
        s.world.objects[30 * kWorldWidth + 20] = c.object;
        s.world.info[0] = 30 * kWorldWidth + 20;
        params_.ints[kParamSubMap] = c.subMap;
        s.drops.SpawnDrop(40, 10, 10, 1);
        Block(c.blocked);

        EXPECT_FALSE(TakeWarpDoor(s, params_, fader_));
        EXPECT_EQ(params_.ints[kParamSubMap], c.subMap);
        EXPECT_EQ(params_.ints[kParamReturnMode], 0);
        EXPECT_NE(fader_.State(), FadeState::kFading);
        EXPECT_EQ(DropCount(), 1);

        // The door waits until the player has stepped off it, then tries again and leaves
        // once the save works.
        std::filesystem::remove(folder_ + "/" + c.blocked + ".next");
        EXPECT_FALSE(TakeWarpDoor(s, params_, fader_));
        EXPECT_FALSE(FileExists(c.blocked));
        s.playerY += kCellPixels;
        EXPECT_FALSE(TakeWarpDoor(s, params_, fader_));
        s.playerY -= kCellPixels;
        EXPECT_TRUE(TakeWarpDoor(s, params_, fader_));
    }
}

TEST_F(WorldStartTest, TheEndingItemLeavesTheOverworldOnlyAfterASave) {
    struct Case {
        const char* name;
        int subMap;
        int selectedItem;
        int count;
        const char* blocked;  // nullptr: every file can be written
        bool leaves;
        int idLeft;
        int countLeft;
    };
    const Case cases[] = {
        // The last one empties its slot before the save: the trip's player data is without it.
        {"overworld", 0, 599, 1, nullptr, true, 0, 0},
        {"in a sub-map", 2, 599, 2, nullptr, false, 599, 2},
        {"another item selected", 0, 598, 2, nullptr, false, 598, 2},
        {"the world cannot be saved", 0, 599, 2, kWorldFile, false, 599, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartCase(false);
        PlayState& s = *state_;
        InventoryData& inventory = s.inventory;
        const int slot = inventory.hotbarSelection.value;
        inventory.inventoryIds[slot] = c.selectedItem;
        inventory.inventoryCounts[slot] = c.count;
        params_.ints[kParamSubMap] = c.subMap;
        if (c.blocked) Block(c.blocked);

        EXPECT_EQ(TravelToEndingMap(s, params_, fader_), c.leaves);
        EXPECT_EQ(params_.ints[kParamSubMap], c.leaves ? 11 : c.subMap);
        EXPECT_EQ(params_.ints[kParamLoadSaved], c.leaves ? 1 : 0);
        EXPECT_EQ(fader_.State() == FadeState::kFading, c.leaves);
        EXPECT_EQ(inventory.inventoryIds[slot], c.idLeft);
        EXPECT_EQ(inventory.inventoryCounts[slot], c.countLeft);
        if (c.leaves) {
            InventoryData reloaded;
            ASSERT_EQ(LoadPlayerData(reloaded, DataDirectoryPath(kPlayerDataFileLine)),
                      PlayerDataLoad::kLoaded);
            EXPECT_EQ(reloaded.inventoryIds[slot], 0);
        }
    }
}

// The visit's start. World files are written here without the game's writer (every cell 0
// but a few), which is quick; reading one back is what the overworld cases cost.
class StartWorldTest : public WorldStartTest {
protected:
    // Door 3 of the world below stands on cell (row 30, column 20).
    static constexpr CellIndex kDoor3 = 30 * kWorldWidth + 20;
    static constexpr CellIndex kMarkedCell = 1234;

    // One world file for every case of the test, written once: all-zero layers but terrain
    // 9 on the marked cell and warp door 3.
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/brask_world_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        worldFolder_ = pattern;
        // Written in pieces of 131,072 cells; both marked cells lie in the first piece.
        constexpr int kPieceCells = 1 << 17;
        std::string piece;
        for (int k = 0; k < kPieceCells; ++k)
            piece += "000,";
        std::ofstream out(worldFolder_ + "/world.txt", std::ios::binary);
        for (const auto& [cell, value] :
             {std::pair{kMarkedCell, 9}, std::pair{kDoor3, kWarpDoor}}) {
            std::string first = piece;
            first.replace(4 * static_cast<std::size_t>(cell), 3,
                          std::to_string(value + 1000).substr(1));
            out << "i," << first;
            int cells = kPieceCells;
            for (; cells + kPieceCells <= kWorldCells; cells += kPieceCells)
                out << piece;
            // The rest, without the comma after the last value.
            out << piece.substr(0, 4 * static_cast<std::size_t>(kWorldCells - cells) - 1) << "\r\n";
        }
        out << "i";
        for (int k = 0; k < 11; ++k)
            out << (k == 2 ? ",0000090020" : ",0000000000");
        out << "\r\n";
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(worldFolder_, ignored);
    }
    // The shared world file as this case's world file (a save replaces the name, never the
    // shared file's contents).
    void PutWorldFile() const {
        const std::string path = folder_ + "/" + kWorldFile;
        std::filesystem::remove(path);
        std::filesystem::create_hard_link(worldFolder_ + "/world.txt", path);
    }
    // The world maker of the new-game cases: hands over the world above and claims shop 5.
    WorldMaker Maker(bool writes) {
        return [this, writes](InventoryData& inventory, const FileChunkSink& sink) {
            ++worldsMade_;
            if (!writes) return false;
            inventory.shops.ShopAlloc(5);
            std::ifstream in(worldFolder_ + "/world.txt", std::ios::binary);
            std::string piece(1 << 20, '\0');
            while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) ||
                   in.gcount() > 0)
                if (!sink(std::string_view(piece.data(), static_cast<std::size_t>(in.gcount()))))
                    return false;
            return true;
        };
    }
    // A saved game: the progress, a key reassigned, and one stack in the player data.
    void PutSavedGame() {
        SaveData& save = state_->save;
        SaveProgress& p = save.progress;
        p.savedX = 1000;
        p.savedY = 2000;
        p.spawnX = 300;
        p.spawnY = 400;
        p.timeOfDay = 250;
        p.money = 123'456'789;
        p.dayFlag = 0;
        p.morningEvent = 1;
        p.recipeLevel = 77;
        save.keyConfiguration[kActionCancel] = 64;
        ASSERT_FALSE(save.WriteSaveData());
        save.progress = {};
        InventoryData inventory;
        inventory.inventoryIds[3] = 44;
        inventory.inventoryCounts[3] = 2;
        ASSERT_FALSE(SavePlayerData(inventory, ReadSavePaths()));
    }
    // A 100 x 100 template of land with a return door at (10, 20), two chests and a stand.
    void PutTemplate(int line) const {
        std::string terrain = "i";
        std::string objects = "i";
        for (int k = 0; k < kSubMapSize * kSubMapSize; ++k) {
            terrain += ",1";
            const int object = k == 10 * kSubMapSize + 20 ? kReturnDoor
                               : k == 5 || k == 7         ? 701
                               : k == 9                   ? 700
                                                          : 0;
            objects += ',';
            objects += std::to_string(object);
        }
        Put("Data/map" + std::to_string(line) + ".txt", terrain + "\r\n" + objects + "\r\n");
    }
    void Start() { StartWorld(*state_, params_, fader_, input_, Maker(true)); }
    // LOAD GAME.
    void LoadSaved() {
        params_.ints[kParamLoadSaved] = 1;
        Start();
    }
    // The player data of a saved game with nothing in it.
    void PutEmptyPlayerData() const {
        InventoryData empty;
        ASSERT_FALSE(SavePlayerData(empty, ReadSavePaths()));
    }
    // Whether a line of the open message holds `text`.
    bool NoticeSays(const std::string& text) const {
        const std::vector<std::string>& lines = state_->notice.lines;
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    static inline std::string worldFolder_;
    InputManager input_;
    int worldsMade_ = 0;
};

TEST_F(StartWorldTest, TheOverworldIsEnteredByTheParameters) {
    struct Case {
        const char* name;
        int subMap;
        int returnMode;
        bool damagedPlayerData;
        int x, y;  // where the player stands
        int spawnX, spawnY;
    };
    const Case cases[] = {
        {"the saved overworld", 0, 0, false, 1000, 2000, 300, 400},
        // Below door 3's cell (30, 20): (20 x 32 + 16, 31 x 32). The spawn point in memory
        // is not reloaded on the way back.
        {"back through door 3", 3, kReturnThroughDoor, false, 656, 992, 7, 8},
        // A damaged player data file is kept aside and said so; the game goes on with nothing
        // carried once the player has chosen to.
        {"back after dying", 3, kReturnAfterDeath, true, 300, 400, 7, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        PutSavedGame();
        if (c.damagedPlayerData) Put(kPlayerFile, "i,1\r\n");
        PutWorldFile();
        PlayState& s = *state_;
        s.spawnX = 7;
        s.spawnY = 8;
        s.dead = 1;
        s.kind = kKindDead;
        s.hp.SetBoundedValue(0);
        s.inventory.windowKind = kWindowDeath;
        s.inventory.returnToTitle = 1;
        params_.ints[kParamLoadSaved] = 1;
        params_.ints[kParamSubMap] = c.subMap;
        params_.ints[kParamReturnMode] = c.returnMode;
        params_.ints[40] = 9;

        Start();
        if (c.damagedPlayerData) {
            EXPECT_EQ(s.notice.choice, NoticeChoice::kGoOnOrTitle);
            EXPECT_TRUE(NoticeSays("Save/player.txt is damaged."));
            EXPECT_TRUE(NoticeSays("It is kept as Save/player.txt.damaged-1."));
            AnswerLoadNotice(s, params_, fader_, NoticeAnswer::kDecide);
        }
        EXPECT_FALSE(s.notice.Open());
        EXPECT_EQ(worldsMade_, 0);
        EXPECT_EQ(s.worldStarted, 1);
        EXPECT_EQ(fader_.State(), FadeState::kFading);
        EXPECT_EQ(fader_.Target(), kScenePlay);
        EXPECT_EQ(s.world.terrain[kMarkedCell], 9);
        EXPECT_EQ(s.world.objects[kDoor3], kWarpDoor);
        EXPECT_EQ(s.world.info[2], kDoor3);
        EXPECT_EQ(s.playerX, c.x);
        EXPECT_EQ(s.playerY, c.y);
        EXPECT_EQ(s.cameraX, c.x);
        EXPECT_EQ(s.cameraY, c.y);
        EXPECT_EQ(s.spawnX, c.spawnX);
        EXPECT_EQ(s.spawnY, c.spawnY);
        // Coming back forgets the trip: every parameter is 0 again.
        EXPECT_EQ(params_.ints[kParamSubMap], 0);
        EXPECT_EQ(params_.ints[40], c.subMap == 0 ? 9 : 0);
        EXPECT_EQ(s.inventory.inventoryIds[3], c.damagedPlayerData ? 0 : 44);
        EXPECT_EQ(FileExists(std::string(kPlayerFile) + ".damaged-1"), c.damagedPlayerData);
        // The player and the clock as saved.
        EXPECT_EQ(s.world.clock.timeOfDay, 250);
        EXPECT_EQ(s.world.clock.dayFlag, 0);
        EXPECT_EQ(s.world.clock.morningEventDone, 1);
        EXPECT_EQ(s.inventory.money.value, 99'999'999);
        EXPECT_EQ(s.save.progress.recipeLevel, 77);
        EXPECT_EQ(input_.Mask(kActionCancel), 64);
        EXPECT_EQ(s.hp.value, 100);
        EXPECT_EQ(s.dead, 0);
        EXPECT_EQ(s.kind, 0);
        EXPECT_EQ(s.inventory.windowKind, kWindowNone);
        EXPECT_EQ(s.inventory.returnToTitle, 0);
        EXPECT_EQ(s.inventory.helpFlag, 1);
        const Sprite& tiles = s.sprites[kSpriteTerrain];
        EXPECT_EQ(tiles.x.lower, -500);
        EXPECT_EQ(tiles.y.upper, 0);
    }
}

// A game saved as the player took door 3 loads with him on the door, and a spawn point may
// lie on one: the door takes him only once he has stepped off it and back on.
TEST_F(StartWorldTest, APlayerPutOnADoorTravelsOnlyAfterSteppingOnIt) {
    const int onDoorX = 20 * kCellPixels + 16;
    const int onDoorY = 30 * kCellPixels + 8;
    SaveProgress& progress = state_->save.progress;
    progress.savedX = onDoorX;
    progress.savedY = onDoorY;
    progress.spawnX = onDoorX;
    progress.spawnY = onDoorY;
    ASSERT_FALSE(state_->save.WriteSaveData());
    PutWorldFile();
    PutEmptyPlayerData();
    params_.ints[kParamLoadSaved] = 1;
    Start();
    PlayState& s = *state_;
    ASSERT_FALSE(s.notice.Open()) << "a whole save loads without a message";
    ASSERT_EQ(s.world.objects[kDoor3], kWarpDoor);
    ASSERT_EQ(s.playerY, onDoorY);
    EXPECT_FALSE(TakeWarpDoor(s, params_, fader_)) << "loaded onto the door";
    EXPECT_EQ(params_.ints[kParamSubMap], 0);

    // A respawn at a spawn point on the door.
    s.playerY += kCellPixels;
    s.dead = 1;
    s.inventory.respawnChoice = 1;
    ASSERT_EQ(UpdateDeath(s, params_, fader_), DeathStep::kRespawned);
    ASSERT_EQ(s.playerY, onDoorY);
    EXPECT_FALSE(TakeWarpDoor(s, params_, fader_)) << "respawned onto the door";
    EXPECT_EQ(params_.ints[kParamSubMap], 0);

    s.playerY += kCellPixels;
    EXPECT_FALSE(TakeWarpDoor(s, params_, fader_));
    s.playerY = onDoorY;
    EXPECT_TRUE(TakeWarpDoor(s, params_, fader_)) << "stepped back on";
    EXPECT_EQ(params_.ints[kParamSubMap], 3);
}

// A point where the player's feet would leave the world comes only from a damaged save
// file, and no step leads out of it: the spawn point stands in for such a position, the new
// game's start for such a spawn point. The feet reach 8 pixels left and right of the
// position and 16 below it.
TEST_F(StartWorldTest, ASavedPointOutsideTheWorldIsNotTaken) {
    struct Case {
        const char* name;
        const char* progressLine;  // the save file's second line
        int subMap, returnMode;
        int x, y, spawnX, spawnY;
    };
    const Case cases[] = {
        // A line cut short makes the file damaged: once the player goes on, its defaults are
        // zeros, the world's corner.
        {"a progress line cut after its first value", "i,2", 0, 0, 48'000, 48'000, 48'000, 48'000},
        {"a position past the last column", "i,95992,2000,300,400,0,0,0,1,0,0,0,0,0,0,0", 0, 0, 300,
         400, 300, 400},
        {"feet on the world's first pixels, a spawn point one pixel further",
         "i,8,0,7,95983,0,0,0,1,0,0,0,0,0,0,0", 0, 0, 8, 0, 48'000, 48'000},
        {"back after dying to a spawn point below the world",
         "i,1000,2000,300,95984,0,0,0,1,0,0,0,0,0,0,0", 3, kReturnAfterDeath, 48'000, 48'000, 7, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        // The whole file of the defaults, with this second line.
        std::string progress = state_->save.SaveFileText();
        const std::size_t second = progress.find('\n') + 1;
        progress.replace(second, progress.find('\n', second) + 1 - second,
                         std::string(c.progressLine) + "\r\n");
        Put(kSaveFile, progress);
        PutWorldFile();
        PutEmptyPlayerData();
        state_->spawnX = 7;
        state_->spawnY = 8;
        params_.ints[kParamLoadSaved] = 1;
        params_.ints[kParamSubMap] = c.subMap;
        params_.ints[kParamReturnMode] = c.returnMode;

        Start();
        const bool cut = std::string(c.progressLine) == "i,2";
        EXPECT_EQ(state_->notice.Open(), cut);
        if (cut) {
            EXPECT_TRUE(NoticeSays("Save/save.txt is damaged."));
            AnswerLoadNotice(*state_, params_, fader_, NoticeAnswer::kDecide);
        }
        EXPECT_EQ(fader_.Target(), kScenePlay);
        EXPECT_EQ(state_->playerX, c.x);
        EXPECT_EQ(state_->playerY, c.y);
        EXPECT_EQ(state_->cameraX, c.x);
        EXPECT_EQ(state_->spawnX, c.spawnX);
        EXPECT_EQ(state_->spawnY, c.spawnY);
    }
}

// The clock's half day is 600 units; a night's sleep saves at 600.
TEST_F(StartWorldTest, ASavedTimeOfDayIsTakenWithinTheHalfDay) {
    const std::pair<int, int> cases[] = {{250, 250}, {600, 600},          {0, 0},
                                         {-5, 0},    {-2'147'483'647, 0}, {2'147'483'647, 600}};
    for (const auto& [saved, taken] : cases) {
        SCOPED_TRACE(saved);
        Fresh();
        PutTemplate(kFirstSubMapLine);
        PutEmptyPlayerData();
        state_->save.progress.timeOfDay = saved;
        ASSERT_FALSE(state_->save.WriteSaveData());
        params_.ints[kParamLoadSaved] = 1;
        params_.ints[kParamSubMap] = 1;

        Start();
        EXPECT_EQ(state_->world.clock.timeOfDay, taken);
    }
}

TEST_F(StartWorldTest, ASubMapIsBuiltFromItsTemplate) {
    struct Case {
        const char* name;
        int subMap;
        int line;
        int x, y;
        int drops;
    };
    const Case cases[] = {
        // Below the return door at (10, 20): (20 x 32 + 16, 11 x 32).
        {"sub-map 2", 2, kFirstSubMapLine + 1, 656, 352, 0},
        // The ending's sub-map always receives the player below cell (50, 50), where items
        // 105 and 390 wait.
        {"the ending's sub-map", 11, kLastSubMapLine, 1616, 1632, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        PutTemplate(c.line);
        PutEmptyPlayerData();
        PlayState& s = *state_;
        // A stand key left from an earlier sub-map is not the key of this one, and the drops
        // of the map left behind do not lie in this one.
        s.subMapKeys.displayStandKey = 4321;
        s.drops.SpawnDrop(44, 100, 100, 3);
        params_.ints[kParamLoadSaved] = 1;
        params_.ints[kParamSubMap] = c.subMap;

        Start();
        EXPECT_EQ(s.playerX, c.x);
        EXPECT_EQ(s.playerY, c.y);
        EXPECT_EQ(s.cameraY, c.y);
        EXPECT_EQ(params_.ints[kParamSubMap], c.subMap);
        EXPECT_EQ(s.world.objects[10 * kWorldWidth + 20], kReturnDoor);
        EXPECT_EQ(s.world.terrain[99 * kWorldWidth + 99], 1);
        EXPECT_EQ(s.world.terrain[100], 0);
        EXPECT_EQ(DropCount(), c.drops);
        if (c.drops == 2) {
            EXPECT_EQ(s.drops.itemIds[0], 105);
            EXPECT_EQ(s.drops.itemIds[1], 390);
            EXPECT_EQ(s.drops.xs[1], c.x);
        }
        // The chests are claimed for their loot with the sub-map's keys and released with
        // the sub-map.
        const SubMapKeys& keys = s.subMapKeys;
        EXPECT_GE(s.inventory.storage.StorageFind(keys.ContainerKey(5)), 0);
        EXPECT_GE(s.inventory.storage.StorageFind(keys.ContainerKey(7)), 0);
        EXPECT_EQ(s.inventory.stands.DisplayStandFind(keys.ContainerKey(9)).value, 599);
        EXPECT_EQ(keys.displayStandKey, kSubMapKeyBase + 9);
        ReleaseSubMapTables(s);
        EXPECT_EQ(s.inventory.storage.StorageFind(kSubMapKeyBase + 5), -1);
        EXPECT_EQ(s.inventory.storage.StorageFind(kSubMapKeyBase + 7), -1);
        // The layers hold the sub-map until the next visit: its cells keep its keys.
        EXPECT_EQ(keys.ContainerKey(9), kSubMapKeyBase + 9);
    }
}

// What the player gains in a sub-map, and a night he sleeps away there, reach the overworld
// whichever way he leaves: through the return door, or by Escape's save and a LOAD GAME,
// which starts him in the overworld where the save made at its door put him.
TEST_F(StartWorldTest, ASubMapsGainsAndTheNightSleptThereReachTheOverworld) {
    constexpr int kWornPick = 60;
    constexpr CellIndex kBedCell = 12 * kWorldWidth + 25;
    struct Case {
        const char* name;
        bool byDoor;
        int x, y;
    };
    const Case cases[] = {
        // Below door 3's cell (30, 20).
        {"through the return door", true, 656, 992},
        // The saved game's position, saved when door 3 was taken.
        {"Escape's save, then LOAD GAME", false, 1000, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        PutSavedGame();  // saved at night
        PutWorldFile();
        PutTemplate(kFirstSubMapLine + 2);
        params_.ints[kParamLoadSaved] = 1;
        params_.ints[kParamSubMap] = 3;
        Start();
        ASSERT_FALSE(state_->notice.Open());
        ASSERT_EQ(state_->world.clock.dayFlag, 0);

        // A pick worn and money spent in the sub-map, and a night's sleep in its bed.
        PlayState& visit = *state_;
        visit.inventory.inventoryIds[5] = kWornPick;
        visit.inventory.inventoryCounts[5] = 56;
        visit.inventory.money.SetBoundedValue(1000);
        visit.world.objects[kBedCell] = 55;
        visit.cursorX.value = (kBedCell % kWorldWidth) * kCellPixels + 5;
        visit.cursorY.value = (kBedCell / kWorldWidth) * kCellPixels + 5;
        UseObjectAtCursor(visit, params_, fader_);
        ASSERT_FALSE(visit.notice.Open());
        if (c.byDoor) {
            visit.playerX = 20 * kCellPixels + 16;
            visit.playerY = 10 * kCellPixels + 8;
            ASSERT_TRUE(TakeWarpDoor(visit, params_, fader_));
            UnloadWorld(visit);
        } else {
            ASSERT_FALSE(SaveGame(visit, params_));
            // A new run of the program: LOAD GAME.
            state_ = std::make_unique<PlayState>();
            params_ = SceneParameters{};
            params_.ints[kParamLoadSaved] = 1;
        }
        fader_.ResetFade();
        Start();
        PlayState& s = *state_;
        ASSERT_FALSE(s.notice.Open());
        EXPECT_EQ(params_.ints[kParamSubMap], 0);
        EXPECT_EQ(s.world.objects[kDoor3], kWarpDoor);
        EXPECT_EQ(s.playerX, c.x);
        EXPECT_EQ(s.playerY, c.y);
        EXPECT_EQ(s.inventory.inventoryIds[5], kWornPick);
        EXPECT_EQ(s.inventory.inventoryCounts[5], 56);
        EXPECT_EQ(s.inventory.money.value, 1000);
        // The overworld's night is over: its clock stands at the end of the half day, and
        // the next tick is the dawn.
        EXPECT_EQ(s.world.clock.timeOfDay, 600);
        EXPECT_TRUE(s.world.TickClock(s.save.progress, s.world.clock.sample, false).dawn);
        EXPECT_EQ(s.world.clock.dayFlag, 1);
    }
}

// A new game whose world, player data or progress cannot be written replaces none of the
// three: the message names the file and the cause, and the only way is back to the title. A
// folder in a file's own place is found before anything is written, and stays.
TEST_F(StartWorldTest, ANewGameWhoseFilesCannotBeWrittenSaysSoAndKeepsTheLastSave) {
    struct Case {
        const char* suffix;  // where the folder is put: at the file's name and this
        const char* cause;
    };
    for (const char* file : {kWorldFile, kPlayerFile, kSaveFile}) {
        for (const Case& c :
             {Case{".next", "another file is in the way"}, Case{"", "a folder is in its place"}}) {
            SCOPED_TRACE(std::string(file) + c.suffix);
            Fresh();
            PutOldFiles();
            const std::string blocked = folder_ + "/" + file + c.suffix;
            std::filesystem::remove(blocked);
            std::filesystem::create_directories(blocked + "/inside");
            params_.ints[kParamLoadSaved] = 0;
            Start();
            EXPECT_TRUE(std::filesystem::is_directory(blocked + "/inside"));
            std::filesystem::remove_all(blocked);
            EXPECT_FALSE(state_->world.HasLayers());
            EXPECT_EQ(state_->notice.choice, NoticeChoice::kTitle);
            EXPECT_TRUE(NoticeSays("THE NEW GAME COULD NOT BE STARTED"));
            // The progress is read first, for its volumes and keys: a folder in its place is
            // met there.
            const bool read = *c.suffix == '\0' && file == std::string(kSaveFile);
            EXPECT_TRUE(NoticeSays(std::string(file) +
                                   (read ? " could not be read: " : " could not be written: ") +
                                   c.cause + "."));
            EXPECT_TRUE(NoticeSays("The last good save is kept as it was."));
            for (const char* name : {kSaveFile, kWorldFile, kPlayerFile}) {
                if (name != file || *c.suffix != '\0') EXPECT_EQ(ReadFile(name), kOld) << name;
                EXPECT_FALSE(FileExists(std::string(name) + ".next")) << name;
            }
            AnswerLoadNotice(*state_, params_, fader_, NoticeAnswer::kDecide);
            EXPECT_FALSE(state_->notice.Open());
            EXPECT_EQ(fader_.Target(), kSceneTitle);
        }
    }
}

// A saved world that cannot be read is said so, and the player chooses: a new game, with
// the lost game's files kept beside theirs under names of their own, which a message over the
// new game names, or the title with the files as they are. Nothing is written before the
// answer. START over a lost world keeps its files as LOAD GAME's new game does.
TEST_F(StartWorldTest, AGameWithoutAReadableWorldStartsAnewOrGoesBackToTheTitle) {
    struct Case {
        const char* name;
        int loadSaved;
        const char* worldFile;  // nullptr: none
        bool worldWritten;      // the new world could be written
        NoticeAnswer answer;    // kNone: no message
        bool starts;
        bool damagedKept;
    };
    const Case cases[] = {
        {"START over a missing world", 0, nullptr, true, NoticeAnswer::kNone, true, false},
        {"damaged saved world, a new game", 1, "i,1\r\n", true, NoticeAnswer::kDecide, true, true},
        {"no saved world, a new game", 1, nullptr, true, NoticeAnswer::kDecide, true, false},
        {"damaged saved world, back to the title", 1, "i,1\r\n", true, NoticeAnswer::kCancel, false,
         true},
        // Nothing else is written: the previous save stays whole.
        {"new world not written", 0, kOld, false, NoticeAnswer::kNone, false, false},
        {"damaged world, new world not written", 1, "i,1\r\n", false, NoticeAnswer::kDecide, false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        worldsMade_ = 0;
        PutOldFiles();
        ASSERT_FALSE(SavePlayerData(state_->inventory, ReadSavePaths()));
        state_->save.progress.money = 4321;
        ASSERT_FALSE(state_->save.WriteSaveData());
        const std::string progress = ReadFile(kSaveFile);
        const std::string player = ReadFile(kPlayerFile);
        if (c.worldFile) {
            Put(kWorldFile, c.worldFile);
        } else {
            std::filesystem::remove(folder_ + "/" + kWorldFile);
        }
        // The copy of an earlier damaged world stays as it is.
        const std::string earlier = std::string(kWorldFile) + ".damaged-1";
        Put(earlier, "earlier");
        params_.ints[kParamLoadSaved] = c.loadSaved;
        PlayState& s = *state_;
        s.inventory.creatureGroups.CreatureGroupAlloc(777);
        s.drops.SpawnDrop(44, kNewGameStartX, kNewGameStartY, 3);

        StartWorld(s, params_, fader_, input_, Maker(c.worldWritten));
        const bool asked = c.answer != NoticeAnswer::kNone;
        if (asked || c.worldWritten) {
            EXPECT_EQ(s.notice.choice, asked ? NoticeChoice::kNewGameOrTitle : NoticeChoice::kBack);
        }
        if (asked) {
            EXPECT_EQ(worldsMade_, 0);
            EXPECT_TRUE(NoticeSays(c.worldFile ? "Save/world.txt is damaged."
                                               : "Save/world.txt is missing."));
            // A missing world names the copy an earlier load kept of it.
            EXPECT_TRUE(NoticeSays(c.worldFile ? "kept as Save/world.txt.damaged-2."
                                               : "A copy was kept earlier as "
                                                 "Save/world.txt.damaged-1."));
            EXPECT_EQ(ReadFile(kPlayerFile), player);
            EXPECT_EQ(ReadFile(kSaveFile), progress);
            EXPECT_FALSE(s.world.HasLayers());
            AnswerLoadNotice(s, params_, fader_, c.answer);
            if (!s.worldStarted) StartWorld(s, params_, fader_, input_, Maker(c.worldWritten));
        }
        if (!c.worldWritten) {
            // The new game that could not be written says so before the title.
            EXPECT_EQ(s.notice.choice, NoticeChoice::kTitle);
            EXPECT_TRUE(NoticeSays("Save/world.txt could not be written."));
            AnswerLoadNotice(s, params_, fader_, NoticeAnswer::kDecide);
        }
        // A new game that started waits under the message of where the lost game's files are.
        EXPECT_EQ(s.notice.choice, c.starts ? NoticeChoice::kBack : NoticeChoice::kNone);
        EXPECT_EQ(worldsMade_, c.answer == NoticeAnswer::kCancel ? 0 : 1);
        EXPECT_EQ(fader_.Target(), c.starts ? kScenePlay : kSceneTitle);
        EXPECT_EQ(ReadFile(earlier), "earlier");
        EXPECT_EQ(FileExists(std::string(kWorldFile) + ".damaged-2"), c.damagedKept);
        // The player data and the progress of a world that cannot be read are kept beside
        // theirs once a new game replaces them, and the message says where: a new game that
        // is refused moves nothing.
        EXPECT_EQ(FileExists(std::string(kPlayerFile) + ".old-1"), c.starts);
        if (c.starts) {
            EXPECT_EQ(ReadFile(std::string(kPlayerFile) + ".old-1"), player);
            EXPECT_EQ(ReadFile(std::string(kSaveFile) + ".old-1"), progress);
            EXPECT_TRUE(NoticeSays("  Save/player.txt is kept as Save/player.txt.old-1."));
            EXPECT_TRUE(NoticeSays("  Save/save.txt is kept as Save/save.txt.old-1."));
            EXPECT_FALSE(NoticeSays("Save/world.txt")) << "no world was there to keep";
        } else {
            EXPECT_FALSE(FileExists(std::string(kSaveFile) + ".old-1"));
        }
        if (!c.starts) {
            // Nothing to save while the fade runs: an Escape now must not replace the last
            // game's files with the emptied inventory.
            EXPECT_FALSE(s.world.HasLayers());
            EXPECT_TRUE(SaveGame(s, params_));
            EXPECT_EQ(ReadFile(kSaveFile), progress);
            EXPECT_EQ(ReadFile(kPlayerFile), player);
            continue;
        }
        EXPECT_EQ(s.world.terrain[kMarkedCell], 9);
        EXPECT_EQ(s.playerX, kNewGameStartX);
        EXPECT_EQ(s.playerY, kNewGameStartY);
        EXPECT_EQ(s.spawnX, kNewGameStartX);
        EXPECT_EQ(s.spawnY, kNewGameStartY);
        EXPECT_EQ(s.inventory.music.itemIds[0], 37);
        EXPECT_EQ(s.inventory.music.counts[0], 1);
        EXPECT_EQ(s.save.progress.recipeLevel, 49);
        EXPECT_GE(s.inventory.shops.ShopFind(5), 0);
        // The pens and the drops of an earlier game are not in the new world.
        EXPECT_EQ(s.inventory.creatureGroups.CreatureGroupFind(777), -1);
        EXPECT_EQ(DropCount(), 0);
        SaveData reread;
        EXPECT_EQ(reread.progress.savedX, kNewGameStartX);
        EXPECT_EQ(reread.progress.spawnY, kNewGameStartY);
        // The new world's shops are in the new player data, and so is the record the new game
        // starts with: a game that ends before its next save still has it.
        EXPECT_NE(ReadFile(kPlayerFile).find("i,0000000005,"), std::string::npos);
        InventoryData saved;
        ASSERT_EQ(LoadPlayerData(saved, DataDirectoryPath(kPlayerDataFileLine)),
                  PlayerDataLoad::kLoaded);
        EXPECT_EQ(saved.music.itemIds[0], 37);
        EXPECT_EQ(saved.music.counts[0], 1);
    }
}

// The overworld's chest and stand on cells 5 and 9 (its top-left corner) share their numbers
// with a chest and the stand of the sub-map's template. The visit leaves them as they are, a
// save in the sub-map writes them and nothing of the sub-map's (a sub-map is never saved),
// and leaving frees the sub-map's own only.
TEST_F(StartWorldTest, ASubMapsContainersStayApartFromTheOverworlds) {
    PutTemplate(kFirstSubMapLine + 1);
    {
        InventoryData overworld;
        const int chest = overworld.storage.StorageAlloc(5);
        overworld.storage.itemIds[chest * kStorageStacks] = 40;
        overworld.storage.counts[chest * kStorageStacks] = 60;
        overworld.stands.DisplayStandAdd(9, 77, 1);
        ASSERT_FALSE(SavePlayerData(overworld, ReadSavePaths()));
    }
    PlayState& s = *state_;
    StorageTable& storage = s.inventory.storage;
    // Every stack of the sub-map's loot is of item 3.
    s.inventory.lootB.AllocIntGrid(999, 1);
    s.inventory.lootB[3] = 100;
    params_.ints[kParamLoadSaved] = 1;
    params_.ints[kParamSubMap] = 2;

    Start();
    const int overworldChest = storage.StorageFind(5);
    const int ownChest = s.subMapKeys.storageSlots[0];
    ASSERT_GE(overworldChest, 0);
    ASSERT_GE(ownChest, 0);
    EXPECT_NE(ownChest, overworldChest);
    EXPECT_EQ(storage.itemIds[overworldChest * kStorageStacks], 40);
    EXPECT_EQ(storage.counts[overworldChest * kStorageStacks], 60);
    EXPECT_EQ(storage.itemIds[ownChest * kStorageStacks], 3);

    ASSERT_FALSE(SaveGame(s, params_));
    {
        InventoryData saved;
        ASSERT_EQ(LoadPlayerData(saved, DataDirectoryPath(kPlayerDataFileLine)),
                  PlayerDataLoad::kLoaded);
        const int* keys = saved.storage.keys.Data();
        EXPECT_EQ(std::count(keys, keys + kStorageSlots, 5), 1);
        EXPECT_EQ(std::count(keys, keys + kStorageSlots, 7), 0);
        EXPECT_EQ(saved.storage.itemIds[saved.storage.StorageFind(5) * kStorageStacks], 40);
        const int* stands = saved.stands.keys.Data();
        EXPECT_EQ(std::count(stands, stands + kDisplayStandSlots, 9), 1);
        EXPECT_EQ(saved.stands.DisplayStandFind(9).value, 77);
    }
    // The save put the sub-map's own back.
    EXPECT_EQ(storage.keys[ownChest], kSubMapKeyBase + 5);
    EXPECT_EQ(storage.itemIds[ownChest * kStorageStacks], 3);
    EXPECT_GE(storage.StorageFind(kSubMapKeyBase + 7), 0);

    ReleaseSubMapTables(s);
    EXPECT_EQ(storage.StorageFind(5), overworldChest);
    EXPECT_EQ(storage.itemIds[overworldChest * kStorageStacks], 40);
    EXPECT_EQ(storage.keys[ownChest], 0);
    EXPECT_EQ(storage.StorageFind(kSubMapKeyBase + 7), -1);
    EXPECT_EQ(s.inventory.stands.DisplayStandFind(9).value, 77);
}

// What the player builds in a sub-map belongs to it: a save there writes none of it, and
// leaving frees its slots (a furnace slot is one of 255).
TEST_F(StartWorldTest, ContainersBuiltInASubMapGoWithIt) {
    PutTemplate(kFirstSubMapLine);
    {
        InventoryData overworld;
        overworld.storage.StorageAlloc(5);
        overworld.furnaces.FurnaceAlloc(6);
        ASSERT_FALSE(SavePlayerData(overworld, ReadSavePaths()));
    }
    PlayState& s = *state_;
    params_.ints[kParamLoadSaved] = 1;
    params_.ints[kParamSubMap] = 1;
    Start();
    InventoryData& inventory = s.inventory;
    inventory.hotbarSelection.value = 48;
    inventory.inventoryIds[48] = 600;
    inventory.inventoryCounts[48] = 9;
    // A furnace, a chest, a stand, a shop and a pen on row 40 of the sub-map, on ground
    // cleared of what the sub-map's decoration put there.
    const int objects[] = {8, 12, 156, 35, 96};
    for (int k = 0; k < 5; ++k) {
        const CellIndex cell = 40 * kWorldWidth + 40 + 2 * k;
        for (CellIndex clear : {cell, cell - kWorldWidth}) {
            s.world.terrain[clear] = 1;
            s.world.objects[clear] = 0;
        }
        s.cursorX.value = (40 + 2 * k) * kCellPixels + 5;
        s.cursorY.value = 40 * kCellPixels + 5;
        UseItem(s, params_, objects[k], kUsePlaceObject);
    }
    // Row 40's cells, and the keys of the sub-map's containers on them.
    const CellIndex row = 40 * kWorldWidth;
    const int rowKey = s.subMapKeys.ContainerKey(row);
    const int furnace = inventory.furnaces.FurnaceFind(rowKey + 40);
    const int chest = inventory.storage.StorageFind(rowKey + 42);
    ASSERT_GE(furnace, 0);
    ASSERT_GE(chest, 0);
    inventory.furnaces.slotIds[furnace * kFurnaceStacks] = 30;
    inventory.furnaces.slotCounts[furnace * kFurnaceStacks] = 4;
    inventory.storage.itemIds[chest * kStorageStacks] = 40;
    inventory.storage.counts[chest * kStorageStacks] = 2;
    ASSERT_GE(inventory.stands.DisplayStandFind(rowKey + 44).slot, 0);
    ASSERT_GE(inventory.shops.ShopFind(rowKey + 46), 0);
    ASSERT_GE(inventory.creatureGroups.CreatureGroupFind(rowKey + 48), 0);

    ASSERT_FALSE(SaveGame(s, params_));
    {
        InventoryData saved;
        ASSERT_EQ(LoadPlayerData(saved, DataDirectoryPath(kPlayerDataFileLine)),
                  PlayerDataLoad::kLoaded);
        EXPECT_EQ(saved.storage.StorageFind(5), 0);
        EXPECT_EQ(saved.furnaces.FurnaceFind(6), 0);
        EXPECT_EQ(saved.furnaces.FurnaceFind(row + 40), -1);
        EXPECT_EQ(saved.storage.StorageFind(row + 42), -1);
        EXPECT_EQ(saved.stands.DisplayStandFind(row + 44).slot, -1);
        EXPECT_EQ(saved.shops.ShopFind(row + 46), -1);
        EXPECT_EQ(saved.creatureGroups.CreatureGroupFind(row + 48), -1);
        const int* ids = saved.furnaces.slotIds.Data();
        EXPECT_EQ(std::count(ids, ids + kFurnaceSlots * kFurnaceStacks, 30), 0);
    }
    // The save put them back: the visit goes on with them.
    EXPECT_EQ(inventory.furnaces.FurnaceFind(rowKey + 40), furnace);
    EXPECT_EQ(inventory.storage.counts[chest * kStorageStacks], 2);

    ReleaseSubMapTables(s);
    EXPECT_EQ(inventory.furnaces.FurnaceFind(rowKey + 40), -1);
    EXPECT_EQ(inventory.furnaces.slotCounts[furnace * kFurnaceStacks], 0);
    EXPECT_EQ(inventory.storage.StorageFind(rowKey + 42), -1);
    EXPECT_EQ(inventory.storage.counts[chest * kStorageStacks], 0);
    EXPECT_EQ(inventory.stands.DisplayStandFind(rowKey + 44).slot, -1);
    EXPECT_EQ(inventory.shops.ShopFind(rowKey + 46), -1);
    EXPECT_EQ(inventory.creatureGroups.CreatureGroupFind(rowKey + 48), -1);
    EXPECT_EQ(inventory.storage.StorageFind(5), 0);
    EXPECT_EQ(inventory.furnaces.FurnaceFind(6), 0);
}

// A pen built in a sub-map that the player left for the title (its containers are not freed
// then) is gone when the next visit starts, even without player data to replace the
// creature groups kept in memory: it never comes back as a pen of the overworld, and what
// the overworld saves next loads again.
TEST_F(StartWorldTest, APenOfASubMapLeftForTheTitleIsGoneFromTheNextVisit) {
    PutTemplate(kFirstSubMapLine);
    PutEmptyPlayerData();
    PlayState& s = *state_;
    params_.ints[kParamLoadSaved] = 1;
    params_.ints[kParamSubMap] = 1;
    Start();
    const CellIndex pen = 40 * kWorldWidth + 40;
    for (CellIndex clear : {pen, pen - kWorldWidth}) {
        s.world.terrain[clear] = 1;
        s.world.objects[clear] = 0;
    }
    s.inventory.hotbarSelection.value = kHotbarFirstSlot;
    s.inventory.inventoryIds[kHotbarFirstSlot] = 600;
    s.inventory.inventoryCounts[kHotbarFirstSlot] = 1;
    s.cursorX.value = 40 * kCellPixels + 5;
    s.cursorY.value = 40 * kCellPixels + 5;
    UseItem(s, params_, 96, kUsePlaceObject);
    const OwnedIntArray& groups = s.inventory.creatureGroups.keys;
    ASSERT_EQ(std::count(groups.Data(), groups.Data() + groups.Size(), 0), groups.Size() - 1);
    ASSERT_FALSE(SaveGame(s, params_));

    // The title's way back into the overworld, whose player data is missing now.
    std::filesystem::remove(folder_ + "/" + kPlayerFile);
    PutWorldFile();
    params_ = SceneParameters{};
    params_.ints[kParamLoadSaved] = 1;
    s.worldStarted = 0;
    Start();
    ASSERT_EQ(s.notice.choice, NoticeChoice::kGoOnOrTitle);
    AnswerLoadNotice(s, params_, fader_, NoticeAnswer::kDecide);
    EXPECT_EQ(std::count(groups.Data(), groups.Data() + groups.Size(), 0), groups.Size());
    ASSERT_FALSE(SaveGame(s, params_));
    InventoryData saved;
    EXPECT_EQ(LoadPlayerData(saved, DataDirectoryPath(kPlayerDataFileLine)),
              PlayerDataLoad::kLoaded);
}

// The arrays of a container table: its keys, and the first of its stacks or counts.
struct TableArrays {
    OwnedIntArray* keys;
    OwnedIntArray* contents;
    int stride;  // contents per slot
};
TableArrays ArraysOf(InventoryData& inventory, ContainerTable table) {
    switch (table) {
        case ContainerTable::kFurnaces:
            return {&inventory.furnaces.keys, &inventory.furnaces.slotIds, kFurnaceStacks};
        case ContainerTable::kStorage:
            return {&inventory.storage.keys, &inventory.storage.itemIds, kStorageStacks};
        case ContainerTable::kDisplayStands:
            return {&inventory.stands.keys, &inventory.stands.itemIds, 1};
        case ContainerTable::kShops:
            return {&inventory.shops.keys, &inventory.shops.goodsIds, kShopGoods};
        case ContainerTable::kCreatureGroups:
            return {&inventory.creatureGroups.keys, &inventory.creatureGroups.counts,
                    kCreatureGroupKinds};
    }
    return {};
}

// Each container of a sub-map, the template's and those the player builds, stands on a cell
// whose number is the key of an overworld container (a cell of the overworld's top-left
// corner) that the player data brought. In the sub-map its window, a furnace's fire and its
// breaking are the sub-map's container's; the overworld's keeps its key and what it holds,
// and a save in the sub-map writes it as it was.
TEST_F(StartWorldTest, ASubMapsCellsFindItsOwnContainersNotTheOverworldsOfTheSameNumber) {
    constexpr CellIndex kRow = 40 * kWorldWidth;
    constexpr int kFuel = 203;
    constexpr int kOre = 250;
    struct Case {
        const char* name;
        CellIndex cell;
        int built;  // the object the player builds there, 0 for the template's container
        ContainerTable table;
        int window;  // kWindowNone: no window opens
        int marker;  // the first stack (count) of the overworld's container; 0 for the
                     // shop, whose goods are drawn anew
    };
    const Case cases[] = {
        {"the template's chest", 5, 0, ContainerTable::kStorage, kWindowStorage, 201},
        {"the template's stand", 9, 0, ContainerTable::kDisplayStands, kWindowDisplayStand, 202},
        {"a furnace", kRow + 40, 8, ContainerTable::kFurnaces, kWindowFurnace, kFuel},
        {"a chest", kRow + 42, 12, ContainerTable::kStorage, kWindowStorage, 204},
        {"a stand", kRow + 44, 156, ContainerTable::kDisplayStands, kWindowDisplayStand, 205},
        {"a shop", kRow + 46, 35, ContainerTable::kShops, kWindowShop, 0},
        {"a pen", kRow + 48, 96, ContainerTable::kCreatureGroups, kWindowNone, 3},
    };
    PutTemplate(kFirstSubMapLine);
    {
        InventoryData overworld;
        for (const Case& c : cases)
            ASSERT_GE(ClaimKeySlot(*ArraysOf(overworld, c.table).keys, c.cell), 0);
        ASSERT_FALSE(SavePlayerData(overworld, ReadSavePaths()));
    }
    PlayState& s = *state_;
    InventoryData& inventory = s.inventory;
    params_.ints[kParamLoadSaved] = 1;
    params_.ints[kParamSubMap] = 1;
    Start();
    ASSERT_EQ(fader_.Target(), kScenePlay);

    // The overworld's containers get their stacks, the furnace a fire that would burn.
    std::vector<int> overworldSlots;
    for (const Case& c : cases) {
        const TableArrays arrays = ArraysOf(inventory, c.table);
        const int slot = FindKeySlot(*arrays.keys, c.cell);
        ASSERT_GE(slot, 0) << c.name;
        (*arrays.contents)[slot * arrays.stride] = c.marker;
        overworldSlots.push_back(slot);
    }
    std::vector<int> results(kOre + 1, 0);
    std::vector<int> times(kOre + 1, 100);
    std::vector<int> burns(kOre + 1, 0);
    results[kOre] = kOre + 1;
    burns[kFuel] = 100;
    inventory.furnaces.SetSmeltTables(results.data(), times.data(), burns.data(), kOre + 1);
    inventory.furnaces.slotIds[overworldSlots[2] * kFurnaceStacks + 1] = kOre;

    // The player builds the others on row 40, on ground cleared of the decoration.
    inventory.hotbarSelection.value = kHotbarFirstSlot;
    std::vector<int> ownSlots;
    for (const Case& c : cases) {
        if (c.built == 0) {
            ownSlots.push_back(c.table == ContainerTable::kStorage ? s.subMapKeys.storageSlots[0]
                                                                   : s.subMapKeys.displayStandSlot);
            continue;
        }
        for (CellIndex clear : {c.cell, c.cell - kWorldWidth}) {
            s.world.terrain[clear] = 1;
            s.world.objects[clear] = 0;
        }
        inventory.inventoryIds[kHotbarFirstSlot] = 600;
        inventory.inventoryCounts[kHotbarFirstSlot] = 1;
        s.cursorX.value = c.cell % kWorldWidth * kCellPixels + 5;
        s.cursorY.value = c.cell / kWorldWidth * kCellPixels + 5;
        UseItem(s, params_, c.built, kUsePlaceObject);
        ASSERT_FALSE(s.subMapKeys.built.empty()) << c.name;
        ownSlots.push_back(s.subMapKeys.built.back().slot);
    }

    // The grown area ticks the sub-map's furnace, which has nothing to burn.
    s.playerX = 44 * kCellPixels;
    s.playerY = 45 * kCellPixels;
    UseItem(s, params_, 600, kUseGrowArea);
    EXPECT_EQ(s.world.objects[kRow + 40], 8) << "the furnace's fire";

    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        const TableArrays arrays = ArraysOf(inventory, c.table);
        const int own = ownSlots[k];
        const int overworld = overworldSlots[k];
        ASSERT_GE(own, 0);
        ASSERT_NE(own, overworld);
        s.cursorX.value = c.cell % kWorldWidth * kCellPixels + 5;
        s.cursorY.value = c.cell / kWorldWidth * kCellPixels + 5;
        inventory.windowKind = kWindowNone;
        UseObjectAtCursor(s, params_, fader_);
        EXPECT_EQ(inventory.windowKind, c.window);
        if (c.window != kWindowNone) {
            EXPECT_EQ(FindKeySlot(*arrays.keys, inventory.windowKey), own) << "the window's";
        }
        inventory.windowKind = kWindowNone;

        const int ownKey = (*arrays.keys)[own];
        SpawnDestroyDrops(s, kObjectLayerIndex, s.world.objects[c.cell], c.cell);
        EXPECT_EQ((*arrays.keys)[own], 0) << "the sub-map's slot is freed";
        EXPECT_EQ(FindKeySlot(*arrays.keys, ownKey), -1);
        EXPECT_EQ((*arrays.keys)[overworld], c.cell) << "the overworld's keeps its slot";
        EXPECT_EQ((*arrays.contents)[overworld * arrays.stride], c.marker);
    }

    ASSERT_FALSE(SaveGame(s, params_));
    InventoryData saved;
    ASSERT_EQ(LoadPlayerData(saved, DataDirectoryPath(kPlayerDataFileLine)),
              PlayerDataLoad::kLoaded);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TableArrays arrays = ArraysOf(saved, c.table);
        const int slot = FindKeySlot(*arrays.keys, c.cell);
        ASSERT_GE(slot, 0);
        if (c.table != ContainerTable::kShops) {
            EXPECT_EQ((*arrays.contents)[slot * arrays.stride], c.marker);
        }
    }
}

// A template that cannot be read is not entered: the player comes out below its door.
TEST_F(StartWorldTest, ASubMapThatCannotBeReadLeavesThePlayerInTheOverworld) {
    PutWorldFile();
    PutEmptyPlayerData();
    params_.ints[kParamLoadSaved] = 1;
    params_.ints[kParamSubMap] = 3;
    Put("Data/map20.txt", "i,1,2\r\n");

    Start();
    EXPECT_EQ(fader_.Target(), kScenePlay);
    EXPECT_EQ(state_->playerX, 656);
    EXPECT_EQ(state_->playerY, 992);
    EXPECT_EQ(params_.ints[kParamSubMap], 0);
    EXPECT_EQ(state_->world.objects[kDoor3], kWarpDoor);
}

}  // namespace

namespace {

// The start of a visit with the save's files failing it: a save cut short, a file that
// cannot be opened or set aside, a world that does not fit in memory.
class StartWorldFaultTest : public StartWorldTest {
protected:
    void TearDown() override {
        host_->ClearFileFaults();
        StartWorldTest::TearDown();
    }
    std::string SaveFolder() const { return folder_ + "/Save"; }
    // The number of the call `action` makes that is `kind` on the save folder's `name` (and
    // `to`, for a rename).
    int CallNumber(const std::function<void()>& action, const std::string& kind,
                   const std::string& name, const std::string& to = "") {
        std::string call = kind + " " + folder_ + "/" + name;
        if (!to.empty()) call += " -> " + folder_ + "/" + to;
        return FileCallNumber(*host_, SaveFolder(), action, call);
    }
    // Runs `action` with the call numbered `at` failing.
    void Failing(int at, const std::function<void()>& action) {
        ASSERT_GT(at, 0);
        host_->PlanFileFaults(FaultWithin(SaveFolder(), at));
        action();
        host_->ClearFileFaults();
    }
    // A saved game (the player at (1000, 2000), item 44 in slot 3) left by a save killed
    // between its renames: its files beside theirs as "<file>.next" and its journal, with
    // "old" at the files' names; with a label, the journal keeps each as "<file>.<label>-1".
    void PutSaveCutShort(const char* label = nullptr) {
        Fresh();
        PutSavedGame();
        PutWorldFile();
        std::string journal;
        for (const char* name : {kPlayerFile, kWorldFile, kSaveFile}) {
            std::filesystem::rename(folder_ + "/" + name, folder_ + "/" + name + ".next");
            Put(name, kOld);
            if (label) journal += std::string(name) + "." + label + "-1\n";
            journal += std::string(name) + ".next\n";
        }
        Put(std::string(kWorldFile) + ".saving", journal);
    }
    void ExpectTheSavedGame() {
        PlayState& s = *state_;
        EXPECT_FALSE(s.notice.Open());
        EXPECT_EQ(s.playerX, 1000);
        EXPECT_EQ(s.playerY, 2000);
        EXPECT_EQ(s.inventory.inventoryIds[3], 44);
        EXPECT_EQ(s.world.terrain[kMarkedCell], 9);
        for (const char* name : {kPlayerFile, kWorldFile, kSaveFile})
            EXPECT_FALSE(FileExists(std::string(name) + ".next")) << name;
        EXPECT_FALSE(FileExists(std::string(kWorldFile) + ".saving"));
    }
};

// A load finishes a save cut short before it reads anything; when it cannot, it says which
// file could not be brought together, plays nothing and writes nothing, and only goes back
// to the title; the next load, the cause gone, finishes the save and plays it.
TEST_F(StartWorldFaultTest, ALoadFinishesASaveCutShortOrSaysItCannot) {
    PutSaveCutShort();
    params_.ints[kParamLoadSaved] = 1;
    Start();
    ExpectTheSavedGame();

    PutSaveCutShort();
    params_.ints[kParamLoadSaved] = 1;
    const int rename =
        CallNumber([this] { Start(); }, "rename", std::string(kWorldFile) + ".next", kWorldFile);
    PutSaveCutShort();
    params_.ints[kParamLoadSaved] = 1;
    Failing(rename, [this] { Start(); });
    PlayState& s = *state_;
    EXPECT_EQ(s.notice.choice, NoticeChoice::kTitle);
    EXPECT_TRUE(NoticeSays(
        "Save/world.txt could not be brought together with the rest: the disk reported an error."));
    EXPECT_FALSE(s.world.HasLayers());
    EXPECT_EQ(ReadFile(kWorldFile), kOld);
    EXPECT_TRUE(FileExists(std::string(kWorldFile) + ".saving"));
    EXPECT_TRUE(SaveGame(s, params_)) << "nothing to save";
    AnswerLoadNotice(s, params_, fader_, NoticeAnswer::kDecide);
    EXPECT_EQ(fader_.Target(), kSceneTitle);

    // A journal that cannot be read leaves unknown whether a save was cut short at all.
    fader_.ResetFade();
    PutSaveCutShort();
    params_.ints[kParamLoadSaved] = 1;
    const int journal =
        CallNumber([this] { Start(); }, "open", std::string(kWorldFile) + ".saving");
    PutSaveCutShort();
    params_.ints[kParamLoadSaved] = 1;
    Failing(journal, [this] { Start(); });
    EXPECT_TRUE(NoticeSays("THE SAVED GAME COULD NOT BE READ"));
    EXPECT_TRUE(
        NoticeSays("Save/world.txt.saving, which tells whether a save was cut short, "
                   "could not be read: the disk reported an error."));
    EXPECT_FALSE(state_->world.HasLayers());
    EXPECT_EQ(ReadFile(kWorldFile), kOld);

    fader_.ResetFade();
    params_.ints[kParamLoadSaved] = 1;
    state_->worldStarted = 0;
    Start();
    ExpectTheSavedGame();
}

// A load whose finish could not make its journal's removal last, when the next load cannot
// either, plays the saved game, whole (reading changes nothing); a save then refuses, saying
// that the last save is whole but its end not kept, and writes nothing.
TEST_F(StartWorldFaultTest, AWholeSaveWhoseEndMayNotLastIsPlayed) {
    PutSaveCutShort();
    params_.ints[kParamLoadSaved] = 1;
    host_->PlanFileFaults(FaultWithin(SaveFolder(), 0));
    Start();
    const std::vector<std::string> seen = host_->FileCallsSeen();
    host_->ClearFileFaults();
    const auto removal =
        std::find(seen.begin(), seen.end(), "unlink " + folder_ + "/" + kWorldFile + ".saving");
    const auto sync = std::find(removal, seen.end(), "fsync folder " + SaveFolder());
    ASSERT_NE(sync, seen.end());
    PutSaveCutShort();
    params_.ints[kParamLoadSaved] = 1;
    Failing(static_cast<int>(sync - seen.begin()) + 1, [this] { Start(); });
    ExpectTheSavedGame();

    // The next load's finish syncs the folder first (its open, then its sync), which fails.
    constexpr int kSyncFirst = 2;
    fader_.ResetFade();
    params_.ints[kParamLoadSaved] = 1;
    state_->worldStarted = 0;
    Failing(kSyncFirst, [this] { Start(); });
    ExpectTheSavedGame();
    const std::string world = ReadFile(kWorldFile);
    Failing(kSyncFirst, [this] { EXPECT_TRUE(SaveGame(*state_, params_)); });
    OpenSaveFailedNotice(state_->notice, state_->failedSave, NoticeChoice::kBackOrQuit);
    EXPECT_TRUE(
        NoticeSays("The last save is whole, but the disk could not be made to keep its end: the "
                   "disk reported an error."));
    EXPECT_EQ(ReadFile(kWorldFile), world);
    EXPECT_FALSE(FileExists(std::string(kWorldFile) + ".next"));
    // Kept now, so that no later case begins with its sync.
    EXPECT_TRUE(SyncFolderOf(kWorldFile));
}

// A new game starts after a save cut short is finished, and writes its files through the
// same journal: none of the cut-short save's is left to be put over the new game's, and the
// finished save is the game it keeps aside.
TEST_F(StartWorldFaultTest, ANewGameFinishesASaveCutShortFirst) {
    PutSaveCutShort();
    params_.ints[kParamLoadSaved] = 0;
    Start();
    EXPECT_EQ(state_->notice.choice, NoticeChoice::kBack);
    for (const char* name : {kPlayerFile, kWorldFile, kSaveFile}) {
        const std::string copy = std::string(name) + ".old-1";
        EXPECT_TRUE(FileExists(copy)) << copy;
        EXPECT_NE(Head(copy, 8), kOld) << copy;
    }
    EXPECT_EQ(state_->playerX, kNewGameStartX);
    for (const char* name : {kPlayerFile, kWorldFile, kSaveFile})
        EXPECT_FALSE(FileExists(std::string(name) + ".next")) << name;
    EXPECT_FALSE(FileExists(std::string(kWorldFile) + ".saving"));
    EXPECT_EQ(SaveData().progress.savedX, kNewGameStartX);
}

// A new game killed once its save was committed leaves the last game's files for the next
// read's finish to keep: LOAD GAME and START, whose reads finish it, say where they are kept,
// as the new game would have (a START's own new game keeps the finished one's files after
// them), and a save over damaged files says where those are.
TEST_F(StartWorldFaultTest, AFinishThatKeepsFilesSaysWhere) {
    const struct {
        const char* name;
        int loadSaved;
        const char* label;
        const char* heading;
    } cases[] = {
        {"LOAD GAME", 1, kLostGameLabel, "THE LAST GAME'S FILES ARE KEPT"},
        {"START", 0, kLostGameLabel, "THE LAST GAME'S FILES ARE KEPT"},
        {"LOAD GAME over damaged files", 1, kDamagedLabel, "FILES THAT COULD NOT BE USED ARE KEPT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PutSaveCutShort(c.label);
        params_.ints[kParamLoadSaved] = c.loadSaved;
        fader_.ResetFade();
        state_->worldStarted = 0;
        Start();
        PlayState& s = *state_;
        EXPECT_EQ(s.notice.choice, NoticeChoice::kBack);
        ASSERT_FALSE(s.notice.lines.empty());
        EXPECT_EQ(s.notice.lines.front(), c.heading);
        for (const char* name : {kPlayerFile, kWorldFile, kSaveFile}) {
            const std::string kept = std::string(name) + "." + c.label + "-1";
            EXPECT_EQ(ReadFile(kept), kOld) << kept;
            EXPECT_TRUE(NoticeSays("  " + std::string(name) + " is kept as " + kept + "."));
            if (c.loadSaved == 0)
                EXPECT_TRUE(
                    NoticeSays("  " + std::string(name) + " is kept as " + name + ".old-2."));
        }
        EXPECT_EQ(s.playerX, c.loadSaved ? 1000 : kNewGameStartX);
        EXPECT_FALSE(FileExists(std::string(kWorldFile) + ".saving"));
        // Told once: the next reader finds nothing more to tell.
        EXPECT_TRUE(TakeKeptByFinishes().empty());
        s.notice.Close();
    }
}

// A new game killed once its files replaced the last game's, before its message could say where
// that game's files went: the next run's LOAD GAME tells it, once.
TEST_F(StartWorldFaultTest, ANewGameKilledBeforeItsMessageIsToldByTheNextRun) {
    PutSavedGame();
    PutWorldFile();
    {
        SaveData save;
        NewGameFiles files;
        files.world = [](const FileChunkSink& sink) { return sink("i,1\r\n"); };
        files.playerData = [](const FileChunkSink& sink) { return sink("i,1\r\n"); };
        ASSERT_EQ(WriteNewGame(save, ReadSavePaths(), files, 100, 200).kept.size(), 3u);
    }
    ResetSaveFileRunState();
    LoadSaved();
    for (const char* name : {kPlayerFile, kWorldFile, kSaveFile})
        EXPECT_TRUE(NoticeSays("  " + std::string(name) + " is kept as " + name + ".old-1."))
            << name;
    EXPECT_TRUE(NoticeSays("The last game's files are kept"));
    EXPECT_TRUE(TakeKeptByFinishes().empty());
}

// A data directory whose world line names nothing, with a save cut short waiting: a load
// says which line it is and plays nothing, a new game writes nothing, and with the line right
// again the load finishes the save cut short and plays it. A file that is there is never
// called missing, and none is moved aside.
TEST_F(StartWorldFaultTest, ADirectoryLineThatNamesNothingIsToldAndTouchesNothing) {
    const std::string directory = ReadFile("Data/address.txt");
    std::string broken = directory;
    const std::string worldLine = std::string("s,") + kWorldFile + "\r\n";
    broken.replace(broken.find(worldLine), worldLine.size(),
                   "x," + std::string(kWorldFile) + "\r\n");
    for (int newGame : {0, 1}) {
        SCOPED_TRACE(newGame ? "a new game" : "a load");
        PutSaveCutShort();
        Put("Data/address.txt", broken);
        params_.ints[kParamLoadSaved] = 1 - newGame;
        Start();
        PlayState& s = *state_;
        EXPECT_EQ(s.notice.choice, NoticeChoice::kTitle);
        EXPECT_TRUE(NoticeSays("DATA/ADDRESS.TXT NAMES THE SAVED FILES WRONGLY"));
        EXPECT_TRUE(NoticeSays(
            "Data/address.txt has no text line on its line 7, where the world file belongs: a "
            "text line starts with \"s,\"."));
        EXPECT_FALSE(NoticeSays("missing"));
        EXPECT_FALSE(s.world.HasLayers());
        for (const char* name : {kPlayerFile, kWorldFile, kSaveFile}) {
            EXPECT_EQ(ReadFile(name), kOld) << name;
            EXPECT_TRUE(FileExists(std::string(name) + ".next")) << name;
        }
        EXPECT_TRUE(FileExists(std::string(kWorldFile) + ".saving"));
        Put("Data/address.txt", directory);
    }
    params_ = SceneParameters{};
    params_.ints[kParamLoadSaved] = 1;
    Start();
    ExpectTheSavedGame();
}

// A damaged file whose kept names are too long for the disk ("Save/", 82 half-width katakana
// and ".dat": 91 bytes on the line, 250 on the disk, where ".damaged-1" does not fit) cannot be
// moved by the load, which says so; the save that follows refuses before its commit, naming the
// file and the cause, and every file stays as it was, nothing written beside it.
TEST_F(StartWorldFaultTest, ADamagedFileWhoseKeptNameIsTooLongIsToldAndNeverCommitted) {
    const std::string directory = ReadFile("Data/address.txt");
    const std::string line = std::string("s,") + kPlayerFile + "\r\n";
    const std::string name = "Save/" + std::string(82, '\xB1') + ".dat";
    std::string onDisk = "Save/";
    for (int k = 0; k < 82; ++k)
        onDisk += "\xEF\xBD\xB1";
    onDisk += ".dat";
    std::string longer = directory;
    longer.replace(longer.find(line), line.size(), "s," + name + "\r\n");
    Put("Data/address.txt", longer);
    PutSavedGame();
    PutWorldFile();
    Put(onDisk, "i,1\r\n");
    const auto saveFolder = [this] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(SaveFolder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> files = saveFolder();
    ASSERT_EQ(files.size(), 3u);
    LoadSaved();
    PlayState& s = *state_;
    EXPECT_EQ(s.notice.choice, NoticeChoice::kGoOnOrTitle);
    EXPECT_TRUE(NoticeSays(name + " is damaged."));
    EXPECT_TRUE(NoticeSays("  It could not be set aside and stays where it is."));
    EXPECT_EQ(saveFolder(), files);
    AnswerLoadNotice(s, params_, fader_, NoticeAnswer::kDecide);
    ASSERT_TRUE(s.world.HasLayers());
    EXPECT_TRUE(SaveGame(s, params_));
    EXPECT_EQ(s.failedSave.step, ReplaceStep::kNotKeptAside);
    EXPECT_EQ(s.failedSave.file, name);
    EXPECT_EQ(s.failedSave.error, DWORD{ERROR_FILENAME_EXCED_RANGE});
    SaveNotice notice;
    OpenSaveFailedNotice(notice, s.failedSave, NoticeChoice::kBackOrQuit);
    EXPECT_EQ(notice.lines[1], name + " could not be set aside: the name is too long.");
    EXPECT_EQ(saveFolder(), files);
    EXPECT_EQ(ReadFile(onDisk), "i,1\r\n");
    EXPECT_TRUE(FinishInterruptedSave(ReadSavePaths()).whole);
    Put("Data/address.txt", directory);
}

// A file standing where the save's folder belongs is told as what it is at START: the new game
// could not be written, a file being in the place of its folder, and the file stays.
TEST_F(StartWorldTest, ANewGameOverAFileInTheSaveFoldersPlaceSaysSo) {
    std::filesystem::remove_all(folder_ + "/Save");
    Put("Save", "mine");
    params_.ints[kParamLoadSaved] = 0;
    Start();
    EXPECT_FALSE(state_->world.HasLayers());
    EXPECT_EQ(state_->notice.choice, NoticeChoice::kTitle);
    EXPECT_TRUE(NoticeSays("THE NEW GAME COULD NOT BE STARTED"));
    EXPECT_TRUE(NoticeSays(" could not be written: a file is in the place of its folder."));
    EXPECT_FALSE(NoticeSays("no such file"));
    EXPECT_EQ(ReadFile("Save"), "mine");
}

// LOAD GAME over a file standing where the save's folder belongs tells each saved file as one
// that could not be read, a file being in the place of its folder, and never as missing (the
// player would look for what is there): nothing is read or played, and the file stays.
TEST_F(StartWorldTest, ALoadOverAFileInTheSaveFoldersPlaceSaysSo) {
    std::filesystem::remove_all(folder_ + "/Save");
    Put("Save", "mine");
    LoadSaved();
    PlayState& s = *state_;
    EXPECT_FALSE(s.world.HasLayers());
    EXPECT_EQ(s.notice.choice, NoticeChoice::kTitle);
    EXPECT_TRUE(NoticeSays("THE SAVED GAME COULD NOT BE READ"));
    for (const char* name : {kSaveFile, kWorldFile, kPlayerFile})
        EXPECT_TRUE(NoticeSays(std::string(name) +
                               " could not be read: a file is in the place of its folder."))
            << name;
    EXPECT_FALSE(NoticeSays("missing"));
    EXPECT_EQ(ReadFile("Save"), "mine");
    AnswerLoadNotice(s, params_, fader_, NoticeAnswer::kDecide);
    EXPECT_EQ(fader_.Target(), kSceneTitle);
}

// A link at a saved file's name that leads back to itself is told as what it is, not as a
// system error's number.
TEST_F(StartWorldTest, ALinkToItselfAtASavedFilesNameIsToldAsOne) {
    PutSavedGame();
    std::filesystem::create_symlink("world.txt", folder_ + "/" + kWorldFile);
    LoadSaved();
    EXPECT_TRUE(NoticeSays(std::string(kWorldFile) +
                           " could not be read: a link in its place leads back to itself."));
    EXPECT_FALSE(NoticeSays("system error"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder_ + "/" + kWorldFile));
}

// A saved file that is there but cannot be opened is not missing, and may be whole: the load
// says it could not be read, and why, and moves nothing, BACK TO THE TITLE leaves it where it
// is, and the new game the player may then choose keeps it aside as part of its own save. A
// folder in the file's place is named as the cause, not as a refusal; a new game over it is
// refused with that cause and moves nothing, the folder nor the lost game's files.
TEST_F(StartWorldFaultTest, AWorldThatCannotBeOpenedIsKeptAsideNotReplaced) {
    const std::function<void()> load = [this] { LoadSaved(); };
    PutSavedGame();
    PutWorldFile();
    const int open = CallNumber(load, "open", kWorldFile);
    const std::string world = folder_ + "/" + kWorldFile;
    const std::string kept = folder_ + "/Save/world.txt.unreadable-1";
    struct Case {
        const char* cause;
        bool folder;  // a folder at the file's name, else a world file whose open fails
        NoticeAnswer answer;
    };
    for (const Case& c : {Case{"the disk reported an error", false, NoticeAnswer::kCancel},
                          Case{"the disk reported an error", false, NoticeAnswer::kDecide},
                          Case{"a folder is in its place", true, NoticeAnswer::kDecide}}) {
        SCOPED_TRACE(std::string(c.cause) +
                     (c.answer == NoticeAnswer::kCancel ? ", back to the title" : ", a new game"));
        Fresh();
        PutSavedGame();
        std::uintmax_t size = 0;
        if (c.folder) {
            std::filesystem::create_directories(world + "/inside");
            load();
        } else {
            PutWorldFile();
            size = std::filesystem::file_size(world);
            Failing(open, load);
        }
        PlayState& s = *state_;
        EXPECT_EQ(s.notice.choice, NoticeChoice::kNewGameOrTitle);
        EXPECT_TRUE(NoticeSays("Save/world.txt could not be read: " + std::string(c.cause) + "."));
        EXPECT_TRUE(NoticeSays("It stays where it is"));
        EXPECT_FALSE(std::filesystem::exists(kept));
        AnswerLoadNotice(s, params_, fader_, c.answer);
        if (c.answer == NoticeAnswer::kCancel) {
            EXPECT_EQ(std::filesystem::file_size(world), size);
            EXPECT_FALSE(std::filesystem::exists(kept));
            continue;
        }
        Start();
        if (c.folder) {
            EXPECT_EQ(s.notice.choice, NoticeChoice::kTitle);
            EXPECT_TRUE(
                NoticeSays("Save/world.txt could not be written: a folder is in its place."));
            EXPECT_TRUE(std::filesystem::is_directory(world + "/inside"));
            EXPECT_FALSE(std::filesystem::exists(kept));
            EXPECT_FALSE(FileExists(std::string(kPlayerFile) + ".old-1"));
            continue;
        }
        EXPECT_EQ(s.notice.choice, NoticeChoice::kBack);
        EXPECT_TRUE(NoticeSays("  Save/world.txt is kept as Save/world.txt.unreadable-1."));
        EXPECT_TRUE(std::filesystem::is_regular_file(world)) << "the new game's";
        EXPECT_EQ(std::filesystem::file_size(kept), size);
    }
}

// A read that fails inside a saved file is no damage of it: the load says the file could not
// be read, and why, and moves nothing, whichever of the three it is. The player's choice to go
// on (or, without the world, to start anew) keeps it aside, whole, under that name, as part of
// the next save.
TEST_F(StartWorldFaultTest, AReadThatFailsIsNotDamage) {
    const std::function<void()> load = [this] { LoadSaved(); };
    const struct {
        const char* file;
        const char* loss;  // what going on without it loses; none without the world
    } cases[] = {
        {kSaveFile, "Going on, the position, money, statistics, volumes and buttons start anew."},
        {kPlayerFile, "Going on, the inventory and every chest, furnace and shop are empty."},
        {kWorldFile, nullptr},
    };
    for (const auto& [file, loss] : cases) {
        SCOPED_TRACE(file);
        Fresh();
        PutSavedGame();
        PutWorldFile();
        const int read = CallNumber(load, "read", file);
        Fresh();
        PutSavedGame();
        PutWorldFile();
        const std::string bytes = ReadFile(file);
        Failing(read, load);
        PlayState& s = *state_;
        EXPECT_TRUE(
            NoticeSays(std::string(file) + " could not be read: the disk reported an error."));
        EXPECT_EQ(ReadFile(file), bytes);
        EXPECT_FALSE(FileExists(std::string(file) + ".unreadable-1"));
        EXPECT_FALSE(FileExists(std::string(file) + ".damaged-1"));
        if (loss) {
            EXPECT_TRUE(NoticeSays(std::string("  ") + loss));
        }
        const bool worldLost = s.notice.choice == NoticeChoice::kNewGameOrTitle;
        AnswerLoadNotice(s, params_, fader_, NoticeAnswer::kDecide);
        if (worldLost)
            Start();
        else
            EXPECT_FALSE(SaveGame(s, params_));
        EXPECT_EQ(ReadFile(std::string(file) + ".unreadable-1"), bytes);
    }
}

// A read that fails in the middle of the progress file, the lines before it read whole, is
// no damage either: the load names the cause the disk gave, and moves nothing.
TEST_F(StartWorldFaultTest, AReadThatFailsInTheMiddleOfTheProgressNamesItsCause) {
    PutSavedGame();
    PutWorldFile();
    const int read = CallNumber([this] { LoadSaved(); }, "read", kSaveFile);
    ASSERT_GT(read, 0);
    const struct {
        int error;
        const char* cause;
    } cases[] = {{EIO, "the disk reported an error"}, {ENOMEM, "there is not enough memory"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        Fresh();
        PutSavedGame();
        PutWorldFile();
        const std::string bytes = ReadFile(kSaveFile);
        // The key line's first byte: the volumes and the progress are read before it.
        const std::size_t keys = bytes.find("\r\n", bytes.find("\r\n") + 2) + 2;
        host::FileFaultPlan plan = FaultWithin(SaveFolder(), read, c.error);
        plan.atByte = static_cast<long long>(keys);
        host_->PlanFileFaults(plan);
        LoadSaved();
        host_->ClearFileFaults();
        EXPECT_TRUE(NoticeSays(std::string(kSaveFile) + " could not be read: " + c.cause + "."));
        EXPECT_FALSE(NoticeSays("damaged"));
        EXPECT_EQ(ReadFile(kSaveFile), bytes);
        EXPECT_FALSE(FileExists(std::string(kSaveFile) + ".unreadable-1"));
    }
}

// A progress file that a load set aside stays missing at the next start, which writes no
// defaults beside a saved game: the next load says it is missing, names the copy kept and
// what going on loses, and the saved world is played with the progress started anew only
// once the player goes on.
TEST_F(StartWorldFaultTest, AProgressFileSetAsideIsToldUntilThePlayerGoesOn) {
    PutSavedGame();
    PutWorldFile();
    Put(kSaveFile, "i,1\r\n");
    LoadSaved();
    PlayState& s = *state_;
    ASSERT_EQ(s.notice.choice, NoticeChoice::kGoOnOrTitle);
    AnswerLoadNotice(s, params_, fader_, NoticeAnswer::kCancel);
    EXPECT_EQ(fader_.Target(), kSceneTitle);

    SaveData nextStart;
    EXPECT_FALSE(FileExists(kSaveFile));
    fader_.ResetFade();
    LoadSaved();
    ASSERT_EQ(s.notice.choice, NoticeChoice::kGoOnOrTitle);
    EXPECT_TRUE(NoticeSays("Save/save.txt is missing."));
    EXPECT_TRUE(NoticeSays("  A copy was kept earlier as Save/save.txt.damaged-1."));
    EXPECT_TRUE(
        NoticeSays("  Going on, the position, money, statistics, volumes and buttons start anew."));
    EXPECT_FALSE(FileExists(kSaveFile));
    AnswerLoadNotice(s, params_, fader_, NoticeAnswer::kDecide);
    EXPECT_FALSE(s.notice.Open());
    EXPECT_EQ(s.playerX, kNewGameStartX);
    EXPECT_EQ(s.inventory.money.value, 0);
    EXPECT_EQ(s.inventory.inventoryIds[3], 44);
    EXPECT_EQ(s.world.terrain[kMarkedCell], 9);
}

// The lost game's files move only with the new game's save, once it is committed: a new game
// refused before (the disk full at its world or at its progress) leaves them where they were,
// as its message says, and LOAD GAME finds them; one whose keeping fails after the commit says
// it is saved but not yet in place, and the next load keeps them and finishes it.
TEST_F(StartWorldFaultTest, ALostGamesFilesMoveOnlyWithTheNewGamesSave) {
    const auto lose = [this] {
        Fresh();
        PutSavedGame();
        Put(kWorldFile, "i,1\r\n");
        params_.ints[kParamLoadSaved] = 1;
        Start();
        ASSERT_EQ(state_->notice.choice, NoticeChoice::kNewGameOrTitle);
    };
    const auto newGame = [this] {
        AnswerLoadNotice(*state_, params_, fader_, NoticeAnswer::kDecide);
        Start();
    };
    // Back to the title, then LOAD GAME.
    const auto loadAgain = [this] {
        AnswerLoadNotice(*state_, params_, fader_, NoticeAnswer::kDecide);
        fader_.ResetFade();
        params_ = SceneParameters{};
        params_.ints[kParamLoadSaved] = 1;
        state_->worldStarted = 0;
        Start();
    };
    lose();
    const std::string player = ReadFile(kPlayerFile);
    const std::string progress = ReadFile(kSaveFile);
    const std::string playerKept = std::string(kPlayerFile) + ".old-1";
    const std::string progressKept = std::string(kSaveFile) + ".old-1";
    for (const char* file : {kWorldFile, kSaveFile}) {
        SCOPED_TRACE(file);
        lose();
        const int write = CallNumber(newGame, "write", std::string(file) + ".next");
        lose();
        host_->PlanFileFaults(FaultWithin(SaveFolder(), write, ENOSPC));
        newGame();
        host_->ClearFileFaults();
        EXPECT_EQ(state_->notice.choice, NoticeChoice::kTitle);
        EXPECT_TRUE(NoticeSays(std::string(file) + " could not be written: the disk is full."));
        EXPECT_TRUE(NoticeSays("The last good save is kept as it was."));
        EXPECT_EQ(ReadFile(kPlayerFile), player);
        EXPECT_EQ(ReadFile(kSaveFile), progress);
        EXPECT_FALSE(FileExists(playerKept));
        EXPECT_FALSE(FileExists(progressKept));
        loadAgain();
        EXPECT_FALSE(NoticeSays("Save/player.txt is missing."));
        EXPECT_EQ(state_->inventory.inventoryIds[3], 44);
    }

    lose();
    const int keep = CallNumber(newGame, "rename", kPlayerFile, playerKept);
    lose();
    Failing(keep, newGame);
    EXPECT_TRUE(NoticeSays("THE NEW GAME IS SAVED, BUT NOT YET IN PLACE"));
    EXPECT_TRUE(
        NoticeSays("Save/player.txt could not be stored safely: the disk reported an error."));
    EXPECT_TRUE(NoticeSays("  Save/player.txt is kept as Save/player.txt.old-1 by then."));
    EXPECT_EQ(ReadFile(kPlayerFile), player);
    loadAgain();
    // The load's finish makes the moves, and says they are made.
    EXPECT_EQ(state_->notice.choice, NoticeChoice::kBack);
    EXPECT_TRUE(NoticeSays("  Save/player.txt is kept as Save/player.txt.old-1."));
    EXPECT_TRUE(NoticeSays("  Save/save.txt is kept as Save/save.txt.old-1."));
    EXPECT_EQ(ReadFile(playerKept), player);
    EXPECT_EQ(ReadFile(progressKept), progress);
    EXPECT_EQ(state_->playerX, kNewGameStartX);
    EXPECT_EQ(state_->inventory.inventoryIds[3], 0);
    EXPECT_FALSE(FileExists(std::string(kWorldFile) + ".saving"));

    // The next new game of the run keeps the game it replaces, that new game's files, under
    // the next numbers; the lost game's copies stay as they are.
    const std::string newPlayer = ReadFile(kPlayerFile);
    fader_.ResetFade();
    params_ = SceneParameters{};
    state_->worldStarted = 0;
    Start();
    EXPECT_EQ(state_->notice.choice, NoticeChoice::kBack);
    EXPECT_EQ(ReadFile(std::string(kPlayerFile) + ".old-2"), newPlayer);
    EXPECT_TRUE(FileExists(std::string(kSaveFile) + ".old-2"));
    EXPECT_TRUE(FileExists(std::string(kWorldFile) + ".old-1"));
    EXPECT_EQ(ReadFile(playerKept), player);
    EXPECT_EQ(ReadFile(progressKept), progress);
}

// A lost game's file that must be kept aside under a label of its own (damaged player data
// that the load could not move) keeps that label in the new game's set.
TEST_F(StartWorldFaultTest, ALostGamesFileKeepsItsOwnLabelInTheNewGame) {
    const std::function<void()> load = [this] { LoadSaved(); };
    const auto lose = [this] {
        Fresh();
        PutSavedGame();
        Put(kWorldFile, "i,1\r\n");
        Put(kPlayerFile, "i,1\r\n");
    };
    const std::string aside = std::string(kPlayerFile) + ".damaged-1";
    lose();
    const int move = CallNumber(load, "rename", kPlayerFile, aside);
    lose();
    Failing(move, load);
    ASSERT_EQ(state_->notice.choice, NoticeChoice::kNewGameOrTitle);
    AnswerLoadNotice(*state_, params_, fader_, NoticeAnswer::kDecide);
    Start();
    EXPECT_EQ(state_->notice.choice, NoticeChoice::kBack);
    EXPECT_TRUE(NoticeSays("  Save/player.txt is kept as " + aside + "."));
    EXPECT_EQ(ReadFile(aside), "i,1\r\n");
    EXPECT_FALSE(FileExists(std::string(kPlayerFile) + ".old-1"));
}

// Every new game keeps a saved game's files, whichever way it starts: START over a whole
// saved game, over one whose world is missing or was set aside by a load the player left for
// the title, and START again after one refused for a full disk, keeps each file that is there
// beside it as "<file>.old-1", holding what it held, and says where: in a message of its own
// over the started visit, or in the message of a new world that does not read back (a world of
// a few bytes, where only the keeping is looked at). So does START, or LOAD GAME's new game,
// over a played game's progress file alone. A first run's progress file alone, its defaults,
// or the options' settings over them, is no game's: nothing is kept and nothing said.
TEST_F(StartWorldFaultTest, EveryNewGameKeepsASavedGamesFilesAndSaysWhere) {
    const WorldMaker fewBytes = [](InventoryData&, const FileChunkSink& sink) {
        return sink("i,1\r\n");
    };
    // START on the title: the next visit of the play scene is a new game.
    const auto start = [this](const WorldMaker& maker) {
        fader_.ResetFade();
        params_ = SceneParameters{};
        state_->worldStarted = 0;
        StartWorld(*state_, params_, fader_, input_, maker);
    };
    const auto refusedFirst = [&] {
        PutSavedGame();
        const int write =
            CallNumber([&] { start(fewBytes); }, "write", std::string(kWorldFile) + ".next");
        Fresh();
        PutSavedGame();
        host_->PlanFileFaults(FaultWithin(SaveFolder(), write, ENOSPC));
        start(fewBytes);
        host_->ClearFileFaults();
        EXPECT_TRUE(NoticeSays("Save/world.txt could not be written: the disk is full."));
        EXPECT_FALSE(FileExists(std::string(kPlayerFile) + ".old-1"));
        AnswerLoadNotice(*state_, params_, fader_, NoticeAnswer::kDecide);
    };
    // The progress file alone, as a game's save writes it after `play`.
    const auto played = [this](const std::function<void(SaveData&)>& play) {
        return [this, play] {
            play(state_->save);
            ASSERT_FALSE(state_->save.WriteSaveData());
        };
    };
    const auto daysAndMoney = played([](SaveData& save) {
        save.progress.dayCount = 3;
        save.progress.money = 500;
    });
    const auto anItemFound = played([](SaveData& save) { save.discoveredItems[12] = 1; });
    // The options' save of a volume and a button over a first run's progress file.
    const auto settings = [this] {
        SaveData& save = state_->save;
        SaveSettings chosen = save.Settings();
        chosen.volumes[0] = 5;
        chosen.keys[kActionCancel] = 64;
        ASSERT_FALSE(save.WriteSettings(save.Settings(), chosen));
    };
    // Then LOAD GAME, which finds the world lost and is answered with a new game: the case's
    // start is the next frame's.
    const auto thenLoadLost = [this](const std::function<void()>& put) {
        return [this, put] {
            put();
            LoadSaved();
            ASSERT_EQ(state_->notice.choice, NoticeChoice::kNewGameOrTitle);
            AnswerLoadNotice(*state_, params_, fader_, NoticeAnswer::kDecide);
        };
    };
    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool wholeWorld;  // the new world is one that reads back
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"a whole saved game",
         [this] {
             PutSavedGame();
             PutWorldFile();
         },
         true,
         {kWorldFile, kPlayerFile, kSaveFile}},
        {"a first run's progress defaults alone", [] {}, true, {}},
        {"its world missing", [this] { PutSavedGame(); }, false, {kPlayerFile, kSaveFile}},
        {"its damaged world set aside by a load left for the title",
         [this] {
             PutSavedGame();
             Put(kWorldFile, "i,1\r\n");
             LoadSaved();
             ASSERT_EQ(state_->notice.choice, NoticeChoice::kNewGameOrTitle);
             AnswerLoadNotice(*state_, params_, fader_, NoticeAnswer::kCancel);
         },
         false,
         {kPlayerFile, kSaveFile}},
        {"a START refused for a full disk", refusedFirst, false, {kPlayerFile, kSaveFile}},
        {"a played game's progress alone", daysAndMoney, false, {kSaveFile}},
        {"a played game's progress alone, by LOAD GAME",
         thenLoadLost(daysAndMoney),
         false,
         {kSaveFile}},
        {"an item found, alone", anItemFound, false, {kSaveFile}},
        {"a first run's progress defaults alone, by LOAD GAME", thenLoadLost([] {}), false, {}},
        {"the options' settings alone", settings, false, {}},
        {"the options' settings alone, by LOAD GAME", thenLoadLost(settings), false, {}},
    };
    // What a file holds, told apart by its first bytes and its size (the world is 72 MB).
    const auto print = [this](const std::string& name) {
        std::error_code missing;
        const std::uintmax_t size = std::filesystem::file_size(folder_ + "/" + name, missing);
        return Head(name, 64) + "/" + (missing ? "none" : std::to_string(size));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        c.prepare();
        std::vector<std::string> held;
        for (const std::string& name : c.kept)
            held.push_back(print(name));
        start(c.wholeWorld ? Maker(true) : fewBytes);
        PlayState& s = *state_;
        for (const char* name : {kWorldFile, kPlayerFile, kSaveFile})
            EXPECT_EQ(FileExists(std::string(name) + ".old-1"),
                      std::ranges::find(c.kept, name) != c.kept.end())
                << name;
        for (std::size_t k = 0; k < c.kept.size(); ++k) {
            const std::string copy = c.kept[k] + ".old-1";
            EXPECT_EQ(print(copy), held[k]) << copy;
            EXPECT_TRUE(NoticeSays("  " + c.kept[k] + " is kept as " + copy + "."));
        }
        EXPECT_EQ(NoticeSays("The last game's files are kept"), !c.kept.empty());
        if (!c.wholeWorld) {
            EXPECT_EQ(s.notice.choice, NoticeChoice::kNewGameOrTitle);
            continue;
        }
        // The visit has started underneath: the message waits over the new game for ○.
        EXPECT_EQ(s.notice.choice, c.kept.empty() ? NoticeChoice::kNone : NoticeChoice::kBack);
        EXPECT_EQ(s.worldStarted, 1);
        EXPECT_EQ(s.world.terrain[kMarkedCell], 9);
        EXPECT_EQ(s.playerX, kNewGameStartX);
        EXPECT_EQ(s.inventory.inventoryIds[3], 0);
    }
}

// A start whose world does not fit in memory says so and goes back to the title, the saved
// files as they were.
TEST_F(StartWorldFaultTest, AWorldThatDoesNotFitInMemorySaysSo) {
    PutOldFiles();
    params_.ints[kParamLoadSaved] = 0;
    StartWorld(*state_, params_, fader_, input_,
               [](InventoryData&, const FileChunkSink&) -> bool { throw std::bad_alloc(); });
    PlayState& s = *state_;
    EXPECT_EQ(s.notice.choice, NoticeChoice::kTitle);
    EXPECT_TRUE(NoticeSays("THE WORLD DOES NOT FIT IN MEMORY"));
    EXPECT_FALSE(s.world.HasLayers());
    for (const char* name : {kSaveFile, kWorldFile, kPlayerFile})
        EXPECT_EQ(ReadFile(name), kOld) << name;
    AnswerLoadNotice(s, params_, fader_, NoticeAnswer::kDecide);
    EXPECT_EQ(fader_.Target(), kSceneTitle);
}

// A damaged progress file is moved aside at the load, as the world and player data files
// are, and the message names the copy.
TEST_F(StartWorldFaultTest, ADamagedProgressFileIsKeptAsideAtTheLoad) {
    PutSavedGame();
    PutWorldFile();
    Put(kSaveFile, "i,1\r\n");
    params_.ints[kParamLoadSaved] = 1;
    Start();
    EXPECT_EQ(state_->notice.choice, NoticeChoice::kGoOnOrTitle);
    EXPECT_TRUE(NoticeSays("It is kept as Save/save.txt.damaged-1."));
    EXPECT_EQ(ReadFile(std::string(kSaveFile) + ".damaged-1"), "i,1\r\n");
    EXPECT_FALSE(FileExists(kSaveFile));
}

}  // namespace
