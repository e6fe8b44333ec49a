// What the game keeps between runs apart from the world and the inventory: the three
// volumes, fifteen progress values, the key configuration and the discovered-item flags,
// in the settings and progress save file that data directory line 5 names (four table
// lines). The title, options and play scenes each own one; each reads the file when it is
// built and on entry, and rewrites it whole when something changes.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "game/framework/bounded_value.h"
#include "game/framework/input_manager.h"
#include "game/framework/save_file.h"
#include "game/framework/save_set.h"

inline constexpr int kDiscoveredItemCount = 999;
inline constexpr int kProgressValueCount = 15;
// A new game knows this many recipes.
inline constexpr int kNewGameRecipeLevel = 49;

struct SaveProgress {
    int savedX = 0;
    int savedY = 0;
    int spawnX = 0;
    int spawnY = 0;
    int timeOfDay = 0;
    int morningEvent = 0;
    int dayCount = 0;
    int dayFlag = 0;
    int kills = 0;
    int specialItemsSold = 0;
    int money = 0;
    int itemsPickedUp = 0;
    int distanceWalked = 0;
    int recipeLevel = 0;
    int endingSeen = 0;

    bool operator==(const SaveProgress&) const = default;
};

// What the options change: the three volumes and the key configuration.
struct SaveSettings {
    std::array<int, 3> volumes{};
    std::vector<int> keys;
};

enum class SaveFileRead {
    kRead,
    kMissing,     // no file: the defaults
    kUnreadable,  // a file that is there but could not be opened or read whole: the defaults,
                  // which are never written over it but by a writer that keeps it aside
    kDamaged,     // a line missing, cut short, too long or out of range: the lines that read
                  // whole are taken, the others get their defaults
    kNotLooked,   // the file could not be looked at: the data directory could not be read,
                  // or a save cut short could not be finished (so the file may yet change).
                  // The defaults, which are never written (see Unwritable)
};

// The files of a new game besides its progress, each made by its producer; a label names
// what the file read last must be kept under first ("" for none: see ReplacementFile).
struct NewGameFiles {
    FileProducer world;
    FileProducer playerData;
    std::string worldLabel;
    std::string playerDataLabel;
};

// Whether WriteSettings refused to make a progress file missing beside a saved game anew,
// which would start that game's progress anew (`result` names the file).
bool StartsProgressAnew(const SaveResult& result);

class SaveData {
public:
    // Reads the save file (see LoadSaveData); only a file found missing once a save cut short
    // is finished, on a first run (NoSavedGame), is created with the defaults: one missing
    // beside a saved game stays missing for the load to tell, and one that is there but could
    // not be read, or could not be looked at, is left as it is, and read again when it is next
    // needed.
    SaveData();

