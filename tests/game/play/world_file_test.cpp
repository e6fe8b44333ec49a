#include "game/play/world_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/framework/table_reader.h"
#include "tests/support/engine_fixture.h"

namespace {

// A data directory whose line 6 names the world file and whose lines 18 and 29 name two
// templates; the test writes the files it needs.
class WorldFileTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
        std::filesystem::create_directories(folder_ + "/Data");
        std::string directory;
        for (int line = 0; line < 30; ++line) {
            // The save's other files have names of their own, as a directory of the save must.
            if (line == kWorldFileLine)
                directory += "s,Save/world.txt\r\n";
            else if (line == kProgressFileLine)
                directory += "s,Save/progress.txt\r\n";
            else if (line == kPlayerDataFileLine)
                directory += "s,Save/player.txt\r\n";
            else if (line == kFirstSubMapLine)
                directory += "s,Data/first.txt\r\n";
            else if (line == kLastSubMapLine)
                directory += "s,Data/last.txt\r\n";
            else
                directory += "s,unused\r\n";
        }
        Write("Data/address.txt", directory);
        SeedRandom(77);
    }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder_ + "/" + name, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // The whole file in one read (the files here are large).
    std::string Read(const std::string& name) const {
        std::ifstream in(folder_ + "/" + name, std::ios::binary | std::ios::ate);
        std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
        in.seekg(0);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }
    // A world with a few cells set apart from zero.
    static void Mark(WorldMap& world) {
        world.AllocateLayers();
        world.terrain[0] = 7;
        world.terrain[kWorldCells - 1] = 999;
        world.objects[3001] = 501;
        world.objects[42] = 1234;  // written as 234
        world.objects[43] = -5;    // written as 0
        world.info = {3001, 0, 0, 0, 0, 0, 0, 0, 0, 12, 8'999'999};
    }
};

// The size of a file of two layer lines and the warp-door line: "i," and the values with
// their commas, then CR LF.
constexpr std::size_t kLayerLineBytes = 2 + kWorldCells * 4 - 1 + 2;
constexpr std::size_t kWorldFileBytes = 2 * kLayerLineBytes + 2 + 11 * 11 - 1 + 2;

TEST_F(WorldFileTest, SaveAndLoadReproduceTheWorld) {
    WorldMap saved;
    Mark(saved);
    ASSERT_TRUE(SaveWorldFile(saved, ReadSavePaths()));
    const std::string text = Read("Save/world.txt");
    ASSERT_EQ(text.size(), kWorldFileBytes);
    EXPECT_EQ(text.substr(0, 10), "i,007,000,");
    EXPECT_EQ(text.substr(kLayerLineBytes - 6, 8), ",999\r\ni,");
    EXPECT_EQ(text.substr(kLayerLineBytes + 2 + 42 * 4, 8), "234,000,");
    EXPECT_EQ(text.substr(2 * kLayerLineBytes),
              "i,0000003001,0000000000,0000000000,0000000000,0000000000,0000000000,"
              "0000000000,0000000000,0000000000,0000000012,0008999999\r\n");
    EXPECT_FALSE(FileExists("Save/world.txt.next"));

    WorldMap loaded;
    ASSERT_EQ(LoadWorldFile(loaded, DataDirectoryPath(kWorldFileLine)), WorldFileStatus::kLoaded);
    saved.objects[42] = 234;
    saved.objects[43] = 0;
    EXPECT_TRUE(loaded.terrain == saved.terrain);
    EXPECT_TRUE(loaded.objects == saved.objects);
    EXPECT_EQ(loaded.info, saved.info);
}

TEST_F(WorldFileTest, AMissingOrDamagedFileLeavesTheWorldAsItWas) {
    WorldMap world;
    Mark(world);
    EXPECT_EQ(LoadWorldFile(world, DataDirectoryPath(kWorldFileLine)), WorldFileStatus::kMissing);
    std::filesystem::create_directories(folder_ + "/Save");
    Write("Save/world.txt", "i,1\r\n");
    EXPECT_EQ(LoadWorldFile(world, DataDirectoryPath(kWorldFileLine)), WorldFileStatus::kDamaged);
    EXPECT_EQ(world.terrain[0], 7);
    EXPECT_EQ(world.objects[42], 1234);
    EXPECT_EQ(world.info[10], 8'999'999);
    EXPECT_EQ(Read("Save/world.txt"), "i,1\r\n");
    // A world that had no layers is given none.
    WorldMap empty;
    EXPECT_EQ(LoadWorldFile(empty, DataDirectoryPath(kWorldFileLine)), WorldFileStatus::kDamaged);
    EXPECT_FALSE(empty.HasLayers());
}

