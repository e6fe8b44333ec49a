/*
 * Tests how player data is saved to and loaded from its text file. The fixture writes an address
 * table whose last record names Save/player.txt, and the tests read and write that file directly.
 * One test checks each line's fixed width and the round trip, one checks every record at the ends
 * and middle of its array, and one checks that bad files are rejected without touching the target.
 * The last test checks saving over a read-only file and into a folder that cannot be created.
 */
#include "game/play/player_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/framework/table_reader.h"
#include "game/play/inventory.h"
#include "game/play/world_map.h"
#include "tests/support/engine_fixture.h"

namespace {

class PlayerDataTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
        // The table is nine CR LF text records, and only the ninth holds a path, the save file
        // that every test below uses; it is written after EnterFolder so it lands beside the
        // relative Save folder.
        std::filesystem::create_directories("Data");
        std::ofstream("Data/address.txt", std::ios::binary)
            << "s,0\r\ns,1\r\ns,2\r\ns,3\r\ns,4\r\ns,5\r\ns,6\r\ns,7\r\ns,Save/player.txt\r\n";
    }
    // Binary mode keeps the CR LF bytes exact; the folder is created first because a test may have
    // removed the file or folder.
    static void WriteFile(const std::string& bytes) {
        std::filesystem::create_directories("Save");
        std::ofstream("Save/player.txt", std::ios::binary) << bytes;
    }
    // The text's line `index` (from 0) with its CR LF.
    static std::string Line(const std::string& text, int index) {
        // Skips `index` CR LF pairs, so the text must hold at least index + 1 complete lines.
        std::size_t begin = 0;
        for (int i = 0; i < index; ++i)
            begin = text.find("\r\n", begin) + 2;
        return text.substr(begin, text.find("\r\n", begin) + 2 - begin);
    }
    // A few values in several lines, from the first and last entries of their arrays.
    static void Fill(InventoryData& inventory) {
        inventory.inventoryIds[1] = 12;
        inventory.inventoryCounts[1] = 5;
        inventory.music.itemIds[0] = 90;
        // 1234 is wider than this line's three-digit field, so the first test expects only 234 to
        // survive the save.
        inventory.furnaces.slotCounts[764] = 1234;
        inventory.furnaces.keys[0] = 8999999;
        inventory.furnaces.progress[509] = 77;
        inventory.storage.itemIds[599999] = 998;
        inventory.storage.keys[9999] = 3001;
        inventory.stands.keys[0] = 42;
        inventory.shops.keys[1] = 7;
        inventory.creatureGroups.keys[998] = 123;
        inventory.creatureGroups.counts[5993] = 6;
    }
};

TEST_F(PlayerDataTest, LinesHaveFixedWidthsAndRoundTrip) {
    InventoryData saved;
    Fill(saved);
    // SavePlayerData returns false on success and true on failure, as the last test also shows.
    ASSERT_FALSE(SavePlayerData(saved, ReadSavePaths()));
    const std::string text = ReadFile("Save/player.txt");
    EXPECT_TRUE(text == PlayerDataText(saved));
    // Entry 0 is written as 000 and entry 1 as 012: each value is zero-padded to its line's width.
    EXPECT_EQ(Line(text, 0).substr(0, 10), "i,000,012,");
    EXPECT_EQ(Line(text, 1).substr(0, 10), "i,000,005,");
    EXPECT_EQ(Line(text, 2), "i,090,000,000,000,000,000,000\r\n");
    EXPECT_EQ(Line(text, 5).substr(Line(text, 5).size() - 6), ",234\r\n");  // 1234 keeps 3 digits
    EXPECT_EQ(Line(text, 6).substr(0, 13), "i,0008999999,");
    EXPECT_EQ(Line(text, 7).substr(Line(text, 7).size() - 7), ",0077\r\n");
    // Lengths: "i," + n values of d digits + n - 1 commas + CR LF = n (d + 1) + 3.
    const int lengths[kPlayerDataLineCount] = {243,   243,    31,      31,      3063,   3063,
                                               2808,  2553,   2400003, 2400003, 110003, 40003,
                                               40003, 110003, 110003,  10992,   23979};
    // For example 2808 = 255 keys × 11 + 3 for ten-digit furnace keys, and 23979 = 5994 × 4 + 3
    // for the pen counts, matching index 5993 set in Fill.
    for (int i = 0; i < kPlayerDataLineCount; ++i)
        EXPECT_EQ(static_cast<int>(Line(text, i).size()), lengths[i]) << "line " << i + 1;

    InventoryData loaded;
    ASSERT_EQ(LoadPlayerData(loaded, DataDirectoryPath(kPlayerDataFileLine)),
              PlayerDataLoad::kLoaded);
    // Calling Fill again only rewrites the same values; the cut 1234 is then set to the 234 the
    // file really holds, so both texts match.
    Fill(saved);
    saved.furnaces.slotCounts[764] = 234;
    EXPECT_TRUE(PlayerDataText(loaded) == PlayerDataText(saved));
    EXPECT_EQ(loaded.inventoryIds[1], 12);
    EXPECT_EQ(loaded.storage.keys[9999], 3001);
    EXPECT_EQ(loaded.creatureGroups.counts[5993], 6);
}

