// Virtual memory of the platform interface (kernel32): large blocks straight from the system.
#pragma once

#include "platform/win32/win32_types.h"

inline constexpr DWORD MEM_COMMIT = 0x1000;
inline constexpr DWORD MEM_RESERVE = 0x2000;
inline constexpr DWORD MEM_RELEASE = 0x8000;
inline constexpr DWORD PAGE_READWRITE = 0x04;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;

// Reserves and commits a zero-filled read-write block anywhere (address null, both MEM_COMMIT
// and MEM_RESERVE, PAGE_READWRITE: the only use supported); null on failure. Blocks of
// 4 MB and more lie on 2 MB boundaries and are offered to the host's huge pages, so that
// filling one costs a page fault per 2 MB rather than per 4 KB.
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect);
// Releases a whole block from VirtualAlloc (size 0, MEM_RELEASE).
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType);
