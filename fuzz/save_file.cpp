// Arbitrary save files through the game's save-data reader. The first two bytes give the
// input configuration's device count and buttons per device (valid or not: they size the
// key configuration), the rest is the save file; it is read when the save data is built,
// and the file's text is made from what was read. That text, read in turn into the same
// save data, must give the same text: the writer and the reader agree on every value they
// pass, and a read leaves nothing of the one before it.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/memory_files.h"
#include "game/framework/save_data.h"
#include "game/framework/table_reader.h"

namespace {

constexpr const char* kSavePath = "Save/progress.txt";

// The save's three lines name three files (a directory that does not is refused, and nothing
// would be read); only the progress file is there.
const std::string& Directory() {
    static const std::string text = [] {
        std::string lines;
        for (const char* line :
             {"s,//", "s,Data/input.txt", "s,//", "s,//", "s,//", "s,Save/progress.txt",
              "s,Save/world.txt", "s,//", "s,Save/player.txt"})
            lines += std::string(line) + "\r\n";
        return lines;
    }();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    char input[32];
    const int length =
        std::snprintf(input, sizeof input, "i,%d\r\ni,%d\r\n", data[0] % 20, data[1] % 40);
    memory_files::Put(kDataDirectoryPath, Directory());
    memory_files::Put("Data/input.txt", {input, static_cast<std::size_t>(length)});
    memory_files::Put(kSavePath, {reinterpret_cast<const char*>(data + 2), size - 2});
    SaveData saved;
    // The texts keep their room from run to run.
    static std::string text;
    static std::string again;
    saved.MakeSaveFileText(text);
    if (text.empty()) __builtin_trap();
    if (!memory_files::AllClosed()) __builtin_trap();
    // What the game writes of whatever it read reads back as the same file.
    const std::string& written = memory_files::Put(kSavePath, text);
    saved.LoadSaveData();
    saved.MakeSaveFileText(again);
    if (again != written) __builtin_trap();
    if (!memory_files::AllClosed()) __builtin_trap();
    return 0;
}
