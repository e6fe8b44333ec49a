// Code-page conversion of the platform interface (kernel32).
#pragma once

#include "platform/win32/win32_types.h"

// Windows wide characters are UTF-16 code units.
using WCHAR = char16_t;

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;

// Converts multibyte text of a code page (932, 936, 949, 950, 65001; CP_ACP is 932) into
// UTF-16. A length of -1 converts through the terminator, which is then counted. With a
// wide length of 0 only the number of units needed is returned. 0 on failure (an unknown
// code page, invalid bytes, or too little room).
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, WCHAR* wide,
                        int wideLength);
// The reverse: UTF-16 into multibyte text of a code page. A wide length of -1 converts
// through the terminator. With a length of 0 only the bytes needed are returned. 0 on
// failure (an unknown code page, a character the code page lacks, or too little room); the
// default-character arguments are not supported and must be null.
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int wideLength, LPSTR text,
                        int length, LPCSTR defaultChar, BOOL* usedDefault);
