/*
 * Renders contact sheets for a person to inspect in the Preview folder, covering terrain, objects,
 * items, creatures, the player, effects and the window pictures. Each group is gathered as
 * labelled canvases, enlarged twice or halved as needed, and handed to Contact. Contact sizes
 * every cell to the largest picture and label and lays the cells out in rows on a checkered
 * ground. Which cells appear is decided by each group's filter: TerrainDrawn, a match against a
 * reference object picture, an item's icon, or an animation's start index.
 */
#include "tools/datagen/preview.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tools/datagen/art.h"
#include "tools/datagen/game_rules.h"
#include "tools/datagen/items.h"
#include "tools/datagen/pixel_font.h"

namespace {

using Entry = std::pair<std::string, Canvas>;

// Nearest-neighbour enlarging copies source pixel (x / scale, y / scale), so at scale 2 each
// source pixel becomes a 2 x 2 block and a 16 x 16 cell becomes 32 x 32.
Canvas Scaled(const Canvas& c, int scale) {
    Canvas out(c.Width() * scale, c.Height() * scale);
    for (int y = 0; y < out.Height(); ++y)
        for (int x = 0; x < out.Width(); ++x)
            out.Set(x, y, c.Get(x / scale, y / scale));
    return out;
}

// Halves a picture by averaging 2 x 2 blocks (the window pictures are large).
Canvas Halved(const Canvas& c) {
    // Integer halving drops an odd last row or column: 401 x 301 becomes 200 x 150, which keeps 2x
    // + 1 and 2y + 1 inside the source.
    Canvas out(c.Width() / 2, c.Height() / 2);
    for (int y = 0; y < out.Height(); ++y)
        for (int x = 0; x < out.Width(); ++x) {
            Rgba a = Mix(c.Get(2 * x, 2 * y), c.Get(2 * x + 1, 2 * y), 0.5);
            Rgba b = Mix(c.Get(2 * x, 2 * y + 1), c.Get(2 * x + 1, 2 * y + 1), 0.5);
            out.Set(x, y, Mix(a, b, 0.5));
        }
    return out;
}

// Lays the entries out in columns on a checkered ground (so transparency shows), each
// with its label below.
Canvas Contact(const std::vector<Entry>& entries, int columns) {
    // The cell width covers the widest picture or label, while the height covers only pictures,
    // because labels get a separate band below.
    int cellW = 0, cellH = 0;
    for (const Entry& e : entries) {
        cellW = std::max({cellW, e.second.Width(), TextWidth(e.first)});
        cellH = std::max(cellH, e.second.Height());
    }
    // The extra 6 pixels form the gap between columns. The 14 added to each row hold the label,
    // drawn 3 pixels below the picture.
    cellW += 6;
    int rowH = cellH + 14;
    // Ceiling division gives the row count: 23 entries in 20 columns need 2 rows.
    int rows = (static_cast<int>(entries.size()) + columns - 1) / columns;
    // A 4-pixel margin sits at the top and left, which is also where every cell position starts.
    Canvas sheet(columns * cellW + 4, rows * rowH + 4, Hex(0x30303A));
    for (int y = 0; y < sheet.Height(); ++y)
        for (int x = 0; x < sheet.Width(); ++x)
            if ((x / 8 + y / 8) % 2) sheet.Set(x, y, Hex(0x3A3A46));
    for (std::size_t k = 0; k < entries.size(); ++k) {
        int x = 4 + static_cast<int>(k % columns) * cellW,
            y = 4 + static_cast<int>(k / columns) * rowH;
        const Canvas& c = entries[k].second;
        // Each picture is centred across the cell and aligned to its bottom, so mixed heights
        // share a baseline: with cellW 70 and a 32-wide picture, the offset is (64 - 32) / 2 = 16.
        sheet.Draw(c, x + (cellW - 6 - c.Width()) / 2, y + cellH - c.Height());
        DrawText(&sheet, x + (cellW - 6 - TextWidth(entries[k].first)) / 2, y + cellH + 3,
                 entries[k].first, Hex(0xF0F0F0));
    }
    return sheet;
}

}  // namespace

