/*
 * Draws the 32-pixel terrain, object and top-layer cells for the tile sheets, each as a function
 * of an integer id. TerrainCell, ObjectCell and TopCell map ids to drawings through switch cases
 * and id ranges. The drawings are built from shared helpers for noisy ground, bricks, tiles,
 * planks, blocks, trees, plants and furniture. Irregular detail comes from Noise and SmoothNoise
 * with fixed seeds, so each run yields the same pixels. BuildSheet lays any such cell function out
 * in a grid, WriteTileSheets writes the three sheets, and the item icons reuse TerrainCell and
 * ObjectCell.
 */
#include <cmath>

#include "tools/datagen/art.h"
#include "tools/datagen/game_rules.h"
#include "tools/datagen/pixel_font.h"

namespace {

const Rgba kOutline = Hex(0x1A1C2C);
// Edge length of every tile cell; the coordinates in the helpers below are written for this size.
constexpr int T = 32;

// A ten-colour palette indexed by an id's last digit in terrain 80..129, the flags, and the
// 700..709 and 760..819 blocks. The books on the shelf also cycle through it.
const std::uint32_t kColours[10] = {0xE8E8E0, 0xC83C3C, 0xE8843C, 0xE8D048, 0x5CB848,
                                    0x3CA8A0, 0x4870D0, 0x8850B8, 0xE888B0, 0x383848};
// Plank tones, one for each terrain id from 70 to 79.
const std::uint32_t kWoods[10] = {0xB8864B, 0xC8A060, 0xE0C890, 0xA0583C, 0x6C4428,
                                  0xC07840, 0xD0B080, 0x907050, 0xA06830, 0x3C2C24};

// A ground of one colour with noise in two scales.
Canvas Ground(Rgba base, double strength, std::uint32_t seed) {
    Canvas c(T, T);
    for (int y = 0; y < T; ++y)
        for (int x = 0; x < T; ++x) {
            // Wrapping noise so neighbouring cells join without seams.
            double big = SmoothNoise(x % T, y % T, 8, seed);
            double fine = Noise(x, y, seed + 1);
            // This is a brightness factor around 1: coarse noise counts at full strength and fine
            // noise at 0.6 of it. With strength 0.25 and both noise values at 1, the factor would
            // be 1 + 0.125 + 0.075 = 1.2.
            double f = 1.0 + (big - 0.5) * strength + (fine - 0.5) * strength * 0.6;
            c.Set(x, y, Shade(base, f));
        }
    return c;
}

// Scatters count squares of size pixels at positions taken from Noise. Scaling by T - size keeps a
// whole square inside the cell while the noise stays below 1, and each square's top row is shaded
// by 1.3. Because the seed fixes the pattern, the same call always gives the same dots, and a
// count of 0 draws nothing.
void Dots(Canvas* c, Rgba colour, int count, int size, std::uint32_t seed) {
    for (int k = 0; k < count; ++k) {
        int x = static_cast<int>(Noise(k, 1, seed) * (T - size));
        int y = static_cast<int>(Noise(k, 2, seed) * (T - size));
        c->Fill(x, y, size, size, colour);
        c->Fill(x, y, size, 1, Shade(colour, 1.3));
    }
}

// Starts from a cell filled with mortar and lays rows of bricks over it. Each brick is inset by
// one pixel, so a mortar line shows along its top and left.
Canvas Bricks(Rgba base, Rgba mortar, int rowHeight, int brickWidth, std::uint32_t seed) {
    Canvas c(T, T, mortar);
    for (int row = 0; row * rowHeight < T; ++row) {
        // Odd rows shift by half a brick and start left of the cell, so a partial brick covers the
        // left edge. For width 16, even rows begin at x 0 and 16, and odd rows at -8, 8 and 24.
        int offset = row % 2 ? brickWidth / 2 : 0;
        for (int x = -offset; x < T; x += brickWidth) {
            // Each brick is shaded by 0.9 plus 0.2 times the noise at its position, so
            // neighbouring bricks differ slightly.
            Rgba b = Shade(base, 0.9 + Noise(x, row, seed) * 0.2);
            c.Bevel(x + 1, row * rowHeight + 1, brickWidth - 1, rowHeight - 1, b);
        }
    }
    return c;
}

// Lays square tiles of size pixels. With checker set, squares whose column plus row index is odd
// are shaded by 0.7, and every square gets a small noise-based shade around 1.
Canvas Tiles(Rgba base, int size, bool checker, std::uint32_t seed) {
    Canvas c(T, T);
    for (int y = 0; y < T; y += size)
        for (int x = 0; x < T; x += size) {
            Rgba b = checker && ((x / size + y / size) % 2) ? Shade(base, 0.7) : base;
            c.Bevel(x, y, size, size, Shade(b, 0.95 + Noise(x, y, seed) * 0.1));
        }
    return c;
}

Canvas Planks(Rgba wood, std::uint32_t seed) {
    Canvas c(T, T);
    // Four boards of 8 rows each, each with a lighter top line, a darker bottom line and one
    // vertical joint at x 4..27 from Noise. Grain pixels appear where the noise falls below 0.15,
    // on row 3 or 4 of the board depending on whether the column is even or odd.
    for (int row = 0; row < 4; ++row) {
        Rgba b = Shade(wood, 0.9 + Noise(row, 0, seed) * 0.2);
        c.Fill(0, row * 8, T, 8, b);
        c.Fill(0, row * 8, T, 1, Shade(b, 1.2));
        c.Fill(0, row * 8 + 7, T, 1, Shade(b, 0.6));
        int joint = static_cast<int>(Noise(row, 1, seed) * 24) + 4;
        c.Fill(joint, row * 8, 1, 8, Shade(b, 0.6));
        for (int x = 0; x < T; ++x)
            if (Noise(x, row, seed + 5) < 0.15) c.Set(x, row * 8 + 3 + (x % 2), Shade(b, 0.8));
    }
    return c;
}

Canvas Water() {
    Canvas c = Ground(Hex(0x3B5DC9), 0.25, 140);
    for (int y = 4; y < T; y += 8)
        for (int x = 0; x < T; ++x) {
            // Wave lines run every 8 rows from y = 4 and bend by round(sin((x + y) * 0.4) * 1.5),
            // between -2 and 2 pixels. Every seventh column adds a highlight pixel just above the
            // line.
            int wave = static_cast<int>(std::lround(std::sin((x + y) * 0.4) * 1.5));
            c.Set(x, y + wave, Hex(0x73A8F0));
            if (x % 7 == 0) c.Set(x, y + wave - 1, Hex(0xC0E0FF));
        }
    return c;
}

Canvas Soil(bool watered) {
    Rgba base = watered ? Hex(0x5C3A24) : Hex(0x9C6A40);
    Canvas c = Ground(base, 0.2, watered ? 160 : 150);
    // Furrows repeat every 8 rows from y = 2: two rows shaded by 0.65 followed by one row shaded
    // by 1.25.
    for (int y = 2; y < T; y += 8) {
        c.Fill(0, y, T, 2, Shade(base, 0.65));
        c.Fill(0, y + 2, T, 1, Shade(base, 1.25));
    }
    // Watered soil differs in base colour and noise seed, and it adds five one-pixel dots.
    if (watered) Dots(&c, Hex(0x7090C0), 5, 1, 161);
    return c;
}

Canvas Carpet(Rgba colour) {
    Canvas c = Ground(colour, 0.1, 170);
    // An outer border shaded by 1.4, an inner border shaded by 0.7, and a 4 x 4 centre square
    // shaded by 1.4 sit over lightly noisy ground.
    c.Frame(2, 2, T - 4, T - 4, Shade(colour, 1.4));
    c.Frame(4, 4, T - 8, T - 8, Shade(colour, 0.7));
    c.Fill(14, 14, 4, 4, Shade(colour, 1.4));
    return c;
}

// Terrain ids without a drawing get this cell: a dark fill with lines from (k, 0) to (0, k) every
// 4 pixels. The lines cover only the upper-left half of the cell.
Canvas UnusedCell() {
    Canvas c(T, T, Hex(0x2A2A34));
    for (int k = 0; k < T; k += 4)
        c.Line(k, 0, 0, k, Hex(0x3A3A48));
    return c;
}

}  // namespace

