/*
 * Turns tile ids into behaviour through fixed tables, id ranges and switches, so each rule is a
 * plain lookup with no state of its own. The world's two layers are read through At, and only
 * after a cell check, because CellIndex values can be -1. SpawnDestroyDrops is the one rule that
 * touches several parts of the play state: it builds a DropSpot at the cursor point, looks up the
 * container key of the destroyed cell, and passes both to the terrain or object drop rules, which
 * may also free container slots and release neighbouring fence pieces. FloorEffects, FeetFit and
 * HurtPlayer move or hurt the player.
 */
#include "game/play/tile_rules.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "engine/engine.h"
#include "game/play/container_logic.h"
#include "game/play/drops.h"
#include "game/play/inventory.h"

namespace {

// The object id that holds a pen; its key is passed to ForgetPen after a destroyed pen has already
// dropped its stall item.
constexpr int kPenObject = 96;

bool InRange(int value, int first, int last) {
    return value >= first && value <= last;
}

// Linear search of a short braced list, so each call site reads as the set of ids it accepts.
bool OneOf(int value, std::initializer_list<int> ids) {
    return std::find(ids.begin(), ids.end(), value) != ids.end();
}

// Callers check this before At, so that -1 and any other out-of-world index never reach the layer.
bool InWorldCell(CellIndex cell) {
    return cell >= 0 && cell < kWorldCells;
}

int At(const TerrainLayer& layer, CellIndex cell) {
    return layer[static_cast<std::size_t>(cell)];
}

// ---- Property items: tile id -> item row ----

struct IdPair {
    int id;
    int item;
};

// Pairs of tile id and item-table row; several ids may share a row, as ids 1, 15 and 16 do here.
constexpr IdPair kTerrainProperties[] = {
    {1, 1}, {15, 1}, {16, 1}, {2, 37}, {3, 3},   {10, 3},  {4, 2},   {5, 4},
    {6, 5}, {7, 6},  {8, 7},  {9, 8},  {11, 21}, {12, 22}, {14, 38},
};

constexpr IdPair kObjectProperties[] = {
    {1, 9},     {2, 10},    {41, 10},   {3, 11},    {4, 12},    {5, 13},    {6, 14},    {7, 15},
    {8, 16},    {14, 16},   {12, 19},   {13, 75},   {30, 75},   {15, 85},   {16, 86},   {63, 86},
    {64, 86},   {17, 18},   {18, 18},   {19, 18},   {23, 80},   {24, 81},   {25, 82},   {26, 83},
    {27, 84},   {31, 76},   {32, 77},   {33, 25},   {34, 27},   {35, 26},   {36, 17},   {37, 78},
    {40, 23},   {80, 23},   {42, 20},   {45, 22},   {55, 39},   {56, 39},   {70, 1},    {71, 3},
    {72, 2},    {73, 37},   {74, 21},   {75, 4},    {77, 34},   {81, 34},   {78, 32},   {79, 33},
    {303, 250}, {308, 256}, {313, 251}, {318, 257}, {323, 252}, {328, 258}, {333, 253}, {338, 259},
    {343, 254}, {348, 260}, {353, 255}, {358, 261}, {363, 219}, {370, 320}, {371, 321}, {373, 323},
    {374, 324}, {375, 325}, {376, 326}, {377, 327}, {383, 110}, {388, 111}, {503, 502}, {508, 616},
    {509, 616}, {518, 595}, {519, 240}, {521, 591}, {522, 592}, {523, 593}, {524, 594},
};

// Linear scan in table order; the first pair with the id wins and an id without a pair gives 0,
// which the header uses for "no row".
template <std::size_t N>
int LookUp(const IdPair (&pairs)[N], int id) {
    for (const IdPair& pair : pairs)
        if (pair.id == id) return pair.item;
    return 0;
}

// ---- Fences ----

// Fence piece by its sides as bits: up 1, left 2, right 4, down 8.
constexpr std::array<int, 16> kFencePieces = {161, 174, 175, 172, 165, 170, 171, 173,
                                              164, 160, 152, 163, 150, 153, 162, 151};

// Maps the fence-call side numbers (up 1, right 2, left 3, down 4) to the bit layout of
// kFencePieces, where left and right are swapped: left is bit 2 and right bit 4.
int SideBit(int side) {
    switch (side) {
        case kSideUp:
            return 1;
        case kSideLeft:
            return 2;
        case kSideRight:
            return 4;
        case kSideDown:
            return 8;
        default:
            return 0;
    }
}

// The fence piece on `cell` with its side bits changed by `change`, when it is one.
template <typename Change>
void ChangeFence(WorldMap& world, CellIndex cell, int side, Change change) {
    // A cell outside the world or a world without layers is left alone before any layer read.
    if (!InWorldCell(cell) || !world.HasLayers()) return;
    const int bit = SideBit(side);
    const int sides = FenceSides(At(world.objects, cell));
    // An unknown side gives bit 0 and a non-fence object gives -1, and both leave the cell as it
    // is. Adding a bit the piece already has just writes the same piece back.
    if (bit == 0 || sides < 0) return;
    world.objects[static_cast<std::size_t>(cell)] = FencePieceForSides(change(sides, bit));
}

// ---- Floors ----

// The second cell under the player lies this far below his position.
constexpr int kFeetDepth = 16;
constexpr int kDamageFloor = 520;
constexpr int kSeHit = 7;
constexpr int kSeHurt = 17;
constexpr int kSeDamageFloor = 84;
constexpr int kSeConveyor = 85;

// One conveyor object and the unit direction it carries the player in; FloorEffects scales this by
// kConveyorStep.
struct Conveyor {
    int object;
    int dx;
    int dy;
};
// In the order they are tested.
constexpr Conveyor kConveyors[] = {{524, 0, 1}, {521, 0, -1}, {523, -1, 0}, {522, 1, 0}};

// ---- Destroy drops ----

// Drops at one point of the world, with the random draws of the drop rules.
class DropSpot {
public:
    // Keeps a reference to the pool, so a spot must not outlive it; every drop lands at the point
    // fixed here.
    DropSpot(DropPool& drops, int x, int y) : drops_(drops), x_(x), y_(y) {}

