// Arbitrary sub-map templates through the template reader and the sub-map builder. The
// first two bytes choose the pattern's width and height (1 to 12 each) and the third the
// data directory line the template is read from (the ten sub-maps, the start structure and
// the last sub-map, whose arrival cell is fixed); the rest is the template file. A template
// the reader takes is decorated and built into the top-left corner of one world kept for
// the whole run, so that its layers are made once.
#include <cstdint>
#include <string>

#include "engine/core/random.h"
#include "fuzz/memory_files.h"
#include "game/framework/table_reader.h"
#include "game/play/world_file.h"

namespace {

// Every directory line up to the last sub-map's names the template.
std::string Directory() {
    std::string text;
    for (int line = 0; line <= kLastSubMapLine; ++line)
        text += "s,Data/Map/template.txt\r\n";
    return text;
}

void CheckPattern(const SubMapTemplate& pattern, int width, int height) {
    const std::size_t cells = static_cast<std::size_t>(width) * height;
    if (pattern.width != width || pattern.height != height || pattern.terrain.size() != cells ||
        pattern.objects.size() != cells)
        __builtin_trap();
    for (std::size_t k = 0; k < cells; ++k)
        if (pattern.terrain[k] < 0 || pattern.terrain[k] >= kTileIdLimit ||
            pattern.objects[k] < 0 || pattern.objects[k] >= kTileIdLimit)
            __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int width = 1 + data[0] % 12;
    const int height = 1 + data[1] % 12;
    const int line = kFirstSubMapLine + data[2] % (kLastSubMapLine - kFirstSubMapLine + 1);
    std::string file(reinterpret_cast<const char*>(data + 3), size - 3);
    memory_files::Serve({{kDataDirectoryPath, Directory()}, {"Data/Map/template.txt", file}});
    SeedRandom(data[0] + 256u * data[1]);

    SubMapTemplate pattern;
    const bool read = ReadSubMapTemplate(line, width, height, pattern);
    if (!memory_files::AllClosed()) __builtin_trap();
    if (read) {
        CheckPattern(pattern, width, height);
        DecorateSubMap(pattern);
        CheckPattern(pattern, width, height);
    }

    // The world and the stands are kept for the whole run: the layers hold 9,000,000 cells
    // each and the stand table 10,000 slots. The stands are emptied every 64 inputs, before
    // the templates' stands can fill them.
    static WorldMap world;
    static DisplayStandTable stands;
    static int runs = 0;
    if (++runs % 64 == 0) stands.InitDisplayStandTable();
    SubMapKeys keys;
    const CellIndex arrival = LoadSubMap(world, line, width, height, stands, keys);
    if (!memory_files::AllClosed()) __builtin_trap();
    if (arrival != -1 && !read) __builtin_trap();  // the same file, the same answer
    if (arrival < -1 || arrival >= kWorldCells) __builtin_trap();
    // A built sub-map's keys are its own: a chest's and the stand's key is a cell of the
    // pattern's corner past the world's cells, which no overworld container has.
    if (keys.keyBase != (arrival == -1 ? 0 : kSubMapKeyBase)) __builtin_trap();
    const auto inPattern = [&](int key) {
        const int cell = key - kSubMapKeyBase;
        return cell >= 0 && cell / kWorldWidth < height && cell % kWorldWidth < width;
    };
    for (int key : keys.storageKeys)
        if (key != 0 && !inPattern(key)) __builtin_trap();
    if (keys.displayStandKey != 0 && !inPattern(keys.displayStandKey)) __builtin_trap();
    return 0;
}
