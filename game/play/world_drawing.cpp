#include "game/play/world_drawing.h"

#include <algorithm>
#include <array>

#include "game/play/creature_spawning.h"

namespace {

constexpr int kDisplayStandObject = 156;
constexpr int kCostumeSlot = 11;
constexpr int kCostumeItemA = 390;
constexpr int kCostumeItemB = 391;
constexpr int kShowItemKind = 23;
constexpr int kShowItemKindAfterUse = 38;
constexpr int kPlayerDrawX = 288;
constexpr int kPlayerDrawY = 148;
constexpr int kHurtAlpha = 125;
constexpr int kBlinkShownBelow = 5;
constexpr int kCursorGrey = 120;
constexpr int kSkyRecordUnits = 60;
constexpr int kNightRecords = 10;
constexpr int kSubMapSkyRecord = 15;

// World cell -> screen: the window starts 11 columns left of the camera's and, the grid being
// 12 pixels lower than the sprites, 212 pixels above the camera's cell.
constexpr int kWindowLeftPixels = 352;
constexpr int kWindowTopPixels = 212;

// Rounds toward minus infinity: a window row above the world's top is row -1, not 0, so
// the grid stays in line with the sprites there.
constexpr int FloorDivide(int a, int b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

// A cell picture of a sheet: an id the sheet has no cell for draws nothing.
void DrawCell(Sprite& sprite, int x, int y, int cell) {
    sprite.PlaceSprite(x, y);
    sprite.frame.value = cell;
    sprite.DrawSprite();
}

int ObjectAt(const WorldMap& world, CellIndex cell) {
    if (cell < 0 || cell >= kWorldCells) return 0;
    return world.objects[static_cast<std::size_t>(cell)];
}

CellIndex PlayerCell(const PlayState& state) {
    return (state.playerY / kCellPixels) * kWorldWidth + state.playerX / kCellPixels;
}

// Calls visit(k, i, j, x, y) for each cell of the window with its screen top-left, row by
// row; an index past the world's last cell ends its row, a negative index is skipped.
template <typename Visit>
void ForEachWindowCell(const PlayState& state, Visit visit) {
    const TileWindow w = VisibleTileWindow(state.cameraX, state.cameraY);
    for (int i = 0; i < kTileWindowRows; ++i) {
        const long long rowStart =
            static_cast<long long>(w.firstRow + i) * kWorldWidth + w.firstColumn;
        for (int j = 0; j < kTileWindowColumns; ++j) {
            const long long k = rowStart + j;
            if (k >= kWorldCells) break;
            if (k < 0) continue;
            visit(static_cast<CellIndex>(k), kCellPixels * j - w.offsetX - kCellPixels,
                  kCellPixels * i - w.offsetY - kCellPixels);
        }
    }
}

void FillDarkness(int x1, int y1, int x2, int y2, int alpha, DWORD colour) {
    SetBlendMode(1, alpha);
    DrawBoxFilled(x1, y1, x2, y2, colour);
    SetBlendMode(0, 0);
}

}  // namespace

TileWindow VisibleTileWindow(int cameraX, int cameraY) {
    TileWindow w;
    w.offsetX = cameraX % kCellPixels;
    w.offsetY = cameraY % kCellPixels;
    w.firstColumn = FloorDivide(cameraX - w.offsetX - kWindowLeftPixels, kCellPixels);
    w.firstRow = FloorDivide(cameraY - w.offsetY - kWindowTopPixels, kCellPixels);
    return w;
}

int TallTopCell(int objectId) {
    switch (objectId) {
        case 2:
            return 4;
        case 53:
            return 2;
        case 54:
            return 3;
        case 380:
        case 381:
        case 382:
        case 383:
            return 20 + objectId - 380;
        case 384:
        case 385:
        case 386:
        case 387:
        case 388:
            return 30 + objectId - 384;
        default:
            return -1;
    }
}

bool IsTallObject(int objectId) {
    return TallTopCell(objectId) != -1;
}

DWORD SkyColour(const PlayState& state, int subMap, int& brightness) {
    const WorldClock& clock = state.world.clock;
    const SkyTable& sky = state.sky;
    const int t = clock.timeOfDay % kSkyRecordUnits;
    // The difference is taken by the double 1/60 first, then by t; the sum is truncated.
    const auto blend = [t](int from, int difference) {
        return static_cast<int>(from + difference * (1.0 / kSkyRecordUnits) * t);
    };
    // A channel past 255 (a sub-map's sky grows by its own value) stays at full strength
    // instead of wrapping round to dark.
    const auto screenColour = [](int red, int green, int blue) {
        return MakeScreenColour(std::clamp(red, 0, 255), std::clamp(green, 0, 255),
                                std::clamp(blue, 0, 255));
    };
    if (subMap > 0) {
        const SkyRecord& base = sky[0];
        brightness = blend(sky[kSubMapSkyRecord].brightness, base.brightness);
        return screenColour(blend(base.red, base.red), blend(base.green, base.green),
                            blend(base.blue, base.blue));
    }
    const int i =
        std::clamp((clock.dayFlag ? 0 : kNightRecords) + clock.timeOfDay / kSkyRecordUnits, 0,
                   kSkyRecords - 1);
    const SkyRecord& from = sky[static_cast<std::size_t>(i)];
    const SkyRecord& to = sky[i == kSkyRecords - 1 ? 0 : static_cast<std::size_t>(i + 1)];
    brightness = blend(from.brightness, to.brightness - from.brightness);
    return screenColour(blend(from.red, to.red - from.red),
                        blend(from.green, to.green - from.green),
                        blend(from.blue, to.blue - from.blue));
}

int DarknessAlpha(int distance, int brightness) {
    switch (distance) {
        case -1:
            return brightness;
        case 0:
        case 1:
        case 2:
            return 0;
        case 3:
        case 4:
            return static_cast<int>(brightness * 0.1);
        case 5:
            return static_cast<int>(brightness * 0.3);
        case 6:
            return static_cast<int>(brightness * 0.5);
        case 7:
            return static_cast<int>(brightness * 0.7);
        case 8:
            return static_cast<int>(brightness * 0.9);
        default:
            return brightness;
    }
}

void DrawPlayer(PlayState& state) {
    if (state.kind < 0 || state.kind >= static_cast<int>(state.playerAnimations.size())) return;
    AnimatedSprite& animation = state.playerAnimations[static_cast<std::size_t>(state.kind)];
    animation.sprite.PlaceSprite(kPlayerDrawX, kPlayerDrawY);
    if (state.hurt) {
        if (state.blink.value < kBlinkShownBelow) SetBlendMode(1, kHurtAlpha);
        state.blink.AddBoundedValue(1);
    }
    // The overlays dress the picture the body shows now, before its draw steps it.
    const int shownFrame = animation.sprite.frame.value;
    animation.DrawAnimatedSprite();
    const OwnedIntArray& slots = state.inventory.inventoryIds;
    const int costume = slots.Size() > kCostumeSlot ? slots[kCostumeSlot] : 0;
    const int x = animation.sprite.x.value;
    const int y = animation.sprite.y.value;
    if (costume == kCostumeItemA) DrawCell(state.sprites[kSpriteCostumeA], x, y, shownFrame);
    if (costume == kCostumeItemB) DrawCell(state.sprites[kSpriteCostumeB], x, y, shownFrame);
    if (state.hurt) SetBlendMode(0, 0);
    if (state.kind == kShowItemKind || state.kind == kShowItemKindAfterUse)
        DrawCell(state.sprites[kSpriteItemIcons], x, y, state.shownItem);
}

void DrawTiles(PlayState& state) {
    const WorldMap& world = state.world;
    if (!world.HasLayers()) return;
    const CellIndex player = PlayerCell(state);
    const CellIndex cursor = CursorCellIndex(state.cursorX.value, state.cursorY.value);
    const DWORD grey = MakeScreenColour(kCursorGrey, kCursorGrey, kCursorGrey);
    bool playerDrawn = false;
    ForEachWindowCell(state, [&](CellIndex k, int x, int y) {
        const auto at = static_cast<std::size_t>(k);
        const int object = world.objects[at];
        DrawCell(state.sprites[kSpriteTerrain], x, y, world.terrain[at]);
        DrawCell(state.sprites[kSpriteObjects], x, y, object);
        if (object == kDisplayStandObject) {
            const int key = state.subMapKeys.ContainerKey(k);
            const int item = state.inventory.stands.DisplayStandFind(key).value;
            if (item != 0) DrawCell(state.sprites[kSpriteItemIcons], x + 4, y - 4, item);
        }
        if (k == cursor) {
            Sprite& cursorSprite = state.sprites[kSpriteCursor];
            cursorSprite.PlaceSprite(x, y);
            cursorSprite.DrawSprite();
            DrawBoxOutline(x, y, x + kCellPixels, y + kCellPixels, grey);
        }
        if (k < player + 2 && IsTallObject(object))
            DrawCell(state.sprites[kSpriteTallTops], x, y - kCellPixels, TallTopCell(object));
        if (k == player + kWorldWidth + 1) {
            DrawPlayer(state);
            playerDrawn = true;
        }
    });
    // In the world's last row the cell below the player is off the world: the player is
    // drawn over the whole pass instead of not at all.
    if (!playerDrawn) DrawPlayer(state);
}

void DrawCreatures(PlayState& state) {
    std::vector<AnimatedSprite>& animations = state.creatures.Animations();
    const int count = static_cast<int>(animations.size());
    std::array<bool, kCreatureStateCount> used{};
    for (const CreatureRecord& creature : state.creatures.Records()) {
        if (creature.state <= 0 || creature.state >= count) continue;
        AnimatedSprite& animation = animations[static_cast<std::size_t>(creature.state)];
        animation.sprite.PlaceSprite(creature.x - state.cameraX + kPlayerScreenX,
                                     creature.y - state.cameraY + kPlayerScreenY);
        animation.DrawAnimatedSprite();
        animation.AddToCallCounter(-1);
        if (creature.state < kCreatureStateCount)
            used[static_cast<std::size_t>(creature.state)] = true;
    }
    for (int s = 0; s < std::min(count, kCreatureStateCount); ++s)
        if (used[static_cast<std::size_t>(s)])
            animations[static_cast<std::size_t>(s)].AddToCallCounter(1);
}

void DrawDarkness(PlayState& state, int subMap) {
    const WorldMap& world = state.world;
    if (!world.HasLayers()) return;
    int brightness = 0;
    const DWORD colour = SkyColour(state, subMap, brightness);
    const CellIndex player = PlayerCell(state);
    ForEachWindowCell(state, [&](CellIndex k, int x0, int y0) {
        const int x1 = x0 + kCellPixels;
        const int top = y0 - kCellPixels;
        const int y1 = y0 + kCellPixels;
        const int alpha =
            subMap == kEndingSubMap ? 0 : DarknessAlpha(world.NearestLightDistance(k), brightness);
        const int object = world.objects[static_cast<std::size_t>(k)];
        const bool tallBelow = IsTallObject(ObjectAt(world, k + kWorldWidth));
        if (IsTallObject(object)) {
            // A tall object's fill covers its top and its own cell; with another tall
            // object below, that one's fill covers the cell.
            if (k >= player + 2)
                DrawCell(state.sprites[kSpriteTallTops], x0, top, TallTopCell(object));
            FillDarkness(x0, top, x1, tallBelow ? y0 : y1, alpha, colour);
        } else if (!tallBelow) {
            FillDarkness(x0, y0, x1, y1, alpha, colour);
        }
    });
}
