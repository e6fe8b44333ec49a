#include "game/play/world_start.h"

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "game/framework/save_file.h"
#include "game/framework/table_reader.h"
#include "game/play/container_logic.h"
#include "game/play/creature_spawning.h"
#include "game/play/item_windows.h"
#include "game/play/play_frame.h"
#include "game/play/player_data.h"
#include "game/play/tile_rules.h"
#include "game/play/world_file.h"
#include "game/play/world_generation.h"
#include "platform/win32/files.h"

namespace {

constexpr int kSeDeath = 20;
constexpr int kSeDoor = 81;
constexpr int kSeEndingTravel = 82;
// The walking and running sounds, stopped when the player stands up again.
constexpr int kFirstStepSound = 23;
constexpr int kLastStepSound = 32;
constexpr int kEndingTravelItem = 599;
constexpr int kBgmSubMap = 3;
// What a new game starts with: the record box plays item 37.
constexpr int kFirstRecord = 37;
// The two items that wait where the player arrives in the ending's sub-map.
constexpr int kEndingItems[] = {105, 390};
constexpr int kMoneyLimit = 99'999'999;
constexpr int kFullHealth = 100;
// Tiles and icons may be placed up to this far left of or above the screen.
constexpr int kSpriteMargin = 500;

constexpr const char* kGeneratingText = "MAP生成中・・・";
constexpr const char* kLoadingText = "情報読込中・・・";
constexpr int kGeneratingTextX = 500;
constexpr int kLoadingTextX = 490;
constexpr int kLoadingTextY = 340;

void StopStepSounds(const SoundSet& sounds) {
    for (int n = kFirstStepSound; n <= kLastStepSound; ++n)
        sounds.StopSe(n);
}

// Puts the player, and the camera, at a point. A door there waits until he has stepped off
// it and back on: he arrived on it (a load of a game saved on the door he took, a respawn)
// and did not walk onto it.
void PutPlayerAt(PlayState& state, int x, int y) {
    state.playerX = x;
    state.playerY = y;
    state.cameraX = x;
    state.cameraY = y;
    state.refusedDoor = WorldPointCell(x, y);
}

// The middle of the bottom edge of a cell: where the player stands below a door.
void PutPlayerBelowCell(PlayState& state, CellIndex cell) {
    PutPlayerAt(state, (cell % kWorldWidth) * kCellPixels + kCellPixels / 2,
                (cell / kWorldWidth + 1) * kCellPixels);
}

// One white line on a cleared screen, shown at once: the long steps of a start happen
// before the next frame.
void ShowStartText(const char* text, int x) {
    SetDrawTint(255, 255, 255);
    ClearDrawTarget(nullptr);
    DrawFormattedText(x, kLoadingTextY, MakeScreenColour(255, 255, 255), "%s", text);
    PresentScreen();
}

void ApplySavedVolumes(PlayState& state) {
    const SaveData& save = state.save;
    for (SoundSet* sounds : {&state.inventory.sounds, &state.creatures.Sounds(), &state.sounds}) {
        sounds->SetSoundSetVolume(save.bgmVolume.value, kVolumeBgm);
        sounds->SetSoundSetVolume(save.seVolume.value, kVolumeSe);
        sounds->SetSoundSetVolume(save.se2Volume.value, kVolumeSe2);
    }
}

// Takes note of a write of save files: once it is committed, a file it keeps aside is no
// longer to keep.
void NoteSaveWrite(PlayState& state, const SaveResult& result) {
    state.failedSave = result;
    state.save.NoteWrite(result);
    if (!result.KeptAside()) return;
    state.playerDataAside.clear();
    state.worldAside.clear();
}

// Writes one file of a save from a text made before.
FileProducer TextProducer(const std::string& text) {
    return [&text](const FileChunkSink& sink) { return sink(text); };
}

// The files of a save replace the old ones together (ReplaceSaveFiles): one that could not
// be written (the 72 MB world file is the one a full disk refuses) would otherwise leave
// files of two saves, such as player data without the stacks built into a world that was not
// saved. Each file is given by what makes its bytes, or not written when empty; the world
// comes first, since making a new one claims the shops and chests the player data holds.
// False when they could not be replaced (the state says how and names the file). Progress
// that could not be read from its file is never written over it. A file still to be kept
// aside is kept with the set.
bool ReplaceGameFiles(PlayState& state, const SavePaths& paths, const FileProducer& world,
                      const FileProducer& player, const FileProducer& progress) {
    if (progress && state.save.Unwritable()) {
        state.failedSave = state.save.Unwritable();
        return false;
    }
    std::vector<ReplacementFile> files;
    if (world) files.push_back({paths.world, world, state.worldAside});
    if (player) files.push_back({paths.playerData, player, state.playerDataAside});
    if (progress) files.push_back({paths.progress, progress, state.save.KeepAsideLabel()});
    const SaveResult result = ReplaceSaveFiles(paths, files);
    NoteSaveWrite(state, result);
    if (!result) return true;
    LogWriteFormat("the save failed at %s; the previous save is kept", result.file.c_str());
    return false;
}

// The new game's world, player data and progress, written together as one save
// (WriteNewGame): a saved game's files are kept aside as they are replaced, whichever way the
// new game was chosen. False, with the message that names the file, when they could not be
// written: then the previous save stays whole, every file where it was.
bool MakeNewGame(PlayState& state, const SavePaths& paths, const WorldMaker& makeWorld) {
    ShowStartText(kGeneratingText, kGeneratingTextX);
    // The pens of an earlier game in this run name cells of its world, not of the new one.
    state.inventory.creatureGroups.InitCreatureGroupTable();
    // What the new game starts with is in its first save: a game that ends before the next
    // one has it still.
    state.inventory.music.itemIds[0] = kFirstRecord;
    state.inventory.music.counts[0] = 1;
    NewGameFiles files;
    files.world = [&state, &makeWorld](const FileChunkSink& sink) {
        return makeWorld(state.inventory, sink);
    };
    files.playerData = [&state](const FileChunkSink& sink) {
        return sink(PlayerDataText(state.inventory));
    };
    files.worldLabel = state.worldAside;
    files.playerDataLabel = state.playerDataAside;
    const SaveResult result =
        WriteNewGame(state.save, paths, files, kNewGameStartX, kNewGameStartY);
    NoteSaveWrite(state, result);
    if (!result) return true;
    LogWriteFormat("the new game could not be saved at %s; the previous save is kept",
                   result.file.c_str());
    OpenSaveFailedNotice(state.notice, result, NoticeChoice::kTitle);
    return false;
}

// Notes a saved file that could not be taken: a damaged one is moved aside at once under a
// name of its own, since going on writes the file anew (one that cannot be moved is moved
// before the next save replaces it); an unreadable one, which may be whole, stays where it is
// until a save replaces it, which keeps it aside first; a missing one names the copy it was
// kept as before, if any. `error` is the system's error of the reader's failed call, which
// says why an unreadable file could not be read.
void NoteProblem(std::vector<SavedFileProblem>& problems, const std::string& path,
                 SavedFileState state, DWORD error, std::string keptAs, const char* loss) {
    static constexpr const char* kStates[] = {"missing", "unreadable", "damaged"};
    LogWriteFormat("%s is %s", path.c_str(), kStates[static_cast<int>(state)]);
    if (state == SavedFileState::kMissing) keptAs = KeptCopyOfMissingFile(path);
    // A read that failed may leave no error behind it (a seek since cleared it).
    if (state == SavedFileState::kUnreadable && error == 0) error = ERROR_READ_FAULT;
    problems.push_back(
        {path, state, std::move(keptAs), loss, state == SavedFileState::kUnreadable ? error : 0});
}

// Moves a damaged file of the save aside; `aside` keeps the label the next save keeps the file
// under first: an unreadable one's, and a damaged one's while it could not be moved.
std::string KeepUnusableFileAside(const std::string& path, SavedFileState state,
                                  std::string& aside) {
    aside.clear();
    if (state == SavedFileState::kMissing) return {};
    if (state == SavedFileState::kUnreadable) {
        aside = kUnreadableLabel;
        return {};
    }
    std::string kept = KeepFileAside(path, kDamagedLabel);
    if (kept.empty()) aside = kDamagedLabel;
    return kept;
}

// How a saved file was found, from what its reader said.
template <typename Read>
SavedFileState FileStateOf(Read read) {
    return read == Read::kDamaged      ? SavedFileState::kDamaged
           : read == Read::kUnreadable ? SavedFileState::kUnreadable
                                       : SavedFileState::kMissing;
}

// Reads the progress of a saved game, once a save cut short is finished; what it lacks takes
// the defaults. False when the save cut short could not be finished: nothing may be played.
bool LoadSavedProgress(PlayState& state, const SavePaths& paths,
                       std::vector<SavedFileProblem>& problems) {
    const SaveFileRead read = state.save.LoadSaveData(paths);
    if (read == SaveFileRead::kRead) return true;
    if (read == SaveFileRead::kNotLooked) return false;
    const SavedFileState fileState = FileStateOf(read);
    NoteProblem(problems, paths.progress, fileState, state.save.ReadError(),
                state.save.KeepDamagedFileAside(), kProgressLoss);
    return true;
}

// Reads the player data of a saved game; without it the inventory and containers stay empty.
void LoadSavedPlayerData(PlayState& state, const SavePaths& paths,
                         std::vector<SavedFileProblem>& problems) {
    const std::string& path = paths.playerData;
    const PlayerDataLoad load = LoadPlayerData(state.inventory, path);
    const DWORD error = GetLastError();
    state.playerDataAside.clear();
    if (load == PlayerDataLoad::kLoaded) return;
    const SavedFileState fileState = FileStateOf(load);
    NoteProblem(problems, path, fileState, error,
                KeepUnusableFileAside(path, fileState, state.playerDataAside), kInventoryLoss);
}

// Reads the saved overworld; false when there is none to play.
bool LoadSavedOverworld(PlayState& state, const SavePaths& paths,
                        std::vector<SavedFileProblem>& problems) {
    const std::string& path = paths.world;
    const WorldFileStatus status = LoadWorldFile(state.world, path);
    const DWORD error = GetLastError();
    state.worldAside.clear();
    if (status == WorldFileStatus::kLoaded) return true;
    const SavedFileState fileState = FileStateOf(status);
    NoteProblem(problems, path, fileState, error,
                KeepUnusableFileAside(path, fileState, state.worldAside), "");
    return false;
}

struct Point {
    int x;
    int y;
};

// The saved spawn point, or the new game's start for one where the player's feet would
// leave the world: only a damaged save file holds such a point (a short one leaves zeros,
// the world's corner), and no step leads out of it.
Point SavedSpawnPoint(const SaveProgress& progress) {
    if (FeetInsideWorld(progress.spawnX, progress.spawnY))
        return {progress.spawnX, progress.spawnY};
    LogWriteFormat("the saved spawn point (%d, %d) is outside the world: the start is taken",
                   progress.spawnX, progress.spawnY);
    return {kNewGameStartX, kNewGameStartY};
}

// The saved position and spawn point; a position outside the world gives way to the spawn
// point, as above.
void PutPlayerAtSavedPosition(PlayState& state, const SaveProgress& progress) {
    const Point spawn = SavedSpawnPoint(progress);
    state.spawnX = spawn.x;
    state.spawnY = spawn.y;
    if (FeetInsideWorld(progress.savedX, progress.savedY)) {
        PutPlayerAt(state, progress.savedX, progress.savedY);
        return;
    }
    LogWriteFormat("the saved position (%d, %d) is outside the world: the spawn point is taken",
                   progress.savedX, progress.savedY);
    PutPlayerAt(state, spawn.x, spawn.y);
}

// Builds the sub-map's template into the cleared world with fresh loot in its chests.
// False when the template cannot be read.
bool EnterSubMap(PlayState& state, int subMap) {
    const int line = subMap == kEndingSubMap ? kLastSubMapLine : kFirstSubMapLine + subMap - 1;
    const CellIndex arrival = LoadSubMap(state.world, line, kSubMapSize, kSubMapSize,
                                         state.inventory.stands, state.subMapKeys);
    if (arrival < 0) {
        LogWriteFormat("sub-map %d could not be read: the player stays in the overworld", subMap);
        return false;
    }
    SubMapKeys& keys = state.subMapKeys;
    for (int k = 0; k < kSubMapStorageKeys; ++k)
        if (keys.storageKeys[k] != 0)
            keys.storageSlots[k] = FillLootChestB(state.inventory, keys.storageKeys[k]);
    const SoundList& bgm = state.inventory.sounds.bgm;
    if (kBgmSubMap < bgm.Count()) bgm[kBgmSubMap].PlaySoundEntry();
    state.arrivalCell = arrival;
    PutPlayerBelowCell(state, arrival);
    if (subMap == kEndingSubMap)
        for (int item : kEndingItems)
            state.drops.SpawnDrop(item, state.playerX, state.playerY, 1);
    return true;
}

// No world in memory: nothing draws it, and nothing saves it.
void DropWorld(PlayState& state) {
    state.world.ReleaseLayers();
    state.world.info = {};
}

// Leaves a start that has no world to show: the fade out runs without layers, which nothing
// draws and nothing saves, then the title follows.
void LeaveToTitle(PlayState& state, FontFader& fader) {
    DropWorld(state);
    fader.StartFade(kSceneTitle, kFadeOut);
}

// The player's state at the start of every visit.
void ResetPlayer(PlayState& state) {
    const SaveProgress& progress = state.save.progress;
    WorldClock& clock = state.world.clock;
    // A save holds 0 to 600 (a night's sleep saves at 600). Anything else comes from a damaged
    // file: a huge time would overflow the clock, a negative one hold the day back for years.
    clock.timeOfDay = std::clamp(progress.timeOfDay, 0, kHalfDayLength);
    state.hp = {kFullHealth, kFullHealth, 0, kBoundClamp};
    state.blink = {0, 10, 0, kBoundWrap};
    InventoryData& inventory = state.inventory;
    inventory.helpFlag = 1;
    inventory.money = {0, kMoneyLimit, 0, kBoundClamp};
    inventory.money.SetBoundedValue(progress.money);
    state.dead = 0;
    state.hurt = 0;
    state.kind = 0;
    inventory.returnToTitle = 0;
    inventory.windowKind = kWindowNone;
    clock.dayFlag = progress.dayFlag == 1;
    clock.morningEventDone = progress.morningEvent == 1;
    for (int sprite : {kSpriteTerrain, kSpriteObjects, kSpriteItemIcons}) {
        state.sprites[sprite].x = {0, 0, -kSpriteMargin, kBoundClamp};
        state.sprites[sprite].y = {0, 0, -kSpriteMargin, kBoundClamp};
    }
}

// A run of one array that belongs to one container's slot.
struct SlotRange {
    OwnedIntArray* array;
    int from;
    int count;
};

// Every array part of a container's slot, its key last; nothing for a slot outside its
// table.
std::vector<SlotRange> ContainerSlotRanges(InventoryData& inventory, const ContainerSlot& c) {
    const int s = c.slot;
    std::vector<SlotRange> ranges;
    switch (c.table) {
        case ContainerTable::kFurnaces: {
            FurnaceTable& t = inventory.furnaces;
            ranges = {{&t.slotIds, s * kFurnaceStacks, kFurnaceStacks},
                      {&t.slotCounts, s * kFurnaceStacks, kFurnaceStacks},
                      {&t.progress, s * kFurnaceProgress, kFurnaceProgress},
                      {&t.keys, s, 1}};
            break;
        }
        case ContainerTable::kStorage: {
            StorageTable& t = inventory.storage;
            ranges = {{&t.itemIds, s * kStorageStacks, kStorageStacks},
                      {&t.counts, s * kStorageStacks, kStorageStacks},
                      {&t.keys, s, 1}};
            break;
        }
        case ContainerTable::kDisplayStands: {
            DisplayStandTable& t = inventory.stands;
            ranges = {{&t.itemIds, s, 1}, {&t.counts, s, 1}, {&t.keys, s, 1}};
            break;
        }
        case ContainerTable::kShops: {
            ShopTable& t = inventory.shops;
            ranges = {{&t.goodsIds, s * kShopGoods, kShopGoods},
                      {&t.goodsCounts, s * kShopGoods, kShopGoods},
                      {&t.keys, s, 1}};
            break;
        }
        case ContainerTable::kCreatureGroups: {
            CreatureGroupTable& t = inventory.creatureGroups;
            ranges = {{&t.counts, s * kCreatureGroupKinds, kCreatureGroupKinds}, {&t.keys, s, 1}};
            break;
        }
    }
    const bool inside = std::all_of(ranges.begin(), ranges.end(), [](const SlotRange& r) {
        return r.from >= 0 && r.from + r.count <= r.array->Size();
    });
    if (!inside) ranges.clear();
    return ranges;
}

// Calls `visit` with the array parts of every container of the current sub-map: the
// template's chests and stand and those the player built there, each while its slot still
// holds the sub-map's key (breaking a container frees its slot for another).
template <typename Visit>
void ForEachSubMapSlot(PlayState& state, const Visit& visit) {
    const SubMapKeys& keys = state.subMapKeys;
    const auto visitIfOwn = [&](const ContainerSlot& own) {
        if (own.key == 0) return;
        const std::vector<SlotRange> ranges = ContainerSlotRanges(state.inventory, own);
        const SlotRange* key = ranges.empty() ? nullptr : &ranges.back();
        if (key && (*key->array)[key->from] == own.key) visit(ranges);
    };
    for (int k = 0; k < kSubMapStorageKeys; ++k)
        visitIfOwn({ContainerTable::kStorage, keys.storageSlots[k], keys.storageKeys[k]});
    visitIfOwn({ContainerTable::kDisplayStands, keys.displayStandSlot, keys.displayStandKey});
    for (const ContainerSlot& built : keys.built)
        visitIfOwn(built);
}

// The player data's text without the sub-map's own containers: a sub-map is never saved, and
// the file keeps the keys of the overworld's cells only. They are emptied for the text and
// put back after it.
std::string VisitPlayerDataText(PlayState& state) {
    std::vector<SlotRange> ranges;
    ForEachSubMapSlot(state, [&ranges](const std::vector<SlotRange>& own) {
        ranges.insert(ranges.end(), own.begin(), own.end());
    });
    std::vector<int> aside;
    for (const SlotRange& r : ranges) {
        int* values = r.array->Data() + r.from;
        aside.insert(aside.end(), values, values + r.count);
        std::fill_n(values, r.count, 0);
    }
    std::string text = PlayerDataText(state.inventory);
    // Put back last first: a slot named twice (a template's chest broken and built again on
    // its cell) was set aside the second time as the zeros of the first.
    auto next = aside.end();
    for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) {
        next -= r->count;
        std::copy_n(next, r->count, r->array->Data() + r->from);
    }
    return text;
}

