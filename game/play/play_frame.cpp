/*
 * Runs the play scene's own steps of a frame as free functions over one PlayState. ReadPlayerInput
 * turns device 0 into a PlayerInput once, and the update steps then read it while rewriting the
 * shared fields: state.kind picks the player's animation and facing, the position moves the
 * camera, and the cursor sprite's frame doubles as the fishing float. RenewPlayerBoxes has to run
 * before WalkPlayer and drops pickup, because both use the boxes built from the position at the
 * start of the frame. The drawing steps turn world points into screen points relative to the
 * camera.
 */
#include "game/play/play_frame.h"

#include <cstdint>
#include <cstdlib>

#include "engine/engine.h"
#include "game/framework/input_manager.h"
#include "game/play/container_logic.h"
#include "game/play/player_actions.h"
#include "game/play/tile_rules.h"
#include "game/play/world_start.h"

namespace {

// Actions the frame reads (ActionIndex of device 0).
constexpr int kActionJump = 0;
constexpr int kActionKeepFacing = 1;
constexpr int kActionRun = 2;
constexpr int kActionMenu = 3;
constexpr int kActionHit = 5;
constexpr int kActionUse = 7;
constexpr int kActionPause = 9;

// SE entries of the scene's set.
constexpr int kSeRunStart = 12;
constexpr int kSeJump = 11;
constexpr int kSeBite = 57;
constexpr int kSeWindowClose = 52;
constexpr int kSeMorning = 6;
constexpr int kSeEvening = 80;
// The last slide of the ending.
constexpr int kEndingSlideDone = 3;
// The walk and run entries are contiguous (23 to 32), so SettleWalking can stop every footstep
// with one range.
constexpr int kSeWalkFirst = 23;
constexpr int kSeWalkLast = 27;
constexpr int kSeRunFirst = 28;
constexpr int kSeRunLast = 32;

// The player's feet: 16 pixels wide around x, from y down to y + 16.
constexpr int kFeetHalfWidth = 8;
constexpr int kFeetHeight = 16;
// The player's body as drawn: the figure stands in the 64 x 64 cell around the position.
constexpr int kBodyHalfWidth = 16;
constexpr int kBodyAbove = 24;
constexpr int kBodyBelow = 30;

// One walking direction: its pad bit, its step, and its kinds while jumping, running and
// walking, with the dust effect of running.
struct Direction {
    // A pointer to the PlayerInput flag that selects this direction, read as input.*pressed.
    bool PlayerInput::*pressed;
    // The unit step, multiplied by the speed from UpdateRunning: 2 when walking, 4 when running.
    int dx;
    int dy;
    int jumpKind;
    // The effect id handed to AddEffect while running in this direction.
    int runEffect;
    int runKind;
    int walkKind;
};
// In the order the frame tests them; the later direction's kind wins.
constexpr std::array<Direction, 4> kDirections = {{
    {&PlayerInput::down, 0, 1, 15, 1, 19, 5},
    {&PlayerInput::right, 1, 0, 17, 3, 21, 4},
    {&PlayerInput::left, -1, 0, 16, 2, 20, 6},
    {&PlayerInput::up, 0, -1, 18, 4, 22, 7},
}};

// Entries beyond the loaded list are skipped silently instead of indexing out of range.
bool ValidEntry(const SoundList& list, int entry) {
    return entry >= 0 && entry < list.Count();
}

void PlaySe(const SoundSet& sounds, int entry) {
    if (ValidEntry(sounds.se, entry)) sounds.se[entry].PlaySoundEntry();
}

void PlaySeIfIdle(const SoundSet& sounds, int entry) {
    if (ValidEntry(sounds.se, entry)) sounds.se[entry].PlaySoundEntryIfIdle();
}

void StopSeRange(const SoundSet& sounds, int first, int last) {
    for (int entry = first; entry <= last; ++entry)
        if (ValidEntry(sounds.se, entry)) sounds.se[entry].StopSoundEntry();
}

// Null when the kind has no loaded animation, so callers do nothing for that kind.
AnimatedSprite* PlayerAnimation(PlayState& state) {
    if (state.kind < 0 || state.kind >= static_cast<int>(state.playerAnimations.size()))
        return nullptr;
    return &state.playerAnimations[static_cast<std::size_t>(state.kind)];
}

// The fishing float uses the cursor sprite's frames 20 to 25.
Sprite& FloatSprite(PlayState& state) {
    return state.sprites[kSpriteCursor];
}

// The kind that a finished animation of `kind` leads to, or -1 when it leads nowhere.
int KindAfterAnimation(int kind) {
    // Jump kinds 15 to 18, idle variants 8 to 10 and kinds 34 to 37 fall back to the idle kind of
    // the same row; for example 16 and 35 both lead to 1. Kinds 26 to 29 lead to 30 to 33, which
    // are the fishing wait kinds.
    switch (kind) {
        case 8:
        case 15:
        case 34:
            return 0;
        case 9:
        case 16:
        case 35:
            return 1;
        case 10:
        case 17:
        case 36:
            return 2;
        case 18:
        case 37:
            return 3;
        case 26:
        case 27:
        case 28:
        case 29:
            return kind + 4;
        default:
            return -1;
    }
}

// The screen position of a world point as the sprites place it.
int ScreenX(const PlayState& state, int x) {
    // The camera follows the player, so the player's own point always lands on kPlayerScreenX.
    return x - state.cameraX + kPlayerScreenX;
}
int ScreenY(const PlayState& state, int y) {
    return y - state.cameraY + kPlayerScreenY;
}

}  // namespace

