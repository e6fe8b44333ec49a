// The frame renderer filter: which media types it takes, the buffer it makes for a format,
// and the copy of samples into it (bottom-up video turned top-down, short samples copied
// only as far as they reach).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "engine/movies/frame_renderer.h"

namespace {

// Fills info with the size and 24 bits a pixel, and returns a media type whose format block points
// at info, so info must outlive the type.
AM_MEDIA_TYPE VideoType(const GUID& major, const GUID& sub, const GUID& format, LONG width,
                        LONG height, VIDEOINFOHEADER* info) {
    *info = VIDEOINFOHEADER{};
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biBitCount = 24;
    AM_MEDIA_TYPE type{};
    type.majortype = major;
    type.subtype = sub;
    type.formattype = format;
    type.cbFormat = sizeof *info;
    type.pbFormat = reinterpret_cast<BYTE*>(info);
    return type;
}

class FrameRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The extra AddRef is balanced by the Release in TearDown.
        renderer_ = CreateMovieFrameRenderer(nullptr, &result_);
        ASSERT_NE(renderer_, nullptr);
        renderer_->AddRef();
    }
    void TearDown() override { renderer_->Release(); }
    void Prepare(LONG width, LONG height) {
        AM_MEDIA_TYPE type =
            VideoType(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, width, height, &info_);
        EXPECT_EQ(renderer_->PrepareFrameBuffer(&type), S_OK);
    }
    // A sample of the given length whose byte i is i % 251.
    static MediaSample* Sample(LONG length) {
        MediaSample* s = MediaSample::Create(length);
        BYTE* p = nullptr;
        s->GetPointer(&p);
        for (LONG i = 0; i < length; ++i)
            p[i] = static_cast<BYTE>(i % 251);
        s->SetActualDataLength(length);
        return s;
    }

    HRESULT result_ = E_FAIL;
    MovieFrameRenderer* renderer_ = nullptr;
    // Kept in the fixture because the media type that Prepare builds points at it.
    VIDEOINFOHEADER info_{};
};

TEST_F(FrameRendererTest, AcceptsOnlyRgb24VideoInThatOrderOfTests) {
    EXPECT_EQ(result_, S_OK);
    // A null type gives E_POINTER.
    EXPECT_EQ(renderer_->AcceptFrameFormat(nullptr), E_POINTER);
    VIDEOINFOHEADER info;
    struct Case {
        GUID major, sub, format;
        HRESULT result;
    };
    // The format type is checked first (E_INVALIDARG), then the major type and subtype (E_FAIL);
    // the last case fails on its format even though its major type is audio.
    const Case cases[] = {
        {MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, S_OK},
        {MEDIATYPE_Video, MEDIASUBTYPE_YV12, FORMAT_VideoInfo, E_FAIL},
        {MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, E_FAIL},
        {MEDIATYPE_Audio, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, E_FAIL},
        {MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_WaveFormatEx, E_INVALIDARG},
        {MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_None, E_INVALIDARG},  // format tested first
    };
    for (const Case& c : cases) {
        AM_MEDIA_TYPE type = VideoType(c.major, c.sub, c.format, 4, 4, &info);
        EXPECT_EQ(renderer_->AcceptFrameFormat(&type), c.result);
    }
}

