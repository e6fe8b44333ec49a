#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/system.h"
#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/screen_mode.h"
#include "platform/host/instance_lock.h"
#include "platform/win32/win32.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/lock_files.h"

namespace {

constexpr std::uint64_t kMillisecond = 1000000;
// Far more host pumps than two passes of an active window make (each makes a few).
constexpr int kHeldPumps = 60;

// What the window procedure saw: each message with the active and minimised flags at that
// moment.
struct Seen {
    UINT message;
    int active;
    int minimised;
};
std::vector<Seen> gSeen;

LRESULT RecordingHook(HWND, UINT message, WPARAM, LPARAM) {
    gSeen.push_back({message, gSystemState.run.window.active, gSystemState.run.window.minimised});
    return 0;
}

int CountSeen(UINT message) {
    int count = 0;
    for (const Seen& seen : gSeen)
        count += seen.message == message;
    return count;
}

class MainWindowTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ResetWindowManager();
        gSeen.clear();
        SetScreenMode(640, 360, 16, 60);
        gSystemState.settings.userMessageHook = RecordingHook;
    }
    void TearDown() override {
        EndEngine();
        ResetWindowManager();
        EngineFixture::TearDown();
    }

    // Starts the engine and lets the window's first messages pass.
    void Start() {
        ASSERT_EQ(StartEngine(), 0);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(ProcessWindowMessages(), 0);
        gSeen.clear();
    }

    // `now` goes in at once and `later` after many host pumps, then two passes run: a pass
    // held by `now` lasts until `later` has come. The pump `later` was due at.
    int TwoPassesBetween(host::EventKind now, host::EventKind later) {
        host_->Push({now});
        const int due = host_->Pumps() + kHeldPumps;
        host_->PushAtPump(due, {later});
        EXPECT_EQ(ProcessWindowMessages(), 0);
        EXPECT_EQ(ProcessWindowMessages(), 0);
        return due;
    }

    HWND Window() const { return gSystemState.run.window.mainWindow; }
    std::uint64_t Now() const { return host_->NowNanoseconds(); }
};

TEST_F(MainWindowTest, AtMostFiveMessagesPerPass) {
    Start();
    for (int i = 0; i < 10; ++i)
        PostMessageA(Window(), WM_USER, 0, 0);
    EXPECT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(CountSeen(WM_USER), 5);
    EXPECT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(CountSeen(WM_USER), 10);
}

// The activation is scripted by host pumps, not by time: the pass that handles the
// deactivation shows the last picture, and when that took time (a present waiting for the
// vertical blank) the keyboard refresh at its end processes messages itself and the hold
// starts there; otherwise it starts with the next pass. Either way no pass returns while
// the window is inactive after that one, and none before the activation has arrived.
TEST_F(MainWindowTest, PassHoldsWhileInactiveAndResumesOnActivation) {
    Start();
    const std::uint64_t deactivatedAt = Now();
    const int activateAtPump =
        TwoPassesBetween(host::EventKind::kDeactivate, host::EventKind::kActivate);
    EXPECT_GE(host_->Pumps(), activateAtPump);
    EXPECT_EQ(IsWindowActive(), 1);
    EXPECT_GE(Now(), deactivatedAt + 25 * kMillisecond);  // a held round sleeps 1 + 24 ms
    EXPECT_GE(gSystemState.run.inactiveSince, 0);
}

TEST_F(MainWindowTest, MinimisedWindowPausesUntilRestored) {
    Start();
    const int restoreAtPump =
        TwoPassesBetween(host::EventKind::kMinimise, host::EventKind::kRestore);
    EXPECT_GE(host_->Pumps(), restoreAtPump);
    const bool seenMinimised = std::any_of(gSeen.begin(), gSeen.end(),
                                           [](const Seen& seen) { return seen.minimised == 1; });
    EXPECT_TRUE(seenMinimised);
    EXPECT_EQ(gSystemState.run.window.minimised, 0);
    EXPECT_EQ(IsWindowActive(), 1);
}

// The deactivation arrives in the middle of the drain but takes effect after it: the
// messages of that drain still see the window active, the activation's own message finds it
// inactive.
TEST_F(MainWindowTest, ActivationInsideThePassIsReplayedAfterTheDrain) {
    Start();
    host_->Push({host::EventKind::kDeactivate});
    PostMessageA(Window(), WM_USER, 0, 0);
    host_->PushAtPump(host_->Pumps() + kHeldPumps, {host::EventKind::kActivate});
    ProcessWindowMessages();
    ProcessWindowMessages();
    std::vector<int> activeAtActivate;
    int activeAtUser = -1;
    for (const Seen& seen : gSeen) {
        if (seen.message == WM_ACTIVATE) activeAtActivate.push_back(seen.active);
        if (seen.message == WM_USER) activeAtUser = seen.active;
    }
    EXPECT_EQ(activeAtActivate, (std::vector<int>{1, 0}));
    EXPECT_EQ(activeAtUser, 1);
    EXPECT_EQ(IsWindowActive(), 1);
}

