// The player's save: the player data, world and progress files that the data directory
// names. They are replaced together through one journal beside the world file, so that a
// load finds the files of one save, whatever stopped the writer. Every writer of a save file
// goes through ReplaceSaveFiles, and every reader first calls FinishInterruptedSave.
#pragma once

#include <array>
#include <span>
#include <string>

#include "game/framework/save_file.h"

// The data directory lines of the three files.
inline constexpr int kProgressFileLine = 5;
inline constexpr int kWorldFileLine = 6;
inline constexpr int kPlayerDataFileLine = 8;

// The save's files as one reading of the data directory names them. Every operation on the
// save (the start-up, a load, a new game, a save, the options) reads them once and takes each
// path, and the journal's place, from that reading: one operation never sees two answers.
// A reading that does not name each of the three files is no reading of the save: nothing is
// read, written, finished or moved aside on the strength of it (see Refusal). Nor is one that
// names a file the save may not take: the three must be three files, none of them a name the
// save takes beside another (its journal, what a file is written as before it is put in place,
// or a name a file is kept under, "<file>.<label>-" and digits), and none the data directory
// itself or a file another of its lines names (the game's data), nor one whose names taken
// beside it are such a file. Nor may one of these names lie inside a folder in the place of
// another: the save would make the folder, or write a file where a folder must be. Names are
// compared as the file layer takes them: from the root, '\' and '/' alike, without the case of
// ASCII letters. Each line is taken once into the save's form of its name (SaveFileForm), and
// every name the save makes, searches or journals comes from that form; a line without one (a
// name ending in a separator, say) is refused too.
struct SavePaths {
    // Each in the save's form once the directory was read and the line is not refused.
    std::string playerData;
    std::string world;
    std::string progress;
    // 0 when the directory was read; otherwise why it could not be (the system's error).
    DWORD directoryError = 0;
    // The first of the save's lines that gives it no file (0 when each names one of its own),
    // why, and the line whose file it meets (-1: none).
    int refusedLine = 0;
    DirectoryLineFault lineFault{};
    int otherLine = -1;
    // What the directory has on those two lines (see DataDirectory::Path: empty for one that
    // names no file), so that a message can quote the lines to fix as they are written.
    std::string refusedText{};
    std::string otherText{};

    bool DirectoryRead() const { return directoryError == 0; }
    // The directory was read and names each of the save's files.
    bool Usable() const { return DirectoryRead() && refusedLine == 0; }
    // Why nothing of the save may be done (kDirectoryNotRead or kNoFileNamed, naming the
    // directory); not Failed() when Usable().
    SaveResult Refusal() const;
    // Player data, world, progress.
    std::array<std::string, 3> All() const { return {playerData, world, progress}; }
    // The journal that names the files while they are replaced together, beside the world
    // file; empty when the paths are not Usable().
    std::string Journal() const;
};

// What the save's line `line` of the data directory names, for a message: "the world file".
const char* SaveLineContents(int line);

// Reads the data directory once for an operation on the save.
SavePaths ReadSavePaths();

// Completes a save cut short after it was committed, or drops what one cut short before
// wrote beside the files; not whole, naming the files, when that could not be done (the
// journal and the files are then left as they are, and no save may be played or written).
// Paths that are not Usable() finish nothing: not whole, naming the directory.
FinishOutcome FinishInterruptedSave(const SavePaths& paths);

// Replaces the files of the save given (any of the three, each a path of `paths`) together:
// see ReplaceFilesTogether. Nothing is done when the paths are not Usable() (their Refusal()).
SaveResult ReplaceSaveFiles(const SavePaths& paths, std::span<const ReplacementFile> files);

// The copy a missing file of the save was last kept as (damaged, unreadable, then a lost
// game's), so that the player learns where it went; empty when there is none, or the folder
// could not be searched (the file is then told missing, which it is; nothing is moved or
// replaced on the strength of that search: see NoSavedGame).
std::string KeptCopyOfMissingFile(const std::string& path);

// Whether the save holds nothing yet: no world or player data file is there (or may be),
// and no copy of any of the three files was kept aside (or may be: a folder search that failed
// counts as one). Only then is a missing progress file
// a first run's, which its defaults may fill without a word (beside a saved game they would
// start its progress anew), and a progress file that is there may be no game's but the
// defaults or the settings: a new game replaces it unkept unless it holds a played game
// (SaveData::HoldsPlayedGame).
bool NoSavedGame(const SavePaths& paths);
