// Speed of the small helpers that run in inner loops: the random numbers of world
// generation and the multibyte string walkers of the file and font code.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/random.h"
#include "engine/core/strings.h"
#include "engine/fonts/double_byte.h"

namespace {

void BM_RandomInRange(benchmark::State& state) {
    SeedRandom(4357);
    for (auto _ : state)
        benchmark::DoNotOptimize(RandomInRange(999));
}
BENCHMARK(BM_RandomInRange);

// A long Shift-JIS path whose trail bytes include backslashes, with one real one at the end.
std::string LongShiftJisPath() {
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text +=
            "\x83\x5C"
            "ab\x95\x5C";
    return text + "\\end";
}

void BM_StrFindByteShiftJis(benchmark::State& state) {
    SetEngineCharset(CharsetShiftJis, 932);
    const std::string text = LongShiftJisPath();
    for (auto _ : state)
        benchmark::DoNotOptimize(StrFindByte(text.c_str(), '\\'));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_StrFindByteShiftJis);

void BM_ClassifyLastByte(benchmark::State& state) {
    const std::string text = LongShiftJisPath();
    const int last = static_cast<int>(text.size()) - 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(ClassifyDoubleByteAt(text.c_str(), last, CharsetShiftJis));
}
BENCHMARK(BM_ClassifyLastByte);

void BM_ParseDecimal(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseDecimal("i,\t-2147483648,"));
}
BENCHMARK(BM_ParseDecimal);

}  // namespace

BENCHMARK_MAIN();