// What the player carries out of a sub-map, written by every way out of it (a door, Escape,
// the title, a death, the ending): the player data without the sub-map's containers and the
// progress with the player's money, sales and statistics, together. The overworld's part of
// the progress (the position saved as the player left it, the spawn point, its time of day
// unless a night was slept away here) is what the overworld's last save wrote, read back
// when the sub-map was entered: a load starts in the overworld at the door. True when the
// files could not be written (state.failedSave says how).
bool SaveSubMapVisit(PlayState& state) {
    SaveProgress& progress = state.save.progress;
    BoundedValue& sold = state.inventory.sellBox.specialItemsSold;
    progress.specialItemsSold += sold.value;
    sold.SetBoundedValue(0);
    progress.money = state.inventory.money.value;
    const std::string playerText = VisitPlayerDataText(state);
    const std::string progressText = state.save.SaveFileText();
    return !ReplaceGameFiles(state, ReadSavePaths(), {}, TextProducer(playerText),
                             TextProducer(progressText));
}

bool ReplaceOverworldFiles(PlayState& state) {
    const std::string playerText = PlayerDataText(state.inventory);
    const std::string progressText = state.save.SaveFileText();
    const auto world = [&state](const FileChunkSink& sink) {
        return WriteWorldText(sink, state.world);
    };
    return ReplaceGameFiles(state, ReadSavePaths(), world, TextProducer(playerText),
                            TextProducer(progressText));
}

