#include "tools/datagen/framework_assets.h"

#include <cmath>

#include "tools/datagen/layout.h"
#include "tools/datagen/pixel_font.h"
#include "tools/datagen/sounds.h"

namespace layout {

std::string SubMapPath(int n) {
    return "Data/Map/submap" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".txt";
}

std::vector<std::string> AddressLines() {
    std::vector<std::string> lines(30, "");
    lines[0] = kFontTable;
    lines[1] = kInputTable;
    lines[2] = sound_paths::kSeList;
    lines[3] = sound_paths::kSe2List;
    lines[4] = sound_paths::kBgmList;
    lines[5] = kProgressSave;
    lines[6] = kWorldSave;
    lines[7] = kWindowAssets;
    lines[8] = kPlayerSave;
    lines[9] = kTitleAssets;
    lines[11] = kPlayAssets;
    lines[15] = kOptionAssets;
    lines[16] = kSplashAssets;
    for (int n = 1; n <= 10; ++n)
        lines[17 + n] = SubMapPath(n);
    lines[28] = kStartStructure;
    lines[29] = SubMapPath(11);
    return lines;
}

}  // namespace layout

namespace {

const Rgba kInk = Hex(0xFFFFFF);
const Rgba kDark = Hex(0x1A1C2C);

// Menu places of the title and options scenes.
constexpr int kTitleMenuX = 264, kTitleMenuY = 232;
constexpr int kOptionMenuX = 168, kOptionMenuY = 120;

void WriteAddress(Output* out) {
    Table t;
    for (const std::string& line : layout::AddressLines())
        t.Text(line.empty() ? "//not read by the game" : line);
    out->WriteTable(layout::kAddress, t);
}

void WriteInputConfiguration(Output* out) {
    Table t;
    t.Ints({1});   // devices
    t.Ints({14});  // buttons per device: the fourteen actions
    out->WriteTable(layout::kInputTable, t);
}

// The bitmap font: byte c in cell c - 30, a box in cell 97 for every other byte; letters
// twice the pixel font's size, white shading to pale blue, with a dark outline.
void WriteFont(Output* out) {
    const int cell = layout::kFontCell;
    Canvas sheet(cell * 10, cell * 10);
    for (int index = 0; index < 100; ++index) {
        int c = index + 30;
        char ch = index == 97 ? '\x01' : index > 97 || c < 32 ? ' ' : static_cast<char>(c);
        if (c == 127) ch = '\x01';
        Canvas glyph(cell, cell);
        for (int row = 0; row < kGlyphHeight; ++row) {
            unsigned bits = GlyphRow(ch, row);
            Rgba tone = Mix(kInk, Hex(0x9CC8FF), row / 7.0);
            for (int col = 0; col < kGlyphWidth; ++col)
                if (bits & (1u << (kGlyphWidth - 1 - col)))
                    glyph.Fill(3 + col * 2, 1 + row * 2, 2, 2, tone);
        }
        glyph.Outline(0, 0, cell, cell, kDark);
        sheet.Draw(glyph, (index % 10) * cell, (index / 10) * cell);
    }
    out->WritePicture(layout::kFontImage, sheet);
    Table t;
    t.Text(layout::kFontImage);
    t.Ints({cell});
    t.Ints({cell});
    out->WriteTable(layout::kFontTable, t);
}

// A sky that runs from top to bottom colour with drifting light noise.
Canvas Sky(int w, int h, Rgba top, Rgba bottom, std::uint32_t seed) {
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double cloud = SmoothNoise(x, y * 2.5, 48, seed);
            Rgba base = Mix(top, bottom, static_cast<double>(y) / h);
            c.Set(x, y, Mix(base, kInk, cloud > 0.68 ? (cloud - 0.68) * 1.6 : 0));
        }
    return c;
}

// Rolling hills with grass tops and a dithered shadow.
void Hills(Canvas* c, int baseY, double amplitude, Rgba colour, std::uint32_t seed) {
    for (int x = 0; x < c->Width(); ++x) {
        int top = baseY - static_cast<int>(amplitude * SmoothNoise(x, 0, 90, seed));
        for (int y = top; y < c->Height(); ++y) {
            Rgba p = y < top + 3 ? Shade(colour, 1.25) : colour;
            if (y > top + 6 && (x + y) % 2 == 0 && Noise(x, y, seed) < 0.2) p = Shade(colour, 0.85);
            c->Set(x, y, p);
        }
    }
}