// The same lines over a world of 4 cells, where every damage is quick to make.
TEST_F(WorldFileTest, DamagedLinesAreRefused) {
    const std::string info =
        "i,0000000001,0000000000,0000000000,0000000000,0000000000,"
        "0000000000,0000000000,0000000000,0000000000,0000000000,0000000003\r\n";
    const std::string good = "i,001,002,003,004\r\ni,000,999,000,012\r\n" + info;
    {
        std::int32_t terrain[] = {1, 2, 3, 4};
        std::int32_t objects[] = {0, 999, 0, 1012};
        WorldInfo written = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3};
        ASSERT_TRUE(WriteWorldLayers("small.txt", terrain, objects, written));
        EXPECT_EQ(Read("small.txt"), good);
    }
    struct Damage {
        const char* name;
        std::string text;
    };
    const Damage cases[] = {
        {"empty", ""},
        {"cut in the first line", good.substr(0, 9)},
        {"cut before the last line", good.substr(0, 38)},
        {"cut inside the last line", good.substr(0, good.size() - 10)},
        {"cut before the last line end", good.substr(0, good.size() - 2)},
        {"a letter for a digit", "i,001,0x2,003,004\r\ni,0,0,0,0\r\n" + info},
        {"a line of another kind", "s,001,002,003,004\r\ni,0,0,0,0\r\n" + info},
        {"an empty value", "i,001,,003,004\r\ni,0,0,0,0\r\n" + info},
        {"a value of 1000", "i,001,1000,003,004\r\ni,0,0,0,0\r\n" + info},
        {"a negative value", "i,001,-2,003,004\r\ni,0,0,0,0\r\n" + info},
        {"a value too many in a layer", "i,1,2,3,4,5\r\ni,0,0,0,0\r\n" + info},
        {"a value short in a layer", "i,1,2,3,4\r\ni,0,0,0\r\n" + info},
        {"ten warp-door values", "i,1,2,3,4\r\ni,0,0,0,0\r\ni,0,0,0,0,0,0,0,0,0,0\r\n"},
        {"twelve warp-door values", "i,1,2,3,4\r\ni,0,0,0,0\r\ni,0,0,0,0,0,0,0,0,0,0,0,0\r\n"},
        {"a warp door off the grid", "i,1,2,3,4\r\ni,0,0,0,0\r\ni,4,0,0,0,0,0,0,0,0,0,0\r\n"},
        {"a lone line feed", "i,1,2,3,4\ni,0,0,0,0\r\n" + info},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        Write("small.txt", c.text);
        std::int32_t terrain[4] = {};
        std::int32_t objects[4] = {};
        WorldInfo read{};
        EXPECT_FALSE(ReadWorldLayers("small.txt", {terrain, objects, &read}));
    }
    // Values of fewer digits are numbers all the same.
    Write("small.txt", "i,1,2,3,4\r\ni,0,0,0,5\r\ni,3,0,0,0,0,0,0,0,0,0,0\r\n");
    std::int32_t terrain[4] = {};
    std::int32_t objects[4] = {};
    WorldInfo read{};
    EXPECT_TRUE(ReadWorldLayers("small.txt", {terrain, objects, &read}));
    EXPECT_EQ(terrain[3], 4);
    EXPECT_EQ(objects[3], 5);
    EXPECT_EQ(read[0], 3);
}

