#include "engine/core/memory.h"

#include <cstdlib>
#include <cstring>

// Minimal allocator; the tracked list and the dump come with the engine core.
void* MemAlloc(std::size_t size, const char*, int) {
    return std::malloc(size ? size : 1);
}

void* MemAllocZero(std::size_t size, const char* fileName, int line) {
    void* p = MemAlloc(size, fileName, line);
    if (p) std::memset(p, 0, size);
    return p;
}

void MemFree(void* memory) {
    std::free(memory);
}

void* MemRealloc(void* memory, std::size_t size, const char*, int) {
    return std::realloc(memory, size ? size : 1);
}

int CheckAllocations() {
    return 0;
}
void DumpAllocations() {}
