// The in-memory decode through a DirectShow graph, tried last: MP3 to the same samples as
// the MPEG library alone, threaded and synchronous; data nothing can decode; the decoder
// mask; and the growth of the PCM image by the grabber's callback.
#include <algorithm>

#include "engine/sound/dshow_conversion.h"
#include "platform/dshow/filter_base.h"
#include "tests/engine/sound/sound_fixture.h"
#include "tests/support/mp3_fixtures.h"

namespace {

class DirectShowConversionTest : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        ResetDirectShowStandIn();
    }
    void TearDown() override {
        ResetDirectShowStandIn();
        EXPECT_EQ(DirectShowLiveObjectCount(), 0);
        SoundFixture::TearDown();
    }
    // The Null Renderer and the graph each come from the DirectShow library.
    int ObjectsMade() {
        const auto calls = host_->Calls();
        return static_cast<int>(
            std::count(calls.begin(), calls.end(), "CoCreateInstance quartz.dll"));
    }
};

TEST_F(DirectShowConversionTest, Mp3DecodesLikeTheLibraryAloneThreadedAndSynchronously) {
    const Bytes mp3 = EncodeMp3(1, 22050, 48, SineSamples(1, 22050, 30000, 523.0));
    const Bytes expected = ReferenceMp3Decode(mp3);
    ASSERT_GT(expected.size(), 50000u);
    gSound.decoderMask = 0x8;  // the MPEG reader of the compression manager stands aside
    for (bool synchronous : {false, true}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "threaded");
        DirectShowStandIn().synchronous = synchronous;
        OpenedConversion conversion(mp3);
        ASSERT_EQ(conversion.result(), 0);
        EXPECT_EQ(conversion->method, kConversionPcmImage);
        WAVEFORMATEX format{};
        GetConversionFormat(conversion.get(), &format);
        EXPECT_EQ(format.nChannels, 1);
        EXPECT_EQ(format.nSamplesPerSec, 22050u);
        EXPECT_EQ(format.wBitsPerSample, 16);
        EXPECT_EQ(conversion->blockSize, 44100);
        EXPECT_EQ(GetConvertedSize(conversion.get()), static_cast<int>(expected.size()));
        EXPECT_EQ(conversion.Read(1 << 20), expected);
    }
}

TEST_F(DirectShowConversionTest, DataNothingDecodesReachesTheGraphLastUnlessMasked) {
    const Bytes text(4000, 'x');
    EXPECT_EQ(OpenedConversion(text).result(), -1);
    EXPECT_EQ(ObjectsMade(), 2);
    EXPECT_NE(LogText().find("グラフの構築に失敗しました"), std::string::npos);
    host_->ClearCalls();
    gSound.decoderMask = 0x10;
    EXPECT_EQ(OpenedConversion(text).result(), -1);
    EXPECT_EQ(ObjectsMade(), 0);
}

// A sample of the given length whose bytes count up from the first.
IMediaSample* CountingSample(LONG bytes, int first) {
    MediaSample* sample = MediaSample::Create(bytes);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    for (LONG i = 0; i < bytes; ++i)
        data[i] = static_cast<BYTE>(first + i);
    sample->SetActualDataLength(bytes);
    return sample;
}

TEST_F(DirectShowConversionTest, ImageGrowsInWholeMegabytesAndKeepsItsBytes) {
    const struct {
        const char* name;
        int capacity;
        int used;
        LONG sample;
        BOOL typeChanged;
        int wantCapacity;  // -1: the image is dropped
        int wantUsed;
    } cases[] = {
        {"Fits", 100, 40, 60, FALSE, 100, 100},
        {"OneStep", 100, 40, 61, FALSE, 100 + 0x100000, 101},
        {"ThreeSteps", 100, 40, 3 * 0x100000, FALSE, 100 + 3 * 0x100000, 40 + 3 * 0x100000},
        {"PastTheLargestSize", 0x7FF00000, 0x7FF00000, 0x200000, FALSE, -1, 0},
        {"TypeChanged", 100, 40, 10, TRUE, 100, 40},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        SoundConversion conversion{};
        PcmImage& image = conversion.area.image;
        // A block of 100 bytes stands for every capacity: growth copies only the used bytes,
        // and the largest case is refused before anything is copied.
        image.block = static_cast<std::uint8_t*>(
            MemAlloc(static_cast<std::size_t>(std::min(test.capacity, 100)), "", 0));
        for (int i = 0; i < std::min(test.used, 100); ++i)
            image.block[i] = static_cast<std::uint8_t>(200 + i);
        image.capacity = test.capacity;
        image.used = test.used;
        IMediaSample* sample = CountingSample(test.sample, 7);
        AppendGrabbedPcm(sample, nullptr, nullptr, test.typeChanged, &conversion);
        sample->Release();
        if (test.wantCapacity < 0) {
            EXPECT_EQ(image.block, nullptr);
            continue;
        }
        ASSERT_NE(image.block, nullptr);
        EXPECT_EQ(image.capacity, test.wantCapacity);
        EXPECT_EQ(image.used, test.wantUsed);
        EXPECT_EQ(image.formatChanged, test.typeChanged ? 1 : 0);
        EXPECT_EQ(image.block[0], 200);
        EXPECT_EQ(image.block[39], 239);
        if (test.wantUsed > 40) {
            EXPECT_EQ(image.block[40], 7);
            EXPECT_EQ(image.block[test.wantUsed - 1],
                      static_cast<std::uint8_t>(7 + test.wantUsed - 41));
        }
        MemFree(image.block);
    }
}

}  // namespace
