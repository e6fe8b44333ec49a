/*
 * Runs the inventory windows' input once per frame and opens and closes the windows.
 * UpdateInventoryWindow checks windowKind again before each handler, so a handler that changes the
 * kind lets the new kind's handlers run in the same frame. SelectedSlotOf turns the cursor state
 * shared with the drawing code into pointers to one slot's id and count. Cursor cells below
 * kInventorySlotCount are inventory slots, and cells from kContainerCellsStart belong to the open
 * container; the crafting windows and the record box also have a second grid. OpenInventoryWindow
 * sets the grid sizes that the navigation reads, and ReturnWindowItems or StowWindowItems empties
 * a window's loose stacks when it closes.
 */
#include "game/play/item_windows.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "game/framework/input_manager.h"
#include "game/framework/save_data.h"
#include "game/play/container_logic.h"
#include "game/play/crafting.h"
#include "game/play/creature_spawning.h"
#include "game/play/drops.h"
#include "game/play/inventory.h"
#include "game/play/play_state.h"
#include "game/play/recipes.h"

namespace {

// Actions named by the symbols the control help shows for them.
constexpr int kActionCross = kActionCancel;   // 0
constexpr int kActionCircle = kActionDecide;  // 1
// Action numbers that are not named elsewhere; each is turned into an input mask with
// InputManager::Mask.
constexpr int kActionSquare = 2;
constexpr int kActionTriangle = 3;
constexpr int kActionL1 = 4;
constexpr int kActionR1 = 6;

// Window sounds.
constexpr int kSeCursor = 1;
constexpr int kSeRefused = 2;
constexpr int kSeTrade = 4;
constexpr int kSeTallyRun = 8;     // runs while a statistic counts up
constexpr int kSeTallyStep = 9;    // one statistic finished
constexpr int kSeTallyFinal = 10;  // the last one finished
constexpr int kSeWindowOpen = 52;
constexpr int kSeChestOpen = 54;

// Hold frames after which a held direction or craft button repeats.
constexpr int kGridRepeatFrames = 9;
constexpr int kHotbarRepeatFrames = 10;
// A slide advances by itself once slideTimer, reset on each advance, exceeds this; that takes 601
// frames after the advance.
constexpr int kSlideFrames = 600;

// Columns of the inventory part of a window; StepInInventory derives its row count as
// kInventorySlotCount divided by this.
constexpr int kInventoryColumns = 12;
// The phase after the six counting phases: AdvanceTallyCounter stops there, and a circle press in
// it closes the window.
constexpr int kLastTallyPhase = 7;

// Items whose sale counts toward the special items sold.
bool IsSpecialSaleItem(int id) {
    // Checked per sell slot only when START sells; the matching counts go to
    // sellBox.specialItemsSold.
    return id == 80 || id == 81 || id == 82 || id == 110 || id == 111 || (id >= 250 && id <= 261);
}

// The tally counter each phase 1-6 counts: kills, special items sold, money, the
// collection rate, items picked up, distance.
constexpr int kPhaseCounter[] = {-1, 0, 1, 2, 5, 3, 4};

// Saturates a 64-bit sum to the int range, so a price total can't wrap: 3,000,000,000 becomes
// INT_MAX (2147483647), and anything below INT_MIN becomes INT_MIN.
int ClampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

// A number at or past the count of loaded sounds plays nothing.
void PlaySe(const InventoryData& inventory, int n) {
    if (n < inventory.sounds.se.Count()) inventory.sounds.se[n].PlaySoundEntry();
}

void StopSe(const InventoryData& inventory, int n) {
    if (n < inventory.sounds.se.Count()) inventory.sounds.se[n].StopSoundEntry();
}

// `mask` is a raw input mask, either a direction bit or what Mask returns for an action.
bool Pressed(InputManager& input, int mask) {
    return input.QueryInput(mask, 0, kQueryPressed, 0);
}

bool ActionPressed(InputManager& input, int action) {
    return Pressed(input, input.Mask(action));
}

// Pressed this frame, or held past `frames` (then the repeat restarts); with frames below
// 0, pressed only.
bool PressedOrRepeating(InputManager& input, int mask, int frames) {
    // Callers pass 10 for the hotbar and 9 for grid moves and repeated crafts; the record box
    // passes -1, so its cursor moves once per press.
    return Pressed(input, mask) || (frames >= 0 && input.QueryInput(mask, 0, kQueryRepeat, frames));
}

// Wraps any index, negative ones included, into [0, size): -1 with size 12 gives ((-1 % 12) + 12)
// % 12 = 11. Size must be positive.
int WrapIndex(int index, int size) {
    return ((index % size) + size) % size;
}

// Bounds check for the standard containers of the crafting grids and the recipe index.
template <typename Array>
bool Holds(const Array& array, int index) {
    return index >= 0 && index < static_cast<int>(array.size());
}

// Bounds check for the engine's owned arrays, which report their size as an int.
bool HoldsOwned(const OwnedIntArray& array, int index) {
    return index >= 0 && index < array.Size();
}

// The selected slot's two ints, as const or mutable pointers with the inventory.
template <typename Inventory>
auto SelectedSlotOf(Inventory& inventory) {
    using Int = std::conditional_t<std::is_const_v<Inventory>, const int, int>;
    using Ref = std::pair<Int*, Int*>;
    // Gives pointers only when the index lies inside both arrays, otherwise a null pair; callers
    // test only the id pointer.
    auto owned = [](auto& ids, auto& counts, int index) {
        return HoldsOwned(ids, index) && HoldsOwned(counts, index)
                   ? Ref{ids.Data() + index, counts.Data() + index}
                   : Ref{nullptr, nullptr};
    };
    // Also requires the index to be below Cells(), so the result cell stored after the grid cells
    // can never be selected.
    auto grid = [](auto& cells, int index) {
        return index < cells.Cells() && Holds(cells.ids, index) && Holds(cells.counts, index)
                   ? Ref{cells.ids.data() + index, cells.counts.data() + index}
                   : Ref{nullptr, nullptr};
    };
    const int kind = inventory.windowKind;
    const int cursor = inventory.gridCursor;
    // The cursor's place among the container cells; it is negative while the cursor is on an
    // inventory slot.
    const int cell = cursor - kContainerCellsStart;
    const bool inSecond = inventory.inSecondGrid != 0;
    const int second = inventory.secondGridCursor;
    // The second-grid flag counts only for the three windows that have a second grid, because it
    // stays set after the window that set it closes.
    if ((kind == kWindowHandCrafting || kind == kWindowWorkbench || kind == kWindowRecordBox) &&
        inSecond) {
        if (kind == kWindowHandCrafting) return grid(inventory.handGrid, second);
        if (kind == kWindowWorkbench) return grid(inventory.benchGrid, second);
        return owned(inventory.music.itemIds, inventory.music.counts, second);
    }
    // Windows without item slots, such as pause, statistics or recipes, select nothing.
    switch (kind) {
        case kWindowHandCrafting:
        case kWindowWorkbench:
        case kWindowRecordBox:
        case kWindowFurnace:
        case kWindowDisplayStand:
        case kWindowStorage:
        case kWindowSelling:
        case kWindowShop:
            break;
        default:
            return Ref{nullptr, nullptr};
    }
    // Inventory slots come first in the cursor numbering, so every window checks them before its
    // container.
    if (cursor >= 0 && cursor < kInventorySlotCount)
        return owned(inventory.inventoryIds, inventory.inventoryCounts, cursor);
    // A chest's stacks sit in the shared table from s * kStorageStacks. Table slot 2 and cell 5
    // give index 2 * kStorageStacks + 5.
    if (kind == kWindowStorage && cell < kStorageStacks) {
        const int s = inventory.storage.StorageFind(inventory.windowKey);
        if (s >= 0)
            return owned(inventory.storage.itemIds, inventory.storage.counts,
                         s * kStorageStacks + cell);
    }
    if (kind == kWindowSelling && cell < kSellSlots)
        return owned(inventory.sellBox.itemIds, inventory.sellBox.counts, cell);
    if (kind == kWindowShop && cell < kShopGoods) {
        // A shop with no entry for the window key has no goods to select.
        const int s = inventory.shops.ShopFind(inventory.windowKey);
        if (s >= 0)
            return owned(inventory.shops.goodsIds, inventory.shops.goodsCounts,
                         s * kShopGoods + cell);
    }
    return Ref{nullptr, nullptr};
}

// Used both to move a stack into an empty slot and to exchange two full stacks outright; no
// merging happens here.
void ExchangeStacks(int& idA, int& countA, int& idB, int& countB) {
    std::swap(idA, idB);
    std::swap(countA, countB);
}

// The held-stack actions on whatever the cursor selects.
void SelectedSlotActions(InventoryData& inventory, InputManager& input) {
    // HeldStackActions changes the selected slot in place through these pointers; nothing happens
    // when the cursor selects no slot.
    WindowSlotRef slot = SelectedWindowSlot(inventory);
    if (slot.id) inventory.HeldStackActions(input, *slot.id, *slot.count);
}

// The inventory slot under the grid cursor, or -1.
int CursorInventorySlot(const InventoryData& inventory) {
    // Returns -1 for container cells, which the callers use to tell inventory-side actions from
    // container-side ones.
    const int cursor = inventory.gridCursor;
    return cursor >= 0 && cursor < kInventorySlotCount ? cursor : -1;
}

// Moves the stack of one slot into the first empty slot of [first, last) of another
// array (an exchange with the empty slot); nothing when none is empty.
void MoveToFirstEmpty(int& id, int& count, OwnedIntArray& ids, OwnedIntArray& counts, int first,
                      int last) {
    // Scans in index order and stops at the first index that is outside either array, not only at
    // the end of the range.
    for (int i = first; i < last; ++i) {
        if (!HoldsOwned(ids, i) || !HoldsOwned(counts, i)) return;
        if (ids[i] != 0) continue;
        // After the exchange the source slot holds the empty slot's id 0 and its count.
        ExchangeStacks(id, count, ids[i], counts[i]);
        return;
    }
}

// A circle press in phases 1-6 fills the current counter to its upper bound and moves to the next
// phase. Phases 1-5 replay the step sound and restart the running sound, phase 6 plays the final
// sound instead, and phase 7 closes the window. The counter step below then runs in the same frame
// on the new phase.
void StatisticsInput(InventoryData& inventory, InputManager& input) {
    StatisticsTally& tally = inventory.tally;
    if (ActionPressed(input, kActionCircle)) {
        const int phase = tally.phase;
        if (phase >= 1 && phase <= 6) {
            // kPhaseCounter maps the phase to a counter index, e.g. phase 4 to counter 5.
            BoundedValue& counter = tally.counters[static_cast<std::size_t>(kPhaseCounter[phase])];
            counter.SetBoundedValue(counter.upper);
        }
        if (phase >= 1 && phase <= 5) {
            PlaySe(inventory, kSeTallyStep);
            StopSe(inventory, kSeTallyRun);
            PlaySe(inventory, kSeTallyRun);
        } else if (phase == 6) {
            PlaySe(inventory, kSeTallyStep);
            StopSe(inventory, kSeTallyStep);
            StopSe(inventory, kSeTallyRun);
            PlaySe(inventory, kSeTallyFinal);
        } else if (phase == kLastTallyPhase) {
            inventory.windowKind = kWindowNone;
        }
        ++tally.phase;
    }
    // True only on the frame a counter reaches its target and the phase advances, so phase 7 here
    // means the sixth statistic has just finished.
    if (AdvanceTallyCounter(tally)) {
        if (tally.phase == kLastTallyPhase) {
            PlaySe(inventory, kSeTallyStep);
            StopSe(inventory, kSeTallyStep);
            StopSe(inventory, kSeTallyRun);
            PlaySe(inventory, kSeTallyFinal);
        } else {
            PlaySe(inventory, kSeTallyStep);
            StopSe(inventory, kSeTallyRun);
            PlaySe(inventory, kSeTallyRun);
        }
    }
    // Triangle only silences the tally sounds; the phase and the counters are left as they are.
    if (ActionPressed(input, kActionTriangle)) {
        for (int se : {kSeTallyRun, kSeTallyStep, kSeTallyFinal})
            StopSe(inventory, se);
    }
}

// Circle or the timer moves to the next slide. OpenInventoryWindow resets endingSlide but not
// slideTimer, and nothing here closes the window.
void EndingSlidesInput(InventoryData& inventory, InputManager& input) {
    if (ActionPressed(input, kActionCircle)) {
        ++inventory.endingSlide;
        inventory.slideTimer = 0;
    }
    if (inventory.slideTimer > kSlideFrames) {
        ++inventory.endingSlide;
        inventory.slideTimer = 0;
    }
    ++inventory.slideTimer;
}

// Both buttons close the window. If both are pressed in one frame, cross is handled last and
// respawnChoice ends at 0.
void DeathInput(InventoryData& inventory, InputManager& input) {
    if (ActionPressed(input, kActionCircle)) {
        inventory.respawnChoice = 1;
        inventory.windowKind = kWindowNone;
    }
    if (ActionPressed(input, kActionCross)) {
        inventory.windowKind = kWindowNone;
        inventory.respawnChoice = 0;
    }
}

// R1 steps +1 and L1 steps -1. Both may fire in one frame, which plays the cursor sound twice and
// leaves the selection where it was.
void HotbarInput(InventoryData& inventory, InputManager& input) {
    const std::pair<int, int> kSteps[] = {{kActionR1, 1}, {kActionL1, -1}};
    for (const auto& [action, step] : kSteps) {
        if (!PressedOrRepeating(input, input.Mask(action), kHotbarRepeatFrames)) continue;
        PlaySe(inventory, kSeCursor);
        inventory.hotbarSelection.AddBoundedValue(step);
    }
}

void PauseInput(InventoryData& inventory, InputManager& input) {
    // Up and down are joined with ||, so pressing both toggles the flag once, not twice.
    if (Pressed(input, kDirectionDown) || Pressed(input, kDirectionUp))
        inventory.helpFlag = inventory.helpFlag ? 0 : 1;
    // Nothing here clears the flag; while it is set the pause screen draws the saving message in
    // place of the controls.
    if (ActionPressed(input, kActionCross)) inventory.returnToTitle = 1;
}

// Circle goes 1→2, 3→4 and 4→5; on any other page (0, 2, 5 or beyond) it closes the window. Cross
// closes from any page and also turns the help off.
void PicturePagesInput(InventoryData& inventory, InputManager& input) {
    if (ActionPressed(input, kActionCircle)) {
        switch (inventory.picturePage) {
            case 1:
                inventory.picturePage = 2;
                break;
            case 3:
                inventory.picturePage = 4;
                break;
            case 4:
                inventory.picturePage = 5;
                break;
            default:
                inventory.windowKind = kWindowNone;
        }
    }
    if (ActionPressed(input, kActionCross)) {
        inventory.helpFlag = 0;
        inventory.windowKind = kWindowNone;
    }
}

// One direction's input bit and the rows and columns it moves the cursor.
struct GridMove {
    int bit;
    int rows;
    int columns;
};
// Down, up, left, right: the order the main grid takes them in.
constexpr GridMove kMainGridMoves[] = {{kDirectionDown, 1, 0},
                                       {kDirectionUp, -1, 0},
                                       {kDirectionLeft, 0, -1},
                                       {kDirectionRight, 0, 1}};

// Every direction pressed in a frame applies, in the table's order, each one wrapping. In a 12 x 5
// grid, up from cursor 0 gives row WrapIndex(-1, 5) = 4 and cursor 48.
void MainGridInput(InventoryData& inventory, InputManager& input) {
    const int columns = inventory.gridColumns;
    const int rows = inventory.gridRows;
    // A window whose grid sizes were never set ignores the directions, which also keeps the
    // division and modulo below off zero.
    if (columns < 1 || rows < 1) return;
    // A cursor outside the grid moves from cell 0.
    const int start = inventory.gridCursor >= 0 && inventory.gridCursor < columns * rows
                          ? inventory.gridCursor
                          : 0;
    int row = start / columns;
    int column = start % columns;
    bool moved = false;
    for (const GridMove& move : kMainGridMoves) {
        if (!PressedOrRepeating(input, move.bit, kGridRepeatFrames)) continue;
        row = WrapIndex(row + move.rows, rows);
        column = WrapIndex(column + move.columns, columns);
        PlaySe(inventory, kSeCursor);
        moved = true;
    }
    // The cursor is written only after a move, so a cursor outside the grid stays there until a
    // direction is pressed.
    if (moved) inventory.gridCursor = row * columns + column;
}

// One step of the cursor while it is in the inventory part of a crafting or record-box
// window: down from the hotbar row enters the second grid at its first cell, up from the
// top bag row enters it at its bottom row's first cell.
void StepInInventory(InventoryData& inventory, const GridMove& move) {
    // A cursor on a container cell is treated as slot 0.
    int cursor = CursorInventorySlot(inventory);
    if (cursor < 0) cursor = 0;
    const int row = cursor / kInventoryColumns;
    const int column = cursor % kInventoryColumns;
    const int rows = kInventorySlotCount / kInventoryColumns;
    // A sideways step wraps within the row and never enters the second grid.
    if (move.columns != 0) {
        inventory.gridCursor =
            row * kInventoryColumns + WrapIndex(column + move.columns, kInventoryColumns);
    } else if (move.rows > 0 ? row == rows - 1 : row == 0) {
        inventory.inSecondGrid = 1;
        inventory.secondGridCursor =
            move.rows > 0 ? 0 : (inventory.secondGridRows - 1) * inventory.secondGridColumns;
    } else {
        // A vertical step inside the inventory moves a whole row, e.g. slot 5 down to slot 17.
        inventory.gridCursor = cursor + move.rows * kInventoryColumns;
    }
}

// One step inside the second grid: down from its bottom row leaves to inventory cell 0,
// up from its top row to cell 48 (the hotbar's first).
void StepInSecondGrid(InventoryData& inventory, const GridMove& move) {
    // gridCursor was left on the last inventory slot while the cursor was in here, and it is
    // overwritten only when the cursor leaves vertically.
    const int columns = inventory.secondGridColumns;
    const int rows = inventory.secondGridRows;
    int cell = inventory.secondGridCursor;
    if (cell < 0 || cell >= columns * rows) cell = 0;
    const int row = cell / columns;
    const int column = cell % columns;
    if (move.columns != 0) {
        inventory.secondGridCursor = row * columns + WrapIndex(column + move.columns, columns);
    } else if (move.rows > 0 ? row == rows - 1 : row == 0) {
        inventory.inSecondGrid = 0;
        inventory.gridCursor = move.rows > 0 ? 0 : kHotbarFirstSlot;
    } else {
        inventory.secondGridCursor = cell + move.rows * columns;
    }
}

// Right, left, down, up.
constexpr GridMove kSecondGridMoves[] = {{kDirectionRight, 0, 1},
                                         {kDirectionLeft, 0, -1},
                                         {kDirectionDown, 1, 0},
                                         {kDirectionUp, -1, 0}};

// All four directions are processed in order, so a step that enters the second grid can be
// followed by a step inside it in the same frame.
void SecondGridInput(InventoryData& inventory, InputManager& input, int repeatFrames) {
    if (inventory.secondGridColumns < 1 || inventory.secondGridRows < 1) return;
    for (const GridMove& move : kSecondGridMoves) {
        if (!PressedOrRepeating(input, move.bit, repeatFrames)) continue;
        PlaySe(inventory, kSeCursor);
        if (inventory.inSecondGrid == 0)
            StepInInventory(inventory, move);
        else
            StepInSecondGrid(inventory, move);
    }
}

// The held-stack actions run first, so this frame's total already reflects them; the total is
// rebuilt every frame for the drawing code.
void SellingInput(InventoryData& inventory, InputManager& input) {
    SelectedSlotActions(inventory, input);
    SellBox& box = inventory.sellBox;
    std::int64_t total = 0;
    for (int k = 0; k < kSellSlots && HoldsOwned(box.itemIds, k) && HoldsOwned(box.counts, k);
         ++k) {
        const int id = box.itemIds[k];
        // An id outside the price table adds nothing to the total.
        if (HoldsOwned(inventory.sellPrices, id))
            total += static_cast<std::int64_t>(inventory.sellPrices[id]) * box.counts[k];
    }
    box.totalPrice = ClampToInt(total);
    // START credits the total, counts the special items and empties the box; it plays the trade
    // sound even when the box is empty.
    if (!ActionPressed(input, kActionStart)) return;
    for (int k = 0; k < kSellSlots && HoldsOwned(box.itemIds, k) && HoldsOwned(box.counts, k);
         ++k) {
        if (IsSpecialSaleItem(box.itemIds[k])) box.specialItemsSold.AddBoundedValue(box.counts[k]);
    }
    // Summed wide: a total near the int limit must not wrap the money round to nothing.
    inventory.money.SetBoundedValue(
        ClampToInt(static_cast<std::int64_t>(inventory.money.value) + box.totalPrice));
    PlaySe(inventory, kSeTrade);
    for (int k = 0; k < kSellSlots && HoldsOwned(box.itemIds, k) && HoldsOwned(box.counts, k);
         ++k) {
        box.itemIds[k] = 0;
        box.counts[k] = 0;
    }
}

// Cart counts are indexed by goods slot alone, while the stock is per shop at s * kShopGoods +
// slot.
void ShopInput(InventoryData& inventory, InputManager& input) {
    ShopTable& shops = inventory.shops;
    const int s = shops.ShopFind(inventory.windowKey);
    const int c = inventory.gridCursor - kContainerCellsStart;
    const bool more = ActionPressed(input, kActionR1);
    const bool less = ActionPressed(input, kActionL1);
    // R1 moves one unit from the stock to the cart, cross moves all of the stock, and L1 returns
    // one. R1 and L1 together leave the counts unchanged.
    const bool all = ActionPressed(input, kActionCross);
    auto goodsIndex = [&](int slot) { return s * kShopGoods + slot; };
    auto hasGoods = [&](int slot) {
        return s >= 0 && slot >= 0 && slot < kShopGoods && HoldsOwned(shops.cartCounts, slot) &&
               HoldsOwned(shops.goodsIds, goodsIndex(slot)) &&
               HoldsOwned(shops.goodsCounts, goodsIndex(slot));
    };
    if ((more || less || all) && c >= 0 && hasGoods(c)) {
        int& goods = shops.goodsCounts[goodsIndex(c)];
        int& cart = shops.cartCounts[c];
        if (goods > 0) {
            if (more) {
                --goods;
                ++cart;
            } else if (all) {
                cart += goods;
                goods = 0;
            }
        }
        // Returning a unit does not depend on the stock, so it also works after cross has emptied
        // the stock.
        if (cart > 0 && less) {
            --cart;
            ++goods;
        }
    }
    // With the cursor in the inventory, the held-stack handling goes through InventoryCursorAction
    // instead.
    if (c < 0) inventory.InventoryCursorAction(input);

    auto price = [&](int slot) -> std::int64_t {
        const int id = shops.goodsIds[goodsIndex(slot)];
        // Goods whose id is outside the buy-price table cost 0.
        return HoldsOwned(inventory.buyPrices, id) ? inventory.buyPrices[id] : 0;
    };
    std::int64_t total = 0;
    for (int k = 0; k < kShopGoods; ++k)
        if (hasGoods(k)) total += price(k) * shops.cartCounts[k];
    shops.cartTotal = ClampToInt(total);

    if (!ActionPressed(input, kActionStart)) return;
    bool bought = false;
    for (int k = 0; k < kShopGoods; ++k) {
        if (!hasGoods(k)) continue;
        int& cart = shops.cartCounts[k];
        const int id = shops.goodsIds[goodsIndex(k)];
        // A slot is bought in full or skipped: a cart costing more than the money on hand is left
        // untouched, with no partial purchase.
        if (cart == 0 || id == 0 || price(k) * cart > inventory.money.value) continue;
        bought = true;
        // AddItemToInventory returns what did not fit. Only the part that fit is paid for: a cart
        // of 5 at price 10 with 2 fitting costs 20 and leaves 3 in the cart. Because price * cart
        // was checked against the int money, the paid amount fits the int cast.
        const int left = inventory.AddItemToInventory(id, cart);
        inventory.money.AddBoundedValue(-static_cast<int>(price(k) * (cart - left)));
        cart = left;
    }
    // Refused sound whenever nothing was bought, including START with an empty cart.
    PlaySe(inventory, bought ? kSeTrade : kSeRefused);
}

// Square moves a whole stack to the first empty slot on the other side; when that side has no
// empty slot, nothing moves.
void StorageInput(InventoryData& inventory, InputManager& input) {
    SelectedSlotActions(inventory, input);
    if (!ActionPressed(input, kActionSquare)) return;
    StorageTable& storage = inventory.storage;
    const int s = storage.StorageFind(inventory.windowKey);
    if (s < 0) return;
    const int slot = CursorInventorySlot(inventory);
    if (slot >= 0) {
        // An inventory stack goes to the first empty stack of this chest's range, from s *
        // kStorageStacks up to (s + 1) * kStorageStacks.
        MoveToFirstEmpty(inventory.inventoryIds[slot], inventory.inventoryCounts[slot],
                         storage.itemIds, storage.counts, s * kStorageStacks,
                         (s + 1) * kStorageStacks);
        return;
    }
    // A chest stack goes to the first empty slot anywhere in the inventory, bag and hotbar alike.
    WindowSlotRef chestCell = SelectedWindowSlot(inventory);
    if (chestCell.id)
        MoveToFirstEmpty(*chestCell.id, *chestCell.count, inventory.inventoryIds,
                         inventory.inventoryCounts, 0, kInventorySlotCount);
}

void FurnaceInput(InventoryData& inventory, InputManager& input) {
    FurnaceTable& furnaces = inventory.furnaces;
    const int f = furnaces.FurnaceFind(inventory.windowKey);
    // Each furnace owns kFurnaceStacks entries from here: fuel, material, output.
    const int first = f * kFurnaceStacks;
    // Checking first + 2 is enough: with f >= 0 the fuel and material indices below it are inside
    // too.
    if (f >= 0 && HoldsOwned(furnaces.slotIds, first + 2) &&
        HoldsOwned(furnaces.slotCounts, first + 2)) {
        const int fuel = first;
        const int material = first + 1;
        const int output = first + 2;
        // START moves the output into the inventory; whatever does not fit stays in the output.
        if (ActionPressed(input, kActionStart) && furnaces.slotIds[output] != 0) {
            const int left =
                inventory.AddItemToInventory(furnaces.slotIds[output], furnaces.slotCounts[output]);
            furnaces.slotCounts[output] = left;
            if (left == 0) furnaces.slotIds[output] = 0;
        }
        const int slot = CursorInventorySlot(inventory);
        // Cross exchanges the selected inventory slot with the fuel and square with the material;
        // both can happen in the same frame.
        const std::pair<int, int> kExchanges[] = {{kActionCross, fuel}, {kActionSquare, material}};
        for (const auto& [action, stack] : kExchanges) {
            if (slot >= 0 && ActionPressed(input, action))
                ExchangeStacks(inventory.inventoryIds[slot], inventory.inventoryCounts[slot],
                               furnaces.slotIds[stack], furnaces.slotCounts[stack]);
        }
    }
    // Runs even when the window key has no furnace.
    inventory.InventoryCursorAction(input);
}

void DisplayStandInput(InventoryData& inventory, InputManager& input) {
    const int slot = CursorInventorySlot(inventory);
    // Square exchanges the selected inventory stack with the stand's single stack, so placing an
    // item also takes back what was shown.
    if (slot >= 0 && ActionPressed(input, kActionSquare)) {
        DisplayStandTable& stands = inventory.stands;
        const int stand = stands.DisplayStandFind(inventory.windowKey).slot;
        if (stand >= 0 && HoldsOwned(stands.itemIds, stand) && HoldsOwned(stands.counts, stand))
            ExchangeStacks(inventory.inventoryIds[slot], inventory.inventoryCounts[slot],
                           stands.itemIds[stand], stands.counts[stand]);
    }
    inventory.InventoryCursorAction(input);
}

// The crafting windows' shared input: cursor, held stack, the craft steps and the result.
void CraftingInput(InventoryData& inventory, InputManager& input, CraftingGrid& grid, int cells) {
    SecondGridInput(inventory, input, kGridRepeatFrames);
    SelectedSlotActions(inventory, input);
    // Holding cross crafts again at each repeat; START crafts as many as the grid allows.
    const bool once = PressedOrRepeating(input, input.Mask(kActionCross), kGridRepeatFrames);
    const bool all = ActionPressed(input, kActionStart);
    if (once || all) {
        // The grid may have changed since the last matching (this frame's held-stack
        // actions, or a grid emptied when the window closed): a craft from a stale match
        // would make its result out of ingredients that are no longer there.
        CountCraftable(grid, cells);
        if (once) CraftOnce(inventory, grid, cells);
        if (all) CraftAll(inventory, grid, cells);
    }
    // Matches again after any craft or held-stack change, so the result cell matches the grid that
    // is drawn.
    CountCraftable(grid, cells);
}

// Hand crafting's square button: a hotbar stack to the first empty bag slot, a bag stack to
// the first empty hotbar slot.
void SortBetweenHotbarAndBag(InventoryData& inventory, InputManager& input) {
    // While the cursor is in the crafting grid the grid cell is selected, not the inventory
    // slot the grid cursor last named.
    const int slot = inventory.inSecondGrid ? -1 : CursorInventorySlot(inventory);
    if (slot < 0 || !ActionPressed(input, kActionSquare)) return;
    // A hotbar stack goes to the bag range [0, kBagSlotCount), a bag stack to the hotbar range
    // [kHotbarFirstSlot, kInventorySlotCount).
    const bool inHotbar = slot >= kHotbarFirstSlot;
    MoveToFirstEmpty(inventory.inventoryIds[slot], inventory.inventoryCounts[slot],
                     inventory.inventoryIds, inventory.inventoryCounts,
                     inHotbar ? 0 : kHotbarFirstSlot,
                     inHotbar ? kBagSlotCount : kInventorySlotCount);
}

void RecipesInput(InventoryData& inventory) {
    const RecipeIndex& index = inventory.recipeIndex;
    // filtered holds {recipe key, result id} pairs, so list entry e has its key at 2e: cursor 3
    // reads filtered[6]. Outside the list the key is 0.
    const int at = 2 * inventory.gridCursor;
    const int key = inventory.gridCursor >= 0 && Holds(index.filtered, at) ? index.filtered[at] : 0;
    PreviewRecipe(inventory.recipeIndex, key);
}

void RecordBoxInput(InventoryData& inventory, InputManager& input) {
    // -1 turns off the held repeat, so the cursor moves once per press.
    SecondGridInput(inventory, input, -1);
    SelectedSlotActions(inventory, input);
    if (ActionPressed(input, kActionStart)) PlayWorldMusic(inventory);
}

// Dropped stacks go to one of these two points, depending on the window.
WindowDropPoints DropPointsOf(const PlayState& play) {
    return {play.playerX, play.playerY, play.cursorX.value, play.cursorY.value};
}

// The grids a window opens with and the sound it opens with; the kinds not listed set
// nothing.
struct WindowLayout {
    // This table is separate from the drawing code's layout table, which has the same name.
    int kind;
    int columns, rows;              // main grid
    int secondColumns, secondRows;  // second grid, 0 for none
    int openSe;
};
// A main grid spans the inventory cells and the container's. Storage's 12 x 10 = 120 cells reach
// the chest cells from the drawing's first container cell 60, and selling's and the shop's 12 x 6
// = 72 reach their 12 slots.
constexpr WindowLayout kWindowLayouts[] = {
    {kWindowHandCrafting, 12, 5, 2, 2, kSeWindowOpen},
    {kWindowWorkbench, 12, 5, 3, 3, kSeWindowOpen},
    {kWindowStorage, 12, 10, 0, 0, kSeChestOpen},
    {kWindowFurnace, 12, 5, 0, 0, kSeWindowOpen},
    {kWindowSelling, 12, 6, 0, 0, kSeWindowOpen},
    {kWindowShop, 12, 6, 0, 0, kSeWindowOpen},
    {kWindowRecordBox, 12, 5, 7, 1, kSeWindowOpen},
    {kWindowDisplayStand, 12, 5, 0, 0, kSeWindowOpen},
    {kWindowRecipes, 24, 9, 0, 0, kSeWindowOpen},
};

// The crafting windows and the record box move through SecondGridInput instead, and the others
// have no grid to move in.
bool UsesMainGridNavigation(int kind) {
    switch (kind) {
        case kWindowStorage:
        case kWindowFurnace:
        case kWindowSelling:
        case kWindowShop:
        case kWindowDisplayStand:
        case kWindowRecipes:
            return true;
        default:
            return false;
    }
}

// The slot is cleared whether or not a drop spawned.
void DropStack(DropPool& drops, int& id, int& count, int x, int y) {
    if (id != 0) drops.SpawnDrop(id, x, y, count);
    id = 0;
    count = 0;
}

void DropGridCells(DropPool& drops, CraftingGrid& grid, int x, int y) {
    const std::size_t cells = std::min(grid.ids.size(), grid.counts.size());
    // The cells and the result cell behind them: a result shown for cells now empty must
    // not stay for the next opening.
    for (std::size_t k = 0; k < cells; ++k) {
        // Only the grid cells spawn drops; the result cell after them is only cleared.
        if (static_cast<int>(k) < grid.Cells()) DropStack(drops, grid.ids[k], grid.counts[k], x, y);
        grid.ids[k] = 0;
        grid.counts[k] = 0;
    }
}

// A loose stack into the inventory; what does not fit stays where it was.
void StowStack(InventoryData& inventory, int& id, int& count) {
    // An empty slot is left alone. A stack with a count of 0 or less is cleared without adding
    // anything.
    if (id == 0) return;
    count = count > 0 ? inventory.AddItemToInventory(id, count) : 0;
    // What did not fit stays in the slot with its reduced count.
    if (count == 0) id = 0;
}

// The cells of a crafting grid, not its result cell (only a preview of a craft).
void StowGridCells(InventoryData& inventory, CraftingGrid& grid) {
    // Bounded by Cells(), so the result cell is left as it is.
    const std::size_t cells =
        std::min({grid.ids.size(), grid.counts.size(), static_cast<std::size_t>(grid.Cells())});
    for (std::size_t k = 0; k < cells; ++k)
        StowStack(inventory, grid.ids[k], grid.counts[k]);
}

}  // namespace

