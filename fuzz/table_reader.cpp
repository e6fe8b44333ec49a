// Arbitrary table files through the game's table reader. Three leading bytes choose the
// capacities of the values and text arrays and a line number; the rest is the file, read
// line by line, by line number, in long lines and as the data directory. The arrays are
// exactly as large as chosen, so a write past them is seen by the address checker.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/memory_files.h"
#include "game/framework/table_reader.h"

namespace {

constexpr int kMaxLines = 64;

void ReadAllLines(TableReader& reader, std::vector<int>& values, std::vector<char>& text,
                  int longLimit) {
    for (int line = 0; line < kMaxLines && reader.PeekTableLineKind() != -1; ++line) {
        if (line % 3 == 2)
            reader.ReadLongTableLine(values, text, longLimit);
        else
            reader.ReadTableLine(values, text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    std::vector<int> values(data[0] % 32);
    std::vector<char> text(data[1] % 160);
    const int lineNumber = data[2] % 16;
    std::string file(reinterpret_cast<const char*>(data + 3), size - 3);
    memory_files::Serve({{"table.txt", file}, {kDataDirectoryPath, file}});
    {
        TableReader reader("table.txt");
        ReadAllLines(reader, values, text, 8 + data[2]);
        reader.ReadTableLineAt(lineNumber, values, text);
        reader.ReadTableLine(values, text);
    }
    // The directory names a file by one of its lines: the file itself, or nothing.
    TableReader named;
    if (OpenDirectoryTable(named, lineNumber)) ReadAllLines(named, values, text, 64);
    named.CloseTableIfOpen();
    if (!memory_files::AllClosed()) __builtin_trap();
    return 0;
}
