/*
 * Holds the screen mode (size, colour depth, refresh rate) in ScreenMode and changes it by
 * shutting the graphics core down and restarting it, falling back through safer modes until one
 * starts. A full-screen 320x240 request is emulated on a 640x480 mode, and the size getters report
 * 320x240 back while that flag or the doubled-small flag is set. The display-mode list is filled
 * from EnumDisplaySettingsA on first query and lives apart from ScreenMode until freed.
 * Full-screen desktop changes go through ChangeDisplaySettingsA, and a flag records that the
 * engine made one so it can be undone later.
 */
#include "engine/graphics/screen_mode.h"

#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/system.h"
#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graphics_system.h"
#include "engine/graphics/vertex_batch.h"
#include "platform/win32/display.h"

ScreenModeState ScreenMode = {};

namespace {

// The display-mode list; kept apart from ScreenMode, which describes the screen itself.
struct DisplayModeListState {
    DisplayModeRecord* records = nullptr;
    int count = 0;
    // Set after an enumeration even when it found no modes, so queries do not enumerate again
    // until FreeDisplayModeList clears it.
    bool built = false;
};
DisplayModeListState gDisplayModes;

// ApplyScreenMode changes nothing unless this holds, either during initialisation or after it.
bool IsEngineStarting() {
    return gSystemState.initialising || gSystemState.run.initialised;
}

bool IsKnownDepth(int bits) {
    return bits == 8 || bits == 16 || bits == 32;
}

bool IsScreen320x240() {
    return ScreenMode.width == 320 && ScreenMode.height == 240;
}

void EnsureDisplayModeList() {
    if (!gDisplayModes.built) EnumerateDisplayModes(nullptr, nullptr);
}

struct ModeValues {
    int width, height, colourBits, refreshRate;
    bool operator==(const ModeValues&) const = default;
};

ModeValues CurrentMode() {
    return {ScreenMode.width, ScreenMode.height, ScreenMode.colourBits, ScreenMode.refreshRate};
}

// Only the four mode values are written; the emulation and doubled-small flags are left as they
// are.
void StoreMode(const ModeValues& mode) {
    ScreenMode.width = mode.width;
    ScreenMode.height = mode.height;
    ScreenMode.colourBits = mode.colourBits;
    ScreenMode.refreshRate = mode.refreshRate;
}

// Restarts the graphics core in a mode: true when it started.
bool RestartIn(const ModeValues& mode) {
    // The mode is stored first, so the restart reads it and ScreenMode ends up holding whichever
    // mode last started.
    StoreMode(mode);
    return StartGraphicsSystem() == 0;
}

// The target of ApplyScreenMode step 2: -1 values keep the current ones.
ModeValues TargetMode(int width, int height, int colourBits, int windowModeChange,
                      int refreshRate) {
    // Example: a full-screen request for 320x240 sets emulation320 and targets 640x480. A later
    // window-mode change while emulating at 640x480 targets 320x240 again and leaves the flag set.
    // Any other request clears the flag. The flag is written here even when ApplyScreenMode later
    // returns without a change.
    ModeValues target = CurrentMode();
    if (IsFullScreenMode() && width == 320 && height == 240) {
        ScreenMode.emulation320 = 1;
        target.width = 640;
        target.height = 480;
    } else if (!IsFullScreenMode() && windowModeChange && ScreenMode.emulation320 &&
               ScreenMode.width == 640 && ScreenMode.height == 480) {
        target.width = 320;
        target.height = 240;
    } else {
        ScreenMode.emulation320 = 0;
        if (width != -1) target.width = width;
        if (height != -1) target.height = height;
    }
    if (colourBits != -1) target.colourBits = colourBits;
    if (refreshRate != -1) target.refreshRate = refreshRate;
    return target;
}

}  // namespace

int SetScreenMode(int width, int height, int colourBits, int refreshRate) {
    // Before the run is initialised, a valid mode is only stored for startup; it is not checked
    // against the display list.
    if (width <= 0 || height <= 0 || !IsKnownDepth(colourBits)) return -1;
    if (!gSystemState.run.initialised) {
        StoreMode({width, height, colourBits, refreshRate});
        return 0;
    }
    ModeValues before = CurrentMode();
    ApplyScreenMode(width, height, colourBits, 0, refreshRate);
    ModeValues now = CurrentMode();
    // Returns 0 when the exact mode is in effect. Returns -2 when the mode changed but landed on
    // the 640x480 16-bit fallback. Returns -1 otherwise.
    if (now == ModeValues{width, height, colourBits, refreshRate}) return 0;
    if (!(now == before) && now == ModeValues{640, 480, 16, 0}) return -2;
    return -1;
}

