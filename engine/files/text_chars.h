// Lead-byte rule for the file layer's text walkers.
#pragma once

#include "engine/fonts/double_byte.h"

// 1 when the byte at p starts a two-byte character of the engine's charset.
inline int IsEngineLead(const char* p) {
    return IsDoubleByteLead(p, EngineCharset());
}
