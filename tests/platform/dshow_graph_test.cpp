// The stand-in's filter graph: building a chain from a memory source, running it threaded
// and synchronously, a sample grabber's view of the PCM, refusals, and clean release.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/dshow/dshow.h"
#include "platform/dshow/kit.h"
#include "platform/win32/com.h"
#include "platform/win32/module.h"
#include "tests/support/mp3_fixtures.h"

namespace {

class DirectShowGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Modules are reset first, so a module hidden by an earlier test, as
        // ClassesNeedTheirLibrary does with quartz.dll, does not carry into this one.
        ResetStandInModules();
        ResetDirectShowStandIn();
    }
    void TearDown() override {
        ResetDirectShowStandIn();
        // The count is checked after the reset, so any object still counted here is one the test
        // itself leaked.
        EXPECT_EQ(DirectShowLiveObjectCount(), 0);
    }
};

// Gathers the grabber's samples: their bytes appended in arrival order, the number of callbacks,
// and how many of them flagged a media-type change.
struct Collected {
    std::vector<std::uint8_t> bytes;
    int samples = 0;
    int typeChanges = 0;
};

// Matches the callback given to SetCallback; `user` is the Collected passed there. The sample
// times are ignored, and returning S_OK lets the grabber go on delivering.
HRESULT Collect(IMediaSample* sample, REFERENCE_TIME*, REFERENCE_TIME*, BOOL changed, void* user) {
    auto* collected = static_cast<Collected*>(user);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    collected->bytes.insert(collected->bytes.end(), data, data + sample->GetActualDataLength());
    ++collected->samples;
    if (changed) ++collected->typeChanges;
    return S_OK;
}

// Only the major type and subtype are set; every other field stays zero.
AM_MEDIA_TYPE Type(const GUID& major, const GUID& sub) {
    AM_MEDIA_TYPE type{};
    type.majortype = major;
    type.subtype = sub;
    return type;
}

IGraphBuilder* NewGraph() {
    IGraphBuilder* graph = nullptr;
    EXPECT_EQ(
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                         IID_IGraphBuilder, reinterpret_cast<void**>(&graph)),
        S_OK);
    return graph;
}

// Asks for one filter at a time and stops at the first result other than S_OK, releasing each
// filter it was handed.
int CountFilters(IGraphBuilder* graph) {
    IEnumFilters* filters = nullptr;
    graph->EnumFilters(&filters);
    int count = 0;
    IBaseFilter* filter = nullptr;
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        ++count;
        filter->Release();
    }
    filters->Release();
    return count;
}

// Builds memory source -> (decoder) -> grabber -> renderer, runs it to the end and returns
// what the grabber saw.
Collected RunThroughGraph(const std::vector<std::uint8_t>& data, HRESULT* rendered) {
    Collected collected;
    D_CMemStream stream(data.data(), static_cast<LONGLONG>(data.size()), kMemStreamUnlimitedRate);
    AM_MEDIA_TYPE streamType = Type(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Audio);
    HRESULT made = E_FAIL;
    // The extra reference keeps the reader alive after the graph is released at 622, so the test
    // can release it itself at 623.
    auto* reader = new D_CMemReader(&stream, &streamType, &made);
    reader->AddRef();
    auto* grabber = new D_CSampleGrabber(nullptr, &made);
    AM_MEDIA_TYPE pcm = Type(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
    // Only PCM audio is accepted, so rendering can succeed only if the graph puts a decoder
    // between the reader and the grabber.
    grabber->SetAcceptedMediaType(&pcm);
    grabber->SetCallback(Collect, &collected);
    IGraphBuilder* graph = NewGraph();
    EXPECT_EQ(graph->AddFilter(grabber, u"SampleGrabber"), S_OK);
    EXPECT_EQ(graph->AddFilter(reader, u"MemFile"), S_OK);
    *rendered = graph->Render(reader->GetPin(0));
    if (*rendered == S_OK) {
        IMediaControl* control = nullptr;
        IMediaEvent* events = nullptr;
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
        EXPECT_EQ(control->Run(), S_OK);
        LONG code = 0;
        // Waits in 100 ms steps until WaitForCompletion reports S_OK, so the threaded run can
        // finish on its own thread.
        while (events->WaitForCompletion(100, &code) != S_OK) {
        }
        EXPECT_EQ(code, EC_COMPLETE);
        events->Release();
        control->Release();
    }
    graph->Release();
    reader->Release();
    return collected;
}

TEST_F(DirectShowGraphTest, DecodesMpegAudioLikeTheLibraryThreadedAndSynchronously) {
    const std::vector<std::uint8_t> mp3 =
        EncodeMp3(2, 22050, 64, SineSamples(2, 22050, 22050 / 2, 440.0));
    ASSERT_FALSE(mp3.empty());
    const std::vector<std::uint8_t> expected = ReferenceMp3Decode(mp3);
    ASSERT_GT(expected.size(), 40000u);
    // The same data goes through a threaded run and a synchronous run. Each must give the
    // reference decoder's exact bytes with no type change and leave no objects alive once
    // RunThroughGraph returns.
    for (bool synchronous : {false, true}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "threaded");
        DirectShowStandIn().synchronous = synchronous;
        HRESULT rendered = E_FAIL;
        const Collected got = RunThroughGraph(mp3, &rendered);
        EXPECT_EQ(rendered, S_OK);
        EXPECT_EQ(got.bytes, expected);
        EXPECT_EQ(got.typeChanges, 0);
        EXPECT_EQ(DirectShowLiveObjectCount(), 0);
    }
}