    // Reads the file again, once a save cut short is finished (FinishInterruptedSave), at
    // the path that `paths` names (read anew when not given). What a missing, unreadable or
    // damaged file does not give takes its default: the volumes 40, 60, 10 (zero volumes
    // would silence the game) and the progress a new game starts with.
    SaveFileRead LoadSaveData();
    SaveFileRead LoadSaveData(const SavePaths& paths);
    // Rewrites the whole file, as a save of its own (ReplaceSaveFiles); true on failure. A
    // damaged or unreadable file read before is kept aside by the save that replaces it, once
    // that save is committed; a save that fails moves nothing. Nothing is written either while the
    // file could not be looked at (Unwritable): the defaults would replace what a finished save put
    // there.
    SaveResult WriteSaveData();
    SaveResult WriteSaveData(const SavePaths& paths);
    // The volumes and the key configuration that memory holds.
    SaveSettings Settings() const;
    // Whether memory holds a played game's progress (just after LoadSaveData, whether the file
    // does): progress other than a new game starts with, or an item discovered. A first run's
    // defaults and the options' settings (volumes and keys) are no game's; nor is what a file
    // missing, unreadable or not looked at leaves in memory.
    bool HoldsPlayedGame() const;
    // Writes each setting that the player changed from `entered` to `chosen` (the options'
    // values when they were entered, and as they are left) over the file as it is now: read
    // again first, with the directory the write takes its path from, so that a save cut
    // short since finished gives what it holds, and nothing the player did not change is
    // written with another value. A file that is there but could not be read may be whole:
    // nothing is written over it or moved aside (kNotRead, naming it and why), and the
    // settings are saved once it reads again. Without a file read, every setting chosen is
    // written. A file missing beside a saved game (see NoSavedGame) is made anew only with
    // `startAnew`, the player having agreed that the game's progress starts anew: otherwise
    // nothing is written (StartsProgressAnew). As WriteSaveData otherwise.
    SaveResult WriteSettings(const SaveSettings& entered, const SaveSettings& chosen,
                             bool startAnew = false);
    // Why what memory holds may not be written: the last read could not look at the file
    // (the directory could not be read, or a save cut short could not be finished). Not
    // Failed() when it may be.
    const SaveResult& Unwritable() const { return unwritable_; }
    // What the last read's finish of a save cut short found (whole when there was none, or
    // it was finished).
    const FinishOutcome& LastFinish() const { return lastFinish_; }
    // Moves a damaged file that was read last beside itself under a name of its own
    // ("<file>.damaged-<n>"), so that no write replaces it; the copy's path, or empty when the
    // file read last was not damaged or could not be moved (then the write that replaces it
    // keeps it aside, as it does an unreadable one).
    std::string KeepDamagedFileAside();
    // The label the file read last must be kept aside under before it is replaced; empty
    // when it may be replaced.
    std::string KeepAsideLabel() const;
    // Takes note of a write of the file in a set: once the set is committed, which keeps the
    // files to keep aside, the file on disk is no longer the one read.
    void NoteWrite(const SaveResult& result);
    // The system's error that made the file read last unreadable (kUnreadable); 0 otherwise.
    DWORD ReadError() const { return readError_; }
    // The defaults (see LoadSaveData), then a write.
    SaveResult ResetSaveData(const SavePaths& paths);
    // A new game starting at (x, y): the progress a new game starts with, volumes and keys
    // kept; the new game writes it with its other files.
    void StartNewProgress(int x, int y);

    // The path the file was read from last (empty when none was named).
    const std::string& FilePath() const { return path_; }
    // The file's four lines.
    std::string SaveFileText() const;
    // The same, made in `text`, which keeps the room it has.
    void MakeSaveFileText(std::string& text) const;

    InputManager input;
    BoundedValue bgmVolume;
    BoundedValue seVolume;
    BoundedValue se2Volume;
    SaveProgress progress;
    // Device count x buttons per device entries; 0 = not reassigned.
    std::vector<int> keyConfiguration;
    std::vector<int> discoveredItems;

private:
    SaveFileRead ReadFrom(class TableReader& reader);
    void SetDefaults();
    std::array<BoundedValue*, 3> VolumeValues();
    // The volumes as they play, from fileVolumes_.
    void SetVolumesFromFile();

    // The volumes as the file read last gave them (the defaults' without one), out of range
    // or not, or as the player last set them: memory holds them clamped, and a volume still
    // at that value is written back as it is here.
    std::array<int, 3> fileVolumes_{};
    // How the file read last was found, while it is still where it was: kDamaged or
    // kUnreadable keep it from being replaced before it is kept aside.
    SaveFileRead onDisk_ = SaveFileRead::kRead;
    std::string path_;
    DWORD readError_ = 0;
    SaveResult unwritable_;
    FinishOutcome lastFinish_;
};

// Writes a new game: reads the progress file (a save cut short is finished first), then
// writes the world, the player data and the progress a new game starts with at (x, y)
// (volumes and keys kept) together as one save (ReplaceSaveFiles), the world first, since
// making a new one claims the shops and chests the player data holds. A saved game's files
// are kept aside as the lost game's (kLostGameLabel) as they are replaced, each under its own
// label first when it has one: only a first run's defaults or the settings, with nothing else
// of a game beside them or kept of one (NoSavedGame, SaveData::HoldsPlayedGame), are replaced
// without a copy. Nothing is written while the progress file is there but could not be read
// (kNotRead, naming it and why: the volumes and keys would be lost) or could not be looked at
// (SaveData::Unwritable); nor when a producer is missing (kNotWritten). The save takes note of
// the result (SaveData::NoteWrite); on failure the previous save stays whole.
SaveResult WriteNewGame(SaveData& save, const SavePaths& paths, const NewGameFiles& files, int x,
                        int y);
