#include "platform/win32/com.h"

#include "platform/host/host.h"

namespace {
thread_local int tComInitCount = 0;
}

HRESULT WINAPI CoInitialize(LPVOID) {
    host::RecordCall("CoInitialize");
    if (host::ShouldFail("CoInitialize")) return E_FAIL;
    return tComInitCount++ == 0 ? S_OK : S_FALSE;
}

void WINAPI CoUninitialize() {
    host::RecordCall("CoUninitialize");
    if (tComInitCount > 0) --tComInitCount;
}

int ComInitCount() {
    return tComInitCount;
}
