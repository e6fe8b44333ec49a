// Theora movies with a Vorbis sound track, on the virtual clock with the sound system started:
// the frame follows the sound while it plays, and once the track has ended the movie runs
// to its last frame and stops there, as a movie without sound does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/files/file_access.h"
#include "engine/movies/movie.h"
#include "engine/movies/theora_decoder.h"
#include "started_movie.h"
#include "tests/engine/sound/sound_fixture.h"
#include "tests/engine/sound/vorbis_encode.h"
#include "theora_files.h"

namespace {

constexpr int kRate = 22050;

// The pages of an Ogg file, each as its bytes.
std::vector<std::vector<std::uint8_t>> PagesOf(const std::vector<std::uint8_t>& file) {
    std::vector<std::vector<std::uint8_t>> pages;
    ForEachOggPage(file, [&pages](const ogg_page& page) {
        std::vector<std::uint8_t> bytes(page.header, page.header + page.header_len);
        bytes.insert(bytes.end(), page.body, page.body + page.body_len);
        pages.push_back(std::move(bytes));
        return true;
    });
    return pages;
}

// One file of both streams: the two first pages (the Theora one first), then the rest of
// the video, then the rest of the sound. Every reader takes its own stream's pages.
std::vector<std::uint8_t> Multiplex(const std::vector<std::uint8_t>& video,
                                    const std::vector<std::uint8_t>& sound) {
    const auto videoPages = PagesOf(video), soundPages = PagesOf(sound);
    std::vector<std::uint8_t> out;
    auto append = [&out](const std::vector<std::uint8_t>& page) {
        out.insert(out.end(), page.begin(), page.end());
    };
    append(videoPages[0]);
    append(soundPages[0]);
    for (std::size_t i = 1; i < videoPages.size(); ++i)
        append(videoPages[i]);
    for (std::size_t i = 1; i < soundPages.size(); ++i)
        append(soundPages[i]);
    return out;
}

// A quiet mono tone of the given length.
std::vector<std::int16_t> Tone(int milliseconds) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(kRate) * milliseconds / 1000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>((i % 50) * 40 - 1000);
    return samples;
}

class MovieSoundTest : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        BuildYuvToRgbTables();
        InstallFileFunctions(nullptr);
    }
    void TearDown() override {
        CloseMovieHandle(movie_);
        movie_ = -1;
        SoundFixture::TearDown();
    }

    // Opens the 12-frame, 10-frames-a-second movie with a sound track of the given length
    // and starts it as if it had been playing when it was paused.
    MovieHandleRecord* StartMovie(int soundMilliseconds, int playType) {
        movie_ = OpenStartedMovie(folder_,
                                  Multiplex(EncodeTheora(TheoraFileSpec{}),
                                            EncodeVorbis(1, kRate, Tone(soundMilliseconds))),
                                  playType);
        return LookupMovieRecord(movie_);
    }

    int movie_ = -1;
};

struct TrackCase {
    const char* name;
    int soundMilliseconds;
    int playType;  // 1 once, 3 loop
    // After each run of the clock (milliseconds since the start): the frame shown and
    // whether the movie still plays.
    struct Step {
        int at;
        int frame;
        bool playing;
    };
    std::vector<Step> steps;
};

class SoundTrack : public MovieSoundTest, public ::testing::WithParamInterface<TrackCase> {};

TEST_P(SoundTrack, FrameFollowsTheTrackAndStopsOnTheLastFrame) {
    const TrackCase& c = GetParam();
    MovieHandleRecord* movie = StartMovie(c.soundMilliseconds, c.playType);
    ASSERT_NE(movie, nullptr);
    ASSERT_NE(movie->soundHandle, -1) << "the Vorbis track opens as a sound";
    ASSERT_EQ(IsSoundPlaying(movie->soundHandle), 1);
    int now = 0;
    for (const TrackCase::Step& step : c.steps) {
        Run(step.at - now);
        now = step.at;
        // Two draws: the first moves the movie to the frame due, the second finds it there.
        ASSERT_EQ(UpdateMovieFrame(movie_), 0);
        ASSERT_EQ(UpdateMovieFrame(movie_), 0);
        const int frame = GetTheoraCurrentFrame(movie->decoder);
        // The sound's clock moves in refill steps: allow the frame after the one due.
        EXPECT_GE(frame, step.frame) << "at " << step.at << " ms";
        EXPECT_LE(frame, step.frame == 11 ? 11 : step.frame + 1) << "at " << step.at << " ms";
        EXPECT_EQ(movie->playing, step.playing ? 1 : 0) << "at " << step.at << " ms";
        EXPECT_EQ(movie->paused, step.playing ? 0 : 1) << "at " << step.at << " ms";
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SoundTrack, ::testing::Values(
    // The track ends with the video: the movie stays on its last frame, stopped.
    TrackCase{"AsLongAsTheVideo", 1200, 1, {{500, 5, true}, {1600, 11, false}, {3000, 11, false}}},
    // The track goes on past the video: the last frame holds while it plays, then stops.
    TrackCase{"LongerThanTheVideo", 2000, 1, {{1500, 11, true}, {2600, 11, false}}},
    // The track ends first: the video runs on to its end on the engine's clock.
    TrackCase{"ShorterThanTheVideo", 500, 1, {{300, 3, true}, {900, 9, true}, {1500, 11, false}}},
    // A looping track wraps the video with it and never stops.
    TrackCase{"Looping", 1200, 3, {{500, 5, true}, {1500, 3, true}, {2900, 5, true}}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A pause holds the frame and the track together: the movie resumes on the frame it was
// paused on, with its track, and still stops on its last frame.
TEST_F(MovieSoundTest, PauseAndResumeKeepFrameAndTrackTogether) {
    MovieHandleRecord* movie = StartMovie(1200, 1);
    ASSERT_NE(movie, nullptr);
    Run(400);
    ASSERT_EQ(PauseMovieHandle(movie_, 1), 0);
    const int pausedOn = GetTheoraCurrentFrame(movie->decoder);
    EXPECT_GE(pausedOn, 4);
    EXPECT_LE(pausedOn, 5);
    EXPECT_EQ(IsSoundPlaying(movie->soundHandle), 0);
    Run(1000);
    ASSERT_EQ(UpdateMovieFrame(movie_), 0);
    EXPECT_EQ(GetTheoraCurrentFrame(movie->decoder), pausedOn) << "paused";

    ASSERT_EQ(ResumeAllMovies(), 0);
    EXPECT_EQ(IsSoundPlaying(movie->soundHandle), 1);
    Run(300);
    ASSERT_EQ(UpdateMovieFrame(movie_), 0);
    EXPECT_GE(GetTheoraCurrentFrame(movie->decoder), pausedOn + 3) << "on from where it was";
    EXPECT_LE(GetTheoraCurrentFrame(movie->decoder), pausedOn + 4);
    Run(1000);
    ASSERT_EQ(UpdateMovieFrame(movie_), 0);
    ASSERT_EQ(UpdateMovieFrame(movie_), 0);
    EXPECT_EQ(GetTheoraCurrentFrame(movie->decoder), 11);
    EXPECT_EQ(movie->playing, 0);
    EXPECT_EQ(movie->paused, 1);
}

}  // namespace
