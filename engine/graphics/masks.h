// Drawing through a mask: while masks are on (valid), every 2-D draw lands on a screen-sized
// work screen (the mask screen) first, and when the draw ends the touched rectangle is copied
// back onto the real draw target only where the screen-sized 8-bit mask bitmap lets it
// through (byte 0, or not 0 when reversed). Owns the mask bitmap, the mask screen (a render
// target texture and an alpha texture on the device, a MEMIMG in software mode) and the table
// of mask handles (HandleKind 5). The engine itself makes no mask and no mask screen: the
// hooks exist for the draw calls, the draw-target switch, the presentation and the device's
// release and restore, and do nothing while masks are off.
#pragma once

#include "platform/win32/win32_types.h"

inline constexpr int kMaskHandleKind = 5;
inline constexpr int kMaskSlots = 512;

// The use-requested switch (1 from the drawing defaults on).
int IsMaskScreenInUse();
// 1 while masks are on: the draw calls bracket their draws with Begin/EndMaskedDraw.
int IsMaskDrawValid();
// The drawing defaults: the switch on, masks not in use.
void ResetMaskSwitch();
// 0, or -1 (nothing changed) while no mask bitmap exists. Finishes a pending masked draw,
// stores the switch and points the drawing (render target or DrawTargetMemImg) at the mask
// screen while masks are on, else at the current target.
int SwitchMaskScreenUse(int flag);
// Copies the clipped rectangle of the target into the mask screen at the outermost level. 0.
int BeginMaskedDraw(int left, int top, int right, int bottom);
// Composites the clipped rectangle through the mask when the outermost level ends. 0.
int EndMaskedDraw(int left, int top, int right, int bottom);
// Finishes a masked draw still open over the draw area (the clip-area setter, the clear and
// the presentation call it). 0.
int FinishPendingMaskedDraw();
// flag 0 does nothing; otherwise makes the mask bitmap and the mask screen (a mask screen that
// cannot be made ends the program). 0, or -1 when the heap has no room for the bitmap.
int SetupMaskScreen(int flag);
// Frees the bitmap and the software mask screen, releases the device objects. 0.
int ReleaseMaskScreen();
// The device's release or reset: only the device objects go (masks are off until the mask
// screen is restored); the bitmap keeps the masks. 0.
int ReleaseMaskDeviceObjects();
// After a device reset: the mask screen again when one was made, the switch again. 0.
int RestoreMaskScreen();
// The graphics shut-down: the switch off, everything released, masks off. 0.
int EndMaskScreen();
int ReleaseMaskHandle(int handle);
int ReleaseAllMaskHandles();

// The ways in for code that makes masks (tests use them): SetupMaskScreen (1) with the
// mask screen marked as made; a rectangle of the mask bitmap (screen coordinates, right and
// bottom exclusive, clipped) set to one byte, on the device's mask texture too; the reverse
// flag. Each returns 0, or -1 without a mask bitmap (the first: without graphics).
int CreateMaskScreen();
int FillMaskBitmapRect(int left, int top, int right, int bottom, BYTE value);
int SetMaskReverse(int flag);
