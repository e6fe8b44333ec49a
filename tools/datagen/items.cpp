/*
 * Builds the game's item catalogue and its crafting recipes, then writes them out as data tables.
 * A Builder holds one record per item id, each first named as unused, and the family functions
 * Blocks, Tools, Food, Materials and Properties fill ids through Add, whose returned Entry chains
 * column setters onto that same record. Catalogue, HandRecipes and WorkbenchRecipes each build
 * their list on the first call and keep it; the workbench recipes read the catalogue for the
 * counts of crafted tools and armour. WriteItemTables writes the item columns, the name list, both
 * recipe tables and a recipe index that lists the hand recipes first and the workbench ones after.
 */
#include "tools/datagen/items.h"

#include <functional>

#include "tools/datagen/game_rules.h"

namespace {

using namespace column;

// Fluent helpers over one catalogue entry.
struct Entry {
    // The record this Entry writes to, a slot of the Builder's vector; the slot stays put because
    // that vector is sized once in the constructor and only indexed afterwards, and copies of one
    // Entry all write the same record.
    Item& item;
    // The stack-limit column, which for tools and armour holds durability instead (see
    // rules::IsTool and rules::IsArmour); it must stay within rules::kSavedCountLimit, as a save
    // keeps three digits of a count.
    Entry& Stack(int n) {
        item.column[kStack] = n;
        return *this;
    }
    // Hardness and material are always set together; an entry that never calls Prop keeps whatever
    // a fresh Item{} holds in both.
    Entry& Prop(int hardness, int mat) {
        item.column[kHardness] = hardness;
        item.column[kMaterial] = mat;
        return *this;
    }
    // Hit points restored, set on the foods and the milk pail.
    Entry& Heal(int hp) {
        item.column[kHeal] = hp;
        return *this;
    }
    // Add already writes buy 10 and sell 3, so an entry without Price keeps those two.
    Entry& Price(int buy, int sell) {
        item.column[kBuy] = buy;
        item.column[kSell] = sell;
        return *this;
    }
    // Shop chances of the five level bands (percent-like, 0 = never).
    Entry& Shop(int b1, int b2, int b3, int b4, int b5) {
        // Writes the five chances into five consecutive columns starting at kBand1, so the band
        // columns must stay adjacent in the column layout.
        int bands[5] = {b1, b2, b3, b4, b5};
        for (int k = 0; k < 5; ++k)
            item.column[kBand1 + k] = bands[k];
        return *this;
    }
    // Two loot chances, in kLootA and kLootB; an entry without Loot keeps what Add left there.
    Entry& Loot(int a, int b) {
        item.column[kLootA] = a;
        item.column[kLootB] = b;
        return *this;
    }
    // The result is an item id; the time must stay within rules::kSavedTimeLimit (9999), since a
    // save keeps four digits of it, and the times set in this file run from 40 to 180.
    Entry& Smelt(int result, int time) {
        item.column[kSmeltResult] = result;
        item.column[kSmeltTime] = time;
        return *this;
    }
    // Burn time of a fuel, under the same four-digit save limit; the values here run from 10
    // (leaf) to 400 (coal).
    Entry& Fuel(int burn) {
        item.column[kBurnTime] = burn;
        return *this;
    }
};

// Owns the catalogue while the families fill it; Take hands the finished vector out.
class Builder {
public:
    // Each id from 0 to rules::kItemCount - 1 gets a placeholder name first, so the names table
    // has a line even for ids no family fills, such as 96, which stays "Unused 96"; item 0 is then
    // renamed and its columns cleared.
    Builder() : items_(rules::kItemCount) {
        for (std::size_t id = 0; id < items_.size(); ++id)
            items_[id].name = "Unused " + std::to_string(id);
        items_[0].name = "Nothing";
        items_[0].column = {};
    }
    // Replaces the whole record at id with a fresh Item, so two Adds of one id keep only the later
    // entry; the defaults set here (stack 99, buy 10, sell 3) stand wherever the chain does not
    // override them. The id must be below rules::kItemCount, as items_ is indexed directly.
    Entry Add(int id, const std::string& name, Icon icon, int art, std::uint32_t colour) {
        Item& it = items_[id];
        it = Item{};
        it.name = name;
        it.icon = icon;
        it.art = art;
        it.colour = Hex(colour);
        it.column[kStack] = 99;
        it.column[kBuy] = 10;
        it.column[kSell] = 3;
        return Entry{it};
    }
    // Moves the vector out and leaves the builder's own empty, so it is called once, after all
    // families have run.
    std::vector<Item> Take() { return std::move(items_); }

private:
    // Indexed by item id, one Item per id.
    std::vector<Item> items_;
};

// The tier arrays are indexed by tier 0..4, weakest to strongest, and shared by the tool and
// armour loops; the top durability of 800 stays below the 999 a save can count.
const char* const kTierNames[5] = {"Wooden", "Stone", "Iron", "Gold", "Crystal"};
const std::uint32_t kTierColours[5] = {0xA0703C, 0x9A9A9A, 0xD8D8E0, 0xF0C038, 0x73EFF7};
const int kTierDurability[5] = {60, 130, 260, 420, 800};
const int kTierPrice[5] = {40, 120, 400, 1200, 4000};

// Ten colours used by the tile, wool and block families.
const char* const kColourNames[10] = {"White", "Red",  "Orange", "Yellow", "Green",
                                      "Teal",  "Blue", "Purple", "Pink",   "Black"};
// Parallel to kColourNames: index k names and colours the same member of each colour family.
const std::uint32_t kColours[10] = {0xE8E8E0, 0xC83C3C, 0xE8843C, 0xE8D048, 0x5CB848,
                                    0x3CA8A0, 0x4870D0, 0x8850B8, 0xE888B0, 0x383848};

// Fills the placeable items: ground items whose art is the terrain id they place, and object items
// whose art is the object id they place, plus a few ores and gear among them.
void Blocks(Builder& b) {
    // Ground items: each places a terrain id.
    b.Add(1, "Dirt", Icon::Terrain, 1, 0)
        .Prop(40, material::kEarth)
        .Price(2, 1)
        .Shop(30, 10, 0, 0, 0);
    // Sand smelts into item 68, Glass, after 40.
    b.Add(2, "Sand", Icon::Terrain, 4, 0)
        .Prop(30, material::kSand)
        .Price(2, 1)
        .Smelt(68, 40)
        .Shop(20, 10, 5, 0, 0);
    b.Add(3, "Stone", Icon::Terrain, 3, 0)
        .Prop(220, material::kStone)
        .Price(4, 1)
        .Shop(20, 20, 5, 0, 0)
        .Loot(20, 10);
    b.Add(5, "Plank Floor", Icon::Terrain, 6, 0)
        .Prop(120, material::kWood)
        .Price(8, 2)
        .Shop(0, 10, 10, 5, 0);
    b.Add(6, "Cobblestone", Icon::Terrain, 7, 0)
        .Prop(300, material::kStone)
        .Price(8, 2)
        .Shop(0, 10, 10, 5, 0);
    b.Add(7, "Stone Bricks", Icon::Terrain, 8, 0)
        .Prop(350, material::kStone)
        .Price(12, 3)
        .Shop(0, 0, 10, 10, 5);
    b.Add(8, "Marble Tiles", Icon::Terrain, 9, 0)
        .Prop(400, material::kStone)
        .Price(30, 8)
        .Shop(0, 0, 5, 10, 10);
    // The walls place objects 1 and 3..6; hardness runs from 150 for glass to 900 for iron plate.
    b.Add(9, "Stone Wall", Icon::Object, 1, 0).Prop(500, material::kStone).Price(12, 3).Loot(10, 5);
    b.Add(11, "Wood Wall", Icon::Object, 3, 0).Prop(350, material::kWood).Price(10, 3);
    b.Add(12, "Brick Wall", Icon::Object, 4, 0).Prop(500, material::kStone).Price(14, 4);
    b.Add(13, "Glass Window", Icon::Object, 5, 0).Prop(150, material::kOre).Price(20, 5);
    b.Add(14, "Iron Plate Wall", Icon::Object, 6, 0).Prop(900, material::kOre).Price(60, 15);
    b.Add(15, "Workbench", Icon::Object, 7, 0)
        .Prop(300, material::kWood)
        .Price(40, 10)
        .Shop(10, 5, 0, 0, 0);
    b.Add(16, "Furnace", Icon::Object, 8, 0)
        .Prop(600, material::kStone)
        .Price(80, 20)
        .Shop(5, 5, 5, 0, 0);
    b.Add(17, "Tree Sapling", Icon::Object, 36, 0)
        .Prop(20, material::kWood)
        .Price(10, 2)
        .Shop(20, 10, 5, 5, 5)
        .Loot(20, 5);
    b.Add(18, "Torch", Icon::Object, 17, 0)
        .Prop(20, material::kWood)
        .Price(5, 1)
        .Shop(30, 20, 10, 10, 10)
        .Loot(30, 30);
    b.Add(19, "Wooden Chest", Icon::Object, 12, 0)
        .Prop(300, material::kWood)
        .Price(30, 8)
        .Shop(5, 5, 5, 5, 5);
    b.Add(20, "Hay Bale", Icon::Object, 42, 0).Prop(120, material::kWood).Price(10, 3).Fuel(60);
    b.Add(21, "Moss", Icon::Terrain, 11, 0).Prop(60, material::kEarth).Price(4, 1);
    b.Add(22, "Snow", Icon::Terrain, 12, 0).Prop(40, material::kSand).Price(3, 1);
    // Coal's burn time of 400 is the longest fuel value in the catalogue.
    b.Add(23, "Coal", Icon::Object, 80, 0)
        .Prop(300, material::kOre)
        .Price(8, 3)
        .Fuel(400)
        .Shop(10, 20, 20, 10, 10)
        .Loot(30, 40);
    b.Add(24, "Gravel", Icon::Terrain, 17, 0).Prop(80, material::kSand).Price(3, 1);
    b.Add(25, "Selling Box", Icon::Object, 33, 0)
        .Prop(300, material::kWood)
        .Price(100, 20)
        .Shop(3, 3, 3, 3, 3);
    b.Add(26, "Shop Stall", Icon::Object, 35, 0)
        .Prop(400, material::kWood)
        .Price(500, 100)
        .Shop(0, 2, 2, 2, 2);
    b.Add(27, "Music Box", Icon::Object, 34, 0)
        .Prop(300, material::kWood)
        .Price(300, 60)
        .Shop(2, 2, 2, 2, 2);
    b.Add(28, "Slate", Icon::Terrain, 13, 0).Prop(260, material::kStone).Price(6, 2);
    b.Add(29, "Iron Block", Icon::Object, 6, 0).Prop(900, material::kOre).Price(200, 50);
    b.Add(30, "Pebble", Icon::Ore, 0, 0x9A9A9A).Price(1, 1).Loot(20, 10);
    b.Add(31, "Flint", Icon::Ore, 1, 0x505060).Price(3, 1).Loot(10, 10);
    b.Add(32, "Iron Ore", Icon::Ore, 2, 0xC8A080)
        .Prop(500, material::kOre)
        .Price(30, 10)
        .Smelt(66, 120)
        .Shop(0, 5, 10, 10, 10)
        .Loot(20, 40);
    b.Add(33, "Gold Ore", Icon::Ore, 2, 0xF0C038)
        .Prop(700, material::kOre)
        .Price(80, 25)
        .Smelt(67, 180)
        .Shop(0, 0, 5, 10, 10)
        .Loot(10, 30);
    b.Add(34, "Crystal Shard", Icon::Gem, 0, 0x73EFF7)
        .Prop(900, material::kOre)
        .Price(150, 40)
        .Shop(0, 0, 0, 5, 10)
        .Loot(5, 20);
    // Buckets take Stack(1), overriding the default 99.
    b.Add(35, "Empty Bucket", Icon::Bucket, 0, 0xB0B0B8)
        .Stack(1)
        .Price(40, 10)
        .Shop(10, 5, 5, 5, 5);
    b.Add(36, "Watering Can", Icon::Can, 0, 0x58A8D8).Stack(30).Price(60, 15).Shop(10, 5, 5, 5, 5);
    b.Add(38, "Water Bucket", Icon::Bucket, 1, 0x4870D0)
        .Stack(1)
        .Prop(9999, material::kSilent)
        .Price(45, 10);
    b.Add(39, "Bed", Icon::Object, 55, 0)
        .Prop(200, material::kWood)
        .Price(120, 30)
        .Shop(5, 5, 5, 5, 5);
    b.Add(65, "Signal Post", Icon::Object, 53, 0).Prop(200, material::kOre).Price(60, 15);
    for (int k = 0; k < 3; ++k) {
        const char* crops[3] = {"Carrot Seeds", "Potato Eyes", "Pumpkin Seeds"};
        // Items 70..72; the colour steps down by 0x101000 per seed, giving 0xE8843C, 0xD8743C and
        // 0xC8643C, the first two channels darkening by 0x10 each.
        b.Add(70 + k, crops[k], Icon::Seed, k, 0xE8843C - k * 0x101000)
            .Price(5, 1)
            .Shop(40, 30, 20, 10, 10)
            .Loot(30, 10);
    }
    b.Add(75, "Daisy", Icon::Object, 30, 0)
        .Prop(10, material::kEarth)
        .Price(4, 1)
        .Shop(10, 5, 0, 0, 0);
    b.Add(76, "Bluebell", Icon::Object, 31, 0)
        .Prop(10, material::kEarth)
        .Price(4, 1)
        .Shop(10, 5, 0, 0, 0);
    b.Add(77, "Poppy", Icon::Object, 32, 0)
        .Prop(10, material::kEarth)
        .Price(4, 1)
        .Shop(10, 5, 0, 0, 0);
    b.Add(78, "Briar Twig", Icon::Object, 37, 0).Prop(150, material::kWood).Price(3, 1).Fuel(40);
    b.Add(83, "Raspberries", Icon::Food, 0, 0xD03060).Heal(8).Price(8, 3).Loot(10, 5);
    b.Add(84, "Reed", Icon::Object, 27, 0).Prop(30, material::kWood).Price(4, 1).Fuel(30);
    b.Add(85, "Cactus", Icon::Object, 15, 0)
        .Prop(120, material::kWood)
        .Price(6, 2)
        .Shop(0, 5, 5, 0, 0);
    b.Add(86, "Berry Sprout", Icon::Object, 63, 0)
        .Prop(60, material::kWood)
        .Price(12, 3)
        .Shop(10, 10, 5, 5, 5);
    // Places object 96, one of the containers rules::StartStructureRefuses lists.
    b.Add(100, "Creature Pen", Icon::Object, 96, 0)
        .Prop(300, material::kWood)
        .Price(200, 40)
        .Shop(0, 3, 3, 3, 3);
    // Furniture.
    struct Furniture {
        // item is the catalogue id and object the object id it places; the two need not match,
        // e.g. the Bookshelf is item 122 but object 125.
        int item, object;
        const char* name;
        int mat;
    };
    const Furniture furniture[] = {
        {120, 120, "Table", material::kWood},
        {121, 121, "Chair", material::kWood},
        {122, 125, "Bookshelf", material::kWood},
        {123, 136, "Cabinet", material::kWood},
        {124, 130, "Piano", material::kWood},
        {125, 140, "Recipe Stand", material::kWood},
        {126, 126, "Wardrobe", material::kWood},
        {127, 134, "Lamp", material::kOre},
        {128, 135, "Flower Vase", material::kStone},
        {130, 142, "Potted Plant", material::kEarth},
        {131, 144, "Grandfather Clock", material::kWood},
        {132, 145, "Painting", material::kWood},
        {133, 146, "Globe", material::kWood},
        {134, 154, "Drum Kit", material::kWood},
        {135, 155, "Barrel", material::kWood},
        {136, 156, "Display Stand", material::kWood},
        {137, 166, "Dresser", material::kWood},
        {142, 94, "Lantern", material::kOre},
        {143, 176, "Notice Board", material::kWood},
        {144, 93, "Lucky Machine", material::kOre},
    };
    // Every furniture piece shares one hardness, price, shop and loot line; only the material
    // differs.
    for (const Furniture& f : furniture)
        b.Add(f.item, f.name, Icon::Object, f.object, 0)
            .Prop(250, f.mat)
            .Price(150, 35)
            .Shop(0, 3, 4, 4, 4)
            .Loot(0, 5);
    // Places object 151, one of the ids rules::IsJumpObject marks as crossed only by jumping.
    b.Add(138, "Fence", Icon::Object, 151, 0)
        .Prop(200, material::kWood)
        .Price(8, 2)
        .Shop(10, 10, 5, 5, 5);
    // Flowers placed as objects 370..377.
    const char* flowers[8] = {"Tulip", "Rose", "", "Lily", "Iris", "Orchid", "Violet", "Lavender"};
    // Index 2 has an empty name and is skipped, so items 320..327 lack 322 and objects 370..377
    // lack 372, matching the flower objects rules::CodeObjects lists.
    for (int k = 0; k < 8; ++k)
        if (k != 2)
            b.Add(320 + k, flowers[k], Icon::Object, 370 + k, 0)
                .Prop(10, material::kEarth)
                .Price(10, 3)
                .Shop(5, 5, 5, 5, 5);
    // Carpets (terrain 60..63), decorations (objects 510..517, 180..193).
    b.Add(501, "Red Carpet", Icon::Terrain, 60, 0)
        .Prop(60, material::kSand)
        .Price(20, 5)
        .Shop(0, 3, 3, 3, 3);
    // The door frame places object 503.
    b.Add(502, "Door Frame", Icon::Object, 503, 0).Prop(300, material::kWood).Price(40, 10);
    b.Add(503, "Blue Carpet", Icon::Terrain, 61, 0)
        .Prop(60, material::kSand)
        .Price(20, 5)
        .Shop(0, 3, 3, 3, 3);
    b.Add(504, "Green Carpet", Icon::Terrain, 62, 0)
        .Prop(60, material::kSand)
        .Price(20, 5)
        .Shop(0, 3, 3, 3, 3);
    b.Add(505, "Gold Carpet", Icon::Terrain, 63, 0)
        .Prop(60, material::kSand)
        .Price(60, 15)
        .Shop(0, 0, 3, 3, 3);
    const char* decor[8] = {"Statue", "Pillar",   "Fountain", "Banner",
                            "Crate",  "Clay Pot", "Anvil",    "Well"};
    // Items 507..514 place objects 510..517; e.g. k = 6 gives item 513, "Anvil", on object 516.
    for (int k = 0; k < 8; ++k)
        b.Add(507 + k, decor[k], Icon::Object, 510 + k, 0)
            .Prop(300, material::kStone)
            .Price(120, 25)
            .Shop(0, 2, 3, 3, 3);
    const char* conveyor[4] = {"Conveyor Up", "Conveyor Right", "Conveyor Left", "Conveyor Down"};
    // Items 591..594 place objects 521..524 in the order up, right, left, down.
    for (int k = 0; k < 4; ++k)
        b.Add(591 + k, conveyor[k], Icon::Object, 521 + k, 0)
            .Prop(300, material::kOre)
            .Price(80, 20)
            .Loot(0, 10);
    b.Add(595, "Skull Totem", Icon::Object, 518, 0)
        .Prop(300, material::kStone)
        .Price(60, 15)
        .Loot(0, 5);
    b.Add(596, "Silver Key", Icon::Key, 0, 0xD8D8E0).Price(200, 50).Loot(0, 10);
    b.Add(597, "Gold Key", Icon::Key, 1, 0xF0C038).Price(400, 100).Loot(0, 5);
    b.Add(599, "Moon Key", Icon::Key, 2, 0xB0A0F0).Stack(1).Price(9999, 500);
    // k from 0 to 13 gives the names Pennant A to Pennant N on items 600..613 and objects
    // 180..193.
    for (int k = 0; k < 14; ++k)
        b.Add(600 + k, std::string("Pennant ") + static_cast<char>('A' + k), Icon::Object, 180 + k,
              0)
            .Prop(100, material::kWood)
            .Price(30, 8)
            .Shop(0, 2, 2, 2, 2);
    // Its object 509 and the glow stone's object 508 below are both among rules::kLightObjects.
    b.Add(614, "Crystal Lamp", Icon::Object, 509, 0)
        .Prop(300, material::kOre)
        .Price(200, 50)
        .Loot(0, 10);
    b.Add(615, "Iron Chest", Icon::Object, 504, 0)
        .Prop(600, material::kOre)
        .Price(150, 40)
        .Loot(0, 5);
    b.Add(616, "Glow Stone", Icon::Object, 508, 0)
        .Prop(300, material::kOre)
        .Price(100, 25)
        .Loot(0, 10);
    b.Add(617, "Gold Door", Icon::Object, 506, 0).Price(300, 60);
    b.Add(618, "Silver Door", Icon::Object, 507, 0).Price(200, 40);
    b.Add(620, "Rough Stone", Icon::Terrain, 40, 0)
        .Prop(250, material::kStone)
        .Price(4, 1)
        .Loot(0, 20);
    // Wool (690..699 place the wool blocks 700..709), floor tiles (terrain 70..129) and
    // decorative blocks (objects 760..819).
    for (int k = 0; k < 10; ++k) {
        // Items 690..699 place the wool objects 700..709; those object ids are apart from the
        // floor items 700..709 below, which place terrain 70..79.
        b.Add(690 + k, std::string(kColourNames[k]) + " Wool", Icon::Object, 700 + k, 0)
            .Prop(80, material::kSand)
            .Price(15, 5)
            .Shop(0, 3, 3, 3, 3);
    }
    const char* woods[10] = {"Oak",   "Pine", "Birch", "Cedar", "Walnut",
                             "Maple", "Ash",  "Elm",   "Teak",  "Ebony"};
    for (int k = 0; k < 10; ++k)
        b.Add(700 + k, std::string(woods[k]) + " Floor", Icon::Terrain, 70 + k, 0)
            .Prop(120, material::kWood)
            .Price(12, 3)
            .Shop(0, 2, 2, 2, 2);
    const char* patterns[5] = {"Tiles", "Bricks", "Mosaic", "Flagstone", "Checker"};
    // Fifty items 710..759 on terrain 80..129: k % 10 picks the colour and k / 10 the pattern, so
    // k = 23 gives item 733, "Yellow Mosaic", on terrain 103.
    for (int k = 0; k < 50; ++k)
        b.Add(710 + k, std::string(kColourNames[k % 10]) + " " + patterns[k / 10], Icon::Terrain,
              80 + k, 0)
            .Prop(300, material::kStone)
            .Price(20, 5)
            .Shop(0, 1, 2, 2, 2);
    const char* blocks[6] = {"Brick Block", "Stone Block",  "Glass Block",
                             "Tile Block",  "Stripe Block", "Lamp Block"};
    // Sixty items on objects of the same number, 760..819; k / 10 == 2 is the glass row, the only
    // one given material kOre, e.g. k = 25 is "Teal Glass Block".
    for (int k = 0; k < 60; ++k)
        b.Add(760 + k, std::string(kColourNames[k % 10]) + " " + blocks[k / 10], Icon::Object,
              760 + k, 0)
            .Prop(300, k / 10 == 2 ? material::kOre : material::kStone)
            .Price(25, 6)
            .Shop(0, 1, 2, 2, 2);
}

// Fills the tools, the armour and the single gear items, scrolls, costumes and records.
void Tools(Builder& b) {
    struct Family {
        int first;
        const char* noun;
        Icon icon;
    };
    // Each family takes five consecutive ids from first, one per tier, e.g. the pickaxes are
    // 60..64.
    const Family families[5] = {{40, "Sword", Icon::Sword},
                                {45, "Axe", Icon::Axe},
                                {50, "Shovel", Icon::Shovel},
                                {55, "Hoe", Icon::Hoe},
                                {60, "Pickaxe", Icon::Pick}};
    for (const Family& f : families)
        for (int t = 0; t < 5; ++t) {
            Entry e = b.Add(f.first + t, std::string(kTierNames[t]) + " " + f.noun, f.icon, t,
                            kTierColours[t]);
            // Hoes keep the stack of 99 while the others take their tier durability; the sell
            // price is a quarter of the buy, e.g. a Gold tool buys at 1200 and sells at 300.
            e.Stack(f.icon == Icon::Hoe ? 99 : kTierDurability[t])
                .Price(kTierPrice[t], kTierPrice[t] / 4);
            // Band 1 sells only wooden (20) and stone (5), band 2 wooden and stone at 10 and iron
            // at 3, band 3 stone, iron and gold at 5, bands 4 and 5 iron upward at 4; so t = 2
            // gives 0, 3, 5, 4, 4.
            e.Shop(t == 0   ? 20
                   : t == 1 ? 5
                            : 0,
                   t <= 1   ? 10
                   : t == 2 ? 3
                            : 0,
                   t >= 1 && t <= 3 ? 5 : 0, t >= 2 ? 4 : 0, t >= 2 ? 4 : 0);
            // The first loot chance is 8 for the lower three tiers and 2 above; the second is 6
            // for each tier except wooden.
            e.Loot(t <= 2 ? 8 : 2, t >= 1 ? 6 : 0);
        }
    // Armour: helmets, coats, greaves and boots of five tiers; durability in the stack.
    const char* pieces[4] = {"Helmet", "Coat", "Greaves", "Boots"};
    // Ids are 350 + slot * 10 + t, so iron (t = 2) greaves (slot 2) are 372, with half the tier
    // durability (130), twice the tier price (800) and selling at half of it (200).
    for (int slot = 0; slot < 4; ++slot)
        for (int t = 0; t < 5; ++t)
            b.Add(350 + slot * 10 + t, std::string(kTierNames[t]) + " " + pieces[slot],
                  Icon::Armour, slot, kTierColours[t])
                .Stack(kTierDurability[t] / 2)
                .Price(kTierPrice[t] * 2, kTierPrice[t] / 2)
                .Shop(0, t <= 1 ? 3 : 0, t <= 2 ? 3 : 0, t >= 2 ? 3 : 0, t >= 2 ? 3 : 0)
                .Loot(t <= 1 ? 4 : 1, t >= 1 ? 4 : 0);
    b.Add(104, "Shears", Icon::Shears, 0, 0xD8D8E0).Stack(1).Price(80, 20).Shop(5, 5, 5, 5, 5);
    b.Add(105, "Horn of Dusk", Icon::Horn, 0, 0xB13E53).Stack(1).Price(9999, 1000);
    b.Add(106, "Big Watering Can", Icon::Can, 1, 0x3B5DC9)
        .Stack(30)
        .Price(300, 60)
        .Shop(0, 3, 3, 3, 3);
    b.Add(112, "Home Compass", Icon::Compass, 0, 0xE8843C)
        .Stack(1)
        .Price(150, 30)
        .Shop(5, 5, 5, 5, 5)
        .Loot(5, 0);
    b.Add(113, "Door Compass", Icon::Compass, 1, 0x8850B8)
        .Stack(1)
        .Price(400, 80)
        .Shop(0, 3, 3, 3, 3)
        .Loot(3, 3);
    b.Add(129, "Fishing Rod", Icon::Rod, 0, 0xA0703C)
        .Stack(10)
        .Price(60, 15)
        .Shop(10, 5, 5, 5, 5)
        .Loot(5, 0);
    b.Add(140, "Loot Bag", Icon::Bag, 0, 0xB08850).Price(100, 20).Loot(3, 10);
    b.Add(141, "Recipe Scroll", Icon::Scroll, 0, 0xE8D048)
        .Price(300, 50)
        .Shop(2, 2, 2, 2, 2)
        .Loot(5, 10);
    b.Add(219, "Wheat Bundle", Icon::Food, 5, 0xE8C060).Price(6, 2).Shop(10, 5, 5, 5, 5);
    b.Add(236, "Empty Pail", Icon::Bucket, 2, 0xC8C8D0).Stack(1).Price(30, 8).Shop(5, 5, 5, 5, 5);
    b.Add(241, "Seed Pouch", Icon::Bag, 1, 0x5CB848).Price(120, 25).Shop(3, 3, 3, 3, 3).Loot(5, 5);
    const char* scrolls[4] = {"Scroll of Rain", "Scroll of Growth", "Scroll of Ruin",
                              "Scroll of Return"};
    const std::uint32_t scrollColours[4] = {0x4870D0, 0x5CB848, 0xC83C3C, 0x8850B8};
    // The four scrolls 330..333 share art 1 and differ only by colour; the Recipe Scroll above
    // uses art 0.
    for (int k = 0; k < 4; ++k)
        b.Add(330 + k, scrolls[k], Icon::Scroll, 1, scrollColours[k])
            .Price(250, 50)
            .Shop(0, 2, 3, 3, 3)
            .Loot(2, 8);
    b.Add(390, "Crown Costume", Icon::Costume, 0, 0xF0C038).Stack(1).Price(5000, 500);
    b.Add(391, "Witch Hat", Icon::Costume, 1, 0x8850B8).Stack(1).Price(3000, 300).Loot(0, 1);
    const char* records[6] = {"Hillside Record",  "Harbour Record", "Cavern Record",
                              "Starlight Record", "Ember Record",   "Dawn Record"};
    // Records 90..95 take art 1..6, after item 37's art 0; the colour index (k * 3 + 1) % 10 runs
    // 1, 4, 7, 0, 3, 6, that is red, green, purple, white, yellow, blue, and the last two records
    // get no band 2 or 3 chance and no first loot chance.
    for (int k = 0; k < 6; ++k)
        b.Add(90 + k, records[k], Icon::Record, k + 1, kColours[(k * 3 + 1) % 10])
            .Stack(1)
            .Price(500, 120)
            .Shop(0, k < 4 ? 2 : 0, k < 4 ? 2 : 0, 2, 2)
            .Loot(k < 4 ? 2 : 0, 2);
}

// Fills the foods, the crops with their seeds, and the raw foods that cook in the furnace.
void Food(Builder& b) {
    struct Meal {
        int id;
        const char* name;
        int shape;
        std::uint32_t colour;
        int heal;
        int price;
    };
    // Shapes: 0 round fruit, 1 long root, 2 meat, 3 bread, 4 bottle, 5 bundle, 6 cake, 7 fish.
    const Meal meals[] = {
        {80, "Carrot", 1, 0xE8843C, 10, 20},        {82, "Pumpkin", 0, 0xE8843C, 15, 40},
        {200, "Apple", 0, 0xC83C3C, 8, 10},         {201, "Bread", 3, 0xD8A050, 20, 15},
        {202, "Cheese", 6, 0xF0D048, 15, 20},       {203, "Cake", 6, 0xF0E0E8, 40, 60},
        {204, "Berry Pie", 6, 0xB04060, 30, 40},    {210, "Grilled Fish", 7, 0xC89050, 25, 30},
        {211, "Stew", 4, 0x8C5030, 35, 40},         {213, "Roast Potato", 0, 0xB07830, 18, 25},
        {214, "Pumpkin Soup", 4, 0xE8843C, 30, 40}, {215, "Corn Cob", 1, 0xF0D048, 12, 20},
        {216, "Omelette", 6, 0xF8E070, 25, 30},     {217, "Honey Toast", 3, 0xE0B040, 25, 30},
        {218, "Jam Jar", 4, 0xC02848, 15, 25},      {222, "Golden Apple", 0, 0xF0C038, 100, 500},
        {223, "Honey", 4, 0xF0B030, 12, 20},        {225, "Salad", 5, 0x5CB848, 20, 25},
        {227, "Cookie", 3, 0xC89050, 6, 8},         {229, "Cooked Pork", 2, 0xB06040, 30, 30},
        {231, "Steak", 2, 0x904030, 35, 35},        {234, "Milk Bottle", 4, 0xF8F8F8, 15, 20},
        {235, "Mushroom", 0, 0xB89070, 6, 6},
    };
    for (const Meal& m : meals) {
        Entry e = b.Add(m.id, m.name, Icon::Food, m.shape, m.colour);
        // Each meal sells for a third of its price plus one, e.g. Cake 60 sells at 21 and Mushroom
        // 6 at 3, so even a price below 3 sells for at least 1; all meals share one shop and loot
        // line.
        e.Heal(m.heal).Price(m.price, m.price / 3 + 1).Shop(5, 5, 5, 5, 5).Loot(5, 5);
    }
    b.Add(237, "Milk Pail", Icon::Bucket, 3, 0xF0F0F0).Stack(1).Heal(25).Price(30, 10);
    const char* fruits[12] = {"Tomato",  "Corn",   "Eggplant", "Onion",  "Pepper",  "Strawberry",
                              "Cabbage", "Turnip", "Melon",    "Grapes", "Pea Pod", "Radish"};
    const std::uint32_t fruitColours[12] = {0xD83030, 0xF0D048, 0x7040A0, 0xE0C0A0,
                                            0xE04020, 0xE83050, 0x78C050, 0xF0E0F0,
                                            0x60B040, 0x7848A0, 0x58B040, 0xE04870};
    for (int k = 0; k < 12; ++k) {
        // Crop k gives fruit 250 + k and seeds 270 + k in one colour; the fruit's shape is 1 (long
        // root) when k % 3 == 1, else 0, and each fruit buys at 30 and sells at 25 + 2k, e.g.
        // Radish (k = 11) at 47.
        b.Add(250 + k, fruits[k], Icon::Food, k % 3 == 1 ? 1 : 0, fruitColours[k])
            .Heal(12)
            .Price(30, 25 + k * 2);
        // Seed art is k % 3, and only the first four seeds (k < 4) have a band-1 chance of 20
        // instead of 5.
        b.Add(270 + k, std::string(fruits[k]) + " Seeds", Icon::Seed, k % 3, fruitColours[k])
            .Price(15, 3)
            .Shop(k < 4 ? 20 : 5, 15, 10, 10, 10)
            .Loot(5, 5);
    }
    // Sunfruit and Moonfruit both sell back for 150 of their 200.
    b.Add(110, "Sunfruit", Icon::Food, 0, 0xF0C038).Heal(20).Price(200, 150);
    b.Add(111, "Moonfruit", Icon::Food, 0, 0xB0C8F0).Heal(20).Price(200, 150);
    b.Add(282, "Sunfruit Seed", Icon::Seed, 1, 0xF0C038)
        .Price(200, 30)
        .Shop(0, 0, 3, 3, 3)
        .Loot(0, 5);
    b.Add(283, "Moonfruit Seed", Icon::Seed, 1, 0xB0C8F0)
        .Price(200, 30)
        .Shop(0, 0, 3, 3, 3)
        .Loot(0, 5);
    b.Add(284, "Briar Seed", Icon::Seed, 2, 0x705030).Price(8, 2);
    b.Add(285, "Wheat Seeds", Icon::Seed, 0, 0xE8C060)
        .Price(5, 1)
        .Shop(30, 20, 10, 10, 10)
        .Loot(10, 5);
    // Raw things that smelt into cooked ones.
    b.Add(228, "Raw Pork", Icon::Food, 2, 0xF0A0A0).Heal(5).Price(10, 4).Smelt(229, 90);
    // Each raw food smelts into an item already in the meal list: beef 230 into steak 231, fish
    // 233 into grilled fish 210, potato 81 into roast potato 213, egg 232 into omelette 216, as
    // pork 228 into cooked pork 229.
    b.Add(230, "Raw Beef", Icon::Food, 2, 0xD05050).Heal(5).Price(12, 5).Smelt(231, 90);
    b.Add(233, "Fish", Icon::Food, 7, 0x7898C0).Heal(6).Price(12, 5).Smelt(210, 60);
    b.Add(81, "Potato", Icon::Food, 0, 0xC8A060).Heal(10).Price(25, 20).Smelt(213, 60);
    b.Add(232, "Egg", Icon::Food, 0, 0xF8F0E0).Heal(4).Price(6, 2).Smelt(216, 40);
}

// Fills the ingots and crafting materials, clay and the wood log.
void Materials(Builder& b) {
    b.Add(66, "Iron Ingot", Icon::Ingot, 0, 0xD8D8E0)
        .Price(60, 20)
        .Shop(0, 5, 5, 5, 5)
        .Loot(10, 15);
    b.Add(67, "Gold Ingot", Icon::Ingot, 0, 0xF0C038)
        .Price(160, 50)
        .Shop(0, 0, 3, 5, 5)
        .Loot(5, 10);
    b.Add(68, "Glass", Icon::Gem, 1, 0xC0E8F0).Price(10, 3);
    b.Add(69, "Charcoal", Icon::Ore, 1, 0x403830).Price(6, 2).Fuel(300);
    b.Add(73, "Rope", Icon::Sheet, 1, 0xC0A070).Price(8, 2).Loot(5, 5);
    b.Add(74, "Cloth", Icon::Sheet, 0, 0xE8E8E0).Price(12, 3).Loot(5, 5);
    b.Add(79, "Leaf", Icon::Feather, 1, 0x5CB848).Price(1, 1).Fuel(10);
    b.Add(88, "Stick", Icon::Sheet, 3, 0xA0703C).Price(2, 1).Fuel(50).Shop(10, 5, 0, 0, 0);
    b.Add(87, "Feather", Icon::Feather, 0, 0xF0F0F0).Price(4, 2);
    b.Add(238, "Leather", Icon::Sheet, 2, 0x9C6038).Price(20, 6).Loot(5, 5);
    b.Add(240, "Bone", Icon::Bone, 0, 0xE8E0C8).Price(5, 2).Loot(5, 10);
    b.Add(244, "Empty Bottle", Icon::Bottle, 0, 0xC0E8F0).Price(5, 1);
    // Clay bakes into bricks in the furnace, sand into glass, logs into charcoal.
    b.Add(4, "Clay", Icon::Terrain, 5, 0).Prop(70, material::kEarth).Price(4, 1).Smelt(12, 60);
    // The log is both a fuel (120) and a smelt input, turning into charcoal 69 after 80.
    b.Add(10, "Wood Log", Icon::Object, 41, 0)
        .Prop(300, material::kWood)
        .Price(6, 2)
        .Fuel(120)
        .Smelt(69, 80)
        .Shop(30, 20, 10, 5, 5)
        .Loot(30, 10);
}

// Item 37 is both the first record and the grass property (hardness and material).
void Properties(Builder& b) {
    // Takes record art 0, ahead of the six records 90..95 at art 1..6.
    b.Add(37, "Meadow Record", Icon::Record, 0, 0x38B764)
        .Stack(1)
        .Prop(50, material::kEarth)
        .Price(500, 100);
}

// The order of the family calls matters only where two of them Add the same id, as the later Add
// replaces the record.
std::vector<Item> BuildCatalogue() {
    Builder b;
    Blocks(b);
    Tools(b);
    Food(b);
    Materials(b);
    Properties(b);
    std::vector<Item> items = b.Take();
    // Item 0 is "nothing" in every slot; its hardness and material serve the tiles that
    // have no property item of their own (floors, fences, furniture).
    items[0].column[kHardness] = 150;
    items[0].column[kMaterial] = material::kStone;
    return items;
}

}  // namespace

