// The Theora decoder against the library's own decode of the same file: the first frame,
// seeks to every frame of files with one page per frame and with packets across pages,
// walks through the end of the movie with small stocks, refused files, and the thread's
// pause, seek and stop handshakes under a deadline.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/movies/theora_decoder.h"
#include "engine/movies/theora_internal.h"
#include "memory_file.h"
#include "platform/win32/time.h"
#include "tests/support/engine_fixture.h"
#include "theora_files.h"

namespace {

// Runs the work and fails the whole program when it has not finished in time: a hung
// handshake must not hang the test run.
template <typename Work>
void WithinDeadline(const char* what, Work work) {
    std::atomic<bool> done{false};
    std::thread watchdog([&done, what] {
        for (int tenths = 0; tenths < 600; ++tenths) {
            if (done.load()) return;
            usleep(100000);
        }
        std::fprintf(stderr, "%s did not finish in 60 s: a thread handshake hangs\n", what);
        std::_Exit(3);
    });
    work();
    done.store(true);
    watchdog.join();
}

class TheoraDecoderTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        gSystemState.settings.logNoTimePrefix = 1;
        StartLogFile();
        BuildYuvToRgbTables();
        functions_ = MemoryFileFunctions();
    }
    void TearDown() override {
        if (decoder_) CloseTheoraDecoder(decoder_);
        decoder_ = nullptr;
        TheMemoryFile() = MemoryFile{};
        EngineFixture::TearDown();
    }

    TheoraDecoder* Open(const std::vector<std::uint8_t>& bytes, int stock = 10) {
        LoadMemoryFile(bytes);
        decoder_ = OpenTheoraDecoder(&functions_, 1, stock);
        return decoder_;
    }
    TheoraDecoder* Open(const TheoraFileSpec& spec, int stock = 10) {
        const std::vector<std::uint8_t> bytes = EncodeTheora(spec);
        reference_ = DecodeReference(bytes);
        return Open(bytes, stock);
    }

    // Whether the decoder's frame image holds reference frame k.
    ::testing::AssertionResult ShowsFrame(int k) {
        if (k < 0 || k >= static_cast<int>(reference_.size()))
            return ::testing::AssertionFailure() << "no reference frame " << k;
        const BaseImage* image = GetTheoraFrameImage(decoder_);
        const ReferenceFrame& want = reference_[k];
        if (image->width != want.width || image->height != want.height)
            return ::testing::AssertionFailure() << "size " << image->width << "x" << image->height;
        for (int row = 0; row < want.height; ++row) {
            const std::uint8_t* got = image->pixels + row * image->pitch;
            const std::uint8_t* expected = want.pixels.data() + row * want.width * 4;
            for (int i = 0; i < want.width * 4; ++i)
                if (got[i] != expected[i])
                    return ::testing::AssertionFailure()
                           << "frame " << k << " differs at row " << row << " byte " << i;
        }
        return ::testing::AssertionSuccess();
    }

    FileAccessFunctions functions_{};
    TheoraDecoder* decoder_ = nullptr;
    std::vector<ReferenceFrame> reference_;
};

TEST_F(TheoraDecoderTest, OpensOnFrameZeroWithTheStreamsFigures) {
    TheoraFileSpec spec;
    spec.width = 40;
    spec.height = 24;
    spec.fpsNumerator = 30000;
    spec.fpsDenominator = 1001;
    ASSERT_NE(Open(spec), nullptr);
    TheoraStreamInfo info{};
    ASSERT_EQ(QueryTheoraStreamInfo(decoder_, &info), 0);
    EXPECT_DOUBLE_EQ(info.framesPerSecond, 30000.0 / 1001.0);
    EXPECT_EQ(info.frameCount, 12);
    EXPECT_EQ(info.codedWidth, 48) << "the coded size, not the picture size";
    EXPECT_EQ(info.codedHeight, 32);
    EXPECT_EQ(GetTheoraCurrentFrame(decoder_), 0);
    EXPECT_EQ(GetTheoraYuvSurface(decoder_), nullptr) << "software mode has no YUV surface";
    EXPECT_TRUE(ShowsFrame(0));
    EXPECT_EQ(FetchTheoraFrame(decoder_, 1, 0), 0) << "frame 0 was delivered at open";
    // The picture is the one encoded: its top row is the top of the luma ramp.
    const BaseImage* image = GetTheoraFrameImage(decoder_);
    EXPECT_LT(image->pixels[1], image->pixels[(image->height - 8) * image->pitch + 1])
        << "top rows are darker than bottom rows";
}

