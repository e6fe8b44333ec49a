// How a visit of the play scene starts and ends, how the game is saved, how the player dies
// and comes back, and how warp doors move the player between the overworld and the
// sub-maps.
//
// Scenes talk only through the SceneParameters: int 0 says whether the next visit loads the
// saved overworld (1) or makes a new world (0), int 1 names the map the player is in (0 the
// overworld, 1-10 the sub-map behind warp door n, 11 the sub-map of the ending) and int 2
// says how the next visit is reached (0 entering the sub-map, 1 back through a return door,
// 2 back after dying or after the ending). A change of map fades out toward the play scene
// itself; the next visit reads the parameters.
//
// The overworld is written to the world file on every save made in it; a sub-map is never
// saved. A save keeps the files it could not replace as they were.
#pragma once

#include <functional>

#include "game/framework/save_set.h"
#include "game/framework/scene.h"
#include "game/play/play_state.h"

inline constexpr int kParamLoadSaved = 0;
inline constexpr int kParamSubMap = 1;
inline constexpr int kParamReturnMode = 2;

inline constexpr int kReturnEnter = 0;
inline constexpr int kReturnThroughDoor = 1;
inline constexpr int kReturnAfterDeath = 2;

// Where a new game puts the player and the spawn point: the corner of cell (1500, 1500).
inline constexpr int kNewGameStartX = 48'000;
inline constexpr int kNewGameStartY = 48'000;

// What going on without a saved file loses, as the load's message says it: the player
// data's stacks, or the whole progress file, settings and all.
inline constexpr const char* kInventoryLoss =
    "Going on, the inventory and every chest, furnace and shop are empty.";
inline constexpr const char* kProgressLoss =
    "Going on, the position, money, statistics, volumes and buttons start anew.";

// Player animation kinds of dying.
inline constexpr int kKindDying = 24;
inline constexpr int kKindDead = 25;

// The map the parameters name: 0 the overworld, 1-11 a sub-map. A number outside 0-11
// counts as the overworld, which is what the game would load for it.
int CurrentSubMap(const SceneParameters& params);
inline bool InOverworld(const SceneParameters& params) {
    return CurrentSubMap(params) == 0;
}

// Makes a new overworld, claiming its shops and chests in the inventory, and hands its world
// file's bytes to the sink; false when the sink refused a piece.
using WorldMaker = std::function<bool(InventoryData&, const FileChunkSink&)>;
// The game's world maker: the 3000 x 3000 world generation.
bool MakeNewWorld(InventoryData& inventory, const FileChunkSink& sink);

// The start of a visit, on the scene's first frame: a fade in, then by the parameters a new
// game (a new world, new player data and progress), the saved overworld, the overworld on
// the way back from a sub-map (below its door, or at the saved spawn point after a death),
// or a sub-map built from its template; then the player is set up for the visit. The long
// steps show a line of text first.
//
// What cannot be read is never the end of the game, and never replaces a save. A load first
// finishes a save that was cut short (FinishInterruptedSave); when it cannot, the message
// names the files and the only way is back to the title. A whole save whose end the disk could
// not be made to keep is read and played: nothing is moved aside or saved before the disk keeps
// that end, which each move and each save tries first. A saved file (world, player data,
// progress) that is missing, unreadable or damaged opens the message that says so
// (SaveNotice): an unreadable or damaged one is moved at once beside itself as
// "<file>.unreadable-<n>" or "<file>.damaged-<n>", a name no later copy takes (one that cannot
// be moved is moved before the next save would replace it), a missing one names the copy it
// was kept as earlier, and the visit waits for the player's answer with nothing played or
// saved (see AnswerLoadNotice). A sub-map whose template cannot be read is not entered (the
// player comes back out below its door); a saved position outside the world (where the
// player's feet would leave it: only a damaged save file holds one) gives way to the spawn
// point, and a spawn point outside it to the new game's start. A new game's three files are
// written together; when they cannot be, or a world does not fit in memory, the message
// says so and the visit goes back to the title with the previous save as it was. A new game
// over a saved game's files (its world or player data there, a copy of one of its files kept
// aside, or a progress file that holds a played game: only a first run's defaults or the
// settings, alone, are no game's) keeps each file that is there beside it as "<file>.old-<n>"
// (or under the label it must be kept under already), and once the visit has started a message
// says where each is kept.
void StartWorld(PlayState& state, SceneParameters& params, FontFader& fader, InputManager& input,
                const WorldMaker& makeWorld = MakeNewWorld);

