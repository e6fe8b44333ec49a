// The shell's open verb: documents and addresses open with the desktop's own program.
#pragma once

#include "platform/win32/win32_types.h"
#include "platform/win32/window.h"  // SW_SHOWNORMAL

// Results of 32 and below are errors.
inline constexpr int SE_ERR_FNF = 2;
inline constexpr int SE_ERR_NOASSOC = 31;

// Only the verb "open" (or none) is served; the file is a CP932 path or address, handed to
// the desktop's opener as one argument. Parameters and the folder are not used.
HINSTANCE ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        INT show);
