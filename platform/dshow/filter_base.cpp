/*
 * Implements the shared bases of the DirectShow filters: pins agree on a media type with their
 * peer and pass samples and the end of the stream downstream, filters keep their state under a
 * recursive lock and call derived hooks on each change, and heap samples carry a buffer, times and
 * an optional changed type. A connection starts at the output pin's Connect, which tries types
 * through TryConnection; the input side accepts in ReceiveConnection before the output side
 * records its peer. Filters, samples and enumerators raise and lower one shared atomic count as
 * they are made and destroyed, which DirectShowLiveObjectCount reports. The renderer base routes
 * its single input pin's calls to the derived renderer and sends EC_COMPLETE once per run.
 */
#include "platform/dshow/filter_base.h"

#include <cstring>
#include <new>

namespace {

// Atomic, since objects may be made or released on streaming threads as well as the caller's.
std::atomic<int> gLiveObjects{0};

}  // namespace

void NoteDirectShowObjectMade() {
    ++gLiveObjects;
}
void NoteDirectShowObjectGone() {
    --gLiveObjects;
}
int DirectShowLiveObjectCount() {
    return gLiveObjects.load();
}

// ---- PinBase ----

PinBase::PinBase(FilterBase* filter, PIN_DIRECTION direction)
    : filter_(filter), direction_(direction) {}

// The pin owns the format block of its connected type, so a pin destroyed while still connected
// frees it here.
PinBase::~PinBase() {
    FreeMediaType(type_);
}

HRESULT PinBase::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    return AnswerQuery<IPin>(this, iid, object, {IID_IUnknown, IID_IPin});
}
// Pins keep no count of their own: a reference on a pin is a reference on its filter, which keeps
// the pin alive with it.
ULONG PinBase::AddRef() {
    return filter_->AddRef();
}
ULONG PinBase::Release() {
    return filter_->Release();
}

