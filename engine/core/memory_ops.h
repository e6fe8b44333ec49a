// The engine's own memory fill, compare, copy and move.
#pragma once

#include <cstddef>

// Stores the byte length times.
void MemFill(void* buffer, int byte, std::size_t length);
// 0 when the length bytes are equal (also for length 0), 1 otherwise.
int MemCompare(const void* a, const void* b, std::size_t length);
// Copies forward, first byte to last; the areas must not overlap.
void MemCopy(void* destination, const void* source, std::size_t length);
// Copies between areas that may overlap.
void MemMove(void* destination, const void* source, std::size_t length);
