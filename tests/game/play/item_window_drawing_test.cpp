// The item windows drawn by the software renderer with the generated data set's window
// pictures, item icons and fonts, on the headless host. Pixels are read from the presented
// frame; whole windows are compared with the golden pictures in golden/.
//
// A failing golden comparison writes <name>_actual.png and <name>_diff.png into the build
// folder (build/test/tests). Regenerate the golden pictures with:
//   BRASK_REGENERATE_GOLDEN=1 ctest --preset test -L golden
#include "game/play/item_window_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/fonts/font_handle.h"
#include "engine/graphics/draw_settings.h"
#include "game/framework/startup_settings.h"
#include "game/framework/table_reader.h"
#include "game/play/inventory.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/window.h"
#include "tests/support/dataset_scene.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/golden_picture.h"

namespace {

constexpr int kDirt = 1;  // named "Dirt"
constexpr int kStone = 3;
constexpr int kCoal = 23;
constexpr int kIronOre = 32;
constexpr int kWoodenSword = 40;
constexpr int kPlankFloor = 5;
constexpr int kChestKey = 3000 * 40 + 17;
constexpr int kShopKey = 3000 * 41 + 18;
constexpr int kFurnaceKey = 3000 * 42 + 19;

// A rectangle of pixels, right and bottom included; empty when right < left.
struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "(" << b.left << ", " << b.top << ")-(" << b.right << ", " << b.bottom << ")";
}

// The smallest box holding every pixel in which two pictures differ.
Box DifferenceBox(const RgbaPicture& a, const RgbaPicture& b) {
    Box box{a.width, a.height, -1, -1};
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!std::equal(a.At(x, y), a.At(x, y) + 3, b.At(x, y))) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
    return box.right < 0 ? Box{} : box;
}

bool IsColour(const RgbaPicture& p, int x, int y, int r, int g, int b) {
    const std::uint8_t* px = p.At(x, y);
    return px[0] == r && px[1] == g && px[2] == b;
}

// Pixels of one colour in a box.
int CountColour(const RgbaPicture& p, Box box, int r, int g, int b) {
    int count = 0;
    for (int y = box.top; y <= box.bottom; ++y)
        for (int x = box.left; x <= box.right; ++x)
            count += IsColour(p, x, y, r, g, b) ? 1 : 0;
    return count;
}