// Moves the files of `taken` that a save's result kept (`own`) out of it: what that save kept.
std::vector<KeptFile> TakenOf(std::vector<KeptFile>& taken, const std::vector<KeptFile>& own) {
    const auto others =
        std::stable_partition(taken.begin(), taken.end(), [&own](const KeptFile& file) {
            return std::ranges::none_of(
                own, [&file](const KeptFile& kept) { return kept.keptAs == file.keptAs; });
        });
    std::vector<KeptFile> ofOwn(others, taken.end());
    taken.erase(others, taken.end());
    return ofOwn;
}

// Opens the message of a load whose files stand behind a file in the place of their folder
// (FileInPlaceOfFolder): each is told as what it is, not as missing. Whether there was one.
bool FilesInPlaceOfFolders(PlayState& state, const SavePaths& paths) {
    std::vector<std::string> blocked;
    for (const std::string& path : {paths.progress, paths.world, paths.playerData})
        if (FileInPlaceOfFolder(path)) blocked.push_back(path);
    if (blocked.empty()) return false;
    OpenSavedFilesUnreadNotice(state.notice, blocked, ERROR_DIRECTORY);
    return true;
}

enum class Start {
    kStarted,
    kWaiting,  // saved files could not be read or written: the message waits for the answer
};

// A start that cannot go on waits for the answer to its message with no world in memory:
// nothing can be played, drawn or saved over the files it could not take.
Start NoWorldToPlay(PlayState& state) {
    DropWorld(state);
    return Start::kWaiting;
}

