#include "game/play/world_generation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <exception>
#include <string>
#include <thread>

#include "engine/engine.h"
#include "game/framework/table_reader.h"
#include "game/play/container_logic.h"
#include "game/play/inventory.h"
#include "game/play/tile_rules.h"

namespace {

// One seed per 100 cells, drawn away from the right and bottom edges.
constexpr int kCellsPerSeed = 100;
constexpr int kSeedMarginColumns = 30;
constexpr int kSeedMarginRows = 20;

// A fill step looks at up to ten random neighbours; one cell in 501 mutates.
constexpr int kFillPicks = 10;
constexpr int kMutationRoll = 500;

// The border around the grown kinds.
constexpr int kBorderLeft = 15;
constexpr int kBorderTop = 10;
constexpr int kBorderRight = 14;
constexpr int kBorderBottom = 9;

// One shop per 10,000 cells, two chests per shop, ten warp doors.
constexpr int kCellsPerShop = 10'000;
constexpr int kChestsPerShop = 2;

// The start structure's square and the offset of its centre.
constexpr int kStructureSize = kSubMapSize;
constexpr int kStructureCentre = kStructureSize / 2;

// A seed's kind by a draw of 0..9.
constexpr std::array<int, 10> kSeedKinds = {2, 2, 2, 2, 3, 3, 4, 4, 12, 1};

// The kind a mutation turns a fill value into.
int Mutated(int kind) {
    switch (kind) {
        case 1:
        case 4:
            return 11;
        case 2:
            return kTerrainWater;
        case kTerrainWater:
            return 5;
        default:
            return 2;
    }
}

// The object rolls of a ground kind, in order: a roll of 1 in n + 1 puts the object on the
// cell, a later success replacing an earlier one.
struct ObjectRoll {
    int n;
    int object;
};
constexpr ObjectRoll kGrassRolls[] = {{3, 70}};
constexpr ObjectRoll kMeadowRolls[] = {{50, 73},   {500, 13}, {500, 16}, {500, 30}, {500, 31},
                                       {500, 374}, {500, 26}, {500, 27}, {100, 37}, {10, 2}};
constexpr ObjectRoll kKind3Rolls[] = {{3, 71}, {40, 40}};
constexpr ObjectRoll kKind4Rolls[] = {{3, 72}, {40, 15}};
constexpr ObjectRoll kKind5Rolls[] = {{1, 75}};
constexpr ObjectRoll kKind11Rolls[] = {{3, 74}};
constexpr ObjectRoll kKind12Rolls[] = {{3, 45}};

std::span<const ObjectRoll> RollsFor(int terrain) {
    switch (terrain) {
        case 1:
            return kGrassRolls;
        case 2:
            return kMeadowRolls;
        case 3:
            return kKind3Rolls;
        case 4:
            return kKind4Rolls;
        case 5:
            return kKind5Rolls;
        case 11:
            return kKind11Rolls;
        case 12:
            return kKind12Rolls;
        default:
            return {};
    }
}

bool ValidSize(int width, int height) {
    return width >= kMinimumGeneratedWidth && width <= kWorldWidth &&
           height >= kMinimumGeneratedHeight && height <= kWorldHeight;
}

// A hundredth of the cells become seeds of a random kind.
void PlantSeeds(std::span<std::int32_t> kinds, int w, int h) {
    const int seeds = static_cast<int>(kinds.size()) / kCellsPerSeed;
    RandomCursor random;
    for (int s = 0; s < seeds; ++s) {
        const int column = random.InRange(w - kSeedMarginColumns);
        const int row = random.InRange(h - kSeedMarginRows);
        kinds[static_cast<std::size_t>(row) * w + column] =
            kSeedKinds[static_cast<std::size_t>(random.InRange(9))];
    }
}

// The four neighbours of a fill step, one byte each in the order of the pick's draw: left,
// right, up, down (kinds are below 256; an absent neighbour is 0).
std::uint32_t PackedNeighbours(std::int32_t left, std::int32_t right, std::int32_t up,
                               std::int32_t down) {
    return static_cast<std::uint32_t>(left) | static_cast<std::uint32_t>(right) << 8 |
           static_cast<std::uint32_t>(up) << 16 | static_cast<std::uint32_t>(down) << 24;
}

int PickedNeighbour(std::uint32_t packed, int pick) {
    return static_cast<int>(packed >> (8 * pick) & 0xFF);
}

// The value of up to ten picks among neighbours of which some are empty: the first non-zero
// one, or 0. Whether a pick lands on an empty neighbour is a coin toss the processor cannot
// foresee, so when the cursor holds the ten draws already made, the picks are all looked at
// at once and only as many draws taken as the loop would take.
int FirstFilledPick(std::uint32_t packed, RandomCursor& random) {
    const std::span<const std::uint32_t> ahead = random.Ahead();
    if (ahead.size() < kFillPicks) {
        int value = 0;
        for (int pick = 0; pick < kFillPicks && value == 0; ++pick)
            value = PickedNeighbour(packed, random.InRange(3));
        return value;
    }
    unsigned filled = 0;  // bit n: neighbour n is not empty
    for (int n = 0; n < 4; ++n)
        filled |= (PickedNeighbour(packed, n) != 0 ? 1u : 0u) << n;
    unsigned hits = 0;  // bit p: pick p lands on a filled neighbour
    for (int pick = 0; pick < kFillPicks; ++pick)
        hits |= (filled >> ScaledRandom(ahead[pick], 3) & 1u) << pick;
    // With no hit all ten draws are taken and the last pick, on an empty neighbour, reads 0.
    const int taken = std::countr_zero(hits | 1u << (kFillPicks - 1)) + 1;
    random.Skip(taken);
    return PickedNeighbour(packed, ScaledRandom(ahead[taken - 1], 3));
}

// One fill pass in row order, in place: every cell takes the first non-zero value among up
// to ten random picks of its neighbours (an absent neighbour reads 0), sometimes mutated.
// Once the kinds have spread, all four neighbours of most cells hold one and the first
// pick decides: that case takes its one draw without the picks of the others.
void FillPass(std::span<std::int32_t> kinds, int w, int h) {
    RandomCursor random;
    for (int r = 0; r < h; ++r) {
        std::int32_t* row = kinds.data() + static_cast<std::size_t>(r) * w;
        const std::int32_t* up = r > 0 ? row - w : nullptr;
        const std::int32_t* down = r < h - 1 ? row + w : nullptr;
        // The cell just written, carried to the next one: reading it back from the row
        // would put a store and a load on the chain that runs through the whole row.
        std::int32_t left = 0;
        for (int c = 0; c < w; ++c) {
            const std::int32_t right = c < w - 1 ? row[c + 1] : 0;
            const std::int32_t above = up ? up[c] : 0;
            const std::int32_t below = down ? down[c] : 0;
            const std::uint32_t packed = PackedNeighbours(left, right, above, below);
            const int value = left != 0 && right != 0 && above != 0 && below != 0
                                  ? PickedNeighbour(packed, random.InRange(3))
                                  : FirstFilledPick(packed, random);
            const std::int32_t grown = random.InRange(kMutationRoll) == 0 ? Mutated(value) : value;
            row[c] = grown;
            left = grown;
        }
    }
}

// Whether every cell that ends up well inside the border has a kind.
bool FillComplete(std::span<const std::int32_t> kinds, int w, int h) {
    for (int r = 0; r <= h - 1 - kSeedMarginRows; ++r) {
        const std::int32_t* row = kinds.data() + static_cast<std::size_t>(r) * w;
        if (std::find(row, row + (w - kSeedMarginColumns), 0) != row + (w - kSeedMarginColumns))
            return false;
    }
    return true;
}

// Objects by the ground kind of every cell.
void ScatterObjects(GeneratedWorld& world) {
    RandomCursor random;
    for (std::size_t k = 0; k < world.terrain.size(); ++k) {
        // Kept in a register and stored once: a roll of 1 in 4 succeeds too unforeseeably
        // for a branch and a store per success.
        int object = world.objects[k];
        for (const ObjectRoll& roll : RollsFor(world.terrain[k]))
            object = random.InRange(roll.n) == 0 ? roll.object : object;
        world.objects[k] = object;
    }
}

// A uniformly drawn cell: the row first, then the column.
CellIndex RandomCell(int w, int h) {
    const int row = RandomInRange(h - 1);
    return w * row + RandomInRange(w - 1);
}

bool BuildableLand(int terrain) {
    return terrain != 0 && terrain != kTerrainWater;
}

// What a placement does to its own cell's acceptance.
enum class PlacedCell {
    kUsedUp,     // no longer acceptable: every placement takes a cell of its own
    kStaysOpen,  // still acceptable: placements may repeat on it
};

// Draws cells until `count` of them have passed `accepts`, calling `place` on each. A
// world with too few acceptable cells must not keep the draw going for ever: when the
// cells are used up only as many as are acceptable now are placed, and when they stay
// open none is placed unless one is acceptable (placing never takes away a placed cell's
// acceptance then, so one remains).
template <typename Accepts, typename Place>
void PlaceOnRandomCells(const GeneratedWorld& world, int count, PlacedCell reuse, Accepts accepts,
                        Place place) {
    const int cells = static_cast<int>(world.terrain.size());
    const int wanted = reuse == PlacedCell::kUsedUp ? count : 1;
    int acceptable = 0;
    for (CellIndex cell = 0; cell < cells && acceptable < wanted; ++cell)
        acceptable += accepts(cell) ? 1 : 0;
    const int toPlace = reuse == PlacedCell::kUsedUp ? acceptable : (acceptable > 0 ? count : 0);
    for (int placed = 0; placed < toPlace;) {
        const CellIndex cell = RandomCell(world.width, world.height);
        if (!accepts(cell)) continue;
        place(cell);
        ++placed;
    }
}

// The shops, each on a cell of its own (a second shop on the same cell would take
// a second slot of the shop table under the same key).
void PlaceShops(GeneratedWorld& world, int shops, ShopTable& table) {
    PlaceOnRandomCells(
        world, shops, PlacedCell::kUsedUp,
        [&](CellIndex cell) {
            return BuildableLand(world.terrain[cell]) && world.objects[cell] != kObjectShop;
        },
        [&](CellIndex cell) {
            world.objects[cell] = kObjectShop;
            table.ShopAlloc(cell);
        });
}

// The treasure chests, never on a shop nor on another chest (whose storage slot
// the new one would duplicate).
void PlaceChests(GeneratedWorld& world, int chests, InventoryData& inventory) {
    PlaceOnRandomCells(
        world, chests, PlacedCell::kUsedUp,
        [&](CellIndex cell) {
            const int object = world.objects[cell];
            return BuildableLand(world.terrain[cell]) && object != kObjectShop &&
                   object != kObjectChest;
        },
        [&](CellIndex cell) {
            world.objects[cell] = kObjectChest;
            FillLootChestA(inventory, cell);
        });
}

// The ten warp doors, each with free land below it where the player arrives. A
// door is also kept off the cell below another door, which is that door's arrival cell.
// Two doors may share one cell; both entries then name it.
void PlaceWarpDoors(GeneratedWorld& world) {
    const int w = world.width;
    const int cells = static_cast<int>(world.terrain.size());
    int next = 0;
    PlaceOnRandomCells(
        world, kWarpDoorCount, PlacedCell::kStaysOpen,
        [&](CellIndex cell) {
            const int object = world.objects[cell];
            const CellIndex below = cell + w;
            return BuildableLand(world.terrain[cell]) && object != kObjectShop &&
                   object != kObjectChest && below < cells && world.terrain[below] != 0 &&
                   world.objects[below] == 0 &&
                   (cell < w || world.objects[cell - w] != kObjectWarpDoor);
        },
        [&](CellIndex cell) {
            world.objects[cell] = kObjectWarpDoor;
            world.info[static_cast<std::size_t>(next++)] = cell;
        });
}

// Whether the square at `corner` may take the structure: its four corners, one cell past
// the square, lie on land (a corner past the grid's end counts as empty).
bool StructureFits(const GeneratedWorld& world, CellIndex corner) {
    const CellIndex far = kStructureSize * world.width;
    for (CellIndex cell :
         {corner, corner + kStructureSize, corner + far, corner + far + kStructureSize}) {
        if (cell >= static_cast<CellIndex>(world.terrain.size()) || world.terrain[cell] == 0)
            return false;
    }
    return true;
}

// Whether the square at `corner` leaves every warp door as it is: the structure's objects
// would replace a door it covered, and one on the cell below a door would block the cell
// where the player arrives from its sub-map.
bool StructureSparesDoors(const GeneratedWorld& world, CellIndex corner) {
    const int w = world.width;
    const auto inSquare = [&](CellIndex cell) {
        const int dr = cell / w - corner / w;
        const int dc = cell % w - corner % w;
        return dr >= 0 && dr < kStructureSize && dc >= 0 && dc < kStructureSize;
    };
    for (int i = 0; i < kWarpDoorCount; ++i) {
        const CellIndex door = world.info[static_cast<std::size_t>(i)];
        if (world.objects[door] == kObjectWarpDoor && (inSquare(door) || inSquare(door + w)))
            return false;
    }
    return true;
}

bool StructureMayStand(const GeneratedWorld& world, CellIndex corner) {
    return StructureFits(world, corner) && StructureSparesDoors(world, corner);
}

// A random place for the start structure whose corners lie on land and which covers no
// warp door, or -1 when the world has none.
CellIndex StructureCorner(const GeneratedWorld& world) {
    const int w = world.width;
    const int h = world.height;
    const int lastColumn = w - kStructureSize;
    const int lastRow = h - kStructureSize;
    bool anyPlace = false;
    for (int row = 0; row <= lastRow && !anyPlace; ++row)
        for (int column = 0; column <= lastColumn && !anyPlace; ++column)
            anyPlace = StructureMayStand(world, row * w + column);
    if (!anyPlace) return -1;
    // Two draws the placement does not use.
    RandomInRange(w);
    RandomInRange(h);
    for (;;) {
        const int column = RandomInRange(w);
        const int row = RandomInRange(h);
        if (column > lastColumn || row > lastRow) continue;
        const CellIndex corner = row * w + column;
        if (StructureMayStand(world, corner)) return corner;
    }
}

void PlaceStartStructure(GeneratedWorld& world, InventoryData& inventory) {
    SubMapTemplate pattern;
    if (!ReadSubMapTemplate(kStartStructureLine, kStructureSize, kStructureSize, pattern)) return;
    const CellIndex corner = StructureCorner(world);
    if (corner < 0) return;
    world.info[kStartCellEntry] = corner + kStructureCentre * world.width + kStructureCentre;
    StampPattern(world, pattern, corner, inventory.shops, inventory.storage);
}

}  // namespace