// Mutable pointers into the selected slot, with a null id when the cursor selects none.
WindowSlotRef SelectedWindowSlot(InventoryData& inventory) {
    const auto [id, count] = SelectedSlotOf(inventory);
    return {id, count};
}

// A copy of the selected stack, or a default WindowStack when nothing is selected.
WindowStack SelectedWindowStack(const InventoryData& inventory) {
    const auto [id, count] = SelectedSlotOf(inventory);
    return id ? WindowStack{*id, *count} : WindowStack{};
}

void OpenInventoryWindow(InventoryData& inventory, int kind, int key) {
    // Kind and key are always set; a kind missing from the table keeps the previous grid sizes and
    // cursors.
    inventory.windowKind = kind;
    inventory.windowKey = key;
    const WindowLayout* layout =
        std::find_if(std::begin(kWindowLayouts), std::end(kWindowLayouts),
                     [kind](const WindowLayout& l) { return l.kind == kind; });
    if (layout != std::end(kWindowLayouts)) {
        inventory.gridCursor = 0;
        inventory.gridColumns = layout->columns;
        inventory.gridRows = layout->rows;
        // Windows without a second grid keep the last second-grid sizes; inSecondGrid is not reset
        // here.
        if (layout->secondColumns > 0) {
            inventory.secondGridCursor = 0;
            inventory.secondGridColumns = layout->secondColumns;
            inventory.secondGridRows = layout->secondRows;
        }
        PlaySe(inventory, layout->openSe);
    }
    // The recipe list is filtered by the item in the hotbar's selected slot, or by 0 when that
    // index lies outside the inventory.
    if (kind == kWindowRecipes) {
        const int selected = inventory.hotbarSelection.value;
        inventory.recipeIndex.filterItem =
            HoldsOwned(inventory.inventoryIds, selected) ? inventory.inventoryIds[selected] : 0;
        FilterRecipesByItem(inventory.recipeIndex);
    }
    // Starts the slides from the first; slideTimer keeps its last value.
    if (kind == kWindowEndingSlides) inventory.endingSlide = 0;
}

