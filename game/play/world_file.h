// The overworld's file and the sub-map templates.
//
// The world file holds three number lines: the terrain layer and the object layer, 9,000,000
// values of three digits each, then the 11 warp-door and start cells of ten digits. It is
// replaced whole and atomically, and a damaged file is refused without touching the world
// in memory or the file on disk. A sub-map is built afresh on every visit from its template
// (a terrain and an object line of width x height values) copied into the top-left corner of
// the world layers. The chests a template asks for are recorded in the storage-key list; their
// loot is for the caller to fill. The sub-map's containers have keys of their own (see
// SubMapKeys).
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "game/framework/save_file.h"
#include "game/framework/save_set.h"
#include "game/play/container_tables.h"
#include "game/play/world_map.h"

// Data directory lines (the world file's, kWorldFileLine, is the save set's).
// Sub-map n (1..10) has its template on line 17 + n; sub-map 11 on line 29.
inline constexpr int kFirstSubMapLine = 18;
inline constexpr int kStartStructureLine = 28;
inline constexpr int kLastSubMapLine = 29;
inline constexpr int kSubMapSize = 100;
inline constexpr int kSubMapStorageKeys = 20;

// kUnreadable: a file that is there but could not be opened, or read to its end.
enum class WorldFileStatus { kLoaded, kMissing, kUnreadable, kDamaged };

// Writes the world file at `path` (a Windows path); false on failure, with the previous file
// left as it was. Ids are written with three digits (higher digits dropped, negatives as 0).
bool WriteWorldFile(const std::string& path, const WorldMap& world);
// Reads the world file at `path` into the world's layers and warp-door record. A missing
// file or one that is damaged in any way (short, a stray character, a value too large, the
// wrong number of values) leaves the world as it was: the file is checked whole before it
// is read into the world. (Only a file that another program rewrites in place while it is
// being read could fail between the two; the layers may then hold ids of both files.)
WorldFileStatus ReadWorldFile(const std::string& path, WorldMap& world);
// The three lines over layers of any size (the world's are 9,000,000 cells): warp-door
// cells are checked against the layers' size. The reader takes exactly as many values as
// the spans hold and may leave them partly filled when it fails (false).
struct WorldLayersView {
    std::span<std::int32_t> terrain;
    std::span<std::int32_t> objects;
    WorldInfo* info = nullptr;
};
bool WriteWorldLayers(const std::string& path, std::span<const std::int32_t> terrain,
                      std::span<const std::int32_t> objects, const WorldInfo& info);
bool ReadWorldLayers(const std::string& path, WorldLayersView world);
// The world file's bytes of these layers, handed to `sink` piece by piece; false when the
// sink refused one.
bool WriteWorldLines(const FileChunkSink& sink, std::span<const std::int32_t> terrain,
                     std::span<const std::int32_t> objects, const WorldInfo& info);
// The world file's bytes, handed to `sink` piece by piece; false when the sink refused one.
bool WriteWorldText(const FileChunkSink& sink, const WorldMap& world);
// The same at the world file's path that `paths` names, as a save of its own.
bool SaveWorldFile(const WorldMap& world, const SavePaths& paths);
// Reads the world file at `path`; no path counts as a missing file.
WorldFileStatus LoadWorldFile(WorldMap& world, const std::string& path);

// A width x height pattern of terrain and object ids in row order.
struct SubMapTemplate {
    int width = 0;
    int height = 0;
    std::vector<int> terrain;
    std::vector<int> objects;
};

// Reads the template that data directory line `line` names. False when it does not open or
// does not hold exactly width x height ids below 1000 on each of its two lines.
bool ReadSubMapTemplate(int line, int width, int height, SubMapTemplate& pattern);

// Scatters decoration over the free land cells of a pattern, in row order and in place.
void DecorateSubMap(SubMapTemplate& pattern);

// A sub-map's containers are keyed past the world's cells: the container on cell c of a
// sub-map has the key kSubMapKeyBase + c. The player data of the overworld stays in the
// tables while a sub-map is played, and its containers are keyed by their cells: those of
// the overworld's top-left corner have the numbers of the sub-map's cells. No file holds a
// sub-map's key (a sub-map is never saved), so the keys of the saves stay cells.
inline constexpr int kSubMapKeyBase = kWorldCells;

// What the play scene keeps of the sub-map it is in.
struct SubMapKeys {
    // The key of the container on `cell` of the map the layers hold (see kSubMapKeyBase); 0,
    // which names no container, for a cell outside the world. Every lookup of a container
    // by its cell goes through here.
    int ContainerKey(CellIndex cell) const {
        return cell >= 0 && cell < kWorldCells ? keyBase + cell : 0;
    }

    // kSubMapKeyBase while the layers hold a sub-map (from its building to the start of the
    // next visit), 0 in the overworld.
    int keyBase = 0;
    // The keys of the template's chests, at most 20, 0 in the free entries.
    std::array<int, kSubMapStorageKeys> storageKeys{};
    // The key of its display stand.
    int displayStandKey = 0;
    // The table slots that those chests and that stand took, -1 for none. Leaving frees these
    // slots and a save leaves them out.
    std::array<int, kSubMapStorageKeys> storageSlots = NoSubMapSlots();
    int displayStandSlot = -1;
    // The containers the player built in the sub-map. They belong to it as the template's
    // do: leaving frees them and a save leaves them out.
    std::vector<ContainerSlot> built;

    static constexpr std::array<int, kSubMapStorageKeys> NoSubMapSlots() {
        std::array<int, kSubMapStorageKeys> slots{};
        slots.fill(-1);
        return slots;
    }
};

// Builds the sub-map of data directory line `line` into the world's zeroed layers and
// returns the arrival cell: the last return door in row order (0 when there is none; always
// row 50, column 50 for line 29), or -1 when the template cannot be read (nothing copied,
// the keys left as they were). From then on the keys are the sub-map's: the chests' keys are
// recorded (their slots are the caller's, with their loot); the stand's key and slot too.
CellIndex LoadSubMap(WorldMap& world, int line, int width, int height, DisplayStandTable& stands,
                     SubMapKeys& keys);