void SmoothGroundKinds(std::span<std::int32_t> kinds, int width) {
    const std::int64_t cells = static_cast<std::int64_t>(kinds.size());
    if (width <= 0) return;
    auto holds = [&](std::int64_t k, int value) {
        return k >= 0 && k < cells && kinds[k] == value;
    };
    for (std::int64_t k = 0; k < cells; ++k) {
        const int value = kinds[k];
        // Inside the first and last rows all four neighbours exist; they are compared
        // together, as which of them holds the value changes too unforeseeably from cell to
        // cell for a branch on each.
        const bool kept = k >= width && k + width < cells
                              ? (kinds[k - width] == value) | (kinds[k - 1] == value) |
                                    (kinds[k + width] == value) | (kinds[k + 1] == value)
                              : holds(k - width, value) || holds(k - 1, value) ||
                                    holds(k + width, value) || holds(k + 1, value);
        if (kept) continue;
        if (k % width != 0)
            kinds[k] = kinds[k - 1];
        else if (k + 1 < cells)
            kinds[k] = kinds[k + 1];
    }
}

void FrameWithBorder(std::span<std::int32_t> grid, int width, int height) {
    if (width <= 0 || height <= 0 || grid.size() != static_cast<std::size_t>(width) * height)
        return;
    // From the end: every cell reads one before it, not yet overwritten.
    const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(kBorderTop) * width + kBorderLeft;
    for (int r = height - 1; r >= 0; --r) {
        const bool landRow = r >= kBorderTop && r < height - kBorderBottom;
        for (int c = width - 1; c >= 0; --c) {
            const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(r) * width + c;
            const bool land = landRow && c >= kBorderLeft && c < width - kBorderRight;
            grid[k] = land ? grid[k - shift] : 0;
        }
    }
}

