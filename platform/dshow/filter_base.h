// The bases of the stand-in's DirectShow filters: a counted filter with its state and pins,
// pins that agree on a media type and pass samples and the end of the stream downstream, a
// heap media sample, a source pin that the filter downstream reads by position, and the
// renderer base (one input pin; the derived class checks types and renders samples).
//
// Every pin and filter of a stand-in graph derives from these, so pins find their peers as
// PinBase. A pin's references are its filter's. Pins hold no reference on their peer: the
// graph holds the filters while they are connected.
#pragma once

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dshow/dshow.h"
#include "platform/win32/com_object.h"

class FilterBase;

class PinBase : public IPin {
public:
    PinBase(FilterBase* filter, PIN_DIRECTION direction);
    virtual ~PinBase();
    PinBase(const PinBase&) = delete;
    PinBase& operator=(const PinBase&) = delete;

    // IUnknown: references are the filter's.
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IPin.
    HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
    // Input pins: the end of the stream arrived (OnEndOfStream); output pins refuse it.
    HRESULT EndOfStream() override;

    // ---- For derived pins ----
    // S_OK when this pin can take the type.
    virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) = 0;
    // Output pins: the index-th type this pin proposes, S_FALSE past the last.
    virtual HRESULT GetMediaType(int index, AM_MEDIA_TYPE* type);
    // Called once both sides agreed on the type; a failure undoes the connection.
    virtual HRESULT CompleteConnect(PinBase* peer);
    virtual void BreakConnect();
    // Input pins: a sample from upstream (on the streaming thread).
    virtual HRESULT Receive(IMediaSample* sample);
    virtual HRESULT OnEndOfStream();

    // Output pins: hand a sample or the end of the stream to the connected pin.
    HRESULT Deliver(IMediaSample* sample);
    HRESULT DeliverEndOfStream();

    PinBase* Peer() const { return peer_; }
    const AM_MEDIA_TYPE& ConnectedType() const { return type_; }
    bool IsConnected() const { return peer_ != nullptr; }
    PIN_DIRECTION Direction() const { return direction_; }
    FilterBase* Filter() const { return filter_; }

private:
    HRESULT TryConnection(PinBase* receiver, const AM_MEDIA_TYPE& type);
    void Forget();

    FilterBase* filter_;
    PIN_DIRECTION direction_;
    PinBase* peer_ = nullptr;
    AM_MEDIA_TYPE type_{};
};

// An output pin that the filter downstream reads by byte position (a source's data).
class PullSourcePin : public PinBase {
public:
    using PinBase::PinBase;
    virtual LONGLONG Length() = 0;
    // Up to bytes at the position; the count read (0 at or past the end).
    virtual LONG ReadAt(LONGLONG position, LONG bytes, BYTE* buffer) = 0;
};

// A filter starts without references: the graph that adds it holds the first.
class FilterBase : public ComObject<IBaseFilter> {
public:
    explicit FilterBase(const CLSID& clsid);

    HRESULT QueryInterface(REFIID iid, void** object) override;

    // IMediaFilter: Run from the stopped state passes through Pause.
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    HRESULT GetSyncSource(IReferenceClock** clock) override;

    // IBaseFilter.
    HRESULT EnumPins(IEnumPins** pins) override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;

    // ---- For derived filters and the graph ----
    virtual int PinCount() = 0;
    virtual PinBase* PinAt(int index) = 0;
    // Other interfaces the derived class serves (E_NOINTERFACE by default).
    virtual HRESULT QueryExtra(REFIID iid, void** object);
    // State hooks, called with the filter lock held: a streaming filter starts its thread
    // in OnRun and joins it in OnStop.
    virtual HRESULT OnPause();
    virtual HRESULT OnRun(REFERENCE_TIME start);
    virtual void OnStop();
    // Media position in 100-ns units for the graph's seeking (E_NOTIMPL: no position).
    virtual HRESULT GetDuration(LONGLONG* duration);
    // Where the next run starts (a seek while stopped or paused).
    virtual HRESULT SetStartPosition(LONGLONG position);

