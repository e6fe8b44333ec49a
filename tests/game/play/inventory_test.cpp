/*
 * Checks inventory stacking, the held-stack actions, the inventory reset, the keyed container
 * tables, item names, and loading the item table, window list and recipe files from text. The
 * stacking tests build a fresh InventoryData for each case from a six-item table, so every case
 * starts empty with known stack limits. The file tests write or copy their files into the
 * fixture's folder. The data-set tests skip when BRASK_DATASET_DIR holds no generated files.
 * LoadItemTable fills an ItemTable that SetItemTable then applies to an InventoryData.
 */
#include "game/play/inventory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/framework/table_reader.h"
#include "tests/support/engine_fixture.h"

namespace {

constexpr int kItemA = 3;
constexpr int kItemB = 4;
constexpr int kLimitA = 20;

// Items 0-5 with stack limits 0, 99, 99, 20, 10 and 0 (item 5 has no valid limit).
void GiveSmallItemTable(InventoryData& inventory) {
    const std::vector<int> limits = {0, 99, 99, kLimitA, 10, 0};
    const std::vector<int> zeros(limits.size(), 0);
    const int* z = zeros.data();
    inventory.SetItemProperties(limits.data(), z, z, z, z, static_cast<int>(limits.size()), z, z, z,
                                z, z);
}

// One slot's expected contents: its index, item id and count.
struct Slot {
    int slot;
    int id;
    int count;
};

struct AddCase {
    const char* name;
    std::vector<Slot> before;
    int id;
    int count;
    // The number of items AddItemToInventory could not place.
    int left;
    std::vector<Slot> after;  // every other slot stays empty
};

// In these cases AddItemToInventory first tops up existing stacks of the item, hotbar before bag,
// then fills empty hotbar slots from 48 upward, and only then uses empty bag slots from 0. It
// returns how many items were left over.
TEST(InventoryStacks, AddingFillsHotbarFirstThenBag) {
    std::vector<Slot> fullOfB;
    for (int s = 0; s < kInventorySlotCount; ++s)
        fullOfB.push_back({s, kItemB, 10});
    std::vector<Slot> hotbarFull;
    for (int s = kHotbarFirstSlot; s <= kHotbarLastSlot; ++s)
        hotbarFull.push_back({s, kItemB, 1});
    std::vector<Slot> hotbarFullThenBag = hotbarFull;
    hotbarFullThenBag.push_back({0, kItemA, 7});

    // Worked for the first case: slot 50 takes 5 to reach 20, leaving 25; slot 48 takes 20 and
    // slot 49 takes the last 5.
    const AddCase cases[] = {
        {"tops up slot 50, then fills 48 and 49",
         {{50, kItemA, 15}},
         kItemA,
         30,
         0,
         {{48, kItemA, kLimitA}, {49, kItemA, 5}, {50, kItemA, kLimitA}}},
        {"a bag stack is topped up before an empty hotbar slot is used",
         {{5, kItemA, 18}},
         kItemA,
         4,
         0,
         {{5, kItemA, kLimitA}, {48, kItemA, 2}}},
        {"a hotbar stack is topped up before a bag stack",
         {{2, kItemA, 1}, {59, kItemA, 1}},
         kItemA,
         3,
         0,
         {{2, kItemA, 1}, {59, kItemA, 4}}},
        {"a full hotbar sends the items to bag slot 0", hotbarFull, kItemA, 7, 0,
         hotbarFullThenBag},
        {"a full inventory takes nothing", fullOfB, kItemA, 12, 12, fullOfB},
        {"a count of 0 returns 0", {}, kItemA, 0, 0, {}},
        {"an item without a stack limit fits nowhere", {}, 5, 3, 3, {}},
        {"an id outside the table fits nowhere", {}, 77, 3, 3, {}},
    };
    for (const AddCase& c : cases) {
        InventoryData inventory;
        GiveSmallItemTable(inventory);
        for (const Slot& s : c.before) {
            inventory.inventoryIds[s.slot] = s.id;
            inventory.inventoryCounts[s.slot] = s.count;
        }
        EXPECT_EQ(inventory.AddItemToInventory(c.id, c.count), c.left) << c.name;
        std::vector<int> ids(kInventorySlotCount, 0);
        std::vector<int> counts(kInventorySlotCount, 0);
        for (const Slot& s : c.after) {
            ids[static_cast<std::size_t>(s.slot)] = s.id;
            counts[static_cast<std::size_t>(s.slot)] = s.count;
        }
        // The whole arrays are compared, so a stray write into any other slot fails the case.
        EXPECT_EQ(std::vector<int>(inventory.inventoryIds.Data(),
                                   inventory.inventoryIds.Data() + kInventorySlotCount),
                  ids)
            << c.name;
        EXPECT_EQ(std::vector<int>(inventory.inventoryCounts.Data(),
                                   inventory.inventoryCounts.Data() + kInventorySlotCount),
                  counts)
            << c.name;
    }
}

struct TransferCase {
    const char* name;
    int heldId, heldCount, slotId, slotCount, n;
    bool refused;
    int heldIdAfter, heldCountAfter, slotIdAfter, slotCountAfter;
};

// TransferStack moves n held items onto a slot of the same item or an empty slot, capped by the
// stack limit. It returns true only when n exceeds the held count. A slot holding another item is
// left alone, and that is not a refusal.
TEST(InventoryStacks, TransferStackMovesPartOfTheHeldStack) {
    // Worked: a slot of 18 with limit 20 takes only 2 of the 5, so the hand keeps 6.
    const TransferCase cases[] = {
        {"over the limit: the hand keeps the surplus", kItemA, 8, kItemA, 18, 5, false, kItemA, 6,
         kItemA, 20},
        {"within the limit", kItemA, 8, kItemA, 10, 5, false, kItemA, 3, kItemA, 15},
        {"the whole held stack empties the hand", kItemA, 5, kItemA, 10, 5, false, 0, 0, kItemA,
         15},
        {"into an empty slot", kItemA, 8, 0, 0, 3, false, kItemA, 5, kItemA, 3},
        {"all into an empty slot", kItemA, 3, 0, 0, 3, false, 0, 0, kItemA, 3},
        {"more than held is refused", kItemA, 2, 0, 0, 3, true, kItemA, 2, 0, 0},
        {"nothing to move", kItemA, 2, 0, 0, 0, false, kItemA, 2, 0, 0},
        {"another item stays", kItemA, 8, kItemB, 1, 4, false, kItemA, 8, kItemB, 1},
    };
    for (const TransferCase& c : cases) {
        InventoryData inventory;
        GiveSmallItemTable(inventory);
        // The four values are passed by reference and changed in place.
        int heldId = c.heldId, heldCount = c.heldCount, slotId = c.slotId, slotCount = c.slotCount;
        EXPECT_EQ(inventory.TransferStack(heldId, heldCount, slotId, slotCount, c.n), c.refused)
            << c.name;
        EXPECT_EQ(heldId, c.heldIdAfter) << c.name;
        EXPECT_EQ(heldCount, c.heldCountAfter) << c.name;
        EXPECT_EQ(slotId, c.slotIdAfter) << c.name;
        EXPECT_EQ(slotCount, c.slotCountAfter) << c.name;
    }
}

struct HeldCase {
    const char* name;
    HeldStackAction action;
    int heldId, heldCount, slotId, slotCount;
    int heldIdAfter, heldCountAfter, slotIdAfter, slotCountAfter;
};

// kTakeOrPut picks up, puts down, swaps or tops up, depending on what the hand and the slot hold;
// kPutOne moves one item; kPutHalf moves half the held count, rounded down.
TEST(InventoryStacks, HeldStackActions) {
    constexpr auto kTake = HeldStackAction::kTakeOrPut;
    constexpr auto kOne = HeldStackAction::kPutOne;
    constexpr auto kHalf = HeldStackAction::kPutHalf;
    // Worked: topping 15 up to 20 uses 5 of the 9 held, leaving 4; half of 7 moves 3, so the
    // slot's 1 becomes 4 and the hand keeps 4.
    const HeldCase cases[] = {
        {"take up a slot's stack", kTake, 0, 0, kItemA, 9, kItemA, 9, 0, 0},
        {"put into an empty slot", kTake, kItemA, 9, 0, 0, 0, 0, kItemA, 9},
        {"exchange two different stacks", kTake, kItemA, 9, kItemB, 2, kItemB, 2, kItemA, 9},
        {"the same item is topped up", kTake, kItemA, 9, kItemA, 15, kItemA, 4, kItemA, 20},
        {"one", kOne, kItemA, 9, 0, 0, kItemA, 8, kItemA, 1},
        {"one with empty hands does nothing", kOne, 0, 0, kItemA, 3, 0, 0, kItemA, 3},
        {"half of 7 moves 3", kHalf, kItemA, 7, kItemA, 1, kItemA, 4, kItemA, 4},
        {"half of 1 moves nothing", kHalf, kItemA, 1, 0, 0, kItemA, 1, 0, 0},
    };
    for (const HeldCase& c : cases) {
        InventoryData inventory;
        GiveSmallItemTable(inventory);
        inventory.heldId = c.heldId;
        inventory.heldCount = c.heldCount;
        int slotId = c.slotId, slotCount = c.slotCount;
        inventory.ApplyHeldStackAction(c.action, slotId, slotCount);
        EXPECT_EQ(inventory.heldId, c.heldIdAfter) << c.name;
        EXPECT_EQ(inventory.heldCount, c.heldCountAfter) << c.name;
        EXPECT_EQ(slotId, c.slotIdAfter) << c.name;
        EXPECT_EQ(slotCount, c.slotCountAfter) << c.name;
    }
}

TEST(InventoryData, ResetEmptiesTheContainersButKeepsGroupsAndGoods) {
    InventoryData inventory;
    // A newly built inventory starts with money 123456789 and hotbar selection 48.
    EXPECT_EQ(inventory.money.value, 123456789);
    EXPECT_EQ(inventory.hotbarSelection.value, 48);
    inventory.inventoryIds[7] = 1;
    inventory.heldId = 2;
    inventory.heldCount = 2;
    inventory.windowKind = kWindowShop;
    inventory.windowKey = 99;
    inventory.hotbarSelection.SetBoundedValue(55);
    // Chest slot 9999's last entry, with 60 entries per chest as in the table test below.
    inventory.storage.itemIds[60 * 9999 + 59] = 3;
    inventory.furnaces.progress[509] = 4;
    inventory.furnaces.pendingIncrement = 6;
    inventory.shops.keys[9999] = 5;
    inventory.shops.goodsIds[0] = 8;
    inventory.stands.keys[0] = 6;
    inventory.music.itemIds[6] = 90;
    inventory.creatureGroups.counts[5993] = 7;
    inventory.recipeIndex.previewIds.assign(10, 5);

    // Clears every container and the held and window state, but keeps furnaces.pendingIncrement,
    // the shops' goods ids and the creature group counts.
    inventory.ResetInventoryData();
    EXPECT_EQ(inventory.money.value, 0);
    EXPECT_EQ(inventory.money.upper, 999999999);
    // The hotbar selection set to 55 above goes back to 48.
    EXPECT_EQ(inventory.hotbarSelection.value, 48);
    EXPECT_EQ(inventory.helpFlag, 1);
    EXPECT_EQ(inventory.windowKind, kWindowNone);
    EXPECT_EQ(inventory.windowKey, 0);
    EXPECT_EQ(inventory.heldId, 0);
    EXPECT_EQ(inventory.heldCount, 0);
    EXPECT_EQ(inventory.inventoryIds[7], 0);
    EXPECT_EQ(inventory.storage.itemIds[60 * 9999 + 59], 0);
    EXPECT_EQ(inventory.furnaces.progress[509], 0);
    EXPECT_EQ(inventory.furnaces.pendingIncrement, 6);
    EXPECT_EQ(inventory.shops.keys[9999], 0);
    EXPECT_EQ(inventory.stands.keys[0], 0);
    EXPECT_EQ(inventory.music.itemIds[6], 0);
    EXPECT_EQ(inventory.shops.goodsIds[0], 8);
    EXPECT_EQ(inventory.creatureGroups.counts[5993], 7);
    // The preview ids are zeroed, not left at the 5s written above.
    EXPECT_EQ(inventory.recipeIndex.previewIds[0], 0);
    EXPECT_EQ(inventory.handGrid.Cells(), 4);
    EXPECT_EQ(inventory.benchGrid.Cells(), 9);
}

// Each table claims the lowest free slot for a nonzero key and frees by key; freeing clears only
// that slot's key and entries.
TEST(ContainerTables, SlotsAreClaimedLowestFirstAndFreedByKey) {
    StorageTable storage;
    EXPECT_EQ(storage.StorageAlloc(3001), 0);
    EXPECT_EQ(storage.StorageAlloc(3002), 1);
    EXPECT_EQ(storage.StorageAlloc(3003), 2);
    // Writes the last entry of storage slot 1 (60 + 59) and the first entry of slot 2 (120).
    storage.itemIds[60 + 59] = 12;
    storage.counts[60 + 59] = 5;
    storage.itemIds[2 * 60] = 13;
    storage.StorageFree(3002);
    EXPECT_EQ(storage.keys[1], 0);
    EXPECT_EQ(storage.itemIds[60 + 59], 0);
    EXPECT_EQ(storage.counts[60 + 59], 0);
    EXPECT_EQ(storage.itemIds[2 * 60], 13);  // the neighbour keeps its contents
    EXPECT_EQ(storage.StorageFind(3003), 2);
    EXPECT_EQ(storage.StorageAlloc(4000), 1);  // the freed slot is the lowest free one
    storage.StorageFree(123);                  // a missing key changes nothing
    EXPECT_EQ(storage.StorageFind(4000), 1);
    EXPECT_EQ(storage.StorageFind(0), -1);  // key 0 names no chest
    EXPECT_EQ(storage.StorageAlloc(0), -1);

    FurnaceTable furnaces;
    // Keys 1 upward fill the table in slot order, so key 5 sits in slot 4.
    for (int f = 0; f < kFurnaceSlots; ++f)
        ASSERT_EQ(furnaces.FurnaceAlloc(f + 1), f);
    EXPECT_EQ(furnaces.FurnaceAlloc(9999), -1);  // a full table records nothing
    EXPECT_EQ(furnaces.FurnaceFind(9999), -1);
    // Freeing key 5 clears these, so index 14 of slotIds and index 9 of progress belong to slot 4.
    furnaces.slotIds[3 * 4 + 2] = 30;
    furnaces.progress[2 * 4 + 1] = 50;
    furnaces.FurnaceFree(5);
    EXPECT_EQ(furnaces.slotIds[3 * 4 + 2], 0);
    EXPECT_EQ(furnaces.progress[2 * 4 + 1], 0);
    // Slot 4 is the only free slot, so the new key takes it.
    EXPECT_EQ(furnaces.FurnaceAlloc(9999), 4);

    CreatureGroupTable groups;
    // Group 77 takes slot 0, and freeing it clears counts[5] along with its key.
    EXPECT_EQ(groups.CreatureGroupAlloc(77), 0);
    groups.counts[5] = 3;
    groups.CreatureGroupFree(77);
    EXPECT_EQ(groups.counts[5], 0);
    EXPECT_EQ(groups.CreatureGroupFind(77), -1);

    ShopTable shops;
    EXPECT_EQ(shops.ShopAlloc(8), 0);
    EXPECT_EQ(shops.ShopFind(8), 0);
}

TEST(ContainerTables, DisplayStandsShowOneStack) {
    // The arguments are a key, an item id and a count; with item 0 the count is not stored.
    DisplayStandTable stands;
    stands.DisplayStandAdd(500, 0, 9);  // an empty stand: the key alone
    stands.DisplayStandAdd(600, 37, 2);
    EXPECT_EQ(stands.keys[0], 500);
    EXPECT_EQ(stands.counts[0], 0);
    // A found stand gives its item id as value, plus its slot; a missing key gives slot -1 and
    // value 0.
    const DisplayStandEntry found = stands.DisplayStandFind(600);
    EXPECT_EQ(found.value, 37);
    EXPECT_EQ(found.slot, 1);
    EXPECT_EQ(stands.counts[1], 2);
    EXPECT_EQ(stands.DisplayStandFind(700).slot, -1);
    EXPECT_EQ(stands.DisplayStandFind(700).value, 0);
    stands.DisplayStandRemove(700);  // missing: the table stays
    EXPECT_EQ(stands.keys[1], 600);
    // Removal clears the slot's key, item id and count.
    stands.DisplayStandRemove(600);
    EXPECT_EQ(stands.keys[1], 0);
    EXPECT_EQ(stands.itemIds[1], 0);
    EXPECT_EQ(stands.counts[1], 0);
}

TEST(InventoryData, ItemNamesAreThirtyBytesAtMost) {
    InventoryData inventory;
    // Names sit in blocks of kItemNameBytes, one block per item; name 0 is all zeros, name 1 is
    // "Dirt", and name 2 fills its block with 'x' and has no terminator.
    std::vector<char> names(3 * kItemNameBytes, 0);
    std::string dirt = "Dirt";
    std::copy(dirt.begin(), dirt.end(), names.begin() + kItemNameBytes);
    std::fill_n(names.begin() + 2 * kItemNameBytes, kItemNameBytes, 'x');
    inventory.SetItemNames(names.data(), 3);
    EXPECT_EQ(inventory.ItemName(1), "Dirt");
    // A block without a terminator reads as its first 30 bytes, so names are capped at 30 bytes.
    EXPECT_EQ(inventory.ItemName(2), std::string(30, 'x'));
    EXPECT_EQ(inventory.ItemName(0), "");
    EXPECT_EQ(inventory.ItemName(3), "");  // outside the table
    EXPECT_EQ(InventoryData::ItemNameLength(names.data() + 2 * kItemNameBytes), 30);
}

class ItemTableFile : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
    }
    // Binary mode keeps the \r\n line ends unchanged on their way to the reader.
    void Write(const std::string& bytes) { std::ofstream("items.txt", std::ios::binary) << bytes; }
};