struct FileCase {
    const char* name;
    TheoraFileSpec spec;
};

class EveryFrame : public TheoraDecoderTest, public ::testing::WithParamInterface<FileCase> {};

// Seeks in an order that goes back and forth, so every seek starts from another entry.
TEST_P(EveryFrame, SeekLandsOnEachFrame) {
    ASSERT_NE(Open(GetParam().spec), nullptr);
    const int count = static_cast<int>(reference_.size());
    ASSERT_EQ(count, GetParam().spec.frames);
    WithinDeadline("seeking", [&] {
        for (int i = 0; i < count; ++i) {
            const int frame = (i * 7 + 3) % count;
            SeekTheoraFrame(decoder_, frame);
            EXPECT_EQ(GetTheoraCurrentFrame(decoder_), frame);
            EXPECT_EQ(FetchTheoraFrame(decoder_, 1, 0), frame == 0 && i == 0 ? 1 : 1);
            EXPECT_TRUE(ShowsFrame(frame));
        }
    });
}

// Advancing one frame at a time through the end and round again, with stocks smaller and
// larger than the movie: every frame shows under its own number.
TEST_P(EveryFrame, AdvancingWalksThroughTheWrap) {
    for (int stock : {1, 3, 40}) {
        ASSERT_NE(Open(GetParam().spec, stock), nullptr) << stock;
        const int count = static_cast<int>(reference_.size());
        WithinDeadline("advancing", [&] {
            for (int step = 1; step <= count + 4; ++step) {
                AdvanceTheoraFrame(decoder_, 1);
                ASSERT_EQ(GetTheoraCurrentFrame(decoder_), step % count);
                ASSERT_EQ(FetchTheoraFrame(decoder_, 1, 0), 1) << "stock " << stock;
                ASSERT_TRUE(ShowsFrame(step % count)) << "stock " << stock;
            }
        });
        CloseTheoraDecoder(decoder_);
        decoder_ = nullptr;
    }
}

