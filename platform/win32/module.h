// Libraries loaded by name. The stand-in keeps a registry of its own modules: loading a
// name it provides gives that module, a name it does not provide (or one a test has
// hidden) gives null, exactly as a missing library would.
#pragma once

#include "platform/win32/win32_types.h"

using FARPROC = INT_PTR(WINAPI*)();

// Converts a function pointer to or from FARPROC. The detour through void (*)(), which may
// stand for any function type, keeps the compiler's function-type check quiet.
template <class To, class From>
To ProcCast(From function) {
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(function));
}

HMODULE LoadLibraryA(LPCSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);

// Test controls: a hidden module fails to load; the count is the number of loads not yet
// freed.
void HideStandInModule(const char* fileName, bool hidden);
// A hidden export is not found by GetProcAddress, as in an older version of the library.
void HideStandInExport(const char* fileName, const char* procName, bool hidden);
int StandInModuleLoadCount(const char* fileName);
// Forgets every load and shows every module again, as in a new process.
void ResetStandInModules();
// The library exists and is not hidden (COM looks its servers up with this).
bool IsStandInModuleAvailable(const char* fileName);
