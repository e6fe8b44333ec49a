#include "game/play/item_window_drawing.h"

#include <cstdint>
#include <span>

#include "engine/engine.h"
#include "game/play/inventory.h"

namespace {

inline constexpr int kCell = 24;
inline constexpr int kGridFontSize = 10;
inline constexpr int kTextFontSize = 16;
inline constexpr int kHandHelpFontSize = 14;
inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 360;
inline constexpr int kHelpX = 16;
inline constexpr int kHelpY = 344;
inline constexpr int kIconPicture = 21;
inline constexpr int kHotbarPicture = 17;
inline constexpr int kInventoryColumns = 12;
inline constexpr int kContainerFirstCell = 60;  // the cursor cell of a container's first slot
inline constexpr int kRecipeListColumns = 24;
inline constexpr int kRecipeListRows = 9;
inline constexpr int kBlendNone = 0;
inline constexpr int kBlendAlpha = 1;

DWORD Blue() {
    return MakeScreenColour(0, 0, 255);
}
DWORD Black() {
    return MakeScreenColour(0, 0, 0);
}
DWORD White() {
    return MakeScreenColour(255, 255, 255);
}

// The default font at another size for a while, and back at 16 afterwards. Making the
// font again is costly, so a scope inside another of the same size changes nothing: the
// grids of one window share one change.
class DefaultFontSizeScope {
public:
    explicit DefaultFontSizeScope(int size)
        : changed_(QueryFontHandleSize(QueryDefaultFontHandle()) != size) {
        if (changed_) SetDefaultFontSize(size);
    }
    ~DefaultFontSizeScope() {
        if (changed_) SetDefaultFontSize(kTextFontSize);
    }
    DefaultFontSizeScope(const DefaultFontSizeScope&) = delete;
    DefaultFontSizeScope& operator=(const DefaultFontSizeScope&) = delete;

private:
    bool changed_;
};

// The grids write their counts and names small.
class GridFontSize : public DefaultFontSizeScope {
public:
    GridFontSize() : DefaultFontSizeScope(kGridFontSize) {}
};

// `count` entries of an owned array from `first`, or none when the array does not hold
// them (a container without a slot, or an array never allocated).
std::span<const int> Entries(const OwnedIntArray& array, int first, int count) {
    if (first < 0 || count < 0 || array.Data() == nullptr || first > array.Size() - count)
        return {};
    return {array.Data() + first, static_cast<std::size_t>(count)};
}

// Entry i of a stack list, 0 past its end.
int At(std::span<const int> values, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < values.size()
               ? values[static_cast<std::size_t>(i)]
               : 0;
}

// Whether the cursor is in the window's second grid. Only the crafting windows and the
// record box have one: the flag outlives the window that set it, and elsewhere the cursor
// is always in the main grid.
bool CursorInSecondGrid(const InventoryData& inventory) {
    const int kind = inventory.windowKind;
    return inventory.inSecondGrid != 0 &&
           (kind == kWindowHandCrafting || kind == kWindowWorkbench || kind == kWindowRecordBox);
}

Sprite& Picture(InventoryData& inventory, int picture) {
    return inventory.pictures[static_cast<std::size_t>(picture)];
}

// The item's cell of picture 21 at (x, y), without a count; an empty slot only moves it.
void DrawIconPicture(InventoryData& inventory, int itemId, int x, int y) {
    Sprite& icons = Picture(inventory, kIconPicture);
    icons.SetSpritePosition(x, y);
    if (itemId == 0) return;
    icons.frame.SetBoundedValue(itemId);
    icons.DrawSprite();
}

// An icon with its count in two places at (+12, +13), as the hotbar, the record box and
// the furnace's inputs show it; nothing for an empty slot.
void DrawIconWithShortCount(InventoryData& inventory, int itemId, int count, int x, int y) {
    if (itemId == 0) return;
    DrawIconPicture(inventory, itemId, x, y);
    DrawFormattedText(x + 12, y + 13, Blue(), "%2d", count);
}

// The width of the name as the default font draws it; 5 pixels a byte (the advance the
// box was laid out for) when the font cannot measure it.
int NameWidth(const char* name, int length) {
    const int width = GetTextWidthWithFont(name, length, QueryDefaultFontHandle());
    return width >= 0 ? width : 5 * length;
}

// The item's name in white on a black box whose top-left is (x, y), 6 pixels wider than the
// name.
void DrawNameBox(const InventoryData& inventory, int itemId, int x, int y) {
    char name[kItemNameBytes + 1] = {};
    inventory.CopyItemName(itemId, name);
    const int length = InventoryData::ItemNameLength(name);
    DrawRectangle(x, y, x + 6 + NameWidth(name, length), y + 12, Black(), 1);
    DrawFormattedText(x, y, White(), "%s", name);
}

void DrawCellFrame(int x, int y) {
    DrawRectangle(x, y, x + kCell, y + kCell, Blue(), 0);
}

// The held stack beside a cell.
void DrawHeldStack(InventoryData& inventory, int cellX, int cellY) {
    DrawItemIcon(inventory, inventory.heldId, inventory.heldCount, cellX - 12, cellY + 12);
}

// The selected cell: its frame, the name of its item below and to the right, and the held
// stack.
void DrawSelection(InventoryData& inventory, int itemId, int cellX, int cellY) {
    DrawCellFrame(cellX, cellY);
    if (itemId != 0) DrawNameBox(inventory, itemId, cellX + kCell, cellY + kCell);
    DrawHeldStack(inventory, cellX, cellY);
}

// A grid of stacks whose cursor cells start at `firstCell`, row by row; the selection is
// drawn after every icon. Missing stacks show as empty cells.
struct StackGrid {
    int x = 0;
    int y = 0;
    int columns = kInventoryColumns;
    int cells = 0;
    int firstCell = 0;
    std::span<const int> ids;
    std::span<const int> counts;
    bool selectable = true;
};

void DrawStackGrid(InventoryData& inventory, const StackGrid& grid) {
    GridFontSize small;
    auto cellX = [&](int c) { return grid.x + kCell * (c % grid.columns); };
    auto cellY = [&](int c) { return grid.y + kCell * (c / grid.columns); };
    for (int c = 0; c < grid.cells; ++c)
        DrawItemIcon(inventory, At(grid.ids, c), At(grid.counts, c), cellX(c), cellY(c));
    const int selected = inventory.gridCursor - grid.firstCell;
    if (grid.selectable && selected >= 0 && selected < grid.cells)
        DrawSelection(inventory, At(grid.ids, selected), cellX(selected), cellY(selected));
}

// A crafting grid of columns x columns cells with its result cell at (resultX, resultY).
void DrawCraftingGrid(InventoryData& inventory, const CraftingGrid& grid, int columns, int x, int y,
                      int resultX, int resultY) {
    GridFontSize small;
    const int cells = columns * columns;
    if (grid.Cells() != cells || grid.counts.size() != grid.ids.size()) return;
    auto cellX = [&](int c) { return x + kCell * (c % columns); };
    auto cellY = [&](int c) { return y + kCell * (c / columns); };
    const auto cell = [](int c) { return static_cast<std::size_t>(c); };
    for (int c = 0; c < cells; ++c)
        DrawItemIcon(inventory, grid.ids[cell(c)], grid.counts[cell(c)], cellX(c), cellY(c));
    const int cursor = inventory.secondGridCursor;
    if (CursorInSecondGrid(inventory) && cursor >= 0 && cursor < cells) {
        DrawCellFrame(cellX(cursor), cellY(cursor));
        DrawHeldStack(inventory, cellX(cursor), cellY(cursor));
    }
    const int resultId = grid.ids[cell(cells)];
    if (resultId == 0) return;
    DrawItemIcon(inventory, resultId, grid.counts[cell(cells)], resultX, resultY);
    DrawNameBox(inventory, resultId, resultX + kCell, resultY + kCell);
}

// A stack shown alone with its count and always its name (the name of item 0 when empty).
void DrawNamedStack(InventoryData& inventory, int itemId, int count, int x, int y) {
    DrawItemIcon(inventory, itemId, count, x, y);
    DrawNameBox(inventory, itemId, x + kCell, y + kCell);
}

// Zero-padded decimal digits in the bitmap font: the lowest `digits` digits of the value
// (a negative value shows as zeros).
void DrawDigits(InventoryData& inventory, int x, int y, int value, int digits) {
    char text[16] = {};
    std::uint32_t rest = value < 0 ? 0u : static_cast<std::uint32_t>(value);
    for (int i = digits - 1; i >= 0; --i) {
        text[i] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    inventory.fader.Font().DrawBitmapText(x, y, text);
}

void DrawStatistics(InventoryData& inventory) {
    Picture(inventory, 0).DrawSprite();
    // Counter, digits and place of each line, top to bottom.
    constexpr struct {
        int counter, digits, x, y;
    } kLines[] = {{0, 4, 368, 88},  {1, 4, 368, 120}, {2, 7, 320, 152},
                  {5, 3, 384, 184}, {3, 7, 320, 216}, {4, 7, 320, 248}};
    for (const auto& line : kLines)
        DrawDigits(inventory, line.x, line.y,
                   inventory.tally.counters[static_cast<std::size_t>(line.counter)].value,
                   line.digits);
    if (inventory.tally.phase == 7) {
        Sprite& endMark = Picture(inventory, 10);
        endMark.x.value = 512;
        endMark.y.value = 232;
        endMark.DrawSprite();
    }
}

void DrawDeathScreen() {
    SetBlendMode(kBlendAlpha, 125);
    DrawRectangle(0, 0, kScreenWidth, kScreenHeight, MakeScreenColour(255, 0, 0), 1);
    SetBlendMode(kBlendNone, 0);
    DrawFormattedText(50, 50, White(), "%s", "○:りすぽーん");
    DrawFormattedText(50, 80, White(), "%s", "×:たいとる");
}

void DrawPauseScreen(const InventoryData& inventory) {
    SetBlendMode(kBlendAlpha, 200);
    DrawRectangle(0, 0, kScreenWidth, kScreenHeight, Black(), 1);
    DrawRectangle(0, 316, kScreenWidth, 340, MakeScreenColour(0, 122, 161), 1);
    SetBlendMode(kBlendNone, 0);
    if (inventory.returnToTitle != 0) {
        DrawFormattedText(380, 320, White(), "%s", "            情報保存中・・・");
        return;
    }
    DrawFormattedText(380, 320, White(), "%s", "×:ﾀｲﾄﾙへ      Start:閉じる");
    DrawFormattedText(230, 320, White(), "%s",
                      inventory.helpFlag != 0 ? "↑↓:HELP ON" : "↑↓:HELP OFF");
}

void DrawHotbar(InventoryData& inventory) {
    Sprite& frame = Picture(inventory, kHotbarPicture);
    frame.DrawSprite();
    const int x = frame.x.value + 3;
    const int y = frame.y.value + 3;
    constexpr int kStep = 27;
    const int selected = inventory.hotbarSelection.value;
    if (selected >= kHotbarFirstSlot && selected <= kHotbarLastSlot)
        DrawCellFrame(x + kStep * (selected - kHotbarFirstSlot), y);
    GridFontSize small;
    constexpr int kHotbarCells = kHotbarLastSlot - kHotbarFirstSlot + 1;
    const std::span<const int> ids =
        Entries(inventory.inventoryIds, kHotbarFirstSlot, kHotbarCells);
    const std::span<const int> counts =
        Entries(inventory.inventoryCounts, kHotbarFirstSlot, kHotbarCells);
    for (int k = 0; k < kHotbarCells; ++k)
        DrawIconWithShortCount(inventory, At(ids, k), At(counts, k), x + kStep * k, y);
}

// The window's place (its picture's), from which every grid of the window is placed.
struct WindowPlace {
    int x;
    int y;
};

// How a window with item grids is drawn: its picture; its texts at size 16; its own grids
// and, for most, the bag and the hotbar row below them, all at size 10; then its help line.
// The texts come before the grids, which they never overlap.
struct WindowLayout {
    int kind;
    int picture;
    void (*drawTexts)(InventoryData&, WindowPlace);  // may be null
    void (*drawGrids)(InventoryData&, WindowPlace);
    bool inventoryRows;  // the bag at +96 and the hotbar row at +216
    const char* help;    // null: no help line
    int helpFontSize;
};

void DrawMoneyAt(InventoryData& inventory, int x, int y) {
    DrawFormattedText(x, y, Black(), "%10d", inventory.money.value);
}

constexpr WindowLayout kWindowLayouts[] = {
    {kWindowFurnace, 4, nullptr,
     [](InventoryData& inv, WindowPlace at) {
         DrawFurnaceSlots(inv, at.x + 127, at.y + 15, inv.windowKey);
     },
     true, "START:取出 ×:燃料 □:素材 △:ｸﾛｰｽﾞ", kTextFontSize},
    {kWindowDisplayStand, 8, nullptr,
     [](InventoryData& inv, WindowPlace at) {
         DrawDisplayStand(inv, at.x + 97, at.y + 12, inv.windowKey);
     },
     true, "□:展示", kTextFontSize},
    {kWindowStorage, 3, nullptr,
     [](InventoryData& inv, WindowPlace at) {
         DrawChestGrid(inv, at.x + 24, at.y + 24, inv.windowKey);
         DrawHotbarRow(inv, at.x + 24, at.y + 288);
         DrawBagGrid(inv, at.x + 24, at.y + 168);
     },
     false, "○:選択-> ○:全て配置 L2:半分配置 R2:1つ配置 △:ｸﾛｰｽﾞ □:⇔", kTextFontSize},
    {kWindowSelling, 5,
     [](InventoryData& inv, WindowPlace at) {
         DrawFormattedText(at.x + 216, at.y + 12, Black(), "%10d", inv.sellBox.totalPrice);
         DrawMoneyAt(inv, at.x + 216, at.y + 72);
     },
     [](InventoryData& inv, WindowPlace at) { DrawSellSlots(inv, at.x + 24, at.y + 36); }, true,
     "START:売却　△:ｸﾛｰｽﾞ", kTextFontSize},
    {kWindowShop, 6,
     [](InventoryData& inv, WindowPlace at) {
         DrawFormattedText(at.x + 216, at.y + 12, Black(), "%10d", inv.shops.cartTotal);
         DrawMoneyAt(inv, at.x + 216, at.y + 72);
     },
     [](InventoryData& inv, WindowPlace at) {
         DrawShopGoods(inv, at.x + 24, at.y + 36, inv.windowKey);
     },
     true, "R1:+1 L1:-1 ×:ALL START:購入 △:ｸﾛｰｽﾞ", kTextFontSize},
    {kWindowHandCrafting, 1,
     [](InventoryData& inv, WindowPlace at) { DrawMoneyAt(inv, at.x + 90, at.y + 32); },
     [](InventoryData& inv, WindowPlace at) { DrawHandGrid(inv, at.x + 192, at.y + 24); }, true,
     "○:選択-> ○:全て配置 L2:半分配置 R2:1つ配置 ×:取出 START:取出ALL □:⇔", kHandHelpFontSize},
    {kWindowWorkbench, 2, nullptr,
     [](InventoryData& inv, WindowPlace at) { DrawWorkbenchGrid(inv, at.x + 120, at.y + 12); },
     true, "○:選択-> ○:全て配置 L2:半分配置 R2:1つ配置 ×:取出 START:取出ALL", kTextFontSize},
    {kWindowRecipes, 9,
     [](InventoryData& inv, WindowPlace) {
         inv.fader.Font().DrawBitmapText(432, 64, "RECIPLV:");
         DrawDigits(inv, 512, 96, inv.recipeIndex.recipeLevel, 5);
     },
     [](InventoryData& inv, WindowPlace at) {
         DrawRecipeList(inv, at.x + 30, at.y + 132);
         DrawRecipePreview(inv, at.x + 262, at.y + 38);
     },
     false, nullptr, kTextFontSize},
    {kWindowRecordBox, 7, nullptr,
     [](InventoryData& inv, WindowPlace at) { DrawMusicSlots(inv, at.x + 72, at.y + 36); }, true,
     "START:再生 △:ｸﾛｰｽﾞ", kTextFontSize},
};

void DrawOpenWindow(InventoryData& inventory, const WindowLayout& layout) {
    Sprite& picture = Picture(inventory, layout.picture);
    picture.DrawSprite();
    const WindowPlace at{picture.x.value, picture.y.value};
    if (layout.drawTexts != nullptr) layout.drawTexts(inventory, at);
    {
        GridFontSize small;
        layout.drawGrids(inventory, at);
        if (layout.inventoryRows) {
            DrawHotbarRow(inventory, at.x + 24, at.y + 216);
            DrawBagGrid(inventory, at.x + 24, at.y + 96);
        }
    }
    if (layout.help == nullptr || inventory.helpFlag == 0) return;
    DefaultFontSizeScope helpSize(layout.helpFontSize);
    DrawFormattedText(kHelpX, kHelpY, White(), "%s", layout.help);
}

}  // namespace

void DrawItemIcon(InventoryData& inventory, int itemId, int count, int x, int y) {
    DrawIconPicture(inventory, itemId, x, y);
    if (itemId == 0) return;
    DrawFormattedText(x + 6, y + 13, Blue(), "%3d", count);
}

void DrawHotbarRow(InventoryData& inventory, int x, int y) {
    constexpr int kHotbarCells = kHotbarLastSlot - kHotbarFirstSlot + 1;
    DrawStackGrid(inventory,
                  {.x = x,
                   .y = y,
                   .cells = kHotbarCells,
                   .firstCell = kHotbarFirstSlot,
                   .ids = Entries(inventory.inventoryIds, kHotbarFirstSlot, kHotbarCells),
                   .counts = Entries(inventory.inventoryCounts, kHotbarFirstSlot, kHotbarCells),
                   .selectable = !CursorInSecondGrid(inventory)});
}

void DrawBagGrid(InventoryData& inventory, int x, int y) {
    DrawStackGrid(inventory, {.x = x,
                              .y = y,
                              .cells = kBagSlotCount,
                              .firstCell = 0,
                              .ids = Entries(inventory.inventoryIds, 0, kBagSlotCount),
                              .counts = Entries(inventory.inventoryCounts, 0, kBagSlotCount),
                              .selectable = !CursorInSecondGrid(inventory)});
}

void DrawChestGrid(InventoryData& inventory, int x, int y, int key) {
    const StorageTable& storage = inventory.storage;
    const int slot = storage.StorageFind(key);
    const int first = slot < 0 ? -1 : slot * kStorageStacks;
    DrawStackGrid(inventory, {.x = x,
                              .y = y,
                              .cells = kStorageStacks,
                              .firstCell = kContainerFirstCell,
                              .ids = Entries(storage.itemIds, first, kStorageStacks),
                              .counts = Entries(storage.counts, first, kStorageStacks)});
}

void DrawSellSlots(InventoryData& inventory, int x, int y) {
    DrawStackGrid(inventory, {.x = x,
                              .y = y,
                              .cells = kSellSlots,
                              .firstCell = kContainerFirstCell,
                              .ids = Entries(inventory.sellBox.itemIds, 0, kSellSlots),
                              .counts = Entries(inventory.sellBox.counts, 0, kSellSlots)});
}

void DrawShopGoods(InventoryData& inventory, int x, int y, int key) {
    GridFontSize small;
    const ShopTable& shops = inventory.shops;
    const int slot = shops.ShopFind(key);
    const int first = slot < 0 ? -1 : slot * kShopGoods;
    const std::span<const int> ids = Entries(shops.goodsIds, first, kShopGoods);
    const std::span<const int> counts = Entries(shops.goodsCounts, first, kShopGoods);
    const std::span<const int> cart = Entries(shops.cartCounts, 0, kShopGoods);
    for (int k = 0; k < kShopGoods; ++k) {
        const int cellX = x + kCell * k;
        const int id = At(ids, k);
        if (id != 0) {
            DrawIconPicture(inventory, id, cellX, y);
            DrawFormattedText(cellX + 12, y + 13, Blue(), "%2d", At(counts, k));
            DrawFormattedText(cellX + 12, y + 26, Blue(), "%2d", At(cart, k));
        }
        if (inventory.gridCursor != kContainerFirstCell + k) continue;
        DrawCellFrame(cellX, y);
        // Above the row: below it lies the bag.
        if (id != 0) DrawNameBox(inventory, id, cellX + kCell, y - 12);
    }
}

void DrawHandGrid(InventoryData& inventory, int x, int y) {
    DrawCraftingGrid(inventory, inventory.handGrid, 2, x, y, x + 72, y + 12);
}

void DrawWorkbenchGrid(InventoryData& inventory, int x, int y) {
    DrawCraftingGrid(inventory, inventory.benchGrid, 3, x, y, x + 96, y + 24);
}

void DrawMusicSlots(InventoryData& inventory, int x, int y) {
    GridFontSize small;
    const std::span<const int> ids = Entries(inventory.music.itemIds, 0, kMusicSlotCount);
    const std::span<const int> counts = Entries(inventory.music.counts, 0, kMusicSlotCount);
    auto slotX = [x](int i) { return i == 0 ? x : x + kCell * i + 72; };
    for (int i = 0; i < kMusicSlotCount; ++i)
        DrawIconWithShortCount(inventory, At(ids, i), At(counts, i), slotX(i), y);
    const int cursor = inventory.secondGridCursor;
    if (CursorInSecondGrid(inventory) && cursor >= 0 && cursor < kMusicSlotCount)
        DrawSelection(inventory, At(ids, cursor), slotX(cursor), y);
}

void DrawFurnaceSlots(InventoryData& inventory, int x, int y, int key) {
    GridFontSize small;
    const FurnaceTable& furnaces = inventory.furnaces;
    const int slot = furnaces.FurnaceFind(key);
    const std::span<const int> ids =
        Entries(furnaces.slotIds, slot * kFurnaceStacks, kFurnaceStacks);
    const std::span<const int> counts =
        Entries(furnaces.slotCounts, slot * kFurnaceStacks, kFurnaceStacks);
    if (slot < 0 || ids.empty() || counts.empty()) return;
    constexpr int kFuel = 0, kMaterial = 1, kOutput = 2;
    DrawIconWithShortCount(inventory, ids[kMaterial], counts[kMaterial], x, y);
    DrawIconWithShortCount(inventory, ids[kFuel], counts[kFuel], x, y + 48);
    DrawNamedStack(inventory, ids[kOutput], counts[kOutput], x + 60, y + 24);
}

void DrawDisplayStand(InventoryData& inventory, int x, int y, int key) {
    GridFontSize small;
    const DisplayStandTable& stands = inventory.stands;
    const DisplayStandEntry entry = stands.DisplayStandFind(key);
    const std::span<const int> id = Entries(stands.itemIds, entry.slot, 1);
    const std::span<const int> count = Entries(stands.counts, entry.slot, 1);
    if (entry.slot < 0 || id.empty() || count.empty()) return;
    DrawNamedStack(inventory, id[0], count[0], x + 60, y + 24);
}

void DrawRecipeList(InventoryData& inventory, int x, int y) {
    GridFontSize small;
    const std::vector<int>& filtered = inventory.recipeIndex.filtered;
    constexpr int kEntries = kRecipeListColumns * kRecipeListRows;
    auto cellX = [x](int e) { return x + kCell * (e % kRecipeListColumns); };
    auto cellY = [y](int e) { return y + kCell * (e / kRecipeListColumns); };
    for (int e = 0; e < kEntries; ++e) {
        // Pairs {recipe key, result id}.
        const int resultId = At(filtered, 2 * e + 1);
        DrawItemIcon(inventory, resultId, 0, cellX(e), cellY(e));
    }
    const int cursor = inventory.gridCursor;
    if (cursor >= 0 && cursor < kEntries) DrawCellFrame(cellX(cursor), cellY(cursor));
}

void DrawRecipePreview(InventoryData& inventory, int x, int y) {
    GridFontSize small;
    const RecipeIndex& index = inventory.recipeIndex;
    for (int c = 0; c < kIndexPreviewCells; ++c)
        DrawItemIcon(inventory, At(index.previewIds, c), At(index.previewCounts, c),
                     x + 1 + kCell * (c % 3), y + 1 + kCell * (c / 3));
    const int resultId = At(index.previewIds, kIndexPreviewCells);
    if (resultId != 0)
        DrawNamedStack(inventory, resultId, At(index.previewCounts, kIndexPreviewCells), x + 101,
                       y);
    DrawItemIcon(inventory, index.filterItem, 0, x + 127, y + 52);
}

void DrawInventoryWindow(InventoryData& inventory) {
    const int kind = inventory.windowKind;
    const bool hasHelpStrip = kind != kWindowNone && kind != kWindowDeath && kind != kWindowPause &&
                              kind != kWindowStatistics && kind != kWindowPicturePages;
    if (hasHelpStrip && inventory.helpFlag != 0)
        DrawRectangle(0, kHelpY, kScreenWidth, kScreenHeight, Black(), 1);
    switch (kind) {
        case kWindowPicturePages: {
            // Page 1 shows nothing.
            constexpr int kPagePictures[] = {11, -1, 13, 14, 15, 16};
            const int page = inventory.picturePage;
            if (page >= 0 && page < 6 && kPagePictures[page] >= 0)
                Picture(inventory, kPagePictures[page]).DrawSprite();
            break;
        }
        case kWindowStatistics:
            DrawStatistics(inventory);
            break;
        case kWindowEndingSlides:
            if (inventory.endingSlide >= 0 && inventory.endingSlide < 3)
                Picture(inventory, 18 + inventory.endingSlide).DrawSprite();
            break;
        case kWindowDeath:
            DrawDeathScreen();
            break;
        case kWindowPause:
            DrawPauseScreen(inventory);
            break;
        case kWindowNone:
            DrawHotbar(inventory);
            break;
        default:
            for (const WindowLayout& layout : kWindowLayouts)
                if (layout.kind == kind) DrawOpenWindow(inventory, layout);
            break;
    }
}
