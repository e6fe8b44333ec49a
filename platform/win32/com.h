// COM initialisation of the calling thread (ole32). The stand-in keeps only the count.
#pragma once

#include "platform/win32/win32_types.h"

// S_OK for the first call on a thread, S_FALSE when already initialised; E_FAIL when a test
// makes it fail.
HRESULT WINAPI CoInitialize(LPVOID reserved);
void WINAPI CoUninitialize();
// Initialisations of the calling thread not yet undone (tests).
int ComInitCount();
