#include "game/play/play_scene.h"

#include "engine/engine.h"
#include "game/play/container_logic.h"
#include "game/play/creature_spawning.h"
#include "game/play/item_window_drawing.h"
#include "game/play/play_assets.h"
#include "game/play/player_actions.h"
#include "game/play/tile_rules.h"
#include "game/play/world_drawing.h"
#include "game/play/world_start.h"

namespace {

constexpr int kPenObject = 96;

}  // namespace

PlayScene::PlayScene() {
    // The scene's sound set is loaded once; the creatures and the inventory play the same
    // sounds on handles of their own.
    state_.sounds.LoadSoundSet();
    state_.creatures.InitCreatureManager(state_.sounds);
    state_.inventory.LoadInventoryAssets(&state_.sounds);
    assetsLoaded_ = LoadPlayAssets(state_);
}

PlayScene::~PlayScene() {
    // Released in the order the scene's records were made up, the world before the
    // pictures; the inventory, the sounds, the creatures, the drops and the save data go
    // with the state block, in that order.
    state_.effects = EffectList{};
    state_.itemNames.clear();
    for (int c = kItemTableColumns - 1; c >= 0; --c)
        state_.items.columns[static_cast<std::size_t>(c)].clear();
    state_.subMapKeys = SubMapKeys{};
    state_.world.info = WorldInfo{};
    state_.sky = SkyTable{};
    state_.world.ReleaseLayers();
    for (int n = kPlaySpriteCount - 1; n >= 0; --n)
        state_.sprites[static_cast<std::size_t>(n)].FreeSpriteImages();
}

std::optional<SceneId> PlayScene::LeaveByEscape() {
    SaveNotice& notice = state_.notice;
    // A start waiting for the answer about its saved files holds no game to save.
    if (notice.AboutLoading()) return kSceneQuit;
    // Held on from the save that failed, or while its message waits: no save every frame.
    if (notice.escapeHeld || notice.Open()) return std::nullopt;
    // Only a world that is running is saved: between two visits the layers are gone, and
    // saving them would replace the world file with an empty world. In a sub-map the save
    // keeps what the player carries, as its door does; the sub-map itself is not saved.
    if (!state_.worldStarted || !state_.world.HasLayers()) return kSceneQuit;
    if (!SaveGame(state_, parameters_)) return kSceneQuit;
    notice.escapeHeld = true;
    OpenSaveFailedNotice(notice, state_.failedSave, NoticeChoice::kBackOrQuit);
    return std::nullopt;
}

std::optional<SceneId> PlayScene::LeaveOrFade(SceneId current) {
    const bool escape = input_.EscapeDown();
    if (!escape) state_.notice.escapeHeld = false;
    // Closing the window leaves as Escape does: the save first, and its message when it fails.
    if (escape || input_.CloseRequested()) {
        if (std::optional<SceneId> leave = LeaveByEscape()) return *leave;
    }
    // A window already gone shows nothing more.
    if (input_.QuitRequested()) return kSceneQuit;
    // Without its pictures and tables there is no world to start: back to the title.
    if (!assetsLoaded_) return kSceneTitle;
    if (!state_.worldStarted) StartWorld(state_, parameters_, fader_, input_);
    switch (fader_.State()) {
        case FadeState::kFading:
            return current;
        case FadeState::kDone: {
            const SceneId target = fader_.Target();
            fader_.ResetFade();
            if (target != current) UnloadWorld(state_);
            return target;
        }
        case FadeState::kIdle:
            break;
    }
    return std::nullopt;
}

std::optional<SceneId> PlayScene::WindowsAndDeath(SceneId current, const PlayerInput& in) {
    UpdateInventoryWindow(state_.inventory, input_);
    FinishEndingSlides(state_);
    AnswerWindowActions(state_, in, InOverworld(parameters_));
    if (state_.dead) {
        switch (UpdateDeath(state_, parameters_, fader_)) {
            case DeathStep::kLeaving:
                return current;
            case DeathStep::kRespawned:
                RenewPlayerBoxes(state_);
                break;
            case DeathStep::kStillDead:
                break;
        }
    }
    if (state_.hp.value == 0 && !state_.dead) StartDying(state_);
    state_.effects.ExpireEffects(state_.effectAnimations);
    state_.drops.TickDrops();
    StepClock(state_, CurrentSubMap(parameters_));
    if (state_.inventory.returnToTitle) {
        // The last picture of the world is drawn before the save.
        Draw();
        if (!SaveGame(state_, parameters_)) {
            fader_.StartFade(kSceneTitle, kFadeOut);
        } else {
            // The pause screen stays, with the message of the failed save over it.
            state_.inventory.returnToTitle = 0;
            OpenSaveFailedNotice(state_.notice, state_.failedSave, NoticeChoice::kBackOrTitle);
        }
    }
    if (state_.inventory.windowKind != kWindowNone) return current;
    if (TakeWarpDoor(state_, parameters_, fader_)) return current;
    return std::nullopt;
}