// clang-format off
TheoraFileSpec Spec(int frames, int keyEvery, bool pagePerFrame, bool noisy) {
    TheoraFileSpec s;
    s.frames = frames;
    s.keyEvery = keyEvery;
    s.pagePerFrame = pagePerFrame;
    s.noisy = noisy;
    if (noisy) { s.width = 96; s.height = 64; }
    return s;
}
// A file whose chroma planes are not halved both ways: each pixel takes its own layout's
// chroma sample (4:4:4: its own, 4:2:2: the one of its pair in the same row).
TheoraFileSpec LayoutSpec(th_pixel_fmt layout) {
    TheoraFileSpec s;
    s.layout = layout;
    return s;
}
INSTANTIATE_TEST_SUITE_P(Files, EveryFrame, ::testing::Values(
    FileCase{"PagePerFrame", Spec(12, 4, true, false)},
    FileCase{"SharedPages", Spec(20, 5, false, false)},
    FileCase{"PacketsAcrossPages", Spec(9, 3, false, true)},
    FileCase{"OneKeyFrame", Spec(10, 64, true, false)},
    FileCase{"FourFourFour", LayoutSpec(TH_PF_444)},
    FileCase{"FourTwoTwo", LayoutSpec(TH_PF_422)}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct MoveCase {
    const char* name;
    int start;    // seek here first
    int advance;  // then advance by this
    int seek;     // then seek here (-100: no seek)
    int expected;
};

class Moves : public TheoraDecoderTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(Moves, CurrentFrameFollowsTheRule) {
    const MoveCase& c = GetParam();
    ASSERT_NE(Open(TheoraFileSpec{}), nullptr);  // 12 frames
    WithinDeadline("moving", [&] {
        SeekTheoraFrame(decoder_, c.start);
        FetchTheoraFrame(decoder_, 1, 0);
        AdvanceTheoraFrame(decoder_, c.advance);
        if (c.seek != -100) SeekTheoraFrame(decoder_, c.seek);
        EXPECT_EQ(GetTheoraCurrentFrame(decoder_), c.expected);
        FetchTheoraFrame(decoder_, 1, 0);
        EXPECT_TRUE(ShowsFrame(c.expected));
    });
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Moves, ::testing::Values(
    MoveCase{"AdvanceThreeFromTwoBeforeTheEnd", 10, 3, -100, 1},
    MoveCase{"AdvanceZeroDoesNothing", 4, 0, -100, 4},
    MoveCase{"AdvanceNegativeDoesNothing", 4, -2, -100, 4},
    MoveCase{"AdvanceAWholeLapAndMore", 2, 25, -100, 3},
    MoveCase{"SeekBelowZeroGoesToZero", 3, 0, -5, 0},
    MoveCase{"SeekPastTheEndStopsOnTheLastFrame", 3, 0, 50, 11},
    MoveCase{"SeekToTheFrameCountStopsOnTheLastFrame", 3, 0, 12, 11}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(TheoraDecoderTest, SeekToTheCurrentFrameDoesNothing) {
    ASSERT_NE(Open(TheoraFileSpec{}), nullptr);
    SeekTheoraFrame(decoder_, 5);
    ASSERT_EQ(FetchTheoraFrame(decoder_, 1, 0), 1);
    SeekTheoraFrame(decoder_, 5);
    EXPECT_EQ(FetchTheoraFrame(decoder_, 1, 0), 0) << "still delivered: nothing to do";
    EXPECT_TRUE(ShowsFrame(5));
}

struct RefusedCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* logged;  // a text the log must hold, or null for an empty log
};

std::vector<std::uint8_t> Bytes(const char* text) {
    return std::vector<std::uint8_t>(text, text + std::strlen(text));
}

std::vector<std::uint8_t> HeadersOnly() {
    TheoraFileSpec spec;
    spec.frames = 0;
    return EncodeTheora(spec);
}

// The identification header's frame-rate numerator is zeroed and the page's checksum made
// right again.
std::vector<std::uint8_t> ZeroFrameRate() {
    std::vector<std::uint8_t> bytes = EncodeTheora(TheoraFileSpec{});
    ForEachOggPage(bytes, [&bytes](ogg_page& page) {
        std::memset(page.body + 22, 0, 4);  // after id, version, sizes and offsets
        ogg_page_checksum_set(&page);
        std::memcpy(bytes.data(), page.header, page.header_len);
        std::memcpy(bytes.data() + page.header_len, page.body, page.body_len);
        return false;
    });
    return bytes;
}

class Refused : public TheoraDecoderTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(Refused, OpenGivesNoDecoder) {
    const RefusedCase& c = GetParam();
    EXPECT_EQ(Open(c.bytes), nullptr);
    const std::string log = LogText();
    if (c.logged)
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    else
        EXPECT_EQ(log.find("Theora"), std::string::npos) << log;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, Refused, ::testing::Values(
    RefusedCase{"Empty", {}, nullptr},
    RefusedCase{"ShorterThanFourBytes", Bytes("Ogg"), nullptr},
    RefusedCase{"NotOgg", Bytes("RIFF....AVI LIST"), nullptr},
    RefusedCase{"OnlyTheCapturePattern", Bytes("OggS"), nullptr},
    RefusedCase{"HeadersWithoutFrames", HeadersOnly(), "フレームがありません"},
    RefusedCase{"ZeroFrameRate", ZeroFrameRate(), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Reads that give nothing end the decode even when the end of the file is never reported:
// the file is cut after open, behind the first three frames.
TEST_F(TheoraDecoderTest, ReadsThatGiveNothingEndTheDecode) {
    TheoraFileSpec spec;
    spec.keyEvery = 64;  // one key frame: every seek decodes from the start
    ASSERT_NE(Open(spec), nullptr);
    TheMemoryFile().eofHidden = true;
    TheMemoryFile().readable = static_cast<std::size_t>(decoder_->pages[3].offset);
    WithinDeadline("fetching past the cut", [&] {
        SeekTheoraFrame(decoder_, 11);
        EXPECT_EQ(FetchTheoraFrame(decoder_, 1, 0), 0) << "the data ended before frame 11";
        SeekTheoraFrame(decoder_, 1);
        EXPECT_EQ(FetchTheoraFrame(decoder_, 1, 0), 1) << "a seek starts afresh";
        EXPECT_TRUE(ShowsFrame(1));
    });
}

// The thread pauses on request and stays paused, seeks when asked, and ends on the stop
// request; a seek or a fetch on a thread that has ended returns at once.
TEST_F(TheoraDecoderTest, ThreadPausesSeeksAndStops) {
    ASSERT_NE(Open(TheoraFileSpec{}), nullptr);
    WithinDeadline("the handshakes", [&] {
        decoder_->pauseRequest.store(1);
        while (GetTheoraThreadState(decoder_) != kTheoraPaused)
            Sleep(1);
        for (int i = 0; i < 5; ++i) {
            Sleep(1);
            EXPECT_EQ(GetTheoraThreadState(decoder_), kTheoraPaused);
        }
        decoder_->pauseRequest.store(0);
        for (int round = 1; round <= 20; ++round) {
            const int frame = (round * 5) % 12;
            SeekTheoraFrame(decoder_, frame);
            AdvanceTheoraFrame(decoder_, round % 3);
            ASSERT_EQ(FetchTheoraFrame(decoder_, 1, 0), 1);
            EXPECT_TRUE(ShowsFrame((frame + round % 3) % 12));
        }
        decoder_->stopRequest.store(1);
        while (GetTheoraThreadState(decoder_) != kTheoraExited)
            Sleep(1);
        SeekTheoraFrame(decoder_, 7);
        EXPECT_EQ(GetTheoraCurrentFrame(decoder_), 7);
        EXPECT_EQ(FetchTheoraFrame(decoder_, 1, 0), 0) << "no thread, no frame";
        CloseTheoraDecoder(decoder_);
        decoder_ = nullptr;
    });
}

// A jump just past a full stock (frames 0-9 of a 12-frame movie stocked, then frame 11)
// still finds a slot for the new frame: the window kept around the current frame never holds
// more frames than the stock has slots, or every slot stays taken and the fetch waits forever.
TEST_F(TheoraDecoderTest, JumpPastAFullStockFindsRoomForTheNewFrame) {
    ASSERT_NE(Open(TheoraFileSpec{}), nullptr);
    WithinDeadline("the jump past a full stock", [&] {
        auto stocked = [&] {
            int used = 0;
            for (int i = 0; i < decoder_->stockSize; ++i)
                used += decoder_->stock[i].used.load() != 0;
            return used;
        };
        while (stocked() < decoder_->stockSize || GetTheoraThreadState(decoder_) != kTheoraIdle)
            Sleep(1);
        AdvanceTheoraFrame(decoder_, 11);
        ASSERT_EQ(FetchTheoraFrame(decoder_, 1, 0), 1);
        EXPECT_TRUE(ShowsFrame(11));
    });
}

// The index: one entry per page that video packets come out of, key frames flagged, and
// seeks that start before the key frame at or before their target.
TEST_F(TheoraDecoderTest, IndexHoldsPagesAndKeyFrames) {
    TheoraFileSpec spec;  // 12 frames, a page each, key frames 0, 4, 8
    ASSERT_NE(Open(spec), nullptr);
    ASSERT_EQ(decoder_->frameCount, 12);
    ASSERT_EQ(decoder_->pageCount, 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(decoder_->pages[i].firstFrame, i);
        EXPECT_EQ(decoder_->pages[i].packetCount, 1);
        EXPECT_EQ(decoder_->pages[i].keyFrame, i % 4 == 0 ? 1 : 0) << i;
        EXPECT_EQ(decoder_->keyFrames[i], i % 4 == 0 ? 1 : 0) << i;
    }
    EXPECT_EQ(decoder_->pages[0].offset, 0);
    EXPECT_GT(decoder_->pages[1].offset, 0);
    // target -> entry: back one, back to a key-frame entry, back one more.
    const int expected[][2] = {{0, 0}, {1, 0}, {4, 0}, {5, 3}, {8, 3}, {9, 7}, {11, 7}, {12, -1}};
    for (const auto& [target, entry] : expected)
        EXPECT_EQ(FindTheoraSeekEntry(decoder_, target), entry) << target;
}

}  // namespace
