// The world's drawing on the software renderer's 640 x 360 screen at 32 bits, so that every
// blended pixel can be reckoned by hand: a fill of colour s with alpha a over d gives
// (d * (256 - a) + s * a) / 256, rounded down. Small sheets of plain colours stand in for
// the tile art; one golden picture shows a night scene drawn with the data set's pictures.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/framework/table_reader.h"
#include "game/play/play_state.h"
#include "game/play/world_drawing.h"
#include "game/play/world_file.h"
#include "tests/engine/graphics/graphics_fixture.h"
#include "tests/support/golden_picture.h"

namespace {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
constexpr Rgb kNone{-1, -1, -1};  // a transparent pixel of a sheet

// The fixture sheets' colours.
constexpr Rgb kGround{200, 160, 80};     // terrain 0
constexpr Rgb kStripeLeft{250, 0, 0};    // terrain 1: left half
constexpr Rgb kStripeRight{0, 0, 250};   // terrain 1: right half
constexpr Rgb kMarked{0, 200, 0};        // terrain 2
constexpr Rgb kCursorMark{250, 0, 250};  // the middle 8 x 8 of cursor cell 0
constexpr Rgb kGrey{120, 120, 120};
Rgb TopColour(int cell) {
    return {10 + 5 * cell, 250, 0};
}
Rgb ItemColour(int id) {
    return {0, 30 * id, 250};
}
Rgb BodyColour(int frame) {
    return {100 + 40 * frame, 40, 40};
}
Rgb CostumeColour(int frame) {
    return {0, 50 + 60 * frame, 50 + 60 * frame};
}
Rgb CreatureColour(int frame) {
    return {20, 20, 120 + 100 * frame};
}

// The camera (and player) at the top-left corner of world cell (1500, 1500): that cell is
// drawn at screen (320, 192).
constexpr int kCentre = 1500;
constexpr int kCameraX = kCentre * 32;
constexpr int kCameraY = kCentre * 32;
constexpr CellIndex Cell(int column, int row) {
    return row * kWorldWidth + column;
}
// The screen top-left of a cell with the camera at (kCameraX, kCameraY).
constexpr int ScreenX(int column) {
    return 32 * (column - kCentre) + 320;
}
constexpr int ScreenY(int row) {
    return 32 * (row - kCentre) + 192;
}

// Night, time 0: record 10 with the strength 200.
constexpr Rgb kNightSky{40, 20, 100};
constexpr int kNightBrightness = 200;

class WorldDrawingTest : public SoftwareGraphicsFixture {
protected:
    void SetUp() override {
        SoftwareGraphicsFixture::SetUp();
        ReleaseMemImg(&screen_);
        StartScreen(640, 360, 32);
        EnterFolderWithLog();
        buildFolder_ = previousDirectory_;
        state_ = std::make_unique<PlayState>();
    }
    void TearDown() override {
        state_.reset();  // the sprites' graphs go before the graph table does
        SoftwareGraphicsFixture::TearDown();
    }

    PlayState& S() { return *state_; }

    // A PNG of across x down cells; paint(cell, x, y) gives each pixel, kNone for none.
    static void WriteSheet(const std::string& path, int across, int down, int width, int height,
                           const std::function<Rgb(int, int, int)>& paint) {
        RgbaPicture p;
        p.width = across * width;
        p.height = down * height;
        p.pixels.assign(std::size_t(p.width) * p.height * 4, 0);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const Rgb c = paint((y / height) * across + x / width, x % width, y % height);
                if (c == kNone) continue;
                std::uint8_t* out = p.At(x, y);
                out[0] = std::uint8_t(c.r);
                out[1] = std::uint8_t(c.g);
                out[2] = std::uint8_t(c.b);
                out[3] = 255;
            }
        ASSERT_TRUE(WritePng(path, p));
    }

    static void Write(const char* name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    }

    void LoadSheet(int sprite, const char* path, int across, int down, int width, int height) {
        ASSERT_FALSE(S().sprites[std::size_t(sprite)].LoadSpriteImages(
            path, across, down, width, height, 0, 0, 0, 0, 0, 0, 0));
    }

