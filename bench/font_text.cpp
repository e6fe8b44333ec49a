// Drawing 2,000 glyphs of cached text per frame on a 640 x 360 screen in software mode: 40
// lines of 50 characters (letters, digits, kana and kanji) in the gothic face at 16, plain,
// edged and anti-aliased (the last through the alpha work image). Reported as glyphs per
// second. The glyphs are cached before timing starts, so FreeType is not measured.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/system_state.h"
#include "engine/fonts/double_byte.h"
#include "engine/fonts/font_handle.h"
#include "engine/fonts/text_draw.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/graphics_mode.h"
#include "engine/graphics/screen_mode.h"
#include "engine/softrender/memimg.h"
#include "engine/softrender/soft_blend.h"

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

class SoftwareFonts {
public:
    SoftwareFonts() {
        gSystemState.run.initialised = 1;
        gSystemState.run.window.active = 1;
        gSystemState.settings.windowMode = 1;
        ScreenMode.colourBits = 16;
        SetEngineCharset(CharsetShiftJis, 932);
        BuildSoftBlendTables();
        SetupScreenFormatMemImg(&screen_, kScreenW, kScreenH, MemImgFormatRgb565);
        SetScreenMemImg(&screen_);
        SetGraphicsModeFlags(1, 0);
        ResetGraphTable();
        ResetDrawSettings();
        SelectDrawTarget(kBackScreen);
        StartFontSystem();
        white_ = MakeScreenColour(255, 255, 255);
        edge_ = MakeScreenColour(200, 40, 40);
        for (int i = 0; i < kLines; ++i)
            lines_[i] = Line(i);
    }
    ~SoftwareFonts() {
        EndFontSystem();
        DestroyAllGraphs();
        SetGraphicsModeFlags(0, 0);
        SetScreenMemImg(nullptr);
        ReleaseMemImg(&screen_);
    }
    void Frame(int font) {
        for (int i = 0; i < kLines; ++i)
            DrawTextWithFont(4, i * 9 - 4, lines_[i].c_str(), white_, font, edge_, 0);
    }

private:
    DWORD white_ = 0;
    DWORD edge_ = 0;
    MEMIMG screen_{};
    std::string lines_[kLines];
};

void BM_SoftwareText(benchmark::State& state) {
    SoftwareFonts fonts;
    const int font = CreateFontToHandle(nullptr, 16, -1, int(state.range(0)), -1, -1, 0, -1, -1);
    fonts.Frame(font);  // fills the cache
    for (auto _ : state)
        fonts.Frame(font);
    state.SetItemsProcessed(state.iterations() * kLines * kLineChars);
    DeleteFontHandle(font);
}
BENCHMARK(BM_SoftwareText)->Arg(0)->Arg(kFontEdged)->Arg(kFontAntiAliased);

}  // namespace

BENCHMARK_MAIN();
