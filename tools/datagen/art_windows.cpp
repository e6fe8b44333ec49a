/*
 * Builds the window, screen and small sprite pictures that the tools write as PNG data. Window
 * draws a shared bordered parchment panel, and Slots, Label, Arrow and Inventory draw onto it at
 * fixed pixel offsets. FullScreen, Page and Ending build whole help and ending screens on top of
 * that. Paths lazily builds one fixed list of 22 output paths, and WindowPictureSet pairs paths 0
 * to 20 with canvases in index order. It then appends the cursor, heart and compass sheets under
 * their own sheet paths. WriteWindowPictures hands every pair to the output.
 */
#include <cmath>

#include "tools/datagen/art.h"
#include "tools/datagen/pixel_font.h"

namespace {

const Rgba kOutline = Hex(0x1A1C2C);
// Slots draws with kSlot at full strength and shaded by 0.75 and 0.6, which gives each slot a
// face, a dark inner edge and a frame from one base colour.
const Rgba kPanel = Hex(0xD8C8A8), kPanelDark = Hex(0x8C6C48), kSlot = Hex(0xB8A078);

// A window frame: a wooden border around a parchment panel.
Canvas Window(int w, int h, const std::string& title) {
    Canvas c(w, h);
    c.Fill(0, 0, w, h, kOutline);
    // The bevel sits 2 pixels in and the panel 6 pixels in, so a 336-wide window has a panel from
    // x = 6 to 329 for the slots and labels drawn later.
    c.Bevel(2, 2, w - 4, h - 4, kPanelDark);
    c.Fill(6, 6, w - 12, h - 12, kPanel);
    // The last argument comes from w * h only, so every window of one size gets the same value;
    // 336 x 264 gives 88704.
    c.Speckle(6, 6, w - 12, h - 12, 0.05, static_cast<std::uint32_t>(w * h));
    if (!title.empty()) DrawText(&c, 10, 8, title, Hex(0x5D4037));
    return c;
}

// Sunken slots of 24 x 24 in a grid at (x, y).
void Slots(Canvas* c, int x, int y, int columns, int rows) {
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < columns; ++k) {
            // Slots step by exactly 24, so neighbouring frames touch; 12 columns span 288 pixels,
            // from x = 24 to 312 in the item windows.
            int sx = x + k * 24, sy = y + r * 24;
            // The dark 24 x 24 fill under a light 23 x 23 fill offset by one leaves a dark top row
            // and left column, so the slot looks sunken before the frame goes over it.
            c->Fill(sx, sy, 24, 24, Shade(kSlot, 0.75));
            c->Fill(sx + 1, sy + 1, 23, 23, kSlot);
            c->Frame(sx, sy, 24, 24, Shade(kSlot, 0.6));
        }
}

void Label(Canvas* c, int x, int y, const std::string& text) {
    DrawText(c, x, y, text, Hex(0x5D4037));
}

// The inventory part every item window shares: the bag at +96 and the hotbar at +216.
void Inventory(Canvas* c, int bagY, int hotbarY) {
    // Both labels sit 10 pixels above their grids, so bagY and hotbarY must leave room for a text
    // line above them.
    Slots(c, 24, bagY, 12, 4);
    Slots(c, 24, hotbarY, 12, 1);
    Label(c, 24, bagY - 10, "BAG");
    Label(c, 24, hotbarY - 10, "HOTBAR");
}

void Arrow(Canvas* c, int x, int y) {
    // The shaft covers rows y+3 to y+6, and the head narrows from 10 rows at x+10 by 2 per column,
    // so k = 5 has height 0 and the arrow ends at x+14.
    c->Fill(x, y + 3, 10, 4, Hex(0x5D4037));
    for (int k = 0; k < 6; ++k)
        c->Fill(x + 10 + k, y + k, 1, 10 - 2 * k, Hex(0x5D4037));
}

Canvas FullScreen(Rgba top, Rgba bottom) {
    Canvas c(640, 360);
    for (int y = 0; y < 360; ++y)
        c.Fill(0, y, 640, 1, Mix(top, bottom, y / 360.0));
    return c;
}

Canvas Page(const std::string& heading, const std::vector<std::string>& lines) {
    // The empty title makes Window skip its title text, so the larger heading in red takes that
    // place instead.
    Canvas c = Window(576, 296, "");
    DrawText(&c, 24, 20, heading, Hex(0xB13E53), 2);
    // Lines sit 14 pixels apart from y = 56; nine lines, as on the welcome page, end at y = 168,
    // clear of the footer at 270.
    for (std::size_t k = 0; k < lines.size(); ++k)
        DrawText(&c, 24, 56 + static_cast<int>(k) * 14, lines[k], Hex(0x3A2A20));
    DrawText(&c, 360, 270, "DECIDE: next   CANCEL: hide help", Hex(0x8C6C48));
    return c;
}