// A round tree on a trunk, outlined.
void Tree(Canvas* c, int x, int groundY, int size, Rgba leaves) {
    Canvas t(size * 2 + 4, size * 3);
    t.Fill(size - 1, size, 4, size * 2 - 2, Hex(0x6B4226));
    t.ShadedDisc(size + 1, size, size * 0.9, leaves);
    t.ShadedDisc(size * 0.55 + 1, size * 1.35, size * 0.55, leaves);
    t.ShadedDisc(size * 1.45 + 1, size * 1.35, size * 0.55, leaves);
    t.Outline(0, 0, t.Width(), t.Height(), kDark);
    c->Draw(t, x - size - 2, groundY - size * 3 + 2);
}

void WriteSplash(Output* out) {
    // 480 rows: the scene shows the middle 360 on a white screen.
    Canvas c(640, 480);
    const int cx = 320, cy = 220;
    for (int ring = 0; ring < 3; ++ring)
        c.Disc(cx, cy, 96 - ring * 8, ring % 2 ? Hex(0xF2F4F8) : Hex(0xDDE4EE));
    // A crystal: the emblem.
    Canvas gem(80, 110);
    for (int y = 0; y < 110; ++y) {
        int half = y < 35 ? y * 40 / 35 : (110 - y) * 40 / 75;
        for (int x = 40 - half; x < 40 + half; ++x) {
            double side = x < 40 ? 1.25 : 0.85;
            gem.Set(x, y, Shade(y < 35 ? Hex(0x5FCDE4) : Hex(0x3B7DD8), side));
        }
    }
    gem.Outline(0, 0, 80, 110, kDark);
    c.Draw(gem, cx - 40, cy - 62);
    const std::string name = "KORVANE WORKS";
    DrawOutlinedText(&c, cx - TextWidth(name, 3) / 2, 330, name, Hex(0x3B5DC9), Hex(0xFFFFFF), 3);
    const std::string line = "presents";
    DrawText(&c, cx - TextWidth(line, 2) / 2, 365, line, Hex(0x566C86), 2);
    const std::string path = "Data/Scene/splash.png";
    out->WritePicture(path, c);
    Table t;
    AddSingleImage(&t, path);
    out->WriteTable(layout::kSplashAssets, t);
}

// A panel with a dark border and a lighter inner frame.
void Panel(Canvas* c, int x, int y, int w, int h, Rgba fill) {
    c->Fill(x, y, w, h, kDark);
    c->Fill(x + 2, y + 2, w - 4, h - 4, fill);
    c->Frame(x + 4, y + 4, w - 8, h - 8, Shade(fill, 1.35));
}

