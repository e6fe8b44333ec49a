// Tracked allocator: every engine allocation goes through here.
#pragma once

#include <cstddef>

void* MemAlloc(std::size_t size, const char* fileName, int line);
void* MemAllocZero(std::size_t size, const char* fileName, int line);
void MemFree(void* memory);
void* MemRealloc(void* memory, std::size_t size, const char* fileName, int line);
int CheckAllocations();
void DumpAllocations();
