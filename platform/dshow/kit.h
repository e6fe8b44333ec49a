// The helper classes that programs build graphs with: a memory stream over bytes the caller
// keeps, a source filter reading such a stream, and the sample grabber, which passes every
// sample through unchanged and hands it to a callback on the way.
//
// Filters start with no reference: the caller's first AddRef (or the graph's, when added)
// takes one. A memory stream or a memory reader that its maker keeps a reference to is
// deleted by that maker after the graph has let go of it.
#pragma once

#include <mutex>

#include "platform/dshow/filter_base.h"

inline constexpr DWORD kMemStreamUnlimitedRate = 0xFFFFFFFFu;  // INFINITE kB per second

// Bytes in memory read by position. The bytes stay the caller's and must outlive it.
class D_CMemStream {
public:
    D_CMemStream(const BYTE* data, LONGLONG length, DWORD kilobytesPerSecond);
    virtual ~D_CMemStream();
    D_CMemStream(const D_CMemStream&) = delete;
    D_CMemStream& operator=(const D_CMemStream&) = delete;

    LONGLONG Length() const { return length_; }
    LONG ReadAt(LONGLONG position, LONG bytes, BYTE* buffer) const;

private:
    const BYTE* data_;
    LONGLONG length_;
};

// A source filter with one output pin (index 0) offering the stream under the given type.
class D_CMemReader : public FilterBase {
public:
    D_CMemReader(D_CMemStream* stream, const AM_MEDIA_TYPE* type, HRESULT* result);
    ~D_CMemReader() override;

    int PinCount() override { return 1; }
    PinBase* PinAt(int index) override;
    PinBase* GetPin(int index) { return PinAt(index); }

private:
    class OutputPin : public PullSourcePin {
    public:
        OutputPin(D_CMemReader* reader);
        HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
        HRESULT GetMediaType(int index, AM_MEDIA_TYPE* type) override;
        LONGLONG Length() override;
        LONG ReadAt(LONGLONG position, LONG bytes, BYTE* buffer) override;

    private:
        D_CMemReader* reader_;
    };

    D_CMemStream* stream_;
    AM_MEDIA_TYPE type_{};
    OutputPin output_;
};

// The grabber's callback: the sample, its start and stop time, whether the stream's type
// changed at it, and the user pointer given with SetCallback. It runs on the streaming
// thread, one sample at a time.
using SampleGrabberCallback = HRESULT (*)(IMediaSample* sample, REFERENCE_TIME* start,
                                          REFERENCE_TIME* stop, BOOL typeChanged, void* user);

class D_CSampleGrabber : public FilterBase {
public:
    D_CSampleGrabber(IUnknown* outer, HRESULT* result);
    ~D_CSampleGrabber() override;

    // The input accepts only types matching this one (major type and subtype; GUID_NULL
    // fields match anything).
    HRESULT SetAcceptedMediaType(const AM_MEDIA_TYPE* type);
    // A deep copy of the input connection's type; VFW_E_NOT_CONNECTED when unconnected.
    HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type);
    HRESULT SetCallback(SampleGrabberCallback callback, void* user);

    int PinCount() override { return 2; }
    PinBase* PinAt(int index) override;

private:
    class InputPin : public PinBase {
    public:
        explicit InputPin(D_CSampleGrabber* grabber);
        HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
        HRESULT Receive(IMediaSample* sample) override;
        HRESULT OnEndOfStream() override;

    private:
        D_CSampleGrabber* grabber_;
    };
    class OutputPin : public PinBase {
    public:
        explicit OutputPin(D_CSampleGrabber* grabber);
        HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
        HRESULT GetMediaType(int index, AM_MEDIA_TYPE* type) override;

    private:
        D_CSampleGrabber* grabber_;
    };

    std::mutex callbackLock_;
    AM_MEDIA_TYPE accepted_{};
    bool acceptedSet_ = false;
    SampleGrabberCallback callback_ = nullptr;
    void* user_ = nullptr;
    InputPin input_;
    OutputPin output_;
};
