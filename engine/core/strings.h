// The engine's byte-string helpers. Strings are zero-terminated 8-bit multibyte text; the
// helpers that look at single characters step over the two-byte characters of the
// EngineCharset, so a trail byte is never taken for a separator or a letter. Comparisons
// answer 0 for equal and 1 for different, never an order.
#pragma once

#include <cstdarg>

// The bytes of the first `length` bytes of text that fit `room` bytes without splitting a
// two-byte character (a lead byte at the end counts one byte).
int FitToCharBoundary(const char* text, int length, int room);
// Copies the source and its terminator.
void StrCopy(char* destination, const char* source);
// Copies at most n bytes, stopping at the source's terminator, and always terminates the
// destination behind the bytes copied (so it needs n + 1 bytes); n <= 0 writes only the NUL.
void StrCopyN(char* destination, const char* source, int n);
// The first character equal to the byte, or null; a trail byte never matches.
const char* StrFindByte(const char* string, int byte);
char* StrFindByte(char* string, int byte);
// 0 when equal, 1 otherwise.
int StrCompare(const char* a, const char* b);
// 0 when the first n bytes are equal (a NUL does not stop the comparison), 1 otherwise;
// n <= 0 gives 0.
int StrCompareN(const char* a, const char* b, int n);
// Turns a-z into A-Z in place, leaving two-byte characters alone; returns the terminator.
char* StrToUpper(char* string);
// vsprintf into the buffer; returns 0.
int FormatString(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same with an argument list; returns the number of characters written.
int FormatStringV(char* buffer, const char* format, va_list arguments)
    __attribute__((format(printf, 2, 0)));
// The first decimal integer in the string: skips to the first digit or '-', reads up to 32
// digits, negated after a '-'. -1 when there is neither; a '-' without digits gives 0.
// Values beyond the int range saturate at INT_MAX or INT_MIN.
int ParseDecimal(const char* string);
// Writes the value in the base (2 to 36; digits 0-9 then a-z) with a leading '-' for
// negatives; returns the output. Another base writes an empty string. The output needs
// at most 34 bytes.
char* IntToString(int value, char* output, int base);
