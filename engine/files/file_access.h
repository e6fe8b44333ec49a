// The replaceable table of file operations through which every file of the engine and the
// game is read, and the records shared by both sets of operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/clocks.h"

// An open file: a handle of the installed set of file operations; 0 means failure.
using DataFileHandle = int;
// A search of the find operations; -1 means failure. Wide enough to hold a pointer.
using FindHandle = std::intptr_t;

struct FindFileInfo {
    char name[260];
    int isDirectory;
    std::uint32_t sizeLow;
    std::uint32_t sizeHigh;
    DateRecord created;
    DateRecord lastWritten;
};

struct FileAccessFunctions {
    DataFileHandle (*Open)(const char* path, int cacheFlag, int reserved, int asyncFlag);
    int (*Close)(DataFileHandle file);
    int (*Tell)(DataFileHandle file);
    int (*Seek)(DataFileHandle file, int offset, int origin);
    std::size_t (*Read)(void* buffer, std::size_t itemSize, std::size_t itemCount,
                        DataFileHandle file);
    int (*Eof)(DataFileHandle file);
    int (*Idle)(DataFileHandle file);
    int (*SetDir)(const char* path);
    int (*GetDir)(char* buffer);
    FindHandle (*FindFirst)(const char* pattern, FindFileInfo* info);
    int (*FindNext)(FindHandle find, FindFileInfo* info);
    int (*FindClose)(FindHandle find);
};

// The installed set. Holds the archive-aware set until something else is installed.
extern FileAccessFunctions gFileAccessFunctions;

// Copies a table into the installed set; null installs the default set of the mode.
int InstallFileFunctions(const FileAccessFunctions* table);
// 1 when every slot but idle holds the default set of the current mode.
int IsDefaultFileFunctions();
// 0 selects the plain set as default, anything else the archive-aware set.
int EnableArchiveFiles(int flag);
// The mode stored by EnableArchiveFiles: 1 archive-aware, 0 plain.
int ArchiveFilesEnabled();

// The two complete sets.
const FileAccessFunctions& PlainFileFunctions();
const FileAccessFunctions& ArchiveAwareFileFunctions();
