// Small services of the main window: the clipboard's text, the mouse cursor and position,
// the click log, the window's move and foreground, the menu bar, the toolbar, the dropped
// files and the per-pixel-alpha (layered) window.
#pragma once

#include "engine/images/base_image.h"
#include "platform/win32/win32.h"

// ---- Clipboard ----
// With out null: the buffer size to provide (the clipboard block's size + 1). With out: 0
// once the text is copied into the outSize bytes of out (zero-terminated; a longer text is
// cut at a character boundary). -1 when the clipboard cannot be opened or holds no text.
int ReadClipboardText(char* out, int outSize);
// Hands the text to the clipboard. 0.
int WriteClipboardText(const char* text);

// ---- Mouse ----
// The mouse in the game's screen coordinates: in window mode relative to the client area
// (below the toolbar) and divided by the window scale, truncated toward zero; in full screen
// the screen position. Either pointer may be null. 0.
int GetMousePosition(int* x, int* y);
// Appends a click (1 left, 2 right, 4 middle) at the mouse position while the log holds
// fewer than kClickLogSize. 0.
int RecordMouseClick(int button);

// ---- Window ----
// WM_MOVE's lParam: the client area's new screen position; the draw area is applied again,
// and while the front screen is the draw target the mask switch too (as it was). 0.
int HandleWindowMove(LPARAM lParam);
// Brings the window to the foreground past the system's foreground lock, whose time-out is
// given back afterwards; with topmost 1 the main window then stays above all others. 0.
int ForceWindowForeground(HWND window, int topmost);

// ---- Menu ----
// Reads the item at a position of a menu into info: 1 for a separator, 0 when its state, id,
// sub-menu and text (into the shared menu text buffer) were read, -1 when it cannot be read.
int ReadMenuItem(int position, HMENU menu, MENUITEMINFOA* info);
// Records every item that is no separator, each sub-menu's items right after its own item,
// at most kMenuItemRecordsSize of them. 0, or -1 when an item cannot be read.
int CollectMenuItems(HMENU menu);
// The text of the recorded item with that id, read afresh into text (kMenuTextSize bytes):
// 0, or -1 without a menu, for an id not recorded, or when the read fails.
int GetMenuItemText(int id, char* text);

// ---- Toolbar (none is made by the engine; the calls serve one set up by the caller) ----
// The index of the first button with that id that is no separator; -1 (also without toolbar).
int FindToolbarButton(int id);
// The toolbar window's height in pixels; 0 without toolbar.
int MeasureToolbarHeight();
// Deletes every button from the toolbar window. 0, or -1 without toolbar.
int RemoveToolbarButtons();

// ---- Dropped files ----
// Appends the names of a drop (WM_DROPFILES) while fewer than kDroppedFilesSize are held,
// and finishes the drop. 0.
int StoreDroppedFiles(HDROP drop);
int GetDroppedFileCount();
// The index-th dropped name (a Windows path), or null outside the list.
const char* GetDroppedFileName(int index);
// Frees every stored name. 0.
int ClearDroppedFiles();

// ---- The last picture, shown again while the window is inactive ----
// Keeps a copy of the back screen in place of the one kept before: 0, or -1 while the
// graphics core is not started or the screen cannot be read.
int SaveScreenImage();
// Shows the kept picture: 0 (also while the engine is ending), -1 when none is kept or its
// graph cannot be made. The back screen is left as it was.
int RedrawFromSavedScreen();
// 1 while a picture is kept.
int HasSavedScreen();
// Frees the kept picture and its graph. 0.
int ReleaseSavedScreen();

// ---- The layered window (set up only by its setting, which has no setter) ----
// Hands the picture to the layered window at the client area's screen position. With a
// device context its bitmap goes as it is (the image gives the size); otherwise the image is
// converted into a 32-bit bitmap kept for the purpose, below the toolbar's rows. With
// per-pixel alpha (the alpha flag, or a system newer than the sixth version) pixels of the
// transparent key colour become 0, the alpha flag premultiplies each pixel by its alpha, and
// without it every other pixel is opaque; older systems get the key colour shown through, the
// toolbar rows in it too. 0, or -1 without an image or when the bitmap cannot be made.
int UpdateLayeredWindowImage(const BaseImage* image, HDC bitmapDc, int alphaFlag);
// Deletes the layered window's bitmap. 0.
int ReleaseLayeredWindowImage();