void WritePreviews(Output* out) {
    const std::string dir = "Preview/";
    {
        std::vector<Entry> entries;
        // Only terrain ids that TerrainDrawn accepts are shown.
        for (int id = 0; id < sheets::kTerrain.Cells(); ++id)
            if (TerrainDrawn(id))
                entries.emplace_back(std::to_string(id), Scaled(TerrainCell(id), 2));
        out->WritePicture(dir + "terrain.png", Contact(entries, 16));
    }
    {
        std::vector<Entry> entries;
        // Any object id whose picture equals the one for id 999 pixel for pixel is left out. Id 0
        // is skipped because the loop starts at 1.
        const Canvas marker = ObjectCell(999);
        for (int id = 1; id < sheets::kObjects.Cells(); ++id) {
            Canvas c = ObjectCell(id);
            if (c.Pixels() != marker.Pixels())
                entries.emplace_back(std::to_string(id), Scaled(c, 2));
        }
        // Each tall object gets a second entry showing its top part, labelled with the object id
        // and "top".
        for (auto [object, top] : rules::kTallTops)
            entries.emplace_back(std::to_string(object) + " top", Scaled(TopCell(top), 2));
        out->WritePicture(dir + "objects.png", Contact(entries, 20));
    }
    {
        std::vector<Entry> entries;
        const std::vector<Item>& items = Catalogue();
        // Item 0 and items whose icon is Icon::None are skipped.
        for (int id = 1; id < static_cast<int>(items.size()); ++id)
            if (items[id].icon != Icon::None)
                entries.emplace_back(std::to_string(id), Scaled(ItemIcon(id), 2));
        out->WritePicture(dir + "items.png", Contact(entries, 24));
    }
    // Each animation from index first on becomes one strip with its frames side by side, each size
    // pixels square: 4 frames at 48 give a 192 x 48 strip. Type 4 animations are labelled
    // "(ends)".
    auto strips = [&](const std::vector<Animation>& anims, int first, const char* noun, int size,
                      Canvas (*cell)(int), int columns) {
        std::vector<Entry> entries;
        for (int k = first; k < static_cast<int>(anims.size()); ++k) {
            const std::vector<int>& frames = anims[k].frames;
            Canvas strip(size * static_cast<int>(frames.size()), size);
            for (std::size_t f = 0; f < frames.size(); ++f)
                strip.Draw(cell(frames[f]), size * static_cast<int>(f), 0);
            entries.emplace_back(
                std::string(noun) + " " + std::to_string(k) + (anims[k].type == 4 ? " (ends)" : ""),
                strip);
        }
        return Contact(entries, columns);
    };
    // Creature states 1..85 (state 0 is a free record) and the player's kinds.
    out->WritePicture(dir + "creatures.png",
                      strips(CreatureAnimations(), 1, "state", 48, CreaturePicture, 6));
    out->WritePicture(dir + "player.png",
                      strips(PlayerAnimations(), 0, "kind", 64, PlayerPicture, 5));
    out->WritePicture(dir + "effects.png",
                      strips(EffectAnimations(), 1, "effect", 96, EffectPicture, 4));
    {
        std::vector<Entry> entries;
        for (const auto& [path, picture] : WindowPictureSet()) {
            // The label is the text after the last '/'. With no '/', npos + 1 wraps to 0 and the
            // whole path is kept.
            std::string label = path.substr(path.rfind('/') + 1);
            // Only pictures wider than 400 pixels are halved; all others are shown at their own
            // size.
            Canvas shown = picture.Width() > 400 ? Halved(picture) : picture;
            entries.emplace_back(label, shown);
        }
        out->WritePicture(dir + "windows.png", Contact(entries, 4));
    }
}
