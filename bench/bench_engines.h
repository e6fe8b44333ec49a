// The two graphics set-ups the drawing benchmarks measure: a software-mode graphics core on an
// RGB565 screen without a window, and the whole engine started on the headless host drawing
// through the Direct3D device. Each puts back what it set when it ends.
#pragma once

#include <cstdio>
#include <memory>

#include "engine/core/system.h"
#include "engine/core/system_state.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/graphics_mode.h"
#include "engine/graphics/screen_mode.h"
#include "engine/softrender/memimg.h"
#include "engine/softrender/soft_blend.h"
#include "platform/host/headless.h"

class SoftwareScreenEngine {
public:
    SoftwareScreenEngine(int width, int height) {
        gSystemState.run.initialised = 1;
        gSystemState.run.window.active = 1;
        gSystemState.settings.windowMode = 1;
        ScreenMode.colourBits = 16;
        BuildSoftBlendTables();
        SetupScreenFormatMemImg(&screen_, width, height, MemImgFormatRgb565);
        SetScreenMemImg(&screen_);
        SetGraphicsModeFlags(1, 0);
        ResetGraphTable();
        ResetDrawSettings();
        SelectDrawTarget(kBackScreen);
    }
    ~SoftwareScreenEngine() {
        DestroyAllGraphs();
        SetGraphicsModeFlags(0, 0);
        SetScreenMemImg(nullptr);
        ReleaseMemImg(&screen_);
        gSystemState = SystemState{};
        ScreenMode = ScreenModeState{};
    }

private:
    MEMIMG screen_{};
};

class HeadlessDeviceEngine {
public:
    // logName: the log file's name in /tmp.
    HeadlessDeviceEngine(int width, int height, const char* logName) {
        previousHost_ = host::Install(std::make_unique<host::HeadlessHost>());
        // A fresh process's state: a software run before leaves its marks.
        gSystemState = SystemState{};
        ScreenMode = ScreenModeState{};
        gSystemState.settings.windowMode = 1;
        std::snprintf(gSystemState.settings.logFolder, sizeof gSystemState.settings.logFolder,
                      "/tmp");
        std::snprintf(gSystemState.settings.logFileName, sizeof gSystemState.settings.logFileName,
                      "%s", logName);
        SetScreenMode(width, height, 16, 60);
        started_ = StartEngine() == 0 && ScreenMode.hardware == 1;
        SelectDrawTarget(kBackScreen);
    }
    ~HeadlessDeviceEngine() {
        EndEngine();
        host::Install(std::move(previousHost_));
    }
    bool Started() const { return started_; }

private:
    std::unique_ptr<host::Host> previousHost_;
    bool started_ = false;
};
