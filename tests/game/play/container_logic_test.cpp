#include "game/play/container_logic.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <memory>
#include <vector>

#include "engine/core/random.h"
#include "game/play/container_tables.h"
#include "game/play/inventory.h"

namespace {

// Smelting items: ore 2 -> ingot 3 in 10 units, fuel 4 burns 25 units, wood 5 -> coal 6
// in 4 units and burns 8; item 7 neither smelts nor burns.
struct SmeltColumns {
    std::vector<int> results = {0, 0, 3, 0, 0, 6, 0, 0};
    std::vector<int> times = {0, 0, 10, 0, 0, 4, 0, 0};
    std::vector<int> burns = {0, 0, 0, 0, 25, 8, 0, 0};
};

// One furnace's three stacks (fuel, material, output) and two progress values.
struct FurnaceState {
    int fuelId, fuel, materialId, material, outputId, output, burnt, spent;
    bool operator==(const FurnaceState&) const = default;
};

class FurnaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        SmeltColumns c;
        furnaces_.SetSmeltTables(c.results.data(), c.times.data(), c.burns.data(),
                                 static_cast<int>(c.results.size()));
        slot_ = furnaces_.FurnaceAlloc(kKey);
        ASSERT_EQ(furnaces_.FurnaceAlloc(kKey + 1), slot_ + 1);  // a neighbour left idle
    }
    void Load(const FurnaceState& s) {
        const int ids[] = {s.fuelId, s.materialId, s.outputId};
        const int counts[] = {s.fuel, s.material, s.output};
        for (int k = 0; k < 3; ++k) {
            furnaces_.slotIds[slot_ * 3 + k] = ids[k];
            furnaces_.slotCounts[slot_ * 3 + k] = counts[k];
        }
        furnaces_.progress[slot_ * 2] = s.burnt;
        furnaces_.progress[slot_ * 2 + 1] = s.spent;
    }
    FurnaceState State() const {
        const OwnedIntArray& id = furnaces_.slotIds;
        const OwnedIntArray& n = furnaces_.slotCounts;
        const int f = slot_ * 3;
        return {id[f],
                n[f],
                id[f + 1],
                n[f + 1],
                id[f + 2],
                n[f + 2],
                furnaces_.progress[slot_ * 2],
                furnaces_.progress[slot_ * 2 + 1]};
    }
    void Tick(int increment) {
        furnaces_.pendingIncrement = increment;
        TickFurnaces(furnaces_);
        EXPECT_EQ(furnaces_.pendingIncrement, 0);
    }

    static constexpr int kKey = 3000 * 7 + 12;
    FurnaceTable furnaces_;
    int slot_ = -1;
};

TEST_F(FurnaceTest, OneFuelSmeltsUntilItsBurnTimeHasPassed) {
    Load({4, 1, 2, 5, 0, 0, 0, 0});
    // Five units a tick: 10 units spent are not yet above the smelt time of 10, 15 are;
    // 25 burnt are not above the burn time of 25, 30 are, and the one fuel unit goes.
    const FurnaceState expected[] = {
        {4, 1, 2, 5, 0, 0, 5, 5},  {4, 1, 2, 5, 0, 0, 10, 10}, {4, 1, 2, 4, 3, 1, 15, 0},
        {4, 1, 2, 4, 3, 1, 20, 5}, {4, 1, 2, 4, 3, 1, 25, 10}, {0, 0, 2, 3, 3, 2, 0, 0},
        {0, 0, 2, 3, 3, 2, 0, 0},
    };
    for (const FurnaceState& after : expected) {
        Tick(5);
        EXPECT_EQ(State(), after);
    }
    EXPECT_EQ(furnaces_.slotIds[(slot_ + 1) * 3 + 2], 0);
}

