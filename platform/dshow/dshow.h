// DirectShow of the platform interface: a small filter graph of our own. Filters with pins
// are added to a graph and connected; the graph runs them, reports their events and moves
// their position. Only what the engine calls is here.
//
// The stand-in's graph knows these filters: the memory source (platform/dshow/kit.h), a
// file source made by RenderFile, an MPEG audio decoder (layers I-III, over libmpg123), the
// sample grabber, the null renderer and a default audio renderer that Render adds at the
// end of an audio chain. Filters of the program derive from the bases in
// platform/dshow/filter_base.h (the renderer base among them).
//
// Streaming: a source is pulled by the filter downstream of it (the decoder), which runs
// its own streaming thread while the graph runs and pushes samples downstream; the graph
// joins that thread when it stops or is released. A test may ask for synchronous streaming
// (DirectShowStandIn().synchronous): Run then streams everything before it returns.
// Samples are rendered as they arrive: the stand-in keeps no reference clock.
#pragma once

#include <cstdint>

#include "platform/gdi/dib.h"
#include "platform/win32/com.h"
#include "platform/win32/text.h"
#include "platform/win32/win32_types.h"

using LPCWSTR = const WCHAR*;
using REFERENCE_TIME = LONGLONG;  // 100-ns units
using OAFilterState = LONG;

// ---- Results ----
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204u);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = static_cast<HRESULT>(0x8004022Au);
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = static_cast<HRESULT>(0x80040207u);
inline constexpr HRESULT VFW_E_INVALID_DIRECTION = static_cast<HRESULT>(0x80040208u);
inline constexpr HRESULT VFW_E_CANNOT_CONNECT = static_cast<HRESULT>(0x80040217u);
inline constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u);
inline constexpr HRESULT VFW_E_NOT_IN_GRAPH = static_cast<HRESULT>(0x8004025Fu);
inline constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
inline constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
inline constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u);
inline constexpr HRESULT VFW_E_DUPLICATE_NAME = static_cast<HRESULT>(0x8004022Eu);
inline constexpr HRESULT VFW_S_PARTIAL_RENDER = static_cast<HRESULT>(0x00040242);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);

// ---- Event codes (IMediaEvent) ----
inline constexpr LONG EC_COMPLETE = 1;
inline constexpr LONG EC_USERABORT = 2;
inline constexpr LONG EC_ERRORABORT = 3;
inline constexpr LONG INFINITE_WAIT = -1;  // WaitForCompletion / GetEvent without a limit

// ---- Seeking flags (IMediaSeeking::SetPositions) ----
inline constexpr DWORD AM_SEEKING_NoPositioning = 0;
inline constexpr DWORD AM_SEEKING_AbsolutePositioning = 1;

// ---- Ids: the stand-in's own numbering ----
// Major types.
extern const GUID MEDIATYPE_Audio;
extern const GUID MEDIATYPE_Video;
extern const GUID MEDIATYPE_Stream;
// Subtypes.
extern const GUID MEDIASUBTYPE_PCM;
extern const GUID MEDIASUBTYPE_MPEG1Audio;
extern const GUID MEDIASUBTYPE_RGB24;
extern const GUID MEDIASUBTYPE_YV12;
extern const GUID MEDIASUBTYPE_YUY2;
// Format block types.
extern const GUID FORMAT_WaveFormatEx;
extern const GUID FORMAT_VideoInfo;
extern const GUID FORMAT_None;
extern const GUID GUID_NULL;
// Classes (CoCreateInstance, served by "quartz.dll").
extern const CLSID CLSID_FilterGraph;
extern const CLSID CLSID_NullRenderer;
// Interfaces.
extern const IID IID_IPin;
extern const IID IID_IEnumPins;
extern const IID IID_IMediaFilter;
extern const IID IID_IBaseFilter;
extern const IID IID_IEnumFilters;
extern const IID IID_IFilterGraph;
extern const IID IID_IGraphBuilder;
extern const IID IID_IMediaControl;
extern const IID IID_IMediaEvent;
extern const IID IID_IMediaSeeking;
extern const IID IID_IBasicAudio;
extern const IID IID_IMediaSample;
extern const IID IID_IMediaEventSink;
extern const IID IID_IReferenceClock;

// ---- Media types ----
// A media type: major type, subtype and a format block described by its type. The format
// block is owned by the record (FreeMediaType / CopyMediaType below).
struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;
};

// Releases the format block and clears its fields.
void FreeMediaType(AM_MEDIA_TYPE& type);
// A deep copy (the format block is duplicated); E_OUTOFMEMORY when it cannot be.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
// A media type made by the stand-in on the heap (GetConnectedMediaType of callers that
// return one): frees its block and the record itself.
void DeleteMediaType(AM_MEDIA_TYPE* type);
// True when major type and subtype agree (GUID_NULL on the pattern's side matches any).
bool MediaTypeMatches(const AM_MEDIA_TYPE& type, const AM_MEDIA_TYPE& pattern);