// The rest of a start once the saved files are read, or their loss accepted: the player is
// placed and set up for the visit.
void FinishVisit(PlayState& state, SceneParameters& params, int returnMode) {
    const int subMap = CurrentSubMap(params);
    if (subMap == 0 || returnMode != kReturnEnter) {
        PlayWorldMusic(state.inventory);
        const SaveProgress& progress = state.save.progress;
        if (subMap == 0) {
            PutPlayerAtSavedPosition(state, progress);
        } else {
            // The spawn point in memory stays as it was before the trip.
            if (returnMode == kReturnThroughDoor) {
                PutPlayerBelowCell(state, state.world.info[static_cast<std::size_t>(subMap - 1)]);
            } else {
                const Point spawn = SavedSpawnPoint(progress);
                PutPlayerAt(state, spawn.x, spawn.y);
            }
            params = SceneParameters{};
        }
        RespawnCreatureGroups(state.creatures, state.inventory.creatureGroups);
        SpawnStartCreatures(state.creatures, state.world);
    }
    ResetPlayer(state);
}

Start StartVisit(PlayState& state, SceneParameters& params, FontFader& fader, InputManager& input,
                 const WorldMaker& makeWorld) {
    state.worldStarted = 1;
    state.notice.Close();
    fader.StartFade(kScenePlay, kFadeIn);
    GetLocalDateTime(&state.world.clock.sample);
    state.inventory.ResetInventoryData();
    // Dropped items lie on the map they fell on and are never saved: a visit starts with
    // none, whether it enters a sub-map, comes back from one or begins a new game.
    state.drops.ClearDrops();
    // A sub-map left for the title kept its containers: all but its pens went with the reset
    // (the creature groups stay), and those go now, since a sub-map's key must never reach
    // the player data. Then the keys are the overworld's again, and a template without a
    // stand or chests leaves no slots behind, which leaving would free: the overworld's
    // containers by then.
    ReleaseSubMapTables(state);
    state.subMapKeys = SubMapKeys{};
    const bool newGame = params.ints[kParamLoadSaved] == 0;
    // One reading of the data directory names every file of the start, and the journal's
    // place; without it nothing is read or written.
    const SavePaths paths = ReadSavePaths();
    if (const SaveResult refusal = paths.Refusal()) {
        if (newGame) {
            state.failedSave = refusal;
            OpenSaveFailedNotice(state.notice, refusal, NoticeChoice::kTitle);
        } else {
            OpenDirectoryNotice(state.notice, refusal);
        }
        return NoWorldToPlay(state);
    }
    // A LOAD GAME whose files' folder is a file finds none of them, and none is missing.
    if (!newGame && FilesInPlaceOfFolders(state, paths)) return NoWorldToPlay(state);
    // A save cut short and finished by the reads of this start (or of an earlier screen that
    // did not tell it) may have kept files aside: told with what the start comes to.
    if (newGame && !MakeNewGame(state, paths, makeWorld)) {
        TellKeptByFinish(state.notice, TakeKeptByFinishes());
        return NoWorldToPlay(state);
    }

    ShowStartText(kLoadingText, kLoadingTextX);
    // A new game's progress and player data are what memory holds already, as they were saved.
    std::vector<SavedFileProblem> problems;
    // A save cut short is finished first (by the progress's read); one that cannot be leaves
    // files of two saves, which are never played.
    if (!newGame && !LoadSavedProgress(state, paths, problems)) {
        OpenUnfinishedSaveNotice(state.notice, state.save.LastFinish());
        TellKeptByFinish(state.notice, TakeKeptByFinishes());
        return NoWorldToPlay(state);
    }
    // What sets kept and no screen told: a finish's, and the new game's own (told after them,
    // as the new game's).
    std::vector<KeptFile> finished = TakeKeptByFinishes();
    const std::vector<KeptFile> kept =
        newGame ? TakenOf(finished, state.failedSave.kept) : std::vector<KeptFile>{};
    ApplySavedVolumes(state);
    input.ApplyKeyConfiguration(state.save.keyConfiguration);
    if (!newGame) LoadSavedPlayerData(state, paths, problems);
    // The world file or the sub-map's template brings the new layers (a template is built into
    // zeroed ones): the old ones go first, so that a start never holds two worlds at once.
    state.world.ReleaseLayers();
    state.world.info = {};
    state.creatures.ClearAllCreatures();

    const int subMap = CurrentSubMap(params);
    int returnMode = params.ints[kParamReturnMode];
    // A sub-map that cannot be built is not entered: the player comes back out below its
    // door (the ending's, which has none, at the spawn point).
    if (subMap > 0 && returnMode == kReturnEnter && !EnterSubMap(state, subMap))
        returnMode = subMap == kEndingSubMap ? kReturnAfterDeath : kReturnThroughDoor;
    bool worldLost = false;
    if (subMap == 0 || returnMode != kReturnEnter)
        worldLost = !LoadSavedOverworld(state, paths, problems);
    if (!problems.empty()) {
        // Nothing is played, and nothing saved, before the player has chosen: going on would
        // write the emptied inventory and containers over what may be mended yet.
        OpenLoadNotice(state.notice, problems, worldLost, returnMode);
        TellKeptByFinish(state.notice, finished);
        TellGameKept(state.notice, kept);
        return Start::kWaiting;
    }
    FinishVisit(state, params, returnMode);
    TellKeptByFinish(state.notice, finished);
    TellGameKept(state.notice, kept);
    return Start::kStarted;
}

