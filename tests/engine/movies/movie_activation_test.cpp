// Movies follow the main window on the headless host: a display change the screen survives
// resumes a movie paused while playing, and movies stop and resume with the focus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/system.h"
#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/screen_mode.h"
#include "engine/movies/movie.h"
#include "engine/movies/theora_decoder.h"
#include "platform/win32/win32.h"
#include "started_movie.h"
#include "tests/support/engine_fixture.h"
#include "theora_files.h"

namespace {

class MovieActivationTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ResetWindowManager();
        SetScreenMode(640, 360, 16, 60);
        ASSERT_EQ(StartEngine(), 0);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(ProcessWindowMessages(), 0);
    }
    void TearDown() override {
        CloseMovieHandle(movie_);
        EndEngine();
        ResetWindowManager();
        EngineFixture::TearDown();
    }

    // Opens a 12-frame movie at 10 frames a second (no sound: it runs on the microsecond
    // clock) and starts it as if it had been playing when it was paused.
    MovieHandleRecord* StartMovie() {
        movie_ = OpenStartedMovie(folder_, EncodeTheora(TheoraFileSpec{}));
        return LookupMovieRecord(movie_);
    }

    int movie_ = -1;
};

struct DisplayCase {
    const char* name;
    int bits, width, height;  // 0: the screen's own
    int resumed;
};

class DisplayChange : public MovieActivationTest,
                      public ::testing::WithParamInterface<DisplayCase> {};

// A movie paused but still marked as playing resumes when the desktop changes in a way the
// screen survives; a message that changes nothing leaves it paused.
TEST_P(DisplayChange, SurvivableChangeResumesMovies) {
    const DisplayCase& c = GetParam();
    MovieHandleRecord* movie = StartMovie();
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(PauseMovieHandle(movie_, 1), 0);
    ASSERT_EQ(movie->paused, 1);
    int width = 0, height = 0;
    GetScreenSizeOrDefault(&width, &height);
    const int bits = c.bits != 0 ? c.bits : GetScreenColourBits();
    PostMessageA(gSystemState.run.window.mainWindow, WM_DISPLAYCHANGE, bits,
                 MAKELPARAM(c.width != 0 ? c.width : width, c.height != 0 ? c.height : height));
    EXPECT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(gSystemState.run.window.displayChanged, 1);
    EXPECT_EQ(movie->paused, c.resumed ? 0 : 1);
    EXPECT_EQ(movie->playing, 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, DisplayChange, ::testing::Values(
    DisplayCase{"LargerDesktop", 0, 1024, 768, 1},
    DisplayCase{"SameMode", 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

constexpr std::uint64_t kMillisecond = 1000000;

// The movie as the window procedure found it when the focus came back, before the engine
// handled the activation.
struct SeenAtActivation {
    const MovieHandleRecord* movie;
    bool seen;
    int paused, playing;
};
SeenAtActivation gAtActivation;

LRESULT NoteMovieAtActivation(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_ACTIVATE && LOWORD(wParam) != 0 && !gAtActivation.seen) {
        gAtActivation.seen = true;
        gAtActivation.paused = gAtActivation.movie->paused;
        gAtActivation.playing = gAtActivation.movie->playing;
    }
    return 0;
}

struct FocusCase {
    const char* name;
    int runWhileInactive;
    int pausedWhileAway;
};

class FocusChange : public MovieActivationTest, public ::testing::WithParamInterface<FocusCase> {};

// The focus goes half a second away while a 10-frame-a-second movie plays (the activation is
// due at a later time of the virtual clock, which the waits inside the pass advance). A
// program that stops while inactive pauses the movie, still marked as playing, and resumes it
// from the frame it stopped on instead of jumping over the time it was away; one that runs on
// while inactive leaves the movie running on its clock.
TEST_P(FocusChange, MovieFollowsTheFocus) {
    const FocusCase& c = GetParam();
    gSystemState.settings.runWhileInactive = c.runWhileInactive;
    MovieHandleRecord* movie = StartMovie();
    ASSERT_NE(movie, nullptr);
    host_->Advance(350 * kMillisecond);
    ASSERT_EQ(UpdateMovieFrame(movie_), 0);
    ASSERT_EQ(GetTheoraCurrentFrame(movie->decoder), 3);
    gAtActivation = {movie, false, -1, -1};
    gSystemState.settings.userMessageHook = NoteMovieAtActivation;

    host_->Push({host::EventKind::kDeactivate});
    const std::uint64_t activateAt = host_->NowNanoseconds() + 500 * kMillisecond;
    host_->PushAtTime(activateAt, {host::EventKind::kActivate});
    // A pass that holds for the focus returns with it; one that runs on comes back at once.
    for (int pass = 0; pass < 100 && !(gAtActivation.seen && IsWindowActive()); ++pass) {
        ASSERT_EQ(ProcessWindowMessages(), 0);
        if (!IsWindowActive()) host_->Advance(10 * kMillisecond);
    }
    ASSERT_TRUE(gAtActivation.seen);
    ASSERT_EQ(IsWindowActive(), 1);
    EXPECT_GE(host_->NowNanoseconds(), activateAt);
    EXPECT_EQ(gAtActivation.paused, c.pausedWhileAway);
    EXPECT_EQ(gAtActivation.playing, 1);
    EXPECT_EQ(movie->paused, 0);
    EXPECT_EQ(movie->playing, 1);
    ASSERT_EQ(UpdateMovieFrame(movie_), 0);
    if (c.pausedWhileAway)
        EXPECT_EQ(GetTheoraCurrentFrame(movie->decoder), 3) << "where it stopped";
    else
        EXPECT_GE(GetTheoraCurrentFrame(movie->decoder), 8) << "half a second on";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, FocusChange, ::testing::Values(
    FocusCase{"StopsWhileInactive", 0, 1},
    FocusCase{"RunsWhileInactive", 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
