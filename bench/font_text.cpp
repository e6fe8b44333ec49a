// Drawing 2,000 glyphs of cached text per frame on a 640 x 360 screen: 40 lines of 50
// characters (letters, digits, kana and kanji) in the gothic face at 16, plain, edged and
// anti-aliased, in software mode (glyphs in memory; anti-aliased text through the alpha work
// image) and on the Direct3D device (glyphs in a texture, drawn as textured quads). Reported
// as glyphs per second. The glyphs are cached before timing starts, so FreeType is not
// measured.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_engines.h"
#include "engine/fonts/double_byte.h"
#include "engine/fonts/font_handle.h"
#include "engine/fonts/text_draw.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/vertex_batch.h"

namespace {

constexpr int kScreenW = 640, kScreenH = 360;
constexpr int kLines = 40, kLineChars = 50;

// 50 characters: 30 single-byte, 20 double-byte.
std::string Line(int i) {
    const std::string words[] = {"Brask ", "2026 ", "かな", "カナ", "漢字", "ok! "};
    std::string line;
    int chars = 0;
    for (int w = i; chars < kLineChars; ++w) {
        const std::string& word = words[w % 6];
        for (size_t b = 0; b < word.size() && chars < kLineChars; ++chars)
            b += (static_cast<unsigned char>(word[b]) >= 0x80) ? 2 : 1;
        line += word;
    }
    return line;
}

// The 40 lines of a frame and their colours.
class TextFrame {
public:
    TextFrame() {
        for (int i = 0; i < kLines; ++i)
            lines_[i] = Line(i);
    }
    void Draw(int font) const {
        const DWORD white = MakeScreenColour(255, 255, 255);
        const DWORD edge = MakeScreenColour(200, 40, 40);
        for (int i = 0; i < kLines; ++i)
            DrawTextWithFont(4, i * 9 - 4, lines_[i].c_str(), white, font, edge, 0);
    }

private:
    std::string lines_[kLines];
};

// Fonts on a software screen of the frame's size.
class SoftwareFonts {
public:
    SoftwareFonts() {
        SetEngineCharset(CharsetShiftJis, 932);
        StartFontSystem();
    }
    ~SoftwareFonts() { EndFontSystem(); }

private:
    SoftwareScreenEngine screen_{kScreenW, kScreenH};
};

// Fonts of the engine started on the Direct3D device.
class DeviceFonts {
public:
    DeviceFonts() { SetEngineCharset(CharsetShiftJis, 932); }
    bool Started() const { return engine_.Started(); }

private:
    HeadlessDeviceEngine engine_{kScreenW, kScreenH, "bench_font_text.log"};
};

void BM_SoftwareText(benchmark::State& state) {
    SoftwareFonts fonts;
    const TextFrame frame;
    const int font = CreateFontToHandle(nullptr, 16, -1, int(state.range(0)), -1, -1, 0, -1, -1);
    frame.Draw(font);  // fills the cache
    for (auto _ : state)
        frame.Draw(font);
    state.SetItemsProcessed(state.iterations() * kLines * kLineChars);
    DeleteFontHandle(font);
}
BENCHMARK(BM_SoftwareText)->Arg(0)->Arg(kFontEdged)->Arg(kFontAntiAliased);

void BM_Direct3DText(benchmark::State& state) {
    DeviceFonts fonts;
    if (!fonts.Started()) {
        state.SkipWithError("the engine did not start in Direct3D mode");
        return;
    }
    const TextFrame frame;
    const int font = CreateFontToHandle(nullptr, 16, -1, int(state.range(0)), -1, -1, 0, -1, -1);
    frame.Draw(font);  // fills the cache
    for (auto _ : state) {
        frame.Draw(font);
        FlushVertexBatch();
        EndDeviceScene();
    }
    state.SetItemsProcessed(state.iterations() * kLines * kLineChars);
    DeleteFontHandle(font);
}
BENCHMARK(BM_Direct3DText)->Arg(0)->Arg(kFontEdged)->Arg(kFontAntiAliased);

}  // namespace

BENCHMARK_MAIN();