void UpdateInventoryWindow(InventoryData& inventory, InputManager& input) {
    if (inventory.windowKind == kWindowStatistics) StatisticsInput(inventory, input);
    if (inventory.windowKind == kWindowEndingSlides) EndingSlidesInput(inventory, input);
    if (inventory.windowKind == kWindowDeath) {
        // Nothing else runs while the player is dead, the furnaces included.
        DeathInput(inventory, input);
        return;
    }
    if (inventory.windowKind == kWindowNone) HotbarInput(inventory, input);
    if (inventory.windowKind == kWindowPause) PauseInput(inventory, input);
    if (inventory.windowKind == kWindowPicturePages) PicturePagesInput(inventory, input);
    // Navigation runs before the window actions, so this frame's actions work on the cell the
    // cursor has just moved to.
    if (UsesMainGridNavigation(inventory.windowKind)) MainGridInput(inventory, input);
    if (inventory.windowKind == kWindowSelling) SellingInput(inventory, input);
    if (inventory.windowKind == kWindowShop) ShopInput(inventory, input);
    if (inventory.windowKind == kWindowStorage) StorageInput(inventory, input);
    if (inventory.windowKind == kWindowFurnace) FurnaceInput(inventory, input);
    if (inventory.windowKind == kWindowDisplayStand) DisplayStandInput(inventory, input);
    if (inventory.windowKind == kWindowWorkbench)
        CraftingInput(inventory, input, inventory.benchGrid, kBenchGridCells);
    if (inventory.windowKind == kWindowRecipes) RecipesInput(inventory);
    if (inventory.windowKind == kWindowHandCrafting) {
        CraftingInput(inventory, input, inventory.handGrid, kHandGridCells);
        SortBetweenHotbarAndBag(inventory, input);
    }
    if (inventory.windowKind == kWindowRecordBox) RecordBoxInput(inventory, input);
    // The furnaces burn every frame in any window except death, even with no window open.
    TickFurnaces(inventory.furnaces);
}

