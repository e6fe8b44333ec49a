// The play scene's data: the play and window asset lists, the item table and names,
// recipes and their index, creatures, the sky and the map templates.
#include <png.h>

#include <algorithm>
#include <set>

#include "tools/datacheck/checks.h"
#include "tools/datagen/game_rules.h"

namespace {

// A decoded picture, for the tests of what its cells show.
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    // A cell is blank when every pixel is either fully transparent or RGB 0, 255, 255. The
    // rectangle is clipped to the picture, so a cell wholly outside it counts as blank.
    bool CellBlank(int x0, int y0, int w, int h) const {
        for (int y = y0; y < y0 + h && y < height; ++y)
            for (int x = x0; x < x0 + w && x < width; ++x) {
                const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
                bool key = p[0] == 0 && p[1] == 255 && p[2] == 255;
                if (p[3] != 0 && !key) return false;
            }
        return true;
    }
};

// Decodes with libpng's simplified API into 8-bit RGBA at four bytes per pixel, with a row stride
// of 0 so rows are packed. Returns false when either the header or the data fails to decode.
bool Decode(const std::string& bytes, Pixels* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    image.format = PNG_FORMAT_RGBA;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->rgba.resize(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// One sprite of a list, with its pixels when they decoded.
struct LoadedSprite {
    SpriteInfo info;
    Pixels pixels;
    bool ok = false;
    // This is the number of cells per row of the sheet; it is 1 when the cell width is 0.
    int across() const { return info.cellWidth ? info.imageWidth / info.cellWidth : 1; }
    // Cells run left to right, then top to bottom. With 4 cells across and 16-pixel cells, cell 6
    // starts at (32, 16).
    bool CellBlank(int cell) const {
        int a = std::max(across(), 1);
        return pixels.CellBlank((cell % a) * info.cellWidth, (cell / a) * info.cellHeight,
                                info.cellWidth, info.cellHeight);
    }
};

// Walks the play asset table, follows the files it names, and keeps the loaded sheets, the item
// table's results and the tile ids the maps use for later checks. CheckDrawn runs last because it
// reads what every earlier step collected.
class PlayChecker {
public:
    explicit PlayChecker(Checker* c) : c_(c) {}
    void Run();

private:
    bool LoadSprite(TableCursor* t, LoadedSprite* s);
    void CheckAnimations(TableCursor* t, const char* what, int least, bool (*mustFinish)(int),
                         SpriteInfo* first);
    void CheckItemTable(const std::string& path, const TableCursor& from);
    void CheckItemNames(const std::string& path, const TableCursor& from);
    void CheckCreatures(TableCursor* play);
    void CheckWindowAssets();
    void CheckRecipes(const std::string& path, int cells, const TableCursor& from);
    void CheckRecipeIndex(const std::string& path, const TableCursor& from);
    void CheckMaps();
    void CheckDrawn();
    Report* R() { return c_->Errors(); }

    Checker* c_;
    // These are the first four sprite groups of the play table, kept with their decoded pixels.
    LoadedSprite terrain_, objects_, tops_, items_;
    // This is the count from the item table's first line. It stays 0 when that table did not open,
    // and CheckItemNames then reads no names.
    int itemCount_ = 0;
    std::vector<int> stackLimits_;  // by item id, as far as the item table was read
    std::vector<std::string> itemNames_;
    // CheckMaps gathers the tile ids used on the maps, and CheckDrawn reads them.
    std::set<int> mapTerrain_, mapObjects_;
};

// Reads the sprite group, then reads the picture again and decodes it fully. ok records whether
// the decode worked. A failed decode stops the caller's walk, just as an unreadable group does.
bool PlayChecker::LoadSprite(TableCursor* t, LoadedSprite* s) {
    if (!c_->Sprite(t, &s->info)) return false;
    std::optional<std::string> bytes = c_->Source().Read(s->info.path);
    s->ok = bytes && Decode(*bytes, &s->pixels);
    if (!s->ok) t->Error("picture does not decode: " + s->info.path);
    return s->ok;
}

// AnyKind and AllKinds are predicates for CheckAnimations, requiring type 4 of no animation or of
// every one.
bool AnyKind(int) {
    return false;
}
bool AllKinds(int) {
    return true;
}

// Reads a count, then that many animations. Animation 0 carries its own sprite group, and every
// later one shares it, so first is filled from animation 0 and passed on. mustFinish(k) selects
// the animations that must be of type 4.
void PlayChecker::CheckAnimations(TableCursor* t, const char* what, int least,
                                  bool (*mustFinish)(int), SpriteInfo* first) {
    const TableLine* count = t->Next('i', std::string(what) + " count");
    if (!count) return;
    int n = count->values[0];
    if (n < least)
        t->ErrorAt(count,
                   std::string(what) + ": at least " + std::to_string(least) + " animations");
    for (int k = 0; k < n && !t->AtEnd(); ++k) {
        int type = 0;
        SpriteInfo info;
        // For k > 0, first already holds animation 0's sprite, so no sprite lines are read.
        if (!c_->Animation(t, k == 0 ? nullptr : first, &info, &type)) return;
        if (k == 0) *first = info;
        if (mustFinish(k) && type != 4)
            t->Error(std::string(what) + " " + std::to_string(k) +
                     " must be of the finishing type 4 (the game waits for its end)");
    }
}

// Reads the play table in order: nine sprite groups, the item table and item name paths, two
// creature paths, player animations, effect animations and sky records. The window table, the maps
// and the drawn-tile checks follow; they use other directory lines.
void PlayChecker::Run() {
    const std::string& path = c_->address[11];
    std::vector<TableLine> lines;
    if (path.empty() || !c_->OpenTable(path, "Data/address.txt", 12, &lines)) return;
    TableCursor t(path, lines, R());
    LoadedSprite cursor, hearts, compass, crown, witch;
    // The array follows the table's order. The first four sprites are members because later checks
    // use them.
    LoadedSprite* sprites[9] = {&terrain_, &objects_, &tops_, &items_, &cursor,
                                &hearts,   &compass,  &crown, &witch};
    for (LoadedSprite* s : sprites)
        if (!LoadSprite(&t, s)) return;
    // Minimum cell counts, matched by index to sprites and names.
    const int least[9] = {130, 820, 35, rules::kItemCount, 26, 6, 9, 118, 118};
    const char* names[9] = {"terrain", "object",  "tall-object top", "item icon", "cursor",
                            "heart",   "compass", "costume",         "costume"};
    for (int k = 0; k < 9; ++k)
        if (sprites[k]->info.cells < least[k])
            t.Error(std::string(names[k]) + " sheet needs at least " + std::to_string(least[k]) +
                    " cells");
    // Object 0 is tested here, and CheckDrawn skips id 0.
    if (objects_.ok && !objects_.CellBlank(0))
        t.Error("cell 0 of the object sheet must be transparent");
    // Both paths are taken before either file is checked, so the cursor position does not depend
    // on those files.
    const TableLine* items = t.Next('s', "item table path");
    const TableLine* names2 = t.Next('s', "item names path");
    if (items) CheckItemTable(items->text, t);
    if (names2) CheckItemNames(names2->text, t);
    CheckCreatures(&t);
    SpriteInfo player, effects;
    CheckAnimations(&t, "player animation", rules::kPlayerKinds, rules::PlayerKindMustFinish,
                    &player);
    // CheckAnimations fills player from player animation 0's sprite. If that failed, player stays
    // all zero and this test passes.
    if (crown.info.cells < player.cells || witch.info.cells < player.cells)
        t.Error("the costume sheets need the player sheet's cells");
    CheckAnimations(&t, "effect", rules::kEffectCount, AllKinds, &effects);
    // Each sky record is four values in 0..255, and a missing record ends the loop.
    for (int k = 0; k < rules::kSkyRows; ++k) {
        const TableLine* sky = t.Next('i', "sky record " + std::to_string(k));
        if (!sky) break;
        if (sky->values.size() != 4)
            t.ErrorAt(sky, "a sky record holds red, green, blue and darkness");
        for (int v : sky->values)
            if (v < 0 || v > 255) t.ErrorAt(sky, "sky values lie in 0..255");
    }
    CheckWindowAssets();
    CheckMaps();
    CheckDrawn();
}

// Reads the item count, then one row per id. The columns used are: 0 stack limit (durability for
// tools), 4 and 5 prices, 6..12 chances for shop bands and loot, 13 smelt result, 14 smelt time
// and 15 burn time. stackLimits_ grows with each row read, and a short row leaves its limit at 0.
void PlayChecker::CheckItemTable(const std::string& path, const TableCursor& from) {
    std::vector<TableLine> lines;
    if (!c_->OpenTable(path, from.Path(), from.LineNumber(), &lines)) return;
    TableCursor t(path, lines, R());
    const TableLine* count = t.Next('i', "item count");
    if (!count) return;
    itemCount_ = count->values[0];
    if (itemCount_ != rules::kItemCount)
        t.ErrorAt(count, "the item table holds " + std::to_string(rules::kItemCount) + " items");
    // There is one flag per chance column 6..12. A flag is set when any item other than 0 has a
    // positive chance there.
    std::vector<int> anyChance(7, 0);
    for (int id = 0; id < itemCount_; ++id) {
        const TableLine* row = t.Next('i', "item " + std::to_string(id));
        if (!row) return;
        const std::vector<int>& v = row->values;
        stackLimits_.resize(static_cast<std::size_t>(id) + 1);
        // A short row is reported and skipped, since the tests below index up to column 15.
        if (v.size() < rules::kItemColumns) {
            t.ErrorAt(row, "item " + std::to_string(id) + " has " + std::to_string(v.size()) +
                               " of 16 columns");
            continue;
        }
        stackLimits_[static_cast<std::size_t>(id)] = v[0];
        for (int k = 6; k <= 12; ++k) {
            if (v[k] < 0 || v[k] > 100)
                t.ErrorAt(row, "chance column " + std::to_string(k) + " outside 0..100");
            if (id == 0 && v[k] != 0) t.ErrorAt(row, "item 0 (nothing) has a shop or loot chance");
            if (v[k] > 0 && id > 0) anyChance[k - 6] = 1;
        }
        if (v[0] < 0) t.ErrorAt(row, "negative stack limit");
        if (v[0] > rules::kSavedCountLimit)
            t.ErrorAt(row, "stack limit above " + std::to_string(rules::kSavedCountLimit) +
                               " (a save keeps three digits of a count)");
        if (v[14] > rules::kSavedTimeLimit || v[15] > rules::kSavedTimeLimit)
            t.ErrorAt(row, "smelt or burn time above " + std::to_string(rules::kSavedTimeLimit) +
                               " (a save keeps four digits of a furnace's time)");
        // A positive chance in any of columns 6..12 means the item can be handed out, so it needs
        // a stack limit of at least 1.
        if (id > 0 && v[6] + v[7] + v[8] + v[9] + v[10] + v[11] + v[12] > 0 && v[0] < 1)
            t.ErrorAt(row, "an item that shops or chests hand out needs a stack limit");
        if (rules::IsTool(id) && v[0] < 1)
            t.ErrorAt(row, "a tool needs its durability in the stack column");
        if (v[13] < 0 || v[13] >= itemCount_) t.ErrorAt(row, "smelt result outside the item ids");
        if (v[13] > 0 && v[14] <= 0) t.ErrorAt(row, "a smeltable item needs a smelt time");
        if (v[4] < 0 || v[5] < 0 || v[14] < 0 || v[15] < 0)
            t.ErrorAt(row, "negative price or time");
    }
    const char* columns[7] = {"shop band 1", "shop band 2", "shop band 3", "shop band 4",
                              "shop band 5", "loot A",      "loot B"};
    // Each chance column needs at least one item with a chance.
    for (int k = 0; k < 7; ++k)
        if (!anyChance[k])
            t.Error(std::string(columns[k]) + ": no item has a chance (the draw would never end)");
}

// Reads one name line per item id, stopping at the first missing one, so itemNames_ may hold fewer
// names than there are items. Names must fit the byte limit and use only bytes 32..126; a signed
// char above 127 is negative and fails the first test.
void PlayChecker::CheckItemNames(const std::string& path, const TableCursor& from) {
    std::vector<TableLine> lines;
    if (!c_->OpenTable(path, from.Path(), from.LineNumber(), &lines)) return;
    TableCursor t(path, lines, R());
    for (int id = 0; id < itemCount_; ++id) {
        const TableLine* name = t.Next('s', "name of item " + std::to_string(id));
        if (!name) return;
        if (static_cast<int>(name->text.size()) > rules::kItemNameBytes)
            t.ErrorAt(name, "item name longer than 29 bytes");
        for (char ch : name->text)
            if (ch < 32 || ch > 126) {
                t.ErrorAt(name, "item names are plain ASCII");
                break;
            }
        itemNames_.push_back(name->text);
    }
}

// Both creature paths are taken from the play table before either file is opened. The animation
// list needs at least kCreatureStates animations sharing one sprite. In the type table, each row
// holds 10 values, and values 1, 4, 5, 8 and 9 must be positive in every type except 10. A missing
// file is reported at its path's line in the play table.
void PlayChecker::CheckCreatures(TableCursor* play) {
    const TableLine* anims = play->Next('s', "creature animation list path");
    const TableLine* types = play->Next('s', "creature type table path");
    if (anims) {
        std::vector<TableLine> lines;
        if (c_->OpenTable(anims->text, play->Path(), anims->number, &lines)) {
            TableCursor t(anims->text, lines, R());
            SpriteInfo first;
            CheckAnimations(&t, "creature animation", rules::kCreatureStates, AnyKind, &first);
        }
    }
    if (types) {
        std::vector<TableLine> lines;
        if (c_->OpenTable(types->text, play->Path(), types->number, &lines)) {
            TableCursor t(types->text, lines, R());
            const TableLine* count = t.Next('i', "creature type count");
            if (!count) return;
            if (count->values[0] < rules::kCreatureTypes)
                t.ErrorAt(count, "the game spawns 14 creature types");
            for (int k = 0; k < count->values[0]; ++k) {
                const TableLine* row = t.Next('i', "creature type " + std::to_string(k));
                if (!row) return;
                if (row->values.size() != 10) {
                    t.ErrorAt(row, "a creature type holds 10 values");
                    continue;
                }
                if (k != 10 && (row->values[1] < 1 || row->values[4] < 1 || row->values[5] < 1 ||
                                row->values[8] < 1 || row->values[9] < 1))
                    t.ErrorAt(row, "creature type " + std::to_string(k) +
                                       " needs hit points and box sizes");
            }
        }
    }
}

// Reads the window table in order: 21 sprite groups, three recipe file paths, an item icon sprite
// of at least kItemCount cells, and one sound entry. All three recipe checks use itemCount_ and
// stackLimits_, so Run calls this after CheckItemTable.
void PlayChecker::CheckWindowAssets() {
    const std::string& path = c_->address[7];
    std::vector<TableLine> lines;
    if (path.empty() || !c_->OpenTable(path, "Data/address.txt", 8, &lines)) return;
    TableCursor t(path, lines, R());
    SpriteInfo info;
    for (int k = 0; k < 21; ++k)
        if (!c_->Sprite(&t, &info)) return;
    const TableLine* hand = t.Next('s', "hand recipe path");
    const TableLine* bench = t.Next('s', "workbench recipe path");
    const TableLine* index = t.Next('s', "recipe index path");
    // Hand recipes use a 4-cell grid and workbench recipes a 9-cell grid.
    if (hand) CheckRecipes(hand->text, 4, t);
    if (bench) CheckRecipes(bench->text, 9, t);
    if (index) CheckRecipeIndex(index->text, t);
    if (c_->Sprite(&t, &info) && info.cells < rules::kItemCount)
        t.Error("window item icons need 999 cells");
    int type = 0;
    c_->SoundEntry(&t, &type);
}

// The head line {recipe count, cell count} must name this grid's size. Each recipe lists cells
// ingredient ids, then cells counts, then the result id and its count. With 4 cells that is 10
// values, such as {5,0,0,0, 2,0,0,0, 17,1}.
void PlayChecker::CheckRecipes(const std::string& path, int cells, const TableCursor& from) {
    std::vector<TableLine> lines;
    if (!c_->OpenTable(path, from.Path(), from.LineNumber(), &lines)) return;
    TableCursor t(path, lines, R());
    const TableLine* head = t.Next('i', "{recipe count, cell count}");
    if (!head) return;
    if (head->values.size() != 2 || head->values[1] != cells) {
        t.ErrorAt(head, "the cell count of this grid is " + std::to_string(cells));
        return;
    }
    // This holds the ingredient id patterns seen so far. Counts are not part of the key, so two
    // recipes with the same ids in the same cells clash even when their counts differ.
    std::set<std::vector<int>> seen;
    for (int k = 0; k < head->values[0]; ++k) {
        const TableLine* r = t.Next('i', "recipe " + std::to_string(k));
        if (!r) return;
        const std::vector<int>& v = r->values;
        if (static_cast<int>(v.size()) != 2 * cells + 2) {
            t.ErrorAt(r, "a recipe holds " + std::to_string(2 * cells + 2) + " values");
            continue;
        }
        bool any = false;
        for (int cell = 0; cell < cells; ++cell) {
            int id = v[cell], n = v[cells + cell];
            if (id < 0 || id >= itemCount_) t.ErrorAt(r, "ingredient id outside the items");
            if ((id == 0) != (n == 0))
                t.ErrorAt(r, "an empty cell has count 0, a filled one a count");
            any = any || id != 0;
        }
        if (!any) t.ErrorAt(r, "a recipe without ingredients");
        const int result = v[2 * cells], count = v[2 * cells + 1];
        if (result <= 0 || result >= itemCount_ || count < 1)
            t.ErrorAt(r, "the result needs an item id and a count");
        // A tool or armour result must be made with a count of at least its stack limit. It is
        // tested only when the item table row for the result was read.
        if ((rules::IsTool(result) || rules::IsArmour(result)) &&
            static_cast<std::size_t>(result) < stackLimits_.size() &&
            count < stackLimits_[static_cast<std::size_t>(result)])
            t.ErrorAt(r, "tool or armour " + std::to_string(result) + " made with " +
                             std::to_string(count) + " of its durability " +
                             std::to_string(stackLimits_[static_cast<std::size_t>(result)]) +
                             " (its count is its durability: a piece comes whole)");
        std::vector<int> pattern(v.begin(), v.begin() + cells);
        if (!seen.insert(pattern).second)
            t.ErrorAt(r, "the same ingredients as an earlier recipe (never reached)");
    }
}

// Each index entry holds 21 values. Value 0 is a key that must be nonzero and unique, and value 19
// is the result id.
void PlayChecker::CheckRecipeIndex(const std::string& path, const TableCursor& from) {
    std::vector<TableLine> lines;
    if (!c_->OpenTable(path, from.Path(), from.LineNumber(), &lines)) return;
    TableCursor t(path, lines, R());
    const TableLine* count = t.Next('i', "entry count");
    if (!count) return;
    std::set<int> keys;
    for (int k = 0; k < count->values[0]; ++k) {
        const TableLine* e = t.Next('i', "recipe index entry " + std::to_string(k));
        if (!e) return;
        if (e->values.size() != 21) {
            t.ErrorAt(e, "an index entry holds 21 values");
            continue;
        }
        int key = e->values[0];
        if (key == 0) t.ErrorAt(e, "recipe key 0 (the window reads 0 as no entry)");
        if (!keys.insert(key).second)
            t.ErrorAt(e, "recipe key " + std::to_string(key) + " used twice");
        if (e->values[19] <= 0 || e->values[19] >= itemCount_)
            t.ErrorAt(e, "result outside the items");
    }
}

// Maps 1..11 are sub-maps on the directory lines given by rules::SubMapLine, and map 12 is the
// start map on index 28. Each file holds a terrain pattern line and an object pattern line of N*N
// values, each line up to 4*N*N+3 characters.
void PlayChecker::CheckMaps() {
    constexpr int N = rules::kMapSize;
    for (int n = 1; n <= 12; ++n) {
        bool start = n == 12;
        int line = start ? 28 : rules::SubMapLine(n);
        const std::string& path = c_->address[line];
        std::vector<TableLine> lines;
        // Map lines are read with a buffer of 4 x 100 x 100 + 4 bytes.
        if (path.empty() ||
            !c_->OpenTable(path, "Data/address.txt", line + 1, &lines, 4 * N * N + 3))
            continue;
        TableCursor t(path, lines, R());
        const TableLine* terrain = t.Next('i', "terrain pattern");
        const TableLine* objects = t.Next('i', "object pattern");
        if (!terrain || !objects) continue;
        if (terrain->values.size() != N * N || objects->values.size() != N * N) {
            t.Error("a map pattern holds 100 x 100 values per line");
            continue;
        }
        int arrival = -1, chests = 0, stands = 0;
        // The scan stops at the first bad id in a map, so later cells of that map add no ids to
        // the sets.
        for (int k = 0; k < N * N; ++k) {
            int tid = terrain->values[k], oid = objects->values[k];
            if (tid < 0 || tid >= terrain_.info.cells) {
                t.ErrorAt(terrain, "terrain id " + std::to_string(tid) + " at cell " +
                                       std::to_string(k) + " outside the terrain sheet");
                break;
            }
            // Object ids must lie below kTileIdLimit and inside the object sheet. 700 and 701 are
            // the exceptions and are accepted without a cell.
            if (oid < 0 || oid >= rules::kTileIdLimit ||
                (oid >= objects_.info.cells && oid != 700 && oid != 701)) {
                t.ErrorAt(objects, "object id " + std::to_string(oid) + " at cell " +
                                       std::to_string(k) + " outside the object sheet");
                break;
            }
            mapTerrain_.insert(tid);
            // Template stand and chest ids are recorded as 156 and 504 for the drawn check.
            mapObjects_.insert(oid == rules::kTemplateStand   ? 156
                               : oid == rules::kTemplateChest ? 504
                                                              : oid);
            // If several return doors appear, the last one in scan order is kept.
            if (oid == rules::kReturnDoor) arrival = k;
            chests += oid == rules::kTemplateChest;
            stands += oid == rules::kTemplateStand;
        }
        // The start map gets only the StartStructureRefuses test, with at most one message, and
        // none of the door, chest or stand tests.
        if (start) {
            for (int k = 0; k < N * N; ++k) {
                if (!rules::StartStructureRefuses(objects->values[k])) continue;
                t.ErrorAt(objects, "object " + std::to_string(objects->values[k]) + " at cell " +
                                       std::to_string(k) +
                                       " of the start structure: the new world gives it no "
                                       "container slot, door record or sub-map");
                break;
            }
            continue;
        }
        if (arrival < 0) {
            t.ErrorAt(objects, "no return door (object 502)");
        } else {
            // The cell below the door is one row on. With 100 cells per row, a door at cell 4950
            // needs cell 5050 to have terrain other than 0 and a passable object. A door in the
            // bottom row fails outright.
            int below = arrival + N;
            if (below >= N * N || terrain->values[below] == 0 ||
                !rules::IsPassableObject(objects->values[below]))
                t.ErrorAt(objects, "the return door at cell " + std::to_string(arrival) +
                                       " has no free floor below it");
        }
        // Map 11 also needs the cells at rows 50 and 51, column 50, to be free floor.
        if (n == 11) {
            for (int cell : {50 * N + 50, 51 * N + 50})
                if (terrain->values[cell] == 0 || !rules::IsPassableObject(objects->values[cell]))
                    t.ErrorAt(
                        objects,
                        "the last map's arrival (row 50 and 51, column 50) must be free floor");
        }
        if (chests > rules::kMapChestLimit)
            t.ErrorAt(objects, std::to_string(chests) +
                                   " chests: only the first four are freed when the player leaves");
        if (stands > 1) t.ErrorAt(objects, "more than one display stand: only one is remembered");
    }
}

void PlayChecker::CheckDrawn() {
    // Every tile id the maps or the game's code use, every tall object's top and every
    // named item has a picture that is not blank.
    for (int id : rules::CodeTerrain())
        mapTerrain_.insert(id);
    for (int id : rules::CodeObjects())
        mapObjects_.insert(id);
    // An id beyond a sheet's cells counts as blank. Each test runs only when its sheet decoded.
    for (int id : mapTerrain_)
        if (terrain_.ok && (id >= terrain_.info.cells || terrain_.CellBlank(id)))
            R()->Error(terrain_.info.path, 0,
                       "terrain " + std::to_string(id) + " is used but blank");
    // Object 0 is never tested here, because Run tests it separately.
    for (int id : mapObjects_)
        if (objects_.ok && id > 0 && (id >= objects_.info.cells || objects_.CellBlank(id)))
            R()->Error(objects_.info.path, 0,
                       "object " + std::to_string(id) + " is used but blank");
    // Each entry pairs a tall object id with its cell in the tops sheet.
    for (auto [object, top] : rules::kTallTops)
        if (tops_.ok && (top >= tops_.info.cells || tops_.CellBlank(top)))
            R()->Error(tops_.info.path, 0,
                       "the top of tall object " + std::to_string(object) + " is blank");
    for (int id : rules::kLightObjects)
        if (objects_.ok && objects_.CellBlank(id))
            R()->Error(objects_.info.path, 0, "light object " + std::to_string(id) + " is blank");
    // Item 0 and names starting with "Unused" are skipped, as are ids beyond the icon sheet's
    // cells.
    for (std::size_t id = 1; id < itemNames_.size(); ++id)
        if (items_.ok && itemNames_[id].rfind("Unused", 0) != 0 &&
            static_cast<int>(id) < items_.info.cells && items_.CellBlank(static_cast<int>(id)))
            R()->Error(items_.info.path, 0,
                       "item " + std::to_string(id) + " (" + itemNames_[id] + ") has no icon");
}

}  // namespace

// This is the entry point from Checker::Run. The PlayChecker lives only for this call.
void CheckPlayData(Checker* checker) {
    PlayChecker(checker).Run();
}
