// The game's text tables read through the table reader from plain files: a settings and
// progress save (two long number lines) and a table of short number and text lines, as
// the game loads them by the hundred, in bytes per second.
#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "game/framework/save_file.h"
#include "game/framework/table_reader.h"

namespace {

std::int64_t WriteBenchFile(const char* name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
    return static_cast<std::int64_t>(bytes.size());
}

// Volumes, progress, 14 x 40 keys of 8 digits and 999 flags of 3 digits.
std::string SaveText() {
    std::string text = "i,40,60,10\r\ni,120,88,120,88,1,0,3,1,27,4,15000,310,52000,2,0\r\n";
    std::vector<int> keys(14 * 40), flags(999);
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = static_cast<int>(i * 37 % 300);
    for (std::size_t i = 0; i < flags.size(); ++i)
        flags[i] = static_cast<int>(i % 3 == 0);
    AppendNumberLine(text, keys, 8);
    AppendNumberLine(text, flags, 3);
    return text;
}

void BM_ReadSaveFile(benchmark::State& state) {
    BenchFolder folder("table_bench");
    const std::int64_t bytes = WriteBenchFile("save.txt", SaveText());
    std::array<int, 3> volumes{};
    std::array<int, 15> progress{};
    std::vector<int> keys(14 * 40), flags(999);
    for (auto _ : state) {
        TableReader reader("save.txt");
        const bool read = ReadExactNumberLine(reader, volumes, kTableLineLimit) &&
                          ReadExactNumberLine(reader, progress, kTableLineLimit) &&
                          ReadExactNumberLine(reader, keys, 8192, 0) &&
                          ReadExactNumberLine(reader, flags, 8192, 0);
        if (!read) state.SkipWithError("the save was not read");
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ReadSaveFile);

// 400 lines: a picture's path, then the numbers of the thing it shows, with a comment.
std::string TableText() {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "s,Data/Picture/item" + std::to_string(i) + ".png\r\n";
        text += "i,\t" + std::to_string(i) + ",-" + std::to_string(i * 7) +
                ",12,400,3,0,1,25000//price\r\n";
    }
    return text;
}

void BM_ReadTable(benchmark::State& state) {
    BenchFolder folder("table_bench");
    const std::int64_t bytes = WriteBenchFile("table.txt", TableText());
    std::array<int, 8> values{};
    char path[64];
    for (auto _ : state) {
        TableReader reader("table.txt");
        for (int i = 0; i < 200; ++i)
            if (reader.ReadTableLine({}, path) || reader.ReadTableLine(values))
                state.SkipWithError("the table was not read");
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ReadTable);

}  // namespace

BENCHMARK_MAIN();
