/*
 * Wraps a caller-owned byte buffer as a pull source, and provides a pass-through filter that shows
 * each sample to a callback. D_CMemStream keeps only the pointer and a clamped length and copies
 * out bounded slices. D_CMemReader's single output pin offers the one media type copied at
 * construction and answers reads through that stream. D_CSampleGrabber's input can be restricted
 * to one media type before it connects. While not stopped, it hands each sample to the callback
 * under a lock, then delivers it downstream, or ends the stream itself with EC_COMPLETE when its
 * output is unconnected.
 */
#include "platform/dshow/kit.h"

#include <algorithm>
#include <cstring>

namespace {
// The class ids of the helper filters: the stand-in's own numbers.
constexpr CLSID kMemReaderClass = {
    0x0D500501, 0x5D17, 0x4B2A, {0x9E, 0x41, 0x6F, 0x0C, 0x2B, 0x73, 0xA8, 0x15}};
constexpr CLSID kSampleGrabberClass = {
    0x0D500502, 0x5D17, 0x4B2A, {0x9E, 0x41, 0x6F, 0x0C, 0x2B, 0x73, 0xA8, 0x15}};
}  // namespace

// ---- D_CMemStream ----

D_CMemStream::D_CMemStream(const BYTE* data, LONGLONG length, DWORD)
    : data_(data), length_(data ? std::max<LONGLONG>(length, 0) : 0) {}

D_CMemStream::~D_CMemStream() = default;

LONG D_CMemStream::ReadAt(LONGLONG position, LONG bytes, BYTE* buffer) const {
    // Positions outside the buffer, non-positive counts and a null buffer read nothing and return
    // 0.
    if (position < 0 || position >= length_ || bytes <= 0 || !buffer) return 0;
    // Example: length_ 100, position 90 and bytes 32 copy 10 bytes and return 10.
    const LONG n = static_cast<LONG>(std::min<LONGLONG>(bytes, length_ - position));
    std::memcpy(buffer, data_ + position, static_cast<std::size_t>(n));
    return n;
}

// ---- D_CMemReader ----

D_CMemReader::D_CMemReader(D_CMemStream* stream, const AM_MEDIA_TYPE* type, HRESULT* result)
    : FilterBase(kMemReaderClass), stream_(stream), output_(this) {
    // The media type is copied into type_. A null stream or type reports E_POINTER through result,
    // but the filter is still built.
    HRESULT hr = stream && type ? CopyMediaType(&type_, type) : E_POINTER;
    if (result) *result = hr;
}

D_CMemReader::~D_CMemReader() {
    // Frees the copy made in the constructor.
    FreeMediaType(type_);
}

PinBase* D_CMemReader::PinAt(int index) {
    // The reader has one pin, an output at index 0.
    return index == 0 ? &output_ : nullptr;
}

D_CMemReader::OutputPin::OutputPin(D_CMemReader* reader)
    : PullSourcePin(reader, PINDIR_OUTPUT), reader_(reader) {}

HRESULT D_CMemReader::OutputPin::CheckMediaType(const AM_MEDIA_TYPE& type) {
    // Only the type given at construction is accepted. GetMediaType offers just that type at index
    // 0 and returns S_FALSE past it.
    return MediaTypeMatches(type, reader_->type_) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT D_CMemReader::OutputPin::GetMediaType(int index, AM_MEDIA_TYPE* type) {
    if (index != 0) return S_FALSE;
    return CopyMediaType(type, &reader_->type_);
}

LONGLONG D_CMemReader::OutputPin::Length() {
    // Without a stream the pin reports zero length, and every read returns 0 bytes.
    return reader_->stream_ ? reader_->stream_->Length() : 0;
}

LONG D_CMemReader::OutputPin::ReadAt(LONGLONG position, LONG bytes, BYTE* buffer) {
    return reader_->stream_ ? reader_->stream_->ReadAt(position, bytes, buffer) : 0;
}

// ---- D_CSampleGrabber ----

D_CSampleGrabber::D_CSampleGrabber(IUnknown* outer, HRESULT* result)
    : FilterBase(kSampleGrabberClass), input_(this), output_(this) {
    // Aggregation is refused. The filter is built either way, and result carries the outcome.
    if (result) *result = outer ? CLASS_E_NOAGGREGATION : S_OK;
}

D_CSampleGrabber::~D_CSampleGrabber() {
    FreeMediaType(accepted_);
}

PinBase* D_CSampleGrabber::PinAt(int index) {
    if (index == 0) return &input_;
    if (index == 1) return &output_;
    return nullptr;
}

HRESULT D_CSampleGrabber::SetAcceptedMediaType(const AM_MEDIA_TYPE* type) {
    // The restriction can change only while the input is unconnected, since CheckMediaType
    // consults it only when a link is made.
    if (input_.IsConnected()) return VFW_E_ALREADY_CONNECTED;
    // A null type removes the restriction, so the input accepts any type again.
    if (!type) {
        FreeMediaType(accepted_);
        accepted_ = AM_MEDIA_TYPE{};
        acceptedSet_ = false;
        return S_OK;
    }
    const HRESULT result = CopyMediaType(&accepted_, type);
    // acceptedSet_ follows the copy's success, so a failed copy leaves the input open to any type.
    acceptedSet_ = SUCCEEDED(result);
    return result;
}

HRESULT D_CSampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    return input_.ConnectionMediaType(type);
}