// True for exactly the ids that TerrainCell draws from its cases and ranges; every other id gets
// UnusedCell there.
bool TerrainDrawn(int id) {
    return (id >= 0 && id <= 17) || id == 39 || id == 40 || (id >= 42 && id <= 45) ||
           (id >= 60 && id <= 63) || (id >= 70 && id <= 129);
}

// Chooses terrain art by id: single ids in the switch, then 70..79 as planks and 80..129 as five
// styles in ten colours. Anything else becomes UnusedCell.
Canvas TerrainCell(int id) {
    switch (id) {
        case 0: {
            Canvas c(T, T, Hex(0x0C0C14));
            Dots(&c, Hex(0x303048), 3, 1, 1);
            return c;
        }
        case 1: {
            Canvas c = Ground(Hex(0x8C5A34), 0.3, 10);
            Dots(&c, Hex(0x6C4428), 6, 2, 11);
            return c;
        }
        case 2: {
            Canvas c = Ground(Hex(0x4FA84A), 0.25, 20);
            for (int k = 0; k < 28; ++k) {
                // Draws twenty-eight two-pixel grass blades. y is scaled by T - 3 so that the
                // second pixel at y + 1 stays inside the cell.
                int x = static_cast<int>(Noise(k, 3, 21) * T),
                    y = static_cast<int>(Noise(k, 4, 21) * (T - 3));
                c.Set(x, y, Hex(0x8CD860));
                c.Set(x, y + 1, Hex(0x38B764));
            }
            return c;
        }
        case 3:
        case 10: {
            // Ids 3 and 10 differ only in base colour and ground seed (33 and 40). The three crack
            // lines use seed 31 for both, so they fall in the same places.
            Canvas c = Ground(id == 3 ? Hex(0x8A8A92) : Hex(0x6E6E78), 0.25, 30 + id);
            for (int k = 0; k < 3; ++k) {
                int x = static_cast<int>(Noise(k, 5, 31) * 24),
                    y = static_cast<int>(Noise(k, 6, 31) * 24);
                c.Line(x, y, x + 6, y + 3, Hex(0x56565E));
            }
            return c;
        }
        case 4: {
            Canvas c = Ground(Hex(0xE8D49C), 0.15, 40);
            Dots(&c, Hex(0xC8B47C), 10, 1, 41);
            return c;
        }
        case 5: {
            Canvas c = Ground(Hex(0xB0684C), 0.18, 50);
            for (int y = 5; y < T; y += 9)
                c.Fill(0, y, T, 1, Hex(0x985440));
            return c;
        }
        case 6:
            return Planks(Hex(0xB8864B), 60);
        case 7: {
            Canvas c(T, T, Hex(0x505058));
            // Nine stones sit in a 3 x 3 grid 11 pixels apart, with centres at 5, 16 and 27. The
            // middle row (k / 3 % 2 == 1) is pushed 2 pixels to the right.
            for (int k = 0; k < 9; ++k)
                c.ShadedEllipse((k % 3) * 11 + 5 + (k / 3 % 2) * 2, (k / 3) * 11 + 5, 5, 4.5,
                                Shade(Hex(0x9A9AA0), 0.9 + Noise(k, 0, 70) * 0.2));
            return c;
        }
        case 8:
            return Bricks(Hex(0x9A9AA4), Hex(0x5A5A64), 8, 16, 80);
        case 9: {
            Canvas c = Tiles(Hex(0xE8E8EC), 16, false, 90);
            c.Line(3, 5, 12, 14, Hex(0xC0C0D0));
            c.Line(19, 20, 28, 25, Hex(0xC0C0D0));
            return c;
        }
        case 11: {
            Canvas c = Ground(Hex(0x2E6F40), 0.4, 110);
            Dots(&c, Hex(0x58A050), 8, 2, 111);
            return c;
        }
        case 12: {
            Canvas c = Ground(Hex(0xF0F4FF), 0.08, 120);
            Dots(&c, Hex(0xC8D8F0), 8, 1, 121);
            return c;
        }
        case 13:
            return Bricks(Hex(0x4A5468), Hex(0x2C3040), 10, 32, 130);
        case 14:
            return Water();
        case 15:
            return Soil(false);
        case 16:
            return Soil(true);
        case 17: {
            Canvas c = Ground(Hex(0x9C9488), 0.2, 170);
            Dots(&c, Hex(0x6C6458), 14, 2, 171);
            Dots(&c, Hex(0xC8C0B0), 8, 1, 172);
            return c;
        }
        case 39: {
            Canvas c = Ground(Hex(0x3C3A40), 0.3, 390);
            c.Frame(0, 0, T, T, Hex(0x2A282E));
            return c;
        }
        case 40:
        case 42:
        case 43:
        case 44:
        case 45: {
            Rgba tones[] = {Hex(0x7C7468), Hex(0x6C7480), Hex(0x80706C), Hex(0x747C6C),
                            Hex(0x686070)};
            // Id 40 uses tones[0] and ids 42..45 use id - 41, so 42 maps to tones[1] and 45 to
            // tones[4]. The dots use the same tone shaded by 0.7.
            Canvas c = Ground(tones[id == 40 ? 0 : id - 41], 0.45, 400 + id);
            Dots(&c, Shade(tones[id == 40 ? 0 : id - 41], 0.7), 6, 3, 401 + id);
            return c;
        }
        case 60:
            return Carpet(Hex(0xB02E3C));
        case 61:
            return Carpet(Hex(0x2E4CA8));
        case 62:
            return Carpet(Hex(0x2E8C48));
        case 63:
            return Carpet(Hex(0xD0A030));
        default:
            break;
    }
    // Ids 70..79 take the matching kWoods tone, with a seed that differs per id.
    if (id >= 70 && id <= 79) return Planks(Hex(kWoods[id - 70]), 700 + id);
    if (id >= 80 && id <= 129) {
        // The last digit picks the colour and the tens digit picks the style. Id 97 gives
        // kColours[7] as bricks with mortar shaded by 0.5, and ids 120..129 fall to the default
        // checkered tiles.
        Rgba colour = Hex(kColours[(id - 80) % 10]);
        switch ((id - 80) / 10) {
            case 0:
                return Tiles(colour, 16, false, id);
            case 1:
                return Bricks(colour, Shade(colour, 0.5), 8, 16, id);
            case 2: {
                Canvas c = Tiles(colour, 8, false, id);
                c.Speckle(0, 0, T, T, 0.25, id);
                return c;
            }
            case 3: {
                Canvas c = Bricks(colour, Shade(colour, 0.55), 16, 16, id);
                c.Speckle(0, 0, T, T, 0.2, id);
                return c;
            }
            default:
                return Tiles(colour, 8, true, id);
        }
    }
    return UnusedCell();
}

