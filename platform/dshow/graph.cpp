// The filter graph manager: its filters, connections, running state, events and position.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/dshow/filter_base.h"
#include "platform/dshow/standin_filters.h"
#include "platform/host/host.h"
#include "platform/win32/files.h"
#include "platform/win32/sync.h"
#include "platform/win32/text.h"

namespace {

DirectShowSettings gSettings;

// One queued graph event. It holds the code and both parameters exactly as passed to Notify, and
// GetEvent hands them back unchanged.
struct GraphEvent {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
};

// These three codes end a run. Notify latches the first of them as the result that
// WaitForCompletion reports.
bool EndsRun(LONG code) {
    return code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT;
}

// Collects a filter's pins of one direction in index order, skipping any index where PinAt gives
// null. The connect and render paths take front() of this list as a filter's first input or
// output.
std::vector<PinBase*> PinsOf(FilterBase* filter, PIN_DIRECTION direction) {
    std::vector<PinBase*> pins;
    for (int i = 0; i < filter->PinCount(); ++i) {
        PinBase* pin = filter->PinAt(i);
        if (pin && pin->Direction() == direction) pins.push_back(pin);
    }
    return pins;
}

// graphLock_ guards the filter list and the state transitions, while eventLock_ guards the event
// queue. Notify, GetEvent and WaitForCompletion take only eventLock_. RunGraphLocked takes
// eventLock_ while already holding graphLock_.
class FilterGraph : public ComObject<IGraphBuilder>,
                    public IMediaControl,
                    public IMediaEvent,
                    public IMediaSeeking,
                    public IMediaFilter,
                    public IBasicAudio,
                    public IMediaEventSink {
public:
    // Each graph calls NoteDirectShowObjectMade once here and NoteDirectShowObjectGone once in its
    // destructor.
    FilterGraph() { NoteDirectShowObjectMade(); }

    // ---- IUnknown ----
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        void* found = nullptr;
        // IUnknown and IFilterGraph resolve to the same IGraphBuilder pointer as IGraphBuilder
        // itself, so IUnknown identity is the same whichever interface it is asked through.
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IGraphBuilder) ||
            IsEqualGUID(iid, IID_IFilterGraph)) {
            found = static_cast<IGraphBuilder*>(this);
        } else if (IsEqualGUID(iid, IID_IMediaControl)) {
            found = static_cast<IMediaControl*>(this);
        } else if (IsEqualGUID(iid, IID_IMediaEvent)) {
            found = static_cast<IMediaEvent*>(this);
        } else if (IsEqualGUID(iid, IID_IMediaSeeking)) {
            found = static_cast<IMediaSeeking*>(this);
        } else if (IsEqualGUID(iid, IID_IMediaFilter)) {
            found = static_cast<IMediaFilter*>(this);
        } else if (IsEqualGUID(iid, IID_IBasicAudio)) {
            found = static_cast<IBasicAudio*>(this);
        } else if (IsEqualGUID(iid, IID_IMediaEventSink)) {
            found = static_cast<IMediaEventSink*>(this);
        }
        *object = found;
        // For an unknown id, object is set to null before E_NOINTERFACE is returned. A reference
        // is taken only when an interface is handed out.
        if (!found) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // Every interface counts through the one ComObject counter, so a Release through any of them
    // ends the same lifetime.
    ULONG AddRef() override { return ComObject<IGraphBuilder>::AddRef(); }
    ULONG Release() override { return ComObject<IGraphBuilder>::Release(); }

    // ---- IFilterGraph ----
    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override {
        // Only filters built on FilterBase can join; any other IBaseFilter gives E_POINTER.
        auto* base = dynamic_cast<FilterBase*>(filter);
        if (!base) return E_POINTER;
        std::lock_guard lock(graphLock_);
        // Adding a filter that is already in the graph changes nothing and reports S_FALSE.
        if (std::find(filters_.begin(), filters_.end(), base) != filters_.end()) return S_FALSE;
        // A null name becomes "Filter". A name another filter already uses is refused, and
        // AddOwnFilter relies on that refusal to step through numbered names.
        std::u16string chosen = name ? std::u16string(name) : std::u16string(u"Filter");
        for (FilterBase* other : filters_) {
            if (other->Name() == chosen) return VFW_E_DUPLICATE_NAME;
        }
        // The graph holds its own reference for as long as the filter stays in filters_.
        // RemoveFilter and the destructor release it.
        base->AddRef();
        filters_.push_back(base);
        base->JoinFilterGraph(static_cast<IGraphBuilder*>(this), chosen.c_str());
        if (state_ != State_Stopped) return VFW_E_WRONG_STATE;
        return S_OK;
    }

    HRESULT RemoveFilter(IBaseFilter* filter) override {
        auto* base = dynamic_cast<FilterBase*>(filter);
        std::lock_guard lock(graphLock_);
        auto at = std::find(filters_.begin(), filters_.end(), base);
        // A filter that is not in the list, including one that is not a FilterBase, gives
        // VFW_E_NOT_FOUND before base is used.
        if (at == filters_.end()) return VFW_E_NOT_FOUND;
        // The filter is stopped before its pins are cut. Each pin is disconnected on both sides,
        // so no peer keeps pointing at the filter after it leaves.
        base->Stop();
        for (int i = 0; i < base->PinCount(); ++i)
            DisconnectBoth(base->PinAt(i));
        filters_.erase(at);
        // The filter's graph link is cleared before the graph drops its reference, which may be
        // the last one.
        base->JoinFilterGraph(nullptr, nullptr);
        base->Release();
        return S_OK;
    }

    HRESULT EnumFilters(IEnumFilters** filters) override {
        if (!filters) return E_POINTER;
        // The enumerator gets its own copy of the list, so later adds or removals do not change a
        // list already handed out.
        std::lock_guard lock(graphLock_);
        // Newest first, as the platform's own graph lists them.
        std::vector<IBaseFilter*> order(filters_.rbegin(), filters_.rend());
        *filters = new (std::nothrow)
            ObjectEnumerator<IEnumFilters, IBaseFilter>(IID_IEnumFilters, std::move(order));
        // If allocation fails, *filters is left null and E_OUTOFMEMORY is reported.
        return *filters ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) override {
        if (!output || !input) return E_POINTER;
        // Links change only while the graph is stopped. The caller's media type goes straight to
        // the output pin.
        if (state_ != State_Stopped) return VFW_E_WRONG_STATE;
        return output->Connect(input, type);
    }

    HRESULT Disconnect(IPin* pin) override {
        if (!pin) return E_POINTER;
        if (state_ != State_Stopped) return VFW_E_WRONG_STATE;
        return pin->Disconnect();
    }

    // ---- IGraphBuilder ----
    HRESULT Connect(IPin* output, IPin* input) override {
        auto* out = dynamic_cast<PinBase*>(output);
        auto* in = dynamic_cast<PinBase*>(input);
        if (!out || !in) return E_POINTER;
        if (state_ != State_Stopped) return VFW_E_WRONG_STATE;
        // A direct link with no preset media type is tried first.
        if (SUCCEEDED(out->Connect(in, nullptr))) return S_OK;
        // Through a decoder: the stand-in knows one.
        FilterBase* decoder = AddOwnFilter(MakeMpegAudioDecoder(), u"MPEG Audio Decoder");
        // If the decoder cannot be made or named, nothing was added, so the call just reports that
        // it cannot connect.
        if (!decoder) return VFW_E_CANNOT_CONNECT;
        PinBase* decoderIn = PinsOf(decoder, PINDIR_INPUT).front();
        PinBase* decoderOut = PinsOf(decoder, PINDIR_OUTPUT).front();
        if (SUCCEEDED(out->Connect(decoderIn, nullptr)) &&
            SUCCEEDED(decoderOut->Connect(in, nullptr))) {
            return S_OK;
        }
        // On any failure the decoder is removed again. That also cuts whichever half of the chain
        // did connect, leaving the graph as it was before the call.
        RemoveFilter(decoder);
        return VFW_E_CANNOT_CONNECT;
    }

    HRESULT Render(IPin* output) override {
        auto* out = dynamic_cast<PinBase*>(output);
        if (!out) return E_POINTER;
        if (out->Direction() != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
        if (out->IsConnected()) return VFW_E_ALREADY_CONNECTED;
        if (state_ != State_Stopped) return VFW_E_WRONG_STATE;
        // added records only the filters this call creates and keeps. Filters already in the graph
        // may be reused but are never recorded, so the rollback below removes only new ones.
        std::vector<FilterBase*> added;
        const HRESULT result = RenderFrom(out, &added, 0);
        if (FAILED(result)) {
            for (FilterBase* filter : added)
                RemoveFilter(filter);
            return result;
        }
        return S_OK;
    }

    // The second argument is ignored.
    HRESULT RenderFile(LPCWSTR file, LPCWSTR) override {
        if (!file) return E_POINTER;
        std::vector<BYTE> bytes;
        // The whole file is read into memory first. A file that cannot be opened, converted or
        // read gives VFW_E_NOT_FOUND.
        if (!ReadWholeFile(file, &bytes)) return VFW_E_NOT_FOUND;
        // The bytes move into a new source filter, whose output is then rendered like any other
        // pin.
        FilterBase* source = AddOwnFilter(MakeBytesSource(std::move(bytes)), u"File Source");
        if (!source) return E_OUTOFMEMORY;
        const HRESULT result = Render(PinsOf(source, PINDIR_OUTPUT).front());
        if (FAILED(result)) {
            // A failed render also removes the source. A failure to connect is reported as an
            // unsupported stream.
            RemoveFilter(source);
            return result == VFW_E_CANNOT_CONNECT ? VFW_E_UNSUPPORTED_STREAM : result;
        }
        return S_OK;
    }

    // ---- IMediaControl / IMediaFilter ----
    HRESULT Run() override { return RunGraph(); }
    // The start time is ignored; both forms run from the current start position.
    HRESULT Run(REFERENCE_TIME) override { return RunGraph(); }

    HRESULT Pause() override {
        std::lock_guard lock(graphLock_);
        if (state_ == State_Paused) return S_OK;
        // Coming from stopped, filters are paused downstream first, and the first failure returns
        // E_FAIL with state_ unchanged. On the path from running, per-filter pause results are
        // ignored.
        if (state_ == State_Stopped) {
            for (FilterBase* f : DownstreamFirst()) {
                if (FAILED(f->Pause())) return E_FAIL;
            }
        } else {
            // From running: the streaming stops where it is, as on a stop.
            StopAll();
            for (FilterBase* f : DownstreamFirst())
                f->Pause();
        }
        state_ = State_Paused;
        return S_OK;
    }

    HRESULT Stop() override {
        std::lock_guard lock(graphLock_);
        // Stop always succeeds and may be called in any state, including when already stopped.
        StopAll();
        state_ = State_Stopped;
        return S_OK;
    }

    // State changes finish inside the calls that make them, so the timeout argument is unused.
    HRESULT GetState(LONG, OAFilterState* state) override {
        if (!state) return E_POINTER;
        *state = static_cast<OAFilterState>(state_.load());
        return S_OK;
    }
    HRESULT GetState(DWORD, FILTER_STATE* state) override {
        if (!state) return E_POINTER;
        *state = state_;
        return S_OK;
    }
    // The clock goes only to filters in the graph at this moment; filters added later do not
    // receive it.
    HRESULT SetSyncSource(IReferenceClock* clock) override {
        std::lock_guard lock(graphLock_);
        for (FilterBase* f : filters_)
            f->SetSyncSource(clock);
        clockSet_ = true;
        return S_OK;
    }
    HRESULT GetSyncSource(IReferenceClock** clock) override {
        if (!clock) return E_POINTER;
        *clock = nullptr;
        return S_OK;
    }

    // ---- IMediaEvent / IMediaEventSink ----
    HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override {
        std::lock_guard lock(eventLock_);
        // Example: with two renderers, RunGraphLocked sets renderersLeft_ to 2. The first
        // EC_COMPLETE drops it to 1 and is swallowed; the second drops it to 0 and is queued.
        // After that, each further completion goes negative and is queued.
        if (code == EC_COMPLETE) {
            // One completion per renderer; the graph's own comes when the last one ends.
            if (--renderersLeft_ > 0) return S_OK;
        }
        events_.push_back({code, param1, param2});
        // Only the first run-ending code is latched. Later ones are still queued for GetEvent but
        // leave finishCode_ alone.
        if (EndsRun(code) && !finished_) {
            finished_ = true;
            finishCode_ = code;
        }
        // This wakes both GetEvent and WaitForCompletion waiters, and each rechecks its own
        // condition.
        eventSignal_.notify_all();
        return S_OK;
    }

    HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG milliseconds) override {
        if (!code || !param1 || !param2) return E_POINTER;
        std::unique_lock lock(eventLock_);
        // If the wait times out with nothing queued, E_ABORT is returned and the outputs are left
        // untouched. Events come out in arrival order.
        if (!WaitFor(lock, milliseconds, [this] { return !events_.empty(); })) return E_ABORT;
        const GraphEvent event = events_.front();
        events_.pop_front();
        *code = event.code;
        *param1 = event.param1;
        *param2 = event.param2;
        return S_OK;
    }

    HRESULT WaitForCompletion(LONG milliseconds, LONG* code) override {
        if (!code) return E_POINTER;
        *code = 0;
        std::unique_lock lock(eventLock_);
        // Completion stays latched until the next run, so calls made after the end return the same
        // code at once. A timeout gives E_ABORT with code left at 0.
        if (!WaitFor(lock, milliseconds, [this] { return finished_; })) return E_ABORT;
        *code = finishCode_;
        return S_OK;
    }

    // Queued events carry plain values, so there is nothing to free.
    HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }

    // ---- IMediaSeeking ----
    HRESULT GetDuration(LONGLONG* duration) override {
        if (!duration) return E_POINTER;
        std::lock_guard lock(graphLock_);
        // -1 marks that no filter has reported a duration, in which case the caller gets 0 and
        // E_NOTIMPL. Example: filters reporting 30000000 and 50000000 give 50000000.
        LONGLONG longest = -1;
        for (FilterBase* f : filters_) {
            LONGLONG d = 0;
            if (SUCCEEDED(f->GetDuration(&d))) longest = std::max(longest, d);
        }
        *duration = std::max<LONGLONG>(longest, 0);
        return longest < 0 ? E_NOTIMPL : S_OK;
    }
    HRESULT GetStopPosition(LONGLONG* stop) override {
        if (!stop) return E_POINTER;
        // A stop set through SetPositions takes precedence; otherwise the stop is the longest
        // reported duration.
        if (stopSet_) {
            *stop = stop_;
            return S_OK;
        }
        return GetDuration(stop);
    }
    HRESULT GetCurrentPosition(LONGLONG* current) override {
        if (!current) return E_POINTER;
        std::lock_guard lock(graphLock_);
        // The position is start_ plus the furthest time any renderer has rendered, and it is never
        // below start_. Example: start_ 20000000 with renderers at 10000000 and 15000000 gives
        // 35000000. With no renderers it stays at start_.
        LONGLONG latest = start_;
        for (FilterBase* f : filters_) {
            if (auto* renderer = dynamic_cast<RendererBase*>(f)) {
                latest = std::max(latest, start_ + renderer->LastRenderedTime());
            }
        }
        *current = latest;
        return S_OK;
    }
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                         DWORD stopFlags) override {
        std::lock_guard lock(graphLock_);
        // Only an exact AbsolutePositioning flag is honoured. Any other value, including combined
        // bits, leaves that position unchanged.
        if (stop && stopFlags == AM_SEEKING_AbsolutePositioning) {
            stop_ = *stop;
            stopSet_ = true;
        }
        if (current && currentFlags == AM_SEEKING_AbsolutePositioning) {
            const FILTER_STATE was = state_;
            // Filters are stopped before the new start is pushed to them, and a negative start is
            // clamped to 0.
            if (was != State_Stopped) StopAll();
            start_ = std::max<LONGLONG>(*current, 0);
            for (FilterBase* f : filters_)
                f->SetStartPosition(start_);
            // A running graph restarts from the new start, which clears the event queue and
            // recounts renderers like any Run. state_ is set to stopped first because
            // RunGraphLocked returns early while running.
            if (was == State_Running) {
                state_ = State_Stopped;
                return RunGraphLocked();
            }
            // A paused graph is paused again downstream first, and state_ stays paused. A stopped
            // graph stays stopped.
            if (was == State_Paused) {
                for (FilterBase* f : DownstreamFirst())
                    f->Pause();
            }
        }
        return S_OK;
    }

    // ---- IBasicAudio ----
    HRESULT put_Volume(LONG volume) override {
        // The value is only stored; it is limited to -10000 through 0. An out-of-range value gives
        // E_INVALIDARG and keeps the old value.
        if (volume < -10000 || volume > 0) return E_INVALIDARG;
        volume_ = volume;
        return S_OK;
    }
    HRESULT get_Volume(LONG* volume) override {
        if (!volume) return E_POINTER;
        *volume = volume_;
        return S_OK;
    }
    HRESULT put_Balance(LONG balance) override {
        // Balance is only stored, within -10000 through 10000.
        if (balance < -10000 || balance > 10000) return E_INVALIDARG;
        balance_ = balance;
        return S_OK;
    }
    HRESULT get_Balance(LONG* balance) override {
        if (!balance) return E_POINTER;
        *balance = balance_;
        return S_OK;
    }