    // The fixture's tile sheets: terrain 0-2, no object pictures (every object shows the
    // ground), tall tops in colours by cell, item icons, the cursor and two costume sheets.
    void LoadFixtureSheets() {
        WriteSheet("terrain.png", 4, 1, 32, 32, [](int cell, int x, int) {
            if (cell == 1) return x < 16 ? kStripeLeft : kStripeRight;
            return cell == 2 ? kMarked : kGround;
        });
        WriteSheet("objects.png", 16, 40, 32, 32, [](int, int, int) { return kNone; });
        WriteSheet("tops.png", 8, 5, 32, 32, [](int cell, int, int) { return TopColour(cell); });
        WriteSheet("items.png", 8, 1, 24, 24, [](int cell, int, int) { return ItemColour(cell); });
        WriteSheet("cursor.png", 2, 1, 32, 32, [](int, int x, int y) {
            return x >= 12 && x < 20 && y >= 12 && y < 20 ? kCursorMark : kNone;
        });
        // Each costume cell marks its top-left 8 x 8 with the cell's colour.
        WriteSheet("costume.png", 4, 1, 64, 64, [](int cell, int x, int y) {
            return x < 8 && y < 8 ? CostumeColour(cell) : kNone;
        });
        LoadSheet(kSpriteTerrain, "terrain.png", 4, 1, 32, 32);
        LoadSheet(kSpriteObjects, "objects.png", 16, 40, 32, 32);
        LoadSheet(kSpriteTallTops, "tops.png", 8, 5, 32, 32);
        LoadSheet(kSpriteItemIcons, "items.png", 8, 1, 24, 24);
        LoadSheet(kSpriteCursor, "cursor.png", 2, 1, 32, 32);
        LoadSheet(kSpriteCostumeA, "costume.png", 4, 1, 64, 64);
        WriteSheet("costume_b.png", 4, 1, 64, 64, [](int cell, int x, int y) {
            return x >= 56 && y < 8 ? CostumeColour(cell) : kNone;
        });
        LoadSheet(kSpriteCostumeB, "costume_b.png", 4, 1, 64, 64);
    }

    // Player animations for kinds 0-38, all of one 64 x 64 body sheet whose cell f is
    // BodyColour(f): kind 0 shows cells 0, 1, 2 in turn, stepping on every draw from the
    // second on; every other kind shows cell 3 alone.
    void LoadPlayer() {
        WriteSheet("player.png", 4, 1, 64, 64, [](int cell, int, int) { return BodyColour(cell); });
        Write("player.txt", "i,2,1,3,0,1,2\r\ni,4,1,64,64,0,0,0,0,0,0,0\r\ns,player.png\r\n");
        std::string others;
        for (int kind = 1; kind < 39; ++kind)
            others += "i,2,0,1,3\r\n";
        Write("others.txt", others);
        S().playerAnimations = std::vector<AnimatedSprite>(39);
        TableReader first("player.txt");
        ASSERT_FALSE(S().playerAnimations[0].LoadAnimatedSprite(first, nullptr));
        TableReader rest("others.txt");
        for (std::size_t kind = 1; kind < S().playerAnimations.size(); ++kind)
            ASSERT_FALSE(
                S().playerAnimations[kind].LoadAnimatedSprite(rest, &S().playerAnimations[0]));
    }

    // A world of ground (terrain 0, no objects) with the camera and player at the top-left
    // of cell (1500, 1500), a sky whose night record 10 is {40, 20, 100, 200} at night,
    // time 0, and the cursor out of sight.
    void MakeWorld() {
        S().world.AllocateLayers();
        S().cameraX = S().playerX = kCameraX;
        S().cameraY = S().playerY = kCameraY;
        S().sky[10] = {kNightSky.r, kNightSky.g, kNightSky.b, kNightBrightness};
        S().world.clock.dayFlag = 0;
        S().world.clock.timeOfDay = 0;
        S().cursorX.value = 0;  // the cursor far from every view of these tests
        S().cursorY.value = (kWorldHeight - 100) * 32;
    }
    int& Terrain(int column, int row) { return S().world.terrain[std::size_t(Cell(column, row))]; }
    int& Object(int column, int row) { return S().world.objects[std::size_t(Cell(column, row))]; }

    Rgb At(int x, int y) const {
        const uint32_t v = Pixel(x, y);
        return {int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)};
    }
    // Draws a frame of the world: the tiles (with the player), the creatures, the darkness.
    void DrawFrame(int subMap = 0) {
        FillScreen(0);
        DrawTiles(S());
        DrawCreatures(S());
        DrawDarkness(S(), subMap);
    }

    std::string buildFolder_;
    std::unique_ptr<PlayState> state_;
};

// s over d with alpha a, as the software fill blends.
Rgb Blend(Rgb d, Rgb s, int a) {
    return {(d.r * (256 - a) + s.r * a) >> 8, (d.g * (256 - a) + s.g * a) >> 8,
            (d.b * (256 - a) + s.b * a) >> 8};
}

