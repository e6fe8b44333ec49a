// The null renderer, the default audio renderer and the source over owned bytes.
#include "platform/dshow/standin_filters.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/dsound/dsound.h"

namespace {

// Built like the ids in media_type.cpp, differing from them only in the first word.
constexpr CLSID kAudioRendererClass = {
    0x0D500503, 0x5D17, 0x4B2A, {0x9E, 0x41, 0x6F, 0x0C, 0x2B, 0x73, 0xA8, 0x15}};
constexpr CLSID kBytesSourceClass = {
    0x0D500504, 0x5D17, 0x4B2A, {0x9E, 0x41, 0x6F, 0x0C, 0x2B, 0x73, 0xA8, 0x15}};

class NullRenderer : public RendererBase {
public:
    NullRenderer() : RendererBase(CLSID_NullRenderer) {}
    // Any type at all is accepted, and DoRenderSample drops every sample.
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override { return type ? S_OK : E_POINTER; }
    HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }
};

class AudioRenderer : public RendererBase {
public:
    AudioRenderer() : RendererBase(kAudioRendererClass) {}
    // Only PCM audio with a WAVEFORMATEX block of full size is accepted; the samples are still
    // dropped.
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override {
        if (!type) return E_POINTER;
        if (!IsEqualGUID(type->majortype, MEDIATYPE_Audio) ||
            !IsEqualGUID(type->subtype, MEDIASUBTYPE_PCM) ||
            !IsEqualGUID(type->formattype, FORMAT_WaveFormatEx) ||
            type->cbFormat < sizeof(WAVEFORMATEX) || !type->pbFormat) {
            return VFW_E_TYPE_NOT_ACCEPTED;
        }
        return S_OK;
    }
    HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }
};

class BytesSource : public FilterBase {
public:
    // The bytes are moved in and owned by the filter for its whole life; its pin reads them in
    // place.
    explicit BytesSource(std::vector<BYTE> bytes)
        : FilterBase(kBytesSourceClass), bytes_(std::move(bytes)), output_(this) {}
    int PinCount() override { return 1; }
    PinBase* PinAt(int index) override { return index == 0 ? &output_ : nullptr; }

private:
    // Offers a byte stream of unknown content: the decoder downstream looks inside.
    class OutputPin : public PullSourcePin {
    public:
        explicit OutputPin(BytesSource* source)
            : PullSourcePin(source, PINDIR_OUTPUT), source_(source) {}
        HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override {
            // Only the major type is checked, so any subtype connects. The MPEG decoder's input
            // accepts this major type.
            return IsEqualGUID(type.majortype, MEDIATYPE_Stream) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
        }
        HRESULT GetMediaType(int index, AM_MEDIA_TYPE* type) override {
            if (index != 0) return S_FALSE;
            // No subtype and no format block are given, which leaves the content for the
            // downstream decoder to find.
            AM_MEDIA_TYPE offer{};
            offer.majortype = MEDIATYPE_Stream;
            offer.subtype = GUID_NULL;
            offer.formattype = FORMAT_None;
            return CopyMediaType(type, &offer);
        }
        LONGLONG Length() override { return static_cast<LONGLONG>(source_->bytes_.size()); }
        LONG ReadAt(LONGLONG position, LONG bytes, BYTE* buffer) override {
            const auto size = static_cast<LONGLONG>(source_->bytes_.size());
            // Out-of-range or empty requests read nothing and return 0. Otherwise the count is cut
            // at the end: size 100, position 90 and 20 asked give 10.
            if (position < 0 || position >= size || bytes <= 0 || !buffer) return 0;
            const LONG n = static_cast<LONG>(std::min<LONGLONG>(bytes, size - position));
            std::memcpy(buffer, source_->bytes_.data() + position, static_cast<std::size_t>(n));
            return n;
        }

    private:
        BytesSource* source_;
    };

    std::vector<BYTE> bytes_;
    OutputPin output_;
};

}  // namespace

// Each maker returns null when memory runs out.
FilterBase* MakeNullRenderer() {
    return new (std::nothrow) NullRenderer();
}

FilterBase* MakeAudioRenderer() {
    return new (std::nothrow) AudioRenderer();
}

FilterBase* MakeBytesSource(std::vector<BYTE> bytes) {
    return new (std::nothrow) BytesSource(std::move(bytes));
}