// The answer to the message of a start that could not read its saved files (or could not
// start at all: then back to the title whatever the answer): back to the title with every
// file as it is; on without what could not be read (an empty inventory and
// containers, or the default progress); or, when the world is lost, a new game on the next
// frame, whose save keeps the lost game's player data and progress beside their files as
// "<file>.old-<n>" as it replaces them (a new game that cannot be saved moves none of them).
void AnswerLoadNotice(PlayState& state, SceneParameters& params, FontFader& fader,
                      NoticeAnswer answer);

// Saves the game: in the overworld the player data, the world file, then the progress
// (morning-event and day flags, the special items sold, which the sell box hands over, the
// spawn point, the time of day, the money and the player position) in the save file. In a
// sub-map what the player carries, as its return door writes it: the player data and the
// progress, together, with the money and the special items sold but the overworld's
// position, spawn point and time as they were saved (the world in memory is the sub-map, and
// its position would put the player at sub-map coordinates in the overworld). True when a
// file could not be written, and state.failedSave says how and names it; the files on disk
// stay one whole save, the old one or (once committed) the new one, which the next load
// completes (the files of a save replace the old ones together). In the overworld without
// layers (no world loaded) nothing is written and the result is true.
bool SaveGame(PlayState& state, const SceneParameters& params);

// The end of a visit, when a fade completes toward another scene or map: the world music
// stops, the world is marked not started and the layers are released.
void UnloadWorld(PlayState& state);

// Frees every container of the current sub-map: the chests and the display stand of its
// template, so that the next visit builds them afresh, and every furnace, chest, stand, shop
// or pen the player built there. The overworld's containers stay as they are. The sub-map's
// cells keep its keys (which find nothing now) until the next visit starts.
void ReleaseSubMapTables(PlayState& state);

// The way out of the ending's sub-map: what the player carries is saved as SaveGame saves it
// in a sub-map, the ending stops, the player stands up with full health and the drops are
// cleared; the next visit comes back to the spawn point (return mode 2). The caller fades
// out toward the play scene. True, with nothing changed, when a file could not be written.
bool Respawn(PlayState& state, SceneParameters& params);

// The player's health has reached 0 while alive: every inventory slot is dropped where the
// player stands and emptied (a full drop pool makes room from its oldest drops, never from
// this death's stacks), the dying animation starts (SE 20) and the death window opens.
void StartDying(PlayState& state);

enum class DeathStep {
    kStillDead,  // the dying animation or the death window goes on
    kRespawned,  // alive again at the spawn point in the overworld: the frame goes on
                 // (the caller renews the player's boxes from the new position)
    kLeaving,    // a fade out has started: the frame returns
};
// One frame of a death in progress (the dead flag set): the dying animation turns into the
// dead one when it finishes; once the death window has closed, the player is put at the
// spawn point and leaves to the title or respawns as the window's choice says. A save for
// the title, or for the way out of a sub-map, that fails opens the death window again, with
// the message of the failed save.
DeathStep UpdateDeath(PlayState& state, SceneParameters& params, FontFader& fader);

// The warp door under the player: a warp door of the overworld listed in the world's door
// record saves the game and leaves for its sub-map; a return door of a sub-map saves what
// the player carries (the player data and progress, as SaveGame there) and leaves for the
// overworld. True when a change of map has started (the
// frame returns); any other cell, a warp door that is not listed or a door of the other
// kind of map does nothing. A door whose save fails does not move the player: leaving would
// lose what only memory holds (the overworld's changes, or what was found in the sub-map);
// the message of the failed save says so, and the door is tried again once the player has
// stepped off it and back on. So is a door the player was put on by the start of a visit or
// a respawn: a game saved as he took a door loads with him standing on it.
bool TakeWarpDoor(PlayState& state, SceneParameters& params, FontFader& fader);

// Item 599 used in the overworld: one of the selected slot is used up, the game saved and
// the ending's sub-map entered. True when the trip has started (a fade out); false outside
// the overworld, without item 599 in the selected slot, or when the save failed (the item
// is given back, the player stays and the message of the failed save opens).
bool TravelToEndingMap(PlayState& state, SceneParameters& params, FontFader& fader);