bool AdvanceTallyCounter(StatisticsTally& tally) {
    // Only phases 1-6 count; phase 0 and phase 7 onward return false.
    if (tally.phase < 1 || tally.phase > 6) return false;
    BoundedValue& counter = tally.counters[static_cast<std::size_t>(kPhaseCounter[tally.phase])];
    // A statistic of 0 has reached its target before it counts: its bound of 0 would mean no
    // bound at all, and the counter would climb past what it shows.
    if (counter.value < counter.upper) counter.AddBoundedValue(1);
    // True on the frame the counter reaches its bound: with upper 3 from 0, frames one and two
    // return false and frame three returns true and advances the phase.
    if (counter.value < counter.upper) return false;
    ++tally.phase;
    return true;
}

void ReturnWindowItems(InventoryData& inventory, SaveData& save, DropPool& drops,
                       const WindowDropPoints& points) {
    // Runs for every kind, including the windows that have no stacks to return.
    MarkDiscovered(inventory, save);
    const int kind = inventory.windowKind;
    switch (kind) {
        case kWindowHandCrafting:
        case kWindowWorkbench:
        case kWindowStorage:
        case kWindowFurnace:
        case kWindowSelling:
        case kWindowShop:
        case kWindowRecordBox:
        case kWindowDisplayStand:
            // The held stack drops at the player for every window with item slots.
            DropStack(drops, inventory.heldId, inventory.heldCount, points.playerX, points.playerY);
            break;
        default:
            return;
    }
    // The second-grid flag is cleared for these kinds only; the record box keeps it.
    if (kind == kWindowHandCrafting || kind == kWindowWorkbench || kind == kWindowStorage)
        inventory.inSecondGrid = 0;
    // Hand-grid stacks drop at the player, workbench and sell-box stacks at the cursor.
    if (kind == kWindowHandCrafting)
        DropGridCells(drops, inventory.handGrid, points.playerX, points.playerY);
    if (kind == kWindowWorkbench)
        DropGridCells(drops, inventory.benchGrid, points.cursorX, points.cursorY);
    if (kind == kWindowSelling) {
        SellBox& box = inventory.sellBox;
        for (int k = 0; k < kSellSlots && HoldsOwned(box.itemIds, k) && HoldsOwned(box.counts, k);
             ++k)
            DropStack(drops, box.itemIds[k], box.counts[k], points.cursorX, points.cursorY);
    }
    // Cart counts go back to this shop's stock, and the cart is emptied even when the key finds no
    // shop.
    if (kind == kWindowShop) {
        ShopTable& shops = inventory.shops;
        const int s = shops.ShopFind(inventory.windowKey);
        for (int k = 0; k < kShopGoods && HoldsOwned(shops.cartCounts, k); ++k) {
            const int goods = s * kShopGoods + k;
            if (s >= 0 && HoldsOwned(shops.goodsCounts, goods))
                shops.goodsCounts[goods] += shops.cartCounts[k];
            shops.cartCounts[k] = 0;
        }
    }
}