// Every record of the file, at both ends of its array and in its middle, with the widest
// value its field holds: the inventory with its hotbar and worn pieces, the record box, the
// furnaces' stacks, keys and timers, the chests, the display stands, the shops and the
// creature pens. An entry the file holds as 0 is 0 after the load, whatever it was before.
TEST_F(PlayerDataTest, EveryRecordComesBackTheSame) {
    using Array = OwnedIntArray& (*)(InventoryData&);
    struct Case {
        const char* name;
        Array array;
        int first, middle, last;
    };
    // The largest key a cell can have, giving the widest legal key value.
    constexpr int kLastCell = kWorldCells - 1;
    const Case cases[] = {
        {"inventory ids", [](InventoryData& i) -> OwnedIntArray& { return i.inventoryIds; }, 1, 999,
         403},
        {"inventory counts", [](InventoryData& i) -> OwnedIntArray& { return i.inventoryCounts; },
         999, 1, 800},
        {"record ids", [](InventoryData& i) -> OwnedIntArray& { return i.music.itemIds; }, 37, 90,
         95},
        {"record counts", [](InventoryData& i) -> OwnedIntArray& { return i.music.counts; }, 1, 2,
         999},
        {"furnace stacks", [](InventoryData& i) -> OwnedIntArray& { return i.furnaces.slotIds; },
         69, 2, 68},
        {"furnace counts", [](InventoryData& i) -> OwnedIntArray& { return i.furnaces.slotCounts; },
         5, 998, 999},
        {"furnace keys", [](InventoryData& i) -> OwnedIntArray& { return i.furnaces.keys; }, 1,
         4'503'000, kLastCell},
        {"furnace timers", [](InventoryData& i) -> OwnedIntArray& { return i.furnaces.progress; },
         9999, 1, 400},
        {"chest ids", [](InventoryData& i) -> OwnedIntArray& { return i.storage.itemIds; }, 999, 40,
         12},
        {"chest counts", [](InventoryData& i) -> OwnedIntArray& { return i.storage.counts; }, 7,
         999, 1},
        {"chest keys", [](InventoryData& i) -> OwnedIntArray& { return i.storage.keys; }, kLastCell,
         3001, 2},
        {"stand ids", [](InventoryData& i) -> OwnedIntArray& { return i.stands.itemIds; }, 599, 1,
         999},
        {"stand counts", [](InventoryData& i) -> OwnedIntArray& { return i.stands.counts; }, 1, 999,
         64},
        {"stand keys", [](InventoryData& i) -> OwnedIntArray& { return i.stands.keys; }, 3, 9,
         kLastCell},
        {"shop keys", [](InventoryData& i) -> OwnedIntArray& { return i.shops.keys; }, kLastCell, 5,
         6},
        {"pen keys", [](InventoryData& i) -> OwnedIntArray& { return i.creatureGroups.keys; }, 8,
         kLastCell, 1},
        {"pen counts", [](InventoryData& i) -> OwnedIntArray& { return i.creatureGroups.counts; },
         15, 1, 999},
    };
    InventoryData saved;
    // Arrays have at least seven entries, so index 0, Size() / 2 and Size() - 1 never reach index
    // 1, which stays 0 in the file.
    for (const Case& c : cases) {
        OwnedIntArray& array = c.array(saved);
        array[0] = c.first;
        array[array.Size() / 2] = c.middle;
        array[array.Size() - 1] = c.last;
    }
    ASSERT_FALSE(SavePlayerData(saved, ReadSavePaths()));

    InventoryData loaded;
    // A nonzero entry before the load proves the load overwrites entries and does not skip zeros.
    for (const Case& c : cases)
        c.array(loaded)[1] = 77;
    ASSERT_EQ(LoadPlayerData(loaded, DataDirectoryPath(kPlayerDataFileLine)),
              PlayerDataLoad::kLoaded);
    for (const Case& c : cases) {
        const OwnedIntArray& want = c.array(saved);
        const OwnedIntArray& got = c.array(loaded);
        ASSERT_EQ(got.Size(), want.Size()) << c.name;
        EXPECT_TRUE(std::equal(got.Data(), got.Data() + got.Size(), want.Data())) << c.name;
        EXPECT_EQ(got[got.Size() / 2], c.middle) << c.name;
        // Entry 1 was 77 before the load and the file holds 0 there.
        EXPECT_EQ(got[1], 0) << c.name;
    }
}

