// Typed characters and the input-method editor: one byte ring fed by the window procedure
// (WM_CHAR, the edit keys of WM_KEYDOWN) and by the IME's converted results, and key-input
// handles (HandleKind 7), text fields edited by the per-frame step from that ring, with a
// caret, a selection, clipboard copy, cut and paste, and the IME's composition text.
// The fields' drawing is not here: a field is text, caret and selection for its owner to draw.
#pragma once

#include "platform/win32/win32.h"

inline constexpr int kTypedRingSize = 1025;  // holds at most 1024 bytes
inline constexpr int kCompositionSize = 1024;
inline constexpr int kCompositionClauses = 1024;
inline constexpr int kKeyInputSlots = 256;
inline constexpr int kKeyInputHandleKind = 7;
inline constexpr int kCaretBlinkPeriod = 500;

// Control codes of the ring: the edit keys, and the keys WM_CHAR gives.
inline constexpr int kCharCopy = 3;
inline constexpr int kCharBackspace = 8;
inline constexpr int kCharTab = 9;
inline constexpr int kCharEnter = 13;
inline constexpr int kCharDelete = 0x10;
inline constexpr int kCharPaste = 22;
inline constexpr int kCharCut = 24;
inline constexpr int kCharEscape = 27;
inline constexpr int kCharEnd = 0x19;
inline constexpr int kCharHome = 0x1A;
inline constexpr int kCharRight = 0x1C;
inline constexpr int kCharLeft = 0x1D;
inline constexpr int kCharUp = 0x1E;
inline constexpr int kCharDown = 0x1F;

struct KeyInputRecord {
    int inUse;
    int checkNumber;
    int finished;  // Enter, or Escape when cancelling is allowed
    int cancelled;
    int length;          // bytes
    int maxLength;       // bytes
    int selectionStart;  // -1: none
    int selectionEnd;
    int viewPosition;  // kept not beyond the length
    int caret;         // byte position
    char* text;        // maxLength + 1 bytes from MemAlloc
    int cancelAllowed;
    int singleByteOnly;
    int numbersOnly;
};

// The character-input block (read-only for its observers).
struct CharInputState {
    unsigned char ring[kTypedRingSize];
    int ringWrite;
    int ringRead;
    int composing;
    char composition[kCompositionSize];  // zero-terminated
    int compositionCursor;               // characters
    DWORD clauses[kCompositionClauses];
    int clauseCount;
    BYTE attributes[kCompositionSize];
    int attributeCount;
    void* candidateList;  // the IME's CANDIDATELIST as the system gives it
    int candidateListSize;
    int imeEnabled;
    int imeOpen;
    int imeMessageSeen;
    int restoreStep;  // 0 none, 1-4 the IME restore sequence
    char savedComposition[kCompositionSize];
    int inOpenStatusStep;
    int caretBlinkTime;  // milliseconds, top bit cleared
    int caretShown;
    int caretBlinkPeriod;
    KeyInputRecord records[kKeyInputSlots];
    int checkCounter;
    int activeHandle;  // -1: none
};

const CharInputState& GetCharInputState();

// ---- The ring ----
// Clears the whole state (no active handle, caret shown, blink 500 ms). 0.
int InitCharInput();
// 0, or -1 when the ring is full (the byte is dropped).
int PushTypedChar(unsigned char byte);
// 0 (nothing), 1 or 2: the bytes of the next character into out. A lead byte whose second
// byte has not arrived is not taken. With take 0 the ring stays as it is (a peek).
int PopTypedChar(char out[2], int take);
// 1 for the control codes of the edit-key table.
int IsEditControlCode(int byte);
// Characters (a two-byte one counts one) starting within the first byteCount bytes of
// the text, stopping at its end.
int BytesToCharCount(const char* text, int byteCount);
int ResetCaretBlink();

// ---- The window procedure's side ----
// WM_KEYDOWN: an edit key goes into the ring as its control code. 1 when it was one.
int PushEditKey(WPARAM virtualKey);
// WM_CHAR: 10 becomes 13; printable bytes and the editing control codes go in, others not.
int PushCharMessage(WPARAM code);
// The WM_IME_* messages; returns the window-procedure result.
LRESULT HandleImeMessage(WPARAM wParam, UINT message, HWND window, LPARAM lParam);
// Activation: an enabled, open IME is put through its restore sequence, one step a frame.
int RequestImeRestore();

// ---- The IME ----
// Enables or disables the main window's IME; disabling drops the composition. 0.
int EnableIme(int flag);

// ---- Key-input handles ----
// A field of at most maxLength bytes (1 or more); the handle or -1.
int MakeKeyInput(int maxLength, int cancelAllowed, int singleByteOnly, int numbersOnly);
// The field the per-frame step edits (-1: none); 0, or -1 for a bad handle. Activating a
// field enables the IME unless it is single-byte only or numbers only.
int SetActiveKeyInput(int handle);
// Copies the text (cut to fit, zero-terminated); its length, or -1 for a bad handle.
int GetKeyInputText(int handle, char* out, int outSize);
// 0 while editing, 1 finished, 2 cancelled; -1 for a bad handle.
int CheckKeyInputState(int handle);
// The record behind a live handle, else null.
KeyInputRecord* KeyInputHandleToRecord(int handle);
int DeleteKeyInputHandle(int handle);
int DeleteAllKeyInputHandles();
int DeleteKeyInputSelection(KeyInputRecord* record);
// The per-frame step: the IME restore sequence, then the active field takes the ring's
// characters. 0, or -1 for a stale active handle.
int ProcessKeyInput();