PlayerInput ReadPlayerInput(InputManager& input) {
    // Direction pad bits are passed straight in as masks, while actions are first turned into
    // masks; every query uses device 0.
    auto down = [&](int mask) { return input.QueryInput(mask, 0, kQueryDown, 0); };
    auto held = [&](int action) { return down(input.Mask(action)); };
    auto pressed = [&](int action) {
        return input.QueryInput(input.Mask(action), 0, kQueryPressed, 0);
    };
    PlayerInput in;
    in.down = down(static_cast<int>(kPadDown));
    in.right = down(static_cast<int>(kPadRight));
    in.left = down(static_cast<int>(kPadLeft));
    in.up = down(static_cast<int>(kPadUp));
    in.keepFacing = held(kActionKeepFacing);
    in.run = held(kActionRun);
    in.jumpPressed = pressed(kActionJump);
    in.menuPressed = pressed(kActionMenu);
    in.actionPressed = pressed(kActionHit);
    in.actionDown = held(kActionHit);
    in.usePressed = pressed(kActionUse);
    in.useDown = held(kActionUse);
    in.pausePressed = pressed(kActionPause);
    return in;
}

WindowDropPoints DropPoints(const PlayState& state) {
    return {state.playerX, state.playerY, state.cursorX.value, state.cursorY.value};
}

// Only the last slide counts. Resetting it to 0 makes sure the save and the statistics happen
// once. The flag is set before the write so that the write includes it.
void FinishEndingSlides(PlayState& state) {
    if (state.inventory.endingSlide != kEndingSlideDone) return;
    state.inventory.endingSlide = 0;
    state.save.progress.endingSeen = 1;
    // The flag stays set in memory; the message says the file does not hold it yet, or where
    // the save kept a progress file it could not use.
    if (const SaveResult result = state.save.WriteSaveData())
        OpenSaveFailedNotice(state.notice, result, NoticeChoice::kBack);
    else
        TellKeptByFinish(state.notice, TakeKeptByFinishes());
    // The statistics open whether or not the save worked.
    OpenStatistics(state.inventory, state.save, state.drops, DropPoints(state));
}

