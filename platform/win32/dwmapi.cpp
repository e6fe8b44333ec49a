/*
 * Keeps one process-wide composition flag that starts on. DwmEnableComposition records each valid
 * call with the host, then sets the flag; the other calls read it or turn it back on.
 */
#include "platform/win32/dwmapi.h"

#include <atomic>

#include "platform/host/host.h"

namespace {

std::atomic<int> gCompositionOn{1};

}  // namespace

HRESULT WINAPI DwmEnableComposition(UINT action) {
    if (action != DWM_EC_DISABLECOMPOSITION && action != DWM_EC_ENABLECOMPOSITION) {
        // Rejected actions neither record a call nor change the flag.
        return static_cast<HRESULT>(0x80070057u);  // E_INVALIDARG
    }
    host::RecordCall(action ? "DwmEnableComposition 1" : "DwmEnableComposition 0");
    gCompositionOn = static_cast<int>(action);
    return S_OK;
}

int IsDesktopCompositionOn() {
    return gCompositionOn;
}

void ResetDesktopComposition() {
    gCompositionOn = 1;
}