// One attempt from the output side. This pin checks the type first, then the receiver copies it
// and sets its own peer; only then does this pin record the peer and its copy. Each failure after
// the receiver accepted disconnects the receiver, so neither side stays half connected.
HRESULT PinBase::TryConnection(PinBase* receiver, const AM_MEDIA_TYPE& type) {
    if (CheckMediaType(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    const HRESULT received = receiver->ReceiveConnection(this, &type);
    if (FAILED(received)) return received;
    peer_ = receiver;
    if (FAILED(CopyMediaType(&type_, &type))) {
        receiver->Disconnect();
        peer_ = nullptr;
        return E_OUTOFMEMORY;
    }
    const HRESULT completed = CompleteConnect(receiver);
    if (FAILED(completed)) {
        receiver->Disconnect();
        Forget();
        return completed;
    }
    return S_OK;
}

HRESULT PinBase::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
    if (!receivePin) return E_POINTER;
    if (direction_ != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
    if (peer_) return VFW_E_ALREADY_CONNECTED;
    auto* receiver = dynamic_cast<PinBase*>(receivePin);
    if (!receiver || receiver->direction_ != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    if (receiver->peer_) return VFW_E_ALREADY_CONNECTED;
    // With a given type only that one is tried. Otherwise proposals from index 0 upward are tried
    // until one connects; a pin proposing two types that the receiver refuses ends on index 2 with
    // VFW_E_NO_ACCEPTABLE_TYPES.
    if (type) return TryConnection(receiver, *type);
    for (int index = 0;; ++index) {
        AM_MEDIA_TYPE proposal{};
        if (GetMediaType(index, &proposal) != S_OK) {
            // GetMediaType may have filled part of the record before failing, so it is freed on
            // this path too.
            FreeMediaType(proposal);
            return VFW_E_NO_ACCEPTABLE_TYPES;
        }
        const HRESULT result = TryConnection(receiver, proposal);
        // TryConnection keeps its own deep copy, so the proposal is freed whether or not it
        // connected.
        FreeMediaType(proposal);
        if (SUCCEEDED(result)) return S_OK;
    }
}

HRESULT PinBase::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (!connector || !type) return E_POINTER;
    if (direction_ != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    if (peer_) return VFW_E_ALREADY_CONNECTED;
    // Only PinBase peers are accepted, because Deliver and DeliverEndOfStream later call Receive
    // and EndOfStream directly on the peer.
    auto* sender = dynamic_cast<PinBase*>(connector);
    if (!sender) return VFW_E_TYPE_NOT_ACCEPTED;
    if (CheckMediaType(*type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    // The type is copied before the peer is set, so a failed copy leaves the pin unconnected.
    if (FAILED(CopyMediaType(&type_, type))) return E_OUTOFMEMORY;
    peer_ = sender;
    const HRESULT completed = CompleteConnect(sender);
    if (FAILED(completed)) {
        Forget();
        return completed;
    }
    return S_OK;
}

void PinBase::Forget() {
    peer_ = nullptr;
    FreeMediaType(type_);
}

// Only this side is cleared; the peer keeps its connection until Disconnect is called on it as
// well. Refused while the filter is paused or running.
HRESULT PinBase::Disconnect() {
    if (!peer_) return S_FALSE;
    if (filter_->State() != State_Stopped) return VFW_E_WRONG_STATE;
    BreakConnect();
    Forget();
    return S_OK;
}

HRESULT PinBase::ConnectedTo(IPin** pin) {
    if (!pin) return E_POINTER;
    *pin = peer_;
    if (!peer_) return VFW_E_NOT_CONNECTED;
    peer_->AddRef();
    return S_OK;
}

HRESULT PinBase::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    *type = AM_MEDIA_TYPE{};
    if (!peer_) return VFW_E_NOT_CONNECTED;
    return CopyMediaType(type, &type_);
}

HRESULT PinBase::QueryDirection(PIN_DIRECTION* direction) {
    if (!direction) return E_POINTER;
    *direction = direction_;
    return S_OK;
}

HRESULT PinBase::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    return CheckMediaType(*type) == S_OK ? S_OK : S_FALSE;
}

HRESULT PinBase::EndOfStream() {
    if (direction_ != PINDIR_INPUT) return E_UNEXPECTED;
    return OnEndOfStream();
}

HRESULT PinBase::GetMediaType(int, AM_MEDIA_TYPE*) {
    return S_FALSE;
}
HRESULT PinBase::CompleteConnect(PinBase*) {
    return S_OK;
}
void PinBase::BreakConnect() {}
HRESULT PinBase::Receive(IMediaSample*) {
    return E_UNEXPECTED;
}
HRESULT PinBase::OnEndOfStream() {
    return S_OK;
}

// Runs on the caller's thread straight into the peer's Receive; no queue lies between them.
HRESULT PinBase::Deliver(IMediaSample* sample) {
    if (!peer_) return VFW_E_NOT_CONNECTED;
    return peer_->Receive(sample);
}

HRESULT PinBase::DeliverEndOfStream() {
    if (!peer_) return VFW_E_NOT_CONNECTED;
    return peer_->EndOfStream();
}

// ---- FilterBase ----

FilterBase::FilterBase(const CLSID& clsid) : ComObject(0), clsid_(clsid) {
    NoteDirectShowObjectMade();
}

// Drops the clock reference taken in SetSyncSource.
FilterBase::~FilterBase() {
    if (clock_) clock_->Release();
    NoteDirectShowObjectGone();
}

HRESULT FilterBase::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    // The base interfaces are answered here; any other id goes to the derived class's QueryExtra.
    if (AnswerQuery<IBaseFilter>(this, iid, object,
                                 {IID_IUnknown, IID_IMediaFilter, IID_IBaseFilter}) == S_OK)
        return S_OK;
    return QueryExtra(iid, object);
}

// Leaving paused or running calls OnStop once, under the lock, before the state reads stopped.
HRESULT FilterBase::Stop() {
    std::lock_guard lock(lock_);
    if (state_ == State_Stopped) return S_OK;
    OnStop();
    state_ = State_Stopped;
    return S_OK;
}

HRESULT FilterBase::Pause() {
    std::lock_guard lock(lock_);
    if (state_ == State_Paused) return S_OK;
    const HRESULT result = OnPause();
    if (FAILED(result)) return result;
    state_ = State_Paused;
    return S_OK;
}

// The lock is recursive so that Run can call Pause while holding it. A failed OnRun leaves the
// filter paused, not stopped.
HRESULT FilterBase::Run(REFERENCE_TIME start) {
    std::lock_guard lock(lock_);
    if (state_ == State_Running) return S_OK;
    if (state_ == State_Stopped) {
        const HRESULT paused = Pause();
        if (FAILED(paused)) return paused;
    }
    // The state is running before the hook: a synchronous stream delivers inside it.
    state_ = State_Running;
    const HRESULT result = OnRun(start);
    if (FAILED(result)) state_ = State_Paused;
    return result;
}

HRESULT FilterBase::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    *state = state_;
    return S_OK;
}

// AddRef comes before Release so that setting the same clock again never drops it to zero in
// between.
HRESULT FilterBase::SetSyncSource(IReferenceClock* clock) {
    std::lock_guard lock(lock_);
    if (clock) clock->AddRef();
    if (clock_) clock_->Release();
    clock_ = clock;
    return S_OK;
}

HRESULT FilterBase::GetSyncSource(IReferenceClock** clock) {
    if (!clock) return E_POINTER;
    *clock = clock_;
    if (clock_) clock_->AddRef();
    return S_OK;
}

// The pins are taken as a snapshot; the enumerator adds one reference per pin, which lands on this
// filter.
HRESULT FilterBase::EnumPins(IEnumPins** pins) {
    if (!pins) return E_POINTER;
    std::vector<IPin*> list;
    for (int i = 0; i < PinCount(); ++i)
        list.push_back(PinAt(i));
    *pins = new (std::nothrow) ObjectEnumerator<IEnumPins, IPin>(IID_IEnumPins, std::move(list));
    return *pins ? S_OK : E_OUTOFMEMORY;
}

// The graph pointer is kept without a reference; a null graph clears both the graph and the name.
HRESULT FilterBase::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    std::lock_guard lock(lock_);
    graph_ = graph;
    name_ = name ? std::u16string(name) : std::u16string();
    return S_OK;
}