void AnswerWindowActions(PlayState& state, const PlayerInput& input, bool overworld) {
    InventoryData& inventory = state.inventory;
    // Items are returned before the window kind is cleared, so they land at the drop points of the
    // window that is closing.
    if (input.menuPressed) {
        switch (inventory.windowKind) {
            case kWindowNone:
                OpenInventoryWindow(inventory, kWindowHandCrafting, 0);
                break;
            case kWindowDeath:
            case kWindowPause:
            case kWindowPicturePages:
                break;
            default:
                PlaySe(state.sounds, kSeWindowClose);
                ReturnWindowItems(inventory, state.save, state.drops, DropPoints(state));
                inventory.windowKind = kWindowNone;
                break;
        }
    }
    // The menu is handled first. If menu and pause are both pressed with no window open, crafting
    // opens and pause then finds a window that is not the pause window, so it does nothing.
    if (input.pausePressed && overworld) {
        if (inventory.windowKind == kWindowNone) {
            OpenInventoryWindow(inventory, kWindowPause, 0);
        } else if (inventory.windowKind == kWindowPause) {
            inventory.windowKind = kWindowNone;
        }
    }
}

// The hurt timer and the furnaces advance even while the clock is frozen; the day's events after
// the early return do not.
void StepClock(PlayState& state, int subMap) {
    InventoryData& inventory = state.inventory;
    DateRecord now{};
    GetLocalDateTime(&now);
    const bool frozen = subMap != 0 || inventory.windowKind == kWindowEndingSlides;
    const ClockStep step = state.world.TickClock(state.save.progress, now, frozen);
    state.hurtTimer -= step.step;
    inventory.furnaces.pendingIncrement += step.step;
    if (step.frozen) return;
    if (step.dawn) {
        inventory.shops.restocked = 0;
        state.creatures.ClearMonsters();
    }
    if (step.morningEvent) {
        PlaySe(state.sounds, kSeMorning);
        if (inventory.helpFlag && state.save.progress.dayCount == 0) {
            ReturnWindowItems(inventory, state.save, state.drops, DropPoints(state));
            OpenInventoryWindow(inventory, kWindowPicturePages, 0);
            inventory.picturePage = 0;
        }
    }
    if (step.eveningSound) PlaySe(state.sounds, kSeEvening);
    // The restock waits until no window is open. It adds the sell box's special count to the saved
    // total, resets that count, and then generates stock from the new total.
    if (!inventory.shops.restocked && inventory.windowKind == kWindowNone) {
        BoundedValue& sold = inventory.sellBox.specialItemsSold;
        state.save.progress.specialItemsSold += sold.value;
        sold.SetBoundedValue(0);
        GenerateShopStock(inventory, state.save.progress.specialItemsSold);
        inventory.shops.restocked = 1;
    }
    state.world.TickTileWindow(CursorCellIndex(state.playerX, state.playerY),
                               FurnaceQueryOf(state));
}

// Returns the walking kind of the facing, the same values the Direction table uses: 4 right, 5
// down, 6 left, 7 up. Any other class counts as down.
int RemapFacing(int kind) {
    switch (FacingClass(kind)) {
        case kFacingLeft:
            return 6;
        case kFacingUp:
            return 7;
        case kFacingRight:
            return 4;
        default:
            return 5;
    }
}

void RenewPlayerBoxes(PlayState& state) {
    const int x = state.playerX;
    const int y = state.playerY;
    // At x=100, y=200 the feet are {92, 216, 16, 16} and the body is {84, 176, 116, 230}.
    state.feet = {x - kFeetHalfWidth, y + kFeetHeight, 2 * kFeetHalfWidth, kFeetHeight};
    state.body = {x - kBodyHalfWidth, y - kBodyAbove, x + kBodyHalfWidth, y + kBodyBelow};
}