TEST_F(FurnaceTest, ALongFrameCompletesOneItemAndOneFuelAtMost) {
    Load({5, 2, 5, 3, 0, 0, 0, 0});  // wood as fuel and as material
    Tick(1000);
    EXPECT_EQ(State(), (FurnaceState{5, 1, 5, 2, 6, 1, 0, 0}));
    Tick(5);  // 5 > 4: the next coal; 5 is not above 8: the fuel holds
    EXPECT_EQ(State(), (FurnaceState{5, 1, 5, 1, 6, 2, 5, 0}));
    Tick(5);  // the last wood smelts and the last fuel burns out in the same step
    EXPECT_EQ(State(), (FurnaceState{0, 0, 0, 0, 6, 3, 0, 0}));
}

TEST_F(FurnaceTest, AFurnaceWorksOnlyWithMaterialFuelAndRoomForTheResult) {
    struct Case {
        const char* what;
        FurnaceState state;
        bool runs;
    };
    const Case cases[] = {
        {"ore, fuel, empty output", {4, 1, 2, 1, 0, 0, 3, 3}, true},
        {"output holds the result", {4, 1, 2, 1, 3, 9, 3, 3}, true},
        {"output holds another item", {4, 1, 2, 1, 6, 1, 3, 3}, false},
        {"material that does not smelt", {4, 1, 7, 1, 0, 0, 3, 3}, false},
        {"fuel that does not burn", {2, 1, 2, 1, 0, 0, 3, 3}, false},
        {"no fuel", {0, 0, 2, 1, 0, 0, 3, 3}, false},
        {"no material", {4, 1, 0, 0, 0, 0, 3, 3}, false},
        {"ids outside the item table", {4000, 1, -2, 1, 0, 0, 3, 3}, false},
        // The player data file keeps three digits of a count.
        {"output one short of 999", {4, 1, 2, 1, 3, 998, 3, 3}, true},
        {"output holds 999", {4, 1, 2, 1, 3, 999, 3, 3}, false},
    };
    for (const Case& c : cases) {
        Load(c.state);
        EXPECT_EQ(FurnaceCanRun(furnaces_, kKey), c.runs) << c.what;
        EXPECT_FALSE(FurnaceCanRun(furnaces_, kKey + 2)) << c.what;  // no such furnace
        Tick(2);
        FurnaceState after = c.state;
        if (c.runs) after.burnt = after.spent = 5;
        EXPECT_EQ(State(), after) << c.what;  // a furnace that stands keeps its progress
    }
}

// A count of 1000 would be saved as 000: the furnace stops at the 999th result and keeps
// its fuel, material and progress until the output is taken.
TEST_F(FurnaceTest, AnOutputOf999StopsTheFurnace) {
    Load({4, 3, 2, 5, 3, 998, 20, 10});
    Tick(1);  // spent 11 > 10: the 999th ingot; burnt 21 is not above 25
    EXPECT_EQ(State(), (FurnaceState{4, 3, 2, 4, 3, 999, 21, 0}));
    EXPECT_FALSE(FurnaceCanRun(furnaces_, kKey));
    Tick(100);
    EXPECT_EQ(State(), (FurnaceState{4, 3, 2, 4, 3, 999, 21, 0}));
    furnaces_.slotCounts[slot_ * 3 + 2] = 0;
    furnaces_.slotIds[slot_ * 3 + 2] = 0;
    EXPECT_TRUE(FurnaceCanRun(furnaces_, kKey));
}

TEST_F(FurnaceTest, ProgressNeverOverflows) {
    std::vector<int> results = {0, 0, 3}, times = {0, 0, INT_MAX}, burns = {0, INT_MAX, 0};
    furnaces_.SetSmeltTables(results.data(), times.data(), burns.data(), 3);
    Load({1, 1, 2, 1, 0, 0, INT_MAX - 1, INT_MAX - 1});
    Tick(1000);
    EXPECT_EQ(State(), (FurnaceState{1, 1, 2, 1, 0, 0, INT_MAX, INT_MAX}));
}

