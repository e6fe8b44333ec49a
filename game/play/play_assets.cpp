#include "game/play/play_assets.h"

#include <array>
#include <cstdio>
#include <span>

#include "engine/engine.h"
#include "game/framework/table_reader.h"
#include "game/play/play_frame.h"

namespace {

constexpr int kPathBytes = 260;
// Far more than any list holds; a count beyond it is a broken line, not a request.
constexpr int kMaxAnimations = 1000;

// Said on the error stream too: the game runs with its log file turned off.
bool Failed(const char* part) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "play asset list (data directory line %d): %s could not be read",
                  kPlayAssetListLine, part);
    LogWriteFormat("%s", text);
    std::fprintf(stderr, "%s\n", text);
    return false;
}

// Opens the file that the next 's' line of the list names.
bool OpenNamedTable(TableReader& list, TableReader& named) {
    std::array<char, kPathBytes> path{};
    if (list.ReadTableLine({}, path)) return false;
    named.OpenTable(path.data());
    return !named.Failed();
}

bool LoadItems(TableReader& list, PlayState& state) {
    TableReader table;
    if (!OpenNamedTable(list, table) || !LoadItemTable(table, state.items)) return false;
    state.inventory.SetItemTable(state.items);
    return true;
}

bool LoadNames(TableReader& list, PlayState& state) {
    TableReader names;
    if (!OpenNamedTable(list, names) ||
        !LoadItemNames(names, state.items.itemCount, state.itemNames))
        return false;
    state.inventory.SetItemNames(state.itemNames.data(), state.items.itemCount);
    return true;
}

// A count line, then the animations: the first with its own picture, each further one
// sharing it. False for a count below `least`.
bool LoadAnimations(TableReader& list, std::vector<AnimatedSprite>& animations, int least) {
    animations.clear();
    int count = 0;
    if (list.ReadTableLine(std::span<int>(&count, 1)) || count < least || count > kMaxAnimations)
        return false;
    if (LoadAnimationList(list, count, animations)) {
        animations.clear();
        return false;
    }
    return true;
}

bool LoadSky(TableReader& list, SkyTable& sky) {
    for (SkyRecord& record : sky) {
        std::array<int, 4> v{};
        if (!ReadExactNumberLine(list, v, kTableLineLimit)) return false;
        record = {v[0], v[1], v[2], v[3]};
    }
    return true;
}

}  // namespace

bool LoadPlayAssets(PlayState& state) {
    TableReader list;
    if (!OpenDirectoryTable(list, kPlayAssetListLine)) return Failed("the list");
    for (int n = 0; n < kPlaySpriteCount; ++n) {
        if (state.sprites[static_cast<std::size_t>(n)].LoadSpriteFromTable(list))
            return Failed("a sprite");
    }
    if (!LoadItems(list, state)) return Failed("the item table");
    if (!LoadNames(list, state)) return Failed("the item names");
    if (state.creatures.LoadCreatures(list)) return Failed("the creatures");
    if (!LoadAnimations(list, state.playerAnimations, kPlayerAnimationKinds))
        return Failed("the player animations");
    if (!LoadAnimations(list, state.effectAnimations, 1)) return Failed("the effect animations");
    // Effects sit at screen positions that may lie beyond the left and top edges.
    for (AnimatedSprite& effect : state.effectAnimations) {
        effect.sprite.x = BoundedValue{0, 0, -500, kBoundClamp};
        effect.sprite.y = BoundedValue{0, 0, -500, kBoundClamp};
    }
    if (!LoadSky(list, state.sky)) return Failed("the sky");
    state.effects = EffectList{};
    return true;
}
