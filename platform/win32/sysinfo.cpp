/*
 * Answers system queries from two sources: the host (page size, physical memory, processor count,
 * the cpuid instruction) and the file-local gSystem record, which holds the reported version, OEM
 * code page and a processor-count override. The SetStandIn and Reset calls write gSystem, and
 * GetVersionExA, GetOEMCP and GetSystemInfo read it on every call, so a change shows at the next
 * query. GlobalMemoryStatus is built on GlobalMemoryStatusEx and clips its 64-bit figures to 32
 * bits. ReadTimeStampCounter scales the host clock rather than reading the processor.
 */
#include "platform/win32/sysinfo.h"

#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/host/host.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
// Defined only on x86 and x86-64 builds; CpuIdAvailable and CpuId test it, so elsewhere they
// report 0 and all-zero registers.
#define BRASK_HAVE_CPUID 1
#endif

namespace {

// The values reported to the program; a processorCount of 0 means the machine's own count is used.
struct StandInSystem {
    OSVERSIONINFOA version;
    UINT oemCodePage;
    DWORD processorCount;
};

OSVERSIONINFOA DefaultVersion() {
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    v.dwPlatformId = VER_PLATFORM_WIN32_NT;
    v.dwMajorVersion = 6;
    v.dwMinorVersion = 1;
    v.dwBuildNumber = 7601;
    std::strcpy(v.szCSDVersion, "Service Pack 1");
    return v;
}

// Set during static initialisation; processorCount starts at 0, so GetSystemInfo asks the machine
// until SetStandInProcessorCount is called.
StandInSystem gSystem{DefaultVersion(), 932, 0};

ULONGLONG PagesToBytes(long pages) {
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 when a figure is unknown; that reads as 0 bytes rather than a wrapped huge
    // count.
    if (pages < 0 || pageSize < 0) return 0;
    return static_cast<ULONGLONG>(pages) * static_cast<ULONGLONG>(pageSize);
}

DWORD ClipToDword(ULONGLONG value) {
    // Saturates rather than truncates: 8 GiB (0x200000000) gives 0xFFFFFFFF, not 0.
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(value);
}

}  // namespace

void GetSystemInfo(SYSTEM_INFO* info) {
    if (!info) return;
    const long pageSize = sysconf(_SC_PAGESIZE);
    // A failed sysconf falls back to 4096 so callers never divide by a page size of 0.
    info->dwPageSize = pageSize > 0 ? static_cast<DWORD>(pageSize) : 4096;
    DWORD count = gSystem.processorCount;
    // hardware_concurrency may itself return 0 when unknown, hence the floor of 1 below.
    if (count == 0) count = std::thread::hardware_concurrency();
    info->dwNumberOfProcessors = count > 0 ? count : 1;
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return FALSE;
    *info = gSystem.version;
    return TRUE;
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
    if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) return FALSE;
    const ULONGLONG total = PagesToBytes(sysconf(_SC_PHYS_PAGES));
    const ULONGLONG avail = PagesToBytes(sysconf(_SC_AVPHYS_PAGES));
    status->ullTotalPhys = total;
    status->ullAvailPhys = avail;
    // Percent in use, truncated: 8 GiB total and 2 GiB available gives 100 - 200/8 = 75. A zero
    // total, when sysconf failed, reports 0 instead of dividing by zero.
    status->dwMemoryLoad = total ? static_cast<DWORD>(100 - avail * 100 / total) : 0;
    // The page-file fields repeat the physical-memory figures.
    status->ullTotalPageFile = total;
    status->ullAvailPageFile = avail;
    // A 32-bit program's address space.
    status->ullTotalVirtual = 0x80000000ull;
    status->ullAvailVirtual = 0x80000000ull;
    status->ullAvailExtendedVirtual = 0;
    return TRUE;
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
    if (!status) return;
    MEMORYSTATUSEX ex{};
    ex.dwLength = sizeof ex;
    // Its result is not checked: dwLength is set just above, so the size test passes.
    GlobalMemoryStatusEx(&ex);
    status->dwLength = sizeof(MEMORYSTATUS);
    status->dwMemoryLoad = ex.dwMemoryLoad;
    status->dwTotalPhys = ClipToDword(ex.ullTotalPhys);
    status->dwAvailPhys = ClipToDword(ex.ullAvailPhys);
    status->dwTotalPageFile = ClipToDword(ex.ullTotalPageFile);
    status->dwAvailPageFile = ClipToDword(ex.ullAvailPageFile);
    status->dwTotalVirtual = ClipToDword(ex.ullTotalVirtual);
    status->dwAvailVirtual = ClipToDword(ex.ullAvailVirtual);
}

UINT GetOEMCP() {
    return gSystem.oemCodePage;
}

int CpuIdAvailable() {
#ifdef BRASK_HAVE_CPUID
    return 1;
#else
    return 0;
#endif
}

void CpuId(int registers[4], int function) {
    unsigned int a = 0, b = 0, c = 0, d = 0;
#ifdef BRASK_HAVE_CPUID
    // Subleaf 0 goes in ECX for the functions that take one.
    __cpuid_count(static_cast<unsigned int>(function), 0, a, b, c, d);
#endif
    registers[0] = static_cast<int>(a);
    registers[1] = static_cast<int>(b);
    registers[2] = static_cast<int>(c);
    registers[3] = static_cast<int>(d);
}

ULONGLONG ReadTimeStampCounter() {
    // Nanoseconds times 3: the counter of a 3 GHz processor.
    return host::Current().NowNanoseconds() * (kStandInProcessorHz / 1000000000ull);
}

void SetStandInOsVersion(DWORD platformId, DWORD major, DWORD minor, DWORD build,
                         const char* servicePack) {
    OSVERSIONINFOA& v = gSystem.version;
    v.dwPlatformId = platformId;
    v.dwMajorVersion = major;
    v.dwMinorVersion = minor;
    v.dwBuildNumber = build;
    // Clearing first and copying at most 127 bytes keeps the string terminated; a longer name is
    // cut, and a null one leaves it empty.
    std::memset(v.szCSDVersion, 0, sizeof v.szCSDVersion);
    if (servicePack) std::strncpy(v.szCSDVersion, servicePack, sizeof v.szCSDVersion - 1);
}

void ResetStandInOsVersion() {
    gSystem.version = DefaultVersion();
}

void SetStandInOemCodePage(UINT codePage) {
    gSystem.oemCodePage = codePage;
}

void SetStandInProcessorCount(DWORD count) {
    gSystem.processorCount = count;
}
