/*
 * Configures the engine in two stages: windowed mode, no log file, a 640x360 16-bit 60 Hz screen,
 * the saved window scale and the title before StartEngine, then the draw target, transparent
 * colour and archive reading once it has started. If the start fails, the second stage is skipped.
 */
#include "game/framework/startup_settings.h"

#include "engine/engine.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 360;
constexpr int kScreenColourBits = 16;
constexpr int kScreenRefreshRate = 60;

}  // namespace

void ApplyConfiguredWindowScale() {
    static constexpr double kScales[] = {1.0, 2.0, 2.5, 3.0};
    int code = 0;
    DataFileHandle file = OpenDataFile("Save/config.dat", 0);
    if (file != 0) {
        ScanDataFile(file, "%d", &code);
        CloseDataFile(file);
    }
    // The range test keeps the code a valid index into the four scales.
    if (code >= 0 && code <= 3) SetWindowScale(kScales[code], -1.0);
}

bool ApplyStartupSettings() {
    ChangeWindowMode(1);
    SetLogFileOutput(0);
    SetScreenMode(kScreenWidth, kScreenHeight, kScreenColourBits, kScreenRefreshRate);
    ApplyConfiguredWindowScale();
    SetWindowTitle("Brask ～braskwold～ Ver1.10");
    // The scenes decide what closing the window does: the play scene saves first.
    SetCloseDoesNotDestroy(1);
    // Only -1 counts as a failed start.
    if (StartEngine() == -1) return false;
    SelectDrawTarget(kBackScreen);
    SetTransparentKeyColour(0, 255, 255);
    EnableArchiveFiles(1);
    ChangeArchiveExtension("dat");
    return true;
}
