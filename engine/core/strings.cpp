#include "engine/core/strings.h"

#include <climits>
#include <cstdio>

#include "engine/fonts/double_byte.h"

namespace {

// Steps over one character of the EngineCharset: 2 for a lead byte with its trail byte, 1
// otherwise. A lead byte right before the terminator counts as 1, so a walk stops at the
// terminator instead of jumping over it.
int CharLength(const char* p, CharsetIndex charset) {
    return IsDoubleByteLead(p, charset) && p[1] != '\0' ? 2 : 1;
}

}  // namespace

void StrCopy(char* destination, const char* source) {
    while ((*destination++ = *source++) != '\0') {
    }
}

void StrCopyN(char* destination, const char* source, int n) {
    int i = 0;
    for (; i < n && source[i] != '\0'; ++i)
        destination[i] = source[i];
    destination[i] = '\0';
}

const char* StrFindByte(const char* string, int byte) {
    const char target = static_cast<char>(byte);
    const CharsetIndex charset = EngineCharset();
    for (const char* p = string; *p != '\0'; p += CharLength(p, charset)) {
        // A lead byte is never the byte looked for, not even a lone one at the end.
        if (*p == target && !IsDoubleByteLead(p, charset)) return p;
    }
    return nullptr;
}

char* StrFindByte(char* string, int byte) {
    return const_cast<char*>(StrFindByte(static_cast<const char*>(string), byte));
}

int StrCompare(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (*a != *b) return 1;
        if (*a == '\0') return 0;
    }
}

int StrCompareN(const char* a, const char* b, int n) {
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i]) return 1;
    }
    return 0;
}

char* StrToUpper(char* string) {
    const CharsetIndex charset = EngineCharset();
    char* p = string;
    while (*p != '\0') {
        const int length = CharLength(p, charset);
        if (length == 1 && *p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
        p += length;
    }
    return p;
}

int FormatString(char* buffer, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsprintf(buffer, format, arguments);
    va_end(arguments);
    return 0;
}

int FormatStringV(char* buffer, const char* format, va_list arguments) {
    return std::vsprintf(buffer, format, arguments);
}

int ParseDecimal(const char* string) {
    const char* p = string;
    const CharsetIndex charset = EngineCharset();
    while (*p != '\0' && *p != '-' && !(*p >= '0' && *p <= '9'))
        p += CharLength(p, charset);
    if (*p == '\0') return -1;
    const bool negative = *p == '-';
    if (negative) ++p;
    // 32-bit arithmetic that wraps, kept unsigned so that the wrap is defined: a run of
    // digits beyond the int range gives its value modulo 2^32 ("4294967295" gives -1).
    unsigned int magnitude = 0;
    for (int digits = 0; digits < 32 && *p >= '0' && *p <= '9'; ++digits, ++p)
        magnitude = magnitude * 10u + static_cast<unsigned int>(*p - '0');
    return static_cast<int>(negative ? 0u - magnitude : magnitude);
}

char* IntToString(int value, char* output, int base) {
    if (base < 2 || base > 36) {
        output[0] = '\0';
        return output;
    }
    char reversed[33];
    int count = 0;
    // The magnitude in unsigned arithmetic, so INT_MIN has one too.
    unsigned int magnitude =
        value < 0 ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
    do {
        const unsigned int digit = magnitude % static_cast<unsigned int>(base);
        reversed[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        magnitude /= static_cast<unsigned int>(base);
    } while (magnitude != 0);
    char* out = output;
    if (value < 0) *out++ = '-';
    while (count > 0)
        *out++ = reversed[--count];
    *out = '\0';
    return output;
}

int FitToCharBoundary(const char* text, int length, int room) {
    int fitted = 0;
    while (fitted < length) {
        bool twoBytes = fitted + 1 < length && IsDoubleByteLead(text + fitted, EngineCharset());
        int next = fitted + (twoBytes ? 2 : 1);
        if (next > room) break;
        fitted = next;
    }
    return fitted;
}