// Puts `object` on `cell`; a chest or shop it replaces gives its slot back.
void PutObject(GeneratedWorld& world, CellIndex cell, int object, ShopTable& shops,
               StorageTable& storage) {
    if (world.objects[cell] == kObjectChest && object != kObjectChest) storage.StorageFree(cell);
    if (world.objects[cell] == kObjectShop && object != kObjectShop) shops.ShopFree(cell);
    world.objects[cell] = object;
}

bool StampPattern(GeneratedWorld& world, const SubMapTemplate& pattern, CellIndex corner,
                  ShopTable& shops, StorageTable& storage) {
    const int w = world.width;
    if (w <= 0 || corner < 0 || pattern.width <= 0 || pattern.height <= 0) return false;
    const int row0 = corner / w;
    const int column0 = corner % w;
    if (column0 + pattern.width > w || row0 + pattern.height > world.height ||
        pattern.terrain.size() != static_cast<std::size_t>(pattern.width) * pattern.height ||
        pattern.objects.size() != pattern.terrain.size())
        return false;
    for (int r = 0; r < pattern.height; ++r) {
        for (int c = 0; c < pattern.width; ++c) {
            const std::size_t k = static_cast<std::size_t>(r) * pattern.width + c;
            const CellIndex cell = corner + r * w + c;
            if (pattern.terrain[k] != 0) world.terrain[cell] = pattern.terrain[k];
            PutObject(world, cell, pattern.objects[k], shops, storage);
        }
    }
    return true;
}