int ApplyScreenMode(int width, int height, int colourBits, int windowModeChange, int refreshRate) {
    // Pending vertices were built for the current device, so they are drawn before it can be
    // restarted.
    FlushVertexBatch();
    bool started = ScreenMode.initialised != 0;
    ModeValues target = TargetMode(width, height, colourBits, windowModeChange, refreshRate);
    if (target == CurrentMode() && !windowModeChange) return 0;

    LogWrite("画面モード変更処理を開始します\n");
    LogIndentIn();
    ModeValues previous = CurrentMode();
    // A full-screen target that is missing from the display list, or an engine not yet
    // initialising, leaves the mode unchanged and still returns 0.
    if (!IsEngineStarting() ||
        (IsFullScreenMode() &&
         !IsDisplayModeAvailable(target.width, target.height, target.colourBits))) {
        LogIndentOut();
        return 0;
    }
    // The core is shut down only if it was running; a failed restart then tries the next fallback.
    if (started) ShutdownGraphicsSystem();
    bool ok = RestartIn(target);
    // Fallback order: the target; for 320x240, 640x480 with doubledSmall set; the previous mode;
    // 640x480 at 16 bits and default refresh. If all of these fail, the engine exits.
    if (!ok && target.width == 320 && target.height == 240) {
        ScreenMode.doubledSmall = 1;
        ok = RestartIn({640, 480, target.colourBits, target.refreshRate});
    }
    if (!ok) ok = RestartIn(previous);
    if (!ok) ok = RestartIn({640, 480, 16, 0});
    if (!ok) EngineFatalExit("予期せぬ画面モード変更不能現象が起きました2\n");

    if (!IsFullScreenMode()) ApplyWindowStyle();
    LogIndentOut();
    LogWrite("画面モード変更処理は正常に終了しました\n");
    PumpWindowMessages();
    SelectDrawTarget(-2);
    return 0;
}

int GetScreenModeSize(int* width, int* height, int* colourBits) {
    // Either small-screen flag hides the 640x480 actually in use, so callers see 320x240.
    bool small = ScreenMode.emulation320 || ScreenMode.doubledSmall;
    if (width) *width = small ? 320 : ScreenMode.width;
    if (height) *height = small ? 240 : ScreenMode.height;
    if (colourBits) *colourBits = ScreenMode.colourBits;
    return 0;
}

int GetScreenSizeOrDefault(int* width, int* height) {
    // A zero size means no mode has been stored yet; each axis falls back to 640 or 480 on its
    // own.
    if (width) *width = ScreenMode.width == 0 ? 640 : ScreenMode.width;
    if (height) *height = ScreenMode.height == 0 ? 480 : ScreenMode.height;
    return 0;
}

int IsFullScreenMode() {
    return gSystemState.settings.windowMode == 0 ? 1 : 0;
}

int SetVSyncWait(int flag) {
    // The flag is kept inverted. Before the run is initialised it is also recorded as the request
    // that startup uses.
    ScreenMode.vsyncOff = flag == 0 ? 1 : 0;
    if (!gSystemState.run.initialised) ScreenMode.vsyncOffRequest = ScreenMode.vsyncOff;
    return 0;
}

int GetVSyncWait() {
    return ScreenMode.vsyncOff ? 0 : 1;
}

int SetDoubledSmallScreenFlag(int flag) {
    ScreenMode.doubledSmall = flag;
    return 0;
}

// Works in two passes: it first counts modes above 15 bits per pixel, then allocates exactly that
// many records and fills them. The pointer returned through records stays owned by the list and is
// freed by the next enumeration or by FreeDisplayModeList.
int EnumerateDisplayModes(int* count, DisplayModeRecord** records) {
    FreeDisplayModeList();
    DEVMODEA mode{};
    int wanted = 0;
    for (DWORD i = 0;; ++i) {
        mode = DEVMODEA{};
        mode.dmSize = sizeof mode;
        if (!EnumDisplaySettingsA(nullptr, i, &mode)) break;
        if (mode.dmBitsPerPel > 15) ++wanted;
    }
    gDisplayModes.built = true;
    if (wanted > 0) {
        gDisplayModes.records =
            static_cast<DisplayModeRecord*>(std::calloc(wanted, sizeof(DisplayModeRecord)));
    }
    // The second pass stores no more than the first counted: the driver's list may change.
    for (DWORD i = 0; gDisplayModes.records && gDisplayModes.count < wanted; ++i) {
        mode = DEVMODEA{};
        mode.dmSize = sizeof mode;
        if (!EnumDisplaySettingsA(nullptr, i, &mode)) break;
        if (mode.dmBitsPerPel <= 15) continue;
        gDisplayModes.records[gDisplayModes.count++] = {
            static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight),
            static_cast<int>(mode.dmBitsPerPel), static_cast<int>(mode.dmDisplayFrequency)};
    }
    if (count) *count = gDisplayModes.count;
    if (records) *records = gDisplayModes.records;
    return 0;
}