TEST_F(ItemTableFile, WellFormedTablesLoadAndBrokenOnesAreRefused) {
    // Row 0 holds each column's own index, so the item 0 checks show which column feeds which
    // field: lootA comes from column 11 and smeltTimes from column 14.
    const std::string row0 = "i,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15\r\n";
    // Row 1 feeds the item 1 checks: stack limit 20, buy 50, sell 25, shop bands 1 to 5, lootB 7,
    // smelt result 8 and burn time 10.
    const std::string row1 = "i,20,0,0,0,50,25,1,2,3,4,5,6,7,8,9,10\r\n";
    struct Case {
        const char* name;
        std::string text;
        bool loads;
    };
    // A table is an 'i' row holding an item count from 1 to 999, then exactly that many 'i' rows
    // of 16 integers; a missing, short, long or text row refuses the whole file.
    const Case cases[] = {
        {"two rows", "i,2\r\n" + row0 + row1, true},
        {"a missing row", "i,2\r\n" + row0, false},
        {"a short row", "i,2\r\n" + row0 + "i,20,0,0\r\n", false},
        {"a long row", "i,2\r\n" + row0 + "i,20,0,0,0,50,25,1,2,3,4,5,6,7,8,9,10,11\r\n", false},
        {"a text row", "i,2\r\n" + row0 + "s,twenty\r\n", false},
        {"a count of 0", "i,0\r\n", false},
        {"a negative count", "i,-1\r\n", false},
        {"a count above 999", "i,1000\r\n" + row0, false},
    };
    for (const Case& c : cases) {
        Write(c.text);
        TableReader reader("items.txt");
        ItemTable table;
        EXPECT_EQ(LoadItemTable(reader, table), c.loads) << c.name;
        if (!c.loads) {
            // A refused load leaves itemCount at 0.
            EXPECT_EQ(table.itemCount, 0) << c.name;
            continue;
        }
        InventoryData inventory;
        inventory.SetItemTable(table);
        EXPECT_EQ(inventory.ItemCount(), 2);
        EXPECT_EQ(inventory.StackLimit(1), 20);
        EXPECT_EQ(inventory.buyPrices[1], 50);
        EXPECT_EQ(inventory.sellPrices[1], 25);
        EXPECT_EQ(inventory.shopBands[0][1], 1);
        EXPECT_EQ(inventory.shopBands[4][1], 5);
        EXPECT_EQ(inventory.lootA[0], 11);
        EXPECT_EQ(inventory.lootB[1], 7);
        EXPECT_EQ(inventory.furnaces.smeltResults[1], 8);
        EXPECT_EQ(inventory.furnaces.smeltTimes[0], 14);
        EXPECT_EQ(inventory.furnaces.burnTimes[1], 10);
    }
}