// The player stands up with full health and quiet feet.
void StandUp(PlayState& state) {
    state.hp.SetBoundedValue(kFullHealth);
    StopStepSounds(state.sounds);
}

// The change of map that a door or the ending starts: the next visit of the play scene
// reads the parameters.
void FadeToNextMap(FontFader& fader) {
    fader.StartFade(kScenePlayAgain, kFadeOut);
}

}  // namespace

int CurrentSubMap(const SceneParameters& params) {
    const int subMap = params.ints[kParamSubMap];
    return subMap >= 0 && subMap <= kEndingSubMap ? subMap : 0;
}

bool SaveGame(PlayState& state, const SceneParameters& params) {
    // Without a world (a start that found none, or between two visits) memory holds no game:
    // saving it would replace the files of the last one with an empty inventory.
    if (InOverworld(params) && !state.world.HasLayers()) {
        state.failedSave = {ReplaceStep::kNotWritten, {}};
        return true;
    }
    // Escape saves with a window open: the stacks in the player's hand and grids are theirs.
    StowWindowItems(state.inventory);
    if (!InOverworld(params)) return SaveSubMapVisit(state);
    SaveProgress& progress = state.save.progress;
    progress.morningEvent = state.world.clock.morningEventDone;
    progress.dayFlag = state.world.clock.dayFlag;
    BoundedValue& sold = state.inventory.sellBox.specialItemsSold;
    progress.specialItemsSold += sold.value;
    sold.SetBoundedValue(0);
    progress.spawnX = state.spawnX;
    progress.spawnY = state.spawnY;
    progress.timeOfDay = state.world.clock.timeOfDay;
    progress.money = state.inventory.money.value;
    progress.savedX = state.playerX;
    progress.savedY = state.playerY;
    return !ReplaceOverworldFiles(state);
}

