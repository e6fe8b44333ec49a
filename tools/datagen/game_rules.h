// What the game's code fixes about tile and item ids: the data set is drawn and checked
// against these. The generator uses them to decide what to draw; the checker to test the
// tables and maps.
#pragma once

#include <array>
#include <utility>
#include <vector>

namespace rules {

inline constexpr int kItemCount = 999;
inline constexpr int kItemColumns = 16;
inline constexpr int kItemNameBytes = 29;  // names stay below the 30-byte block
inline constexpr int kCreatureTypes = 14;
inline constexpr int kCreatureStates = 86;
inline constexpr int kPlayerKinds = 39;
inline constexpr int kEffectCount = 14;  // ids 1..13 are played; 0 marks a free record
inline constexpr int kSkyRows = 20;
inline constexpr int kMapSize = 100;
inline constexpr int kTileIdLimit = 1000;
// The player data file keeps a stack count in three digits and a furnace's fuel and
// smelting time in four: a stack limit, a smelt time or a burn time beyond them would reach
// counts and times that a save cuts.
inline constexpr int kSavedCountLimit = 999;
inline constexpr int kSavedTimeLimit = 9999;

// Objects drawn two cells high, and the cell of their top picture.
inline constexpr std::array<std::pair<int, int>, 12> kTallTops = {{{2, 4},
                                                                   {53, 2},
                                                                   {54, 3},
                                                                   {380, 20},
                                                                   {381, 21},
                                                                   {382, 22},
                                                                   {383, 23},
                                                                   {384, 30},
                                                                   {385, 31},
                                                                   {386, 32},
                                                                   {387, 33},
                                                                   {388, 34}}};
inline constexpr std::array<int, 7> kLightObjects = {14, 17, 94, 133, 502, 508, 509};

// Objects the player walks through, and the ones crossed only by jumping.
inline bool IsPassableObject(int id) {
    constexpr int always[] = {0,   13,  17,  26,  28,  30,  31,  32,  36,  54,  94,  188, 365, 370,
                              371, 373, 374, 375, 376, 377, 501, 502, 520, 521, 522, 523, 524};
    for (int a : always)
        if (a == id) return true;
    return false;
}
inline bool IsJumpObject(int id) {
    return id == 41 || id == 42 || id == 45 || (id >= 70 && id <= 75) || (id >= 150 && id <= 153) ||
           (id >= 160 && id <= 165) || (id >= 170 && id <= 175);
}

// Player animation kinds whose end the game waits for: they must be of the finishing type.
inline bool PlayerKindMustFinish(int kind) {
    return (kind >= 8 && kind <= 10) || (kind >= 15 && kind <= 18) || kind == 24 ||
           (kind >= 26 && kind <= 29) || (kind >= 34 && kind <= 37);
}

// Tools: durability in the stack-limit column.
inline bool IsTool(int item) {
    return (item >= 40 && item <= 54) || (item >= 60 && item <= 64);
}
// Armour pieces (helmets, coats, greaves, boots of five tiers): durability in the
// stack-limit column too.
inline bool IsArmour(int item) {
    for (int first : {350, 360, 370, 380})
        if (item >= first && item <= first + 4) return true;
    return false;
}

// Terrain ids the game's code can put in the world: generation, the tile tick, digging,
// buckets and the ground items.
inline std::vector<int> CodeTerrain() {
    std::vector<int> ids;
    for (int id = 0; id <= 17; ++id)
        if (id != 10) ids.push_back(id);
    for (int id : {39, 40, 60, 61, 62, 63})
        ids.push_back(id);
    for (int id = 70; id <= 129; ++id)
        ids.push_back(id);
    return ids;
}

// Object ids the game's code can put in the world: generation, map decoration, growth,
// furnaces and lamps switching, digging, and the items that place objects.
inline std::vector<int> CodeObjects() {
    std::vector<int> ids = {1,   2,   3,   4,   5,   6,   7,   8,   9,   12,  13,  14,  15,  16,
                            17,  20,  22,  23,  24,  25,  26,  27,  28,  30,  31,  32,  33,  34,
                            35,  36,  37,  40,  41,  42,  45,  50,  52,  53,  54,  55,  56,  60,
                            61,  62,  63,  64,  70,  71,  72,  73,  74,  75,  77,  78,  79,  80,
                            93,  94,  96,  120, 121, 125, 126, 130, 133, 134, 135, 136, 140, 142,
                            144, 145, 146, 154, 155, 156, 166, 176, 365, 501, 502, 503, 504, 506,
                            507, 508, 509, 518, 519, 520, 521, 522, 523, 524};
    for (int id = 150; id <= 175; ++id)
        if ((id >= 150 && id <= 153) || (id >= 160 && id <= 165) || id >= 170) ids.push_back(id);
    for (int id = 180; id <= 193; ++id)
        ids.push_back(id);
    for (int id = 300; id <= 363; ++id)
        if (id % 5 <= 3) ids.push_back(id);
    for (int id : {370, 371, 373, 374, 375, 376, 377})
        ids.push_back(id);
    for (int id = 380; id <= 388; ++id)
        ids.push_back(id);
    for (int id = 510; id <= 517; ++id)
        ids.push_back(id);
    for (int id = 700; id <= 709; ++id)
        ids.push_back(id);
    for (int id = 760; id <= 819; ++id)
        ids.push_back(id);
    return ids;
}

// Data-directory lines of the sub-maps 1..11.
inline int SubMapLine(int n) {
    return n <= 10 ? 17 + n : 29;
}

// Template objects with a meaning: the return door, the display stand (holding the key
// to the last map) and the loot chest.
inline constexpr int kReturnDoor = 502;
inline constexpr int kTemplateStand = 700;
inline constexpr int kTemplateChest = 701;
// Only the first four chests of a map are freed when the player leaves it.
inline constexpr int kMapChestLimit = 4;

// Objects the start structure must not hold: it is stamped onto the overworld as it is,
// so a sub-map's markers and return door keep no meaning there, a warp door is in no door
// record, and a container (furnace, storage or loot chest, creature pen, shop, display
// stand) gets no slot of its table.
inline bool StartStructureRefuses(int id) {
    constexpr int refused[] = {
        8, 12, 14, 35, 96, 156, 501, 502, 504, kTemplateStand, kTemplateChest};
    for (int r : refused)
        if (r == id) return true;
    return false;
}

}  // namespace rules