    void Drop(int item, int count = 1) { drops_.SpawnDrop(item, x_, y_, count); }
    void DropEach(std::initializer_list<int> items) {
        for (int item : items)
            Drop(item);
    }
    void DropTimes(int item, int times) {
        for (int n = 0; n < times; ++n)
            Drop(item);
    }
    // Before each drop a fresh RandomInRange (n) + m; dropping goes on while the number
    // dropped so far is below it: between m and n + m drops.
    void Repeat(int item, int n, int m) {
        for (int dropped = 0; dropped < RandomInRange(n) + m; ++dropped)
            Drop(item);
    }
    // A chance of 1 in k.
    void DropWithChance(int item, int k) {
        // The drop happens only when the draw from RandomInRange (k - 1) is 0.
        if (RandomInRange(k - 1) == 0) Drop(item);
    }

private:
    DropPool& drops_;
    int x_;
    int y_;
};

void DropTerrain(DropSpot& spot, int terrain) {
    // Grounds 70 to 129 each drop their own item, 630 above the id: ground 75 drops item 705.
    if (InRange(terrain, 70, 129)) {
        spot.Drop(terrain + 630);
        return;
    }
    static constexpr IdPair kTerrainDrops[] = {
        {1, 1}, {2, 1}, {15, 1}, {16, 1},  {3, 3},   {4, 2},   {5, 4},   {6, 5},
        {7, 6}, {8, 7}, {9, 8},  {11, 21}, {12, 22}, {13, 28}, {17, 24},
    };
    // A ground without a pair still makes a call, with item 0.
    spot.Drop(LookUp(kTerrainDrops, terrain));
}

// The `stacks` stacks of a container's slot (ids and counts side by side), when the arrays
// hold them.
void DropStacks(DropSpot& spot, const OwnedIntArray& ids, const OwnedIntArray& counts, int slot,
                int stacks) {
    // Stacks of one slot lie side by side, so slot 2 with 3 stacks covers entries 6, 7 and 8. A
    // negative slot, or one whose last stack falls past either array, drops nothing.
    const int first = slot * stacks;
    if (slot < 0 || first + stacks > ids.Size() || first + stacks > counts.Size()) return;
    for (int k = first; k < first + stacks; ++k)
        spot.Drop(ids[k], counts[k]);
}

void DropFurnace(DropSpot& spot, FurnaceTable& furnaces, int key) {
    // The stacks are dropped before the slot is freed, so they are read while the slot still holds
    // them.
    DropStacks(spot, furnaces.slotIds, furnaces.slotCounts, furnaces.FurnaceFind(key),
               kFurnaceStacks);
    furnaces.FurnaceFree(key);
}

void DropStorage(DropSpot& spot, StorageTable& storage, int key) {
    DropStacks(spot, storage.itemIds, storage.counts, storage.StorageFind(key), kStorageStacks);
    storage.StorageFree(key);
}

void DropDisplayStand(DropSpot& spot, DisplayStandTable& stands, int key) {
    // A display stand keeps one stack per slot.
    DropStacks(spot, stands.itemIds, stands.counts, stands.DisplayStandFind(key).slot, 1);
    stands.DisplayStandRemove(key);
}

// Each neighbour drops the side that faced the removed cell: the cell above loses its down side,
// and so on. Neighbours past the world's edge come back as -1, and ChangeFence ignores them.
void ReleaseFenceNeighbours(WorldMap& world, CellIndex cell) {
    DisconnectObject(world, NeighbourCell(cell, kSideUp), kSideDown);
    DisconnectObject(world, NeighbourCell(cell, kSideLeft), kSideRight);
    DisconnectObject(world, NeighbourCell(cell, kSideRight), kSideLeft);
    DisconnectObject(world, NeighbourCell(cell, kSideDown), kSideUp);
}

// Objects whose drops follow a pattern over a range of ids.
bool DropObjectRange(DropSpot& spot, int object) {
    // Objects 700 to 709 drop the item ten below: object 705 drops item 705 - 10 = 695.
    if (InRange(object, 700, 709)) {
        spot.Drop(object - 10);
    } else if (InRange(object, 760, 819)) {
        spot.Drop(object);
    } else if (OneOf(object, {370, 371, 373, 374, 375, 376, 377})) {
        // Object 373 drops item 323.
        spot.Drop(object - 50);
    } else if (object >= 303 && object <= 358 && (object - 303) % 5 == 0) {
        static constexpr int kCropSeeds[] = {250, 256, 251, 257, 252, 258,
                                             253, 259, 254, 260, 255, 261};
        spot.Repeat(kCropSeeds[(object - 303) / 5], 2, 3);
    } else {
        return false;
    }
    return true;
}

// One item for each of these objects.
constexpr IdPair kSingleObjectDrops[] = {
    {1, 9},     {3, 11},    {4, 12},    {5, 13},    {6, 14},    {7, 15},    {13, 285},  {15, 85},
    {17, 18},   {18, 18},   {19, 18},   {27, 84},   {30, 75},   {31, 76},   {32, 77},   {33, 25},
    {34, 27},   {35, 26},   {36, 17},   {41, 10},   {42, 20},   {53, 65},   {54, 65},   {55, 39},
    {56, 39},   {63, 86},   {80, 23},   {81, 34},   {93, 144},  {94, 142},  {120, 120}, {121, 121},
    {125, 122}, {126, 126}, {130, 124}, {133, 127}, {134, 127}, {135, 128}, {136, 123}, {140, 125},
    {142, 130}, {143, 130}, {144, 131}, {145, 132}, {146, 133}, {154, 134}, {155, 135}, {166, 137},
    {176, 143}, {383, 110}, {388, 111}, {508, 616}, {509, 614}, {518, 595}, {519, 240}, {521, 591},
    {522, 592}, {523, 593}, {524, 594},
};

// An item repeated RandomInRange (n) + m times at most.
struct RepeatRule {
    int object;
    int item;
    int n;
    int m;
};
// Checked after the range rules and before the switch, so an object listed here never reaches the
// switch or kSingleObjectDrops.
constexpr RepeatRule kRepeatObjectDrops[] = {
    {23, 80, 2, 3}, {24, 81, 2, 3}, {25, 82, 2, 3}, {40, 23, 6, 1}, {45, 22, 2, 2},
    {70, 1, 6, 1},  {71, 3, 6, 1},  {72, 2, 6, 1},  {73, 1, 6, 1},  {74, 21, 6, 1},
    {75, 4, 6, 1},  {77, 34, 6, 1}, {78, 32, 6, 1}, {79, 33, 6, 1},
};

// `key` is the key of a container on `cell`.
void DropObject(DropSpot& spot, WorldMap& world, InventoryData& inventory, int object,
                CellIndex cell, int key) {
    // Fence pieces come first: whatever the piece, it drops item 138 and lets its neighbours go.
    if (IsConnectableObject(object)) {
        ReleaseFenceNeighbours(world, cell);
        spot.Drop(138);
        return;
    }
    if (DropObjectRange(spot, object)) return;
    for (const RepeatRule& rule : kRepeatObjectDrops)
        if (rule.object == object) {
            spot.Repeat(rule.item, rule.n, rule.m);
            return;
        }
    switch (object) {
        case 2:
            spot.Repeat(10, 2, 3);
            spot.Drop(17);
            // Item 17 is dropped once for certain; a second one comes only when RandomInRange (99)
            // is below 30.
            if (RandomInRange(99) < 30) spot.Drop(17);
            spot.DropWithChance(200, 11);
            return;
        case 8:
        case 14:
            spot.Drop(16);
            // The furnace item comes first, then the furnace's contents by the cell's key.
            DropFurnace(spot, inventory.furnaces, key);
            return;
        case 12:
        case 504:
            // Objects 12 and 504 share the storage rules but drop different container items.
            spot.Drop(object == 12 ? 19 : 615);
            DropStorage(spot, inventory.storage, key);
            return;
        case 16:
            spot.DropTimes(86, 3);
            return;
        case 26:
            spot.Repeat(83, 3, 1);
            spot.DropWithChance(222, 11);
            spot.DropWithChance(223, 11);
            return;
        case 37:
            spot.Drop(78);
            spot.DropWithChance(284, 3);
            return;
        case 64:
            spot.DropTimes(86, 2);
            return;
        case 35:
            // The shop's goods are its own: only the stall drops, and its slot is free for
            // the next one.
            spot.Drop(26);
            inventory.shops.ShopFree(key);
            return;
        case 96:
            spot.Drop(100);
            inventory.creatureGroups.CreatureGroupFree(key);
            return;
        case 156:
            spot.Drop(136);
            DropDisplayStand(spot, inventory.stands, key);
            return;
        case 363:
            spot.Repeat(219, 2, 3);
            if (RandomInRange(2) != 0) spot.Drop(285);
            return;
        default:
            // Any object not matched above drops its kSingleObjectDrops item, or item 0 when it
            // has none.
            spot.Drop(LookUp(kSingleObjectDrops, object));
    }
}

}  // namespace