    // Tells the graph of an event (EC_COMPLETE, EC_ERRORABORT); nothing outside a graph.
    HRESULT NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2);
    FILTER_STATE State() const { return state_.load(); }
    IFilterGraph* Graph() const { return graph_; }
    const std::u16string& Name() const { return name_; }
    const CLSID& ClassId() const { return clsid_; }
    std::recursive_mutex& FilterLock() { return lock_; }

protected:
    ~FilterBase() override;

private:
    CLSID clsid_;
    std::atomic<FILTER_STATE> state_{State_Stopped};
    IReferenceClock* clock_ = nullptr;
    IFilterGraph* graph_ = nullptr;
    std::u16string name_;
    std::recursive_mutex lock_;
};

// A sample on the heap: its buffer, times, data length and an optional changed type.
class MediaSample : public ComObject<IMediaSample> {
public:
    // A new sample of the given capacity with one reference, or null when memory runs out.
    static MediaSample* Create(LONG capacity);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT GetPointer(BYTE** buffer) override;
    LONG GetSize() override;
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    LONG GetActualDataLength() override;
    HRESULT SetActualDataLength(LONG length) override;
    HRESULT GetMediaType(AM_MEDIA_TYPE** type) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;

private:
    explicit MediaSample(LONG capacity);
    ~MediaSample() override;

    std::vector<BYTE> buffer_;
    LONG length_ = 0;
    bool timed_ = false;
    REFERENCE_TIME start_ = 0;
    REFERENCE_TIME stop_ = 0;
    AM_MEDIA_TYPE* changedType_ = nullptr;
};

// A renderer: one input pin. The derived class accepts types (CheckMediaType), learns the
// connected type (SetMediaType) and renders each sample (DoRenderSample) on the streaming
// thread; at the end of the stream the graph is told EC_COMPLETE, once per run.
class RendererBase : public FilterBase {
public:
    explicit RendererBase(const CLSID& clsid);

    virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type);
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
    // The input connection went away.
    virtual void BreakConnect();

    int PinCount() override { return 1; }
    PinBase* PinAt(int index) override;
    HRESULT OnRun(REFERENCE_TIME start) override;
    void OnStop() override;
    // The stop time of the last sample rendered in this run (100-ns units).
    LONGLONG LastRenderedTime() const { return lastTime_.load(); }

private:
    class InputPin : public PinBase {
    public:
        explicit InputPin(RendererBase* renderer);
        HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
        HRESULT CompleteConnect(PinBase* peer) override;
        void BreakConnect() override;
        HRESULT Receive(IMediaSample* sample) override;
        HRESULT OnEndOfStream() override;

    private:
        RendererBase* renderer_;
    };

    InputPin input_;
    std::atomic<bool> endSent_{false};
    std::atomic<LONGLONG> lastTime_{0};
};

// Live-object count of the stand-in (graphs, filters, samples).
void NoteDirectShowObjectMade();
void NoteDirectShowObjectGone();

// An enumerator over a snapshot of objects (pins, filters), each held by one reference
// while the enumerator lives.
template <class Enumerator, class Item>
class ObjectEnumerator : public ComObject<Enumerator> {
public:
    ObjectEnumerator(const IID& iid, std::vector<Item*> items)
        : iid_(iid), items_(std::move(items)) {
        for (Item* item : items_)
            item->AddRef();
        NoteDirectShowObjectMade();
    }
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        return AnswerQuery<Enumerator>(this, iid, object, {IID_IUnknown, iid_});
    }
    // Up to count items with a reference each; S_FALSE when fewer were left.
    HRESULT Next(ULONG count, Item** items, ULONG* fetched) override {
        if (!items) return E_POINTER;
        ULONG n = 0;
        while (n < count && next_ < items_.size()) {
            items[n] = items_[next_++];
            items[n]->AddRef();
            ++n;
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        next_ = std::min<std::size_t>(items_.size(), next_ + count);
        return next_ < items_.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        next_ = 0;
        return S_OK;
    }

private:
    ~ObjectEnumerator() override {
        for (Item* item : items_)
            item->Release();
        NoteDirectShowObjectGone();
    }
    IID iid_;
    std::vector<Item*> items_;
    std::size_t next_ = 0;
};
