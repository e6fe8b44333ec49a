// Arbitrary save files through the game's save-data reader. The first two bytes give the
// input configuration's device count and buttons per device (valid or not: they size the
// key configuration), the rest is the save file; it is read when the save data is built,
// and the file's text is made from what was read. That text, read in turn into the same
// save data, must give the same text: the writer and the reader agree on every value they
// pass, and a read leaves nothing of the one before it.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "fuzz/memory_files.h"
#include "game/framework/save_data.h"
#include "game/framework/table_reader.h"

namespace {

const std::string& Directory() {
    static const std::string text = [] {
        std::string lines;
        for (const char* line :
             {"s,//", "s,Data/input.txt", "s,//", "s,//", "s,//", "s,Save/progress.txt"})
            lines += std::string(line) + "\r\n";
        return lines;
    }();
    return text;
}

// Serves the directory, the input configuration and `save` (moved in, not copied: the
// inputs run to kilobytes); the save file's bytes as served.
const std::string& Serve(const std::string& input, std::string save) {
    std::map<std::string, std::string> files;
    files.emplace(kDataDirectoryPath, Directory());
    files.emplace("Data/input.txt", input);
    files.emplace("Save/progress.txt", std::move(save));
    memory_files::Serve(std::move(files));
    return memory_files::State().bytes.at("Save/progress.txt");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string input =
        "i," + std::to_string(data[0] % 20) + "\r\ni," + std::to_string(data[1] % 40) + "\r\n";
    Serve(input, std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    SaveData saved;
    std::string text = saved.SaveFileText();
    if (text.empty()) __builtin_trap();
    if (!memory_files::AllClosed()) __builtin_trap();
    // What the game writes of whatever it read reads back as the same file.
    const std::string& written = Serve(input, std::move(text));
    saved.LoadSaveData();
    if (saved.SaveFileText() != written) __builtin_trap();
    if (!memory_files::AllClosed()) __builtin_trap();
    return 0;
}