// ---- Passability and doors ----

bool IsPassableObject(int objectId, bool jumping) {
    // These objects never block anyone, jumping or not.
    if (OneOf(objectId,
              {0, 13, 17, 26, 28, 30, 31, 32, 36, 54, 94, 188, 365, 370, 371, 501, 502}) ||
        InRange(objectId, 373, 377) || InRange(objectId, 520, 524))
        return true;
    // While jumping, the player can also cross objects 41, 42 and 45, objects 70 to 75 and every
    // fence piece.
    if (!jumping) return false;
    return OneOf(objectId, {41, 42, 45}) || InRange(objectId, 70, 75) ||
           IsConnectableObject(objectId);
}

CellIndex WorldPointCell(int x, int y) {
    // Points off any edge are refused before CursorCellIndex is asked, so x past the right edge
    // cannot turn into a cell of the next row.
    if (x < 0 || y < 0 || x >= kWorldPixels || y >= kWorldPixels) return -1;
    return CursorCellIndex(x, y);
}

bool IsPassableAt(const WorldMap& world, int x, int y, bool jumping) {
    const CellIndex cell = WorldPointCell(x, y);
    // Ground 0 blocks whatever object stands on it.
    if (cell < 0 || !world.HasLayers() || At(world.terrain, cell) == 0) return false;
    return IsPassableObject(At(world.objects, cell), jumping);
}