void UnloadWorld(PlayState& state) {
    StopWorldMusic(state.inventory);
    state.worldStarted = 0;
    state.world.ReleaseLayers();
}

bool MakeNewWorld(InventoryData& inventory, const FileChunkSink& sink) {
    return GenerateWorldText(kWorldWidth, kWorldHeight, inventory,
                             CursorCellIndex(kNewGameStartX, kNewGameStartY), sink);
}

void StartWorld(PlayState& state, SceneParameters& params, FontFader& fader, InputManager& input,
                const WorldMaker& makeWorld) {
    try {
        StartVisit(state, params, fader, input, makeWorld);
    } catch (const std::bad_alloc&) {
        // The world's layers (or a new world's) are the only large blocks a start takes: the
        // game goes back to the title, with the saved files as they are.
        LogWrite("the world does not fit in memory");
        DropWorld(state);
        OpenNoMemoryNotice(state.notice);
    }
}

void AnswerLoadNotice(PlayState& state, SceneParameters& params, FontFader& fader,
                      NoticeAnswer answer) {
    SaveNotice& notice = state.notice;
    if (answer == NoticeAnswer::kNone || !notice.AboutLoading()) return;
    const NoticeChoice choice = notice.choice;
    const int returnMode = notice.returnMode;
    notice.Close();
    if (answer == NoticeAnswer::kCancel || choice == NoticeChoice::kTitle) {
        LeaveToTitle(state, fader);
    } else if (choice == NoticeChoice::kNewGameOrTitle) {
        // The next frame starts the visit again, as a new game, whose save keeps the lost
        // game's files: they move only when it is committed.
        params = SceneParameters{};
        state.worldStarted = 0;
    } else {
        FinishVisit(state, params, returnMode);
    }
}