// ---- objects ----

namespace {

Canvas Empty() {
    return Canvas(T, T);
}

// Draws the dark outline around the cell contents; most object drawings return through it.
Canvas Finish(Canvas c) {
    c.Outline(0, 0, T, T, kOutline);
    return c;
}

// A solid block filling the cell (walls and decorative blocks).
Canvas Block(Rgba colour, int pattern, std::uint32_t seed) {
    Canvas c(T, T);
    switch (pattern) {
        case 0:
            c.Draw(Bricks(colour, Shade(colour, 0.5), 8, 16, seed), 0, 0);
            break;
        case 1:
            c.Bevel(0, 0, T, T, colour);
            c.Speckle(1, 1, T - 2, T - 2, 0.2, seed);
            // Pattern 1 is a bevelled plate with a speckled face and a second bevel 4 pixels in.
            c.Bevel(4, 4, 24, 24, Shade(colour, 0.95));
            break;
        // Pattern 2 sets the colour's alpha to 170 for the inner square, which makes it partly
        // transparent, and crosses it with a diagonal line.
        case 2: {
            c.Bevel(0, 0, T, T, Shade(colour, 0.8));
            Rgba glass = colour;
            glass.a = 170;
            c.Fill(3, 3, 26, 26, Shade(glass, 1.3));
            c.Line(6, 24, 24, 6, Hex(0xFFFFFF));
            break;
        }
        case 3:
            c.Draw(Tiles(colour, 8, false, seed), 0, 0);
            break;
        case 4:
            // Draws vertical stripes 4 pixels wide, alternating between the colour and its 0.7
            // shade.
            for (int x = 0; x < T; x += 8)
                c.Fill(x, 0, 4, T, colour), c.Fill(x + 4, 0, 4, T, Shade(colour, 0.7));
            c.Frame(0, 0, T, T, Shade(colour, 0.5));
            break;
        default:
            // Every other pattern, including 5 from the 760..819 range, draws a disc emblem on a
            // plate shaded by 0.6.
            c.Bevel(0, 0, T, T, Shade(colour, 0.6));
            c.ShadedDisc(16, 16, 10, Shade(colour, 1.3));
            c.Disc(16, 16, 5, Hex(0xFFFFF0));
            break;
    }
    // Block frames itself with kOutline here instead of going through Finish.
    c.Frame(0, 0, T, T, kOutline);
    return c;
}

// Stage 0 is a seedling. From stage 1 a trunk is drawn, 4 pixels wide at stage 1 and 8 pixels from
// stage 2, which also adds the lower canopy. Fruit needs stage 3 or more and a nonzero fruit
// alpha, so Rgba{0,0,0,0} gives a tree without fruit.
Canvas Tree(Rgba leaves, Rgba fruit, int stage) {
    Canvas c(T, T);
    if (stage == 0) {  // a seedling
        c.Fill(15, 18, 2, 12, Hex(0x6B4226));
        c.ShadedEllipse(12, 18, 4, 2.5, leaves);
        c.ShadedEllipse(20, 16, 4, 2.5, leaves);
        return Finish(c);
    }
    int trunk = stage >= 2 ? 8 : 4;
    c.Bevel(16 - trunk / 2, 8, trunk, 24, Hex(0x7A4A2A));
    c.Fill(16 - trunk / 2 - 2, 29, trunk + 4, 3, Hex(0x5A3A20));
    if (stage >= 2) c.ShadedEllipse(16, 4, 14, 10, leaves);  // the lower canopy
    if (fruit.a && stage >= 3) {
        c.ShadedDisc(9, 6, 3, fruit);
        c.ShadedDisc(22, 3, 3, fruit);
    }
    return Finish(c);
}

Canvas Plant(Rgba leaves, Rgba flower, int stage, std::uint32_t seed) {
    Canvas c(T, T);
    // Stalks grow 5 pixels per stage from a height of 4: stage 0 is 4 tall, stage 3 is 19 and
    // stage 4 is 24.
    int height = 4 + stage * 5;
    // Three stalks stand at x 10, 16 and 22; the outer two lean one pixel outward at the top, and
    // each has a leaf halfway up.
    for (int k = -1; k <= 1; ++k) {
        int x = 16 + k * 6;
        c.Line(x, 30, x + k, 30 - height, Shade(leaves, 0.8));
        c.ShadedEllipse(x + k * 2, 30 - height / 2, 3, 1.5, leaves);
    }
    // Flowers need stage 3 and a flower colour with nonzero alpha, and the side flowers sit 3
    // pixels lower than the middle one. Otherwise only stage 0 gets the soil strip.
    if (stage >= 3 && flower.a) {
        for (int k = -1; k <= 1; ++k)
            c.ShadedDisc(16 + k * 7, 30 - height + 1 + (k ? 3 : 0), 3.5, flower);
    } else if (stage == 0) {
        c.Fill(10, 28, 12, 3, Hex(0x6C4428));
    }
    (void)seed;
    return Finish(c);
}

Canvas Flower(Rgba petal, std::uint32_t seed) {
    Canvas c(T, T);
    c.Line(16, 30, 16, 16, Hex(0x38B764));
    c.ShadedEllipse(12, 24, 3, 1.5, Hex(0x38B764));
    for (int k = 0; k < 5; ++k) {
        // Five petals are spaced evenly around the centre at radius 4. Adding seed, taken as
        // radians, turns the whole ring, so different ids rotate their petals differently.
        double a = k * 6.2832 / 5 + seed;
        c.ShadedDisc(16 + std::cos(a) * 4, 13 + std::sin(a) * 4, 3, petal);
    }
    c.Disc(16, 13, 2, Hex(0xF0D048));
    return Finish(c);
}

Canvas Rock(Rgba stone, Rgba ore, std::uint32_t seed) {
    Canvas c(T, T);
    c.ShadedEllipse(16, 20, 13, 10, stone);
    // Ore specks are drawn only when the ore colour has nonzero alpha. Each of the five sits at
    // Noise-scaled offsets of up to 16 and 10 pixels from (8, 14).
    if (ore.a)
        for (int k = 0; k < 5; ++k)
            c.ShadedDisc(8 + Noise(k, 0, seed) * 16, 14 + Noise(k, 1, seed) * 10, 2.2, ore);
    return Finish(c);
}

Canvas Mound(Rgba colour) {
    Canvas c(T, T);
    c.ShadedEllipse(16, 24, 12, 6, colour);
    c.ShadedEllipse(13, 21, 6, 4, Shade(colour, 1.1));
    return Finish(c);
}

// Furniture and fittings: a box with a face that says what it is.
Canvas Furniture(int kind, Rgba wood) {
    Canvas c(T, T);
    // kind picks the piece, and wood tints the wooden parts while other parts use fixed colours.
    // Any kind from 20 up draws the workbench, and ObjectCell passes 20 for it.
    switch (kind) {
        case 0:  // table
            c.Bevel(2, 10, 28, 6, wood);
            c.Fill(5, 16, 3, 14, Shade(wood, 0.7));
            c.Fill(24, 16, 3, 14, Shade(wood, 0.7));
            break;
        case 1:  // chair
            c.Bevel(8, 2, 16, 14, wood);
            c.Bevel(6, 16, 20, 5, wood);
            c.Fill(8, 21, 3, 9, Shade(wood, 0.7));
            c.Fill(21, 21, 3, 9, Shade(wood, 0.7));
            break;
        case 2:  // shelf with books
            c.Bevel(2, 2, 28, 28, wood);
            // Three shelves hold six books each. The colour index (b + row * 2) % 10 shifts by two
            // per shelf, so the rows differ.
            for (int row = 0; row < 3; ++row)
                for (int b = 0; b < 6; ++b)
                    c.Fill(5 + b * 4, 4 + row * 9, 3, 7, Hex(kColours[(b + row * 2) % 10]));
            break;
        case 3:  // cabinet, dresser, wardrobe
            c.Bevel(3, 2, 26, 28, wood);
            c.Frame(6, 5, 9, 22, Shade(wood, 0.7));
            c.Frame(17, 5, 9, 22, Shade(wood, 0.7));
            c.Fill(13, 15, 2, 2, Hex(0xF0C038));
            c.Fill(18, 15, 2, 2, Hex(0xF0C038));
            break;
        case 4:  // piano
            c.Bevel(1, 4, 30, 26, Hex(0x2A2A30));
            c.Fill(3, 16, 26, 6, Hex(0xF0F0F0));
            for (int k = 0; k < 6; ++k)
                c.Fill(5 + k * 4, 16, 2, 3, Hex(0x101010));
            break;
        case 5:  // drum kit
            c.ShadedEllipse(16, 22, 11, 8, Hex(0xC83C3C));
            c.Ellipse(16, 16, 10, 3, Hex(0xF0F0F0));
            c.ShadedDisc(6, 8, 4, Hex(0xF0C038));
            break;
        case 6:  // barrel
            c.ShadedEllipse(16, 17, 11, 13, wood);
            c.Fill(5, 9, 22, 2, Hex(0x505058));
            c.Fill(5, 23, 22, 2, Hex(0x505058));
            break;
        case 7:  // vase
            c.ShadedEllipse(16, 20, 8, 9, Hex(0x4870D0));
            c.Fill(13, 6, 6, 6, Hex(0x4870D0));
            c.ShadedDisc(16, 5, 4, Hex(0xE888B0));
            break;
        case 8:  // clock
            c.Bevel(8, 1, 16, 30, wood);
            c.Disc(16, 9, 6, Hex(0xF0F0E0));
            c.Line(16, 9, 16, 5, Hex(0x101010));
            c.Line(16, 9, 19, 9, Hex(0x101010));
            c.Fill(15, 18, 2, 8, Hex(0xF0C038));
            break;
        case 9:  // painting
            c.Bevel(2, 5, 28, 22, Hex(0xD0A030));
            c.Fill(5, 8, 22, 16, Hex(0x73A8F0));
            c.ShadedEllipse(16, 22, 10, 4, Hex(0x38B764));
            c.Disc(22, 12, 3, Hex(0xF0E070));
            break;
        case 10:  // globe
            c.Fill(14, 24, 4, 4, wood);
            c.Bevel(9, 28, 14, 3, wood);
            c.ShadedDisc(16, 13, 10, Hex(0x4870D0));
            c.ShadedEllipse(12, 11, 4, 3, Hex(0x5CB848));
            break;
        case 11:  // display stand
            c.Bevel(6, 20, 20, 10, wood);
            c.Fill(8, 14, 16, 6, Shade(wood, 1.2));
            break;
        case 12:  // notice board
            c.Fill(6, 18, 3, 13, Shade(wood, 0.7));
            c.Fill(23, 18, 3, 13, Shade(wood, 0.7));
            c.Bevel(2, 2, 28, 18, wood);
            c.Fill(6, 5, 9, 11, Hex(0xF0F0E0));
            c.Fill(17, 6, 9, 8, Hex(0xF0E070));
            break;
        case 13:  // recipe stand: a lectern with a book
            c.Fill(14, 14, 4, 16, wood);
            c.Bevel(6, 26, 20, 5, wood);
            c.Bevel(4, 6, 24, 10, Hex(0xF0F0E0));
            c.Fill(15, 6, 2, 10, Hex(0xB13E53));
            break;
        case 14:  // potted plant
            c.Bevel(10, 20, 12, 10, Hex(0xB0684C));
            c.ShadedDisc(16, 13, 8, Hex(0x38B764));
            break;
        case 15:  // lucky machine
            c.Bevel(5, 1, 22, 30, Hex(0xC83C3C));
            c.Disc(16, 10, 7, Hex(0xC0E8F0));
            c.ShadedDisc(13, 9, 2, Hex(0xF0D048));
            c.ShadedDisc(18, 12, 2, Hex(0x5CB848));
            c.Fill(13, 22, 6, 4, Hex(0x1A1C2C));
            break;
        case 16:  // selling box
            c.Bevel(3, 8, 26, 22, wood);
            c.Fill(10, 12, 12, 3, Hex(0x1A1C2C));
            DrawText(&c, 13, 19, "$", Hex(0xF0C038));
            break;
        case 17:  // music box
            c.Bevel(4, 10, 24, 20, Hex(0x8850B8));
            c.Disc(16, 19, 6, Hex(0x1A1C2C));
            c.Disc(16, 19, 2, Hex(0xF0C038));
            c.Line(24, 4, 20, 14, Hex(0xD8D8E0));
            break;
        case 18:  // shop stall with an awning
            c.Bevel(3, 14, 26, 16, wood);
            for (int k = 0; k < 4; ++k)
                c.Fill(2 + k * 7, 2, 7, 10, k % 2 ? Hex(0xF0F0F0) : Hex(0xC83C3C));
            c.ShadedDisc(10, 14, 3, Hex(0xC83C3C));
            c.ShadedDisc(20, 14, 3, Hex(0xF0C038));
            break;
        case 19:  // creature pen
            for (int x = 3; x < 30; x += 6)
                c.Fill(x, 8, 3, 22, wood);
            c.Fill(2, 12, 28, 3, Shade(wood, 1.2));
            c.Fill(2, 22, 28, 3, Shade(wood, 1.2));
            break;
        default:  // workbench
            c.Bevel(1, 10, 30, 8, wood);
            c.Fill(4, 18, 4, 12, Shade(wood, 0.7));
            c.Fill(24, 18, 4, 12, Shade(wood, 0.7));
            c.Fill(6, 6, 10, 4, Hex(0x9A9AA0));
            c.Fill(20, 5, 2, 5, Hex(0x7A4A2A));
            break;
    }
    return Finish(c);
}

Canvas Furnace(bool lit) {
    Canvas c(T, T);
    // The furnace has a brick front with a dark opening, and its glowing contents appear only when
    // lit. Like Block, it frames itself directly.
    c.Draw(Bricks(Hex(0x8A8A92), Hex(0x4A4A52), 8, 16, 8), 0, 0);
    c.Fill(8, 14, 16, 12, Hex(0x1A1A1A));
    if (lit) {
        c.ShadedEllipse(16, 22, 6, 4, Hex(0xE8843C));
        c.Disc(16, 23, 2, Hex(0xF0E070));
    }
    c.Frame(0, 0, T, T, kOutline);
    return c;
}

Canvas Chest(Rgba body, Rgba band) {
    Canvas c(T, T);
    c.Bevel(3, 8, 26, 22, body);
    c.Fill(3, 14, 26, 3, band);
    c.Fill(14, 14, 4, 6, Hex(0xF0C038));
    return Finish(c);
}

Canvas Torch(bool wall) {
    Canvas c(T, T);
    c.Fill(15, 14, 3, wall ? 10 : 16, Hex(0x7A4A2A));
    c.ShadedEllipse(16, 11, 4, 6, Hex(0xE8843C));
    c.Disc(16, 12, 2, Hex(0xF8F0A0));
    return Finish(c);
}

Canvas Fence(int sides) {  // bits: 1 up, 2 left, 4 right, 8 down
    Canvas c(T, T);
    Rgba wood = Hex(0xB8864B);
    // The post is always drawn. Each set bit adds rails or a stub reaching that edge, so sides 0
    // is a bare post and 15 joins all four edges.
    c.Bevel(13, 6, 6, 24, wood);
    if (sides & 2) c.Bevel(0, 12, 14, 4, wood), c.Bevel(0, 20, 14, 4, wood);
    if (sides & 4) c.Bevel(18, 12, 14, 4, wood), c.Bevel(18, 20, 14, 4, wood);
    if (sides & 1) c.Bevel(14, 0, 4, 7, wood);
    if (sides & 8) c.Bevel(14, 29, 4, 3, wood);
    return Finish(c);
}

Canvas Door(Rgba frame, Rgba inside, bool glow) {
    Canvas c(T, T);
    c.Bevel(4, 1, 24, 30, frame);
    c.Fill(8, 5, 16, 26, inside);
    if (glow) {
        // Four nested ellipses with r = 7, 5, 3 and 1, each 1.4 times taller than wide, are shaded
        // 1.1, 1.3, 1.5 and 1.7 from outer to inner.
        for (int r = 7; r > 0; r -= 2)
            c.Ellipse(16, 17, r, r * 1.4, Shade(inside, 1.0 + (8 - r) * 0.1));
    } else {
        c.Fill(19, 17, 2, 2, Hex(0xF0C038));
    }
    return Finish(c);
}

// (dx, dy) is a unit step along the belt. Three chevrons sit at -8, 0 and +8 pixels along it from
// the centre, each with two 4-pixel arms running forward and out to either side from its tip at
// (cx, cy). Conveyor(1, 0) puts the tips at x 8, 16 and 24 on row 16.
Canvas Conveyor(int dx, int dy) {
    Canvas c(T, T);
    c.Bevel(0, 0, T, T, Hex(0x505058));
    for (int k = 0; k < 3; ++k) {
        int cx = 16 + dx * (k * 8 - 8), cy = 16 + dy * (k * 8 - 8);
        for (int s = 0; s < 4; ++s) {
            c.Set(cx + dx * s - dy * s, cy + dy * s - dx * s, Hex(0xF0D048));
            c.Set(cx + dx * s + dy * s, cy + dy * s + dx * s, Hex(0xF0D048));
        }
    }
    c.Frame(0, 0, T, T, kOutline);
    return c;
}

// Crop chain stages: seed 0 .. ripe 3 (or 4 for the longest chains).
struct Chain {
    int first;
    // Object ids in growth order; ObjectCell finds an id here and turns its position in the list
    // into a plant stage.
    std::vector<int> ids;
    Rgba fruit;
};

const std::vector<Chain>& Chains() {
    // The list is built once, on the first call, and the same vector is returned afterwards.
    static const std::vector<Chain> chains = [] {
        std::vector<Chain> out = {{20, {20, 22, 23}, Hex(0xE8843C)},
                                  {50, {50, 52, 24}, Hex(0xC8A060)},
                                  {60, {60, 61, 62, 25}, Hex(0xE8843C)},
                                  {360, {360, 361, 362, 363}, Hex(0xE8C060)}};
        const std::uint32_t fruit[12] = {0xD83030, 0x78C050, 0xF0D048, 0xF0E0F0,
                                         0x7040A0, 0x60B040, 0xE0C0A0, 0x7848A0,
                                         0xE04020, 0x58B040, 0xE83050, 0xE04870};
        // Adds twelve more four-stage chains, each a run of four consecutive ids starting every 5
        // ids: 300..303, 305..308 and so on up to 355..358.
        for (int k = 0; k < 12; ++k) {
            int first = 300 + k * 5;
            out.push_back({first, {first, first + 1, first + 2, first + 3}, Hex(fruit[k])});
        }
        return out;
    }();
    return chains;
}

}  // namespace