TEST(ShopBand, LevelsChooseTheirBand) {
    const std::array<std::array<int, 2>, 12> cases = {{{INT_MIN, 1},
                                                       {0, 1},
                                                       {29, 1},
                                                       {30, 2},
                                                       {129, 2},
                                                       {130, 3},
                                                       {399, 3},
                                                       {400, 4},
                                                       {899, 4},
                                                       {900, 5},
                                                       {100000, 5},
                                                       {INT_MAX, 5}}};
    for (const auto& [level, band] : cases)
        EXPECT_EQ(ShopBand(level), band) << level;
}

TEST(WorldMusic, TheRecordChoosesTheTrack) {
    const std::array<std::array<int, 2>, 11> cases = {{{37, 0},
                                                       {90, 1},
                                                       {91, 2},
                                                       {92, 3},
                                                       {93, 4},
                                                       {94, 5},
                                                       {95, 6},
                                                       {0, -1},
                                                       {36, -1},
                                                       {89, -1},
                                                       {96, -1}}};
    for (const auto& [item, track] : cases)
        EXPECT_EQ(WorldMusicTrack(item), track) << item;
}

// 999 items, each with stack limit 100. Shop band b gives chance 100 to the ids whose
// remainder by 5 is b - 1, chance 0 to the others; loot A to the even ids, loot B to the
// odd ones. Id 0 has no chance anywhere.
class StockTest : public ::testing::Test {
protected:
    void SetUp() override {
        constexpr int n = 999;
        std::vector<int> limits(n, 100), zero(n, 0), lootA(n), lootB(n);
        std::array<std::vector<int>, 5> bands;
        for (int b = 0; b < 5; ++b) {
            bands[b].assign(n, 0);
            for (int id = 1; id < n; ++id)
                if (id % 5 == b) bands[b][id] = 100;
        }
        for (int id = 1; id < n; ++id)
            (id % 2 == 0 ? lootA : lootB)[id] = 100;
        inventory_->SetItemProperties(limits.data(), zero.data(), zero.data(), bands[0].data(),
                                      lootA.data(), n, bands[1].data(), bands[2].data(),
                                      bands[3].data(), bands[4].data(), lootB.data());
        SeedRandom(20261215);
    }

    // The count rule: tools 70-100 % of their limit of 100, items 70-72 and 270-285 five,
    // others 1-4.
    static bool CountFits(int id, int count) {
        if (id >= 40 && id <= 64) return count >= 70 && count <= 100;
        if ((id >= 70 && id <= 72) || (id >= 270 && id <= 285)) return count == 5;
        return count >= 1 && count <= 4;
    }

    std::unique_ptr<InventoryData> inventory_ = std::make_unique<InventoryData>();
};

TEST_F(StockTest, EveryShopIsStockedFromTheBandOfTheLevel) {
    ShopTable& shops = inventory_->shops;
    for (int level : {0, 29, 30, 129, 130, 399, 400, 899, 900}) {
        GenerateShopStock(*inventory_, level);
        const int remainder = ShopBand(level) - 1;
        int misses = 0;
        for (int slot = 0; slot < kShopSlots * kShopGoods; ++slot) {
            const int id = shops.goodsIds[slot], count = shops.goodsCounts[slot];
            if (id <= 0 || id % 5 != remainder || !CountFits(id, count)) ++misses;
        }
        EXPECT_EQ(misses, 0) << level;
    }
}

// The draws in the rule's own order, from the same seed: an id from 0 to 998 until one
// has a chance (ids 40-64 do in band 1: 40, 45 ... 60, with a durability draw), then the
// acceptance draw (always passed at chance 100), then the count.
TEST_F(StockTest, TheFirstGoodsFollowTheSeededDraws) {
    GenerateShopStock(*inventory_, 0);
    SeedRandom(20261215);
    for (int slot = 0; slot < 24; ++slot) {
        int id = 0;
        do {
            id = RandomInRange(998);
        } while (id % 5 != 0 || id == 0);
        EXPECT_LE(RandomInRange(100), 100);
        int count = 0;
        if (id >= 40 && id <= 64)
            count = (RandomInRange(30) + 70) * 100 / 100;
        else if ((id >= 70 && id <= 72) || (id >= 270 && id <= 285))
            count = 5;
        else
            count = RandomInRange(3) + 1;
        EXPECT_EQ(inventory_->shops.goodsIds[slot], id) << slot;
        EXPECT_EQ(inventory_->shops.goodsCounts[slot], count) << slot;
    }
}

