// Movie graphs in software mode: a Theora file that no image decoder accepts becomes a paused
// movie whose graph shows the frame the library decodes on its own; the movie's clock moves
// it on once resumed; movie handles refuse stale and foreign values; a file nothing can play
// gives no graph and no movie.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/graphics/draw_calls.h"
#include "engine/graphics/movie_frames.h"
#include "engine/movies/movie.h"
#include "engine/movies/theora_decoder.h"
#include "platform/win32/module.h"
#include "tests/engine/graphics/graphics_fixture.h"
#include "theora_files.h"

namespace {

// Fixture for movie graphs drawn in software mode. LoadMovieGraph keeps in reference_ the frames
// the library decodes on its own from the same bytes it writes, and ScreenShowsFrame compares the
// screen with them. Each test must therefore check against the file it loaded last.
class MovieGraphTest : public SoftwareGraphicsFixture {
protected:
    void SetUp() override {
        SoftwareGraphicsFixture::SetUp();
        gSystemState.settings.logNoTimePrefix = 1;
        StartLogFile();
        BuildYuvToRgbTables();
        InstallFileFunctions(nullptr);
    }
    // DestroyAllGraphs runs before the count check. A movie is expected to close with its graph,
    // so a movie left after this means some graph kept its movie open.
    void TearDown() override {
        DestroyAllGraphs();
        EXPECT_EQ(MovieCount(), 0) << "every movie closes with its graph";
        SoftwareGraphicsFixture::TearDown();
    }

