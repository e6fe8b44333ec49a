// Arbitrary world files through the world-layer reader, on layers of 1 to 64 cells that the
// first byte chooses (the reader takes layers of any size; the world's own are 9,000,000
// cells, far too many to fill thousands of times a second). The layers are exactly as large
// as chosen, so a write past them is seen by the address checker. A file the reader takes
// must hold nothing but tile ids below 1000 and warp-door cells inside the layers.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/memory_files.h"
#include "game/play/world_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t cells = 1 + data[0] % 64;
    std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    memory_files::Serve({{"Save/world.txt", file}});
    std::vector<std::int32_t> terrain(cells, -1);
    std::vector<std::int32_t> objects(cells, -1);
    WorldInfo info{};
    info.fill(-1);
    const bool read = ReadWorldLayers("Save/world.txt", {terrain, objects, &info});
    if (!memory_files::AllClosed()) __builtin_trap();
    if (!read) return 0;
    for (std::size_t k = 0; k < cells; ++k)
        if (terrain[k] < 0 || terrain[k] >= kTileIdLimit || objects[k] < 0 ||
            objects[k] >= kTileIdLimit)
            __builtin_trap();
    for (std::int32_t cell : info)
        if (cell < 0 || static_cast<std::size_t>(cell) >= cells) __builtin_trap();
    return 0;
}
