#include "game/play/world_generation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/framework/table_reader.h"
#include "game/play/inventory.h"
#include "game/play/tile_rules.h"
#include "tests/support/engine_fixture.h"

namespace {

// ---- Smoothing -------------------------------------------------------------------------

struct SmoothCase {
    const char* name;
    int width;
    std::vector<std::int32_t> before;
    std::vector<std::int32_t> after;
};

class Smoothing : public ::testing::TestWithParam<SmoothCase> {};

TEST_P(Smoothing, LoneCellsTakeANeighboursKind) {
    std::vector<std::int32_t> kinds = GetParam().before;
    SmoothGroundKinds(kinds, GetParam().width);
    EXPECT_EQ(kinds, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    WorldGeneration, Smoothing,
    ::testing::Values(
        SmoothCase{"LoneCellTakesItsLeftNeighbour",
                   3,
                   {1, 1, 1,  //
                    1, 2, 1,  //
                    1, 1, 1},
                   {1, 1, 1,  //
                    1, 1, 1,  //
                    1, 1, 1}},
        // Row order, in place: cell 0 (column 0) takes its right neighbour 1; cell 2 its
        // left, now 1; cell 3 (column 0; its left is cell 2, now 1) its right 9; cell 5
        // its left 9; cell 6 its right 4; cell 8 its left 4.
        SmoothCase{"FourDifferentNeighboursInRowOrder",
                   3,
                   {5, 1, 5,  //
                    2, 9, 3,  //
                    5, 4, 5},
                   {1, 1, 1,  //
                    9, 9, 9,  //
                    4, 4, 4}},
        // No row edge: the last cell of a row and the first of the next are neighbours, so
        // both 7s keep their kind.
        SmoothCase{"RowEndsTouch",
                   3,
                   {0, 0, 7,  //
                    7, 3, 3},
                   {0, 0, 7,  //
                    7, 3, 3}},
        // A column 0 cell with nothing to its right (the last cell of a one-wide grid)
        // keeps its kind; the first takes the one below, which is also its right.
        SmoothCase{"OneWideGrid", 1, {4, 5, 5, 2}, {5, 5, 5, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Border ----------------------------------------------------------------------------

// A 32 x 21 grid keeps land in columns 15..17 and rows 10..11 only, shifted from the top
// left of the grid.
TEST(WorldGeneration, TheBorderFramesTheShiftedKinds) {
    constexpr int w = 32;
    constexpr int h = 21;
    std::vector<std::int32_t> grid(w * h);
    for (int k = 0; k < w * h; ++k)
        grid[k] = k + 1;
    FrameWithBorder(grid, w, h);
    const std::map<int, int> land = {
        {10 * w + 15, 1},  {10 * w + 16, 2},  {10 * w + 17, 3},
        {11 * w + 15, 33}, {11 * w + 16, 34}, {11 * w + 17, 35},
    };
    for (int k = 0; k < w * h; ++k) {
        const auto found = land.find(k);
        EXPECT_EQ(grid[k], found == land.end() ? 0 : found->second) << "cell " << k;
    }

    // A grid of another size than named is left alone.
    std::vector<std::int32_t> wrong(10, 5);
    FrameWithBorder(wrong, w, h);
    EXPECT_EQ(wrong, std::vector<std::int32_t>(10, 5));
}

// ---- Stamping a pattern ----------------------------------------------------------------

GeneratedWorld SmallWorld(int width, int height, int terrain) {
    GeneratedWorld world;
    world.width = width;
    world.height = height;
    world.terrain.assign(static_cast<std::size_t>(width * height), terrain);
    world.objects.assign(static_cast<std::size_t>(width * height), 0);
    return world;
}

TEST(WorldGeneration, APatternReplacesObjectsAndKeepsGroundUnderEmptyTerrain) {
    // 6 x 5 world of ground 2; the 2 x 2 pattern at row 1, column 3 covers cells 9, 10,
    // 15 and 16.
    GeneratedWorld world = SmallWorld(6, 5, 2);
    ShopTable shops;
    StorageTable storage;
    for (CellIndex chest : {9, 16}) {
        world.objects[chest] = kObjectChest;
        ASSERT_GE(storage.StorageAlloc(chest), 0);
    }
    for (CellIndex shop : {15, 17}) {
        world.objects[shop] = kObjectShop;
        ASSERT_GE(shops.ShopAlloc(shop), 0);
    }
    world.objects[10] = kObjectWarpDoor;
    world.objects[11] = 73;
    const SubMapTemplate pattern{2, 2, {0, 7, 8, 0}, {0, 0, 94, kObjectChest}};

    ASSERT_TRUE(StampPattern(world, pattern, 1 * 6 + 3, shops, storage));
    EXPECT_EQ(world.terrain[9], 2);
    EXPECT_EQ(world.terrain[10], 7);
    EXPECT_EQ(world.terrain[15], 8);
    EXPECT_EQ(world.terrain[16], 2);
    EXPECT_EQ(world.objects[9], 0);
    EXPECT_EQ(world.objects[10], 0);
    EXPECT_EQ(world.objects[11], 73);  // outside the pattern
    EXPECT_EQ(world.objects[15], 94);
    EXPECT_EQ(world.objects[16], kObjectChest);
    EXPECT_EQ(world.objects[17], kObjectShop);  // outside the pattern
    // The covered chest and shop gave their slots back; the chest still a chest and the
    // shop outside kept theirs.
    EXPECT_LT(storage.StorageFind(9), 0);
    EXPECT_GE(storage.StorageFind(16), 0);
    EXPECT_LT(shops.ShopFind(15), 0);
    EXPECT_GE(shops.ShopFind(17), 0);
}

TEST(WorldGeneration, TheStartIsClearedOfWhatWouldWallThePlayerIn) {
    // 7 x 5 world of ground 2 under bushes that stop a walker; the start cell 2 * 7 + 3 gives
    // the block of rows 1-3 and columns 1-4.
    GeneratedWorld world = SmallWorld(7, 5, 2);
    std::fill(world.objects.begin(), world.objects.end(), 71);
    ShopTable shops;
    StorageTable storage;
    world.objects[1 * 7 + 1] = kObjectChest;
    ASSERT_GE(storage.StorageAlloc(1 * 7 + 1), 0);
    world.objects[3 * 7 + 4] = kObjectShop;
    ASSERT_GE(shops.ShopAlloc(3 * 7 + 4), 0);
    world.objects[0 * 7 + 2] = kObjectShop;  // outside the block
    ASSERT_GE(shops.ShopAlloc(0 * 7 + 2), 0);
    world.objects[2 * 7 + 2] = kObjectWarpDoor;
    world.objects[3 * 7 + 1] = 13;  // a floor the walker crosses

    ClearAroundStart(world, 2 * 7 + 3, shops, storage);
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 7; ++c) {
            const int object = world.objects[r * 7 + c];
            if (r >= 1 && r <= 3 && c >= 1 && c <= 4)
                EXPECT_TRUE(IsPassableObject(object, false)) << r << ", " << c;
            else
                EXPECT_EQ(object, r == 0 && c == 2 ? kObjectShop : 71) << r << ", " << c;
        }
    }
    EXPECT_EQ(world.objects[2 * 7 + 2], kObjectWarpDoor);
    EXPECT_EQ(world.objects[3 * 7 + 1], 13);
    EXPECT_LT(storage.StorageFind(1 * 7 + 1), 0);
    EXPECT_LT(shops.ShopFind(3 * 7 + 4), 0);
    EXPECT_GE(shops.ShopFind(0 * 7 + 2), 0);

    // At the grid's corners the block is cut, never read or written outside.
    for (CellIndex corner : {0, 7 * 5 - 1}) {
        GeneratedWorld edge = SmallWorld(7, 5, 2);
        std::fill(edge.objects.begin(), edge.objects.end(), 71);
        ClearAroundStart(edge, corner, shops, storage);
        EXPECT_EQ(edge.objects[corner], 0) << corner;
    }
}

TEST(WorldGeneration, APatternThatDoesNotFitIsRefused) {
    const SubMapTemplate pattern{2, 2, {1, 1, 1, 1}, {9, 9, 9, 9}};
    ShopTable shops;
    StorageTable storage;
    // Column 5 of a 6-wide world leaves one column; row 4 of 5 leaves one row.
    for (CellIndex corner : {5, 4 * 6, 4 * 6 + 5, -1, 30}) {
        GeneratedWorld world = SmallWorld(6, 5, 2);
        EXPECT_FALSE(StampPattern(world, pattern, corner, shops, storage)) << corner;
        EXPECT_EQ(world.terrain, GeneratedLayer(30, 2)) << corner;
        EXPECT_EQ(world.objects, GeneratedLayer(30, 0)) << corner;
    }
}

// ---- Whole worlds ----------------------------------------------------------------------

constexpr int kStructure = 100;
const char* const kWorldPath = "Save/world.txt";

// Objects each ground kind may be given when objects are scattered.
const std::map<int, std::set<int>>& ScatteredObjects() {
    static const std::map<int, std::set<int>> objects = {
        {1, {70}},     {2, {73, 13, 16, 30, 31, 374, 26, 27, 37, 2}},
        {3, {71, 40}}, {4, {72, 15}},
        {5, {75}},     {11, {74}},
        {12, {45}},    {14, {}},
    };
    return objects;
}

// "i," and the values joined by commas, CR LF.
std::string NumberLine(const std::vector<int>& values) {
    std::string line = "i";
    for (int v : values) {
        line += ',';
        line += std::to_string(v);
    }
    return line + "\r\n";
}

// A data directory whose line 6 names the world file and line 28 a start structure, an
// item table where items 1..199 may be drawn by the shops and the chests, and a seeded
// generator.
class WorldGenerationTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
        std::filesystem::create_directories("Data");
        std::filesystem::create_directories("Save");
        std::string directory;
        for (int line = 0; line < 30; ++line) {
            // The save's other files have names of their own, as a directory of the save must.
            if (line == kWorldFileLine)
                directory += std::string("s,") + kWorldPath + "\r\n";
            else if (line == kProgressFileLine)
                directory += "s,Save/progress.txt\r\n";
            else if (line == kPlayerDataFileLine)
                directory += "s,Save/player.txt\r\n";
            else if (line == kStartStructureLine)
                directory += "s,Data/start.txt\r\n";
            else
                directory += "s,unused\r\n";
        }
        Write("Data/address.txt", directory);
        WriteStructure(StructureTerrain(), StructureObjects());
        GiveItemsChances(inventory_);
        SeedRandom(1234);
    }

    static void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static void WriteStructure(const std::vector<int>& terrain, const std::vector<int>& objects) {
        Write("Data/start.txt", NumberLine(terrain) + NumberLine(objects));
    }
    // Empty ground (the world's shows through) but a plaza cell at (1, 2) and at the
    // centre; no object but a fountain at the centre and a lamp in the last cell.
    static std::vector<int> StructureTerrain() {
        std::vector<int> terrain(kStructure * kStructure, 0);
        terrain[1 * kStructure + 2] = 7;
        terrain[50 * kStructure + 50] = 17;
        return terrain;
    }
    static std::vector<int> StructureObjects() {
        std::vector<int> objects(kStructure * kStructure, 0);
        objects[50 * kStructure + 50] = 512;
        objects[kStructure * kStructure - 1] = 94;
        return objects;
    }
    static void GiveItemsChances(InventoryData& inventory) {
        constexpr int kItems = 200;
        const std::vector<int> limits(kItems, 99);
        std::vector<int> chances(kItems, 100);
        chances[0] = 0;
        inventory.SetItemProperties(limits.data(), limits.data(), limits.data(), chances.data(),
                                    chances.data(), kItems, chances.data(), chances.data(),
                                    chances.data(), chances.data(), chances.data());
    }

    static std::vector<int> Keys(const OwnedIntArray& keys) {
        std::vector<int> found;
        for (int s = 0; s < keys.Size(); ++s)
            if (keys[s] != 0) found.push_back(keys[s]);
        std::sort(found.begin(), found.end());
        return found;
    }

    InventoryData inventory_;
};

// The square the start structure covers, found from its centre.
struct Square {
    int row = -1;
    int column = -1;
    bool Holds(const GeneratedWorld& world, CellIndex cell) const {
        const int r = cell / world.width;
        const int c = cell % world.width;
        return row >= 0 && r >= row && r < row + kStructure && c >= column &&
               c < column + kStructure;
    }
};

Square StructureSquare(const GeneratedWorld& world) {
    const CellIndex centre = world.info[kStartCellEntry];
    if (centre == 0) return {};
    return {centre / world.width - 50, centre % world.width - 50};
}

// 300 x 300 cells: land in columns 15..285 and rows 10..290; nine shops and 18 chests. The
// structure's square is a fair part of the land: with these seeds, a structure placed
// without regard to what lies there covers shops (3 and 11) and a warp door (11).
TEST_F(WorldGenerationTest, EverythingLiesOnLandInsideTheBorder) {
    constexpr int w = 300;
    constexpr int h = 300;
    constexpr int kShops = w * h / 10'000;
    for (std::uint32_t seed : {3u, 11u}) {
        SCOPED_TRACE(seed);
        SeedRandom(seed);
        InventoryData inventory;
        GiveItemsChances(inventory);
        GeneratedWorld world;
        ASSERT_TRUE(GenerateWorldLayers(w, h, inventory, world));
        ASSERT_EQ(world.terrain.size(), static_cast<std::size_t>(w * h));
        ASSERT_EQ(world.objects.size(), static_cast<std::size_t>(w * h));
        const Square square = StructureSquare(world);
        ASSERT_GE(square.row, 0) << "no start structure";

        std::set<int> shopCells;
        std::set<int> chestCells;
        for (CellIndex k = 0; k < w * h; ++k) {
            const int r = k / w;
            const int c = k % w;
            const int terrain = world.terrain[k];
            const int object = world.objects[k];
            if (r < 10 || r > h - 10 || c < 15 || c > w - 15) {
                ASSERT_EQ(terrain, 0) << "border cell " << k;
                ASSERT_EQ(object, 0) << "border cell " << k;
                continue;
            }
            if (square.Holds(world, k)) continue;
            ASSERT_TRUE(ScatteredObjects().contains(terrain) || terrain == 0)
                << "kind " << terrain << " at " << k;
            if (object == kObjectShop) shopCells.insert(k);
            if (object == kObjectChest) chestCells.insert(k);
            if (object == 0) continue;
            const bool placed =
                object == kObjectShop || object == kObjectChest || object == kObjectWarpDoor;
            if (placed) {
                ASSERT_NE(terrain, 0) << k;
                ASSERT_NE(terrain, kTerrainWater) << k;
            } else {
                ASSERT_TRUE(ScatteredObjects().at(terrain).contains(object))
                    << "object " << object << " on kind " << terrain << " at " << k;
            }
        }

        // The shops and chests own one slot each, under the cell that shows them. A shop or
        // chest the structure covered gave its slot back: every slot left is one.
        const std::vector<int> shopKeys = Keys(inventory.shops.keys);
        EXPECT_LE(shopKeys.size(), static_cast<std::size_t>(kShops));
        EXPECT_EQ(std::set<int>(shopKeys.begin(), shopKeys.end()).size(), shopKeys.size());
        EXPECT_EQ(std::set<int>(shopKeys.begin(), shopKeys.end()), shopCells);
        const std::vector<int> chestKeys = Keys(inventory.storage.keys);
        EXPECT_LE(chestKeys.size(), static_cast<std::size_t>(2 * kShops));
        EXPECT_EQ(std::set<int>(chestKeys.begin(), chestKeys.end()), chestCells);
        for (int key : chestKeys)
            EXPECT_NE(
                inventory.storage.itemIds[inventory.storage.StorageFind(key) * kStorageStacks], 0)
                << "no loot in the chest at " << key;
        // The shops were stocked.
        EXPECT_NE(inventory.shops.goodsIds[0], 0);

        // Ten doors with land and room below them, none under the structure, nor the cell
        // below one where the player arrives.
        for (int i = 0; i < kWarpDoorCount; ++i) {
            const CellIndex door = world.info[i];
            ASSERT_GT(door, 0) << "door " << i;
            EXPECT_EQ(world.objects[door], kObjectWarpDoor) << "door " << i;
            EXPECT_NE(world.terrain[door + w], 0) << "door " << i;
            EXPECT_EQ(world.objects[door + w], 0) << "door " << i;
            EXPECT_FALSE(square.Holds(world, door) || square.Holds(world, door + w))
                << "door " << i;
        }

        // The structure stands on a square whose corners (one cell past it) are land.
        const CellIndex corner = square.row * w + square.column;
        for (CellIndex k : {corner, corner + kStructure, corner + kStructure * w,
                            corner + kStructure * w + kStructure})
            EXPECT_NE(world.terrain[k], 0) << "corner " << k;
        EXPECT_EQ(world.info[kStartCellEntry], corner + 50 * w + 50);
        EXPECT_EQ(world.terrain[corner + 50 * w + 50], 17);
        EXPECT_EQ(world.objects[corner + 50 * w + 50], 512);
        EXPECT_EQ(world.terrain[corner + 1 * w + 2], 7);
        EXPECT_EQ(world.objects[corner + 99 * w + 99], 94);
        int structureObjects = 0;
        for (int r = 0; r < kStructure; ++r)
            for (int c = 0; c < kStructure; ++c)
                structureObjects += world.objects[corner + r * w + c] != 0;
        EXPECT_EQ(structureObjects, 2);
    }
}

TEST_F(WorldGenerationTest, TheSameSeedMakesTheSameWorld) {
    GeneratedWorld first;
    GeneratedWorld again;
    GeneratedWorld other;
    {
        InventoryData inventory;
        SeedRandom(5);
        ASSERT_TRUE(GenerateWorldLayers(140, 130, inventory, first));
    }
    {
        InventoryData inventory;
        SeedRandom(5);
        ASSERT_TRUE(GenerateWorldLayers(140, 130, inventory, again));
    }
    {
        InventoryData inventory;
        SeedRandom(6);
        ASSERT_TRUE(GenerateWorldLayers(140, 130, inventory, other));
    }
    EXPECT_EQ(first.terrain, again.terrain);
    EXPECT_EQ(first.objects, again.objects);
    EXPECT_EQ(first.info, again.info);
    EXPECT_NE(first.terrain, other.terrain);
}

// FNV-1a over every byte the generation leaves: both layers, the warp-door record, the
// shop and chest tables, and the generator's next output (which the number of draws
// moves).
std::uint64_t GenerationFingerprint(const GeneratedWorld& world, const InventoryData& inventory) {
    std::uint64_t hash = 14695981039346656037u;
    const auto mix = [&hash](const void* bytes, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            hash ^= static_cast<const unsigned char*>(bytes)[i];
            hash *= 1099511628211u;
        }
    };
    const auto mixArray = [&mix](const OwnedIntArray& values) {
        mix(values.Data(), sizeof(int) * static_cast<std::size_t>(values.Size()));
    };
    mix(world.terrain.data(), sizeof(std::int32_t) * world.terrain.size());
    mix(world.objects.data(), sizeof(std::int32_t) * world.objects.size());
    mix(world.info.data(), sizeof world.info);
    for (const OwnedIntArray* table :
         {&inventory.shops.goodsIds, &inventory.shops.goodsCounts, &inventory.shops.keys,
          &inventory.storage.itemIds, &inventory.storage.counts, &inventory.storage.keys})
        mixArray(*table);
    const std::uint32_t next = NextRandom();
    mix(&next, sizeof next);
    return hash;
}

// A seed makes the world it has always made, byte for byte: a faster path through any step
// must leave every layer, table and draw as it was.
TEST_F(WorldGenerationTest, EachSeedMakesItsKnownWorld) {
    struct Case {
        std::uint32_t seed;
        int width;
        int height;
        std::uint64_t fingerprint;
    };
    const Case cases[] = {
        {1, 300, 300, 0x3b90a8502cea346au},
        {7, 300, 300, 0x8509e0df76e2c805u},
        {2024, 300, 300, 0x7fc10d78a2dd68ceu},
        {31337, 300, 300, 0xb22fb082b64de072u},
        {99, 300, 300, 0xb43c64c9db7c4b6du},
        {2024, 347, 211, 0x139d7c544ee6a562u},
        {99, 211, 347, 0xfbd29893276a2170u},
        {5, kMinimumGeneratedWidth, kMinimumGeneratedHeight, 0xf6dfe9e9c36d2ddfu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "seed " << c.seed << ", " << c.width << " x " << c.height);
        SeedRandom(c.seed);
        InventoryData inventory;
        GiveItemsChances(inventory);
        GeneratedWorld world;
        ASSERT_TRUE(GenerateWorldLayers(c.width, c.height, inventory, world));
        EXPECT_EQ(GenerationFingerprint(world, inventory), c.fingerprint);
    }
}

TEST_F(WorldGenerationTest, TheWorldFileHoldsTheGeneratedWorld) {
    // Room for the start structure beside the doors.
    constexpr int w = 300;
    constexpr int h = 300;
    SeedRandom(9);
    ASSERT_TRUE(GenerateWorld(w, h, inventory_, ReadSavePaths()));
    InventoryData inventory;
    GiveItemsChances(inventory);
    GeneratedWorld expected;
    SeedRandom(9);
    ASSERT_TRUE(GenerateWorldLayers(w, h, inventory, expected));

    GeneratedLayer terrain(w * h);
    GeneratedLayer objects(w * h);
    WorldInfo info{};
    ASSERT_TRUE(ReadWorldLayers(kWorldPath, {terrain, objects, &info}));
    EXPECT_EQ(terrain, expected.terrain);
    EXPECT_EQ(objects, expected.objects);
    EXPECT_EQ(info, expected.info);
    EXPECT_NE(info[kStartCellEntry], 0);
}

TEST_F(WorldGenerationTest, ASizeOutOfRangeMakesNothing) {
    const std::pair<int, int> sizes[] = {{29, 100},   {100, 19}, {3001, 100},
                                         {100, 3001}, {0, 0},    {-30, 50}};
    for (const auto& [w, h] : sizes) {
        EXPECT_FALSE(GenerateWorld(w, h, inventory_, ReadSavePaths())) << w << " x " << h;
        GeneratedWorld world;
        EXPECT_FALSE(GenerateWorldLayers(w, h, inventory_, world)) << w << " x " << h;
        EXPECT_TRUE(world.terrain.empty());
    }
    EXPECT_FALSE(FileExists(kWorldPath));
    EXPECT_TRUE(Keys(inventory_.shops.keys).empty());
    EXPECT_TRUE(Keys(inventory_.storage.keys).empty());
    EXPECT_EQ(inventory_.shops.goodsIds[0], 0);
}

// A world too small to take the 100 x 100 structure, or a structure that is missing or
// damaged, leaves the start cell 0 and the world as generated.
TEST_F(WorldGenerationTest, NoStructureLeavesTheStartCellZero) {
    struct Case {
        const char* name;
        int width;
        int height;
        std::string file;  // "" removes it
    };
    const std::string whole = NumberLine(StructureTerrain()) + NumberLine(StructureObjects());
    std::vector<int> shortLine = StructureObjects();
    shortLine.pop_back();
    const Case cases[] = {
        {"WorldTooNarrow", 120, 130, whole},
        {"Missing", 140, 130, ""},
        {"ShortObjectLine", 140, 130, NumberLine(StructureTerrain()) + NumberLine(shortLine)},
        {"OnlyOneLine", 140, 130, NumberLine(StructureTerrain())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.file.empty())
            std::filesystem::remove("Data/start.txt");
        else
            Write("Data/start.txt", c.file);
        InventoryData inventory;
        GeneratedWorld world;
        ASSERT_TRUE(GenerateWorldLayers(c.width, c.height, inventory, world));
        EXPECT_EQ(world.info[kStartCellEntry], 0);
        EXPECT_EQ(std::count(world.objects.begin(), world.objects.end(), 512), 0);
        for (int i = 0; i < kWarpDoorCount; ++i)
            EXPECT_NE(world.info[i], 0);
    }
}

// The smallest world has a single land cell (row 10, column 15) with border below it:
// the shop takes it when it is not water, no chest is left room, and no door has land
// below. The generation ends all the same.
TEST_F(WorldGenerationTest, TheSmallestWorldPlacesWhatFits) {
    constexpr int w = kMinimumGeneratedWidth;
    constexpr int h = kMinimumGeneratedHeight;
    GeneratedWorld world;
    ASSERT_TRUE(GenerateWorldLayers(w, h, inventory_, world));
    const CellIndex land = 10 * w + 15;
    for (CellIndex k = 0; k < w * h; ++k)
        EXPECT_TRUE(k == land || world.terrain[k] == 0) << k;
    const bool buildable = world.terrain[land] != 0 && world.terrain[land] != kTerrainWater;
    EXPECT_EQ(Keys(inventory_.shops.keys), buildable ? std::vector<int>{land} : std::vector<int>{});
    EXPECT_TRUE(Keys(inventory_.storage.keys).empty());
    EXPECT_EQ(world.info, WorldInfo{});
}

// The data set's own start structure, as the data generator writes it.
TEST_F(WorldGenerationTest, TheDataSetsStartStructureIsStamped) {
    const std::filesystem::path data = std::filesystem::path(BRASK_DATASET_DIR) / "Data";
    if (!std::filesystem::exists(data / "Map/start.txt")) GTEST_SKIP() << "no generated data set";
    std::filesystem::remove_all("Data");
    std::filesystem::create_directory_symlink(data, "Data");
    SubMapTemplate pattern;
    ASSERT_TRUE(ReadSubMapTemplate(kStartStructureLine, kStructure, kStructure, pattern));

    GeneratedWorld world;
    ASSERT_TRUE(GenerateWorldLayers(300, 300, inventory_, world));
    const Square square = StructureSquare(world);
    ASSERT_GE(square.row, 0);
    for (int r = 0; r < kStructure; ++r) {
        for (int c = 0; c < kStructure; ++c) {
            const CellIndex cell = (square.row + r) * world.width + square.column + c;
            const int k = r * kStructure + c;
            ASSERT_EQ(world.objects[cell], pattern.objects[k]) << r << ", " << c;
            ASSERT_TRUE(pattern.terrain[k] == 0 || world.terrain[cell] == pattern.terrain[k])
                << r << ", " << c;
        }
    }
}

}  // namespace
