// Files, directories and searches of the platform interface. POSIX underneath, with a path
// layer that gives the engine Windows paths: the drive root stands for "/", "\" and "/"
// both separate components, every component is looked up exactly first and then without
// regard to the case of ASCII letters, and names are CP932 bytes (UTF-8 on the host).
#pragma once

#include <string>

#include "platform/win32/sync.h"
#include "platform/win32/time.h"
#include "platform/win32/win32_types.h"

inline constexpr DWORD MAX_PATH = 260;

inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;

inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000u;
inline constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000u;

inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(-1);
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_WRITE_PROTECT = 19;
inline constexpr DWORD ERROR_READ_FAULT = 30;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
// A file or folder cannot be made.
inline constexpr DWORD ERROR_CANNOT_MAKE = 82;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
inline constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
// A file stands where a folder was asked for (a folder on the way to a file).
inline constexpr DWORD ERROR_DIRECTORY = 267;
// A folder stands where a file was asked for (opened as a file, deleted as one, or replaced).
inline constexpr DWORD ERROR_DIRECTORY_NOT_SUPPORTED = 336;
inline constexpr DWORD ERROR_IO_DEVICE = 1117;
// A name the system cannot resolve: a link on the way to it leads back to itself.
inline constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};

// Overlapped reads are never used; only null is passed.
struct OVERLAPPED;

// Of the flags, two have an effect. FILE_FLAG_WRITE_THROUGH: each WriteFile sends its bytes
// on to the disk before it returns, without waiting for the disk; FlushFileBuffers still
// waits for them (and is what makes them durable), with little left to wait for.
// FILE_FLAG_BACKUP_SEMANTICS opens a folder too (GENERIC_READ, OPEN_EXISTING), for
// FlushFileBuffers only; without it a folder is refused with ERROR_DIRECTORY_NOT_SUPPORTED.
// CREATE_NEW never follows a link planted at the name: it exists (ERROR_FILE_EXISTS).
// A missing file fails with ERROR_FILE_NOT_FOUND, a missing folder on its way with
// ERROR_PATH_NOT_FOUND; a file that exists but cannot be opened with its own error.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, void* attributes, DWORD creation,
                   DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead,
              OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, DWORD* bytesWritten,
               OVERLAPPED* overlapped);
// Returns the low 32 bits of the new position (INVALID_SET_FILE_POINTER and an error on
// failure); a position before the start fails with ERROR_NEGATIVE_SEEK.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
// Fails with the error of the system call (a folder: ERROR_DIRECTORY_NOT_SUPPORTED).
BOOL DeleteFileA(LPCSTR path);

BOOL SetCurrentDirectoryA(LPCSTR path);
// The current directory as "C:\..." in CP932; returns its length, or the size needed
// (terminator included) when the buffer is too small.
DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);

// The temporary folder as a Windows path ending in "\".
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);
// With unique 0 the file is created (atomically, with mkstemp) and its name returned.
UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName);

// Attributes: read-only is a file without its owner's write permission. A link is followed to
// what it leads to; one that leads nowhere (or to itself) is an entry all the same, a plain file
// of its own, as the real call, which does not follow links, reports the link.
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
DWORD GetFileAttributesA(LPCSTR path);
// Only FILE_ATTRIBUTE_READONLY has an effect.
BOOL SetFileAttributesA(LPCSTR path, DWORD attributes);
BOOL CreateDirectoryA(LPCSTR path, void* securityAttributes);
// Writes the file's data through to the disk; on a folder's handle, its entries (what makes a
// file's creation, renaming or deletion in it durable).
BOOL FlushFileBuffers(HANDLE file);
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;
// Renames in one step; with MOVEFILE_REPLACE_EXISTING an existing target is replaced
// atomically, without it a target that exists (a link too) refuses the move
// (ERROR_ALREADY_EXISTS) in the rename's own step, so that no file another program makes at
// that name is replaced (on a file system that cannot, the name is looked at first). With
// MOVEFILE_WRITE_THROUGH the folder's change reaches the disk before the call returns. The
// space of a large replaced file may be freed only after it returns.
// When the folder cannot be sent to the disk, FALSE comes back with the error set although
// the rename itself has happened: the new name is in place, but may not survive a crash.
BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags);

// File mappings: read-only views of a file's bytes in memory.
inline constexpr DWORD PAGE_READONLY = 0x02;
inline constexpr DWORD FILE_MAP_READ = 0x4;
// View offsets are multiples of this.
inline constexpr DWORD kAllocationGranularity = 0x10000;
// A read-only mapping object over the whole file (PAGE_READONLY, no attributes, no name,
// maximum size 0 = the file's size); null for an empty file. The mapping stays usable after
// the file handle is closed; CloseHandle releases it.
HANDLE CreateFileMappingA(HANDLE file, void* attributes, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCSTR name);
// A read-only view (FILE_MAP_READ) of `bytes` bytes (not 0) from an offset that is a
// multiple of kAllocationGranularity, its pages read in at once; null when the range passes
// the file's end as it is now (a file cut short since the mapping was made is refused rather
// than read past) or the view cannot be made.
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
// Releases a view from MapViewOfFile (its base address).
BOOL UnmapViewOfFile(LPCVOID address);

// Stand-in extras with no counterpart in the real interface: the bridge between the
// engine's Windows paths and host paths, for tools and tests. Host names are UTF-8 and
// Windows names CP932; a host byte that no CP932 character stands for is carried through
// the Windows form as a pair of the user-defined area (lead 0xF0 or 0xF1), so every host
// path has a Windows form that leads back to it.
bool WindowsPathToHost(const char* windowsPath, std::string* hostPath);
bool HostPathToWindows(const char* hostPath, std::string* windowsPath);
// One host name (UTF-8) as a CP932 name; false when some character has no CP932 form
// (the name then holds the carried form).
bool HostNameToWindows(const char* hostName, std::string* windowsName);
// A Windows name or path (CP932) in the host's characters, for showing it to a person.
std::string WindowsNameToHost(const char* windowsName);

// Test control: a hidden no-replace rename fails as on a file system without one, and
// MoveFileExA without MOVEFILE_REPLACE_EXISTING looks at the target's name before renaming.
void HideNoReplaceRename(bool hidden);

// A batch of path look-ups on the calling thread, for a caller that tries many names for one
// request (an archive beside every folder of a path): the folder-change queue is read once,
// at the batch's first look-up, instead of at every one, and the folder listings remembered
// then answer the rest; the current directory is asked for once as well. Changes this thread
// makes through these calls during the batch are still seen; changes made elsewhere during it
// (the current directory changed around these calls included) may be seen only after it.
// Batches nest; the outermost one ends the batch.
class PathLookupBatch {
public:
    PathLookupBatch();
    ~PathLookupBatch();
    PathLookupBatch(const PathLookupBatch&) = delete;
    PathLookupBatch& operator=(const PathLookupBatch&) = delete;
};