TEST_F(MainWindowTest, ClosedWindowEndsEveryLaterPass) {
    Start();
    host_->Push({host::EventKind::kClose});
    EXPECT_EQ(ProcessWindowMessages(), -1);
    EXPECT_EQ(IsWindowDestroyed(), 1);
    EXPECT_EQ(ProcessWindowMessages(), -1);
    EXPECT_EQ(ProcessWindowMessages(), -1);
    EXPECT_EQ(gSystemState.run.ending, 4);
    EXPECT_NE(LogText().find("ソフトを終了する準備が整いました"), std::string::npos);
    EXPECT_EQ(EndEngine(), 0);
    EXPECT_EQ(OutstandingTimePeriods(), 0);
}

// With close-does-not-destroy the caller decides: each close request is taken once and the
// window stays, also one closed while minimised (the pass must not hold on until a restore
// that may never come). The engine's own end still closes it.
TEST_F(MainWindowTest, ACloseLeftToTheCallerIsTakenOnceAndKeepsTheWindow) {
    SetCloseDoesNotDestroy(1);
    Start();
    EXPECT_EQ(TakeWindowCloseRequest(), 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // One click may come as two requests (a host's window close and its quit).
        host_->Push({host::EventKind::kClose});
        host_->Push({host::EventKind::kClose});
        EXPECT_EQ(ProcessWindowMessages(), 0);
        EXPECT_EQ(IsWindowDestroyed(), 0);
        EXPECT_EQ(TakeWindowCloseRequest(), 1);
        EXPECT_EQ(TakeWindowCloseRequest(), 0);
        EXPECT_EQ(ProcessWindowMessages(), 0);
    }

    const int closeAtPump = TwoPassesBetween(host::EventKind::kMinimise, host::EventKind::kClose);
    EXPECT_GE(host_->Pumps(), closeAtPump);
    EXPECT_EQ(gSystemState.run.window.minimised, 1);
    EXPECT_EQ(TakeWindowCloseRequest(), 1);
    EXPECT_EQ(IsWindowDestroyed(), 0);

    EXPECT_EQ(EndEngine(), 0);
    EXPECT_FALSE(host_->WindowOpen());
}

struct ScaleCase {
    double scale;
    int clientWidth;
    int clientHeight;
};

class WindowScaleTest : public MainWindowTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(WindowScaleTest, ClientSizeAndCentring) {
    SetWindowScale(GetParam().scale, GetParam().scale);
    Start();
    RECT client;
    GetClientRect(Window(), &client);
    EXPECT_EQ(client.right, GetParam().clientWidth);
    EXPECT_EQ(client.bottom, GetParam().clientHeight);
    host::WindowSpec shown = host_->Window();
    EXPECT_EQ(shown.clientWidth, GetParam().clientWidth);
    EXPECT_EQ(shown.clientHeight, GetParam().clientHeight);

    RECT frame;
    GetWindowRect(Window(), &frame);
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    EXPECT_EQ(frame.left, (1920 - width) / 2);
    EXPECT_EQ(frame.top, (1080 - height) / 2);
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowScaleTest,
                         ::testing::Values(ScaleCase{1.0, 640, 360}, ScaleCase{2.0, 1280, 720},
                                           ScaleCase{2.5, 1600, 900}, ScaleCase{3.0, 1920, 1080}));

TEST_F(MainWindowTest, WindowSettingsMadeBeforeStartSurvive) {
    SetWindowTitle("Brask ～braskwold～ Ver1.10");
    SetWindowScale(2.0, -1);
    SetMainWindowIcon(102);
    Start();
    EXPECT_STREQ(gSystemState.settings.windowClassName, "Brask ～braskwold～ Ver1.10");
    EXPECT_EQ(gSystemState.settings.windowScaleY, 2.0);
    EXPECT_EQ(gSystemState.settings.iconId, 102);
    EXPECT_EQ(IsWindowMode(), 1);
    EXPECT_EQ(FindWindowA("Brask ～braskwold～ Ver1.10", nullptr), Window());
    char title[256];
    GetWindowTextA(Window(), title, sizeof title);
    EXPECT_STREQ(title, "Brask ～braskwold～ Ver1.10");
    EXPECT_EQ(host_->Window().title,
              reinterpret_cast<const char*>(u8"Brask ～braskwold～ Ver1.10"));
}