void WriteTitle(Output* out) {
    Canvas bg = Sky(640, 360, Hex(0x3B5DC9), Hex(0xA6E4F5), 7);
    Hills(&bg, 250, 50, Hex(0x38B764), 8);
    Hills(&bg, 300, 30, Hex(0x257179), 9);
    Tree(&bg, 80, 270, 22, Hex(0x38B764));
    Tree(&bg, 130, 290, 16, Hex(0x4FA84A));
    Tree(&bg, 560, 280, 20, Hex(0x2E8F4E));
    const std::string title = "BRASK";
    DrawOutlinedText(&bg, 320 - TextWidth(title, 10) / 2, 60, title, Hex(0xFFCD75), kDark, 10);
    const std::string sub = "- braskwold -";
    DrawOutlinedText(&bg, 320 - TextWidth(sub, 2) / 2, 140, sub, kInk, kDark, 2);
    // The menu stands on a panel: five rows of the font's cell height.
    Canvas panel(200, 96, kClear);
    Panel(&panel, 0, 0, 200, 96, Hex(0x29366F));
    for (int y = 4; y < 92; ++y)
        for (int x = 4; x < 196; ++x) {
            Rgba p = panel.Get(x, y);
            p.a = 210;
            panel.Set(x, y, p);
        }
    bg.Draw(panel, kTitleMenuX - 28, kTitleMenuY - 8);
    out->WritePicture("Data/Scene/title_back.png", bg);

    Canvas confirm(320, 180);
    Panel(&confirm, 0, 0, 320, 180, Hex(0x333C57));
    DrawText(&confirm, 160 - TextWidth("START A NEW GAME?", 2) / 2, 30, "START A NEW GAME?", kInk,
             2);
    // The line between (y 70), that a saved world will be replaced, is the title's own: a
    // first run has none to replace.
    DrawText(&confirm, 40, 120, "DECIDE: start", Hex(0xA7F070), 1);
    DrawText(&confirm, 190, 120, "CANCEL: back", Hex(0xEF7D57), 1);
    out->WritePicture("Data/Scene/title_confirm.png", confirm);

    Canvas version(160, 12);
    DrawOutlinedText(&version, 1, 2, "Ver1.10", kInk, kDark);
    out->WritePicture("Data/Scene/title_version.png", version);

    // The cursor: a gem that bounces, four frames.
    Canvas cursor(64, 16);
    for (int f = 0; f < 4; ++f) {
        int dx = f == 1 ? 1 : f == 3 ? -1 : 0;
        for (int y = 0; y < 10; ++y) {
            int half = y < 5 ? y + 1 : 10 - y;
            cursor.Fill(f * 16 + 3 + dx + 5 - half, 3 + y, half * 2, 1,
                        Shade(Hex(0xFFCD75), y < 5 ? 1.2 : 0.9));
        }
        cursor.Outline(f * 16, 0, 16, 16, kDark);
    }
    out->WritePicture("Data/Scene/title_cursor.png", cursor);

    Table t;
    AddSingleImage(&t, "Data/Scene/title_back.png");
    AddSingleImage(&t, "Data/Scene/title_confirm.png");
    AddSprite(&t, SpriteGrid{1, 1, 0, 0, 0, 8, 0, 0, 344, 0, 0, "Data/Scene/title_version.png"});
    SpriteGrid cursorGrid{4, 1, 16, 16, 0, 0, 0, 0, 0, 0, 0, "Data/Scene/title_cursor.png"};
    AddAnimation(&t, 0, 8, {}, &cursorGrid);
    AddSoundEntry(&t, 3, 1, MusicLoopMs(6), MusicPath(6));
    AddSoundEntry(&t, 1, 1, 0, EffectPath("cursor"));
    AddSoundEntry(&t, 1, 1, 0, EffectPath("decide"));
    t.Ints({kTitleMenuX, kTitleMenuY, 5});
    out->WriteTable(layout::kTitleAssets, t);
}

// Label of each JOYPAD row: the action number and what it does.
const char* const kRowLabels[14][2] = {{"ACT 0", "CANCEL"}, {"ACT 1", "DECIDE"}, {"ACT 2", "RUN"},
                                       {"ACT 3", "CRAFT"},  {"ACT 4", "PREV"},   {"ACT 5", "MINE"},
                                       {"ACT 6", "NEXT"},   {"ACT 7", "USE"},    {"ACT 8", "SPARE"},
                                       {"ACT 9", "START"},  {"FIXED", "DOWN"},   {"FIXED", "LEFT"},
                                       {"FIXED", "RIGHT"},  {"FIXED", "UP"}};

