// Files dropped on a window (the shell's drag-and-drop of files). A drop arrives as
// WM_DROPFILES whose wParam is the drop's handle; the window reads the names from it and
// gives it back with DragFinish.
#pragma once

#include "platform/win32/win32_types.h"

struct HDROP__;
using HDROP = HDROP__*;

// file 0xFFFFFFFF: the number of names. A null buffer: the name's length without its zero.
// Otherwise copies at most size - 1 bytes of the name and a zero and returns the bytes
// copied. 0 for a bad handle or index.
UINT DragQueryFileA(HDROP drop, UINT file, LPSTR buffer, UINT size);
void DragFinish(HDROP drop);

// Stand-in only: a drop of these names (CP932 Windows paths), owned until DragFinish.
HDROP MakeDropHandle(const char* const* names, int count);
// Stand-in only: drops made and not finished yet.
int LiveDropHandleCount();
