// The item catalogue: every item id's name, table columns and how its icon is drawn;
// from it the item table, the item names, the crafting recipes and the recipe index.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tools/datagen/canvas.h"
#include "tools/datagen/output.h"

enum class Icon {
    None,
    Terrain,
    Object,
    Sword,
    Axe,
    Shovel,
    Hoe,
    Pick,
    Food,
    Seed,
    Ore,
    Ingot,
    Gem,
    Record,
    Scroll,
    Armour,
    Bucket,
    Can,
    Key,
    Compass,
    Bag,
    Rod,
    Shears,
    Horn,
    Feather,
    Bone,
    Sheet,
    Costume,
    Bottle
};

struct Item {
    std::string name = "Unused";
    std::array<int, 16> column{};  // the item table's 16 columns
    Icon icon = Icon::None;
    int art = 0;    // tile id, tier, shape or slot, by icon
    Rgba colour{};  // main colour of the icon
};

// Column numbers of the item table.
namespace column {
inline constexpr int kStack = 0, kHardness = 1, kMaterial = 2, kHeal = 3, kBuy = 4, kSell = 5,
                     kBand1 = 6, kLootA = 11, kLootB = 12, kSmeltResult = 13, kSmeltTime = 14,
                     kBurnTime = 15;
}

// Material kinds: the footstep, place and dig sounds and the tool that mines fastest.
namespace material {
inline constexpr int kEarth = 1, kWood = 2, kStone = 3, kOre = 4, kSand = 5, kSilent = 99;
}

// The whole catalogue, ids 0..998.
const std::vector<Item>& Catalogue();

// A crafting recipe: ingredient ids and counts in grid order, the result and its count.
struct Recipe {
    std::vector<int> ids, counts;
    int result = 0, resultCount = 1;
};
const std::vector<Recipe>& HandRecipes();       // 2 x 2
const std::vector<Recipe>& WorkbenchRecipes();  // 3 x 3

inline const std::string kItemTablePath = "Data/Play/items.txt";
inline const std::string kItemNamesPath = "Data/Play/item_names.txt";
inline const std::string kHandRecipesPath = "Data/Play/recipes_hand.txt";
inline const std::string kBenchRecipesPath = "Data/Play/recipes_bench.txt";
inline const std::string kRecipeIndexPath = "Data/Play/recipe_index.txt";

// Writes the item table, the names, both recipe files and the recipe index.
void WriteItemTables(Output* out);