TEST_F(WorldFileTest, EveryIdReadsBackInEitherPlaceOfAFieldPair) {
    // Ids 0 to 999 in order and in reverse: every id is at both an even and an odd cell.
    std::vector<std::int32_t> terrain(1000);
    std::vector<std::int32_t> objects(1000);
    for (int id = 0; id < 1000; ++id) {
        terrain[id] = id;
        objects[id] = 999 - id;
    }
    const WorldInfo info = {999, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    ASSERT_TRUE(WriteWorldLayers("ids.txt", terrain, objects, info));
    std::vector<std::int32_t> readTerrain(1000, -1);
    std::vector<std::int32_t> readObjects(1000, -1);
    WorldInfo readInfo{};
    ASSERT_TRUE(ReadWorldLayers("ids.txt", {readTerrain, readObjects, &readInfo}));
    EXPECT_EQ(readTerrain, terrain);
    EXPECT_EQ(readObjects, objects);
    EXPECT_EQ(readInfo, info);
}

TEST_F(WorldFileTest, EveryByteInAFieldPairIsChecked) {
    // Byte 2 to 9 of the first line are the pair "001,002,"; any change but a digit in place
    // of a digit makes the line wrong. The bytes tried sit just beside the digits and the
    // comma, or differ from them only in their high bits.
    const std::string good =
        "i,001,002,003,004,005,006\r\ni,0,0,0,0,0,0\r\n"
        "i,0,0,0,0,0,0,0,0,0,0,0\r\n";
    const unsigned char tried[] = {0x00, 0x0A, 0x0D, 0x10, 0x1C, 0x20, 0x2B, 0x2C,
                                   0x2D, 0x2F, 0x30, 0x35, 0x39, 0x3A, 0x3C, 0x3F,
                                   0x40, 0x69, 0x70, 0xAC, 0xB0, 0xB9, 0xF0, 0xFF};
    for (std::size_t position = 2; position < 10; ++position) {
        const bool digitPlace = good[position] != ',';
        for (const unsigned char byte : tried) {
            const bool digit = byte >= '0' && byte <= '9';
            const bool same = static_cast<char>(byte) == good[position];
            std::string text = good;
            text[position] = static_cast<char>(byte);
            Write("pair.txt", text);
            std::vector<std::int32_t> terrain(6, -1);
            std::vector<std::int32_t> objects(6, -1);
            WorldInfo info{};
            ASSERT_EQ(ReadWorldLayers("pair.txt", {terrain, objects, &info}),
                      same || (digitPlace && digit))
                << "byte " << int{byte} << " at " << position;
        }
    }
}

TEST_F(WorldFileTest, AFailedSaveKeepsThePreviousFile) {
    WorldMap world;
    Mark(world);
    std::filesystem::create_directories(folder_ + "/Save");
    Write("Save/world.txt", "old");
    // The temporary file cannot be made where a folder of its name stands.
    std::filesystem::create_directories(folder_ + "/Save/world.txt.next");
    EXPECT_FALSE(SaveWorldFile(world, ReadSavePaths()));
    EXPECT_EQ(ReadFile("Save/world.txt"), "old");
    // A world without layers is not written at all.
    std::filesystem::remove(folder_ + "/Save/world.txt.next");
    EXPECT_FALSE(SaveWorldFile(WorldMap{}, ReadSavePaths()));
    EXPECT_EQ(ReadFile("Save/world.txt"), "old");
}

// Two template lines of the given ids.
std::string Template(const std::vector<int>& terrain, const std::vector<int>& objects) {
    auto line = [](const std::vector<int>& ids) {
        std::string text = "i,";
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (i) text += ',';
            text += std::to_string(ids[i]);
        }
        return text + "\r\n";
    };
    return line(terrain) + line(objects);
}

TEST_F(WorldFileTest, ASubMapLandsInTheCornerWithItsDoorsStandsAndChests) {
    // 5 x 4 without land, so nothing is decorated.
    const std::vector<int> objects = {
        0,   502, 0, 0,   0,    //
        0,   0,   0, 0,   700,  //
        9,   0,   0, 0,   0,    //
        701, 0,   0, 502, 5,
    };
    Write("Data/first.txt", Template(std::vector<int>(20, 0), objects));
    WorldMap world;
    world.AllocateLayers();
    DisplayStandTable stands;
    SubMapKeys keys;
    keys.storageKeys[5] = 123;  // left from an earlier visit
    EXPECT_EQ(LoadSubMap(world, kFirstSubMapLine, 5, 4, stands, keys), 3 * 3000 + 3);
    EXPECT_EQ(world.objects[1], 502);
    EXPECT_EQ(world.objects[2 * 3000], 9);  // row 2, column 0
    EXPECT_EQ(world.objects[3 * 3000 + 4], 5);
    EXPECT_EQ(world.objects[3000 + 4], 156);
    // The containers have the sub-map's keys, which no overworld cell has.
    EXPECT_EQ(keys.keyBase, kSubMapKeyBase);
    EXPECT_EQ(keys.displayStandKey, kSubMapKeyBase + 3000 + 4);
    EXPECT_EQ(keys.ContainerKey(3000 + 4), keys.displayStandKey);
    EXPECT_EQ(stands.DisplayStandFind(kSubMapKeyBase + 3000 + 4).value, 599);
    EXPECT_EQ(stands.DisplayStandFind(3000 + 4).slot, -1);
    EXPECT_EQ(world.objects[3 * 3000], 504);
    EXPECT_EQ(keys.storageKeys[0], kSubMapKeyBase + 3 * 3000);
    EXPECT_EQ(keys.storageKeys[1], 0);
    EXPECT_EQ(keys.storageKeys[5], 0);
    EXPECT_EQ(world.objects[5], 0);  // beyond the pattern's width
}