bool GenerateWorldLayers(int width, int height, InventoryData& inventory, GeneratedWorld& world) {
    if (!ValidSize(width, height)) return false;
    const int cells = width * height;
    world.width = width;
    world.height = height;
    world.info = {};
    // Fresh memory is mapped and cleared on its first touch, and the growth does not use the
    // object grid: that grid is zeroed on a thread of its own meanwhile.
    std::exception_ptr objectsFailed;
    std::jthread objectsZeroer([&world, &objectsFailed, cells] {
        try {
            world.objects.assign(static_cast<std::size_t>(cells), 0);
        } catch (...) {
            objectsFailed = std::current_exception();
        }
    });
    // The kinds grow in the grid that becomes the terrain.
    GeneratedLayer& kinds = world.terrain;
    kinds.assign(static_cast<std::size_t>(cells), 0);
    PlantSeeds(kinds, width, height);
    do {
        FillPass(kinds, width, height);
    } while (!FillComplete(kinds, width, height));
    SmoothGroundKinds(kinds, width);
    FrameWithBorder(kinds, width, height);
    objectsZeroer.join();
    if (objectsFailed) std::rethrow_exception(objectsFailed);

    ScatterObjects(world);
    GenerateShopStock(inventory, 0);
    const int shops = std::max(1, cells / kCellsPerShop);
    PlaceShops(world, shops, inventory.shops);
    PlaceChests(world, kChestsPerShop * shops, inventory);
    PlaceWarpDoors(world);
    PlaceStartStructure(world, inventory);
    return true;
}