void WriteOptions(Output* out) {
    Canvas bg = Sky(640, 360, Hex(0x1A1C2C), Hex(0x5D275D), 17);
    Hills(&bg, 280, 40, Hex(0x29366F), 18);
    for (int i = 0; i < 40; ++i)
        bg.Disc(Noise(i, 0, 19) * 640, Noise(i, 1, 19) * 200, 1.2, Hex(0xF4F4F4));
    // The scene draws this picture mirrored left-right: the heading goes in mirrored, so that
    // it reads right at the top left of the screen.
    Canvas heading(640, 360);
    DrawOutlinedText(&heading, 24, 24, "OPTION", Hex(0xFFCD75), kDark, 4);
    bg.Draw(heading, 0, 0, true);
    out->WritePicture("Data/Scene/option_back.png", bg);

    // Row labels: 4 x 4 cells of 48 x 32; cell 15 is the heading, cell 14 is never drawn.
    Canvas labels(192, 128);
    for (int i = 0; i < 16; ++i) {
        int x = (i % 4) * 48, y = (i / 4) * 32;
        if (i == 14) continue;
        Panel(&labels, x, y + 2, 48, 28,
              i == 15   ? Hex(0xB13E53)
              : i >= 10 ? Hex(0x566C86)
                        : Hex(0x3B5DC9));
        if (i == 15) {
            DrawText(&labels, x + 24 - TextWidth("KEYS") / 2, y + 12, "KEYS", kInk);
        } else {
            DrawText(&labels, x + 24 - TextWidth(kRowLabels[i][0]) / 2, y + 6, kRowLabels[i][0],
                     Hex(0xFFCD75));
            DrawText(&labels, x + 24 - TextWidth(kRowLabels[i][1]) / 2, y + 17, kRowLabels[i][1],
                     kInk);
        }
    }
    out->WritePicture("Data/Scene/option_labels.png", labels);

    // Cursors: the menu gem (16 x 16) and a pointing hand for the JOYPAD rows (32 x 32).
    Canvas gem(64, 16);
    for (int f = 0; f < 4; ++f) {
        int r = f == 1 || f == 3 ? 5 : f == 2 ? 6 : 4;
        gem.ShadedDisc(f * 16 + 8, 8, r, Hex(0x73EFF7));
        gem.Outline(f * 16, 0, 16, 16, kDark);
    }
    out->WritePicture("Data/Scene/option_cursor.png", gem);
    Canvas hand(128, 32);
    for (int f = 0; f < 4; ++f) {
        int dx = f % 2 ? 3 : 0;
        hand.Fill(f * 32 + 4 + dx, 12, 18, 8, Hex(0xFFCD75));
        for (int k = 0; k < 8; ++k)
            hand.Fill(f * 32 + 22 + dx, 12 + k / 2, 8 - k, 8 - k / 1, Hex(0xFFCD75));
        hand.Speckle(f * 32, 0, 32, 32, 0.08, 5);
        hand.Outline(f * 32, 0, 32, 32, kDark);
    }
    out->WritePicture("Data/Scene/option_pointer.png", hand);
    Canvas spark(64, 16);
    for (int f = 0; f < 4; ++f) {
        spark.Line(f * 16 + 8, 8 - f - 1, f * 16 + 8, 8 + f + 1, kInk);
        spark.Line(f * 16 + 8 - f - 1, 8, f * 16 + 8 + f + 1, 8, kInk);
    }
    out->WritePicture("Data/Scene/option_spark.png", spark);

    Table t;
    AddSingleImage(&t, "Data/Scene/option_back.png");
    SpriteGrid gemGrid{4, 1, 16, 16, 0, 0, 0, 0, 0, 0, 0, "Data/Scene/option_cursor.png"};
    AddAnimation(&t, 1, 6, {}, &gemGrid);
    SpriteGrid handGrid{4, 1, 32, 32, 0, 0, 0, 0, 0, 0, 0, "Data/Scene/option_pointer.png"};
    AddAnimation(&t, 3, 5, {0, 1, 2, 3}, &handGrid);
    SpriteGrid sparkGrid{4, 1, 16, 16, 0, 0, 0, 0, 0, 0, 0, "Data/Scene/option_spark.png"};
    AddAnimation(&t, 0, 4, {}, &sparkGrid);
    AddSprite(&t, SpriteGrid{4, 4, 48, 32, 0, 0, 0, 0, 0, 0, 0, "Data/Scene/option_labels.png"});
    AddSoundEntry(&t, 3, 1, MusicLoopMs(1), MusicPath(1));
    AddSoundEntry(&t, 1, 1, 0, EffectPath("cursor"));
    AddSoundEntry(&t, 1, 1, 0, EffectPath("decide"));
    AddSoundEntry(&t, 1, 1, 0, EffectPath("cancel"));
    AddSoundEntry(&t, 1, 1, 0, EffectPath("bird"));
    t.Ints({kOptionMenuX, kOptionMenuY, 5});
    // Each help line fits the screen's width from x 32 in the default font (64 characters) and,
    // as every text of a table, holds no comma.
    t.Text("Pad buttons of the actions: decide opens the list; left returns.");
    t.Text("Music volume. Left and right change it; hold to change faster.");
    t.Text("Sound effect volume. Left and right change it.");
    t.Text("Second effect volume. Left and right change it.");
    t.Text("Save the settings and return to the title; cancel does not save.");
    out->WriteTable(layout::kOptionAssets, t);
}

}  // namespace

void WriteFrameworkAssets(Output* out) {
    WriteAddress(out);
    WriteInputConfiguration(out);
    WriteFont(out);
    WriteSplash(out);
    WriteTitle(out);
    WriteOptions(out);
}