bool IsPassableAt(const PlayState& state, int x, int y) {
    return IsPassableAt(state.world, x, y, state.jumping != 0);
}

int DoorKindAt(const WorldMap& world, int x, int y) {
    const CellIndex cell = WorldPointCell(x, y);
    if (cell < 0 || !world.HasLayers()) return kDoorNone;
    switch (At(world.objects, cell)) {
        case 501:
            return kDoorWarp;
        case 502:
            return kDoorReturn;
        case 96:
            return kDoorPen;
        default:
            return kDoorNone;
    }
}

// The comparisons are strict, so boxes that only touch at an edge do not overlap.
bool RectsOverlap(int ax1, int ay1, int ax2, int ay2, int bx1, int by1, int bx2, int by2) {
    const auto inside = [](int low, int value, int high) { return low < value && value < high; };
    return (inside(ax1, bx1, ax2) || inside(ax1, bx2, ax2)) &&
           (inside(ay1, by1, ay2) || inside(ay1, by2, ay2));
}

// ---- Mining ----

bool IsDiggableStone(int terrain) {
    return OneOf(terrain, {7, 8, 9, 13, 40, 42, 43, 44, 45}) || InRange(terrain, 80, 129);
}

bool IsToolItem(int item) {
    return InRange(item, 40, 54) || InRange(item, 60, 64);
}

