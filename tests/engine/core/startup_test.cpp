/*
 * Checks engine start and end through the calls the fake host records. kStartupCalls and
 * kShutdownCalls give the exact sequences. Helpers cut these down for a start that fails partway,
 * where the record must be the start-up calls made so far followed by the shut-down of only what
 * had started. StartupTest removes time prefixes from the log, enters the fixture's folder and
 * ends the engine after every test. Further tests cover parts switched off, a second start, an end
 * without a start, a 24-bit desktop, a COM failure, a missing library, the working directory,
 * settings made before start and fatal exits in a child process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/system.h"
#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "engine/graphics/model_layer.h"
#include "engine/graphics/screen_mode.h"
#include "platform/win32/win32.h"
#include "tests/support/engine_fixture.h"

namespace {

using Calls = std::vector<std::string>;

// clang-format off
const Calls kStartupCalls = {
    "LoadLibraryA ws2_32.dll", "LoadLibraryA Imm32.dll", "LoadLibraryA winmm.dll", "LoadLibraryA ole32.dll",
    "LoadLibraryA dwmapi.dll", "LoadLibraryA User32.dll",
    "CoInitialize",
    "CreateWindowExA", "CoCreateInstance dinput.dll",
    // Sound: the compression manager, the device object, then the device report's
    // enumeration.
    "LoadLibraryA msacm32.dll", "CoCreateInstance DSOUND.DLL", "IDirectSound::Initialize",
    "LoadLibraryA DSOUND.DLL", "DirectSoundEnumerateA", "FreeLibrary DSOUND.DLL",
    "LoadLibraryA d3d9.dll", "CoCreateInstance ddraw.dll", "CoCreateInstance DirectDraw7",
    "IDirectDraw7::Initialize", "Direct3DCreate9Ex", "IDirect3D9Ex::CreateDeviceEx",
};
// clang-format on

const Calls kShutdownCalls = {
    "IDirect3DDevice9 released",
    "IDirect3D9 released",
    "FreeLibrary d3d9.dll",
    "IDirectInput::Release",
    "IDirectSound::Release",
    "FreeLibrary msacm32.dll",
    "DestroyWindow",
    "UnregisterClassA",
    "CoUninitialize",
    "FreeLibrary dwmapi.dll",
    "FreeLibrary User32.dll",
    "FreeLibrary ws2_32.dll",
    "FreeLibrary Imm32.dll",
    "FreeLibrary winmm.dll",
    "FreeLibrary ole32.dll",
};

// a is taken by value, so the caller's list stays as it was; the result is a followed by b.
Calls Join(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The start-up calls up to and including `failing`.
Calls StartupUpTo(const std::string& failing) {
    // If failing is not in the list, every start-up call is returned.
    Calls calls;
    for (const std::string& call : kStartupCalls) {
        calls.push_back(call);
        if (call == failing) break;
    }
    return calls;
}

class StartupTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Without the time prefix the log text does not depend on the clock, which lets tests
        // compare whole lines exactly.
        gSystemState.settings.logNoTimePrefix = 1;
        EnterFolder();
    }
    void TearDown() override {
        // Ending runs even after a test has ended the engine itself or the start failed; with
        // nothing started, EndEngine returns 0 and records no calls.
        EndEngine();
        EngineFixture::TearDown();
    }
};

TEST_F(StartupTest, StartAndEndRunTheirStepsInOrder) {
    ASSERT_EQ(StartEngine(), 0);
    EXPECT_EQ(host_->Calls(), kStartupCalls);
    EXPECT_EQ(IsModelSystemInitialised(), 1);  // on the Direct3D device
    EXPECT_EQ(gSystemState.run.initialised, 1);
    EXPECT_EQ(gSystemState.initialising, 0);
    std::string windowsFolder;
    // The startup directory is stored in its Windows form, so the host folder is converted before
    // the comparison.
    ASSERT_TRUE(HostPathToWindows(folder_.c_str(), &windowsFolder));
    EXPECT_EQ(std::string(gSystemState.settings.startupDirectory), windowsFolder);

    host_->ClearCalls();
    ASSERT_EQ(EndEngine(), 0);
    EXPECT_EQ(host_->Calls(), kShutdownCalls);
    EXPECT_EQ(IsModelSystemInitialised(), 0);
    EXPECT_EQ(gSystemState.run.initialised, 0);
    // Every library load during start is matched by a free during end, and the table entries for
    // winmm are cleared back to null.
    EXPECT_EQ(StandInModuleLoadCount("winmm.dll"), 0);
    EXPECT_EQ(StandInModuleLoadCount("ole32.dll"), 0);
    EXPECT_EQ(gSystemState.libraries.winmm.module, nullptr);
    EXPECT_EQ(gSystemState.libraries.winmm.timeGetTime, nullptr);
    EXPECT_EQ(ComInitCount(), 0);
}

TEST_F(StartupTest, LogHoldsComLinesAndTheDumpLast) {
    ASSERT_EQ(StartEngine(), 0);
    EndEngine();
    std::string log = LogText();
    EXPECT_NE(log.find("ＣＯＭの初期化... 成功しました\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("ＣＯＭを終了... 完了\r\n"), std::string::npos);
    // The memory dump summary, showing no allocations left, is the last thing the end writes to
    // the log.
    std::string tail = "\tTotal size:0(0.000kb)  Alloc num:0\r\n\r\n";
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

// A call a test makes fail, and the last start-up call recorded before the roll-back.
struct FailingStep {
    const char* failing;
    const char* lastCall;
};

// GoogleTest prints the parameter with this, so each instance is labelled by the call made to
// fail.
void PrintTo(const FailingStep& step, std::ostream* os) {
    *os << step.failing;
}

class StartupRollBack : public StartupTest, public ::testing::WithParamInterface<FailingStep> {};

// The shut-down after a window that was never made: only its class is taken back, and input
// never started.
Calls ShutdownWithoutWindow() {
    Calls calls;
    for (const std::string& call : kShutdownCalls) {
        if (call == "DestroyWindow" || call == "IDirectInput::Release") continue;
        if (call == "UnregisterClassA") continue;
        calls.push_back(call);
        // With no window, the class is unregistered after COM is uninitialised instead of between
        // DestroyWindow and CoUninitialize. For example, "DestroyWindow, UnregisterClassA,
        // CoUninitialize" becomes "CoUninitialize, UnregisterClassA".
        if (call == "CoUninitialize") calls.push_back("UnregisterClassA");
    }
    return calls;
}

// Sound releases its device only when the start-up got as far as making it.
// Sound never started: neither its device nor the compression manager is let go.
Calls WithoutSoundEnd(Calls calls) {
    // std::erase removes every element equal to the value, not just the first.
    std::erase(calls, "IDirectSound::Release");
    std::erase(calls, "FreeLibrary msacm32.dll");
    return calls;
}

TEST_P(StartupRollBack, FailedStartEndsWhatItStarted) {
    const std::string failing = GetParam().failing;
    // The host now fails that call each time it is made.
    host_->FailCall(failing);
    EXPECT_EQ(StartEngine(), -1);
    // lastCall can differ from failing. SetEventNotification is not in kStartupCalls, so the
    // expected start-up part ends at "CoCreateInstance dinput.dll", the listed call made just
    // before it.
    Calls expected = StartupUpTo(GetParam().lastCall);
    Calls shutdown = failing == "CreateWindowExA" ? ShutdownWithoutWindow() : kShutdownCalls;
    // In both listed cases the failure comes before IDirectSound::Initialize, so the sound device
    // and the compression manager are dropped from the shut-down.
    if (std::count(expected.begin(), expected.end(), "IDirectSound::Initialize") == 0) {
        shutdown = WithoutSoundEnd(shutdown);
    }
    // Graphics never started: nothing of it is released.
    std::erase_if(shutdown, [](const std::string& call) {
        return call == "IDirect3DDevice9 released" || call == "IDirect3D9 released" ||
               call == "FreeLibrary d3d9.dll";
    });
    EXPECT_EQ(host_->Calls(), Join(expected, shutdown));
    EXPECT_EQ(gSystemState.run.initialised, 0);
    EXPECT_EQ(gSystemState.initialising, 0);
    // The roll-back freed winmm, so no load of it is left counted.
    EXPECT_EQ(StandInModuleLoadCount("winmm.dll"), 0);
    EXPECT_EQ(EndEngine(), 0);  // nothing left to end
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StartupRollBack,
    ::testing::Values(FailingStep{"CreateWindowExA", "CreateWindowExA"},
                      // The keyboard's notification refused: input fails its start.
                      FailingStep{"SetEventNotification", "CoCreateInstance dinput.dll"}));

TEST_F(StartupTest, SwitchedOffPartsAreSkipped) {
    // Each flag stops its part before that part's first host call, and with graphics off the model
    // system stays uninitialised.
    gSystemState.settings.inputOff = 1;
    gSystemState.settings.soundOff = 1;
    gSystemState.settings.graphicsOff = 1;
    ASSERT_EQ(StartEngine(), 0);
    Calls calls = host_->Calls();
    for (const char* skipped :
         {"CoCreateInstance dinput.dll", "IDirectSound::Initialize", "LoadLibraryA d3d9.dll"}) {
        EXPECT_EQ(std::count(calls.begin(), calls.end(), skipped), 0) << skipped;
    }
    EXPECT_EQ(IsModelSystemInitialised(), 0);
}

TEST_F(StartupTest, SecondStartChangesNothing) {
    ASSERT_EQ(StartEngine(), 0);
    host_->ClearCalls();
    // A second start returns 0 without any host call and without loading winmm a second time.
    EXPECT_EQ(StartEngine(), 0);
    EXPECT_TRUE(host_->Calls().empty());
    EXPECT_EQ(StandInModuleLoadCount("winmm.dll"), 1);
}

TEST_F(StartupTest, EndBeforeStartDoesNothing) {
    EXPECT_EQ(EndEngine(), 0);
    EXPECT_TRUE(host_->Calls().empty());
}

TEST_F(StartupTest, TwentyFourBitDesktopIsRefused) {
    host_->SetDesktop({1920, 1080, 24, 60});
    EXPECT_EQ(StartEngine(), -1);
    // The whole log is the single refusal line, because the start stops before anything else is
    // logged.
    EXPECT_EQ(LogText(), "Korvaneは２４ビットカラーモードに対応していません\r\n");
    EXPECT_EQ(gSystemState.initialising, 0);
    Calls calls = host_->Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CreateWindowExA"), 0);
}

TEST_F(StartupTest, TwentyFourBitDesktopIsFineInFullScreen) {
    host_->SetDesktop({1920, 1080, 24, 60});
    // Full-screen mode with graphics off avoids creating a device. The 24-bit desktop check does
    // not refuse this start.
    gSystemState.settings.windowMode = 0;
    gSystemState.settings.graphicsOff = 1;
    SetScreenMode(1920, 1080, 32, 60);  // a mode the display offers: full screen stays
    EXPECT_EQ(StartEngine(), 0);
}

TEST_F(StartupTest, ComFailureIsOnlyLogged) {
    host_->FailCall("CoInitialize");
    // A failed CoInitialize is logged but does not fail the start, and the end then skips
    // CoUninitialize.
    ASSERT_EQ(StartEngine(), 0);
    EXPECT_NE(LogText().find("ＣＯＭの初期化... ＣＯＭの初期化に失敗しました\r\n"),
              std::string::npos);
    host_->ClearCalls();
    EndEngine();
    Calls calls = host_->Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CoUninitialize"), 0);
}

TEST_F(StartupTest, MissingLibraryLeavesItsEntriesNull) {
    // Hiding winmm makes its load fail, yet the start still succeeds and leaves that library's
    // entries null.
    HideStandInModule("winmm.dll", true);
    ASSERT_EQ(StartEngine(), 0);
    HideStandInModule("winmm.dll", false);
    EXPECT_EQ(gSystemState.libraries.winmm.module, nullptr);
    EXPECT_EQ(gSystemState.libraries.winmm.timeGetTime, nullptr);
    // ole32 itself loads, so its provided entry point is resolved.
    EXPECT_NE(gSystemState.libraries.ole32.CoInitialize, nullptr);
    EXPECT_EQ(gSystemState.libraries.ole32.CoTaskMemAlloc, nullptr);  // not provided
}

TEST_F(StartupTest, StartupDirectoryIsCurrentAgainAfterEnd) {
    ASSERT_EQ(StartEngine(), 0);
    // The test moves away from the folder after start, and the end is expected to make the startup
    // directory current again.
    ASSERT_EQ(chdir("/"), 0);
    EndEngine();
    char now[kSystemPathSize];
    // getcwd returns the buffer it filled when it succeeds.
    ASSERT_EQ(getcwd(now, sizeof now), now);
    EXPECT_EQ(std::string(now), folder_);
}

TEST_F(StartupTest, SettingsMadeBeforeStartSurviveTheWindowReset) {
    SetWindowTitle("Title");
    // With -1.0 passed as the second argument, the test expects the Y scale to read 2.5 after
    // start.
    SetWindowScale(2.5, -1.0);
    gSystemState.settings.soundOff = 1;
    ASSERT_EQ(StartEngine(), 0);
    EXPECT_STREQ(gSystemState.settings.windowTitle, "Title");
    EXPECT_EQ(gSystemState.settings.windowScaleY, 2.5);
    EXPECT_EQ(gSystemState.settings.soundOff, 1);
    // The window reset during start leaves inactiveSince at -1.
    EXPECT_EQ(gSystemState.run.inactiveSince, -1);
}

TEST_F(StartupTest, FatalExitEndsWithStatusMinusOne) {
    // The engine starts inside the child: a fork taken while its threads run could leave the
    // child waiting forever on a lock one of them held.
    EXPECT_EXIT(
        {
            if (StartEngine() == 0) EngineFatalExitFormat("fatal %d", 7);
        },
        ::testing::ExitedWithCode(255), "");
    std::string log = LogText();
    std::size_t fatal = log.find("fatal 7\r\n");
    ASSERT_NE(fatal, std::string::npos);
    // Finding the dump after the fatal line shows that the engine was shut down after the message
    // was written.
    EXPECT_NE(log.find("Alloc memory dump", fatal), std::string::npos);  // shut down after
}

TEST_F(StartupTest, FatalExitBeforeStartOnlyLogs) {
    EXPECT_EXIT(EngineFatalExit("early"), ::testing::ExitedWithCode(255), "");
    EXPECT_EQ(LogText(), "");  // the log folder was not known yet
}

}  // namespace