// Puts the stacks in the inventory instead of dropping them; whatever does not fit stays in its
// slot. The shop cart and the second-grid flag are left as they are.
void StowWindowItems(InventoryData& inventory) {
    StowStack(inventory, inventory.heldId, inventory.heldCount);
    const int kind = inventory.windowKind;
    if (kind == kWindowHandCrafting) StowGridCells(inventory, inventory.handGrid);
    if (kind == kWindowWorkbench) StowGridCells(inventory, inventory.benchGrid);
    if (kind == kWindowSelling) {
        SellBox& box = inventory.sellBox;
        for (int k = 0; k < kSellSlots && HoldsOwned(box.itemIds, k) && HoldsOwned(box.counts, k);
             ++k)
            StowStack(inventory, box.itemIds[k], box.counts[k]);
    }
}

void OpenStatistics(InventoryData& inventory, SaveData& save, DropPool& drops,
                    const WindowDropPoints& points) {
    SaveProgress& progress = save.progress;
    // The sales counted this session go into the saved total, clamped, and the session count is
    // zeroed so a second opening can't add them twice.
    progress.specialItemsSold = ClampToInt(static_cast<std::int64_t>(progress.specialItemsSold) +
                                           inventory.sellBox.specialItemsSold.value);
    inventory.sellBox.specialItemsSold.value = 0;
    ReturnWindowItems(inventory, save, drops, points);
    PlaySe(inventory, kSeTallyRun);
    // SetupStatistics receives the saved totals after the sales above have been added.
    SetupStatistics(inventory.tally, progress.kills, progress.specialItemsSold, progress.money,
                    progress.itemsPickedUp, progress.distanceWalked, save.discoveredItems);
    inventory.tally.phase = 1;
    inventory.windowKind = kWindowStatistics;
}

// Takes the inventory, save, drops and drop points from the play state.
void ReturnWindowItems(PlayState& play) {
    ReturnWindowItems(play.inventory, play.save, play.drops, DropPointsOf(play));
}

// Same as ReturnWindowItems's overload: the four arguments come from the play state.
void OpenStatistics(PlayState& play) {
    OpenStatistics(play.inventory, play.save, play.drops, DropPointsOf(play));
}
