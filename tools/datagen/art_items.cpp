/*
 * Builds the 24-pixel item icons for the item sheet from each catalogue entry. ItemIcon looks up
 * the Item by id and picks a path by its icon kind. Terrain and object items reuse the 32-pixel
 * tile art from TerrainCell and ObjectCell, averaged down by Reduce and inset by a margin. Tools,
 * food and every other kind are drawn from primitives by ToolIcon, FoodIcon and MiscIcon and then
 * outlined over the whole cell. WriteItemSheet hands ItemIcon to BuildSheet, which calls it once
 * for each cell index of the sheet.
 */
#include <cmath>

#include "tools/datagen/art.h"
#include "tools/datagen/items.h"

namespace {

const Rgba kOutline = Hex(0x1A1C2C);
// Edge length of an item icon in pixels; tile cells in the tile art are 32.
constexpr int S = 24;
const Rgba kHandle = Hex(0x8C5A34);

// Tile pictures fill their whole cell; as icons they keep this margin clear, so that the
// selection frame drawn around a slot (under its icon) still shows.
constexpr int kTileIconMargin = 2;
// This is 24 - 2 * 2 = 20 pixels. Reduce scales a 32-pixel cell down to this size, and the result
// is drawn at offset (2, 2).
constexpr int kTileIconSize = S - 2 * kTileIconMargin;

// Area-averaged reduction of a 32 x 32 tile cell to size x size.
Canvas Reduce(const Canvas& tile, int size) {
    Canvas out(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            // Each output pixel averages a 4 x 4 grid of samples spread over its share of the
            // source. For size 20, the sample index x*4+sx runs 0..79 and maps to source column
            // (x*4+sx)*32/80, so output column 0 reads source columns 0, 0, 0 and 1.
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    Rgba p =
                        tile.Get((x * 4 + sx) * 32 / (size * 4), (y * 4 + sy) * 32 / (size * 4));
                    // Samples are weighted by their alpha so transparent pixels add no colour; a
                    // sums the weights and reaches at most 16.
                    double w = p.a / 255.0;
                    r += p.r * w, g += p.g * w, b += p.b * w, a += w;
                }
            if (a < 4.0) continue;  // mostly transparent: keep it clear and crisp
            // Dividing by a, which is at least 4 here, gives the alpha-weighted mean colour. Every
            // pixel that passes the quarter-coverage threshold is written fully opaque.
            out.Set(x, y,
                    Rgba{static_cast<std::uint8_t>(r / a), static_cast<std::uint8_t>(g / a),
                         static_cast<std::uint8_t>(b / a), 255});
        }
    return out;
}

// This is the shared handle for the axe, shovel, hoe and pick. The diagonal is doubled one pixel
// to the right in a shade at 0.8, which makes it two pixels wide.
void Handle(Canvas* c) {
    c->Line(5, 20, 14, 11, kHandle);
    c->Line(6, 20, 15, 11, Shade(kHandle, 0.8));
}

// Draws the five tool kinds on a 24-pixel canvas, with head as the colour of the working part. Any
// other kind returns a blank canvas; ItemIcon routes only the tool kinds here.
Canvas ToolIcon(Icon kind, Rgba head) {
    Canvas c(S, S);
    switch (kind) {
        case Icon::Sword:
            // The blade is twelve 2 x 2 steps climbing from (8,14) to (19,3). The first ten use
            // head shaded by 1.1 and the last two plain head; a guard line and a 3 x 3 pommel sit
            // below.
            for (int k = 0; k < 12; ++k)
                c.Fill(8 + k, 14 - k, 2, 2, k < 10 ? Shade(head, 1.1) : head);
            c.Line(4, 12, 10, 18, Hex(0x8C5A34));
            c.Fill(3, 18, 3, 3, Hex(0x6C4428));
            break;
        case Icon::Axe:
            Handle(&c);
            c.ShadedEllipse(15, 8, 5, 6, head);
            break;
        case Icon::Shovel:
            Handle(&c);
            c.ShadedEllipse(17, 6, 4, 5, head);
            break;
        case Icon::Hoe:
            Handle(&c);
            c.Fill(12, 6, 8, 4, head);
            break;
        case Icon::Pick:
            Handle(&c);
            // Each head block sits at y = 1 + |k|/2. The centre block (k = 0) is at y = 1 and both
            // ends (k = 7 or -7) drop to y = 4, giving an arch from x = 7 to 22.
            for (int k = -7; k <= 7; ++k)
                c.Fill(14 + k, 10 - 7 + std::abs(k) / 2 - 2, 2, 2, head);
            break;
        default:
            break;
    }
    return c;
}

