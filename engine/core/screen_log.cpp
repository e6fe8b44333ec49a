#include "engine/core/screen_log.h"

#include <cstring>

#include "engine/core/window.h"
#include "engine/fonts/font_handle.h"
#include "engine/fonts/text_draw.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graphics_mode.h"
#include "engine/graphics/screen_mode.h"

namespace {

constexpr int kLineHeight = 16;

// The on-screen log; its own block, since it lives from the end of the start-up to the
// start of the shut-down, apart from the engine's log file.
struct ScreenLogState {
    int initialised;
    char lines[kScreenLogLines][kScreenLogLineBytes];
    int fontSize;
    int font;      // -1 while none
    int fontLost;  // 1 while the font must be made; the font's lost flag
    int shown;
};
ScreenLogState gScreenLog = {0, {}, kLineHeight, -1, 1, 0};

}  // namespace

int InitScreenLog() {
    if (!IsGraphicsStarted() || GetMainWindow() == nullptr) return -1;
    if (gScreenLog.initialised) return 0;
    gScreenLog.initialised = 1;
    gScreenLog.fontSize = kLineHeight;
    gScreenLog.font = -1;
    gScreenLog.fontLost = 1;
    CreateScreenLogFont();
    gScreenLog.shown = 0;
    std::memset(gScreenLog.lines, 0, sizeof gScreenLog.lines);
    return 0;
}

int CreateScreenLogFont() {
    if (!gScreenLog.initialised && InitScreenLog() != 0) return 0;
    if (!gScreenLog.fontLost) return 0;
    gScreenLog.font =
        CreateFontToHandle(nullptr, gScreenLog.fontSize, 4, kFontEdged, -1, -1, 0, -1, -1);
    // A font that could not be made is tried again at the next use.
    if (SetFontHandleLostFlag(gScreenLog.font, &gScreenLog.fontLost) != 0) gScreenLog.fontLost = 1;
    return 0;
}

int DrawScreenLog() {
    if (!gScreenLog.initialised && InitScreenLog() != 0) return 0;
    CreateScreenLogFont();
    int width = 0, height = 0;
    GetScreenSizeOrDefault(&width, &height);
    int count = height / kLineHeight;
    if (count > kScreenLogLines) count = kScreenLogLines;
    const DWORD white = MakeScreenColour(255, 255, 255);
    const DWORD black = MakeScreenColour(0, 0, 0);
    for (int i = 0; i < count; ++i)
        DrawTextWithFont(0, kLineHeight * i, gScreenLog.lines[i], white, gScreenLog.font, black, 0);
    return 0;
}

int GetScreenLogState() {
    return gScreenLog.shown;
}

int EndScreenLog() {
    if (IsFontHandleValid(gScreenLog.font)) DeleteFontHandle(gScreenLog.font);
    gScreenLog.fontLost = 1;
    gScreenLog.font = -1;
    gScreenLog.initialised = 0;
    return 0;
}