TEST(WorldDrawingRules, TheWindowStartsElevenColumnsLeftAndSevenRowsAboveTheCamera) {
    const struct {
        int cameraX, cameraY;
        TileWindow expected;
    } kCases[] = {
        // Camera x 48,000: column 1500 is window column 11, at 32 * 11 - 0 - 32 = 320.
        {48000, 48000, {1489, 1493, 0, 0}},
        {48010, 48031, {1489, 1493, 10, 31}},
        // Near the top-left corner the window reaches above and left of the world:
        // (0 - 212) / 32 rounds down to -7, so row 0 lies 7 rows down, at 192 - oy.
        {16, 16, {-11, -7, 16, 16}},
        {5000, 100, {145, -4, 8, 4}},
    };
    for (const auto& c : kCases) {
        const TileWindow w = VisibleTileWindow(c.cameraX, c.cameraY);
        EXPECT_EQ(w.firstColumn, c.expected.firstColumn) << c.cameraX << "," << c.cameraY;
        EXPECT_EQ(w.firstRow, c.expected.firstRow) << c.cameraX << "," << c.cameraY;
        EXPECT_EQ(w.offsetX, c.expected.offsetX) << c.cameraX << "," << c.cameraY;
        EXPECT_EQ(w.offsetY, c.expected.offsetY) << c.cameraX << "," << c.cameraY;
    }
}

TEST(WorldDrawingRules, TallObjectsAndTheirTops) {
    const std::pair<int, int> kTops[] = {
        {2, 4},    {53, 2},   {54, 3},   {380, 20}, {381, 21}, {382, 22}, {383, 23}, {384, 30},
        {385, 31}, {386, 32}, {387, 33}, {388, 34}, {0, -1},   {1, -1},   {3, -1},   {52, -1},
        {55, -1},  {379, -1}, {389, -1}, {156, -1}, {-2, -1},  {999, -1},
    };
    for (auto [object, top] : kTops) {
        EXPECT_EQ(TallTopCell(object), top) << object;
        EXPECT_EQ(IsTallObject(object), top != -1) << object;
    }
}

TEST(WorldDrawingRules, DarknessFadesOutToEightCellsFromALight) {
    // Strength 200: tenths of it, truncated; 255 x 0.9 = 229.5 gives 229.
    const std::array<std::pair<int, int>, 12> kCases = {{
        {-1, 200},
        {0, 0},
        {1, 0},
        {2, 0},
        {3, 20},
        {4, 20},
        {5, 60},
        {6, 100},
        {7, 140},
        {8, 180},
        {9, 200},
        {-5, 200},
    }};
    for (auto [distance, alpha] : kCases)
        EXPECT_EQ(DarknessAlpha(distance, 200), alpha) << distance;
    EXPECT_EQ(DarknessAlpha(8, 255), 229);
    EXPECT_EQ(DarknessAlpha(3, 9), 0);
}

TEST_F(WorldDrawingTest, SkyColourMovesTowardTheNextRecordOverSixtyUnits) {
    SkyTable& sky = S().sky;
    sky[0] = {60, 40, 90, 70};
    sky[1] = {90, 60, 60, 40};
    sky[15] = {0, 0, 40, 215};
    sky[19] = {50, 30, 90, 110};
    const struct {
        int day, time, subMap;
        Rgb colour;
        int brightness;
    } kCases[] = {
        {1, 0, 0, {60, 40, 90}, 70},   // record 0 itself
        {1, 30, 0, {75, 50, 75}, 55},  // halfway to record 1
        // 60 + 30 x 59 / 60 = 89.5 and 90 - 29.5 = 60.5: the sum is truncated, not the step.
        {1, 59, 0, {89, 59, 60}, 40},
        // The last night record moves toward record 0.
        {0, 570, 0, {55, 35, 90}, 90},
        // Past 600 (the ending slides) the record stays 19: t = 40.
        {0, 700, 0, {56, 36, 90}, 83},
        // Sub-maps: record 0 grows by itself over the 60 units; the strength starts from
        // record 15's.
        {1, 30, 3, {90, 60, 135}, 250},
        {0, 90, 11, {90, 60, 135}, 250},
    };
    for (const auto& c : kCases) {
        S().world.clock.dayFlag = std::uint8_t(c.day);
        S().world.clock.timeOfDay = c.time;
        int brightness = -1;
        const DWORD colour = SkyColour(S(), c.subMap, brightness);
        DWORD r = 0, g = 0, b = 0;
        SplitScreenColour(colour, &r, &g, &b);
        EXPECT_EQ((Rgb{int(r), int(g), int(b)}), c.colour) << c.day << " " << c.time;
        EXPECT_EQ(brightness, c.brightness) << c.day << " " << c.time;
    }
    // A sub-map's red of 200 grows to 200 + 200 x 59 / 60 = 396: full red, not 396 - 256.
    sky[0].red = 200;
    S().world.clock.timeOfDay = 59;
    int brightness = 0;
    DWORD r = 0;
    SplitScreenColour(SkyColour(S(), 2, brightness), &r, nullptr, nullptr);
    EXPECT_EQ(r, 255u);
}