// A container's key is its cell in the overworld and lies past every cell in a sub-map; a
// cell outside the world has no container (its key is 0, not another cell's).
TEST(SubMapKeys, ContainerKeysByMap) {
    struct Case {
        int keyBase;
        CellIndex cell;
        int key;
    };
    const Case cases[] = {
        {0, 0, 0},
        {0, 3000 + 4, 3000 + 4},
        {0, kWorldCells - 1, kWorldCells - 1},
        {0, -1, 0},
        {0, kWorldCells, 0},
        {kSubMapKeyBase, 0, kSubMapKeyBase},
        {kSubMapKeyBase, 99 * 3000 + 99, kSubMapKeyBase + 99 * 3000 + 99},
        {kSubMapKeyBase, kWorldCells - 1, kSubMapKeyBase + kWorldCells - 1},
        {kSubMapKeyBase, -1, 0},
        {kSubMapKeyBase, kWorldCells, 0},
    };
    for (const Case& c : cases) {
        SubMapKeys keys;
        keys.keyBase = c.keyBase;
        EXPECT_EQ(keys.ContainerKey(c.cell), c.key) << c.keyBase << " " << c.cell;
    }
}

TEST_F(WorldFileTest, AtMostTwentyChestsAreKept) {
    Write("Data/first.txt", Template(std::vector<int>(24, 0), std::vector<int>(24, 701)));
    WorldMap world;
    world.AllocateLayers();
    DisplayStandTable stands;
    SubMapKeys keys;
    EXPECT_EQ(LoadSubMap(world, kFirstSubMapLine, 6, 4, stands, keys), 0);
    EXPECT_EQ(keys.storageKeys[19], kSubMapKeyBase + 3 * 3000 + 1);  // the 20th in row order
    EXPECT_EQ(world.objects[3 * 3000 + 5], 504);  // the 24th is a chest all the same
}

TEST_F(WorldFileTest, TheLastSubMapArrivesInItsMiddleUndecorated) {
    Write("Data/last.txt", Template(std::vector<int>(9, 1), std::vector<int>(9, 0)));
    WorldMap world;
    DisplayStandTable stands;
    SubMapKeys keys;
    EXPECT_EQ(LoadSubMap(world, kLastSubMapLine, 3, 3, stands, keys), 150'050);
    EXPECT_EQ(world.objects[3000 + 1], 0);
    EXPECT_EQ(world.terrain[3000 + 1], 1);
    // No draw was taken.
    const std::uint32_t next = NextRandom();
    SeedRandom(77);
    EXPECT_EQ(next, NextRandom());
}

TEST_F(WorldFileTest, ATemplateThatDoesNotReadWholeBuildsNothing) {
    const std::string cases[] = {
        Template(std::vector<int>(8, 1), std::vector<int>(9, 0)),   // a value short
        Template(std::vector<int>(10, 1), std::vector<int>(9, 0)),  // a value too many
        Template(std::vector<int>(9, 1), {0, 0, 0, 0, 1000, 0, 0, 0, 0}),
        Template(std::vector<int>(9, 1), {0, 0, 0, 0, -2, 0, 0, 0, 0}),
        Template(std::vector<int>(9, 1), {}).substr(0, 20),  // no object line
    };
    for (const std::string& text : cases) {
        Write("Data/first.txt", text);
        WorldMap world;
        world.AllocateLayers();
        DisplayStandTable stands;
        SubMapKeys keys;
        EXPECT_EQ(LoadSubMap(world, kFirstSubMapLine, 3, 3, stands, keys), -1) << text;
        EXPECT_EQ(world.terrain[0], 0);
        EXPECT_EQ(keys.keyBase, 0) << "the keys stay the overworld's";
    }
    WorldMap world;
    DisplayStandTable stands;
    SubMapKeys keys;
    EXPECT_EQ(LoadSubMap(world, kFirstSubMapLine + 1, 3, 3, stands, keys), -1);  // no file
}

TEST(SubMapDecorationTest, OnlyLandWithFourFreeNeighboursInsideThePatternIsRolled) {
    // A 3 x 3 pattern with land on one cell: the cell is rolled (14 draws) or not (none).
    struct Case {
        const char* name;
        int land;
        int object;  // on the land cell
        int other;   // an object elsewhere, at cell 2
        bool rolled;
    };
    const Case cases[] = {
        {"centre", 4, 0, 0, true},
        {"column 0 counts the row above's last cell as left", 3, 0, 0, true},
        {"which may be taken", 3, 0, 5, false},
        {"first row", 1, 0, 0, false},
        {"last row", 7, 0, 0, false},
        {"an object of its own", 4, 9, 0, true},
        {"a return door stays", 4, 502, 0, false},
        {"a chest stays", 4, 701, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubMapTemplate pattern{3, 3, std::vector<int>(9, 0), std::vector<int>(9, 0)};
        pattern.terrain[c.land] = 1;
        pattern.objects[c.land] = c.object;
        pattern.objects[2] = c.other;
        SeedRandom(5);
        DecorateSubMap(pattern);
        const std::uint32_t next = NextRandom();
        SeedRandom(5);
        if (c.rolled)
            for (int i = 0; i < 14; ++i)
                NextRandom();
        EXPECT_EQ(next, NextRandom());
    }
}

}  // namespace