TEST_F(PlayerDataTest, MissingOrDamagedFilesChangeNothing) {
    InventoryData source;
    Fill(source);
    const std::string good = PlayerDataText(source);
    const std::size_t line9 = good.find(Line(good, 8));
    const std::size_t line17 = good.rfind("i,");
    InventoryData outside;
    Fill(outside);
    // kWorldCells is one past kLastCell, and it still fits the ten-digit field, so only a range
    // check can reject it.
    outside.storage.keys[9999] = kWorldCells;  // one past the world's last cell
    struct Case {
        const char* name;
        std::string text;  // empty: no file
        PlayerDataLoad result;
    };
    // The four-digit item id and five-digit progress cases keep each line's byte length, since
    // "i,1000,12," and "i,10000,077," have the same length as the text they replace. Only a value
    // check can catch them.
    const Case cases[] = {
        {"no file", "", PlayerDataLoad::kMissing},
        {"sixteen lines", good.substr(0, line17), PlayerDataLoad::kDamaged},
        {"cut inside the storage ids", good.substr(0, line9 + 1000), PlayerDataLoad::kDamaged},
        {"a value too few", "i,000\r\n" + good.substr(Line(good, 0).size()),
         PlayerDataLoad::kDamaged},
        {"a value too many", "i,001," + good.substr(2), PlayerDataLoad::kDamaged},
        {"a negative value", "i,-01" + good.substr(5), PlayerDataLoad::kDamaged},
        {"a text line", "s,x\r\n" + good.substr(Line(good, 0).size()), PlayerDataLoad::kDamaged},
        {"a key outside the world", PlayerDataText(outside), PlayerDataLoad::kDamaged},
        // As long as the line the game writes, but with a value the next save would cut.
        {"an item id of four digits", "i,1000,12," + good.substr(10), PlayerDataLoad::kDamaged},
        {"a furnace progress of five digits",
         good.substr(0, good.find(Line(good, 7))) + "i,10000,077," +
             good.substr(good.find(Line(good, 7)) + 12),
         PlayerDataLoad::kDamaged},
    };
    // The file is removed before each case so "no file" really has none and no earlier case leaks
    // into the next.
    for (const Case& c : cases) {
        std::filesystem::remove("Save/player.txt");
        if (!c.text.empty()) WriteFile(c.text);
        // Entries 0 are set beforehand and entry 1 is left at 0, so a partly applied load would
        // show in any of the three checks below.
        InventoryData inventory;
        inventory.inventoryIds[0] = 33;
        inventory.storage.keys[0] = 44;
        EXPECT_EQ(LoadPlayerData(inventory, DataDirectoryPath(kPlayerDataFileLine)), c.result)
            << c.name;
        EXPECT_EQ(inventory.inventoryIds[0], 33) << c.name;
        EXPECT_EQ(inventory.inventoryIds[1], 0) << c.name;
        EXPECT_EQ(inventory.storage.keys[0], 44) << c.name;
    }
}

TEST_F(PlayerDataTest, ReadOnlyFileIsReplacedAndAnUncreatableOneKeepsTheOld) {
    InventoryData inventory;
    WriteFile("old");
    // The file is made read-only first, yet the save still succeeds and the file's content becomes
    // the new text.
    ASSERT_EQ(chmod("Save/player.txt", 0444), 0);
    EXPECT_FALSE(SavePlayerData(inventory, ReadSavePaths()));
    EXPECT_TRUE(ReadFile("Save/player.txt") == PlayerDataText(inventory));

    // The folder's place is taken by a file: nothing can be created there.
    std::filesystem::remove_all("Save");
    // A plain file named Save blocks the folder, so the save must report failure and leave that
    // file's bytes as they were.
    std::ofstream("Save", std::ios::binary) << "in the way";
    EXPECT_TRUE(SavePlayerData(inventory, ReadSavePaths()));
    EXPECT_EQ(ReadFile("Save"), "in the way");
}

}  // namespace