TEST_F(WorldDrawingTest, TheGridLinesUpWithTheCameraAlsoAtTheWorldsEdges) {
    LoadFixtureSheets();
    MakeWorld();
    const struct {
        int cameraX, cameraY;
        int column, row;  // the cell under the camera pixel, marked with terrain 2
    } kCases[] = {
        {kCameraX, kCameraY, kCentre, kCentre},
        {kCameraX + 10, kCameraY + 31, kCentre, kCentre},
        // Top-left corner: cell 0 lies under the camera pixel at (320, 192).
        {16, 16, 0, 0},
        {5000, 100, 156, 3},
    };
    for (const auto& c : kCases) {
        S().cameraX = S().playerX = c.cameraX;
        S().cameraY = S().playerY = c.cameraY;
        Terrain(c.column, c.row) = 2;
        const int ox = c.cameraX % 32, oy = c.cameraY % 32;
        FillScreen(0);
        DrawTiles(S());
        // The marked cell spans (320 - ox, 192 - oy) to (351 - ox, 223 - oy).
        EXPECT_EQ(At(320, 192), kMarked) << c.cameraX << "," << c.cameraY;
        EXPECT_EQ(At(320 - ox, 192 - oy), kMarked) << c.cameraX << "," << c.cameraY;
        EXPECT_EQ(At(351 - ox, 223 - oy), kMarked) << c.cameraX << "," << c.cameraY;
        EXPECT_NE(At(319 - ox, 192 - oy), kMarked) << c.cameraX << "," << c.cameraY;
        EXPECT_NE(At(320 - ox, 191 - oy), kMarked) << c.cameraX << "," << c.cameraY;
        EXPECT_NE(At(352 - ox, 224 - oy), kMarked) << c.cameraX << "," << c.cameraY;
        Terrain(c.column, c.row) = 0;
    }
    // Above and left of cell 0 nothing is drawn: the top-left of the screen stays black.
    S().cameraX = S().playerX = 16;
    S().cameraY = S().playerY = 16;
    FillScreen(0);
    DrawTiles(S());
    EXPECT_EQ(At(303, 175), (Rgb{0, 0, 0}));
    EXPECT_EQ(At(304, 176), kGround);
}

TEST_F(WorldDrawingTest, CellsCutByTheScreensEdgeShowTheirOwnPart) {
    LoadFixtureSheets();
    MakeWorld();
    // ox = oy = 10: window column 1 (world column 1490) is drawn from x = -10, so the
    // screen's first 22 columns show its pixels 10-31: six of the left stripe, then the
    // right stripe. The same cell row-wise from y = -10.
    S().cameraX = S().playerX = kCameraX + 10;
    S().cameraY = S().playerY = kCameraY + 10;
    Terrain(1490, 1494) = 1;
    FillScreen(0);
    DrawTiles(S());
    EXPECT_EQ(At(0, 0), kStripeLeft);
    EXPECT_EQ(At(5, 0), kStripeLeft);
    EXPECT_EQ(At(6, 0), kStripeRight);
    EXPECT_EQ(At(21, 21), kStripeRight);
    EXPECT_EQ(At(22, 0), kGround);
    EXPECT_EQ(At(0, 22), kGround);
}

TEST_F(WorldDrawingTest, CursorDisplayStandsAndTheDarknessOfEveryCell) {
    LoadFixtureSheets();
    MakeWorld();
    // The cursor on cell (1502, 1501): its mark in the middle, a grey outline round it.
    S().cursorX.value = 1502 * 32 + 5;
    S().cursorY.value = 1501 * 32 + 31;
    // A display stand showing item 3 on (1497, 1503), one with nothing on (1498, 1503).
    Object(1497, 1503) = 156;
    S().inventory.stands.DisplayStandAdd(Cell(1497, 1503), 3, 1);
    Object(1498, 1503) = 156;
    S().inventory.stands.DisplayStandAdd(Cell(1498, 1503), 0, 0);
    FillScreen(0);
    DrawTiles(S());
    const int cx = ScreenX(1502), cy = ScreenY(1501);
    EXPECT_EQ(At(cx + 12, cy + 12), kCursorMark);
    EXPECT_EQ(At(cx + 19, cy + 19), kCursorMark);
    EXPECT_EQ(At(cx + 11, cy + 12), kGround);
    EXPECT_EQ(At(cx, cy), kGrey);
    EXPECT_EQ(At(cx + 31, cy + 20), kGrey);
    EXPECT_EQ(At(cx + 20, cy + 31), kGrey);
    EXPECT_EQ(At(cx + 1, cy + 1), kGround);
    // The item 4 pixels right of and above the stand's corner.
    const int sx = ScreenX(1497), sy = ScreenY(1503);
    EXPECT_EQ(At(sx + 4, sy - 4), ItemColour(3));
    EXPECT_EQ(At(sx + 27, sy + 19), ItemColour(3));
    EXPECT_EQ(At(sx + 3, sy - 4), kGround);
    EXPECT_EQ(At(sx + 4, sy - 5), kGround);
    EXPECT_EQ(At(ScreenX(1498) + 10, ScreenY(1503) + 10), kGround);

    // Without a light every cell, edges included, is darkened once by the night sky.
    DrawDarkness(S(), 0);
    const Rgb dark = Blend(kGround, kNightSky, kNightBrightness);
    ASSERT_EQ(dark, (Rgb{75, 50, 95}));  // (200 x 56 + 40 x 200) / 256 = 75.0 ...
    for (auto [x, y] : {std::pair{0, 0},
                        {639, 359},
                        {ScreenX(1500) - 1, ScreenY(1500) - 1},
                        {ScreenX(1500), ScreenY(1500)},
                        {100, 300}})
        EXPECT_EQ(At(x, y), dark) << x << "," << y;
}

