// System information of the platform interface (kernel32): processors, Windows version,
// memory status, OEM code page, and the processor identification and time-stamp counter.
#pragma once

#include "platform/win32/win32_types.h"

struct SYSTEM_INFO {
    DWORD dwPageSize;
    DWORD dwNumberOfProcessors;
};
void GetSystemInfo(SYSTEM_INFO* info);

inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
// Fails (FALSE) unless dwOSVersionInfoSize is the size of the structure.
BOOL GetVersionExA(OSVERSIONINFOA* info);

struct MEMORYSTATUSEX {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    ULONGLONG ullTotalPhys;
    ULONGLONG ullAvailPhys;
    ULONGLONG ullTotalPageFile;
    ULONGLONG ullAvailPageFile;
    ULONGLONG ullTotalVirtual;
    ULONGLONG ullAvailVirtual;
    ULONGLONG ullAvailExtendedVirtual;
};
// Fails (FALSE) unless dwLength is the size of the structure.
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);

// The older query: 32-bit counts, clipped at 4 GB - 1 as on a 32-bit system.
struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    DWORD dwTotalPhys;
    DWORD dwAvailPhys;
    DWORD dwTotalPageFile;
    DWORD dwAvailPageFile;
    DWORD dwTotalVirtual;
    DWORD dwAvailVirtual;
};
void GlobalMemoryStatus(MEMORYSTATUS* status);

UINT GetOEMCP();

// Processor identification: 1 when the instruction exists (on x86-64 always; elsewhere 0).
int CpuIdAvailable();
// The four registers EAX, EBX, ECX, EDX of the identification function; all 0 where the
// instruction does not exist.
void CpuId(int registers[4], int function);
// The processor's time-stamp counter. The stand-in derives it from the host's clock at a
// nominal 3 GHz, so that it advances with the headless virtual clock too.
ULONGLONG ReadTimeStampCounter();
inline constexpr ULONGLONG kStandInProcessorHz = 3000000000ull;

// What the stand-in reports (tests change it; the defaults are Windows 7 SP1, the machine's
// processors and code page 932).
void SetStandInOsVersion(DWORD platformId, DWORD major, DWORD minor, DWORD build,
                         const char* servicePack);
void ResetStandInOsVersion();
void SetStandInOemCodePage(UINT codePage);
// 0 reports the machine's own count again.
void SetStandInProcessorCount(DWORD count);