private:
    // The streaming threads are joined before anything goes.
    ~FilterGraph() override {
        StopAll();
        // Filters are torn down newest first. Each is cut on both sides before its reference is
        // dropped, so no released filter is left as another pin's peer.
        while (!filters_.empty()) {
            FilterBase* f = filters_.back();
            for (int i = 0; i < f->PinCount(); ++i)
                DisconnectBoth(f->PinAt(i));
            filters_.pop_back();
            f->JoinFilterGraph(nullptr, nullptr);
            f->Release();
        }
        NoteDirectShowObjectGone();
    }

    template <class Ready>
    bool WaitFor(std::unique_lock<std::mutex>& lock, LONG milliseconds, Ready ready) {
        // A negative timeout waits without limit. Otherwise the result is the predicate after the
        // wait, so a timeout of 0 just polls.
        if (milliseconds < 0) {
            eventSignal_.wait(lock, ready);
            return true;
        }
        return eventSignal_.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
    }

    static void DisconnectBoth(PinBase* pin) {
        if (!pin) return;
        // The peer is disconnected before the pin, so both ends drop the link. For a pin with no
        // peer, only its own Disconnect is called.
        if (PinBase* peer = pin->Peer()) peer->Disconnect();
        pin->Disconnect();
    }

    FilterBase* AddOwnFilter(FilterBase* filter, const char16_t* name) {
        if (!filter) return nullptr;
        // A second filter of one kind gets " 0002", " 0003"... after its name.
        std::u16string unique = name;
        // Example for "Audio Renderer": the bare name is tried first, then "Audio Renderer 0002"
        // through "Audio Renderer 0009", nine tries in all. When the ninth fails, the filter is
        // freed and null is returned.
        for (int n = 2; FAILED(AddFilter(filter, unique.c_str())); ++n) {
            if (n > 9) {
                filter->AddRef();
                filter->Release();  // never held: this deletes it
                return nullptr;
            }
            unique = std::u16string(name) + u" 000" + static_cast<char16_t>(u'0' + n);
        }
        return filter;
    }

    // Connects the output pin to a free input pin of a filter already in the graph, else
    // through the stand-in's decoder, else to a new default audio renderer; then renders
    // the new filter's own outputs.
    HRESULT RenderFrom(PinBase* out, std::vector<FilterBase*>* added, int depth) {
        // Depths 0 through 8 are tried, and each RenderOutputs level adds one, so a pin at depth 9
        // cannot be rendered.
        if (depth > 8) return VFW_E_CANNOT_RENDER;
        // This works on a copy because the recursion below may add filters to filters_, which
        // would invalidate iteration over the live vector.
        std::vector<FilterBase*> candidates(filters_.begin(), filters_.end());
        for (FilterBase* f : candidates) {
            if (f == out->Filter()) continue;
            for (PinBase* in : PinsOf(f, PINDIR_INPUT)) {
                // An input that is already taken, or a link that is refused, just moves on to the
                // next pin.
                if (in->IsConnected() || FAILED(out->Connect(in, nullptr))) continue;
                if (SUCCEEDED(RenderOutputs(f, added, depth))) return S_OK;
                // If the downstream filter's own outputs cannot be rendered, the link is undone
                // and the next input is tried. Filters a deeper level created and kept stay in
                // added, so Render's rollback still removes them.
                DisconnectBoth(out);
            }
        }
        // Kind 0 tries the decoder and kind 1 the audio renderer. Each is made fresh, named
        // through AddOwnFilter, and removed again if it cannot take the pin or its own outputs
        // cannot be rendered.
        for (int kind = 0; kind < 2; ++kind) {
            FilterBase* made = kind == 0
                                   ? AddOwnFilter(MakeMpegAudioDecoder(), u"MPEG Audio Decoder")
                                   : AddOwnFilter(MakeAudioRenderer(), u"Audio Renderer");
            if (!made) continue;
            PinBase* in = PinsOf(made, PINDIR_INPUT).front();
            if (SUCCEEDED(out->Connect(in, nullptr))) {
                added->push_back(made);
                if (SUCCEEDED(RenderOutputs(made, added, depth))) return S_OK;
                DisconnectBoth(out);
                added->pop_back();
            }
            // This is reached both when the link fails and after a failed render, so a made filter
            // that is not kept never stays in the graph.
            RemoveFilter(made);
        }
        return VFW_E_CANNOT_RENDER;
    }

    HRESULT RenderOutputs(FilterBase* filter, std::vector<FilterBase*>* added, int depth) {
        // Every unconnected output must render. The first failure is returned at once, and outputs
        // rendered before it stay connected.
        for (PinBase* out : PinsOf(filter, PINDIR_OUTPUT)) {
            if (out->IsConnected()) continue;
            const HRESULT result = RenderFrom(out, added, depth + 1);
            if (FAILED(result)) return result;
        }
        return S_OK;
    }

    static bool ReadWholeFile(LPCWSTR file, std::vector<BYTE>* bytes) {
        // The path is cut at 260 UTF-16 units and converted to a multibyte path with the fixed
        // code page below. A failed or empty conversion returns false.
        int units = 0;
        while (file[units] && units < 260)
            ++units;
        char path[1024] = {};
        if (WideCharToMultiByte(932, 0, file, units, path, sizeof path - 1, nullptr, nullptr) <=
            0) {
            return false;
        }
        HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return false;
        bool ok = true;
        BYTE chunk[65536];
        // Reads 64 KiB chunks and appends them to bytes until ReadFile reports zero bytes at end
        // of file. A read error returns false, though bytes may already hold the chunks read
        // before it.
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(handle, chunk, sizeof chunk, &got, nullptr)) {
                ok = false;
                break;
            }
            if (got == 0) break;
            bytes->insert(bytes->end(), chunk, chunk + got);
        }
        CloseHandle(handle);
        return ok;
    }

    // Filters ordered so that each comes after every filter downstream of it.
    std::vector<FilterBase*> DownstreamFirst() const {
        // Example: source→decoder→renderer, listed in that order. Pass one takes only the
        // renderer, pass two the decoder, pass three the source, giving renderer, decoder, source.
        // An output with no peer does not hold its filter back.
        std::vector<FilterBase*> order;
        std::vector<FilterBase*> left(filters_.begin(), filters_.end());
        while (!left.empty()) {
            bool moved = false;
            for (auto it = left.begin(); it != left.end();) {
                bool ready = true;
                for (PinBase* out : PinsOf(*it, PINDIR_OUTPUT)) {
                    FilterBase* next = out->Peer() ? out->Peer()->Filter() : nullptr;
                    if (next && std::find(order.begin(), order.end(), next) == order.end()) {
                        ready = false;
                    }
                }
                if (ready) {
                    order.push_back(*it);
                    it = left.erase(it);
                    moved = true;
                } else {
                    ++it;
                }
            }
            if (!moved) {  // a cycle cannot be built, but never loop on one
                order.insert(order.end(), left.begin(), left.end());
                break;
            }
        }
        return order;
    }

    // Upstream first: sources stop (and join their threads) before what they feed.
    void StopAll() {
        // Example: for source→decoder→renderer the reversed order stops the source first, then the
        // decoder, then the renderer.
        std::vector<FilterBase*> order = DownstreamFirst();
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            (*it)->Stop();
    }

    // Example: source→decoder→renderer counts 1. A filter with no links at all is not counted,
    // while a sample grabber whose output is unconnected is counted, matching the EC_COMPLETE it
    // sends itself.
    int CountRenderers() const {
        int count = 0;
        for (FilterBase* f : filters_) {
            // A filter fed from upstream that feeds nothing ends a chain.
            bool fed = false;
            bool feeds = false;
            for (PinBase* in : PinsOf(f, PINDIR_INPUT))
                fed = fed || in->IsConnected();
            for (PinBase* out : PinsOf(f, PINDIR_OUTPUT))
                feeds = feeds || out->IsConnected();
            if (fed && !feeds) ++count;
        }
        return count;
    }

    HRESULT RunGraph() {
        std::lock_guard lock(graphLock_);
        return RunGraphLocked();
    }

    HRESULT RunGraphLocked() {
        // A second Run while running changes nothing and keeps the queued events.
        if (state_ == State_Running) return S_OK;
        {
            // Event state is reset before any filter runs, so a completion from this run cannot be
            // cleared away or checked against the previous renderer count.
            std::lock_guard events(eventLock_);
            events_.clear();
            finished_ = false;
            finishCode_ = 0;
            renderersLeft_ = CountRenderers();
        }
        state_ = State_Running;
        // Filters run downstream first, so each filter's consumers are running before it delivers.
        // On the first failure everything is stopped and E_FAIL returned.
        for (FilterBase* f : DownstreamFirst()) {
            if (FAILED(f->Run(0))) {
                StopAll();
                state_ = State_Stopped;
                return E_FAIL;
            }
        }
        return S_OK;
    }

    std::recursive_mutex graphLock_;
    std::vector<FilterBase*> filters_;
    // Atomic so that GetState reads the state without taking graphLock_.
    std::atomic<FILTER_STATE> state_{State_Stopped};
    bool clockSet_ = false;

    std::mutex eventLock_;
    std::condition_variable eventSignal_;
    std::deque<GraphEvent> events_;
    // Completions still awaited in this run; RunGraphLocked sets it and Notify counts it down.
    int renderersLeft_ = 0;
    bool finished_ = false;
    LONG finishCode_ = 0;

    // Offset pushed to every filter and added to renderer times. stop_ counts only when stopSet_
    // is true.
    LONGLONG start_ = 0;
    LONGLONG stop_ = 0;
    bool stopSet_ = false;
    LONG volume_ = 0;
    LONG balance_ = 0;
};

}  // namespace

DirectShowSettings& DirectShowStandIn() {
    return gSettings;
}

void ResetDirectShowStandIn() {
    gSettings = DirectShowSettings{};
}

HRESULT CreateFilterGraphObject(REFIID iid, void** object) {
    auto* graph = new (std::nothrow) FilterGraph();
    if (!graph) return E_OUTOFMEMORY;
    // QueryInterface adds the reference handed back through object. The graph's own pointer is
    // released right after, whatever the result.
    const HRESULT result = graph->QueryInterface(iid, object);
    graph->Release();
    return result;
}

HRESULT CreateNullRendererObject(REFIID iid, void** object) {
    FilterBase* renderer = MakeNullRenderer();
    if (!renderer) return E_OUTOFMEMORY;
    // The AddRef/Release pair brackets QueryInterface, so the reference handed out through object
    // is what keeps the renderer alive.
    renderer->AddRef();
    const HRESULT result = renderer->QueryInterface(iid, object);
    renderer->Release();
    return result;
}
