/*
 * Serves library loading by name from a fixed table of module entries, each listing exported names
 * with their function pointers. LoadLibraryA finds an entry by its case-insensitive file name,
 * counts the load and returns the entry's own address as the module handle. GetProcAddress and
 * FreeLibrary accept that handle only while the count is above zero. Hidden flags on modules and
 * exports make lookups fail as if the library or function were absent. One mutex guards every
 * count and flag, and each load or free is noted on the host's call record.
 */
#include "platform/win32/module.h"

#include <strings.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/acm/msacm.h"
#include "platform/d3d9/d3d9.h"
#include "platform/dsound/dsound.h"
#include "platform/host/host.h"
#include "platform/imm/imm.h"
#include "platform/win32/com.h"
#include "platform/win32/dwmapi.h"
#include "platform/win32/time.h"
#include "platform/winmm/joystick.h"
#include "platform/winmm/mci.h"
#include "platform/winsock/winsock.h"

namespace {

// One exported function. While hidden is set, GetProcAddress skips it, but the entry stays in the
// table.
struct StandInExport {
    const char* name;
    FARPROC proc;
    bool hidden = false;
};

// loadCount is loads minus frees. The module's handle is its address in the table, which stays
// fixed because the vector is built once and never resized here.
struct StandInModule {
    const char* fileName;
    std::vector<StandInExport> exports;
    int loadCount = 0;
    bool hidden = false;
};

// Every library the stand-in provides, with the functions it exports. A new area of the
// stand-in adds its library here (the table is the one place that links them in).
std::vector<StandInModule>& Registry() {
    // Built on the first call and kept for the process. Registry takes no lock itself, so callers
    // hold gRegistryMutex while they touch counts or flags.
    static std::vector<StandInModule> modules = {
        {"winmm.dll",
         {{"timeBeginPeriod", ProcCast<FARPROC>(&timeBeginPeriod)},
          {"timeEndPeriod", ProcCast<FARPROC>(&timeEndPeriod)},
          {"timeGetTime", ProcCast<FARPROC>(&timeGetTime)},
          {"joyGetDevCapsA", ProcCast<FARPROC>(&joyGetDevCapsA)},
          {"joyGetPosEx", ProcCast<FARPROC>(&joyGetPosEx)},
          {"mciSendCommandA", ProcCast<FARPROC>(&mciSendCommandA)}}},
        {"ole32.dll",
         {{"CoInitialize", ProcCast<FARPROC>(&CoInitialize)},
          {"CoUninitialize", ProcCast<FARPROC>(&CoUninitialize)},
          {"CoCreateInstance", ProcCast<FARPROC>(&CoCreateInstance)}}},
        // COM servers: their classes are made through CoCreateInstance.
        {"dinput.dll", {}},
        {"dinput8.dll", {}},
        {"ddraw.dll", {}},
        {"d3d9.dll",
         {{"Direct3DCreate9Ex", ProcCast<FARPROC>(&Direct3DCreate9Ex)},
          {"Direct3DCreate9", ProcCast<FARPROC>(&Direct3DCreate9)}}},
        {"DSOUND.DLL", {{"DirectSoundEnumerateA", ProcCast<FARPROC>(&DirectSoundEnumerateA)}}},
        {"quartz.dll", {}},
        {"dwmapi.dll", {{"DwmEnableComposition", ProcCast<FARPROC>(&DwmEnableComposition)}}},
        {"msacm32.dll",
         {{"acmFormatSuggest", ProcCast<FARPROC>(&acmFormatSuggest)},
          {"acmStreamOpen", ProcCast<FARPROC>(&acmStreamOpen)},
          {"acmStreamClose", ProcCast<FARPROC>(&acmStreamClose)},
          {"acmMetrics", ProcCast<FARPROC>(&acmMetrics)},
          {"acmStreamPrepareHeader", ProcCast<FARPROC>(&acmStreamPrepareHeader)},
          {"acmStreamConvert", ProcCast<FARPROC>(&acmStreamConvert)},
          {"acmStreamUnprepareHeader", ProcCast<FARPROC>(&acmStreamUnprepareHeader)},
          {"acmStreamSize", ProcCast<FARPROC>(&acmStreamSize)}}},
        {"Imm32.dll",
         {{"ImmGetContext", ProcCast<FARPROC>(&ImmGetContext)},
          {"ImmReleaseContext", ProcCast<FARPROC>(&ImmReleaseContext)},
          {"ImmGetOpenStatus", ProcCast<FARPROC>(&ImmGetOpenStatus)},
          {"ImmGetConversionStatus", ProcCast<FARPROC>(&ImmGetConversionStatus)},
          {"ImmNotifyIME", ProcCast<FARPROC>(&ImmNotifyIME)},
          {"ImmSetOpenStatus", ProcCast<FARPROC>(&ImmSetOpenStatus)},
          {"ImmGetCandidateListA", ProcCast<FARPROC>(&ImmGetCandidateListA)},
          {"ImmGetCompositionStringA", ProcCast<FARPROC>(&ImmGetCompositionStringA)},
          {"ImmSetCompositionStringA", ProcCast<FARPROC>(&ImmSetCompositionStringA)}}},
        {"ws2_32.dll",
         {{"WSAGetLastError", ProcCast<FARPROC>(&winsock::WSAGetLastError)},
          {"WSAStartup", ProcCast<FARPROC>(&winsock::WSAStartup)},
          {"WSACleanup", ProcCast<FARPROC>(&winsock::WSACleanup)},
          {"WSAAsyncSelect", ProcCast<FARPROC>(&winsock::WSAAsyncSelect)},
          {"socket", ProcCast<FARPROC>(&winsock::socket)},
          {"bind", ProcCast<FARPROC>(&winsock::bind)},
          {"listen", ProcCast<FARPROC>(&winsock::listen)},
          {"accept", ProcCast<FARPROC>(&winsock::accept)},
          {"connect", ProcCast<FARPROC>(&winsock::connect)},
          {"getsockname", ProcCast<FARPROC>(&winsock::getsockname)},
          {"send", ProcCast<FARPROC>(&winsock::send)},
          {"recv", ProcCast<FARPROC>(&winsock::recv)},
          {"shutdown", ProcCast<FARPROC>(&winsock::shutdown)},
          {"closesocket", ProcCast<FARPROC>(&winsock::closesocket)},
          {"htons", ProcCast<FARPROC>(&winsock::htons)},
          {"ntohs", ProcCast<FARPROC>(&winsock::ntohs)},
          {"inet_addr", ProcCast<FARPROC>(&winsock::inet_addr)}}},
        // The user32 functions the engine looks up by name.
        {"User32.dll", {{"WINNLSEnableIME", ProcCast<FARPROC>(&WINNLSEnableIME)}}},
    };
    return modules;
}

std::mutex gRegistryMutex;

StandInModule* FindModule(const char* fileName) {
    if (!fileName) return nullptr;
    for (StandInModule& module : Registry()) {
        // Case-insensitive, so "dsound.dll" finds the "DSOUND.DLL" entry.
        if (strcasecmp(module.fileName, fileName) == 0) return &module;
    }
    return nullptr;
}

// A module handle is valid while the module is loaded.
StandInModule* FromHandle(HMODULE handle) {
    for (StandInModule& module : Registry()) {
        // Once FreeLibrary brings the count back to 0, a handle from an earlier load stops
        // working, though the address is the same.
        if (reinterpret_cast<HMODULE>(&module) == handle && module.loadCount > 0) return &module;
    }
    return nullptr;
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR fileName) {
    std::lock_guard lock(gRegistryMutex);
    StandInModule* module = FindModule(fileName);
    // A hidden module fails exactly like an unknown name.
    if (!module || module->hidden) {
        SetLastError(126);  // ERROR_MOD_NOT_FOUND
        return nullptr;
    }
    // Each successful load adds one. Two loads need two FreeLibrary calls before the handle stops
    // being accepted.
    ++module->loadCount;
    host::RecordCall((std::string("LoadLibraryA ") + module->fileName).c_str());
    return reinterpret_cast<HMODULE>(module);
}

FARPROC GetProcAddress(HMODULE handle, LPCSTR procName) {
    std::lock_guard lock(gRegistryMutex);
    StandInModule* module = FromHandle(handle);
    // A bad handle or a null name returns null without setting the last error. Only a missing or
    // hidden export name sets it.
    if (!module || !procName) return nullptr;
    for (const StandInExport& entry : module->exports) {
        // Export names compare case-sensitively, unlike module file names.
        if (std::strcmp(entry.name, procName) == 0 && !entry.hidden) return entry.proc;
    }
    SetLastError(127);  // ERROR_PROC_NOT_FOUND
    return nullptr;
}

BOOL FreeLibrary(HMODULE handle) {
    std::lock_guard lock(gRegistryMutex);
    StandInModule* module = FromHandle(handle);
    if (!module) return FALSE;
    // Cannot drop below zero, because FromHandle only accepts a module whose count is above zero.
    --module->loadCount;
    host::RecordCall((std::string("FreeLibrary ") + module->fileName).c_str());
    return TRUE;
}

// Unknown names are ignored. Hiding leaves the load count alone, so a module that is already
// loaded keeps a working handle.
void HideStandInModule(const char* fileName, bool hidden) {
    std::lock_guard lock(gRegistryMutex);
    if (StandInModule* module = FindModule(fileName)) module->hidden = hidden;
}

bool IsStandInModuleAvailable(const char* fileName) {
    std::lock_guard lock(gRegistryMutex);
    StandInModule* module = FindModule(fileName);
    return module && !module->hidden;
}

// Clears counts and every hidden flag, so handles from earlier loads are no longer accepted.
void ResetStandInModules() {
    std::lock_guard lock(gRegistryMutex);
    for (StandInModule& module : Registry()) {
        module.loadCount = 0;
        module.hidden = false;
        for (StandInExport& entry : module.exports)
            entry.hidden = false;
    }
}

void HideStandInExport(const char* fileName, const char* procName, bool hidden) {
    std::lock_guard lock(gRegistryMutex);
    StandInModule* module = FindModule(fileName);
    if (!module || !procName) return;
    for (StandInExport& entry : module->exports) {
        // Changes every export with that name. An unknown module, a null name or an unknown export
        // changes nothing.
        if (std::strcmp(entry.name, procName) == 0) entry.hidden = hidden;
    }
}

// Gives 0 for an unknown name, and also for a known module with no outstanding load.
int StandInModuleLoadCount(const char* fileName) {
    std::lock_guard lock(gRegistryMutex);
    StandInModule* module = FindModule(fileName);
    return module ? module->loadCount : 0;
}
