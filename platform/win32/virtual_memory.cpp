#include "platform/win32/virtual_memory.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/win32/files.h"

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHugeFrom = std::size_t{4} << 20;

struct Mapping {
    void* base;
    std::size_t length;
};

// The host mapping behind each block handed out.
struct VirtualBlocks {
    std::mutex mutex;
    std::map<void*, Mapping> blocks;
};

VirtualBlocks& Blocks() {
    static VirtualBlocks* blocks = new VirtualBlocks;
    return *blocks;
}

}  // namespace

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect) {
    if (address || size == 0 || allocationType != (MEM_COMMIT | MEM_RESERVE) ||
        protect != PAGE_READWRITE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool huge = size >= kHugeFrom;
    // The room added to a huge block must not wrap the length round to a small one.
    if (huge && size > SIZE_MAX - 2 * kHugePage) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // A huge block is mapped with room to slide it onto a 2 MB boundary past the mapping's
    // start, so that room is left on both sides of it. A sanitizer build marks that room out
    // of bounds, as the heap's edges are: a block read past either end is reported.
    const std::size_t length = huge ? size + 2 * kHugePage : size;
    void* base =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* block = base;
    if (huge) {
        auto* const first = static_cast<char*>(base);
        const auto at = reinterpret_cast<std::uintptr_t>(first + 1);
        block = reinterpret_cast<void*>((at + kHugePage - 1) & ~(kHugePage - 1));
        ::madvise(block, size, MADV_HUGEPAGE);
        auto* const end = static_cast<char*>(block) + size;
        ASAN_POISON_MEMORY_REGION(first,
                                  static_cast<std::size_t>(static_cast<char*>(block) - first));
        ASAN_POISON_MEMORY_REGION(end, static_cast<std::size_t>(first + length - end));
    }
    std::lock_guard lock(Blocks().mutex);
    Blocks().blocks[block] = Mapping{base, length};
    return block;
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType) {
    if (!address || size != 0 || freeType != MEM_RELEASE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Mapping mapping;
    {
        std::lock_guard lock(Blocks().mutex);
        auto found = Blocks().blocks.find(address);
        if (found == Blocks().blocks.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        mapping = found->second;
        Blocks().blocks.erase(found);
    }
    // Whatever is mapped there next starts in bounds.
    ASAN_UNPOISON_MEMORY_REGION(mapping.base, mapping.length);
    ::munmap(mapping.base, mapping.length);
    return TRUE;
}
