// The last conversion reader: hands the whole data to a DirectShow graph, runs it once
// without a clock, and collects the PCM that passes a sample grabber into one image in
// memory, which method 3 then delivers. The graph's audio renderer is swapped for the Null
// Renderer, so nothing is heard while it decodes.
#include <algorithm>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "engine/sound/conversion.h"
#include "engine/sound/conversion_stream.h"
#include "engine/sound/dshow_conversion.h"
#include "engine/sound/sound_state.h"
#include "platform/dshow/kit.h"

namespace {

constexpr std::int64_t kGrowthStep = 0x100000;  // 1 MB
constexpr std::int64_t kFirstImageFactor = 10;
constexpr LONG kCompletionWaitMilliseconds = 100;

using CoCreateInstanceEntry = HRESULT (*)(REFCLSID, IUnknown*, DWORD, REFIID, void**);

// Everything one conversion makes; released in one place whatever the outcome.
struct Mp3Graph {
    std::uint8_t* copy = nullptr;
    D_CMemStream* memoryStream = nullptr;
    D_CMemReader* memoryReader = nullptr;
    IBaseFilter* nullRenderer = nullptr;
    IGraphBuilder* graph = nullptr;
    D_CSampleGrabber* grabber = nullptr;
    IMediaFilter* mediaFilter = nullptr;
    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;