HRESULT FilterBase::QueryExtra(REFIID, void** object) {
    *object = nullptr;
    return E_NOINTERFACE;
}
HRESULT FilterBase::OnPause() {
    return S_OK;
}
HRESULT FilterBase::OnRun(REFERENCE_TIME) {
    return S_OK;
}
void FilterBase::OnStop() {}
HRESULT FilterBase::GetDuration(LONGLONG*) {
    return E_NOTIMPL;
}
HRESULT FilterBase::SetStartPosition(LONGLONG) {
    return E_NOTIMPL;
}

HRESULT FilterBase::NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2) {
    // No reference is taken on the graph: a streaming thread holding one could become the
    // graph's last owner and end up stopping, and so joining, itself. The graph stays alive
    // meanwhile, since it stops every filter, joining their threads, before it goes.
    auto* sink = dynamic_cast<IMediaEventSink*>(graph_);
    // Outside a graph, or in one that is not an IMediaEventSink, the event is dropped with
    // S_FALSE.
    if (!sink) return S_FALSE;
    return sink->Notify(code, param1, param2);
}

// ---- MediaSample ----

MediaSample::MediaSample(LONG capacity) : buffer_(static_cast<std::size_t>(capacity)) {
    NoteDirectShowObjectMade();
}

MediaSample::~MediaSample() {
    DeleteMediaType(changedType_);
    NoteDirectShowObjectGone();
}

