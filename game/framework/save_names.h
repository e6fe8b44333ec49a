// The names of the save's files in one form. A line of the data directory may spell a file in
// many ways ('\' or '/', letters in either case, "." and "..", a drive, a path from the root or
// from the current folder); the save takes each of its lines once into the form the file layer
// resolves, and makes every name it writes, searches or journals from that form, so that no two
// spellings of one file ever meet as two files. Only the save's own names live here: the file
// layer itself is the platform's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Where the last component of the Windows path `path` starts: after its last '\' or '/'. The
// second byte of a double-byte character is never a separator, as the file layer reads it.
std::size_t NameStart(std::string_view path);

// The folder that holds `path` ("." for a bare name, the root for a name in it).
std::string FolderOf(std::string_view path);

// The folders on the way to `path`, each a path of its own, from the first below the root or the
// current folder down to the one that holds the file ("Save/a/x.txt": "Save", "Save/a"); the
// leading ".." of a relative path climb to folders that are there, and are none of them
// ("../Saves/x.txt": "../Saves").
std::vector<std::string> FoldersOnTheWay(std::string_view path);

// The current folder, as the file layer resolves a name that does not start at the root from it;
// whole, however long.
std::string CurrentFolder();

// What the file layer takes the Windows path `path` for, a relative one from the folder
// `current`: from the root, '/' between the components, "." and ".." resolved, a drive dropped
// (the layer has one root), each component as the layer looks it up on the host: its host name
// with ASCII letters in upper case, given back in CP932. Two paths of one key are one file.
std::string FileKey(std::string_view path, std::string_view current);

// Whether the file layer takes the names `a` and `b`, components of a path, for one: their keys
// (see FileKey) are the same.
bool SameName(std::string_view a, std::string_view b);

// Why a name has no form the save can take (see SaveFileForm).
enum class NoFileForm {
    kNone,                // it has one
    kNetworkPath,         // a network path: no file of the file layer's
    kFolder,              // it ends in a separator, "." or "..": it names a folder
    kHalfCharacter,       // it holds the first byte of a double-byte character with no second byte
                          // after it (at its end, or before a byte no character ends in)
    kNotKeptAsWritten,    // a component the file layer does not give back byte for byte: bytes
                          // of another encoding, a pair that is no character, or a character of
                          // two codes written in the one the layer does not give back; a folder
                          // search would never find the names the save makes beside it
    kForbiddenCharacter,  // a ':' other than a drive's at its start: a folder search cuts the
                          // name there
};
NoFileForm WhyNoFileForm(std::string_view line);

// The form the save takes the name `line` into: its components as the file layer resolves them,
// '/' between them, each letter as the line has it; from the root when the line starts there or
// climbs past the root, else from the current folder, with as few leading ".." as name the
// place: a ".." followed by a name the file layer takes for the folder of `current` it climbed
// out of (the same host folder; a folder whose name differs only in letter case is another on a
// disk that tells cases apart) cancels, so that a save folder beside the game's is named from
// the game's, and a journal names it there however the two are moved together. Empty when the
// line has no such form and names no file the save can write (see NoFileForm).
std::string SaveFileForm(std::string_view line, std::string_view current);