TEST_F(StockTest, ABandWithoutChancesLeavesTheShopsEmpty) {
    GenerateShopStock(*inventory_, 0);
    std::vector<int> none(999, 0), some(999, 100);
    inventory_->SetItemProperties(some.data(), none.data(), none.data(), none.data(), none.data(),
                                  999, none.data(), none.data(), none.data(), none.data(),
                                  none.data());
    GenerateShopStock(*inventory_, 0);  // must end, with every goods slot cleared
    const OwnedIntArray& ids = inventory_->shops.goodsIds;
    EXPECT_EQ(std::count(ids.Data(), ids.Data() + ids.Size(), 0), ids.Size());
    FillLootChestA(*inventory_, 77);
    const int s = inventory_->storage.StorageFind(77);
    ASSERT_GE(s, 0);  // the chest is claimed, and stays empty
    EXPECT_EQ(inventory_->storage.itemIds[s * kStorageStacks], 0);
}

TEST_F(StockTest, AChestGetsOneToNineStacksInItsFirstSlots) {
    StorageTable& storage = inventory_->storage;
    storage.StorageAlloc(5);  // an earlier chest
    for (int key = 100; key < 160; ++key) {
        const bool a = key % 2 == 0;
        (a ? FillLootChestA : FillLootChestB)(*inventory_, key);
        const int s = key - 99;
        ASSERT_EQ(storage.StorageFind(key), s);
        int stacks = 0;
        while (stacks < kStorageStacks && storage.itemIds[s * kStorageStacks + stacks] != 0)
            ++stacks;
        EXPECT_GE(stacks, 1) << key;
        EXPECT_LE(stacks, 9) << key;
        for (int k = 0; k < kStorageStacks; ++k) {
            const int id = storage.itemIds[s * kStorageStacks + k];
            const int count = storage.counts[s * kStorageStacks + k];
            if (k >= stacks) {
                EXPECT_EQ(count, 0) << key << " " << k;
                EXPECT_EQ(id, 0) << key << " " << k;
            } else {
                EXPECT_EQ(id % 2 == 0, a) << key << " " << k;  // A even ids, B odd ones
                EXPECT_TRUE(CountFits(id, count)) << key << " " << k;
            }
        }
    }
    // A second chest of key 5 gets its own slot and the loot; the earlier one stays empty.
    EXPECT_EQ(FillLootChestA(*inventory_, 5), 61);
    EXPECT_NE(storage.itemIds[61 * kStorageStacks], 0);
    EXPECT_EQ(storage.itemIds[0], 0);
}

TEST_F(StockTest, AFullStorageTableTakesNoLoot) {
    StorageTable& storage = inventory_->storage;
    for (int s = 0; s < kStorageSlots; ++s)
        storage.keys[s] = s + 1;
    EXPECT_EQ(FillLootChestA(*inventory_, 20000), -1);
    // Nor does the chest that has the key already: it may be another's (an overworld chest
    // under a sub-map's), and the loot would overwrite what it holds.
    EXPECT_EQ(FillLootChestB(*inventory_, 42), -1);
    const OwnedIntArray& ids = storage.itemIds;
    EXPECT_EQ(std::count(ids.Data(), ids.Data() + ids.Size(), 0), ids.Size());
}

TEST(WorldMusic, PlayingWithoutLoadedTracksDoesNothing) {
    auto inventory = std::make_unique<InventoryData>();
    inventory->music.itemIds[0] = 95;
    PlayWorldMusic(*inventory);  // the BGM list is empty: no track to stop or start
    StopWorldMusic(*inventory);
    EXPECT_EQ(inventory->sounds.bgm.Count(), 0);
}

}  // namespace