// A negative capacity is refused before it reaches the vector's size conversion; a failed buffer
// allocation becomes null as well.
MediaSample* MediaSample::Create(LONG capacity) {
    if (capacity < 0) return nullptr;
    try {
        return new MediaSample(capacity);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

HRESULT MediaSample::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    return AnswerQuery<IMediaSample>(this, iid, object, {IID_IUnknown, IID_IMediaSample});
}
HRESULT MediaSample::GetPointer(BYTE** buffer) {
    if (!buffer) return E_POINTER;
    *buffer = buffer_.data();
    return S_OK;
}
LONG MediaSample::GetSize() {
    return static_cast<LONG>(buffer_.size());
}
HRESULT MediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
    if (!start || !stop) return E_POINTER;
    if (!timed_) return VFW_E_NOT_FOUND;
    *start = start_;
    *stop = stop_;
    return S_OK;
}
HRESULT MediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
    // Passing either pointer as null clears the times, after which GetTime answers
    // VFW_E_NOT_FOUND.
    timed_ = start && stop;
    if (timed_) {
        start_ = *start;
        stop_ = *stop;
    }
    return S_OK;
}
LONG MediaSample::GetActualDataLength() {
    return length_;
}
HRESULT MediaSample::SetActualDataLength(LONG length) {
    // The length must fit the buffer: a 4096-byte sample accepts 0 through 4096.
    if (length < 0 || static_cast<std::size_t>(length) > buffer_.size()) return E_INVALIDARG;
    length_ = length;
    return S_OK;
}
// The caller gets its own heap copy to DeleteMediaType; the sample keeps its original.
HRESULT MediaSample::GetMediaType(AM_MEDIA_TYPE** type) {
    if (!type) return E_POINTER;
    *type = nullptr;
    if (!changedType_) return S_FALSE;
    auto* copy = new (std::nothrow) AM_MEDIA_TYPE{};
    if (!copy) return E_OUTOFMEMORY;
    if (FAILED(CopyMediaType(copy, changedType_))) {
        delete copy;
        return E_OUTOFMEMORY;
    }
    *type = copy;
    return S_OK;
}
HRESULT MediaSample::SetMediaType(const AM_MEDIA_TYPE* type) {
    // The old type goes first, so a null argument or a failed copy leaves the sample with no
    // changed type.
    DeleteMediaType(changedType_);
    changedType_ = nullptr;
    if (!type) return S_OK;
    auto* copy = new (std::nothrow) AM_MEDIA_TYPE{};
    if (!copy) return E_OUTOFMEMORY;
    if (FAILED(CopyMediaType(copy, type))) {
        delete copy;
        return E_OUTOFMEMORY;
    }
    changedType_ = copy;
    return S_OK;
}

// ---- RendererBase ----

RendererBase::RendererBase(const CLSID& clsid) : FilterBase(clsid), input_(this) {}

HRESULT RendererBase::SetMediaType(const AM_MEDIA_TYPE*) {
    return S_OK;
}
void RendererBase::BreakConnect() {}

PinBase* RendererBase::PinAt(int index) {
    return index == 0 ? &input_ : nullptr;
}

// Clearing the flag lets each run send EC_COMPLETE again.
HRESULT RendererBase::OnRun(REFERENCE_TIME) {
    endSent_ = false;
    return S_OK;
}

// The last rendered time also restarts at 0 for the next run.
void RendererBase::OnStop() {
    endSent_ = false;
    lastTime_ = 0;
}

RendererBase::InputPin::InputPin(RendererBase* renderer)
    : PinBase(renderer, PINDIR_INPUT), renderer_(renderer) {}

// Any answer from the derived check other than S_OK becomes VFW_E_TYPE_NOT_ACCEPTED.
HRESULT RendererBase::InputPin::CheckMediaType(const AM_MEDIA_TYPE& type) {
    return renderer_->CheckMediaType(&type) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// ConnectedType is already filled here, since both connection paths copy the type before
// CompleteConnect; a failure from SetMediaType undoes the connection.
HRESULT RendererBase::InputPin::CompleteConnect(PinBase*) {
    return renderer_->SetMediaType(&ConnectedType());
}

void RendererBase::InputPin::BreakConnect() {
    renderer_->BreakConnect();
}

// A stopped renderer refuses samples. A timed sample's stop time is recorded before rendering: one
// stamped 0 to 400000 leaves LastRenderedTime at 400000, that is 40 ms.
HRESULT RendererBase::InputPin::Receive(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    if (renderer_->State() == State_Stopped) return VFW_E_WRONG_STATE;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    if (sample->GetTime(&start, &stop) == S_OK) renderer_->lastTime_ = stop;
    return renderer_->DoRenderSample(sample);
}

HRESULT RendererBase::InputPin::OnEndOfStream() {
    if (renderer_->State() == State_Stopped) return VFW_E_WRONG_STATE;
    // The exchange lets only the first end of stream in a run notify, even when two arrive or come
    // from different threads.
    if (!renderer_->endSent_.exchange(true)) renderer_->NotifyEvent(EC_COMPLETE, 0, 0);
    return S_OK;
}