// Draws a food picture chosen by shape, which ItemIcon takes from the item's art number. Shapes 0
// to 6 each have their own drawing and every other value falls to the default. The colour tints
// the main body, while stems, leaves and accents use fixed colours.
Canvas FoodIcon(int shape, Rgba colour) {
    Canvas c(S, S);
    switch (shape) {
        case 0:
            c.ShadedDisc(12, 13, 8, colour);
            c.Fill(11, 3, 2, 4, Hex(0x6C4428));
            c.ShadedEllipse(15, 5, 3, 1.5, Hex(0x5CB848));
            break;
        case 1:
            for (int k = 0; k < 12; ++k)
                c.ShadedDisc(6 + k, 18 - k, 3.5 - k * 0.2, colour);
            c.ShadedEllipse(19, 4, 3, 2, Hex(0x5CB848));
            break;
        case 2:
            c.ShadedEllipse(13, 12, 9, 7, colour);
            c.ShadedDisc(5, 18, 3, Hex(0xF0F0E0));
            break;
        case 3:
            c.ShadedEllipse(12, 14, 10, 6, colour);
            c.Line(7, 12, 9, 10, Shade(colour, 0.7));
            c.Line(13, 12, 15, 10, Shade(colour, 0.7));
            break;
        case 4:
            c.Bevel(7, 8, 10, 14, colour);
            c.Fill(9, 3, 6, 5, Hex(0xC0E8F0));
            break;
        case 5:
            for (int k = 0; k < 5; ++k)
                c.Line(6 + k * 3, 21, 9 + k, 3, colour);
            c.Fill(7, 13, 11, 2, Hex(0xA08040));
            break;
        case 6:
            c.Bevel(4, 10, 16, 10, colour);
            c.Fill(4, 8, 16, 3, Shade(colour, 1.3));
            c.ShadedDisc(12, 7, 2, Hex(0xD83030));
            break;
        default:
            c.ShadedEllipse(11, 12, 8, 5, colour);
            for (int k = 0; k < 5; ++k)
                c.Fill(19, 10 - k + 2, 1 + k, 1, colour);
            c.Set(7, 11, kOutline);
            break;
    }
    return c;
}