// In a sub-map the stand on a cell shows the item of the sub-map's stand, not that of an
// overworld stand whose key is the same cell number (the player data keeps the overworld's
// containers in the tables while a sub-map is played).
TEST_F(WorldDrawingTest, ASubMapsStandShowsItsOwnItem) {
    LoadFixtureSheets();
    MakeWorld();
    std::filesystem::create_directories("Data");
    std::string directory;
    for (int line = 0; line <= kLastSubMapLine; ++line)
        directory += line == kLastSubMapLine ? "s,Data/last.txt\r\n" : "s,unused\r\n";
    Write("Data/address.txt", directory);
    // 3 x 3 cells of ground 0 with a stand in the middle, on cell (1, 1).
    Write("Data/last.txt", "i,0,0,0,0,0,0,0,0,0\r\ni,0,0,0,0,700,0,0,0,0\r\n");
    S().inventory.stands.DisplayStandAdd(Cell(1, 1), 3, 1);
    ASSERT_GE(LoadSubMap(S().world, kLastSubMapLine, 3, 3, S().inventory.stands, S().subMapKeys),
              0);
    ASSERT_EQ(Object(1, 1), 156);
    S().inventory.stands.itemIds[S().subMapKeys.displayStandSlot] = 5;
    // The camera at the top-left of cell (1, 1), which is drawn at screen (320, 192).
    S().cameraX = S().playerX = 32;
    S().cameraY = S().playerY = 32;
    FillScreen(0);
    DrawTiles(S());
    EXPECT_EQ(At(320 + 4, 192 - 4), ItemColour(5));
    EXPECT_EQ(At(320 + 27, 192 + 19), ItemColour(5));
}

TEST_F(WorldDrawingTest, LightsClearTheirCellsAndFadeTheDarknessOutToEightCells) {
    LoadFixtureSheets();
    MakeWorld();
    // A torch (object 17) on (1495, 1500); row 1500 from it has distances 0 to 10.
    Object(1495, 1500) = 17;
    const Rgb kByDistance[11] = {
        kGround,        kGround,        kGround,  // 0, 1, 2: alpha 0
        {187, 149, 81}, {187, 149, 81},           // alpha 20: (200 x 236 + 40 x 20) / 256 = 187.5
        {162, 127, 84},                           // alpha 60
        {137, 105, 87},                           // alpha 100
        {112, 83, 90},                            // alpha 140
        {87, 61, 94},                             // alpha 180
        {75, 50, 95},   {75, 50, 95},             // beyond 8: the whole 200
    };
    FillScreen(0);
    DrawTiles(S());
    DrawDarkness(S(), 0);
    for (int d = 0; d <= 10; ++d) {
        EXPECT_EQ(At(ScreenX(1495 + d) + 16, ScreenY(1500) + 16), kByDistance[d]) << d;
        EXPECT_EQ(At(ScreenX(1495 + d) + 31, ScreenY(1500) + 31), kByDistance[d]) << d;
    }
    EXPECT_EQ(Blend(kGround, kNightSky, 20), kByDistance[3]);
    EXPECT_EQ(Blend(kGround, kNightSky, 180), kByDistance[8]);
    // Diagonally: (1498, 1502) is 3 + 2 = 5 away.
    EXPECT_EQ(At(ScreenX(1498) + 16, ScreenY(1502) + 16), kByDistance[5]);

    // The ending's sub-map has no darkness at all.
    DrawFrame(11);
    EXPECT_EQ(At(10, 10), kGround);
    EXPECT_EQ(At(ScreenX(1505) + 16, ScreenY(1500) + 16), kGround);
}