    // The graph goes before the filters it holds; it joins its streaming thread first.
    void Release() {
        if (events) events->Release();
        if (mediaFilter) mediaFilter->Release();
        if (control) control->Release();
        if (graph) graph->Release();
        if (nullRenderer) nullRenderer->Release();
        if (grabber) grabber->Release();
        delete memoryStream;
        delete memoryReader;
        MemFree(copy);
        *this = Mp3Graph{};
    }
};

HRESULT Create(REFCLSID clsid, DWORD context, REFIID iid, void** object) {
    auto create = ProcCast<CoCreateInstanceEntry>(gSystemState.libraries.ole32.CoCreateInstance);
    *object = nullptr;
    if (!create) return E_FAIL;
    const HRESULT result = create(clsid, nullptr, context, iid, object);
    return *object ? result : E_FAIL;
}

AM_MEDIA_TYPE MajorAndSub(const GUID& major, const GUID& sub) {
    AM_MEDIA_TYPE type{};
    type.majortype = major;
    type.subtype = sub;
    return type;
}

// Disconnects the graph's renderer (the first filter with a connected input and no output)
// and returns the pin that fed it, with a reference; null when there is none.
IPin* TakeRendererFeed(IGraphBuilder* graph) {
    IEnumFilters* filters = nullptr;
    if (FAILED(graph->EnumFilters(&filters))) return nullptr;
    IPin* upstream = nullptr;
    IBaseFilter* filter = nullptr;
    while (!upstream && filters->Next(1, &filter, nullptr) == S_OK) {
        IPin* in = FindFilterPin(filter, 0);
        IPin* out = FindFilterPin(filter, 1);
        IPin* feed = nullptr;
        if (in && !out && in->ConnectedTo(&feed) == S_OK) {
            graph->Disconnect(feed);
            graph->Disconnect(in);
            upstream = feed;
        }
        if (in) in->Release();
        if (out) out->Release();
        filter->Release();
    }
    filters->Release();
    return upstream;
}

bool SwapRendererForNull(Mp3Graph& g) {
    IPin* upstream = TakeRendererFeed(g.graph);
    if (!upstream) return false;
    IPin* nullInput = FindFilterPin(g.nullRenderer, 0);
    const bool connected = nullInput && SUCCEEDED(g.graph->Connect(upstream, nullInput));
    if (nullInput) nullInput->Release();
    upstream->Release();
    return connected;
}

// The PCM format that reached the grabber; a message when it is not one this reads.
const char* TakeGrabbedFormat(Mp3Graph& g, WAVEFORMATEX* format) {
    AM_MEDIA_TYPE type{};
    if (FAILED(g.grabber->GetConnectedMediaType(&type))) {
        return "音声が含まれていないか、オーディオフォーマットの取得に失敗しました。";
    }
    const char* problem = nullptr;
    if (!IsEqualGUID(type.formattype, FORMAT_WaveFormatEx) || !type.pbFormat ||
        type.cbFormat < sizeof(WAVEFORMATEX)) {
        problem = "サポート外のストリームフォーマットです。";
    } else {
        std::memcpy(format, type.pbFormat, sizeof(WAVEFORMATEX));
        if (format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels == 0) {
            problem = "サポート外のオーディオフォーマットです。";
        }
    }
    FreeMediaType(type);
    return problem;
}

// Step 19: runs the graph, passing the window's messages, until it completes. The sound
// lock is let go meanwhile, so the refill of playing streams goes on.
const char* RunToCompletion(Mp3Graph& g) {
    if (FAILED(g.control->Run())) return "MP3変換の途中でエラーが発生しました";
    const int lockDepth = SuspendSoundLock();
    const char* problem = nullptr;
    for (;;) {
        if (PumpWindowMessages() == -1) {
            problem = "MP3変換の途中でソフトが終了しました";
            break;
        }
        LONG code = 0;
        if (g.events->WaitForCompletion(kCompletionWaitMilliseconds, &code) != S_OK) continue;
        if (code == EC_COMPLETE) break;
        if (code == EC_ERRORABORT || code == EC_USERABORT) {
            problem = "MP3変換の途中でエラーが発生しました";
            break;
        }
    }
    ResumeSoundLock(lockDepth);
    return problem;
}

// Steps 2 to 18: the graph built, its renderer swapped and the output format known.
const char* BuildGraph(SoundConversion* c, Mp3Graph& g, std::int64_t size) {
    g.memoryStream = new (std::nothrow) D_CMemStream(g.copy, size, kMemStreamUnlimitedRate);
    if (!g.memoryStream) return "MP3変換用 D_CMemStream の作成に失敗しました";
    const AM_MEDIA_TYPE streamType = MajorAndSub(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Audio);
    HRESULT made = E_FAIL;
    g.memoryReader = new (std::nothrow) D_CMemReader(g.memoryStream, &streamType, &made);
    if (!g.memoryReader || FAILED(made)) return "MP3変換用 D_CMemReader の作成に失敗しました";
    g.memoryReader->AddRef();
    if (FAILED(Create(CLSID_NullRenderer, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                      reinterpret_cast<void**>(&g.nullRenderer)))) {
        return "MP3変換用 NullRender の作成に失敗しました";
    }
    if (FAILED(Create(CLSID_FilterGraph, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                      IID_IGraphBuilder, reinterpret_cast<void**>(&g.graph)))) {
        return "MP3変換用 IGraphBuilder の作成に失敗しました";
    }
    g.grabber = new (std::nothrow) D_CSampleGrabber(nullptr, &made);
    if (!g.grabber || FAILED(made)) return "MP3変換用 D_CSampleGrabber の作成に失敗しました";
    g.grabber->AddRef();  // held here too, so that a grabber the graph refused is freed
    const AM_MEDIA_TYPE pcmType = MajorAndSub(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
    if (FAILED(g.grabber->SetAcceptedMediaType(&pcmType))) {
        return "サンプルグラバフィルタのメディアタイプの設定に失敗しました";
    }
    if (FAILED(g.graph->AddFilter(g.grabber, u"SampleGrabber"))) {
        return "サンプルグラバフィルタのグラフへの追加に失敗しました";
    }
    if (FAILED(g.graph->AddFilter(g.memoryReader, u"MemFile"))) {
        return "メモリファイルフィルタのグラフへの追加に失敗しました";
    }
    if (g.graph->Render(g.memoryReader->GetPin(0)) != S_OK) return "グラフの構築に失敗しました";
    if (FAILED(g.graph->AddFilter(g.nullRenderer, u"File Renderer"))) {
        return "ヌルレンダラーフィルタのグラフへの追加に失敗しました";
    }
    if (!SwapRendererForNull(g)) {
        return "既存レンダラーをNullレンダラーと交換する処理が失敗しました";
    }
    WAVEFORMATEX grabbed{};
    if (const char* problem = TakeGrabbedFormat(g, &grabbed)) return problem;
    WAVEFORMATEX& out = c->outputFormat;
    out = WAVEFORMATEX{};
    out.wFormatTag = WAVE_FORMAT_PCM;
    out.nChannels = grabbed.nChannels;
    out.nSamplesPerSec = grabbed.nSamplesPerSec;
    out.nBlockAlign = grabbed.nBlockAlign;
    out.nAvgBytesPerSec = grabbed.nBlockAlign * grabbed.nSamplesPerSec;
    out.wBitsPerSample = static_cast<WORD>(grabbed.nBlockAlign * 8 / grabbed.nChannels);
    if (!IsUsablePcmFormat(out)) return "サポート外のオーディオフォーマットです。";
    if (FAILED(g.grabber->SetCallback(AppendGrabbedPcm, c))) {
        return "コールバック関数を設定できません";
    }
    // Ten times the compressed size to start with, counted in 64 bits and kept within
    // what the conversion's sizes can hold.
    PcmImage& image = c->area.image;
    image.capacity = static_cast<int>(std::min(size * kFirstImageFactor, kMaxPcmBytes));
    image.used = 0;
    image.block =
        static_cast<std::uint8_t*>(MemAlloc(static_cast<std::size_t>(image.capacity), "", 0));
    if (!image.block) return "PCMデータを格納するメモリ領域の確保に失敗しました";
    if (FAILED(
            g.graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&g.mediaFilter)))) {
        return "IMediaFilter の取得に失敗しました";
    }
    g.mediaFilter->SetSyncSource(nullptr);
    if (FAILED(g.graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&g.control)))) {
        return "IMediaControl の取得に失敗しました";
    }
    if (FAILED(g.graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&g.events)))) {
        return "IMediaEvent の取得に失敗しました";
    }
    return nullptr;
}

}  // namespace

