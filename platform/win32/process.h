// Process end and the debugger output (kernel32).
#pragma once

#include "platform/win32/win32_types.h"

// Ends the process at once with the code; no static destructor or exit handler runs.
[[noreturn]] void ExitProcess(UINT exitCode);
// Passes text to the debugger output (the host keeps it; nothing is shown).
void OutputDebugStringA(LPCSTR text);