void PlayScene::MovePlayer(const PlayerInput& in) {
    const int speed = UpdateRunning(state_, in.run);
    WalkPlayer(state_, in, speed);
    SettleWalking(state_, in);
    MaybeIdleVariant(state_);
    FinishPlayerAnimation(state_);
}

void PlayScene::StepWorld(const PlayerInput& in) {
    state_.drops.PickUpDrops(state_.body, state_.inventory, state_.save);
    FloorEffects(state_);
    CreatureContactDamage(state_);
    state_.creatures.UpdateCreatures(state_.playerX, state_.playerY);
    BlockCreatures(state_);
    UseWhatIsAtHand(in);
    WaitForBite(state_);
    if (MiningHeld(state_, in)) {
        MineOrHit(state_, in.actionPressed);
    } else {
        StopMining(state_);
    }
    if (in.jumpPressed) Jump(state_);
    SpawnConditions now;
    now.playerX = state_.playerX;
    now.playerY = state_.playerY;
    now.subMap = CurrentSubMap(parameters_);
    now.night = state_.world.clock.dayFlag == 0;
    now.endingEvent = state_.endingEvent != 0;
    now.endingCountdown = &state_.endingCountdown;
    SpawnCreaturesTick(state_.creatures, state_.world, now);
    TargetCreatures(state_);
    const CellIndex cursor = CursorCellIndex(state_.cursorX.value, state_.cursorY.value);
    if (cursor >= 0 && cursor < kWorldCells &&
        state_.world.objects[static_cast<std::size_t>(cursor)] == kPenObject)
        StoreCreaturesInGroups(state_.creatures, state_.inventory.creatureGroups,
                               state_.subMapKeys.ContainerKey(cursor));
    UpdatePenCounts(state_.creatures, state_.inventory.creatureGroups);
}

void PlayScene::UseWhatIsAtHand(const PlayerInput& in) {
    if (in.usePressed) UseObjectAtCursor(state_, parameters_, fader_);
    if (in.useDown) UseHotbarItem(state_, parameters_);
    if (in.actionPressed) LeverOrFishing(state_);
}

bool PlayScene::SendHomeAfterTheEnding() {
    if (CurrentSubMap(parameters_) != kEndingSubMap || state_.endingCountdown >= 0) return false;
    // Until the player data is written the ending map stays: each answer to the message
    // tries again, or leaves for the title without saving.
    if (Respawn(state_, parameters_)) {
        OpenSaveFailedNotice(state_.notice, state_.failedSave, NoticeChoice::kBackOrTitle);
        return false;
    }
    fader_.StartFade(kScenePlayAgain, kFadeOut);
    return true;
}

SceneId PlayScene::AnswerNotice(SceneId current) {
    const NoticeAnswer answer = ReadNoticeAnswer(state_.notice, input_);
    if (state_.notice.AboutLoading()) {
        AnswerLoadNotice(state_, parameters_, fader_, answer);
        return current;
    }
    if (answer == NoticeAnswer::kNone) return current;
    const NoticeChoice choice = state_.notice.choice;
    state_.notice.Close();
    if (answer == NoticeAnswer::kDecide) return current;
    // Leaving without saving, as the player has confirmed.
    if (choice == NoticeChoice::kBackOrQuit) return kSceneQuit;
    StopWorldMusic(state_.inventory);
    fader_.StartFade(kSceneTitle, kFadeOut);
    return current;
}

SceneId PlayScene::Update(SceneId current) {
    if (std::optional<SceneId> leave = LeaveOrFade(current)) return *leave;
    // While the message about the save files is open the world stands still.
    if (state_.notice.Open()) return AnswerNotice(current);
    if (!state_.worldStarted || !state_.world.HasLayers()) return current;
    RenewPlayerBoxes(state_);
    const PlayerInput in = ReadPlayerInput(input_);
    if (std::optional<SceneId> stay = WindowsAndDeath(current, in)) return *stay;
    MovePlayer(in);
    StepWorld(in);
    SendHomeAfterTheEnding();
    return current;
}

void PlayScene::Draw() {
    ClearDrawTarget(nullptr);
    // A start that waits for the answer about its saved files has placed nothing yet.
    if (state_.worldStarted && state_.world.HasLayers() && !state_.notice.AboutLoading()) {
        DrawTiles(state_);
        PlaceCursor(state_);
        BobFloat(state_);
        DrawDrops(state_);
        DrawCreatures(state_);
        state_.effects.DrawEffects(state_.effectAnimations);
        DrawDarkness(state_, CurrentSubMap(parameters_));
        DrawHearts(state_);
        DrawInventoryWindow(state_.inventory);
        DrawCompass(state_);
    }
    DrawSaveNotice(state_.notice);
    fader_.StepFade();
    PresentScreen();
}