bool FeetInsideWorld(int x, int y) {
    // Done in 64 bits so that x + 8 cannot overflow near the int limit. For example x=8 gives left
    // 0 and passes, while x=7 gives -1 and fails.
    const std::int64_t left = std::int64_t{x} - kFeetHalfWidth;
    const std::int64_t right = std::int64_t{x} + kFeetHalfWidth;
    const std::int64_t bottom = std::int64_t{y} + kFeetHeight;
    return left >= 0 && right < kWorldPixels && y >= 0 && bottom < kWorldPixels;
}

int UpdateRunning(PlayState& state, bool runDown) {
    if (runDown) {
        // The start sound plays only on the frame running begins. The other gait's footsteps stop,
        // so the two never overlap.
        if (!state.running) PlaySeIfIdle(state.sounds, kSeRunStart);
        StopSeRange(state.sounds, kSeWalkFirst, kSeWalkLast);
        state.running = 1;
    } else {
        StopSeRange(state.sounds, kSeRunFirst, kSeRunLast);
        state.running = 0;
    }
    return state.running ? 4 : 2;
}

void WalkPlayer(PlayState& state, const PlayerInput& input, int speed) {
    // Holding two directions runs two passes. Right and up together move in both directions and
    // end on up's kind, 7 when walking.
    for (const Direction& d : kDirections) {
        if (!(input.*d.pressed)) continue;
        // Keeping facing wins over the jump, run and walk kinds, so the player can sidestep.
        if (input.keepFacing) {
            state.kind = RemapFacing(state.kind);
        } else if (state.jumping) {
            state.kind = d.jumpKind;
        } else if (state.running) {
            // Each run step adds this direction's dust effect at the camera.
            state.effects.RemoveEffectsOneToFour();
            state.effects.AddEffect(d.runEffect, 0, 0, state.cameraX, state.cameraY, kPlayerScreenX,
                                    kPlayerScreenY);
            state.kind = d.runKind;
        } else {
            state.kind = d.walkKind;
        }
        // The distance is counted even when the step is blocked.
        state.save.progress.distanceWalked += speed;
        // The feet box stays as the frame began: each direction is tested from there.
        if (FeetFit(state, d.dx * speed, d.dy * speed)) {
            state.playerX += d.dx * speed;
            state.playerY += d.dy * speed;
            state.cameraX = state.playerX;
            state.cameraY = state.playerY;
        }
    }
}

void SettleWalking(PlayState& state, const PlayerInput& input) {
    if (!input.AnyDirection()) {
        // Walk kinds 4 to 7 and run kinds 19 to 22 settle to idle kinds 2, 0, 1 and 3. Jump and
        // other kinds stay as they are.
        switch (state.kind) {
            case 4:
            case 21:
                state.kind = 2;
                break;
            case 5:
            case 19:
                state.kind = 0;
                break;
            case 6:
            case 20:
                state.kind = 1;
                break;
            case 7:
            case 22:
                state.kind = 3;
                break;
            default:
                break;
        }
        StopSeRange(state.sounds, kSeWalkFirst, kSeRunLast);
        return;
    }
    if (state.jumping) return;
    const CellIndex cell = WorldPointCell(state.playerX, state.playerY);
    // Only the ground of a cell inside the world, with layers loaded, chooses the footstep.
    if (cell < 0 || !state.world.HasLayers()) return;
    const int terrain = state.world.terrain[static_cast<std::size_t>(cell)];
    const int material = ItemTableValue(state.items, TerrainPropertyItem(terrain), kColumnMaterial);
    PlayMaterialSound(state.sounds, material, state.running ? kMaterialRun : kMaterialWalk);
}

void MaybeIdleVariant(PlayState& state) {
    // Only idle kinds 0 to 2 have variants, 8 to 10, and KindAfterAnimation leads back to them.
    // Facing up (3) has none.
    if (RandomInRange(200) == 0 && state.kind >= 0 && state.kind <= 2) state.kind += 8;
}