// Built on the first call and returned by reference from then on; the language runs this static
// initialisation once, even across threads.
const std::vector<Item>& Catalogue() {
    static const std::vector<Item> items = BuildCatalogue();
    return items;
}

namespace {

// Grid shapes: '.' empty, letters name ingredients given in order.
Recipe Shape(int size, const std::string& pattern,
             const std::vector<std::pair<int, int>>& ingredients, int result, int count) {
    Recipe r;
    r.ids.assign(size * size, 0);
    r.counts.assign(size * size, 0);
    // Cells fill row by row from the pattern; cells it does not reach stay 0 and characters past
    // size * size are ignored. For Shape(2, "a.b.", {{23, 1}, {88, 1}}, 18, 4), cell 0 (top left)
    // gets coal 23 and cell 2 (bottom left) stick 88.
    for (int cell = 0; cell < size * size && cell < static_cast<int>(pattern.size()); ++cell) {
        char c = pattern[cell];
        if (c == '.') continue;
        // The letter's offset from 'a' picks the ingredient and n is the count that cell asks for;
        // .at throws std::out_of_range for a letter past the list or a character before 'a' other
        // than '.'.
        auto [id, n] = ingredients.at(c - 'a');
        r.ids[cell] = id;
        r.counts[cell] = n;
    }
    r.result = result;
    r.resultCount = count;
    return r;
}

// The eleven two-by-two recipes, in the order the index keys follow.
std::vector<Recipe> BuildHand() {
    return {
        Shape(2, "a...", {{10, 1}}, 5, 4),              // log -> plank floor
        Shape(2, "a.a.", {{10, 1}}, 88, 4),             // logs -> sticks
        Shape(2, "a.b.", {{23, 1}, {88, 1}}, 18, 4),    // coal over a stick -> torches
        Shape(2, "aaaa", {{10, 1}}, 15, 1),             // four logs -> workbench
        Shape(2, "aaaa", {{3, 1}}, 6, 4),               // stone -> cobblestone
        Shape(2, "aa..", {{10, 1}}, 11, 2),             // logs -> wood wall
        Shape(2, "a...", {{219, 3}}, 201, 1),           // wheat -> bread
        Shape(2, "ab..", {{83, 2}, {201, 1}}, 217, 1),  // berries on bread
        Shape(2, "a...", {{2, 2}}, 24, 1),              // sand -> gravel
        Shape(2, ".a.a", {{10, 1}}, 138, 3),            // fence
        Shape(2, "a...", {{87, 4}}, 74, 1),             // feathers -> cloth
    };
}

// A crafted tool or armour piece comes whole: its count is its durability, the item's
// stack limit.
Recipe MakesWhole(Recipe recipe) {
    // Reads the catalogue, building it first if needed; e.g. the Iron Pickaxe, item 62, has stack
    // 260, so its recipe's count becomes 260.
    recipe.resultCount = Catalogue()[static_cast<std::size_t>(recipe.result)].column[kStack];
    return recipe;
}

// Order: 25 tool recipes, five per tier, then 34 basics, then 20 armour recipes, 79 in all; the
// index keys follow this order.
std::vector<Recipe> BuildWorkbench() {
    std::vector<Recipe> r;
    // Per tier: wood log 10, stone 3, iron ingot 66, gold ingot 67, crystal shard 34.
    const int tierMaterial[5] = {10, 3, 66, 67, 34};
    // Tools: pickaxe, axe, shovel, sword, hoe; the handle is a stick.
    for (int t = 0; t < 5; ++t) {
        int m = tierMaterial[t];
        // Patterns read row by row in the 3 x 3 grid: three heads across the top over a stick in
        // the middle of each row below.
        r.push_back(MakesWhole(Shape(3, "aaa.b..b.", {{m, 1}, {88, 1}}, 60 + t, 1)));
        r.push_back(MakesWhole(Shape(3, "aa.ab..b.", {{m, 1}, {88, 1}}, 45 + t, 1)));
        r.push_back(MakesWhole(Shape(3, ".a..b..b.", {{m, 1}, {88, 1}}, 50 + t, 1)));
        // The hoe recipe after it skips MakesWhole: its count 8 + 16 * t grows from 8 for wood to
        // 72 for crystal.
        r.push_back(MakesWhole(Shape(3, ".a..a..b.", {{m, 1}, {88, 1}}, 40 + t, 1)));
        // A hoe is used up one per tilled cell: the stack is its uses.
        r.push_back(Shape(3, "aa..b..b.", {{m, 1}, {88, 1}}, 55 + t, 8 + 16 * t));
    }
    const std::vector<Recipe> basics = {
        Shape(3, "aaaa.aaaa", {{3, 1}}, 16, 1),                      // furnace
        Shape(3, "aaaa.aaaa", {{10, 1}}, 19, 1),                     // chest
        Shape(3, "aaabbb...", {{74, 1}, {10, 1}}, 39, 1),            // bed
        Shape(3, "aa.aa....", {{3, 1}}, 9, 4),                       // stone wall
        Shape(3, "aa.aa....", {{9, 1}}, 7, 4),                       // stone bricks
        Shape(3, "aa.aa....", {{68, 1}}, 13, 2),                     // glass window
        Shape(3, "aaa.a..a.", {{10, 1}}, 120, 1),                    // table
        Shape(3, "a..aaaa.a", {{10, 1}}, 121, 1),                    // chair
        Shape(3, "...a.a.a.", {{66, 1}}, 35, 1),                     // bucket
        Shape(3, "a..aba...", {{66, 1}, {35, 1}}, 36, 1),            // watering can
        Shape(3, ".a.a.....", {{66, 1}}, 104, 1),                    // shears
        Shape(3, "..a.ab.a.", {{10, 1}, {73, 1}}, 129, 1),           // fishing rod
        Shape(3, "aaa...aaa", {{20, 1}}, 73, 4),                     // rope from hay
        Shape(3, "aaaaaaaaa", {{66, 1}}, 29, 1),                     // iron block
        Shape(3, "aaaabaaaa", {{66, 1}, {18, 1}}, 142, 1),           // lantern
        Shape(3, ".a.aba.a.", {{67, 1}, {66, 1}}, 112, 1),           // home compass
        Shape(3, ".a.aba.a.", {{34, 1}, {67, 1}}, 113, 1),           // door compass
        Shape(3, "aaaa.aaaa", {{66, 1}}, 615, 1),                    // iron chest
        Shape(3, "aaabbbccc", {{10, 1}, {74, 1}, {10, 1}}, 126, 1),  // wardrobe
        Shape(3, "aaa...aaa", {{10, 1}}, 122, 1),                    // bookshelf
        Shape(3, "aaaabaaaa", {{10, 1}, {27, 1}}, 25, 1),            // selling box from a music box
        Shape(3, "aaa.b.aaa", {{10, 1}, {66, 1}}, 27, 1),            // music box
        Shape(3, "aaabcbaaa", {{10, 1}, {66, 1}, {67, 1}}, 26, 1),   // shop stall
        Shape(3, "a.aa.aaaa", {{10, 1}}, 100, 1),                    // creature pen
        Shape(3, ".a..b..c.", {{13, 1}, {10, 1}, {3, 1}}, 136, 1),   // display stand
        Shape(3, "aaaabaaaa", {{3, 1}, {141, 1}}, 125, 1),           // recipe stand
        Shape(3, "aaa.b....", {{201, 1}, {232, 1}}, 203, 1),         // cake
        Shape(3, ".a..b....", {{83, 2}, {201, 1}}, 204, 1),          // berry pie
        Shape(3, "abc......", {{230, 1}, {81, 1}, {80, 1}}, 211, 1),    // stew
        Shape(3, ".a..b....", {{82, 1}, {244, 1}}, 214, 1),             // pumpkin soup
        Shape(3, "abc......", {{256, 1}, {250, 1}, {253, 1}}, 225, 1),  // salad
        Shape(3, "a.a.a.a.a", {{66, 1}}, 592, 2),                       // conveyor right
        Shape(3, "aaaaaaaaa", {{690, 1}}, 74, 4),                       // cloth from wool
        Shape(3, "a.a.b.a.a", {{66, 1}, {67, 1}}, 514, 1),              // anvil
    };
    // The basics come after all tool recipes and before the armour.
    r.insert(r.end(), basics.begin(), basics.end());
    // Armour: helmet, coat, greaves, boots of each tier.
    for (int t = 0; t < 5; ++t) {
        // Wooden armour is made of leather 238 instead of logs; the other tiers use the tool
        // material.
        int m = tierMaterial[t] == 10 ? 238 : tierMaterial[t];
        // E.g. tier 2 makes helmet 352 from iron ingots, with count 130 from its stack column.
        r.push_back(MakesWhole(Shape(3, "aaaa.a...", {{m, 1}}, 350 + t, 1)));
        r.push_back(MakesWhole(Shape(3, "a.aaaaaaa", {{m, 1}}, 360 + t, 1)));
        r.push_back(MakesWhole(Shape(3, "aaaa.aa.a", {{m, 1}}, 370 + t, 1)));
        r.push_back(MakesWhole(Shape(3, "...a.aa.a", {{m, 1}}, 380 + t, 1)));
    }
    return r;
}

// The recipe index shows every recipe as a 3 x 3 preview; the first entries are the
// ones a new game knows (recipe level 49), the rest unlock day by day.
struct IndexEntry {
    // key numbers the entry; ids and counts are nine cells each, row by row.
    int key;
    std::vector<int> ids, counts;
    int result, resultCount;
};

// Keys run from 100 in order: the 11 hand recipes take 100..110 and the 79 workbench recipes
// 111..189.
std::vector<IndexEntry> BuildIndex() {
    std::vector<IndexEntry> index;
    int key = 100;
    for (const Recipe& h : HandRecipes()) {
        IndexEntry e{key++, std::vector<int>(9, 0), std::vector<int>(9, 0), h.result,
                     h.resultCount};
        // A 2 x 2 cell c goes to row c / 2, column c % 2 of the 3 x 3 preview, index (c / 2) * 3 +
        // c % 2, so cells 0, 1, 2, 3 land on 0, 1, 3, 4, the top-left corner.
        for (int cell = 0; cell < 4; ++cell) {
            e.ids[(cell / 2) * 3 + cell % 2] = h.ids[cell];
            e.counts[(cell / 2) * 3 + cell % 2] = h.counts[cell];
        }
        index.push_back(e);
    }
    // Workbench recipes are already nine cells and are copied as they are.
    for (const Recipe& w : WorkbenchRecipes())
        index.push_back(IndexEntry{key++, w.ids, w.counts, w.result, w.resultCount});
    return index;
}

// cells must match the length of each recipe's ids and counts; each line holds the ids, then the
// counts, then result and count, 2 * cells + 2 numbers: 10 for hand recipes, 20 for workbench
// ones.
void WriteRecipes(Output* out, const std::string& path, const std::vector<Recipe>& recipes,
                  int cells) {
    Table t;
    // The header gives the recipe count and the cells per recipe.
    t.Ints({static_cast<int>(recipes.size()), cells});
    for (const Recipe& r : recipes) {
        std::vector<int> line = r.ids;
        line.insert(line.end(), r.counts.begin(), r.counts.end());
        line.push_back(r.result);
        line.push_back(r.resultCount);
        t.Ints(line);
    }
    out->WriteTable(path, t);
}

}  // namespace