void ReleaseSubMapTables(PlayState& state) {
    // Every container of the sub-map, the template's and the player's: one left claimed would
    // keep its slot through every later visit.
    ForEachSubMapSlot(state, [](const std::vector<SlotRange>& own) {
        for (const SlotRange& r : own)
            std::fill_n(r.array->Data() + r.from, r.count, 0);
    });
    // The layers show the sub-map until the next visit starts: its cells keep their keys,
    // which find nothing now.
    const int keyBase = state.subMapKeys.keyBase;
    state.subMapKeys = SubMapKeys{};
    state.subMapKeys.keyBase = keyBase;
}

bool Respawn(PlayState& state, SceneParameters& params) {
    // Written first: a write that fails leaves the player where he is, with his drops.
    if (SaveSubMapVisit(state)) return true;
    state.endingCountdown = 0;
    state.endingEvent = 0;
    state.kind = 0;
    StopWorldMusic(state.inventory);
    StandUp(state);
    state.drops.ClearDrops();
    params.ints[kParamReturnMode] = kReturnAfterDeath;
    return false;
}

void StartDying(PlayState& state) {
    InventoryData& inventory = state.inventory;
    // Dropped together: a full pool makes room from older drops, never from this death's.
    int* ids = inventory.inventoryIds.Data();
    int* counts = inventory.inventoryCounts.Data();
    state.drops.SpawnDropsTogether({ids, kInventorySlotCount}, {counts, kInventorySlotCount},
                                   state.playerX, state.playerY);
    std::fill_n(ids, kInventorySlotCount, 0);
    std::fill_n(counts, kInventorySlotCount, 0);
    state.kind = kKindDying;
    state.sounds.PlaySe(kSeDeath);
    inventory.windowKind = kWindowDeath;
    inventory.windowKey = 0;
    state.dead = 1;
    state.hurt = 0;
}

