/*
 * Ends the process after recording the call, and passes non-null debug text to the host.
 */
#include "platform/win32/process.h"

#include <cstdlib>

#include "platform/host/host.h"

void ExitProcess(UINT exitCode) {
    host::RecordCall("ExitProcess");
    std::_Exit(static_cast<int>(exitCode));
}

void OutputDebugStringA(LPCSTR text) {
    if (text) host::Current().DebugOutput(text);
}
