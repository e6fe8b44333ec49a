// Everything the play scene owns while the game world runs: the world and its clock, the
// player, the dropped items, the creatures, the effects, the inventory with its windows,
// and the pictures and sounds that show them. The scene's frame and the world's rules work
// on this one block; the scene object adds only the scene base (input, fade, parameters).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/framework/bounded_value.h"
#include "game/framework/save_data.h"
#include "game/framework/save_notice.h"
#include "game/framework/sound_entry.h"
#include "game/framework/sprite.h"
#include "game/play/creatures.h"
#include "game/play/drops.h"
#include "game/play/inventory.h"
#include "game/play/world_file.h"
#include "game/play/world_map.h"

// The scene's nine sprites; sprite n of the scene's rules is sprites[n - 1].
inline constexpr int kPlaySpriteCount = 9;
inline constexpr int kSpriteTerrain = 0;    // terrain tiles, frame = terrain id
inline constexpr int kSpriteObjects = 1;    // object tiles, frame = object id
inline constexpr int kSpriteTallTops = 2;   // the tops of tall objects
inline constexpr int kSpriteItemIcons = 3;  // frame = item id
inline constexpr int kSpriteCursor = 4;     // cursor, mining cracks, fishing float
inline constexpr int kSpriteHearts = 5;
inline constexpr int kSpriteCompass = 6;
inline constexpr int kSpriteCostumeA = 7;  // drawn over the player with item 390
inline constexpr int kSpriteCostumeB = 8;  // drawn over the player with item 391

// Where the player is drawn on the 640 x 360 screen; the camera is the player position.
inline constexpr int kPlayerScreenX = 320;
inline constexpr int kPlayerScreenY = 180;

// The colour of the sky over 60 units of the time of day; records 0-9 are the day,
// 10-19 the night.
struct SkyRecord {
    int red = 0;
    int green = 0;
    int blue = 0;
    int brightness = 0;
};
inline constexpr int kSkyRecords = 20;
using SkyTable = std::array<SkyRecord, kSkyRecords>;

// The part of the player that walls stop, in world pixels: left, bottom, width, height.
struct FeetBox {
    int left = 0;
    int bottom = 0;
    int width = 0;
    int height = 0;
};

// The player's facing by animation kind: 0 down, 1 left, 2 up, 3 right.
inline constexpr int kFacingDown = 0;
inline constexpr int kFacingLeft = 1;
inline constexpr int kFacingUp = 2;
inline constexpr int kFacingRight = 3;
constexpr int FacingClass(int kind) {
    switch (kind) {
        case 1:
        case 6:
        case 9:
        case 12:
        case 16:
        case 20:
        case 27:
        case 31:
            return kFacingLeft;
        case 3:
        case 7:
        case 14:
        case 18:
        case 22:
        case 29:
        case 33:
            return kFacingUp;
        case 2:
        case 4:
        case 10:
        case 13:
        case 17:
        case 21:
        case 28:
        case 32:
            return kFacingRight;
        default:
            return kFacingDown;
    }
}

struct PlayState {
    PlayState() = default;
    PlayState(const PlayState&) = delete;
    PlayState& operator=(const PlayState&) = delete;

    // Settings, progress, key configuration and discovered items.
    SaveData save;
    // The two layers, the warp-door record, the clock (time of day, day and event flags,
    // the sample of the last clock step).
    WorldMap world;
    DropPool drops;
    CreatureManager creatures;
    // The scene's own sounds; SE k is the same sound in the inventory's and the
    // creatures' sets.
    SoundSet sounds;
    InventoryData inventory;
    std::array<Sprite, kPlaySpriteCount> sprites;
    // Indexed by the player's animation kind.
    std::vector<AnimatedSprite> playerAnimations;
    // Indexed by effect id.
    std::vector<AnimatedSprite> effectAnimations;
    // 0 until the world has started in this visit of the scene.
    std::uint8_t worldStarted = 0;
    // Always the player position.
    int cameraX = 0;
    int cameraY = 0;
    SkyTable sky{};
    // The keys of the containers of the map the layers hold, the chests and display stand the
    // current sub-map's template made, and the containers the player built there.
    SubMapKeys subMapKeys;
    CellIndex arrivalCell = 0;
    // The message about the save files that waits for the player's answer.
    SaveNotice notice;
    // How the last save failed, and on which file; kReplaced after a save that worked.
    SaveResult failedSave;
    // The player data and world files of a load that were damaged or unreadable and could
    // not be moved aside then, each with the label it is kept under: the next save keeps
    // them aside as it replaces them, once it is committed.
    std::string playerDataAside;
    std::string worldAside;
    // The door cell the player must step off before it takes him anywhere: a door whose trip
    // was refused because its save failed, or the cell he was put on (a load, a respawn).
    // -1 for none.
    CellIndex refusedDoor = -1;
    ItemTable items;
    std::vector<char> itemNames;  // 30 bytes per item
    // The cell being mined and how far the mining has come.
    CellIndex miningTarget = 0;
    int miningProgress = 0;
    // The world pixel the player acts on.
    BoundedValue cursorX;
    BoundedValue cursorY;
    int kind = 0;  // the player's animation kind
    BoundedValue hp{100, 100, 0, kBoundClamp};
    int spawnX = 0;
    int spawnY = 0;
    // World pixels; the tile under the player is (x / 32, y / 32).
    int playerX = 0;
    int playerY = 0;
    std::uint8_t running = 0;
    std::uint8_t jumping = 0;
    std::uint8_t hurt = 0;  // invulnerable while set
    std::uint8_t dead = 0;
    std::uint8_t endingEvent = 0;
    BoundedValue blink{0, 10, 0, kBoundWrap};
    int hurtTimer = 0;
    // The item shown above the player in kinds 23 and 38.
    int shownItem = 0;
    int endingCountdown = 0;
    EffectList effects;
    FeetBox feet;
    BodyBox body;
};
