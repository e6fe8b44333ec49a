// The desktop window manager's composition switch (dwmapi.dll, loaded by name).
#pragma once

#include "platform/win32/win32_types.h"

inline constexpr UINT DWM_EC_DISABLECOMPOSITION = 0;
inline constexpr UINT DWM_EC_ENABLECOMPOSITION = 1;

// Turns desktop composition off (0) or on (1); E_INVALIDARG for any other action.
HRESULT WINAPI DwmEnableComposition(UINT action);

// Stand-in only: whether composition is on (it is until turned off), and back to on.
int IsDesktopCompositionOn();
void ResetDesktopComposition();
