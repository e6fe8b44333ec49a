/*
 * Checks the drop pool, which places item drops in fixed slots where they drift for
 * kDropDriftFrames ticks and then land. It also checks the pick-up pass, which moves landed drops
 * that overlap the player's body box into an inventory and counts them in the save data. The last
 * tests cover the effect list, which pins effects to a screen point. Fixed seeds keep spawn
 * directions and drift steps the same on every run. Each pick-up case builds its own inventory,
 * save data and pool, so the cases share no state.
 */
#include "game/play/drops.h"

#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "game/framework/save_data.h"
#include "game/play/inventory.h"
#include "tests/support/engine_fixture.h"

namespace {

constexpr int kItem = 2;

// Gives items 0 to 2 stack limits of 0, limit and limit, with every other item property zero, so
// kItem is the only item with room in these cases.
void GiveStackLimits(InventoryData& inventory, int limit) {
    const std::vector<int> limits = {0, limit, limit};
    const std::vector<int> zeros(limits.size(), 0);
    const int* z = zeros.data();
    inventory.SetItemProperties(limits.data(), z, z, z, z, 3, z, z, z, z, z);
}

int UsedSlots(const DropPool& pool) {
    int used = 0;
    for (int s = 0; s < kDropSlots; ++s)
        used += pool.states[s] != kDropFree;
    return used;
}

TEST(DropPool, SpawnTakesTheFirstFreeSlotAndAFullPoolOverwrites) {
    SeedRandom(7);
    DropPool pool;
    // Item id 0 is refused with -1 and claims no slot.
    EXPECT_EQ(pool.SpawnDrop(0, 10, 10, 1), -1);
    EXPECT_EQ(UsedSlots(pool), 0);
    EXPECT_EQ(pool.SpawnDrop(kItem, 10, 20, 3), 0);
    EXPECT_EQ(pool.SpawnDrop(kItem, 10, 20, 3), 1);
    // Freeing slot 0 by hand shows that the next spawn takes the lowest free slot, not the one
    // after the last used.
    pool.states[0] = kDropFree;
    EXPECT_EQ(pool.SpawnDrop(5, 40, 50, 6), 0);
    EXPECT_EQ(pool.itemIds[0], 5);
    EXPECT_EQ(pool.counts[0], 6);
    EXPECT_EQ(pool.xs[0], 40);
    EXPECT_EQ(pool.ys[0], 50);
    EXPECT_EQ(pool.states[0], kDropDrifting);
    EXPECT_GE(pool.directions[0], 0);
    EXPECT_LE(pool.directions[0], 7);

    // Fills every remaining slot so the pool is full before the overwrite check, which pins the
    // overwritten slot only to the valid range.
    for (int s = 2; s < kDropSlots; ++s)
        pool.SpawnDrop(kItem, 0, 0, 1);
    ASSERT_EQ(UsedSlots(pool), kDropSlots);
    const int slot = pool.SpawnDrop(9, 77, 88, 4);  // the 1000th drop
    ASSERT_GE(slot, 0);
    ASSERT_LT(slot, kDropSlots);
    EXPECT_EQ(pool.itemIds[slot], 9);
    EXPECT_EQ(pool.xs[slot], 77);
    EXPECT_EQ(UsedSlots(pool), kDropSlots);

    // ClearDrops frees every slot and zeroes its fields, so the overwritten slot's id reads 0.
    pool.ClearDrops();
    EXPECT_EQ(UsedSlots(pool), 0);
    EXPECT_EQ(pool.itemIds[slot], 0);
}

TEST(DropPool, DropsDriftInTheirDirectionAndLandAfterThirtyTicks) {
    // Sign of the x and y steps for directions 0 to 7.
    const int signs[8][2] = {{1, 0}, {-1, 0}, {0, -1}, {0, 1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    // The checks accept any step of 0 to 2 along each signed axis, so they hold whatever steps the
    // seed yields.
    SeedRandom(11);
    DropPool pool;
    for (int d = 0; d < 8; ++d) {
        ASSERT_EQ(pool.SpawnDrop(kItem, 1000, 1000, 1), d);
        // Overrides the random direction so that slot d drifts in direction d.
        pool.directions[d] = d;
    }
    for (int tick = 1; tick <= kDropDriftFrames; ++tick) {
        int x[8], y[8];
        for (int d = 0; d < 8; ++d)
            x[d] = pool.xs[d], y[d] = pool.ys[d];
        pool.TickDrops();
        for (int d = 0; d < 8; ++d) {
            const int dx = pool.xs[d] - x[d], dy = pool.ys[d] - y[d];
            // On an axis whose sign is 0 the step must be 0; otherwise it must follow the sign and
            // be at most 2, so a drop moves at most 2 * kDropDriftFrames from its start on each
            // axis.
            EXPECT_TRUE(dx * signs[d][0] >= 0 && dx * signs[d][0] <= 2 && (signs[d][0] || !dx))
                << "direction " << d << " dx " << dx;
            EXPECT_TRUE(dy * signs[d][1] >= 0 && dy * signs[d][1] <= 2 && (signs[d][1] || !dy))
                << "direction " << d << " dy " << dy;
            // A drop keeps drifting on ticks 1 to kDropDriftFrames - 1 and lands on the tick that
            // reaches kDropDriftFrames.
            EXPECT_EQ(pool.states[d], tick < kDropDriftFrames ? kDropDrifting : kDropLanded);
        }
    }
    // Landing resets the frame counter to 0.
    EXPECT_EQ(pool.frames[0], 0);
    const int landedX = pool.xs[0];
    pool.TickDrops();
    EXPECT_EQ(pool.xs[0], landedX);  // a landed drop stays
}

class PickUpTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
    }
};

TEST_F(PickUpTest, LandedDropsUnderTheBodyGoIntoTheInventory) {
    // The cases treat the box as spanning 100 to 132 across and 100 to 164 down. A drop at x 76
    // only touches its left edge, so a drop covers 24 units from its corner, and contact with an
    // edge alone takes nothing.
    const BodyBox body = {100, 100, 132, 164};
    struct Case {
        const char* name;
        int x, y, state;
        int room;  // items of kItem the inventory can still take
        int countAfter, taken;
        bool sound;
    };
    // Worked: at x 80 the drop spans 80 to 104 and overlaps the box by 4, so all 3 are taken; with
    // room 1 only one fits and 2 stay in the pool.
    const Case cases[] = {
        {"inside", 110, 120, kDropLanded, 99, 0, 3, true},
        {"right edge overlaps", 80, 150, kDropLanded, 99, 0, 3, true},
        {"touching the left edge only", 76, 120, kDropLanded, 99, 3, 0, false},
        {"its corner on the box's corner, reaching in", 100, 100, kDropLanded, 99, 0, 3, true},
        {"its far corner on the box's corner", 76, 76, kDropLanded, 99, 3, 0, false},
        {"below the body", 110, 164, kDropLanded, 99, 3, 0, false},
        {"still drifting", 110, 120, kDropDrifting, 99, 3, 0, false},
        {"a full inventory leaves it", 110, 120, kDropLanded, 0, 3, 0, false},
        {"a partly taken stack keeps the rest", 110, 120, kDropLanded, 1, 2, 1, true},
    };
    for (const Case& c : cases) {
        InventoryData inventory;
        GiveStackLimits(inventory, 5);
        // Every slot holds another item except one, which holds kItem with `room` left.
        for (int s = 0; s < kInventorySlotCount; ++s) {
            inventory.inventoryIds[s] = 1;
            inventory.inventoryCounts[s] = 5;
        }
        // A room above 5 leaves slot 7 empty, so it takes the whole drop of 3; a room of 1 to 5
        // makes slot 7 a kItem stack of 5 - room; a room of 0 leaves every slot full of item 1.
        if (c.room > 0) {
            inventory.inventoryIds[7] = c.room > 5 ? 0 : kItem;
            inventory.inventoryCounts[7] = c.room > 5 ? 0 : 5 - c.room;
        }
        SaveData save;
        save.progress.itemsPickedUp = 10;
        DropPool pool;
        // Each drop holds 3 of kItem in slot 0; its state is then forced so that a drifting drop
        // can be tested at the same spot.
        pool.SpawnDrop(kItem, c.x, c.y, 3);
        pool.states[0] = c.state;
        // In these cases PickUpDrops returns true exactly when at least one item was taken.
        EXPECT_EQ(pool.PickUpDrops(body, inventory, save), c.sound) << c.name;
        EXPECT_EQ(pool.counts[0], c.countAfter) << c.name;
        // A fully taken drop frees its slot and zeroes its fields; a partly taken drop keeps its
        // state and the remaining count.
        EXPECT_EQ(pool.states[0], c.countAfter == 0 ? kDropFree : c.state) << c.name;
        EXPECT_EQ(save.progress.itemsPickedUp, 10 + c.taken) << c.name;
        // The item is marked discovered only when some of it was taken.
        EXPECT_EQ(save.discoveredItems[kItem], c.taken > 0 ? 1 : 0) << c.name;
        if (c.countAfter == 0) {
            EXPECT_EQ(pool.itemIds[0], 0) << c.name;
            EXPECT_EQ(pool.xs[0], 0) << c.name;
        }
    }
}

TEST(EffectList, EffectsSitAtTheirScreenPointUntilRemoved) {
    EffectList effects;
    // The arguments are an id, a world point, the camera point and the player's screen point; a
    // nonzero world point goes to world minus camera plus 320 across and 180 down, less 48.
    effects.AddEffect(2, 1000, 500, 900, 450, 300, 170);  // world point: the camera's view
    effects.AddEffect(5, 0, 0, 900, 450, 300, 170);       // (0, 0): on the player
    EXPECT_EQ(effects.records[0].id, 2);
    // Worked: 1000 - 900 + 320 - 48 = 372 and 500 - 450 + 180 - 48 = 182.
    EXPECT_EQ(effects.records[0].x, 1000 - 900 + 320 - 48);
    EXPECT_EQ(effects.records[0].y, 500 - 450 + 180 - 48);
    // Worked: 300 - 48 = 252 and 170 - 48 = 122.
    EXPECT_EQ(effects.records[1].x, 300 - 48);
    EXPECT_EQ(effects.records[1].y, 170 - 48);
    // Fills every remaining slot so that the next add finds none free.
    for (int i = 2; i < kEffectSlots; ++i)
        effects.AddEffect(3, 1, 1, 0, 0, 0, 0);
    effects.AddEffect(7, 1, 1, 0, 0, 0, 0);  // all in use: nothing
    for (const EffectRecord& record : effects.records)
        EXPECT_NE(record.id, 7);
    // Clears the id 2 and id 3 effects and keeps the id 5 effect, so one record is left, still in
    // slot 1.
    effects.RemoveEffectsOneToFour();
    int left = 0;
    for (const EffectRecord& record : effects.records)
        left += record.id != 0;
    EXPECT_EQ(left, 1);
    EXPECT_EQ(effects.records[1].id, 5);
    effects.RemoveEffects(5);
    EXPECT_EQ(effects.records[1].id, 0);
}

// An effect partly off the screen's left or top edge is drawn where it is, not pushed onto
// the screen by its animation's position bounds (lower 0).
TEST(EffectList, EffectsOffTheTopLeftEdgeStayWhereTheyAre) {
    EffectList effects;
    // Worked: 10 - 320 + 320 - 48 = -38 across and 20 - 180 + 180 - 48 = -28 down, both off the
    // top-left edge.
    effects.AddEffect(1, 10, 20, 320, 180, 320, 180);
    std::vector<AnimatedSprite> animations(2);
    // The id 1 effect is drawn through animations[1], so the vector needs at least two entries.
    effects.DrawEffects(animations);
    EXPECT_EQ(animations[1].sprite.x.value, 10 - 48);
    EXPECT_EQ(animations[1].sprite.y.value, 20 - 48);
}

}  // namespace