    // Writes the file into the test's folder; its engine path.
    std::string WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        // The temporary ofstream is flushed and closed at the end of this full expression, so the
        // whole file is on disk before the engine path is made and the file is loaded.
        std::ofstream(folder_ + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        std::string windows;
        HostPathToWindows((folder_ + "/" + name).c_str(), &windows);
        return windows;
    }
    int LoadMovieGraph(const TheoraFileSpec& spec) {
        const std::vector<std::uint8_t> bytes = EncodeTheora(spec);
        // The reference is decoded from the very bytes written below, so frame k of reference_ is
        // frame k of the loaded movie.
        reference_ = DecodeReference(bytes);
        return LoadImageOrMovieToGraph(WriteFile("movie.ogv", bytes).c_str(), 1, 0, 0);
    }
    // Whether the screen's top-left holds reference frame k (the whole picture, or as much as
    // the screen shows).
    ::testing::AssertionResult ScreenShowsFrame(int k, int bits) {
        const ReferenceFrame& f = reference_[k];
        // Only the overlap of the frame and the screen is compared, so a frame larger than the
        // screen is checked only where it shows.
        for (int y = 0; y < std::min(f.height, kScreenHeight); ++y)
            for (int x = 0; x < std::min(f.width, kScreenWidth); ++x) {
                const std::uint8_t* p = &f.pixels[(y * f.width + x) * 4];
                // Reference pixels are four bytes with blue first and red third. They are packed
                // as 0xRRGGBB and, at 16 bits, reduced with To565. The mask then drops the pixel's
                // bits above the colour.
                const uint32_t rgb = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                const uint32_t want = bits == 16 ? To565(rgb) : rgb;
                if ((Pixel(x, y) & (bits == 16 ? 0xFFFFu : 0xFFFFFFu)) != want)
                    return ::testing::AssertionFailure()
                           << "frame " << k << " differs at " << x << "," << y;
            }
        return ::testing::AssertionSuccess();
    }
    std::vector<ReferenceFrame> reference_;
};

TEST_F(MovieGraphTest, TheoraFileOpensPausedShowingItsFirstFrame) {
    for (int bits : {32, 16}) {
        StartScreen(kScreenWidth, kScreenHeight, bits);
        TheoraFileSpec spec;
        spec.width = 40;
        spec.height = 24;
        const int graph = LoadMovieGraph(spec);
        ASSERT_NE(graph, -1) << LogText();
        const GraphRecord* record = GraphHandleToRecord(graph);
        // The picture is 40x24 but the graph takes the coded size. Theora rounds the coded size up
        // to whole 16-pixel blocks, so 40 gives 48 and 24 gives 32.
        EXPECT_EQ(record->width, 48) << "the coded size";
        EXPECT_EQ(record->height, 32);
        const MovieHandleRecord* movie = LookupMovieRecord(record->movieHandle);
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(movie->theora, 1);
        EXPECT_EQ(movie->paused, 1);
        EXPECT_EQ(movie->playing, 0);
        EXPECT_EQ(movie->soundHandle, -1) << "no Vorbis track";
        FillScreen(0);
        ASSERT_EQ(BlitGraph(0, 0, graph, 0), 0);
        EXPECT_TRUE(ScreenShowsFrame(0, bits)) << bits;
        EXPECT_EQ(movie->frameUpdated, 1);
        // Five seconds of virtual time, in nanoseconds.
        host_->Advance(5'000'000'000ull);  // paused: the clock does not move it
        FillScreen(0);
        BlitGraph(0, 0, graph, 0);
        EXPECT_TRUE(ScreenShowsFrame(0, bits)) << "a paused movie keeps frame 0";
        const int handle = record->movieHandle;
        EXPECT_EQ(DestroyGraph(graph), 0);
        EXPECT_EQ(LookupMovieRecord(handle), nullptr) << "the movie closes with its graph";
    }
}

struct ClockCase {
    const char* name;
    int playType;
    std::vector<std::pair<int, int>> steps;  // milliseconds on, frame then shown
    int pausedAtEnd;
};

class MovieClock : public MovieGraphTest, public ::testing::WithParamInterface<ClockCase> {};

// 12 frames at 10 per second on the microsecond clock.
TEST_P(MovieClock, ResumedMovieFollowsItsClock) {
    const ClockCase& c = GetParam();
    StartScreen(kScreenWidth, kScreenHeight, 32);
    const int graph = LoadMovieGraph(TheoraFileSpec{});
    ASSERT_NE(graph, -1);
    const int handle = GraphHandleToRecord(graph)->movieHandle;
    MovieHandleRecord* movie = LookupMovieRecord(handle);
    // ResumeAllMovies restarts only movies marked as playing, as the never-started test below
    // shows, so the flag is set first.
    movie->playing = 1;  // as if it had been playing when it was paused
    movie->playType = c.playType;
    ASSERT_EQ(ResumeAllMovies(), 0);
    EXPECT_EQ(movie->paused, 0);
    // Steps add to the clock rather than give a time since the start. For the once case, 350 ms
    // gives frame 3 and 750 ms gives frame 7. At 1650 ms the 12 frames of 100 ms are over, so it
    // holds frame 11 and pauses. For the loop case, 1350 ms is frame 13, which wraps to 1, and
    // 1850 ms is frame 18, which wraps to 6.
    for (const auto& [ms, frame] : c.steps) {
        // Milliseconds are turned into the host's nanoseconds.
        host_->Advance(std::uint64_t(ms) * 1'000'000u);
        ASSERT_EQ(BlitGraph(0, 0, graph, 0), 0);
        EXPECT_EQ(GetTheoraCurrentFrame(movie->decoder), frame) << ms;
        EXPECT_TRUE(ScreenShowsFrame(frame, 32));
    }
    EXPECT_EQ(movie->paused, c.pausedAtEnd);
    EXPECT_EQ(movie->playing, c.pausedAtEnd ? 0 : 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, MovieClock, ::testing::Values(
    ClockCase{"StopsOnItsLastFrame", 1, {{350, 3}, {400, 7}, {900, 11}, {100, 11}}, 1},
    ClockCase{"LoopsRoundToTheStart", 3, {{350, 3}, {1000, 1}, {500, 6}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(MovieGraphTest, PauseAndResumeLeaveANeverStartedMoviePaused) {
    const int graph = LoadMovieGraph(TheoraFileSpec{});
    ASSERT_NE(graph, -1);
    const int handle = GraphHandleToRecord(graph)->movieHandle;
    // A freshly loaded movie is paused with playing 0, and a pause and resume of all movies must
    // leave it just so.
    EXPECT_EQ(PauseAllMovies(), 0);
    EXPECT_EQ(ResumeAllMovies(), 0);
    EXPECT_EQ(LookupMovieRecord(handle)->paused, 1);
    EXPECT_EQ(LookupMovieRecord(handle)->playing, 0);
}

TEST_F(MovieGraphTest, HandlesOfClosedOrForeignKindAreRefused) {
    const int graph = LoadMovieGraph(TheoraFileSpec{});
    ASSERT_NE(graph, -1);
    const int handle = GraphHandleToRecord(graph)->movieHandle;
    // The test's own rule: the mask keeps the kind bits, which must read 3, and the low 16 bits,
    // the slot, which must read 0. The bits in between are left out.
    EXPECT_EQ(handle & 0x7800FFFF, 0x18000000) << "kind 3, slot 0";
    // These are -1, the kind cleared, an extra kind bit, a slot 100 further on, and one bit
    // flipped between the kind and the slot.
    const int foreign[] = {-1, handle & ~0x78000000, handle | 0x40000000, handle + 100,
                           handle ^ 0x00010000};
    for (int bad : foreign) {
        EXPECT_EQ(LookupMovieRecord(bad), nullptr) << std::hex << bad;
        EXPECT_EQ(UpdateMovieFrame(bad), -1);
        EXPECT_EQ(PauseMovieHandle(bad, 0), -1);
        EXPECT_EQ(SetMovieFrameCallback(bad, nullptr, 0), -1);
        EXPECT_EQ(CloseMovieHandle(bad), -1);
    }
    DestroyGraph(graph);
    // Destroying the graph closed the movie, so its handle is now stale.
    EXPECT_EQ(CloseMovieHandle(handle), -1) << "closed with its graph";
    const int again = LoadMovieGraph(TheoraFileSpec{});
    const int reused = GraphHandleToRecord(again)->movieHandle;
    // The new movie takes the same slot but not the same handle, so the stale one must still be
    // refused.
    EXPECT_EQ(reused & 0xFFFF, handle & 0xFFFF) << "the same slot";
    EXPECT_EQ(LookupMovieRecord(handle), nullptr) << "another check id";
    EXPECT_NE(LookupMovieRecord(reused), nullptr);
}

TEST_F(MovieGraphTest, FileNothingCanPlayGivesNoGraph) {
    // DirectShow is reachable, as after start-up.
    gSystemState.libraries.ole32.CoCreateInstance =
        GetProcAddress(LoadLibraryA("ole32.dll"), "CoCreateInstance");
    // 3000 copies of one byte value: no image decoder or movie open is expected to accept them.
    const std::string path = WriteFile("noise.ogv", std::vector<std::uint8_t>(3000, 0x5A));
    EXPECT_EQ(LoadImageOrMovieToGraph(path.c_str(), 1, 0, 0), -1);
    EXPECT_EQ(GraphCount(), 0);
    EXPECT_EQ(MovieCount(), 0);
    const std::string log = LogText();
    // The log must hold all three failure texts: the file that did not open, the movie open error
    // and the graph load error.
    EXPECT_NE(log.find("が開けませんでした"), std::string::npos) << log;
    EXPECT_NE(log.find("ムービーファイルオープン処理時にエラーが発生しました"), std::string::npos);
    EXPECT_NE(log.find("右記のグラフィックファイルのロードに失敗しました"), std::string::npos);
}

TEST_F(MovieGraphTest, MovieInfoBlockIsCleared) {
    // The block is filled with a marker byte. ClearMovieInfoBlock must return its argument, zero
    // exactly the first 380 bytes and leave byte 380 as it was.
    std::vector<std::uint8_t> block(400, 0xAB);
    EXPECT_EQ(ClearMovieInfoBlock(block.data()), block.data());
    EXPECT_EQ(std::count(block.begin(), block.begin() + 380, 0), 380);
    EXPECT_EQ(block[380], 0xAB);
}

}  // namespace