TEST_F(MainWindowTest, UntitledWindowGetsDefaultClassAndTitle) {
    Start();
    EXPECT_STREQ(gSystemState.settings.windowClassName, "D123987X");
    EXPECT_STREQ(gSystemState.settings.windowTitle, "Korvane");
}

TEST_F(MainWindowTest, SecondCopyIsRefusedAndGivesItsTimerBack) {
    SetWindowTitle("Copy");
    host_->HoldInstanceLockElsewhere("Copy");
    EXPECT_EQ(StartEngine(), -1);
    EXPECT_EQ(IsQuitRequested(), 1);
    EXPECT_EQ(Window(), nullptr);
    EXPECT_NE(LogText().find("二重起動されています、ソフトを終了します"), std::string::npos);
    EXPECT_EQ(OutstandingTimePeriods(), 0);
}

// The engine on the lock files of the game's own host, placed in the test's folder.
class LockFileWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        placed_.emplace(folder_);
        auto locking = std::make_unique<LockFileHost>();
        host_ = locking.get();
        headlessHost_ = host::Install(std::move(locking));
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        placed_.reset();
    }

    std::optional<LockFolder> placed_;
    std::unique_ptr<host::Host> headlessHost_;
};

// What a start does where another copy may hold the program's name.
struct CopyCase {
    const char* what;
    bool heldElsewhere;
    bool allowed;  // a second copy may go on
    bool lockFolderMissing;
    int result;
    const char* logLine;
};

void PrintTo(const CopyCase& c, std::ostream* out) {
    *out << c.what;
}

class SecondCopyTest : public LockFileWindowTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(SecondCopyTest, StartGoesOnOrEnds) {
    const CopyCase& c = GetParam();
    std::optional<LockFolder> missing;
    if (c.lockFolderMissing) missing.emplace(folder_ + "/missing");
    host::InstanceLocks otherCopy;
    if (c.heldElsewhere) {
        ASSERT_EQ(otherCopy.Acquire("Copy"), host::LockTake::kTaken);
    }
    SetWindowTitle("Copy");
    gSystemState.settings.secondCopyAllowed = c.allowed;
    EXPECT_EQ(StartEngine(), c.result);
    EXPECT_EQ(IsQuitRequested(), c.result == -1);
    EXPECT_NE(LogText().find(c.logLine), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, SecondCopyTest,
    ::testing::Values(
        CopyCase{"Alone", false, false, false, 0, "二重起動はされていませんでした"},
        CopyCase{"Refused", true, false, false, -1, "二重起動されています、ソフトを終了します"},
        CopyCase{"Allowed", true, true, false, 0, "二重起動されていますが続行します"},
        CopyCase{"NoLockFolder", false, false, true, 0, "二重起動はされていませんでした"}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return info.param.what; });

// The program's name stays taken from the second-copy test to the engine's end.
TEST_F(LockFileWindowTest, StartedCopyHoldsItsNameUntilItsEnd) {
    SetWindowTitle("Held");
    host::InstanceLocks otherCopy;
    ASSERT_EQ(StartEngine(), 0);
    EXPECT_EQ(otherCopy.Acquire("Held"), host::LockTake::kHeldElsewhere);
    EndEngine();
    EXPECT_EQ(otherCopy.Acquire("Held"), host::LockTake::kTaken);
}

// One copy of the program in a child process: it starts the engine once `go` is closed,
// writes to `said` whether it went on ('1') or was refused ('0'), and keeps what it holds
// until `end` is closed.
[[noreturn]] void RunCopy(int go, int said, int end) {
    char byte;
    if (read(go, &byte, 1) != 0) _exit(1);
    const char wentOn = StartEngine() == 0 ? '1' : '0';
    if (write(said, &wentOn, 1) != 1) _exit(1);
    if (read(end, &byte, 1) != 0) _exit(1);
    _exit(0);
}

// Two copies started at the same moment, each in a process of its own: in every round
// exactly one goes on. Neither ends before both have decided, so the one that went on
// still holds what it took while the other looks.
TEST_F(LockFileWindowTest, OfTwoCopiesStartedTogetherExactlyOneGoesOn) {
    SetWindowTitle("Race");
    gSystemState.settings.graphicsOff = 1;
    gSystemState.settings.soundOff = 1;
    gSystemState.settings.inputOff = 1;
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        int go[2], said[2], end[2];
        ASSERT_EQ(pipe(go), 0);
        ASSERT_EQ(pipe(said), 0);
        ASSERT_EQ(pipe(end), 0);
        pid_t copies[2];
        for (pid_t& copy : copies) {
            copy = fork();
            ASSERT_GE(copy, 0);
            if (copy == 0) {
                close(go[1]);
                close(said[0]);
                close(end[1]);
                RunCopy(go[0], said[1], end[0]);
            }
        }
        close(go[0]);
        close(said[1]);
        close(end[0]);
        close(go[1]);  // both start now
        char answers[2] = {};
        int got = 0;
        while (got < 2) {
            const ssize_t n = read(said[0], answers + got, 2 - got);
            if (n <= 0) break;
            got += static_cast<int>(n);
        }
        close(said[0]);
        close(end[1]);  // both may end now
        for (pid_t copy : copies) {
            int status = 0;
            waitpid(copy, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        ASSERT_EQ(got, 2);
        EXPECT_EQ(std::count(answers, answers + 2, '1'), 1);
    }
}

TEST_F(MainWindowTest, EndClosesTheWindowAndRestoresTheSystem) {
    Start();
    BOOL saver = TRUE;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &saver, 0);
    EXPECT_FALSE(saver);
    EXPECT_EQ(OutstandingTimePeriods(), 1);
    EXPECT_EQ(EndEngine(), 0);
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &saver, 0);
    EXPECT_TRUE(saver);
    EXPECT_EQ(OutstandingTimePeriods(), 0);
    EXPECT_FALSE(host_->WindowOpen());
    EXPECT_EQ(FindWindowA("D123987X", nullptr), nullptr);
}