TEST_F(WorldDrawingTest, TallObjectsAreDarkenedOnceWithTheirTops) {
    LoadFixtureSheets();
    MakeWorld();
    // Column 1490 is before the player's cell, column 1504 after it. In each: rows 1498
    // and 1499 hold tall objects, one above the other.
    for (int column : {1490, 1504}) {
        Object(column, 1498) = 2;   // top cell 4
        Object(column, 1499) = 53;  // top cell 2
    }
    DrawFrame();
    const Rgb darkGround = Blend(kGround, kNightSky, kNightBrightness);
    for (int column : {1490, 1504}) {
        const int x = ScreenX(column);
        const struct {
            int row;
            Rgb shown;
        } kRows[] = {
            {1496, darkGround},
            {1497, Blend(TopColour(4), kNightSky, kNightBrightness)},  // the upper one's top
            {1498, Blend(TopColour(2), kNightSky, kNightBrightness)},  // the lower one's top
            {1499, darkGround},
            {1500, darkGround},
        };
        for (const auto& r : kRows) {
            EXPECT_EQ(At(x + 16, ScreenY(r.row)), r.shown) << column << " " << r.row;
            EXPECT_EQ(At(x + 16, ScreenY(r.row) + 31), r.shown) << column << " " << r.row;
        }
    }
}

TEST_F(WorldDrawingTest, ThePlayerStandsBetweenWhatIsBehindAndWhatIsInFront) {
    LoadFixtureSheets();
    LoadPlayer();
    MakeWorld();
    S().kind = 3;  // body cell 3 at (288, 148) to (351, 211)
    // A tree left of the player: its top (288, 160)-(319, 191) is drawn before the player.
    Object(kCentre - 1, kCentre) = 2;
    // A tree below the player: its top (320, 192)-(351, 223) is drawn over the player's
    // feet, as are tops right of the player in its own row.
    Object(kCentre, kCentre + 1) = 2;
    S().world.clock.dayFlag = 1;  // day: record 0 is clear
    DrawFrame();
    EXPECT_EQ(At(300, 170), BodyColour(3));
    EXPECT_EQ(At(300, 150), BodyColour(3));
    EXPECT_EQ(At(330, 200), TopColour(4));
    EXPECT_EQ(At(330, 190), BodyColour(3));
    EXPECT_EQ(At(300, 200), BodyColour(3));

    // The player in the world's last row: the cell below is off the world, and the player
    // is drawn all the same.
    S().world.objects.assign(S().world.objects.size(), 0);
    S().cameraY = S().playerY = (kWorldHeight - 1) * 32;
    DrawFrame();
    EXPECT_EQ(At(300, 170), BodyColour(3));
    EXPECT_EQ(At(300, 300), (Rgb{0, 0, 0}));  // below the world: nothing
}

TEST_F(WorldDrawingTest, HurtPlayerBlinksAndCostumesFollowTheBodysPicture) {
    LoadFixtureSheets();
    LoadPlayer();
    MakeWorld();
    S().world.clock.dayFlag = 1;
    S().kind = 0;  // cells 0, 0, 1, 2, 0, 1, 2 ...
    S().inventory.inventoryIds[11] = 390;
    S().hurt = 1;
    // Half transparent while the blink counter is below 5, before it counts on: frames
    // 0-4 and 11-15 of these 16. Over the ground, alpha 125.
    for (int frame = 0; frame < 16; ++frame) {
        const int blink = S().blink.value;
        ASSERT_EQ(blink, frame % 11) << frame;
        const int cell = S().playerAnimations[0].sprite.frame.value;
        ASSERT_EQ(cell, frame == 0 ? 0 : (frame - 1) % 3) << frame;
        DrawFrame();
        const Rgb body = blink < 5 ? Blend(kGround, BodyColour(cell), 125) : BodyColour(cell);
        EXPECT_EQ(At(320, 180), body) << frame;
        // The costume's mark is the cell the body shows, not the one it stepped to; while
        // the body is see-through, so is the costume, over it.
        const Rgb mark = blink < 5 ? Blend(body, CostumeColour(cell), 125) : CostumeColour(cell);
        EXPECT_EQ(At(290, 150), mark) << frame;
        EXPECT_EQ(DrawSettings.blendMode, 0) << frame;
    }
    EXPECT_EQ(S().blink.value, 5);

    // Not hurt: opaque, the counter still. The second costume marks the top-right corner.
    S().hurt = 0;
    S().inventory.inventoryIds[11] = 391;
    const Rgb expectedBody = BodyColour(S().playerAnimations[0].sprite.frame.value);
    const Rgb expectedMark = CostumeColour(S().playerAnimations[0].sprite.frame.value);
    DrawFrame();
    EXPECT_EQ(At(320, 180), expectedBody);
    EXPECT_EQ(At(350, 150), expectedMark);
    EXPECT_EQ(At(290, 150), expectedBody);
    EXPECT_EQ(S().blink.value, 5);
}

