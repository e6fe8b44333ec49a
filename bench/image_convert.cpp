// Speed of the pixel-format conversion on a 256 x 256 rectangle: the direct paths against
// the general conversion (forced by the mirror flag), and the DXT5 decode.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "engine/core/memory.h"

#include "engine/images/convert.h"
#include "engine/images/dxt.h"

namespace {

// Both buffers are sized at 4 bytes per pixel for this side (256 * 256 * 4 = 262144 bytes), so any
// of the three formats below fits in either one.
constexpr int kSide = 256;

// Maps a benchmark argument to a format: 0 is 16-bit with 5-6-5 red, green and blue masks and a
// zero alpha mask, 1 is XRGB8, and any other value falls through to RGB8.
PixelFormat Format(int which) {
    PixelFormat f{};
    switch (which) {
        case 0:
            SetPixelFormatFromMasks(&f, 16, 0xF800, 0x07E0, 0x001F, 0);
            break;
        case 1:
            SetXrgb8PixelFormat(&f);
            break;
        default:
            SetRgb8PixelFormat(&f);
            break;
    }
    return f;
}

// Arguments: source format, destination format, mirror (1 forces the general conversion).
void BM_Convert(benchmark::State& state) {
    PixelFormat source = Format(static_cast<int>(state.range(0)));
    PixelFormat dest = Format(static_cast<int>(state.range(1)));
    std::vector<uint8_t> src(kSide * kSide * 4, 0x5A), dst(kSide * kSide * 4);
    RECT rect{0, 0, kSide, kSide};
    for (auto _ : state) {
        // Each pitch is the width times that format's bytes per pixel, so rows are packed with no
        // padding, and the third argument lands in the mirror position.
        ConvertPixelFormatBlt(dst.data(), kSide * dest.bytesPerPixel, &dest, src.data(),
                              kSide * source.bytesPerPixel, &source, nullptr, 0, nullptr, 0, 0,
                              &rect, static_cast<int>(state.range(2)), 0, 0, 0, 0, 0, 0, 0);
        // Keeps the compiler from dropping the conversion, since nothing ever reads dst.
        benchmark::DoNotOptimize(dst.data());
    }
    // Counting pixels makes the reported rate pixels per second, 65536 for each iteration.
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
// Each source and destination pair runs once with mirror 0 and once with mirror 1; for example {0,
// 1, x} converts the 5-6-5 format to XRGB8.
BENCHMARK(BM_Convert)
    ->Args({0, 1, 0})
    ->Args({0, 1, 1})
    ->Args({2, 0, 0})
    ->Args({2, 0, 1})
    ->Args({1, 0, 0})
    ->Args({1, 0, 1});

void BM_DecodeDxt5(benchmark::State& state) {
    // DXT5 stores each 4 x 4 block in 16 bytes, so (256 / 4) * (256 / 4) * 16 = 65536 bytes of
    // identical blocks.
    std::vector<uint8_t> blocks((kSide / 4) * (kSide / 4) * 16, 0x3C);
    for (auto _ : state) {
        // Every iteration builds a fresh image, allocates and copies the blocks in, decodes and
        // releases, so the allocation, the copy and the release are timed along with the decode.
        BaseImage image{};
        SetArgb8PixelFormat(&image.format);
        image.format.compression = 5;
        image.width = image.height = kSide;
        image.pixels = static_cast<uint8_t*>(MemAlloc(blocks.size(), __FILE__, __LINE__));
        std::copy(blocks.begin(), blocks.end(), image.pixels);
        DecodeDxtBaseImageToArgb(&image);
        ReleaseBaseImage(&image);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_DecodeDxt5);

}  // namespace

BENCHMARK_MAIN();