TEST_F(MainWindowTest, WindowScaleSetter) {
    SetWindowScale(2.5, -1);
    double x, y;
    GetWindowScale(&x, &y);
    EXPECT_EQ(x, 2.5);
    EXPECT_EQ(y, 2.5);
    SetWindowScale(0, 0);
    GetWindowScale(&x, &y);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 1.0);
    SetWindowScale(2, 3);
    gSystemState.settings.windowMode = 0;
    GetWindowScale(&x, &y);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 1.0);
}

TEST_F(MainWindowTest, ChangeWindowModeBeforeStartOnlyStores) {
    gSystemState.settings.windowMode = 0;
    EXPECT_EQ(ChangeWindowMode(1), 0);
    EXPECT_EQ(IsWindowMode(), 1);
    EXPECT_EQ(ChangeWindowMode(1), 0);
    std::string log = LogText();
    EXPECT_NE(log.find("ウインドウモードフラグが立てられました"), std::string::npos);
}

TEST_F(MainWindowTest, DesktopModeBeforeStartIsNowAfterIsCreation) {
    host_->SetDesktop({1280, 1024, 32, 60});
    int width, height, bits;
    GetDesktopMode(&width, &height, &bits);
    EXPECT_EQ(width, 1280);
    Start();
    host_->SetDesktop({800, 600, 32, 60});
    GetDesktopMode(&width, &height, &bits);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 1024);
    EXPECT_EQ(bits, 32);
}

// Each timer-test result is one log line: the count line ends once, and the clock line
// follows it directly.
TEST_F(MainWindowTest, TimerTestLinesEndOnce) {
    Start();
    std::string log = LogText();
    std::size_t counts = log.find("精度結果 更新回数");
    ASSERT_NE(counts, std::string::npos) << log;
    std::size_t end = log.find("\r\n", counts);
    ASSERT_NE(end, std::string::npos);
    std::string next = log.substr(end + 2, log.find("\r\n", end + 2) - end - 2);
    EXPECT_TRUE(next.find("を使用します") != std::string::npos)
        << "line after the counts: " << next;
}

// A fixed scale that the window fitting meets during start-up with a client size set keeps
// its size for the start-up and is cleared when the start-up ends.
TEST_F(MainWindowTest, FixedScaleMetDuringStartUpIsClearedAtItsEnd) {
    SystemSettings& s = gSystemState.settings;
    s.fixedScale = 1;
    s.clientSizeSet = 1;
    s.clientWidth = 400;
    s.clientHeight = 300;
    Start();
    EXPECT_EQ(s.fixedScale, 0);
    EXPECT_EQ(gSystemState.run.window.clearFixedScaleAtStart, 0);
    RECT client{};
    GetClientRect(Window(), &client);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 300);
}

TEST_F(MainWindowTest, DraggingTheFrameKeepsTheAspectRatio) {
    Start();
    RECT frame;
    GetWindowRect(Window(), &frame);
    RECT dragged = frame;
    dragged.right += 640;  // twice as wide, by the right edge
    SendMessageA(Window(), WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&dragged));
    EXPECT_EQ(gSystemState.settings.windowScaleX, 2.0);
    EXPECT_EQ(dragged.left, frame.left);
    EXPECT_EQ(dragged.top, frame.top);
    EXPECT_EQ(dragged.bottom - dragged.top, (frame.bottom - frame.top) + 360);
}

}  // namespace