TEST_F(WorldDrawingTest, ShowingKindsHoldTheShownItemAtTheBodysCorner) {
    LoadFixtureSheets();
    LoadPlayer();
    MakeWorld();
    S().world.clock.dayFlag = 1;
    S().shownItem = 5;
    const struct {
        int kind;
        bool shown;
    } kCases[] = {{23, true}, {38, true}, {24, false}, {0, false}};
    for (const auto& c : kCases) {
        S().kind = c.kind;
        DrawFrame();
        EXPECT_EQ(At(288, 148) == ItemColour(5), c.shown) << c.kind;
        EXPECT_EQ(At(311, 171) == ItemColour(5), c.shown) << c.kind;
        EXPECT_NE(At(312, 148), ItemColour(5)) << c.kind;
    }
}

TEST_F(WorldDrawingTest, UnstartedWorldsAndUnknownKindsOrStatesDrawNothing) {
    LoadFixtureSheets();
    LoadPlayer();
    // No layers yet: neither tiles, player nor darkness.
    DrawFrame();
    EXPECT_EQ(At(320, 180), (Rgb{0, 0, 0}));
    MakeWorld();
    S().world.clock.dayFlag = 1;
    for (int kind : {-1, 39, 1000}) {
        S().kind = kind;
        DrawFrame();
        EXPECT_EQ(At(320, 180), kGround) << kind;
    }
    // Tile ids the sheets have no cell for show nothing (the black of the cleared screen).
    Terrain(kCentre + 3, kCentre) = 999;
    Terrain(kCentre + 4, kCentre) = -4;
    DrawFrame();
    EXPECT_EQ(At(ScreenX(kCentre + 3) + 5, ScreenY(kCentre) + 5), (Rgb{0, 0, 0}));
    EXPECT_EQ(At(ScreenX(kCentre + 4) + 5, ScreenY(kCentre) + 5), (Rgb{0, 0, 0}));
}

class CreatureDrawingTest : public WorldDrawingTest {
protected:
    // 86 animations of one 16 x 16 two-cell sheet (cell f in CreatureColour(f)), each showing
    // cells 0, 1 in turn with a step every second draw; 14 creature types.
    void LoadCreatureFixture() {
        WriteSheet("creature.png", 2, 1, 16, 16,
                   [](int cell, int, int) { return CreatureColour(cell); });
        std::string list = "i,86\r\ni,2,1,2,0,1\r\ni,2,1,16,16,0,0,0,0,0,0,0\r\ns,creature.png\r\n";
        for (int i = 1; i < kCreatureStateCount; ++i)
            list += "i,2,1,2,0,1\r\n";
        std::string types = "i,14\r\n";
        for (int t = 0; t < kCreatureTypeCount; ++t)
            types += "i,1,10,0,0,16,16,0,0,16,16\r\n";
        Write("anims.txt", list);
        Write("types.txt", types);
        Write("assets.txt", "s,anims.txt\r\ns,types.txt\r\n");
        TableReader assets("assets.txt");
        ASSERT_FALSE(S().creatures.LoadCreatures(assets));
    }
    void Place(int index, int state, int x, int y) {
        CreatureRecord& c = S().creatures.Records()[std::size_t(index)];
        c = CreatureRecord{2, x, y, state, 10, 0, x, y, 0};
    }
    int Frame(int state) {
        return S().creatures.Animations()[std::size_t(state)].sprite.frame.value;
    }
};

TEST_F(CreatureDrawingTest, SharedAnimationsStepOncePerFrameHoweverManyUseThem) {
    LoadFixtureSheets();
    LoadCreatureFixture();
    MakeWorld();
    S().world.clock.dayFlag = 1;
    // State 5: one creature; state 7: three; state 9: none. A lone animation drawn once a
    // frame with interval 1 shows 0, 0, 1, 0, 1: it steps on its second draw, then on every
    // one; after frames 1-5 its frame reads 0, 1, 0, 1, 0.
    Place(0, 5, kCameraX + 100, kCameraY);
    for (int i = 1; i <= 3; ++i)
        Place(i * 10, 7, kCameraX - 100 + 20 * i, kCameraY + 50);
    const int kAfterFrame[5] = {0, 1, 0, 1, 0};
    for (int frame = 0; frame < 5; ++frame) {
        DrawFrame();
        EXPECT_EQ(Frame(5), kAfterFrame[frame]) << frame;
        EXPECT_EQ(Frame(7), kAfterFrame[frame]) << frame;
        EXPECT_EQ(Frame(9), 0) << frame;
        EXPECT_EQ(S().creatures.Animations()[9].CallCounter(), 0) << frame;
    }
    // Each at (x - camera x + 320, y - camera y + 180).
    EXPECT_EQ(At(420, 180), CreatureColour(1));
    EXPECT_EQ(At(435, 195), CreatureColour(1));
    EXPECT_EQ(At(436, 180), kGround);
}