// slide indexes arrays of three with no check, so it must be 0, 1 or 2.
Canvas Ending(int slide) {
    const Rgba tops[3] = {Hex(0x1A1C2C), Hex(0x5D275D), Hex(0xEF7D57)};
    const Rgba bottoms[3] = {Hex(0x29366F), Hex(0xEF7D57), Hex(0xFFCD75)};
    Canvas c = FullScreen(tops[slide], bottoms[slide]);
    const char* lines[3][2] = {{"The last shade has faded.", "The long night is over."},
                               {"Over the hills the sky turns red.", "Brask wakes again."},
                               {"THE END", "Thank you for playing."}};
    // The disc rises and grows with the slide: slide 0 is at y = 250 with radius 40, and slide 2
    // is at y = 170 with radius 60.
    c.Disc(320, 250 - slide * 40, 40 + slide * 10, Mix(bottoms[slide], Hex(0xFFFFFF), 0.5));
    for (int x = 0; x < 640; ++x) {
        // One column per x; each column is filled from its noise-lowered top down to the bottom
        // edge at 360, which forms a hill silhouette.
        int top = 300 - static_cast<int>(30 * SmoothNoise(x, 0, 80, 3 + slide));
        c.Fill(x, top, 1, 360 - top, Hex(0x1A1C2C));
    }
    // Centring subtracts half the scaled text width from 320, the middle of the 640-wide screen.
    DrawOutlinedText(&c, 320 - TextWidth(lines[slide][0], 3) / 2, 60, lines[slide][0],
                     Hex(0xFFFFFF), kOutline, 3);
    DrawOutlinedText(&c, 320 - TextWidth(lines[slide][1], 2) / 2, 110, lines[slide][1],
                     Hex(0xFFCD75), kOutline, 2);
    return c;
}

const std::vector<std::string>& Paths() {
    // The lambda runs once, on the first call, and later calls return the same vector.
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> p;
        // Indices below 10 get a leading zero, so the names run window00.png to window21.png.
        for (int k = 0; k < 22; ++k)
            p.push_back("Data/Play/Image/window" + std::string(k < 10 ? "0" : "") +
                        std::to_string(k) + ".png");
        // Entry 21 is replaced by the items sheet path rather than a numbered window name.
        p[21] = sheets::kItems.path;
        return p;
    }();
    return paths;
}

}  // namespace

// Returns a copy of the shared list, so callers can change it without touching Paths.
std::vector<std::string> WindowPicturePaths() {
    return Paths();
}