void FinishPlayerAnimation(PlayState& state) {
    AnimatedSprite* animation = PlayerAnimation(state);
    // The jump flag is cleared whenever the current animation finishes, even if the kind has no
    // next kind.
    if (!animation || !animation->TakeFinished()) return;
    const int next = KindAfterAnimation(state.kind);
    if (next >= 0) {
        // Entering a wait kind starts the float at its first bobbing frame.
        if (IsFishingWaitKind(next)) FloatSprite(state).frame.SetBoundedValue(kFloatFirstFrame);
        state.kind = next;
    }
    state.jumping = 0;
}

void BlockCreatures(PlayState& state) {
    // Creatures never jump: a fence keeps a pen's animals in while the player jumps over it.
    state.creatures.KeepCreaturesOutOfWalls(
        [&](int x, int y) { return IsPassableAt(state.world, x, y, false); });
}

void WaitForBite(PlayState& state) {
    if (!IsFishingWaitKind(state.kind)) return;
    BoundedValue& frame = FloatSprite(state).frame;
    // A bite jumps the float to frame 23. Frames above 22 mean a bite is showing, and each frame
    // it may go back to 20.
    if (RandomInRange(200) == 0) {
        PlaySe(state.sounds, kSeBite);
        frame.SetBoundedValue(kFloatBiteFrame);
    }
    if (frame.value > 22 && RandomInRange(40) == 0) frame.SetBoundedValue(kFloatFirstFrame);
}

bool MiningHeld(const PlayState& state, const PlayerInput& input) {
    return input.actionDown && SelectedItem(state) != kFishingRod;
}

void StopMining(PlayState& state) {
    // The mining kinds 11 to 14 drop back to kinds 0 to 3.
    if (state.kind >= 11 && state.kind <= 14) state.kind -= 11;
    state.miningProgress = 0;
    if (!IsFishingWaitKind(state.kind)) FloatSprite(state).frame.SetBoundedValue(0);
}

void Jump(PlayState& state) {
    if (state.dead) return;
    int next = state.kind;
    // Only idle, walk and run kinds can jump; any other kind (already jumping, mining, fishing)
    // returns with no sound.
    switch (state.kind) {
        case 0:
        case 5:
        case 19:
            next = 15;
            break;
        case 1:
        case 6:
        case 20:
            next = 16;
            break;
        case 2:
        case 4:
        case 21:
            next = 17;
            break;
        case 3:
        case 7:
        case 22:
            next = 18;
            break;
        default:
            return;
    }
    state.kind = next;
    PlaySe(state.sounds, kSeJump);
    state.jumping = 1;
}

void TargetCreatures(PlayState& state) {
    state.creatures.SetCreatureTarget(state.playerX, state.playerY, FacingClass(state.kind));
}

void PlaceCursor(PlayState& state) {
    const int x = state.playerX;
    const int y = state.playerY;
    const int kind = state.kind;
    // The default point, facing down. At x=100, y=100 facing left it is (60, 112), facing right
    // (132, 112), facing up (95, 70).
    int cx = x - 5;
    int cy = y + 48;
    // Showing an item, dying, dead and kinds above 33 put the cursor on the player.
    if (kind == kKindShowItem || kind == kKindDying || kind == kKindDead || kind > 33) {
        cx = x;
        cy = y;
    } else {
        switch (FacingClass(kind)) {
            case kFacingLeft:
                cx = x - 40;
                cy = y + 12;
                break;
            case kFacingRight:
                cx = x + 32;
                cy = y + 12;
                break;
            case kFacingUp:
                cy = y - 30;
                break;
            default:
                break;
        }
    }
    state.cursorX.SetBoundedValue(cx);
    state.cursorY.SetBoundedValue(cy);
}

void BobFloat(PlayState& state) {
    if (!IsFishingWaitKind(state.kind)) return;
    BoundedValue& frame = FloatSprite(state).frame;
    // Bobbing frames 20 and 21 advance only by chance and 22 wraps to 20. Bite frames 23 and 24
    // advance every frame and 25 wraps to 23.
    if (frame.value == 22) {
        frame.SetBoundedValue(20);
    } else if (frame.value == 25) {
        frame.SetBoundedValue(23);
    } else if (RandomInRange(20) == 0 || frame.value > 22) {
        frame.SetBoundedValue(frame.value + 1);
    }
}