TEST_F(CreatureDrawingTest, CreaturesPartlyOffTheScreenAndUnknownStates) {
    LoadFixtureSheets();
    LoadCreatureFixture();
    MakeWorld();
    S().world.clock.dayFlag = 1;
    // At screen (-10, -6): its pixels 10-15 show at 0-5.
    Place(0, 4, kCameraX - 330, kCameraY - 186);
    // States without an animation are passed over.
    Place(1, 86, kCameraX, kCameraY);
    Place(2, 5000, kCameraX, kCameraY);
    Place(3, -3, kCameraX, kCameraY);
    DrawFrame();
    EXPECT_EQ(At(0, 0), CreatureColour(0));
    EXPECT_EQ(At(5, 9), CreatureColour(0));
    EXPECT_EQ(At(6, 0), kGround);
    EXPECT_EQ(At(0, 10), kGround);
    EXPECT_EQ(At(328, 188), kGround);
}

// A night view drawn with the data set's pictures: ground, a field, trees before and behind
// the player, a lamp post, a torch's light, a display stand, the cursor, the player and a
// creature. Compared with golden/world_night.png (see tests/support/golden_picture.h to
// regenerate); the drawn frame is also left as world_night_drawn.png in the build folder.
TEST_F(CreatureDrawingTest, GoldenNightView) {
    std::filesystem::create_directory_symlink(BRASK_DATASET_DIR "/Data", folder_ + "/Data");
    SetTransparentKeyColour(0, 255, 255);
    TableReader assets("Data/Play/play.txt");
    for (Sprite& sprite : S().sprites)
        ASSERT_FALSE(sprite.LoadSpriteFromTable(assets));
    char path[256];
    ASSERT_FALSE(assets.ReadTableLine({}, path));  // the item table
    ASSERT_FALSE(assets.ReadTableLine({}, path));  // the item names
    ASSERT_FALSE(S().creatures.LoadCreatures(assets));
    int count = 0;
    ASSERT_FALSE(assets.ReadTableLine(std::span(&count, 1)));
    S().playerAnimations = std::vector<AnimatedSprite>(std::size_t(count));
    for (int i = 0; i < count; ++i)
        ASSERT_FALSE(S().playerAnimations[std::size_t(i)].LoadAnimatedSprite(
            assets, i == 0 ? nullptr : &S().playerAnimations[0]));
    ASSERT_FALSE(assets.ReadTableLine(std::span(&count, 1)));
    std::vector<AnimatedSprite> effects(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        ASSERT_FALSE(
            effects[std::size_t(i)].LoadAnimatedSprite(assets, i == 0 ? nullptr : &effects[0]));
    for (SkyRecord& record : S().sky) {
        std::array<int, 4> v{};
        ASSERT_FALSE(assets.ReadTableLine(v));
        record = {v[0], v[1], v[2], v[3]};
    }

    MakeWorld();
    S().cameraX = S().playerX = kCameraX + 16;
    S().cameraY = S().playerY = kCameraY + 24;
    S().world.clock.dayFlag = 0;
    S().world.clock.timeOfDay = 75;  // record 11 a quarter of the way to 12
    for (int row = 1490; row < 1510; ++row)
        for (int column = 1485; column < 1515; ++column)
            Terrain(column, row) = 2;  // grass
    for (int row = 1502; row < 1505; ++row)
        for (int column = 1493; column < 1498; ++column)
            Terrain(column, row) = 1;  // a field of soil
    // Trees left of the player (behind it) and below right of it (its top in front).
    for (auto [column, row] : {std::pair{1499, 1500},
                               {1501, 1501},
                               {1504, 1497},
                               {1494, 1498},
                               {1506, 1503},
                               {1506, 1504}})
        Object(column, row) = 2;  // trees
    Object(1502, 1500) = 53;      // a lamp post right of the player
    Object(1497, 1500) = 17;      // a torch
    Object(1503, 1502) = 156;
    S().inventory.stands.DisplayStandAdd(Cell(1503, 1502), 40, 1);  // a sword
    Object(1491, 1495) = 12;                                        // a chest
    S().cursorX.value = S().playerX - 5;  // the cell in front of the player facing down
    S().cursorY.value = S().playerY + 48;
    S().kind = 0;
    S().creatures.Records()[0] =
        CreatureRecord{2, kCameraX + 150, kCameraY + 40, 1, 10, 0, 0, 0, 0};
    DrawFrame();
    const RgbaPicture drawn = ScreenPicture(&screen_);
    WritePng(buildFolder_ + "/world_night_drawn.png", drawn);
    ExpectGoldenPicture(drawn, BRASK_SOURCE_DIR "/tests/game/play/golden/world_night.png",
                        buildFolder_, "world_night");
}

}  // namespace