// Built once on the first call, like the catalogue.
const std::vector<Recipe>& HandRecipes() {
    static const std::vector<Recipe> recipes = BuildHand();
    return recipes;
}

const std::vector<Recipe>& WorkbenchRecipes() {
    static const std::vector<Recipe> recipes = BuildWorkbench();
    return recipes;
}

// The names table is written in the item table's order, so its line n names item n.
void WriteItemTables(Output* out) {
    const std::vector<Item>& items = Catalogue();
    Table table, names;
    // The header is the item count, rules::kItemCount (999), then one line of columns per item.
    table.Ints({static_cast<int>(items.size())});
    for (const Item& item : items) {
        table.Ints(std::vector<int>(item.column.begin(), item.column.end()));
        names.Text(item.name);
    }
    out->WriteTable(kItemTablePath, table);
    out->WriteTable(kItemNamesPath, names);
    // Hand recipes are written as 4 cells and workbench ones as 9.
    WriteRecipes(out, kHandRecipesPath, HandRecipes(), 4);
    WriteRecipes(out, kBenchRecipesPath, WorkbenchRecipes(), 9);
    Table index;
    std::vector<IndexEntry> entries = BuildIndex();
    index.Ints({static_cast<int>(entries.size())});
    for (const IndexEntry& e : entries) {
        // Each index line is key, nine ids, nine counts, result and count: 21 numbers.
        std::vector<int> line{e.key};
        line.insert(line.end(), e.ids.begin(), e.ids.end());
        line.insert(line.end(), e.counts.begin(), e.counts.end());
        line.push_back(e.result);
        line.push_back(e.resultCount);
        index.Ints(line);
    }
    out->WriteTable(kRecipeIndexPath, index);
}
