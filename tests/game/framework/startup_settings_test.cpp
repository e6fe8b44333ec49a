#include "game/framework/startup_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/framework/entry.h"
#include "platform/win32/window.h"
#include "tests/support/engine_fixture.h"

namespace {

using Calls = std::vector<std::string>;

// Runs in the test's own folder, as the game runs in its run folder.
class StartupSettingsTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
    }
    void TearDown() override {
        EndEngine();
        ChangeArchiveExtension(nullptr);
        EngineFixture::TearDown();
    }

    void WriteConfig(const std::string& text) {
        std::filesystem::create_directory(folder_ + "/Save");
        std::ofstream(folder_ + "/Save/config.dat", std::ios::binary) << text;
    }

    // The recorded calls that are among the names, in order.
    Calls CallsAmong(const std::set<std::string>& names) const {
        Calls kept;
        for (const std::string& call : host_->Calls()) {
            if (names.count(call)) kept.push_back(call);
        }
        return kept;
    }
};

TEST_F(StartupSettingsTest, SettingsThenStartThenDrawingSettings) {
    ASSERT_TRUE(ApplyStartupSettings());
    // The settings are made before the window, the game's drawing and archive settings after
    // the start.
    EXPECT_EQ(CallsAmong({"CreateWindowExA"}), Calls{"CreateWindowExA"});
    EXPECT_EQ(DrawSettings.transparentKeyColour, 0x0000FFFFu);
    EXPECT_STREQ(ArchiveNameExtension(), "dat");
    EXPECT_EQ(gSystemState.settings.windowMode, 1);
    EXPECT_EQ(gSystemState.settings.windowScaleX, 1.0);
    int width = 0, height = 0;
    GetScreenSizeOrDefault(&width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 360);
    EXPECT_EQ(gSystemState.settings.logOff, 1);
    EXPECT_EQ(ArchiveFilesEnabled(), 1);
    // The title is Shift-JIS at run time.
    EXPECT_STREQ(gSystemState.settings.windowTitle, "Brask \x81`braskwold\x81` Ver1.10");
    EXPECT_FALSE(FileExists("Log.txt"));  // the log is off
}

TEST_F(StartupSettingsTest, FailedStartStopsAtOnce) {
    host_->SetDesktop({1920, 1080, 24, 60});
    DrawSettings.transparentKeyColour = 0;
    EXPECT_FALSE(ApplyStartupSettings());
    EXPECT_EQ(DrawSettings.transparentKeyColour, 0u);
}

// A run whose engine does not start ends at once: with a failure status, but for a second
// copy, which ends as a quit does. The runs follow one another in one process: a start that
// fails before the window's step, after a second copy was refused, is a failure.
TEST_F(StartupSettingsTest, ProgramEndsAtOnceWhenTheEngineDoesNotStart) {
    // The game's window class and lock are named after its title, as the engine has it.
    constexpr const char* kClassName = "Brask \x81`braskwold\x81` Ver1.10";
    const struct {
        const char* name;
        std::function<void(host::HeadlessHost&)> prepare;
        int status;
    } cases[] = {
        {"a window that cannot be made",
         [](host::HeadlessHost&) {
             WNDCLASSA taken{};
             taken.lpszClassName = kClassName;
             taken.lpfnWndProc = DefWindowProcA;
             ASSERT_NE(RegisterClassA(&taken), 0);
         },
         kExitStartFailed},
        {"a second copy",
         [](host::HeadlessHost& host) { host.HoldInstanceLockElsewhere(kClassName); }, kExitQuit},
        {"a 24-bit desktop",
         [](host::HeadlessHost& host) {
             host.SetDesktop({1920, 1080, 24, 60});
         },
         kExitStartFailed},
    };
    const host::DesktopMode desktop = host_->Desktop();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWindowManager();
        host_->SetDesktop(desktop);
        host_->ClearCalls();
        c.prepare(*host_);
        EXPECT_EQ(RunProgram(), c.status);
        EXPECT_TRUE(CallsAmong({"CreateWindowExA"}).empty());
        EXPECT_EQ(gSystemState.run.initialised, 0);
        EXPECT_STREQ(ArchiveNameExtension(), "KVA");
        EXPECT_EQ(gSystemState.settings.iconId, 102);
    }
    ResetWindowManager();
}

struct ScaleCase {
    const char* name;
    std::optional<std::string> config;  // none: no file
    bool scaleSet;
    double scale;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowScaleFromConfig : public StartupSettingsTest,
                              public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(WindowScaleFromConfig, CodeGivesScale) {
    const ScaleCase& c = GetParam();
    if (c.config) WriteConfig(*c.config);
    gSystemState.settings.windowScaleX = 1.0;  // the default
    ApplyConfiguredWindowScale();
    EXPECT_EQ(gSystemState.settings.windowScaleX, c.scale);
    EXPECT_EQ(gSystemState.settings.windowScaleY, c.scaleSet ? c.scale : 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, WindowScaleFromConfig,
    ::testing::Values(ScaleCase{"code0", "0", true, 1.0}, ScaleCase{"code1", "1", true, 2.0},
                      ScaleCase{"code2", "2\r\n", true, 2.5}, ScaleCase{"code3", "3", true, 3.0},
                      ScaleCase{"code7", "7", false, 1.0}, ScaleCase{"minus1", "-1", false, 1.0},
                      ScaleCase{"missing", std::nullopt, true, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
