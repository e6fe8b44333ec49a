/*
 * Counts COM initialisation per thread and creates objects for the classes in a fixed table, each
 * tied to a library name and a factory function. CoCreateInstance checks its arguments, finds the
 * class by id, asks whether the class's library is available and leaves the choice of interface to
 * the factory.
 */
#include "platform/win32/com.h"

#include <cstring>
#include <string>

#include "platform/ddraw/ddraw.h"
#include "platform/dinput/dinput.h"
#include "platform/dshow/dshow.h"
#include "platform/dsound/dsound.h"
#include "platform/host/host.h"
#include "platform/win32/module.h"

namespace {
// Per thread, so each thread's first CoInitialize gets S_OK.
thread_local int tComInitCount = 0;

// A class that a stand-in library serves: its id, the library and the maker of its objects.
struct StandInClass {
    const CLSID* clsid;
    const char* library;
    HRESULT (*create)(REFIID iid, void** object);
};

// Every COM class the stand-in provides. A new area of the stand-in adds its classes here.
const StandInClass kClasses[] = {
    {&CLSID_DirectInput, "dinput.dll", &CreateDirectInput7Object},
    {&CLSID_DirectInput8, "dinput8.dll", &CreateDirectInput8Object},
    {&CLSID_DirectDraw7, "ddraw.dll", &CreateDirectDrawObject},
    {&CLSID_DirectSound, "DSOUND.DLL", &CreateDirectSoundObject},
    {&CLSID_FilterGraph, "quartz.dll", &CreateFilterGraphObject},
    {&CLSID_NullRenderer, "quartz.dll", &CreateNullRendererObject},
};

}  // namespace

HRESULT WINAPI CoInitialize(LPVOID) {
    host::RecordCall("CoInitialize");
    if (host::ShouldFail("CoInitialize")) return E_FAIL;
    // A failed call is not counted.
    return tComInitCount++ == 0 ? S_OK : S_FALSE;
}

void WINAPI CoUninitialize() {
    host::RecordCall("CoUninitialize");
    // Extra calls leave the count at zero rather than below it.
    if (tComInitCount > 0) --tComInitCount;
}

int ComInitCount() {
    return tComInitCount;
}

bool IsEqualGUID(REFGUID a, REFGUID b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

HRESULT WINAPI CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                                LPVOID* object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // CLSCTX_ALL includes the in-process bit and passes; a request for a local server alone does
    // not.
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    for (const StandInClass& entry : kClasses) {
        if (!IsEqualGUID(*entry.clsid, clsid)) continue;
        if (!IsStandInModuleAvailable(entry.library)) return REGDB_E_CLASSNOTREG;
        host::RecordCall((std::string("CoCreateInstance ") + entry.library).c_str());
        // The factory decides which interfaces the object answers.
        return entry.create(iid, object);
    }
    return REGDB_E_CLASSNOTREG;
}
