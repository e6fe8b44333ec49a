// Arbitrary save files through the game's save-data reader. The first two bytes give the
// input configuration's device count and buttons per device (valid or not: they size the
// key configuration), the rest is the save file; it is read when the save data is built
// and read again, and the file's text is made from what was read. That text, read in turn,
// must give the same text: the writer and the reader agree on every value they pass.
#include <cstdint>
#include <string>

#include "fuzz/memory_files.h"
#include "game/framework/save_data.h"
#include "game/framework/table_reader.h"

namespace {

std::string Directory() {
    std::string text;
    const char* lines[] = {"s,//", "s,Data/input.txt",   "s,//", "s,//",
                           "s,//", "s,Save/progress.txt"};
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string input =
        "i," + std::to_string(data[0] % 20) + "\r\ni," + std::to_string(data[1] % 40) + "\r\n";
    std::string save(reinterpret_cast<const char*>(data + 2), size - 2);
    memory_files::Serve({{kDataDirectoryPath, Directory()},
                         {"Data/input.txt", input},
                         {"Save/progress.txt", save}});
    std::string text;
    {
        SaveData saved;
        saved.LoadSaveData();
        text = saved.SaveFileText();
        if (text.empty()) __builtin_trap();
    }
    if (!memory_files::AllClosed()) __builtin_trap();
    // What the game writes of whatever it read reads back as the same file.
    memory_files::Serve({{kDataDirectoryPath, Directory()},
                         {"Data/input.txt", input},
                         {"Save/progress.txt", text}});
    {
        SaveData again;
        if (again.SaveFileText() != text) __builtin_trap();
    }
    if (!memory_files::AllClosed()) __builtin_trap();
    return 0;
}