TEST_F(ItemTableFile, TheGeneratedDataSetLoads) {
    const std::filesystem::path play = std::filesystem::path(BRASK_DATASET_DIR) / "Data/Play";
    // Skips rather than fails when the generated data set is absent.
    if (!std::filesystem::exists(play / "items.txt")) GTEST_SKIP() << "no generated data set";
    for (const char* name : {"items.txt", "item_names.txt"})
        std::filesystem::copy_file(play / name, name);
    TableReader items("items.txt");
    ItemTable table;
    ASSERT_TRUE(LoadItemTable(items, table));
    TableReader namesFile("item_names.txt");
    std::vector<char> names;
    // Names are loaded for the item count the table reported, then applied after the table.
    ASSERT_TRUE(LoadItemNames(namesFile, table.itemCount, names));
    InventoryData inventory;
    inventory.SetItemTable(table);
    inventory.SetItemNames(names.data(), table.itemCount);
    EXPECT_EQ(inventory.ItemName(1), "Dirt");
    EXPECT_EQ(inventory.AddItemToInventory(1, 5), 0);
    // Item 1 goes into slot 48, the first slot an add fills.
    EXPECT_EQ(inventory.inventoryIds[48], 1);
}

}  // namespace

namespace {

class InventoryAssets : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
        gSystemState.run.window.active = 1;  // no window here: never wait for activation
    }
};