class ItemWindowDrawing : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        const std::filesystem::path data = std::filesystem::path(BRASK_DATASET_DIR) / "Data";
        if (!std::filesystem::exists(data / "Play/window.txt"))
            GTEST_SKIP() << "no generated data set";
        buildFolder_ = std::filesystem::current_path().string();
        // Without an audio device the window sounds are not decoded.
        host_->SetAudioDevicePresent(false);
        EnterFolder();
        StartInDatasetFolder(folder_, data);
        started_ = true;
        inventory_ = std::make_unique<InventoryData>();
        ASSERT_FALSE(inventory_->LoadInventoryAssets());
        GiveItemTable();
        FillContainers();
    }
    // The generated item table and names; the inventory reset as a visit starts it.
    void GiveItemTable() {
        TableReader items("Data/Play/items.txt");
        ItemTable table;
        ASSERT_TRUE(LoadItemTable(items, table));
        TableReader namesFile("Data/Play/item_names.txt");
        std::vector<char> names;
        ASSERT_TRUE(LoadItemNames(namesFile, table.itemCount, names));
        Inv().SetItemTable(table);
        Inv().SetItemNames(names.data(), table.itemCount);
        Inv().ResetInventoryData();
    }
    void TearDown() override {
        inventory_.reset();
        if (started_) EndEngine();
        ResetWindowManager();
        ResetD3D9StandIn();
        EngineFixture::TearDown();
    }

    InventoryData& Inv() { return *inventory_; }

    void Put(int slot, int id, int count) {
        Inv().inventoryIds[slot] = id;
        Inv().inventoryCounts[slot] = count;
    }

    // The window drawn over a plain background, as the screen shows it.
    RgbaPicture Draw() {
        DrawRectangle(0, 0, 640, 360, MakeScreenColour(48, 96, 64), 1);
        DrawInventoryWindow(Inv());
        PresentScreen();
        const host::HeadlessHost::Frame frame = host_->LastFrame();
        return PictureFromXrgb(frame.width, frame.height, frame.pixels);
    }

    // Every stack, grid, flag and cursor the tests set, as a new visit has them; the
    // containers keep what FillContainers put in.
    void ClearWindowState() {
        InventoryData& inv = Inv();
        inv.inventoryIds.AllocIntGrid(kInventorySlotCount, 1);
        inv.inventoryCounts.AllocIntGrid(kInventorySlotCount, 1);
        inv.heldId = 0;
        inv.heldCount = 0;
        inv.windowKind = kWindowNone;
        inv.windowKey = 0;
        inv.helpFlag = 1;
        inv.inSecondGrid = 0;
        inv.gridCursor = 0;
        inv.secondGridCursor = 0;
        inv.hotbarSelection.SetBoundedValue(kHotbarFirstSlot);
        inv.money.SetBoundedValue(0);
        inv.shops.cartTotal = 0;
        inv.sellBox.InitSellBox();
        inv.music.InitMusicSlots();
        inv.handGrid.AllocTwoIntArrays(kHandGridCells);
        inv.benchGrid.AllocTwoIntArrays(kBenchGridCells);
        inv.recipeIndex.recipeLevel = 0;
        inv.recipeIndex.filtered.clear();
    }

    static int DefaultFontSize() { return QueryFontHandleSize(QueryDefaultFontHandle()); }

    // A chest, a shop and a furnace at their keys, with a few stacks.
    void FillContainers() {
        const int chest = Inv().storage.StorageAlloc(kChestKey);
        Inv().storage.itemIds[chest * kStorageStacks + 0] = kStone;
        Inv().storage.counts[chest * kStorageStacks + 0] = 64;
        Inv().storage.itemIds[chest * kStorageStacks + 13] = kWoodenSword;
        Inv().storage.counts[chest * kStorageStacks + 13] = 59;
        const int shop = Inv().shops.ShopAlloc(kShopKey);
        for (int k : {0, 2, 5}) {
            Inv().shops.goodsIds[shop * kShopGoods + k] = k == 2 ? kDirt : kIronOre;
            Inv().shops.goodsCounts[shop * kShopGoods + k] = 10 + k;
        }
        Inv().shops.cartCounts[2] = 3;
        const int furnace = Inv().furnaces.FurnaceAlloc(kFurnaceKey);
        Inv().furnaces.slotIds[furnace * 3 + 0] = kCoal;
        Inv().furnaces.slotCounts[furnace * 3 + 0] = 4;
        Inv().furnaces.slotIds[furnace * 3 + 1] = kIronOre;
        Inv().furnaces.slotCounts[furnace * 3 + 1] = 7;
    }

    std::string buildFolder_;
    std::unique_ptr<InventoryData> inventory_;
    bool started_ = false;
};