// Draws every icon kind that ItemIcon does not handle itself, mostly in the item colour. Several
// kinds read item.art to pick a variant, and kinds without a case return a blank canvas.
Canvas MiscIcon(const Item& item) {
    Canvas c(S, S);
    Rgba col = item.colour;
    switch (item.icon) {
        case Icon::Seed:
            // Four grains sit in a 2 x 2 grid eight pixels apart; odd art numbers make each grain
            // one pixel taller.
            for (int k = 0; k < 4; ++k)
                c.ShadedEllipse(7 + (k % 2) * 8, 8 + (k / 2) * 8, 3, 2 + item.art % 2,
                                Shade(col, 0.8));
            break;
        case Icon::Ore:
            c.ShadedEllipse(12, 14, 9, 7, Hex(0x8A8A92));
            for (int k = 0; k < 4; ++k)
                c.ShadedDisc(7 + k * 3, 11 + (k % 2) * 5, 2, col);
            // For art 0 and 1, a second ellipse in the item colour covers almost all of the stone
            // and its specks.
            if (item.art < 2) c.ShadedEllipse(12, 14, 8, 6, col);
            break;
        case Icon::Ingot:
            // Eight rows each start half a pixel further right and end one pixel narrower. Row 0
            // spans x 4..19 and row 7 spans x 7..15; the top three rows are shaded by 1.3.
            for (int y = 0; y < 8; ++y)
                c.Fill(4 + y / 2, 8 + y, 16 - y, 1, Shade(col, y < 3 ? 1.3 : 1.0));
            break;
        case Icon::Gem:
            for (int y = 0; y < 16; ++y) {
                // The half-width rises from 2 to 6 over rows 0..4, then jumps to 8 at row 5
                // ((16-5)*7/11+1) and tapers to 1 at row 15, so the widest row is 16 pixels.
                int h = y < 5 ? y + 2 : (16 - y) * 7 / 11 + 1;
                c.Fill(12 - h, 4 + y, h * 2, 1, Shade(col, y < 5 ? 1.3 : 0.9));
            }
            break;
        case Icon::Record:
            c.Disc(12, 12, 10, Hex(0x202028));
            c.Ellipse(12, 12, 7, 7, Hex(0x303038));
            c.Disc(12, 12, 4, col);
            c.Disc(12, 12, 1, Hex(0xF0F0F0));
            break;
        case Icon::Scroll:
            c.Bevel(4, 6, 16, 12, Hex(0xF0E0B0));
            c.Fill(3, 5, 3, 14, col);
            c.Fill(18, 5, 3, 14, col);
            c.Line(8, 10, 16, 10, Shade(col, 0.8));
            c.Line(8, 13, 14, 13, Shade(col, 0.8));
            break;
        case Icon::Armour:
            switch (item.art) {
                case 0:
                    c.ShadedEllipse(12, 12, 9, 8, col);
                    // Clearing rows 13..19 cuts away the lower part of the ellipse, and a band
                    // shaded by 0.8 is then laid across the cut edge.
                    c.Fill(3, 13, 18, 7, kClear);
                    c.Fill(4, 12, 16, 3, Shade(col, 0.8));
                    break;
                case 1:
                    c.Bevel(6, 4, 12, 17, col);
                    c.Bevel(2, 4, 5, 9, col);
                    c.Bevel(17, 4, 5, 9, col);
                    break;
                case 2:
                    c.Bevel(6, 3, 12, 5, col);
                    c.Bevel(6, 8, 5, 14, col);
                    c.Bevel(13, 8, 5, 14, col);
                    break;
                default:
                    c.Bevel(4, 8, 6, 12, col);
                    c.Bevel(14, 8, 6, 12, col);
                    c.Fill(2, 17, 8, 4, col);
                    c.Fill(12, 17, 8, 4, col);
                    break;
            }
            break;
        case Icon::Bucket:
            c.Bevel(5, 8, 14, 13, Hex(0xB0B0B8));
            c.Line(5, 8, 12, 3, Hex(0x707078));
            c.Line(12, 3, 18, 8, Hex(0x707078));
            // Bucket art 1 and art 3 fill the top rows with fixed colours; other art values leave
            // the bucket open.
            if (item.art == 1) c.Fill(6, 8, 12, 4, Hex(0x4870D0));
            if (item.art == 3) c.Fill(6, 8, 12, 4, Hex(0xF8F8F8));
            break;
        case Icon::Can:
            c.Bevel(4, 9, 12, 11, col);
            c.Line(15, 11, 21, 6, col);
            c.Line(15, 12, 21, 7, col);
            c.Line(6, 9, 10, 4, Shade(col, 0.7));
            break;
        case Icon::Key:
            c.Disc(7, 8, 5, col);
            c.Disc(7, 8, 2, kClear);
            c.Fill(11, 7, 10, 3, col);
            c.Fill(17, 10, 2, 4, col);
            c.Fill(20, 10, 2, 3, col);
            break;
        case Icon::Compass:
            c.ShadedDisc(12, 12, 9, col);
            c.Disc(12, 12, 7, Hex(0xF0F0E0));
            c.Line(12, 12, 12, 6, Hex(0xC83C3C));
            c.Line(12, 12, 12, 18, Hex(0x303040));
            break;
        case Icon::Bag:
            c.ShadedEllipse(12, 15, 9, 7, col);
            c.Fill(9, 5, 6, 4, Shade(col, 0.8));
            c.Fill(8, 8, 8, 2, Hex(0xF0C038));
            break;
        case Icon::Rod:
            c.Line(3, 21, 20, 3, Hex(0x8C5A34));
            c.Line(20, 3, 20, 16, Hex(0xE0E0E0));
            c.ShadedDisc(20, 17, 2, Hex(0xC83C3C));
            break;
        case Icon::Shears:
            c.Line(4, 4, 16, 16, col);
            c.Line(4, 16, 16, 4, col);
            c.Disc(18, 18, 3, Hex(0xC83C3C));
            c.Disc(18, 6, 3, Hex(0xC83C3C));
            break;
        case Icon::Horn:
            for (int k = 0; k < 14; ++k)
                c.ShadedDisc(5 + k, 17 - k * 0.6, 1.5 + k * 0.35, col);
            break;
        case Icon::Feather:
            for (int k = 0; k < 14; ++k)
                c.Fill(5 + k, 19 - k, 3, 2, Shade(col, 0.9 + (k % 3) * 0.1));
            c.Line(3, 21, 18, 6, Shade(col, 0.6));
            break;
        case Icon::Bone:
            c.Line(6, 17, 17, 6, col);
            c.Line(7, 17, 18, 6, col);
            c.ShadedDisc(5, 17, 2.5, col);
            c.ShadedDisc(7, 19, 2.5, col);
            c.ShadedDisc(17, 5, 2.5, col);
            c.ShadedDisc(19, 7, 2.5, col);
            break;
        case Icon::Sheet:
            // Art 3 draws only a pair of diagonal lines and leaves the case early. Art 1 erases
            // the panel just drawn and replaces it with two ellipses, the inner one in kClear.
            if (item.art == 3) {
                c.Line(5, 20, 18, 4, col);
                c.Line(6, 20, 19, 4, Shade(col, 0.7));
                break;
            }
            c.Bevel(4, 5, 16, 14, col);
            if (item.art == 1) {
                c.Fill(4, 5, 16, 14, kClear);
                c.Ellipse(12, 12, 8, 7, col);
                c.Ellipse(12, 12, 5, 4, kClear);
            }
            break;
        case Icon::Costume:
            if (item.art == 0) {
                c.Bevel(4, 10, 16, 8, col);
                for (int k = 0; k < 3; ++k)
                    c.Fill(4 + k * 7, 5, 3, 6, col);
                c.ShadedDisc(12, 14, 2, Hex(0xC83C3C));
            } else {
                c.ShadedEllipse(12, 19, 10, 3, col);
                // Rows 3..16 shrink from 9 pixels wide to 1, centred on x = 12, above the brim
                // ellipse.
                for (int y = 0; y < 14; ++y)
                    c.Fill(12 - (14 - y) / 3, 3 + y, (14 - y) / 3 * 2 + 1, 1, col);
            }
            break;
        case Icon::Bottle:
            c.Bevel(7, 9, 10, 12, col);
            c.Fill(10, 3, 4, 6, col);
            break;
        default:
            break;
    }
    return c;
}

}  // namespace

