#include "platform/win32/virtual_memory.h"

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
    if (huge && size > SIZE_MAX - kHugePage) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // A huge block is mapped with room to slide it onto a 2 MB boundary.
    const std::size_t length = huge ? size + kHugePage : size;
    void* base =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* block = base;
    if (huge) {
        const auto at = reinterpret_cast<std::uintptr_t>(base);
        block = reinterpret_cast<void*>((at + kHugePage - 1) & ~(kHugePage - 1));
        ::madvise(block, size, MADV_HUGEPAGE);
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
    ::munmap(mapping.base, mapping.length);
    return TRUE;
}
