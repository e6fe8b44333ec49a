// Arbitrary bytes through the Theora header reading and the page and key-frame index over
// a file in memory: a clean refusal, or an index whose entries stay inside the file and add
// up to its frame count, and seek entries that start at or before the frame they serve.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/movies/theora_internal.h"

namespace {

const std::uint8_t* gData = nullptr;
std::size_t gSize = 0;
std::size_t gPosition = 0;

FileAccessFunctions MemoryFunctions() {
    FileAccessFunctions f{};
    f.Seek = [](DataFileHandle, int offset, int origin) {
        const std::int64_t base = origin == 0   ? 0
                                  : origin == 1 ? std::int64_t(gPosition)
                                                : std::int64_t(gSize);
        gPosition = static_cast<std::size_t>(
            std::clamp<std::int64_t>(base + offset, 0, std::int64_t(gSize)));
        return 0;
    };
    f.Read = [](void* buffer, std::size_t itemSize, std::size_t itemCount, DataFileHandle) {
        if (itemSize == 0 || gPosition >= gSize) return std::size_t{0};
        const std::size_t items = std::min(itemCount, (gSize - gPosition) / itemSize);
        std::memcpy(buffer, gData + gPosition, items * itemSize);
        gPosition += items * itemSize;
        return items;
    };
    f.Eof = [](DataFileHandle) { return gPosition >= gSize ? 1 : 0; };
    f.Tell = [](DataFileHandle) { return static_cast<int>(gPosition); };
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gData = data;
    gSize = size;
    gPosition = 0;
    const FileAccessFunctions functions = MemoryFunctions();
    TheoraDecoder* d = AllocTheoraDecoder(&functions, 1);
    if (!d) return 0;
    if (ReadTheoraHeaders(d) == 1 && IndexTheoraFile(d) == 0) {
        std::int64_t frames = 0;
        for (int i = 0; i < d->pageCount; ++i) {
            const TheoraPageEntry& e = d->pages[i];
            if (e.offset < 0 || e.offset > static_cast<std::int64_t>(size)) __builtin_trap();
            if (e.firstFrame != frames || e.packetCount < 1) __builtin_trap();
            frames += e.packetCount;
        }
        if (frames != d->frameCount) __builtin_trap();
        for (std::int64_t target = 0; target < d->frameCount; target += 1 + d->frameCount / 16) {
            const int entry = FindTheoraSeekEntry(d, static_cast<int>(target));
            if (entry < 0 || entry >= d->pageCount || d->pages[entry].firstFrame > target)
                __builtin_trap();
        }
        if (FindTheoraSeekEntry(
                d, static_cast<int>(std::min<std::int64_t>(d->frameCount, INT32_MAX))) != -1)
            __builtin_trap();
    }
    FreeTheoraDecoder(d);
    return 0;
}