TEST_F(DirectShowGraphTest, RefusesDataWithoutMpegAudioAndRemovesWhatItTried) {
    // 3000 bytes of the repeating letters a to z, which hold no MPEG audio for Render to find.
    std::vector<std::uint8_t> text(3000);
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<std::uint8_t>('a' + i % 26);
    D_CMemStream stream(text.data(), static_cast<LONGLONG>(text.size()), kMemStreamUnlimitedRate);
    AM_MEDIA_TYPE streamType = Type(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Audio);
    HRESULT made = E_FAIL;
    auto* reader = new D_CMemReader(&stream, &streamType, &made);
    reader->AddRef();
    IGraphBuilder* graph = NewGraph();
    ASSERT_EQ(graph->AddFilter(reader, u"MemFile"), S_OK);
    EXPECT_EQ(graph->Render(reader->GetPin(0)), VFW_E_CANNOT_RENDER);
    // After the refusal only the reader is left: any filter tried during Render was removed, and
    // the reader's pin stays unconnected.
    EXPECT_EQ(CountFilters(graph), 1);
    IPin* peer = nullptr;
    EXPECT_EQ(reader->GetPin(0)->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    graph->Release();
    reader->Release();
}

TEST_F(DirectShowGraphTest, PinsConnectOnlyOutputToInputOnce) {
    HRESULT made = E_FAIL;
    auto* grabber = new D_CSampleGrabber(nullptr, &made);
    grabber->AddRef();
    IBaseFilter* nullRenderer = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&nullRenderer)),
              S_OK);
    // Pin 0 of the grabber is its input and pin 1 its output, as the direction check below
    // confirms.
    IPin* in = grabber->PinAt(0);
    IPin* out = grabber->PinAt(1);
    PIN_DIRECTION direction = PINDIR_OUTPUT;
    in->QueryDirection(&direction);
    EXPECT_EQ(direction, PINDIR_INPUT);
    IEnumPins* pins = nullptr;
    nullRenderer->EnumPins(&pins);
    IPin* rendererIn = nullptr;
    ASSERT_EQ(pins->Next(1, &rendererIn, nullptr), S_OK);
    IPin* none = nullptr;
    // The null renderer has exactly one pin: a second Next returns S_FALSE.
    EXPECT_EQ(pins->Next(1, &none, nullptr), S_FALSE);
    pins->Release();
    // Input to input, and an output whose own input is unconnected (no type to offer).
    EXPECT_EQ(in->Connect(rendererIn, nullptr), VFW_E_INVALID_DIRECTION);
    EXPECT_EQ(out->Connect(rendererIn, nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
    AM_MEDIA_TYPE type{};
    // With no connection made, the grabber has no media type to report.
    EXPECT_EQ(grabber->GetConnectedMediaType(&type), VFW_E_NOT_CONNECTED);
    rendererIn->Release();
    nullRenderer->Release();
    grabber->Release();
}

TEST_F(DirectShowGraphTest, ClassesNeedTheirLibrary) {
    // With quartz.dll hidden, creating the graph fails with REGDB_E_CLASSNOTREG and the out
    // pointer stays null.
    HideStandInModule("quartz.dll", true);
    IGraphBuilder* graph = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(graph, nullptr);
}

}  // namespace
