/*
 * Builds the play scene's tables from the art sheets and rule data: the play asset list, the
 * creature animation list and creature type table that the play list names by path, and the window
 * asset list. Grid turns a Sheet into a SpriteGrid, and AddAnimations writes a count line followed
 * by each animation, with sprite lines only after the first. The animation and type tables are
 * written to the same path constants that the play list records as text, so the two stay in step.
 */
#include "tools/datagen/play_assets.h"

#include "tools/datagen/art.h"
#include "tools/datagen/game_rules.h"
#include "tools/datagen/items.h"
#include "tools/datagen/layout.h"
#include "tools/datagen/sounds.h"

namespace {

// The four bounds are always zero, so only the first frame and the position vary: Grid(kCompass,
// 8, 600, 312) starts at frame 8 and is placed at (600, 312).
SpriteGrid Grid(const Sheet& s, int first = 0, int x = 0, int y = 0) {
    return SpriteGrid{s.across, s.down, s.cellWidth, s.cellHeight, first, x, 0, 0, y, 0, 0, s.path};
}

// Animations that share the first one's picture: only the first carries sprite lines.
void AddAnimations(Table* t, const Sheet& sheet, const std::vector<Animation>& list) {
    // The count line comes first so the number of animation records that follow is known.
    t->Ints({static_cast<int>(list.size())});
    for (std::size_t k = 0; k < list.size(); ++k) {
        // The first frame of the animation becomes the grid's first frame, or 0 if the animation
        // has none; the grid is only passed on for k == 0.
        SpriteGrid grid = Grid(sheet, list[k].frames.empty() ? 0 : list[k].frames[0]);
        AddAnimation(t, list[k].type, list[k].interval, list[k].frames, k == 0 ? &grid : nullptr);
    }
}

}  // namespace

// Each row follows the header's field order. For example, row 0 has 8 damage and 100 hit points,
// its hit box starts at (4, 20) and is 40 x 28, and its body box starts at (10, 30) and is 28 x
// 16.
std::vector<std::array<int, 10>> CreatureTypes() {
    // Creatures are drawn from their position as the top-left of a 48 x 48 cell.
    return {
        {8, 100, 4, 20, 40, 28, 10, 30, 28, 16},   // 0 slime
        {6, 120, 8, 12, 32, 36, 12, 30, 24, 16},   // 1 mushroom
        {0, 40, 8, 16, 32, 32, 12, 32, 24, 14},    // 2 hen
        {0, 120, 2, 12, 44, 36, 6, 28, 36, 18},    // 3 cow
        {0, 80, 4, 14, 40, 34, 8, 28, 32, 18},     // 4 sheep
        {0, 80, 4, 16, 40, 32, 8, 28, 32, 18},     // 5 pig
        {0, 20, 12, 26, 24, 22, 14, 34, 20, 12},   // 6 chick
        {0, 60, 4, 14, 40, 34, 8, 28, 32, 18},     // 7 shorn sheep
        {12, 150, 10, 2, 28, 46, 14, 32, 20, 14},  // 8 skeleton
        {6, 50, 4, 10, 40, 26, 12, 18, 24, 14},    // 9 bat
        {0, 1, 0, 0, 0, 0, 0, 0, 0, 0},            // 10 never lives
        {15, 100, 8, 6, 32, 40, 12, 28, 24, 18},   // 11 shade
        {0, 9999, 12, 4, 24, 44, 14, 34, 20, 12},  // 12 villager
        {0, 9999, 12, 4, 24, 44, 14, 34, 20, 12},  // 13 villager
    };
}

// There are 20 rows of {red, green, blue, darkness}. Rows 3 to 6 are all zero, and darkness peaks
// at 215 in row 14.
std::vector<std::array<int, 4>> SkyRecords() {
    return {
        // Day: dawn glow, clear noon, golden evening.
        {60, 40, 90, 70},
        {90, 60, 60, 40},
        {80, 70, 40, 15},
        {0, 0, 0, 0},
        {0, 0, 0, 0},
        {0, 0, 0, 0},
        {0, 0, 0, 0},
        {90, 60, 20, 15},
        {140, 60, 30, 50},
        {90, 30, 60, 90},
        // Night: deepening blue, then the turn toward dawn.
        {30, 20, 80, 130},
        {10, 10, 60, 170},
        {5, 5, 50, 195},
        {0, 0, 40, 210},
        {0, 0, 40, 215},
        {0, 0, 40, 200},
        {5, 5, 50, 195},
        {10, 10, 60, 180},
        {30, 20, 80, 150},
        {50, 30, 90, 110},
    };
}

// The lines carry no names, so their order is their meaning: nine sprite blocks, four table paths,
// the player and effect animations, then the sky lines.
void WritePlayAssets(Output* out) {
    // The play asset list.
    Table play;
    AddSprite(&play, Grid(sheets::kTerrain));
    AddSprite(&play, Grid(sheets::kObjects));
    AddSprite(&play, Grid(sheets::kTops));
    AddSprite(&play, Grid(sheets::kItems));
    AddSprite(&play, Grid(sheets::kCursor));
    // The hearts sprite starts at frame 5. The compass starts at frame 8 and is placed at (600,
    // 312).
    AddSprite(&play, Grid(sheets::kHearts, 5));
    AddSprite(&play, Grid(sheets::kCompass, 8, 600, 312));
    AddSprite(&play, Grid(sheets::kCrown));
    AddSprite(&play, Grid(sheets::kWitch));
    play.Text(kItemTablePath);
    play.Text(kItemNamesPath);
    play.Text(kCreatureAnimationsPath);
    play.Text(kCreatureTypesPath);
    AddAnimations(&play, sheets::kPlayer, PlayerAnimations());
    AddAnimations(&play, sheets::kEffects, EffectAnimations());
    // Each sky record becomes one four-value 'i' line, and no count line precedes them.
    for (const auto& record : SkyRecords())
        play.Ints({record[0], record[1], record[2], record[3]});
    out->WriteTable(layout::kPlayAssets, play);

    Table anims;
    AddAnimations(&anims, sheets::kCreatures, CreatureAnimations());
    out->WriteTable(kCreatureAnimationsPath, anims);

    Table types;
    std::vector<std::array<int, 10>> rows = CreatureTypes();
    // A count line of 14 comes first, then one ten-value line per type.
    types.Ints({static_cast<int>(rows.size())});
    for (const auto& row : rows)
        types.Ints(std::vector<int>(row.begin(), row.end()));
    out->WriteTable(kCreatureTypesPath, types);

    // The window asset list: pictures 17-20, 11-16, 0-10, the recipe files, picture 21
    // and one sound entry.
    std::vector<std::string> pictures = WindowPicturePaths();
    Table window;
    // The order is fixed by the window list. pictures must hold at least 21 entries, because index
    // 20 is read without a bounds check.
    for (int k : {17, 18, 19, 20, 11, 12, 13, 14, 15, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})
        AddSingleImage(&window, pictures[k]);
    window.Text(kHandRecipesPath);
    window.Text(kBenchRecipesPath);
    window.Text(kRecipeIndexPath);
    AddSprite(&window, Grid(sheets::kItems));
    // The window sound uses play type 1, from start 1 and loop 0, the same values as the SE list
    // entries.
    AddSoundEntry(&window, 1, 1, 0, EffectPath("window"));
    out->WriteTable(layout::kWindowAssets, window);
}