DeathStep UpdateDeath(PlayState& state, SceneParameters& params, FontFader& fader) {
    if (state.kind == kKindDying && kKindDying < static_cast<int>(state.playerAnimations.size()) &&
        state.playerAnimations[kKindDying].TakeFinished())
        state.kind = kKindDead;
    if (state.inventory.windowKind == kWindowDeath) return DeathStep::kStillDead;

    state.kind = 0;
    state.creatures.ClearAllCreatures();
    PutPlayerAt(state, state.spawnX, state.spawnY);
    // The player stays, dead, with the choice open again when the save that goes with it
    // fails: the title is left without saving only when the player says so.
    const auto stayDead = [&state] {
        state.inventory.windowKind = kWindowDeath;
        state.kind = kKindDead;
        OpenSaveFailedNotice(state.notice, state.failedSave, NoticeChoice::kBackOrTitle);
        return DeathStep::kStillDead;
    };
    if (state.inventory.respawnChoice == 0) {
        StopWorldMusic(state.inventory);
        const bool failed = InOverworld(params) ? SaveGame(state, params) : SaveSubMapVisit(state);
        if (failed) return stayDead();
        fader.StartFade(kSceneTitle, kFadeOut);
        return DeathStep::kLeaving;
    }
    if (InOverworld(params)) {
        state.dead = 0;
        StandUp(state);
        return DeathStep::kRespawned;
    }
    // A sub-map is left for the overworld, which reads the player data back from its file.
    // The ending's way out saves the player data itself.
    const bool failed =
        CurrentSubMap(params) == kEndingSubMap ? Respawn(state, params) : SaveSubMapVisit(state);
    if (failed) return stayDead();
    state.dead = 0;
    StandUp(state);
    FadeToNextMap(fader);
    params.ints[kParamReturnMode] = kReturnAfterDeath;
    ReleaseSubMapTables(state);
    return DeathStep::kLeaving;
}

bool TakeWarpDoor(PlayState& state, SceneParameters& params, FontFader& fader) {
    const CellIndex cell = WorldPointCell(state.playerX, state.playerY);
    // A door whose save failed waits until the player steps off it: trying every frame would
    // write the whole world every frame.
    if (cell == state.refusedDoor) return false;
    state.refusedDoor = -1;
    const auto refuse = [&state, cell] {
        state.refusedDoor = cell;
        OpenSaveFailedNotice(state.notice, state.failedSave, NoticeChoice::kBack);
        return false;
    };
    const int door = DoorKindAt(state.world, state.playerX, state.playerY);
    if (door == kDoorWarp && InOverworld(params)) {
        const auto doors = std::span(state.world.info).first(kWarpDoorCount);
        const auto match = std::find(doors.begin(), doors.end(), cell);
        if (match == doors.end()) return false;
        // The overworld is saved before it is left: the sub-map replaces it in memory.
        if (SaveGame(state, params)) return refuse();
        state.drops.ClearDrops();
        state.sounds.PlaySe(kSeDoor);
        params.ints[kParamSubMap] = static_cast<int>(match - doors.begin()) + 1;
        FadeToNextMap(fader);
        params.ints[kParamLoadSaved] = 1;
        return true;
    }
    if (door == kDoorReturn && !InOverworld(params)) {
        // What the player carries out of the sub-map lives only in the player data and the
        // progress.
        if (SaveSubMapVisit(state)) return refuse();
        state.drops.ClearDrops();
        state.sounds.PlaySe(kSeDoor);
        FadeToNextMap(fader);
        params.ints[kParamReturnMode] = kReturnThroughDoor;
        ReleaseSubMapTables(state);
        return true;
    }
    return false;
}

bool TravelToEndingMap(PlayState& state, SceneParameters& params, FontFader& fader) {
    if (!InOverworld(params)) return false;
    InventoryData& inventory = state.inventory;
    const int slot = inventory.hotbarSelection.value;
    if (slot < 0 || slot >= kInventorySlotCount ||
        inventory.inventoryIds[slot] != kEndingTravelItem)
        return false;
    state.sounds.PlaySe(kSeEndingTravel);
    const int count = inventory.inventoryCounts[slot];
    inventory.inventoryCounts[slot] = count - 1;
    if (count - 1 <= 0) inventory.inventoryIds[slot] = 0;
    // The item comes back when the overworld cannot be saved: the player stays.
    if (SaveGame(state, params)) {
        inventory.inventoryIds[slot] = kEndingTravelItem;
        inventory.inventoryCounts[slot] = count;
        OpenSaveFailedNotice(state.notice, state.failedSave, NoticeChoice::kBack);
        return false;
    }
    params.ints[kParamSubMap] = kEndingSubMap;
    state.drops.ClearDrops();
    FadeToNextMap(fader);
    params.ints[kParamLoadSaved] = 1;
    return true;
}