IPin* FindFilterPin(IBaseFilter* filter, int direction) {
    IEnumPins* pins = nullptr;
    if (!filter || FAILED(filter->EnumPins(&pins))) return nullptr;
    IPin* found = nullptr;
    IPin* pin = nullptr;
    while (!found && pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION pinDirection = PINDIR_INPUT;
        if (SUCCEEDED(pin->QueryDirection(&pinDirection)) && pinDirection == direction) {
            found = pin;
        } else {
            pin->Release();
        }
    }
    pins->Release();
    return found;
}

HRESULT AppendGrabbedPcm(IMediaSample* sample, REFERENCE_TIME*, REFERENCE_TIME*, BOOL typeChanged,
                         void* user) {
    auto* c = static_cast<SoundConversion*>(user);
    PcmImage& image = c->area.image;
    if (!image.block || !sample) return S_OK;
    if (typeChanged) {
        // The PCM so far is in the first format: a change cannot be carried on.
        image.formatChanged = 1;
        return S_OK;
    }
    if (image.formatChanged) return S_OK;
    BYTE* data = nullptr;
    const LONG n = sample->GetActualDataLength();
    if (n <= 0 || FAILED(sample->GetPointer(&data)) || !data) return S_OK;
    const std::int64_t needed = std::int64_t{image.used} + n;
    if (needed > image.capacity) {
        std::int64_t capacity = image.capacity;
        while (capacity < needed)
            capacity += kGrowthStep;
        auto* grown =
            capacity > kMaxPcmBytes
                ? nullptr
                : static_cast<std::uint8_t*>(MemAlloc(static_cast<std::size_t>(capacity), "", 0));
        if (grown) std::memcpy(grown, image.block, static_cast<std::size_t>(image.used));
        MemFree(image.block);
        image.block = grown;
        if (!grown) return S_OK;
        image.capacity = static_cast<int>(capacity);
    }
    std::memcpy(image.block + image.used, data, static_cast<std::size_t>(n));
    image.used += n;
    return S_OK;
}

int ConvertMp3ToPcm(SoundConversion* c) {
    PcmImage& image = c->area.image;
    image = PcmImage{};
    const std::int64_t size = StreamLength(c);
    Rewind(c);
    Mp3Graph g;
    const char* problem = nullptr;
    if (size > 0)
        g.copy = static_cast<std::uint8_t*>(MemAlloc(static_cast<std::size_t>(size), "", 0));
    if (!g.copy || !ReadExact(c, g.copy, static_cast<std::size_t>(size))) {
        g.Release();
        return -1;
    }
    problem = BuildGraph(c, g, size);
    if (!problem) problem = RunToCompletion(g);
    if (!problem && !image.block) problem = "PCMデータを格納するメモリ領域の再確保に失敗しました";
    if (!problem && image.formatChanged) problem = "MP3変換の途中でエラーが発生しました";
    g.Release();
    if (problem) {
        LogWriteText(problem);
        MemFree(image.block);
        image = PcmImage{};
        return -1;
    }
    c->method = kConversionPcmImage;
    c->blockSize = static_cast<int>(c->outputFormat.nAvgBytesPerSec);
    return 0;
}
