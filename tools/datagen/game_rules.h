// What the game's code fixes about tile and item ids: the data set is drawn and checked
// against these. The generator uses them to decide what to draw; the checker to test the
// tables and maps.
#pragma once

#include <array>
#include <utility>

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

}  // namespace rules