void DrawDrops(PlayState& state) {
    Sprite& icons = state.sprites[kSpriteItemIcons];
    const DropPool& drops = state.drops;
    for (int s = 0; s < kDropSlots; ++s) {
        // Slots whose state is zero or below are empty. The icon frame is the item id.
        if (drops.states[s] <= 0) continue;
        icons.frame.SetBoundedValue(drops.itemIds[s]);
        icons.PlaceSprite(ScreenX(state, drops.xs[s]), ScreenY(state, drops.ys[s]));
        icons.DrawSprite();
    }
}

// Each heart holds 10 points. hp=35 gives three full hearts, a part heart at index 3 and six empty
// ones. hp=40 makes index 3 full and index 4 empty, because 40 > 40 fails.
std::array<int, 10> HeartFrames(int hp) {
    std::array<int, 10> frames{};
    for (int k = 0; k < 10; ++k) {
        int& frame = frames[static_cast<std::size_t>(k)];
        if (hp >= 10 * k + 10) {
            frame = kHeartFull;
        } else if (hp > 10 * k) {
            frame = kHeartPart;
        } else {
            frame = kHeartEmpty;
        }
    }
    return frames;
}

void DrawHearts(PlayState& state) {
    Sprite& hearts = state.sprites[kSpriteHearts];
    const std::array<int, 10> frames = HeartFrames(state.hp.value);
    for (int k = 0; k < 10; ++k) {
        hearts.frame.SetBoundedValue(frames[static_cast<std::size_t>(k)]);
        // Ten hearts 16 pixels apart, starting at x=240, y=300.
        hearts.SetSpritePosition(240 + 16 * k, 300);
        hearts.DrawSprite();
    }
}

int NearestWarpDoor(const WorldInfo& info, CellIndex player) {
    int nearest = 0;
    // -1 means no door measured yet. The strict < keeps the lower door on a tie.
    long long best = -1;
    for (int door = 0; door < kWarpDoorCount; ++door) {
        // Distance is taken between raw cell indices, not between columns and rows.
        const long long distance = std::llabs(static_cast<long long>(info[door]) - player);
        if (best < 0 || distance < best) {
            best = distance;
            nearest = door;
        }
    }
    return nearest;
}

int CompassFrame(int u, int v) {
    // For example u=10, v=10 gives 7 and u=10, v=0 gives 6. When both lie within ±5 the result is
    // 8.
    if (u > 5 && v >= 6) return 7;
    if (u > 5 && v <= -6) return 5;
    if (u >= 6 && v >= -4 && v <= 4) return 6;
    if (u < -5 && v >= 6) return 1;
    if (u < -5 && v < -5) return 3;
    if (u < -5 && v >= -4 && v <= 4) return 2;
    if (u >= -4 && u <= 4 && v >= 6) return 0;
    if (u >= -4 && u <= 4 && v <= -6) return 4;
    return 8;
}

void DrawCompass(PlayState& state) {
    const int item = SelectedItem(state);
    if (item != kCompassToDoor && item != kCompassToStart) return;
    const CellIndex player = CursorCellIndex(state.playerX, state.playerY);
    const WorldInfo& info = state.world.info;
    const CellIndex target =
        item == kCompassToDoor ? info[NearestWarpDoor(info, player)] : info[kStartCellEntry];
    // Column and row come from the cell index by modulo and division by the world width, each as
    // player minus target.
    const int u = player % kWorldWidth - target % kWorldWidth;
    const int v = player / kWorldWidth - target / kWorldWidth;
    Sprite& compass = state.sprites[kSpriteCompass];
    compass.frame.SetBoundedValue(CompassFrame(u, v));
    compass.DrawSprite();
}