void ClearAroundStart(GeneratedWorld& world, CellIndex cell, ShopTable& shops,
                      StorageTable& storage) {
    const int w = world.width;
    if (w <= 0 || cell < 0 || cell >= static_cast<CellIndex>(world.objects.size())) return;
    const int row = cell / w;
    const int column = cell % w;
    for (int r = std::max(row - 1, 0); r <= std::min(row + 1, world.height - 1); ++r) {
        for (int c = std::max(column - 2, 0); c <= std::min(column + 1, w - 1); ++c) {
            const CellIndex k = r * w + c;
            if (!IsPassableObject(world.objects[k], false)) PutObject(world, k, 0, shops, storage);
        }
    }
}

bool GenerateWorldText(int width, int height, InventoryData& inventory, CellIndex startCell,
                       const FileChunkSink& sink) {
    GeneratedWorld world;
    if (!GenerateWorldLayers(width, height, inventory, world)) return false;
    if (startCell >= 0) ClearAroundStart(world, startCell, inventory.shops, inventory.storage);
    return WriteWorldLines(sink, world.terrain, world.objects, world.info);
}

bool GenerateWorld(int width, int height, InventoryData& inventory, const SavePaths& paths,
                   CellIndex startCell) {
    const ReplacementFile file = {paths.world, [&](const FileChunkSink& sink) {
                                      return GenerateWorldText(width, height, inventory, startCell,
                                                               sink);
                                  }};
    return !ReplaceSaveFiles(paths, {&file, 1});
}