std::vector<std::pair<std::string, Canvas>> WindowPictureSet() {
    std::vector<std::pair<std::string, Canvas>> pictures;
    // Each block below must use the path index its comment names, since paths[k] fixes the file
    // for picture k.
    const std::vector<std::string>& paths = Paths();
    // 0: statistics, numbers at (368, 88) ... (320, 248) in the bitmap font.
    {
        Canvas c = FullScreen(Hex(0x29366F), Hex(0x1A1C2C));
        Canvas board = Window(440, 240, "");
        // The 440-wide board at x = 100 leaves 100 pixels on each side of the 640-wide screen.
        c.Draw(board, 100, 56);
        DrawText(&c, 240, 66, "RECORD OF YOUR DAYS", Hex(0xB13E53), 1);
        const char* labels[6] = {"DEFEATED",     "SPECIAL SOLD", "MONEY",
                                 "COLLECTION %", "PICKED UP",    "DISTANCE"};
        const int ys[6] = {88, 120, 152, 184, 216, 248};
        for (int k = 0; k < 6; ++k)
            DrawText(&c, 130, ys[k] + 4, labels[k], Hex(0x3A2A20), 2);
        pictures.emplace_back(paths[0], c);
    }
    // 1: hand crafting: grid at (+192, +24), result at (+264, +36), money at (+90, +32).
    {
        Canvas c = Window(336, 264, "HAND CRAFTING");
        Slots(&c, 192, 24, 2, 2);
        Arrow(&c, 244, 42);
        Slots(&c, 264, 36, 1, 1);
        Label(&c, 24, 34, "MONEY");
        Inventory(&c, 96, 216);
        pictures.emplace_back(paths[1], c);
    }
    // 2: workbench: grid at (+120, +12), result at (+216, +36).
    {
        Canvas c = Window(336, 264, "WORKBENCH");
        Slots(&c, 120, 12, 3, 3);
        Arrow(&c, 194, 42);
        Slots(&c, 216, 36, 1, 1);
        Inventory(&c, 96, 216);
        pictures.emplace_back(paths[2], c);
    }
    // 3: storage at (152, -24): chest 5 rows at +24, bag at +168, hotbar at +288. The
    // picture's first 24 rows lie above the screen, so the title stands in the margin right
    // of the chest rows, one letter under the other.
    {
        Canvas c = Window(336, 336, "");
        const std::string title = "CHEST";
        // The letters are centred on the five chest rows from y = 24 to 144: 24 + (120 - 45) / 2 =
        // 61, so the letters sit at 61, 70, 79, 88 and 97, at x = 318 past the last column's edge
        // at 312.
        const int titleTop = 24 + (5 * 24 - static_cast<int>(title.size()) * 9) / 2;
        for (std::size_t k = 0; k < title.size(); ++k)
            Label(&c, 318, titleTop + static_cast<int>(k) * 9, title.substr(k, 1));
        Slots(&c, 24, 24, 12, 5);
        Inventory(&c, 168, 288);
        pictures.emplace_back(paths[3], c);
    }
    // 4: furnace: material (+127, +15), fuel (+127, +63), output (+187, +39).
    {
        Canvas c = Window(336, 264, "FURNACE");
        Slots(&c, 127, 15, 1, 1);
        Slots(&c, 127, 63, 1, 1);
        // The flame sits at y = 52, in the gap between the ore slot (rows 15 to 39) and the fuel
        // slot (rows 63 to 87).
        c.ShadedEllipse(139, 52, 5, 4, Hex(0xE8843C));
        Arrow(&c, 158, 42);
        Slots(&c, 187, 39, 1, 1);
        Label(&c, 80, 22, "ORE");
        Label(&c, 80, 70, "FUEL");
        Inventory(&c, 96, 216);
        pictures.emplace_back(paths[4], c);
    }
    // 5: selling: slots at (+24, +36); totals at (+216, +12) and (+216, +72).
    {
        Canvas c = Window(336, 264, "SELL");
        Slots(&c, 24, 36, 12, 1);
        c.Fill(212, 10, 100, 16, Hex(0xF0E8D0));
        c.Fill(212, 70, 100, 16, Hex(0xF0E8D0));
        Label(&c, 150, 14, "TOTAL");
        Label(&c, 150, 74, "MONEY");
        Inventory(&c, 96, 216);
        pictures.emplace_back(paths[5], c);
    }
    // 6: shop: goods at (+24, +36) with counts below; totals as the selling window.
    {
        Canvas c = Window(336, 264, "SHOP");
        Slots(&c, 24, 36, 12, 1);
        c.Fill(24, 61, 288, 14, Hex(0xE8DCC0));
        c.Fill(212, 10, 100, 16, Hex(0xF0E8D0));
        c.Fill(212, 76, 100, 16, Hex(0xF0E8D0));
        Label(&c, 150, 14, "CART");
        Label(&c, 150, 80, "MONEY");
        Inventory(&c, 96, 216);
        pictures.emplace_back(paths[6], c);
    }
    // 7: record box: slot 0 at (+72, +36), slots 1..6 from (+168, +36).
    {
        Canvas c = Window(336, 264, "RECORD BOX");
        Slots(&c, 72, 36, 1, 1);
        Label(&c, 60, 64, "PLAYING");
        Slots(&c, 168, 36, 6, 1);
        Inventory(&c, 96, 216);
        pictures.emplace_back(paths[7], c);
    }
    // 8: display stand: the stack at (+157, +36).
    {
        Canvas c = Window(336, 264, "DISPLAY STAND");
        c.Bevel(145, 58, 48, 8, Hex(0xB8864B));
        Slots(&c, 157, 36, 1, 1);
        Inventory(&c, 96, 216);
        pictures.emplace_back(paths[8], c);
    }
    // 9: recipes (full screen): list at (30, 132), preview at (262, 38).
    {
        Canvas c = FullScreen(Hex(0x5D4037), Hex(0x3A2A20));
        Canvas w = Window(620, 340, "RECIPES");
        c.Draw(w, 10, 10);
        // The 24 x 9 list spans 576 x 216 pixels, from (30, 132) to (606, 348), inside the window
        // drawn from (10, 10) to (630, 350).
        Slots(&c, 30, 132, 24, 9);
        Slots(&c, 262, 38, 3, 3);
        Arrow(&c, 338, 60);
        Slots(&c, 363, 38, 1, 1);
        Slots(&c, 389, 90, 1, 1);
        Label(&c, 300, 100, "USES");
        pictures.emplace_back(paths[9], c);
    }
    // 10: the end mark of the statistics.
    {
        Canvas c(96, 40);
        c.Fill(0, 0, 96, 40, kOutline);
        c.Bevel(2, 2, 92, 36, Hex(0xB13E53));
        // x is 48, half the 96-wide badge, minus half the scaled text width.
        DrawText(&c, 48 - TextWidth("FINE", 2) / 2, 13, "FINE", Hex(0xFFFFFF), 2);
        pictures.emplace_back(paths[10], c);
    }
    // 11..16: picture pages.
    pictures.emplace_back(
        paths[11],
        Page("WELCOME TO BRASK", {"The sun is up: the first day begins.",
                                  "Walk with the pad or the arrow keys. Hold RUN to go faster.",
                                  "Hold MINE in front of trees, rocks and ground to gather them.",
                                  "Press CRAFT to open the hand crafting window.",
                                  "Craft a workbench from four logs and place it with USE.",
                                  "Nights are dangerous: light torches and stay near them.",
                                  "Sleep in a bed to pass the night and set your return point.",
                                  "Sell crops in a selling box and buy seeds at shop stalls.",
                                  "Ten strange doors lie somewhere in the world ..."}));
    // A page with a heading and one line takes the slot at index 12.
    pictures.emplace_back(paths[12], Page("NOTES", {"(kept for later)"}));
    pictures.emplace_back(paths[13],
                          Page("FARMING", {"Till soil with a hoe, plant seeds and water them.",
                                           "Watered crops grow a stage with each dawn and dusk."}));
    pictures.emplace_back(
        paths[14], Page("SMELTING", {"A furnace turns ore into ingots and food into meals.",
                                     "Put fuel below and the ore above; START takes the output."}));
    pictures.emplace_back(
        paths[15], Page("ANIMALS", {"Lure animals with a wheat bundle and lead them to a pen.",
                                    "Pens keep them safe and bring them back each visit."}));
    pictures.emplace_back(paths[16],
                          Page("THE DOORS", {"Each warp door leads to an old place with treasure.",
                                             "A compass shows the way to the nearest door."}));
    // 17: the hotbar frame: slots at (+3 + 27 k, +3).
    {
        Canvas c(330, 30);
        c.Fill(0, 0, 330, 30, kOutline);
        c.Bevel(1, 1, 328, 28, kPanelDark);
        for (int k = 0; k < 12; ++k) {
            // Slots here step by 27, not 24, which leaves 3-pixel gaps; the last one ends at 3 +
            // 27 * 11 + 24 = 324, inside the 328-wide bevel.
            c.Fill(3 + 27 * k, 3, 24, 24, Shade(kSlot, 0.75));
            c.Fill(4 + 27 * k, 4, 23, 23, kSlot);
        }
        pictures.emplace_back(paths[17], c);
    }
    // The ending slides take paths 18, 19 and 20, in slide order.
    for (int slide = 0; slide < 3; ++slide)
        pictures.emplace_back(paths[18 + slide], Ending(slide));

    // Small play sprites: the cursor (0 plain, 1-4 cracks, 20-25 the float), the hearts
    // (3 empty, 4 part, 5 full) and the compass arrow (0-7 directions, 8 here).
    Canvas cursor(sheets::kCursor.across * 32, sheets::kCursor.down * 32);
    for (int k = 0; k < sheets::kCursor.Cells(); ++k) {
        // Cells are laid out eight per row, so k = 21 lands at column 5, row 2, that is (160, 64);
        // cells 5 to 19 and any above 25 stay clear.
        int x = (k % 8) * 32, y = (k / 8) * 32;
        if (k == 0) {
            cursor.Frame(x, y, 32, 32, Hex(0xFFFFFF));
            cursor.Frame(x + 1, y + 1, 30, 30, Rgba{255, 255, 255, 90});
        } else if (k >= 1 && k <= 4) {
            Rgba crack = Rgba{20, 20, 30, 220};
            // Each crack stage keeps the lines of the stages before it and adds one more, so stage
            // 4 has five lines.
            cursor.Line(x + 16, y + 16, x + 16 - k * 3, y + 16 - k * 3, crack);
            if (k >= 2) cursor.Line(x + 16, y + 16, x + 16 + k * 3, y + 16 - k * 2, crack);
            if (k >= 3) cursor.Line(x + 16, y + 16, x + 16 + k * 2, y + 16 + k * 3, crack);
            if (k >= 4)
                cursor.Line(x + 16, y + 16, x + 4, y + 28, crack),
                    cursor.Line(x + 6, y + 6, x + 2, y + 14, crack);
        } else if (k >= 20 && k <= 25) {
            // The float's drop per frame is 0, 1, 2, 3, 5 and 7 for k = 20 to 25.
            int dy = k == 21 ? 1 : k == 22 ? 2 : k >= 23 ? (k - 23) * 2 + 3 : 0;
            Rgba ripple = Rgba{200, 230, 255, 200};
            cursor.Ellipse(x + 16, y + 20, 8 + (k >= 23 ? 4 : 0), 3, ripple);
            // Drawing a clear, smaller ellipse over the ripple hollows it into a ring; frames 23
            // to 25 widen both by 4.
            cursor.Ellipse(x + 16, y + 20, 6 + (k >= 23 ? 4 : 0), 2, kClear);
            cursor.ShadedDisc(x + 16, y + 15 + dy, 4, Hex(0xC83C3C));
            cursor.Fill(x + 12, y + 15 + dy, 9, 2, Hex(0xF0F0F0));
        }
    }
    pictures.emplace_back(sheets::kCursor.path, cursor);

    // The sheet has six 16-pixel cells, but only cells 3 to 5 are drawn, so cells 0 to 2 stay
    // clear.
    Canvas hearts(6 * 16, 16);
    for (int k = 3; k <= 5; ++k) {
        Canvas h(16, 16);
        Rgba red = Hex(0xD83040);
        // Two lobes and a point; limit cuts the heart at a column (a part heart).
        auto shape = [&](Rgba colour, int limit) {
            Canvas full(16, 16);
            full.Disc(4.5, 5.5, 4, colour);
            full.Disc(11.5, 5.5, 4, colour);
            for (int y = 6; y < 15; ++y)
                full.Fill(1 + (y - 6) * 7 / 9, y, 14 - 2 * ((y - 6) * 7 / 9), 1, colour);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < limit; ++x)
                    if (full.Opaque(x, y)) h.Set(x, y, colour);
        };
        // The dark heart is always drawn first; red covers it fully for k = 5 and half for k = 4,
        // and k = 3 stays dark.
        shape(Hex(0x4A3A40), 16);
        if (k == 5) shape(red, 16);
        if (k == 4) shape(red, 8);
        h.Outline(0, 0, 16, 16, kOutline);
        hearts.Draw(h, k * 16, 0);
    }
    pictures.emplace_back(sheets::kHearts.path, hearts);

    Canvas compass(9 * 32, 32);
    // Frame k: 0 up, 1 up-right, 2 right, 3 down-right, 4 down, 5 down-left, 6 left, 7 up-left.
    const double angles[8] = {-1.5708, -0.7854, 0.0, 0.7854, 1.5708, 2.3562, 3.1416, -2.3562};
    for (int k = 0; k < 9; ++k) {
        Canvas a(32, 32);
        a.ShadedDisc(16, 16, 14, Hex(0xB08850));
        a.Disc(16, 16, 11, Hex(0xF0E8D0));
        if (k < 8) {
            double ang = angles[k];
            for (int r = 0; r < 10; ++r) {
                int px = 16 + static_cast<int>(std::lround(std::cos(ang) * r));
                int py = 16 + static_cast<int>(std::lround(std::sin(ang) * r));
                // Steps with r below 6 draw 3 x 3 blocks around the point and later steps draw 2 x
                // 2 blocks, so the needle is thick near the hub and thin at the tip.
                a.Fill(px - (r < 6 ? 1 : 0), py - (r < 6 ? 1 : 0), r < 6 ? 3 : 2, r < 6 ? 3 : 2,
                       Hex(0xC83C3C));
            }
        } else {
            // Frame 8 has no direction and shows a dot in the centre instead.
            a.Disc(16, 16, 4, Hex(0xC83C3C));
        }
        a.Outline(0, 0, 32, 32, kOutline);
        compass.Draw(a, k * 32, 0);
    }
    pictures.emplace_back(sheets::kCompass.path, compass);
    return pictures;
}

void WriteWindowPictures(Output* out) {
    // The whole set is built in memory first, then each picture is written under its path in set
    // order.
    for (const auto& [path, picture] : WindowPictureSet())
        out->WritePicture(path, picture);
}