// Whole windows against their golden pictures: the hotbar, a chest with the held stack at
// the cursor, a shop with the selected goods' name above its row, the hand-crafting window
// with the cursor in its grid and a result, and the pause screen with the help off.
TEST_F(ItemWindowDrawing, GoldenWindows) {
    const struct {
        const char* name;
        std::function<void(InventoryData&)> open;
    } kCases[] = {
        {"hotbar", [](InventoryData& inv) { inv.hotbarSelection.SetBoundedValue(50); }},
        {"storage",
         [](InventoryData& inv) {
             inv.windowKind = kWindowStorage;
             inv.windowKey = kChestKey;
             inv.gridCursor = 13;
             inv.heldId = kIronOre;
             inv.heldCount = 5;
         }},
        {"shop",
         [](InventoryData& inv) {
             inv.windowKind = kWindowShop;
             inv.windowKey = kShopKey;
             inv.gridCursor = 62;
             inv.shops.cartTotal = 6;
             inv.money.SetBoundedValue(1234);
         }},
        {"hand_crafting",
         [](InventoryData& inv) {
             inv.windowKind = kWindowHandCrafting;
             inv.inSecondGrid = 1;
             inv.secondGridCursor = 1;
             inv.gridCursor = 13;
             inv.handGrid.ids = {kDirt, 0, kStone, 0, kPlankFloor};
             inv.handGrid.counts = {2, 0, 1, 0, 4};
             inv.heldId = kCoal;
             inv.heldCount = 8;
         }},
        {"pause",
         [](InventoryData& inv) {
             inv.windowKind = kWindowPause;
             inv.helpFlag = 0;
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ClearWindowState();
        Put(48, kDirt, 12);
        Put(50, kWoodenSword, 59);
        Put(59, kCoal, 3);
        Put(13, kStone, 99);
        Put(20, kPlankFloor, 1);
        c.open(Inv());
        ExpectGoldenPicture(
            Draw(), BRASK_SOURCE_DIR "/tests/game/play/golden/" + std::string(c.name) + ".png",
            buildFolder_, std::string("item_window_") + c.name);
        EXPECT_EQ(DefaultFontSize(), 16);
    }
}

// The storage window's picture stands 24 rows above the screen: its title is drawn where
// the screen shows it, beside the chest's rows (screen rows 0-119, above the bag's label),
// in the label colour of the window pictures.
TEST_F(ItemWindowDrawing, TheStorageWindowsTitleIsOnScreen) {
    ClearWindowState();
    Inv().windowKind = kWindowStorage;
    Inv().windowKey = kChestKey;
    const Box kChestPart{152, 0, 487, 125};
    EXPECT_GT(CountColour(Draw(), kChestPart, 0x5D, 0x40, 0x37), 0);
}

// What selecting a cell adds to a window: the difference between the window with the
// cursor on the cell and with the cursor nowhere. A frame is the cell's 24 x 24 square; an
// item's name box reaches from the cell's bottom-right corner (cell + 24) to 6 pixels past
// the name, whose letters the size-10 font advances 6 pixels each: cell x + 30 + 6 x name
// length - 1, and to cell y + 35; in the shop it sits above the row.
TEST_F(ItemWindowDrawing, SelectionFramesTheCellNamesItsItemAndHoldsTheStack) {
    using Setup = std::function<void(InventoryData&)>;
    const auto open = [](int kind, int key) {
        return [kind, key](InventoryData& inv) {
            inv.windowKind = kind;
            inv.windowKey = key;
        };
    };
    const auto both = [](Setup a, Setup b) {
        return [a, b](InventoryData& inv) {
            a(inv);
            b(inv);
        };
    };
    const auto cursor = [](int cell) {
        return [cell](InventoryData& inv) { inv.gridCursor = cell; };
    };
    const auto secondCursor = [](int cell) {
        return [cell](InventoryData& inv) { inv.secondGridCursor = cell; };
    };
    const auto inGrid = [](InventoryData& inv) { inv.inSecondGrid = 1; };
    const auto dirtIn14 = [](InventoryData& inv) {
        inv.inventoryIds[14] = kDirt;
        inv.inventoryCounts[14] = 2;
    };
    const auto swordIn14 = [](InventoryData& inv) {
        inv.inventoryIds[14] = kWoodenSword;  // "Wooden Sword", 12 letters
        inv.inventoryCounts[14] = 1;
    };
    const auto holdCoal = [](InventoryData& inv) {
        inv.heldId = kCoal;
        inv.heldCount = 8;
    };
    const Setup storage = open(kWindowStorage, kChestKey);
    // Storage: chest at (176, 0), bag at (176, 144), hotbar at (176, 264). Other windows
    // at (152, 48): sell slots, shop goods and record box at y 84, hand grid at (344, 72),
    // workbench grid at (272, 60), record box slot 0 at x 224 and slot i at 224 + 24 i + 72.
    // The recipe list at (30, 132). The hotbar picture at (170, 320), slots 27 apart from
    // (173, 323).
    const struct {
        const char* name;
        Setup setup;   // both pictures
        Setup select;  // the selected picture only
        Box expected;
        bool held = false;  // the held stack adds to the left of and below the frame
    } kCases[] = {
        {"an empty bag cell: the frame alone", storage, cursor(14), {224, 168, 247, 191}},
        {"a bag cell with Dirt: frame and name box",
         both(storage, dirtIn14),
         cursor(14),
         {224, 168, 277, 203}},
        {"a long name stays inside its box",
         both(storage, swordIn14),
         cursor(14),
         {224, 168, 325, 203}},
        {"a hotbar cell with Coal", storage, cursor(50), {224, 264, 277, 299}},
        {"a chest cell with Stone", storage, cursor(60), {176, 0, 235, 35}},
        {"a second-grid flag left by a crafting window does not hide the cursor",
         both(both(storage, dirtIn14), inGrid),
         cursor(14),
         {224, 168, 277, 203}},
        {"the held stack over an empty cell",
         both(storage, holdCoal),
         cursor(14),
         {224, 168, 247, 191},
         true},
        {"a cursor past the chest frames nothing", storage, cursor(120), {}},
        {"a sell slot", open(kWindowSelling, 0), cursor(62), {224, 84, 277, 119}},
        {"shop goods: the name above the row",
         open(kWindowShop, kShopKey),
         cursor(62),
         {224, 72, 277, 107}},
        {"empty shop goods, and no held stack in the shop",
         both(open(kWindowShop, kShopKey), holdCoal),
         cursor(61),
         {200, 84, 223, 107}},
        {"the hand grid's cursor hides the bag's",
         both(open(kWindowHandCrafting, 0), inGrid),
         cursor(14),
         {}},
        {"a hand grid cell",
         both(open(kWindowHandCrafting, 0), inGrid),
         secondCursor(3),
         {368, 96, 391, 119}},
        {"a cursor outside the hand grid",
         both(open(kWindowHandCrafting, 0), inGrid),
         secondCursor(4),
         {}},
        {"a workbench grid cell",
         both(open(kWindowWorkbench, 0), inGrid),
         secondCursor(5),
         {320, 84, 343, 107}},
        {"a record box slot with Coal",
         both(open(kWindowRecordBox, 0), inGrid),
         secondCursor(3),
         {368, 84, 421, 119}},
        {"the empty first record box slot",
         both(open(kWindowRecordBox, 0), inGrid),
         secondCursor(0),
         {224, 84, 247, 107}},
        {"a recipe list entry", open(kWindowRecipes, 0), cursor(25), {54, 156, 77, 179}},
        {"the hotbar's selected slot",
         [](InventoryData& inv) { inv.hotbarSelection.value = 0; },
         [](InventoryData& inv) { inv.hotbarSelection.value = 52; },
         {281, 323, 304, 346}},
        // Coal's icon is a tile picture, which fills its cell: the frame drawn under it
        // shows all round all the same.
        {"the hotbar's selected slot under Coal",
         [](InventoryData& inv) { inv.hotbarSelection.value = 0; },
         [](InventoryData& inv) { inv.hotbarSelection.value = 50; },
         {227, 323, 250, 346}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ClearWindowState();
        Put(50, kCoal, 3);
        Inv().music.itemIds[3] = kCoal;
        Inv().music.counts[3] = 1;
        Inv().sellBox.itemIds[2] = kDirt;
        Inv().sellBox.counts[2] = 5;
        Inv().recipeIndex.recipeLevel = 100;
        FilterRecipesByItem(Inv().recipeIndex);
        Inv().gridCursor = -1;
        Inv().secondGridCursor = -1;
        c.setup(Inv());
        const RgbaPicture nowhere = Draw();
        c.select(Inv());
        const Box box = DifferenceBox(nowhere, Draw());
        if (!c.held) {
            EXPECT_EQ(box, c.expected);
            continue;
        }
        EXPECT_EQ(box.top, c.expected.top);
        EXPECT_EQ(box.right, c.expected.right);
        EXPECT_GE(box.left, c.expected.left - 12);
        EXPECT_LT(box.left, c.expected.left);
        EXPECT_GT(box.bottom, c.expected.bottom);
        EXPECT_LE(box.bottom, c.expected.bottom + 12);
    }
}

// The black strip and the help line at the bottom of the screen, for every window kind with
// the help flag on and off.
TEST_F(ItemWindowDrawing, HelpStripAndLineFollowTheHelpFlag) {
    Inv().stands.DisplayStandAdd(kChestKey, kWoodenSword, 30);
    const std::vector<int> kStripShown = {1, 4, 5, 6, 7, 8, 9, 12, 14};
    const std::vector<int> kLineShown = {1, 4, 5, 6, 7, 8, 9, 12};
    const auto in = [](const std::vector<int>& kinds, int kind) {
        return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    };
    const Box kLineBox{16, 346, 200, 359};
    const Box kPauseHelpBox{230, 320, 370, 339};
    RgbaPicture pauseHelpOn;
    for (int help : {1, 0}) {
        for (int kind = kWindowNone; kind <= kWindowEndingSlides; ++kind) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", help " + std::to_string(help));
            Inv().helpFlag = static_cast<std::uint8_t>(help);
            Inv().windowKind = kind;
            Inv().windowKey = kind == kWindowFurnace ? kFurnaceKey
                              : kind == kWindowShop  ? kShopKey
                                                     : kChestKey;
            Inv().picturePage = 1;  // shows nothing
            Inv().endingSlide = 3;  // shows nothing
            const RgbaPicture picture = Draw();
            EXPECT_EQ(IsColour(picture, 630, 352, 0, 0, 0), help == 1 && in(kStripShown, kind));
            EXPECT_EQ(CountColour(picture, kLineBox, 255, 255, 255) > 0,
                      help == 1 && in(kLineShown, kind));
            if (kind != kWindowPause) continue;
            // The pause screen shows the flag either way: "ON" and "OFF" differ.
            EXPECT_GT(CountColour(picture, kPauseHelpBox, 255, 255, 255), 0);
            if (help == 1)
                pauseHelpOn = picture;
            else
                EXPECT_NE(DifferenceBox(picture, pauseHelpOn), Box{});
        }
    }
    // While the game is being saved the pause screen says so instead, and its help line
    // goes.
    Inv().windowKind = kWindowPause;
    Inv().returnToTitle = 1;
    const RgbaPicture saving = Draw();
    EXPECT_EQ(CountColour(saving, kPauseHelpBox, 255, 255, 255), 0);
    EXPECT_GT(CountColour(saving, Box{380, 320, 639, 339}, 255, 255, 255), 0);
    EXPECT_NE(DifferenceBox(saving, pauseHelpOn), Box{});
}

// The statistics lines show the lowest digits of their counters, zero-padded, each in its
// place; phase 7 adds the end mark at (512, 232).
TEST_F(ItemWindowDrawing, StatisticsShowTheLowestDigitsInTheirPlaces) {
    const int w = Inv().fader.Font().CellWidth();
    const int h = Inv().fader.Font().CellHeight();
    ASSERT_GT(w, 0);
    // The box of digit d (from 0) of a line drawn from (x, y).
    const auto digit = [w, h](int x, int y, int d) {
        return Box{x + d * w, y, x + (d + 1) * w - 1, y + h - 1};
    };
    const struct {
        const char* name;
        int counter, value, phase;
        Box within;  // empty: the picture does not change
    } kCases[] = {
        {"a first counter of 10000 shows 0000", 0, 10000, 1, {}},
        {"a collection rate of 1000 shows 000", 5, 1000, 1, {}},
        {"a third counter of 10000000 shows 0000000", 2, 10000000, 1, {}},
        {"a negative counter shows zeros", 1, -5, 1, {}},
        {"a first counter of 1: its fourth digit at (368, 88)", 0, 1, 1, digit(368, 88, 3)},
        {"a second counter of 20: its third digit at (368, 120)", 1, 20, 1, digit(368, 120, 2)},
        {"a third counter of 1000000: its first digit at (320, 152)", 2, 1000000, 1,
         digit(320, 152, 0)},
        {"a collection rate of 7: its third digit at (384, 184)", 5, 7, 1, digit(384, 184, 2)},
        {"a fourth counter of 10: its sixth digit at (320, 216)", 3, 10, 1, digit(320, 216, 5)},
        {"a fifth counter of 3: its seventh digit at (320, 248)", 4, 3, 1, digit(320, 248, 6)},
        {"phase 7: the end mark", 0, 0, 7, {512, 232, 639, 359}},
    };
    Inv().windowKind = kWindowStatistics;
    Inv().tally.phase = 1;
    const RgbaPicture zeros = Draw();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Inv().tally.counters[static_cast<std::size_t>(c.counter)].value = c.value;
        Inv().tally.phase = c.phase;
        const Box box = DifferenceBox(zeros, Draw());
        Inv().tally.counters[static_cast<std::size_t>(c.counter)].value = 0;
        Inv().tally.phase = 1;
        if (c.within == Box{}) {
            EXPECT_EQ(box, Box{});
            continue;
        }
        ASSERT_NE(box, Box{});
        EXPECT_GE(box.left, c.within.left);
        EXPECT_GE(box.top, c.within.top);
        EXPECT_LE(box.right, c.within.right);
        EXPECT_LE(box.bottom, c.within.bottom);
    }
}