// A non-tool item gives 10. A tool gives 30 unless its range fits the material: 50-54 on material
// 1, 45-49 on 2, 60-64 on 3 or 4. Item 52 on material 1 is tier 2 and gives 160; item 47 on
// material 1 gives 30.
int MiningPower(int material, int item) {
    if (!IsToolItem(item)) return 10;
    int tier = -1;
    if (material == 1 && InRange(item, 50, 54))
        tier = item - 50;
    else if (material == 2 && InRange(item, 45, 49))
        tier = item - 45;
    else if ((material == 3 || material == 4) && InRange(item, 60, 64))
        tier = item - 60;
    static constexpr int kTierPower[] = {70, 100, 160, 190, 230};
    return tier < 0 ? 30 : kTierPower[tier];
}

int TerrainPropertyItem(int terrain) {
    return LookUp(kTerrainProperties, terrain);
}

int ObjectPropertyItem(int object) {
    return LookUp(kObjectProperties, object);
}

// Both the column index and the item row are bounds-checked, the row against itemCount and against
// the column's stored size, so a short column yields 0 and not an out-of-range read.
int ItemTableValue(const ItemTable& table, int item, int column) {
    if (column < 0 || column >= kItemTableColumns) return 0;
    const std::vector<int>& values = table.columns[static_cast<std::size_t>(column)];
    if (item < 0 || item >= table.itemCount || item >= static_cast<int>(values.size())) return 0;
    return values[static_cast<std::size_t>(item)];
}

// ---- Material sounds ----

MaterialSound MaterialSoundFor(int material, int action) {
    // Each action has five entries: materials 1, 2, other, 4, 5.
    static constexpr int kFirstEntry[] = {23, 28, 33, 38};
    // An action outside 0 to 3 gives the default record, whose entry -1 plays nothing.
    if (action < kMaterialWalk || action > kMaterialDig) return {};
    const int first = kFirstEntry[action];
    // Only the place sound plays even when the entry is already playing; walk, run and dig wait
    // for it to be idle.
    const bool ifIdle = action != kMaterialPlace;
    // On the stop material, walking and running stop the five entries from their first one: walk
    // stops 23 to 27.
    if (material == kMaterialStopSounds && (action == kMaterialWalk || action == kMaterialRun))
        return {first, false, 5};
    // Materials other than 1, 2, 4 and 5 share offset 2: material 5 digging gives 38 + 4 = 42, and
    // material 7 walking gives 23 + 2 = 25.
    int offset = 2;
    if (material == 1) offset = 0;
    if (material == 2) offset = 1;
    if (material == 4) offset = 3;
    if (material == 5) offset = 4;
    return {first + offset, ifIdle, 0};
}

void PlayMaterialSound(const SoundSet& sounds, int material, int action) {
    const MaterialSound sound = MaterialSoundFor(material, action);
    // A stop record never plays a sound.
    if (sound.stopCount > 0) {
        for (int k = 0; k < sound.stopCount; ++k)
            sounds.StopSe(sound.entry + k);
        return;
    }
    if (sound.ifIdle)
        sounds.PlaySeIfIdle(sound.entry);
    else
        sounds.PlaySe(sound.entry);
}

// ---- Fences ----

bool IsConnectableObject(int object) {
    return InRange(object, 150, 153) || InRange(object, 160, 165) || InRange(object, 170, 175);
}

int FenceSides(int piece) {
    // The index of a piece in kFencePieces is its side bits: piece 173 sits at index 7, so it
    // joins up, left and right.
    const auto found = std::find(kFencePieces.begin(), kFencePieces.end(), piece);
    return found == kFencePieces.end() ? -1 : static_cast<int>(found - kFencePieces.begin());
}

int FencePieceForSides(int sides) {
    // Masking with 15 keeps every int inside the sixteen pieces.
    return kFencePieces[static_cast<std::size_t>(sides & 15)];
}

CellIndex NeighbourCell(CellIndex cell, int side) {
    if (!InWorldCell(cell)) return -1;
    // The column check keeps a row's first cell from taking the last cell of the row above as its
    // left neighbour.
    const int column = cell % kWorldWidth;
    switch (side) {
        case kSideUp:
            return cell >= kWorldWidth ? cell - kWorldWidth : -1;
        case kSideDown:
            return cell + kWorldWidth < kWorldCells ? cell + kWorldWidth : -1;
        case kSideLeft:
            return column > 0 ? cell - 1 : -1;
        case kSideRight:
            return column < kWorldWidth - 1 ? cell + 1 : -1;
        default:
            return -1;
    }
}