// Crop chain ids are matched first, ahead of the switch. The remaining ids then go through single
// cases and finally the id ranges, and an id matched nowhere gets the faint marker at the end.
Canvas ObjectCell(int id) {
    for (const Chain& chain : Chains())
        for (std::size_t s = 0; s < chain.ids.size(); ++s)
            if (chain.ids[s] == id) {
                // Three-id chains skip stage 1, so their ids map to stages 0, 2 and 3; in {20, 22,
                // 23}, id 22 draws stage 2. Four-id chains map straight to stages 0..3.
                int stage = static_cast<int>(s) + (chain.ids.size() == 3 && s > 0 ? 1 : 0);
                return Plant(Hex(0x4FA84A), chain.fruit, stage, id);
            }
    switch (id) {
        case 0:
            return Empty();
        case 1:
            return Block(Hex(0x8A8A92), 1, 1);
        case 2:
            return Tree(Hex(0x38B764), Rgba{0, 0, 0, 0}, 2);
        case 3:
            return Block(Hex(0xB8864B), 4, 3);
        case 4:
            return Block(Hex(0xB0584C), 0, 4);
        case 5:
            return Block(Hex(0x9CC8E0), 2, 5);
        case 6:
            return Block(Hex(0xB8B8C8), 3, 6);
        case 7:
            return Furniture(20, Hex(0xB8864B));
        case 8:
            return Furnace(false);
        case 14:
            return Furnace(true);
        case 9: {
            Canvas c(T, T);
            c.ShadedEllipse(16, 18, 13, 11, Hex(0x3A2818));
            c.Ellipse(16, 20, 9, 7, Hex(0x100808));
            return Finish(c);
        }
        // Unlike its neighbours, this case returns without Finish, so it has no outline.
        case 28: {
            Canvas c(T, T);
            c.Ellipse(16, 20, 10, 7, Hex(0x5A3A24));
            c.Ellipse(16, 21, 7, 4, Hex(0x2A1810));
            return c;
        }
        case 12:
            return Chest(Hex(0xA0703C), Hex(0x6C4428));
        case 504:
            return Chest(Hex(0x8A8A9A), Hex(0x4A4A5A));
        case 13:
            return Flower(Hex(0xF0F0F0), 13);
        case 30:
            return Flower(Hex(0xF8F8F8), 30);
        case 31:
            return Flower(Hex(0x4870D0), 31);
        case 32:
            return Flower(Hex(0xD83030), 32);
        case 15: {
            Canvas c(T, T);
            c.ShadedEllipse(16, 17, 6, 13, Hex(0x2E8C48));
            c.ShadedEllipse(8, 15, 3, 6, Hex(0x2E8C48));
            c.ShadedEllipse(24, 12, 3, 6, Hex(0x2E8C48));
            Dots(&c, Hex(0xF0F0C0), 0, 1, 0);
            return Finish(c);
        }
        case 16:
        case 63:
        case 64:
        case 26: {
            Canvas c(T, T);
            // The bush radius depends on the id: 6 for 63, 9 for 64, and 12 for 16 and 26.
            // Centring at 30 - r keeps each bush resting near the bottom edge, and only ids 16 and
            // 26 get six berries, each id in its own colour.
            double r = id == 63 ? 6 : id == 64 ? 9 : 12;
            c.ShadedEllipse(16, 30 - r, r + 2, r, Hex(0x2E8C48));
            if (id == 16 || id == 26)
                for (int k = 0; k < 6; ++k)
                    c.ShadedDisc(8 + Noise(k, 0, id) * 16, 12 + Noise(k, 1, id) * 12, 2,
                                 id == 16 ? Hex(0x4870D0) : Hex(0xD03060));
            return Finish(c);
        }
        case 17:
            return Torch(false);
        case 18:
            return Torch(true);
        case 19:
            return Torch(true);
        case 27: {
            Canvas c(T, T);
            for (int k = 0; k < 5; ++k) {
                c.Line(6 + k * 5, 31, 7 + k * 5, 6 + (k % 2) * 4, Hex(0x7A9A48));
                c.ShadedEllipse(7 + k * 5, 8 + (k % 2) * 4, 1.5, 3, Hex(0x8C5A34));
            }
            return Finish(c);
        }
        case 33:
            return Furniture(16, Hex(0xA0703C));
        case 34:
            return Furniture(17, Hex(0x8850B8));
        case 35:
            return Furniture(18, Hex(0xB8864B));
        case 36:
            return Tree(Hex(0x38B764), Rgba{0, 0, 0, 0}, 0);
        case 365:
            return Tree(Hex(0x6C7A38), Rgba{0, 0, 0, 0}, 0);
        case 37: {
            Canvas c(T, T);
            c.ShadedEllipse(16, 20, 13, 10, Hex(0x5C6C30));
            for (int k = 0; k < 8; ++k)
                c.Set(6 + Noise(k, 0, 37) * 20, 12 + Noise(k, 1, 37) * 14, Hex(0xE0D0A0));
            return Finish(c);
        }
        case 40:
            return Rock(Hex(0x8A8A92), Hex(0x202020), 40);
        case 77:
            return Rock(Hex(0x6A6A80), Hex(0x73EFF7), 77);
        case 78:
            return Rock(Hex(0x8A8A92), Hex(0xC8A080), 78);
        case 79:
            return Rock(Hex(0x8A8A92), Hex(0xF0C038), 79);
        case 80:
            return Block(Hex(0x303034), 1, 80);
        case 81:
            return Block(Hex(0x73EFF7), 2, 81);
        case 41: {
            Canvas c(T, T);
            for (int k = 0; k < 3; ++k) {
                c.Bevel(2, 10 + k * 7, 28, 7, Hex(0x8C5A34));
                c.ShadedDisc(5, 13.5 + k * 7, 3, Hex(0xD8B080));
            }
            return Finish(c);
        }
        case 42: {
            Canvas c(T, T);
            c.Bevel(2, 8, 28, 22, Hex(0xE8C060));
            c.Fill(2, 14, 28, 2, Hex(0xA08040));
            c.Fill(2, 23, 28, 2, Hex(0xA08040));
            return Finish(c);
        }
        case 45:
            return Mound(Hex(0xF0F4FF));
        case 53:
        case 54: {
            Canvas c(T, T);
            c.Bevel(13, 0, 6, 30, Hex(0x505058));
            c.Bevel(8, 27, 16, 5, Hex(0x404048));
            return Finish(c);
        }
        case 55:
        case 56: {
            Canvas c(T, T);
            Rgba sheet = Hex(0x4870D0);
            if (id == 55) {
                c.Bevel(3, 4, 26, 28, Hex(0xA0703C));
                c.Bevel(6, 8, 20, 10, Hex(0xF0F0F0));
                c.Fill(6, 20, 20, 12, sheet);
            } else {
                c.Fill(3, 0, 26, 24, Hex(0xA0703C));
                c.Fill(6, 0, 20, 20, sheet);
                c.Bevel(3, 24, 26, 6, Hex(0x8C5A34));
            }
            return Finish(c);
        }
        case 70:
            return Mound(Hex(0x8C5A34));
        case 71:
            return Mound(Hex(0x8A8A92));
        case 72:
            return Mound(Hex(0xE8D49C));
        case 73:
            return Mound(Hex(0x4FA84A));
        case 74:
            return Mound(Hex(0x2E6F40));
        case 75:
            return Mound(Hex(0xB0684C));
        case 93:
            return Furniture(15, Hex(0xC83C3C));
        case 94: {
            Canvas c(T, T);
            c.Fill(15, 2, 2, 5, Hex(0x505058));
            c.Bevel(9, 7, 14, 20, Hex(0x505058));
            c.Fill(11, 10, 10, 14, Hex(0xF8E070));
            c.Disc(16, 17, 3, Hex(0xFFFFF0));
            return Finish(c);
        }
        case 96:
            return Furniture(19, Hex(0xB8864B));
        case 120:
            return Furniture(0, Hex(0xB8864B));
        case 121:
            return Furniture(1, Hex(0xB8864B));
        case 125:
            return Furniture(2, Hex(0x8C5A34));
        case 126:
            return Furniture(3, Hex(0x6C4428));
        case 130:
            return Furniture(4, Hex(0x2A2A30));
        case 133:
        case 134: {
            Canvas c(T, T);
            c.Fill(15, 12, 3, 16, Hex(0x505058));
            c.Bevel(9, 27, 15, 4, Hex(0x505058));
            c.ShadedEllipse(16, 9, 9, 7, id == 133 ? Hex(0xF8E070) : Hex(0x8C8470));
            return Finish(c);
        }
        case 135:
            return Furniture(7, Hex(0x4870D0));
        case 136:
            return Furniture(3, Hex(0xB8864B));
        case 140:
            return Furniture(13, Hex(0x8C5A34));
        case 142:
        case 143:
            return Furniture(14, Hex(0xB0684C));
        case 144:
            return Furniture(8, Hex(0x8C5A34));
        case 145:
            return Furniture(9, Hex(0xB8864B));
        case 146:
            return Furniture(10, Hex(0x8C5A34));
        case 154:
            return Furniture(5, Hex(0xC83C3C));
        case 155:
            return Furniture(6, Hex(0xA0703C));
        case 156:
            return Furniture(11, Hex(0xB8864B));
        case 166:
            return Furniture(3, Hex(0xC8A060));
        case 176:
            return Furniture(12, Hex(0xA0703C));
        case 501:
            return Door(Hex(0x505068), Hex(0x8850B8), true);
        case 502:
            return Door(Hex(0xA0703C), Hex(0xF8E070), true);
        case 503:
            return Door(Hex(0xA0703C), Hex(0x1A1C2C), false);
        case 506:
            return Door(Hex(0xF0C038), Hex(0xB08828), false);
        case 507:
            return Door(Hex(0xD8D8E0), Hex(0x9898A8), false);
        case 508: {
            Canvas c(T, T);
            c.ShadedEllipse(16, 20, 11, 9, Hex(0x5FCDE4));
            c.Disc(14, 17, 3, Hex(0xE0FFFF));
            return Finish(c);
        }
        case 509: {
            Canvas c(T, T);
            c.Bevel(12, 22, 8, 9, Hex(0x505068));
            for (int y = 0; y < 20; ++y) {
                // The half-width climbs from 1 to 4 over rows 0..7, jumps to 5 at row 8 and
                // shrinks back to 1 by row 19. The upper eight rows are shaded by 1.25.
                int half = y < 8 ? y / 2 + 1 : (20 - y) / 3 + 1;
                c.Fill(16 - half, 2 + y, half * 2, 1, Shade(Hex(0x73EFF7), y < 8 ? 1.25 : 0.9));
            }
            return Finish(c);
        }
        case 510: {  // statue
            Canvas c(T, T);
            c.Bevel(8, 24, 16, 7, Hex(0x9A9AA0));
            c.ShadedEllipse(16, 16, 6, 8, Hex(0xC0C0C8));
            c.ShadedDisc(16, 6, 4, Hex(0xC0C0C8));
            return Finish(c);
        }
        case 511:
            return Block(Hex(0xE0E0E8), 4, 511);
        case 512: {
            Canvas c(T, T);
            c.ShadedEllipse(16, 22, 14, 8, Hex(0x9A9AA0));
            c.Ellipse(16, 21, 10, 5, Hex(0x4870D0));
            c.Fill(15, 6, 3, 14, Hex(0x9A9AA0));
            c.Disc(16, 6, 3, Hex(0x73A8F0));
            return Finish(c);
        }
        case 513: {
            Canvas c(T, T);
            c.Fill(4, 2, 24, 3, Hex(0x7A4A2A));
            c.Fill(7, 5, 18, 20, Hex(0xB13E53));
            c.Fill(7, 25, 9, 5, Hex(0xB13E53));
            c.Fill(16, 25, 9, 3, Hex(0xB13E53));
            c.Disc(16, 14, 4, Hex(0xF0C038));
            return Finish(c);
        }
        case 514:
            return Block(Hex(0xB08850), 4, 514);
        case 515: {
            Canvas c(T, T);
            c.ShadedEllipse(16, 20, 10, 10, Hex(0xB0684C));
            c.Fill(12, 6, 8, 6, Hex(0xB0684C));
            return Finish(c);
        }
        case 516: {
            Canvas c(T, T);
            c.Bevel(4, 12, 24, 8, Hex(0x505058));
            c.Fill(10, 20, 12, 8, Hex(0x404048));
            c.Bevel(6, 28, 20, 3, Hex(0x404048));
            return Finish(c);
        }
        case 517: {
            Canvas c(T, T);
            c.ShadedEllipse(16, 22, 12, 8, Hex(0x8A8A92));
            c.Ellipse(16, 21, 8, 5, Hex(0x1A2C50));
            c.Fill(5, 2, 3, 20, Hex(0x7A4A2A));
            c.Fill(24, 2, 3, 20, Hex(0x7A4A2A));
            c.Fill(4, 2, 24, 3, Hex(0x8C5A34));
            return Finish(c);
        }
        case 518:
        case 519: {
            Canvas c(T, T);
            if (id == 518) c.Bevel(12, 16, 8, 15, Hex(0x7A4A2A));
            c.ShadedDisc(16, id == 518 ? 11 : 20, 8, Hex(0xE8E0C8));
            c.Fill(11, id == 518 ? 9 : 18, 3, 3, Hex(0x1A1C2C));
            c.Fill(18, id == 518 ? 9 : 18, 3, 3, Hex(0x1A1C2C));
            if (id == 519) c.Bevel(4, 26, 24, 3, Hex(0xE8E0C8));
            return Finish(c);
        }
        case 520: {
            Canvas c(T, T);
            c.Fill(0, 26, T, 6, Hex(0x505058));
            // Four shapes stand 8 pixels apart above a base strip at y 26..31. Each is 12 rows
            // tall and grows to 1, 3, 5 and then 7 pixels wide, one step every three rows.
            for (int k = 0; k < 4; ++k)
                for (int y = 0; y < 12; ++y)
                    c.Fill(k * 8 + y / 3, 14 + y, 8 - 2 * (y / 3) > 0 ? 2 * (y / 3) + 1 : 1, 1,
                           Hex(0xD8D8E0));
            return Finish(c);
        }
        case 521:
            return Conveyor(0, -1);
        case 522:
            return Conveyor(1, 0);
        case 523:
            return Conveyor(-1, 0);
        case 524:
            return Conveyor(0, 1);
        default:
            break;
    }
    if (id >= 150 && id <= 175) {
        // Fence pieces by the sides they join: up 1, left 2, right 4, down 8.
        const std::pair<int, int> pieces[] = {
            {161, 0}, {174, 1}, {175, 2},  {172, 3},  {165, 4},  {170, 5},  {171, 6},  {173, 7},
            {164, 8}, {160, 9}, {152, 10}, {163, 11}, {150, 12}, {153, 13}, {162, 14}, {151, 15}};
        // Ids in 150..175 that are missing from the table continue to the range checks below and,
        // matching none, end at the marker. Ids 154, 155, 156 and 166 never get here because the
        // switch above handles them.
        for (auto [piece, sides] : pieces)
            if (piece == id) return Fence(sides);
    }
    if (id >= 180 && id <= 193) {
        Canvas c(T, T);
        c.Fill(6, 2, 2, 29, Hex(0x7A4A2A));
        Rgba flag = Hex(kColours[(id - 180) % 10]);
        for (int y = 0; y < 14; ++y)
            c.Fill(8, 3 + y, 20 - y * (id % 2 ? 1 : 0), 1, Shade(flag, y < 7 ? 1.1 : 0.9));
        return Finish(c);
    }
    if (id >= 380 && id <= 388) {
        bool sun = id <= 383;
        // Ids 380..383 map directly to stages 0..3, and ids 384..388 compress to 0, 0, 1, 2, 3
        // through * 3 / 4. The min then lifts every stage above 0 by one and caps it at 3, so the
        // bare-trunk stage 1 never appears; id 386 gives 1 and then 2.
        int stage = sun ? id - 380 : (id - 384) * 3 / 4;
        return Tree(sun ? Hex(0xC8B040) : Hex(0x6078C0), sun ? Hex(0xF0C038) : Hex(0xB0C8F0),
                    std::min(stage + (stage > 0), 3));
    }
    if (id >= 370 && id <= 377 && id != 372) {
        // Indexed by id - 370; entry 2 is never read because 372 is excluded above.
        const std::uint32_t petals[8] = {0xE83050, 0xC81830, 0,        0xF8F8F8,
                                         0x7040D0, 0xE888D0, 0x8850B8, 0xA888E0};
        return Flower(Hex(petals[id - 370]), id);
    }
    if (id >= 700 && id <= 709) {
        // These are pattern 1 blocks in the colour picked by the last digit, with a second, denser
        // speckle pass.
        Canvas c = Block(Hex(kColours[id - 700]), 1, id);
        c.Speckle(2, 2, 28, 28, 0.3, id);
        return c;
    }
    if (id >= 760 && id <= 819) {
        // k / 10 picks patterns 0..5 and k % 10 picks the colour. Id 795 gives k = 35, which is
        // pattern 3 (tiles) in kColours[5].
        int k = id - 760;
        return Block(Hex(kColours[k % 10]), k / 10, id);
    }
    // An id the game never shows: a faint marker, so a stray id is visible.
    Canvas c(T, T);
    c.Frame(8, 8, 16, 16, Rgba{255, 0, 255, 160});
    return c;
}