// Returns a blank canvas for id 0 and for any id outside the catalogue. BuildSheet starts at cell
// 0, so the first cell of the item sheet is always empty.
Canvas ItemIcon(int id) {
    const std::vector<Item>& items = Catalogue();
    if (id <= 0 || id >= static_cast<int>(items.size())) return Canvas(S, S);
    const Item& item = items[id];
    Canvas c(S, S);
    switch (item.icon) {
        case Icon::None: {
            // An item the game never hands out: a faint box, so a stray id is visible.
            c.Frame(6, 6, 12, 12, Rgba{255, 0, 255, 140});
            return c;
        }
        case Icon::Terrain: {
            // The tile art comes back at 32 pixels and is averaged down to 20, framed, and placed
            // inside the 2-pixel margin. Returning here skips the outer outline at the end.
            Canvas ground = Reduce(TerrainCell(item.art), kTileIconSize);
            ground.Frame(0, 0, kTileIconSize, kTileIconSize, kOutline);
            c.Draw(ground, kTileIconMargin, kTileIconMargin);
            return c;
        }
        case Icon::Object:
            // Object cells are reduced the same way but without a frame, so their transparent
            // surroundings stay open.
            c.Draw(Reduce(ObjectCell(item.art), kTileIconSize), kTileIconMargin, kTileIconMargin);
            return c;
        case Icon::Sword:
        case Icon::Axe:
        case Icon::Shovel:
        case Icon::Hoe:
        case Icon::Pick:
            // The helper builds its own canvas, which replaces c; this path and the two below it
            // then reach the shared outline.
            c = ToolIcon(item.icon, item.colour);
            break;
        case Icon::Food:
            c = FoodIcon(item.art, item.colour);
            break;
        default:
            c = MiscIcon(item);
            break;
    }
    // Only icons drawn from primitives get this outline over the full 24-pixel cell.
    c.Outline(0, 0, S, S, kOutline);
    return c;
}

// Renders each item cell with ItemIcon through BuildSheet and writes the picture to the path that
// the items sheet names.
void WriteItemSheet(Output* out) {
    out->WritePicture(sheets::kItems.path, BuildSheet(sheets::kItems, ItemIcon));
}
