// Where the two-byte characters of 8-bit multibyte text are, and which character set the
// engine uses for its own text.
#pragma once

// The character set whose lead-byte rule a string walker applies.
enum CharsetIndex : int {
    CharsetNone = 0,
    CharsetShiftJis = 1,
    CharsetHangul = 2,
    CharsetBig5 = 3,
    CharsetGb2312 = 4,
};

// 1 when the byte at p starts a two-byte character under the charset, else 0. Hangul, Big5
// and GB2312 take every byte with the high bit set; every other index (none and values
// out of range included) takes the Shift-JIS ranges 0x81-0x9F and 0xE0-0xFC. Only *p is read.
int IsDoubleByteLead(const char* p, CharsetIndex charset);

// What stands at byte index `position` of the zero-terminated string s, walking from the
// first byte: 0 a single-byte character, 1 a lead byte, 2 a trail byte, -1 not reached
// before the terminator (negative positions included). Never reads past the terminator,
// even when the last character is a lone lead byte.
int ClassifyDoubleByteAt(const char* s, int position, CharsetIndex charset);

// The charset of the engine's own text: chosen once when the main window is created and
// kept for the rest of the process (the start-up reset does not clear it).
CharsetIndex EngineCharset();
// The code page that goes with it (932 for Shift-JIS; 0 when the OEM code page was unknown).
int EngineCodePage();
void SetEngineCharset(CharsetIndex charset, int codePage);
// Window creation: unless a charset is already set, picks it from the OEM code page
// (932 Shift-JIS, 936 GB2312, 949 Hangul, 950 Big5, anything else Shift-JIS with page 0).
void ChooseEngineCharset();
