// The plain operating-system set of file operations: files read directly or through a
// worker thread of their own (asynchronous reads and a read-ahead cache), the directory and
// find operations, the full-path builder and the scratch file.
#pragma once

#include <cstddef>

#include "engine/files/file_access.h"
#include "platform/win32/win32.h"

inline constexpr int kOsFileCacheSize = 131072;

enum OsFileCommand : int {
    OsFileCommandOpen = 0,
    OsFileCommandClose = 1,
    OsFileCommandRead = 2,
    OsFileCommandSeek = 3,
    OsFileCommandExit = 4,
};

// Shared by the caller and the worker: the caller writes it only while the done event is
// set, the worker only between its reset of the done event and setting it again.
struct OsFileThreadBlock {
    DWORD threadId;
    HANDLE thread;
    HANDLE file;
    HANDLE commandEvent;
    HANDLE doneEvent;
    int command;
    int ended;
    int openFailed;
    DWORD openError;  // GetLastError of the worker's failed open
    char path[260];
    void* readDestination;
    int readPosition;
    int readSize;
    int seekPosition;
    unsigned char* cache;
    int cacheStart;
    int cacheFilled;
};

struct OsFileRecord {
    HANDLE file;
    int threaded;
    int cacheFlag;
    int asyncFlag;
    int eof;
    int position;
    std::uint32_t size;
    OsFileThreadBlock worker;
};

// The plain set. Handles are slots of a table of records, never addresses.
DataFileHandle OsFileOpen(const char* path, int cacheFlag, int reserved, int asyncFlag);
int OsFileClose(DataFileHandle file);
int OsFileTell(DataFileHandle file);
int OsFileSeek(DataFileHandle file, int offset, int origin);
std::size_t OsFileRead(void* buffer, std::size_t itemSize, std::size_t itemCount,
                       DataFileHandle file);
int OsFileEof(DataFileHandle file);
int OsFileIdleCheck(DataFileHandle file);
// Blocks until the file's worker has finished its command (at once for a direct file).
void OsFileWaitIdle(DataFileHandle file);
// Reads bytes at the file's position and waits for them, as OsFileRead and OsFileWaitIdle
// would; the bytes really read (0 at or past the end). A threaded file without a read-ahead
// cache is read on the calling thread once its worker is idle (the worker block is then the
// caller's), which spares two thread switches per read. The position advances as
// OsFileRead's does.
int OsFileReadAndWait(void* buffer, int bytes, DataFileHandle file);
// A read-only view of a range of an open file's bytes.
struct OsFileView {
    const std::uint8_t* bytes = nullptr;  // the first byte of the range
    void* base = nullptr;                 // what the view was mapped at
};
// Maps `length` bytes (not 0) from `offset`, independent of the file's position and worker;
// false, with nothing mapped, when the range passes the file's end as it is now or no view
// can be made (the caller then reads).
bool OsFileMapView(DataFileHandle file, long long offset, std::size_t length, OsFileView* view);
void OsFileUnmapView(OsFileView* view);
int OsSetCurrentDir(const char* path);
int OsGetCurrentDir(char* buffer);
FindHandle OsFindFirst(const char* pattern, FindFileInfo* info);
int OsFindNext(FindHandle find, FindFileInfo* info);
int OsFindClose(FindHandle find);

// The record behind a plain handle, or null.
OsFileRecord* OsFileRecordOf(DataFileHandle file);

void FillFindInfoFromOs(FindFileInfo* info, const WIN32_FIND_DATAA& data);
void MakeDateRecordFromFileTime(const FILETIME& fileTime, DateRecord* out);

// Builds an absolute path with "\" between components, keeping the case of its input.
// A null base means the current directory (through the installed get-directory slot); a
// null path copies the base. Returns 0, or -1 (and an empty result) when the result does
// not fit in outSize bytes.
int MakeFullPath(const char* path, char* out, std::size_t outSize, const char* base);

// A new, empty scratch file open for writing, or null; its full name goes to nameOut
// (MAX_PATH bytes) when given.
HANDLE CreateScratchFile(char* nameOut);
