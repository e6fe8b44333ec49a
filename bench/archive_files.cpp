// Files and archives in bytes per second: a 50 MB file read whole as a plain file, as a stored
// archive member and as a compressed one; the same file packed by the archive packer; and a
// file eight folders deep opened and closed through the plain set and through the
// archive-aware set (as a plain file and as an archive member).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/files/archive_files.h"
#include "engine/files/data_file.h"
#include "engine/files/file_access.h"
#include "engine/files/kva_format.h"
#include "tools/kvapack/kva_writer.h"

namespace {

constexpr std::size_t kBigFileBytes = 50u << 20;
constexpr const char* kDeepFolders = "d1/d2/d3/d4/d5/d6/d7/d8";

// Bytes shaped like a game's data: text tables, smooth pictures and already-compressed
// sound, a third of each.
std::vector<std::uint8_t> GameLikeBytes(std::size_t size) {
    std::mt19937 rng(2024);
    std::vector<std::uint8_t> out;
    out.reserve(size);
    const char* words[] = {"tile", "stone", "wood", "iron", "door", "wall", "gold", "rope",
                           "lamp", "seed",  "bush", "pick", "axe",  "cart", "rail", "gear"};
    while (out.size() < size) {
        const std::size_t part = std::min<std::size_t>(size - out.size(), 1 << 16);
        switch (rng() % 3) {
            case 0:  // a table: words and numbers
                for (std::size_t i = 0; i < part;) {
                    std::string line = std::string(words[rng() % 16]) + "," +
                                       std::to_string(rng() % 1000) + "," +
                                       std::to_string(rng() % 64) + "\r\n";
                    for (char c : line) {
                        if (i++ < part) out.push_back(std::uint8_t(c));
                    }
                }
                break;
            case 1: {  // a picture: gradients with a little noise
                std::uint8_t v = std::uint8_t(rng());
                for (std::size_t i = 0; i < part; ++i) {
                    if (i % 4 == 3) {
                        out.push_back(255);
                    } else {
                        v = std::uint8_t(v + (rng() % 3) - 1);
                        out.push_back(v);
                    }
                }
                break;
            }
            default:  // compressed sound: no redundancy
                for (std::size_t i = 0; i < part; ++i)
                    out.push_back(std::uint8_t(rng()));
        }
    }
    return out;
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The folder all benchmarks read, made once: the deep file and an archive over the deep
// folders at once; plain/, stored.kva and packed.kva (the 50 MB file) when first needed, so
// that the open benchmarks run alone without packing it. Removed when the program ends.
struct Fixture {
    std::filesystem::path root;
    std::vector<std::uint8_t> big;

    Fixture() {
        std::string templ = (std::filesystem::temp_directory_path() / "brask-bench-XXXXXX");
        root = mkdtemp(templ.data());
        WriteFile(root / kDeepFolders / "file.txt", std::vector<std::uint8_t>(100, 'x'));
        WriteFile(root / "member" / kDeepFolders / "file.txt", std::vector<std::uint8_t>(100, 'y'));
        Pack("member", "member.kva", false);
        ChangeArchiveExtension("kva");
        chdir(root.c_str());
    }
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    // The 50 MB file as a plain file and in a stored and a compressed archive.
    void MakeBigFiles() {
        if (!big.empty()) return;
        big = GameLikeBytes(kBigFileBytes);
        WriteFile(root / "plain/big.bin", big);
        WriteFile(root / "stored/big.bin", big);
        WriteFile(root / "packed/big.bin", big);
        Pack("stored", "stored.kva", false);
        Pack("packed", "packed.kva", true);
    }
    // Packs a folder and removes it, so that reads must come from the archive.
    void Pack(const char* folder, const char* archive, bool compress) {
        PackOptions options;
        options.compress = compress;
        PackDirectory((root / folder).string(), (root / archive).string(), options);
        std::filesystem::remove_all(root / folder);
    }
};

Fixture& Files() {
    static Fixture fixture;
    return fixture;
}

Fixture& BigFiles() {
    Fixture& f = Files();
    f.MakeBigFiles();
    return f;
}

void ReadWhole(benchmark::State& state, const FileAccessFunctions& set, const char* path) {
    Fixture& f = BigFiles();
    InstallFileFunctions(&set);
    std::vector<std::uint8_t> buffer(f.big.size());
    for (auto _ : state) {
        DataFileHandle file = OpenDataFile(path, 0);
        const std::size_t got = file ? ReadDataFile(buffer.data(), 1, buffer.size(), file) : 0;
        if (file) CloseDataFile(file);
        if (got != buffer.size()) state.SkipWithError("short read");
        benchmark::ClobberMemory();
    }
    if (buffer != f.big) state.SkipWithError("bytes differ");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
    InstallFileFunctions(nullptr);
}

void BM_ReadPlainFile(benchmark::State& state) {
    ReadWhole(state, PlainFileFunctions(), "plain\\big.bin");
}
void BM_ReadStoredMember(benchmark::State& state) {
    ReadWhole(state, ArchiveAwareFileFunctions(), "stored\\big.bin");
}
void BM_ReadCompressedMember(benchmark::State& state) {
    ReadWhole(state, ArchiveAwareFileFunctions(), "packed\\big.bin");
}
BENCHMARK(BM_ReadPlainFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadStoredMember)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadCompressedMember)->Unit(benchmark::kMillisecond)->UseRealTime();

// The LZ decoder alone, over an 8 MB slice of the file packed once, into a buffer in use.
void BM_DecodeLzBlock(benchmark::State& state) {
    Fixture& f = BigFiles();
    const std::vector<std::uint8_t> slice(f.big.begin(), f.big.begin() + (8 << 20));
    const std::vector<std::uint8_t> block = EncodeArchiveLz(slice);
    std::vector<std::uint8_t> out(slice.size());
    for (auto _ : state) {
        if (DecodeArchiveLz(block.data(), block.size(), out.data(), out.size()) !=
            static_cast<long long>(out.size())) {
            state.SkipWithError("decode failed");
        }
        benchmark::ClobberMemory();
    }
    if (out != slice) state.SkipWithError("bytes differ");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_DecodeLzBlock)->Unit(benchmark::kMillisecond)->UseRealTime();

// The packer over the folder that holds the 50 MB file, compressing.
void BM_KvapackPack(benchmark::State& state) {
    Fixture& f = BigFiles();
    WriteFile(f.root / "topack/big.bin", f.big);
    PackOptions options;
    options.compress = state.range(0) != 0;
    for (auto _ : state) {
        const std::string error =
            PackDirectory((f.root / "topack").string(), (f.root / "out.kva").string(), options);
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
    state.counters["ratio"] =
        double(std::filesystem::file_size(f.root / "out.kva")) / double(f.big.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.big.size()));
    std::filesystem::remove_all(f.root / "topack");
}
BENCHMARK(BM_KvapackPack)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("compress")
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

void OpenClose(benchmark::State& state, const FileAccessFunctions& set, const char* path) {
    Files();
    InstallFileFunctions(&set);
    for (auto _ : state) {
        DataFileHandle file = OpenDataFile(path, 0);
        if (!file) {
            state.SkipWithError("open failed");
            break;
        }
        CloseDataFile(file);
    }
    InstallFileFunctions(nullptr);
}

void BM_OpenPlainDepth8(benchmark::State& state) {
    OpenClose(state, PlainFileFunctions(), "d1\\d2\\d3\\d4\\d5\\d6\\d7\\d8\\file.txt");
}
void BM_OpenArchiveAwareDepth8(benchmark::State& state) {
    OpenClose(state, ArchiveAwareFileFunctions(), "d1\\d2\\d3\\d4\\d5\\d6\\d7\\d8\\file.txt");
}
void BM_OpenArchiveMemberDepth8(benchmark::State& state) {
    OpenClose(state, ArchiveAwareFileFunctions(),
              "member\\d1\\d2\\d3\\d4\\d5\\d6\\d7\\d8\\file.txt");
}
BENCHMARK(BM_OpenPlainDepth8);
BENCHMARK(BM_OpenArchiveAwareDepth8);
BENCHMARK(BM_OpenArchiveMemberDepth8);

}  // namespace

BENCHMARK_MAIN();