HRESULT D_CSampleGrabber::SetCallback(SampleGrabberCallback callback, void* user) {
    // This uses the same lock as Receive, so the callback is never swapped mid-call and user_
    // always goes with its callback_.
    std::lock_guard lock(callbackLock_);
    callback_ = callback;
    user_ = user;
    return S_OK;
}

D_CSampleGrabber::InputPin::InputPin(D_CSampleGrabber* grabber)
    : PinBase(grabber, PINDIR_INPUT), grabber_(grabber) {}

HRESULT D_CSampleGrabber::InputPin::CheckMediaType(const AM_MEDIA_TYPE& type) {
    if (!grabber_->acceptedSet_) return S_OK;
    return MediaTypeMatches(type, grabber_->accepted_) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT D_CSampleGrabber::InputPin::Receive(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    // Samples arriving while stopped are refused before they reach the callback or downstream.
    if (grabber_->State() == State_Stopped) return VFW_E_WRONG_STATE;
    {
        std::lock_guard lock(grabber_->callbackLock_);
        if (grabber_->callback_) {
            REFERENCE_TIME start = 0;
            REFERENCE_TIME stop = 0;
            sample->GetTime(&start, &stop);
            AM_MEDIA_TYPE* changed = nullptr;
            // The sample's media type is fetched only to learn whether it changed. The copy is
            // deleted at once, and the callback gets just the flag.
            const BOOL typeChanged = sample->GetMediaType(&changed) == S_OK ? TRUE : FALSE;
            DeleteMediaType(changed);
            grabber_->callback_(sample, &start, &stop, typeChanged, grabber_->user_);
        }
    }
    // The callback sees each sample before delivery. With nothing downstream the sample is simply
    // consumed and S_OK returned.
    if (!grabber_->output_.IsConnected()) return S_OK;
    return grabber_->output_.Deliver(sample);
}

HRESULT D_CSampleGrabber::InputPin::OnEndOfStream() {
    if (!grabber_->output_.IsConnected()) {
        // Nothing downstream: the grabber ends the stream itself.
        return grabber_->NotifyEvent(EC_COMPLETE, 0, 0);
    }
    return grabber_->output_.DeliverEndOfStream();
}

D_CSampleGrabber::OutputPin::OutputPin(D_CSampleGrabber* grabber)
    : PinBase(grabber, PINDIR_OUTPUT), grabber_(grabber) {}

// The output passes on exactly what the input carries.
HRESULT D_CSampleGrabber::OutputPin::CheckMediaType(const AM_MEDIA_TYPE& type) {
    // The output cannot connect until the input has, and it accepts only the input's connected
    // type.
    if (!grabber_->input_.IsConnected()) return VFW_E_NOT_CONNECTED;
    return MediaTypeMatches(type, grabber_->input_.ConnectedType()) ? S_OK
                                                                    : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT D_CSampleGrabber::OutputPin::GetMediaType(int index, AM_MEDIA_TYPE* type) {
    // Only index 0 is offered, and only while the input is connected.
    if (index != 0 || !grabber_->input_.IsConnected()) return S_FALSE;
    return CopyMediaType(type, &grabber_->input_.ConnectedType());
}