// Draws the layer that covers a cell from above, such as signal-post tops and tree canopies.
// Unlisted cells return an empty canvas with no outline.
Canvas TopCell(int cell) {
    Canvas c(T, T);
    // The canopy is shared by the tree cases: an ellipse resting on the bottom edge (centred at 32
    // - size), plus three fruit discs when the fruit alpha is nonzero. It draws into c, captured
    // by reference.
    auto canopy = [&](Rgba leaves, Rgba fruit, int size) {
        c.ShadedEllipse(16, 32 - size, size + 2, size, leaves);
        if (fruit.a) {
            c.ShadedDisc(10, 20, 3, fruit);
            c.ShadedDisc(21, 15, 3, fruit);
            c.ShadedDisc(16, 25, 3, fruit);
        }
    };
    switch (cell) {
        case 2:
        case 3: {  // signal post tops: off and on
            c.Fill(13, 20, 6, 12, Hex(0x505058));
            c.ShadedDisc(16, 14, 8, cell == 3 ? Hex(0x5CB848) : Hex(0xC83C3C));
            break;
        }
        case 4:
            canopy(Hex(0x38B764), Rgba{0, 0, 0, 0}, 14);
            break;
        case 20:
        case 21:
        case 22:
        case 23:
            // Cells 20..23 make the canopy 6, 9, 12 and 15 tall, with fruit only on cell 23.
            canopy(Hex(0xC8B040), cell == 23 ? Hex(0xF0C038) : Rgba{0, 0, 0, 0},
                   6 + (cell - 20) * 3);
            break;
        case 30:
        case 31:
        case 32:
        case 33:
        case 34:
            // Cells 30..34 grow from 6 to 14 in steps of 2, with fruit only on cell 34.
            canopy(Hex(0x6078C0), cell == 34 ? Hex(0xB0C8F0) : Rgba{0, 0, 0, 0},
                   6 + (cell - 30) * 2);
            break;
        default:
            // Returns early so that empty cells skip the outline.
            return c;
    }
    c.Outline(0, 0, T, T, kOutline);
    return c;
}

// Lays cells out row by row: cell k goes to column k % across and row k / across, so with 16
// across, cell 35 lands in column 3, row 2. cell is called once for each index from 0 to Cells() -
// 1, and each picture is drawn at the top-left corner of its slot.
Canvas BuildSheet(const Sheet& sheet, Canvas (*cell)(int)) {
    Canvas out(sheet.across * sheet.cellWidth, sheet.down * sheet.cellHeight);
    for (int k = 0; k < sheet.Cells(); ++k)
        out.Draw(cell(k), (k % sheet.across) * sheet.cellWidth,
                 (k / sheet.across) * sheet.cellHeight);
    return out;
}

// Writes the terrain, object and top-layer sheets, each to the path that its sheet description
// names.
void WriteTileSheets(Output* out) {
    out->WritePicture(sheets::kTerrain.path, BuildSheet(sheets::kTerrain, TerrainCell));
    out->WritePicture(sheets::kObjects.path, BuildSheet(sheets::kObjects, ObjectCell));
    out->WritePicture(sheets::kTops.path, BuildSheet(sheets::kTops, TopCell));
}
