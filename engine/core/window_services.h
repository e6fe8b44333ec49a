// Small services of the main window: the clipboard's text, the mouse cursor and position,
// the click log, the window's move and foreground, the menu bar, the toolbar, the dropped
// files and the per-pixel-alpha (layered) window.
#pragma once

#include "platform/win32/win32.h"

// ---- Clipboard ----
// With out null: the buffer size to provide (the clipboard block's size + 1). With out: 0
// once the text is copied into the outSize bytes of out (zero-terminated; a longer text is
// cut at a character boundary). -1 when the clipboard cannot be opened or holds no text.
int ReadClipboardText(char* out, int outSize);
// Hands the text to the clipboard. 0.
int WriteClipboardText(const char* text);