// The generated window list, without its pictures and sounds (which do not load here): the
// recipe files are found only when the list is read in its order.
TEST_F(InventoryAssets, TheWindowListIsReadInItsOrder) {
    const std::filesystem::path data = std::filesystem::path(BRASK_DATASET_DIR) / "Data";
    if (!std::filesystem::exists(data / "Play/window.txt")) GTEST_SKIP() << "no generated data set";
    std::filesystem::create_directories("Data/Play");
    // Only the address file, the window list and the recipe files are copied.
    for (const char* name : {"address.txt", "Play/window.txt", "Play/recipes_hand.txt",
                             "Play/recipes_bench.txt", "Play/recipe_index.txt"})
        std::filesystem::copy_file(data / name, std::filesystem::path("Data") / name);
    InventoryData inventory;
    // Returns false here even though no pictures or sounds load, while a missing list gives true.
    EXPECT_FALSE(inventory.LoadInventoryAssets());
    EXPECT_GT(inventory.handGrid.recipeCount, 0);
    EXPECT_GT(inventory.benchGrid.recipeCount, 0);
    EXPECT_GT(inventory.recipeIndex.entryCount, 0);
    // These positions come from the generated list; picture 17's y bound reaches 360.
    EXPECT_EQ(inventory.pictures[3].x.value, 152);
    EXPECT_EQ(inventory.pictures[3].y.value, -24);
    EXPECT_EQ(inventory.pictures[5].y.value, 48);
    EXPECT_EQ(inventory.pictures[17].x.value, 170);
    EXPECT_EQ(inventory.pictures[17].y.upper, 360);
    EXPECT_EQ(inventory.pictures[13].x.value, 32);
}

TEST_F(InventoryAssets, AMissingListIsReported) {
    InventoryData inventory;
    EXPECT_TRUE(inventory.LoadInventoryAssets());
    // With no list read, picture 9's y position stays at 0.
    EXPECT_EQ(inventory.pictures[9].y.value, 0);
}

}  // namespace
