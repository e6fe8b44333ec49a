/*
 * Keeps one last-error code per thread, starting at zero.
 */
#include "platform/win32/win32_types.h"

namespace {
thread_local DWORD tLastError = 0;
}

DWORD GetLastError() {
    return tLastError;
}
void SetLastError(DWORD error) {
    tLastError = error;
}