int GetDisplayModeCount() {
    EnsureDisplayModeList();
    return gDisplayModes.count;
}

DisplayModeRecord* GetDisplayModeEntry(DisplayModeRecord* out, int index) {
    EnsureDisplayModeList();
    if (index < 0 || index >= gDisplayModes.count) {
        *out = {-1, -1, -1, -1};
    } else {
        *out = gDisplayModes.records[index];
    }
    return out;
}

// Refresh rate is not compared, so any rate of a matching size and depth counts.
int IsDisplayModeAvailable(int width, int height, int colourBits) {
    EnsureDisplayModeList();
    for (int i = 0; i < gDisplayModes.count; ++i) {
        const DisplayModeRecord& m = gDisplayModes.records[i];
        if (m.width == width && m.height == height && m.colourBits == colourBits) return 1;
    }
    return 0;
}

void FreeDisplayModeList() {
    std::free(gDisplayModes.records);
    // Clearing built makes the next query enumerate again.
    gDisplayModes = DisplayModeListState{};
}

int SetFullScreenDisplayMode() {
    LogWriteFormat("画面モードの変更処理を開始します %u x %u  %u bit ",
                   static_cast<unsigned>(ScreenMode.width),
                   static_cast<unsigned>(ScreenMode.height),
                   static_cast<unsigned>(ScreenMode.colourBits));
    LogIndentIn();
    int result = -1;
    // Only 16 and 32 bits are attempted; other depths log nothing further and return -1.
    if (ScreenMode.colourBits == 16 || ScreenMode.colourBits == 32) {
        LogWrite("画面解像度を変更します... ");
        DEVMODEA mode{};
        mode.dmSize = sizeof mode;
        mode.dmBitsPerPel = ScreenMode.colourBits;
        mode.dmPelsWidth = ScreenMode.width;
        mode.dmPelsHeight = ScreenMode.height;
        mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        if (ScreenMode.refreshRate != 0) {
            mode.dmDisplayFrequency = ScreenMode.refreshRate;
            mode.dmFields |= DM_DISPLAYFREQUENCY;
        }
        bool changed = ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
        // The first attempt asks for the stored refresh rate with CDS_FULLSCREEN. The retry drops
        // the rate, clears the stored one and passes no flags. For 320x240, a third try uses
        // 640x480 without that rate and marks doubledSmall.
        if (!changed) {
            mode.dmDisplayFrequency = 0;
            mode.dmFields &= ~DM_DISPLAYFREQUENCY;
            ScreenMode.refreshRate = 0;
            changed = ChangeDisplaySettingsA(&mode, 0) == DISP_CHANGE_SUCCESSFUL;
        }
        if (!changed && IsScreen320x240()) {
            ScreenMode.width = 640;
            ScreenMode.height = 480;
            ScreenMode.doubledSmall = 1;
            mode.dmPelsWidth = 640;
            mode.dmPelsHeight = 480;
            changed = ChangeDisplaySettingsA(&mode, 0) == DISP_CHANGE_SUCCESSFUL;
            if (changed) ApplyWindowStyle();
        }
        if (changed) {
            LogWrite("成功しました\n");
            // RestoreDesktopDisplayMode only reverts the display when this is set.
            ScreenMode.displayChangedByEngine = 1;
            result = 0;
        } else {
            LogWrite("画面モードの変更に失敗しました\n");
        }
    }
    LogIndentOut();
    return result;
}

void RestoreDesktopDisplayMode() {
    if (!ScreenMode.displayChangedByEngine) return;
    ChangeDisplaySettingsA(nullptr, 0);
    ScreenMode.displayChangedByEngine = 0;
}

int IsDisplayChangedByEngine() {
    return ScreenMode.displayChangedByEngine;
}

int SettleFullScreenMode() {
    int width, height;
    GetScreenSizeOrDefault(&width, &height);
    bool small = width == 320 && height == 240;
    bool found = false;
    // Only width and height are matched, and GetDisplayModeCount builds the list on first use.
    for (int i = 0; i < GetDisplayModeCount() && !found; ++i) {
        DisplayModeRecord m;
        GetDisplayModeEntry(&m, i);
        found = m.width == width && m.height == height;
    }
    // A size the display lacks calls ChangeWindowMode(1), except 320x240 without softwareOnly,
    // which is then emulated at 640x480 if still full screen.
    if (!found && !(small && !ScreenMode.softwareOnly)) ChangeWindowMode(1);
    if (small && IsFullScreenMode()) {
        ScreenMode.emulation320 = 1;
        ScreenMode.width = 640;
        ScreenMode.height = 480;
    }
    return 0;
}