TEST_F(FrameRendererTest, BufferFollowsTheFormat) {
    struct Case {
        LONG width, height;
        int pitch, rows, bottomUp;
        bool made;
    };
    // Pitch is width * 3 rounded up to 4: 321 * 3 = 963 gives 964, and 1 * 3 = 3 gives 4. Zero or
    // negative width, an INT32_MIN height, or 100000 * 100000 * 3 bytes leave no buffer, a pitch
    // of 0 and 0 rows.
    const Case cases[] = {
        {321, 2, 964, 2, 1, true},  // (963 + 3) & ~3
        {4, -3, 12, 3, 0, true},    // negative height: top-down
        {1, 1, 4, 1, 1, true},          {0, 5, 0, 0, 0, false},           {-8, 5, 0, 0, 0, false},
        {8, INT32_MIN, 0, 0, 0, false}, {100000, 100000, 0, 0, 0, false},  // 30 GB: refused, not
                                                                           // wrapped
    };
    for (const Case& c : cases) {
        Prepare(c.width, c.height);
        EXPECT_EQ(renderer_->Buffer() != nullptr, c.made) << c.width << "x" << c.height;
        EXPECT_EQ(renderer_->Pitch(), c.pitch);
        EXPECT_EQ(renderer_->Height(), c.rows);
        if (c.made) {
            EXPECT_EQ(renderer_->BottomUp(), c.bottomUp);
        }
    }
    // The last case left no buffer, so the sample is accepted but no frame is marked new.
    MediaSample* s = Sample(64);
    EXPECT_EQ(renderer_->CopyFrameSample(s), S_OK) << "no buffer: the sample is ignored";
    EXPECT_EQ(renderer_->TakeNewFrame(), 0);
    s->Release();
}

TEST_F(FrameRendererTest, BottomUpSampleEndsUpTopDown) {
    // 2 * 3 = 6 rounds up to a pitch of 8, so the 24-byte sample is exactly three rows.
    Prepare(2, 3);  // pitch 8
    MediaSample* s = Sample(24);
    ASSERT_EQ(renderer_->CopyFrameSample(s), S_OK);
    EXPECT_EQ(renderer_->TakeNewFrame(), 1);
    EXPECT_EQ(renderer_->TakeNewFrame(), 0) << "taken once";
    // Bottom-up, sample row 2 (from byte 16) lands in buffer row 0, row 1 in row 1 and row 0 in
    // row 2, so the buffer's last byte is sample byte 7.
    const std::uint8_t* b = renderer_->Buffer();
    EXPECT_EQ(b[0], 16) << "the first buffer row holds the sample's last row";
    EXPECT_EQ(b[8], 8);
    EXPECT_EQ(b[16], 0);
    EXPECT_EQ(b[23], 7);
    s->Release();
    Prepare(2, -3);
    s = Sample(24);
    renderer_->CopyFrameSample(s);
    EXPECT_EQ(renderer_->Buffer()[0], 0) << "top-down is copied as it is";
    EXPECT_EQ(renderer_->Buffer()[23], 23);
    s->Release();
}

TEST_F(FrameRendererTest, ShortSampleCopiesOnlyWhatItHolds) {
    for (LONG height : {3, -3}) {
        Prepare(2, height);
        // Fills the buffer with 0xEE so that untouched bytes show.
        std::memset(renderer_->Buffer(), 0xEE, 24);
        MediaSample* s = Sample(11);  // one row and three bytes of the next
        ASSERT_EQ(renderer_->CopyFrameSample(s), S_OK);
        const std::uint8_t* b = renderer_->Buffer();
        // Sample row 0 goes to buffer offset 16 bottom-up and to offset 0 top-down; row 1 is the
        // middle row, at offset 8, either way.
        const int first = height > 0 ? 16 : 0, second = height > 0 ? 8 : 8;
        EXPECT_EQ(b[first + 7], 7) << height;
        EXPECT_EQ(b[second + 2], 10);
        EXPECT_EQ(b[second + 3], 0xEE) << "nothing from past the sample";
        s->Release();
    }
    // A null sample gives E_POINTER.
    EXPECT_EQ(renderer_->CopyFrameSample(nullptr), E_POINTER);
}

TEST_F(FrameRendererTest, NewMediaTypeDropsTheFrameFlag) {
    Prepare(2, 2);
    MediaSample* s = Sample(16);
    renderer_->CopyFrameSample(s);
    s->Release();
    Prepare(4, 4);
    // Preparing a new format clears the new-frame flag; 4 * 3 = 12 is already a multiple of 4.
    EXPECT_EQ(renderer_->TakeNewFrame(), 0);
    EXPECT_EQ(renderer_->Pitch(), 12);
}

}  // namespace