void ConnectObject(WorldMap& world, CellIndex cell, int side) {
    ChangeFence(world, cell, side, [](int sides, int bit) { return sides | bit; });
}

void DisconnectObject(WorldMap& world, CellIndex cell, int side) {
    ChangeFence(world, cell, side, [](int sides, int bit) { return sides & ~bit; });
}

// ---- Destroyed tiles ----

void SpawnDestroyDrops(PlayState& state, int layer, int tileId, CellIndex cell) {
    // Drops land at the cursor point, not on the cell's own position.
    DropSpot spot(state.drops, state.cursorX.value, state.cursorY.value);
    // The key is looked up for every destroyed tile, ground included, though only container
    // objects use it.
    const int key = state.subMapKeys.ContainerKey(cell);
    if (layer == kTerrainLayerIndex)
        DropTerrain(spot, tileId);
    else if (layer == kObjectLayerIndex)
        DropObject(spot, state.world, state.inventory, tileId, cell, key);
    // A pen that is gone counts its animals no more; a new pen on its cell starts empty.
    if (layer == kObjectLayerIndex && tileId == kPenObject) state.creatures.ForgetPen(key);
}

// ---- Containers ----

FurnaceQuery FurnaceQueryOf(const PlayState& state) {
    // The query holds the state by reference, so it must not be called after that state is gone.
    // Each call reads the furnace as it is at that moment.
    return [&state](CellIndex cell) {
        return FurnaceCanRun(state.inventory.furnaces, state.subMapKeys.ContainerKey(cell));
    };
}

// ---- Floors ----

bool FeetFit(const PlayState& state, int dx, int dy) {
    const FeetBox& f = state.feet;
    const int right = f.left + f.width;
    const int top = f.bottom - f.height;
    // The two corners of the feet that lead in the direction of the move.
    if (dx == 0) {
        // With dy = 4 both bottom corners are tested 4 pixels lower; with dy = -4 the top corners
        // are tested 4 pixels higher. A zero move along both axes tests the bottom corners where
        // they stand.
        const int y = (dy < 0 ? top : f.bottom) + dy;
        return IsPassableAt(state, f.left, y) && IsPassableAt(state, right, y);
    }
    const int x = (dx > 0 ? right : f.left) + dx;
    return IsPassableAt(state, x, f.bottom) && IsPassableAt(state, x, top);
}

void HurtPlayer(PlayState& state, int damage, int hurtTime) {
    // The hurt flag and timer are set together. FloorEffects reads the flag to keep a damage floor
    // from striking again before the timer has run out.
    state.hurt = 1;
    state.hp.AddBoundedValue(-damage);
    state.sounds.PlaySeIfIdle(kSeHurt);
    state.sounds.PlaySeIfIdle(kSeHit);
    state.hurtTimer = hurtTime;
}

void FloorEffects(PlayState& state) {
    if (state.jumping != 0 || !state.world.HasLayers()) return;
    // Two points are sampled, the position and kFeetDepth below it; either one off the world skips
    // every floor effect.
    const CellIndex a = WorldPointCell(state.playerX, state.playerY);
    const CellIndex b = WorldPointCell(state.playerX, state.playerY + kFeetDepth);
    if (a < 0 || b < 0) return;
    const auto under = [&](int object) {
        return At(state.world.objects, a) == object || At(state.world.objects, b) == object;
    };
    // The damage floor takes precedence. A player already hurt on it falls through to the
    // conveyors.
    if (under(kDamageFloor) && state.hurt == 0) {
        HurtPlayer(state, kFloorDamage, kFloorHurtTime);
        state.sounds.PlaySeIfIdle(kSeDamageFloor);
        return;
    }
    // Only the first conveyor found under either point, in table order, is tried. If the feet do
    // not fit there, the loop still returns, so the player is not moved at all that frame even
    // when a later conveyor could carry him.
    for (const Conveyor& conveyor : kConveyors) {
        if (!under(conveyor.object)) continue;
        const int dx = conveyor.dx * kConveyorStep;
        const int dy = conveyor.dy * kConveyorStep;
        if (FeetFit(state, dx, dy)) {
            state.playerX += dx;
            state.playerY += dy;
            // The camera is set onto the new position, not shifted by the step.
            state.cameraX = state.playerX;
            state.cameraY = state.playerY;
            state.sounds.PlaySeIfIdle(kSeConveyor);
        }
        return;
    }
}
