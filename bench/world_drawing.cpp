// One frame of the world on the software renderer's 640 x 360 RGB565 screen: the tile window
// with tall objects and display stands, then the night's darkness with lights about, in
// frames per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_engines.h"
#include "game/play/play_state.h"
#include "game/play/world_drawing.h"

namespace {

// A 24-bit BMP sheet of across x down cells of 32 x 32, each cell one colour made from its
// index; cell 0 in the key colour, so it draws nothing.
void WriteSheet(const std::string& path, int across, int down) {
    const int width = across * 32, height = down * 32;
    const int pitch = (width * 3 + 3) / 4 * 4;
    const std::uint32_t dataBytes = std::uint32_t(pitch) * std::uint32_t(height);
    std::vector<std::uint8_t> bytes(54 + dataBytes, 0);
    auto put = [&bytes](int at, std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            bytes[std::size_t(at + i)] = std::uint8_t(value >> (8 * i));
    };
    put(0, 'B' | 'M' << 8, 2);
    put(2, 54 + dataBytes, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, std::uint32_t(width), 4);
    put(22, std::uint32_t(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int cell = (y / 32) * across + x / 32;
            std::uint8_t* p = &bytes[54 + std::size_t(height - 1 - y) * pitch + std::size_t(x) * 3];
            p[0] = cell == 0 ? 255 : std::uint8_t(cell * 37);
            p[1] = cell == 0 ? 255 : std::uint8_t(cell * 11 + (x ^ y));
            p[2] = cell == 0 ? 0 : std::uint8_t(cell * 5);
        }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A world around (1500, 1500) with varied ground, every fifth cell holding an object (some
// tall, some display stands) and a torch every 12 cells.
void MakeWorld(PlayState& s) {
    s.world.AllocateLayers();
    for (int row = 1480; row < 1520; ++row)
        for (int column = 1470; column < 1530; ++column) {
            const int k = row * kWorldWidth + column;
            s.world.terrain[std::size_t(k)] = 1 + (row * 7 + column) % 30;
            const int pick = (row * 3 + column) % 5 == 0 ? (row + column) % 4 : -1;
            const int objects[4] = {2, 53, 156, 40};
            if (pick >= 0) s.world.objects[std::size_t(k)] = objects[pick];
            if (row % 12 == 0 && column % 12 == 0) s.world.objects[std::size_t(k)] = 17;
            if (s.world.objects[std::size_t(k)] == 156) s.inventory.stands.DisplayStandAdd(k, 9, 1);
        }
    s.cameraX = s.playerX = 1500 * 32 + 11;
    s.cameraY = s.playerY = 1500 * 32 + 7;
    s.cursorX.value = s.playerX;
    s.cursorY.value = s.playerY + 40;
    s.world.clock.dayFlag = 0;
    s.world.clock.timeOfDay = 200;
    for (int i = 0; i < kSkyRecords; ++i)
        s.sky[std::size_t(i)] = {10 * i, 5 * i, 100, 100 + 5 * i};
}

void BM_DrawWorldFrame(benchmark::State& state) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("world_drawing_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    {
        SoftwareScreenEngine engine(640, 360);
        SetTransparentKeyColour(0, 255, 255);
        WriteSheet("sheet.bmp", 32, 32);
        auto s = std::make_unique<PlayState>();
        for (Sprite& sprite : s->sprites)
            sprite.LoadSpriteImages("sheet.bmp", 32, 32, 32, 32, 0, 0, 0, 0, 0, 0, 0);
        MakeWorld(*s);
        for (auto _ : state) {
            DrawTiles(*s);
            DrawCreatures(*s);
            DrawDarkness(*s, 0);
        }
        state.counters["frames_per_second"] =
            benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        s.reset();
    }
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DrawWorldFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
