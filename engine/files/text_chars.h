// Lead-byte rule for the file layer's text walkers.
#pragma once

#if __has_include("engine/fonts/double_byte.h")
#include "engine/fonts/double_byte.h"
#else
// Until the fonts' double-byte helpers exist, the file layer walks Shift-JIS.
enum CharsetIndex : int { CharsetNone = 0, CharsetShiftJis = 1 };
inline int IsDoubleByteLead(const char* p, CharsetIndex charset) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (charset >= 2 && charset <= 4) return c >= 0x80;
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
inline CharsetIndex EngineCharset() {
    return CharsetShiftJis;
}
#endif

// 1 when the byte at p starts a two-byte character of the engine's charset.
inline int IsEngineLead(const char* p) {
    return IsDoubleByteLead(p, EngineCharset());
}