// Broken window state: item ids outside the table and the icon picture, negative counts,
// cursors far outside every grid, containers the key does not name, a crafting grid of the
// wrong size, a short recipe list and preview, and a page and slide past the last. Every
// kind draws without reading outside its arrays and leaves the font size at 16 and the
// blend mode off; a chest or shop the key does not name shows as empty.
TEST_F(ItemWindowDrawing, BrokenStateDrawsSafely) {
    for (int slot = 0; slot < kInventorySlotCount; ++slot)
        Put(slot, slot % 2 == 0 ? 5000 : -7, -3);
    Inv().heldId = 100000;
    Inv().heldCount = -1;
    Inv().sellBox.itemIds[0] = -1;
    Inv().hotbarSelection.value = 700;
    Inv().handGrid.ids = {kDirt, kDirt};
    Inv().handGrid.counts = {1};
    Inv().recipeIndex.filtered = {1, 2, 3};
    Inv().recipeIndex.previewIds = {kDirt};
    Inv().recipeIndex.previewCounts = {};
    Inv().picturePage = 9;
    Inv().endingSlide = -1;
    Inv().windowKey = 12345;  // no container
    for (int kind = -1; kind <= 15; ++kind)
        for (int cell : {-1, 100000}) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", cell " + std::to_string(cell));
            Inv().windowKind = kind;
            Inv().gridCursor = cell;
            Inv().secondGridCursor = cell;
            Inv().inSecondGrid = cell > 0 ? 1 : 0;
            DrawInventoryWindow(Inv());
            EXPECT_EQ(DefaultFontSize(), 16);
            EXPECT_EQ(DrawSettings.blendMode, 0);
        }

    const int emptyChestKey = 3000 * 50 + 1;
    Inv().storage.StorageAlloc(emptyChestKey);
    const int emptyShopKey = 3000 * 51 + 1;
    Inv().shops.ShopAlloc(emptyShopKey);
    Inv().gridCursor = -1;
    for (auto [kind, key] :
         {std::pair{kWindowStorage, emptyChestKey}, {kWindowShop, emptyShopKey}}) {
        SCOPED_TRACE(kind);
        Inv().windowKind = kind;
        Inv().windowKey = key;
        const RgbaPicture empty = Draw();
        Inv().windowKey = 12345;
        EXPECT_EQ(DifferenceBox(empty, Draw()), Box{});
    }
}

}  // namespace