// The format block of FORMAT_VideoInfo.
struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

struct IFilterGraph;
struct IBaseFilter;

// ---- Samples and clocks ----
struct IMediaSample : IUnknown {
    virtual HRESULT GetPointer(BYTE** buffer) = 0;
    virtual LONG GetSize() = 0;
    virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
    virtual HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
    virtual LONG GetActualDataLength() = 0;
    virtual HRESULT SetActualDataLength(LONG length) = 0;
    // S_OK with a new heap type (DeleteMediaType) when the stream's type changed at this
    // sample; S_FALSE and null when it did not.
    virtual HRESULT GetMediaType(AM_MEDIA_TYPE** type) = 0;
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) = 0;
};

struct IReferenceClock : IUnknown {
    virtual HRESULT GetTime(REFERENCE_TIME* time) = 0;
};

// ---- Pins and filters ----
struct IPin : IUnknown {
    // Output pin: connects to the receiving pin, with the given type or, when null, with
    // the first of its own types that the receiver accepts.
    virtual HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) = 0;
    // Input pin: accepts or refuses a connection offered by an output pin.
    virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT Disconnect() = 0;
    // The peer with a reference; VFW_E_NOT_CONNECTED and null when unconnected.
    virtual HRESULT ConnectedTo(IPin** pin) = 0;
    // A deep copy of the connection's type (FreeMediaType it).
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT EndOfStream() = 0;
};

struct IEnumPins : IUnknown {
    // Up to count pins with a reference each; S_FALSE when fewer were left.
    virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
};

struct IMediaFilter : IUnknown {
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run(REFERENCE_TIME start) = 0;
    virtual HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) = 0;
    virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
    virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;
};

struct IBaseFilter : IMediaFilter {
    virtual HRESULT EnumPins(IEnumPins** pins) = 0;
    // The graph holds no reference on a filter's side: the filter keeps the graph pointer
    // without one, and forgets it when called with null.
    virtual HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) = 0;
};

struct IEnumFilters : IUnknown {
    virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
};

// What a filter tells its graph (EC_COMPLETE from a renderer at the end of its stream).
struct IMediaEventSink : IUnknown {
    virtual HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};

// ---- The graph ----
struct IFilterGraph : IUnknown {
    virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
    virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
    virtual HRESULT ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT Disconnect(IPin* pin) = 0;
};

struct IGraphBuilder : IFilterGraph {
    // Connects an output pin to an input pin, directly or through a decoder the stand-in
    // knows.
    virtual HRESULT Connect(IPin* output, IPin* input) = 0;
    // Builds the rest of the chain from an output pin: filters already in the graph are
    // tried first, then the stand-in's decoder, then a default renderer.
    virtual HRESULT Render(IPin* output) = 0;
    // A file source over the file (a Windows path), rendered as by Render.
    virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
};

struct IMediaControl : IUnknown {
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(LONG milliseconds, OAFilterState* state) = 0;
};

struct IMediaEvent : IUnknown {
    // The next event, waiting at most the given milliseconds (INFINITE_WAIT: no limit);
    // E_ABORT when none came.
    virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG milliseconds) = 0;
    // Waits until the run completed (code EC_COMPLETE) or ended in an error (EC_ERRORABORT,
    // EC_USERABORT); E_ABORT with code 0 when the time ran out first.
    virtual HRESULT WaitForCompletion(LONG milliseconds, LONG* code) = 0;
    virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};

struct IMediaSeeking : IUnknown {
    virtual HRESULT GetDuration(LONGLONG* duration) = 0;
    virtual HRESULT GetStopPosition(LONGLONG* stop) = 0;
    virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
    virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                 DWORD stopFlags) = 0;
};

struct IBasicAudio : IUnknown {
    // Volume in hundredths of a decibel (-10000 to 0), balance -10000 (left) to 10000.
    virtual HRESULT put_Volume(LONG volume) = 0;
    virtual HRESULT get_Volume(LONG* volume) = 0;
    virtual HRESULT put_Balance(LONG balance) = 0;
    virtual HRESULT get_Balance(LONG* balance) = 0;
};

// ---- Test settings ----
struct DirectShowSettings {
    bool synchronous = false;  // Run streams everything before it returns
};
DirectShowSettings& DirectShowStandIn();
// Graphs, filters and samples of the stand-in still alive (0 after everything is released).
int DirectShowLiveObjectCount();
void ResetDirectShowStandIn();

// The class factories behind CLSID_FilterGraph and CLSID_NullRenderer (the COM table).
HRESULT CreateFilterGraphObject(REFIID iid, void** object);
HRESULT CreateNullRendererObject(REFIID iid, void** object);
