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

// The labels a file of the save is kept aside under ("<file>.<label>-<n>"): a damaged one,
// one that could not be read, and a lost game's, which a new game replaces.
inline constexpr const char* kDamagedLabel = "damaged";
inline constexpr const char* kUnreadableLabel = "unreadable";
inline constexpr const char* kLostGameLabel = "old";

// The three files' paths: player data, world, progress (empty where the directory names
// none).
std::array<std::string, 3> SaveSetPaths();

// Completes a save cut short after it was committed, or drops what one cut short before
// wrote beside the files; not whole, naming the files, when that could not be done (the
// journal and the files are then left as they are, and no save may be played or written).
FinishOutcome FinishInterruptedSave();

// Replaces the files of the save given (any of the three) together: see
// ReplaceFilesTogether.
SaveResult ReplaceSaveFiles(std::span<const ReplacementFile> files);

// The copy a missing file of the save was last kept as (damaged, unreadable, then a lost
// game's), so that the player learns where it went; empty when there is none.
std::string KeptCopyOfMissingFile(const std::string& path);
