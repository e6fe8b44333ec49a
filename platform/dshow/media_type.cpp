// The stand-in's ids and the media-type helpers.
#include <cstring>
#include <new>

#include "platform/dshow/dshow.h"

namespace {
// The stand-in numbers its own ids: one family, told apart by the first word.
constexpr GUID Id(DWORD first) {
    // Each id here shares the last three fields and differs only in the first word passed in, so
    // two of these ids are equal exactly when their first words are.
    return GUID{first, 0x5D17, 0x4B2A, {0x9E, 0x41, 0x6F, 0x0C, 0x2B, 0x73, 0xA8, 0x15}};
}
}  // namespace

const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const GUID MEDIATYPE_Audio = Id(0x0D500001);
const GUID MEDIATYPE_Video = Id(0x0D500002);
const GUID MEDIATYPE_Stream = Id(0x0D500003);
const GUID MEDIASUBTYPE_PCM = Id(0x0D500101);
const GUID MEDIASUBTYPE_MPEG1Audio = Id(0x0D500102);
const GUID MEDIASUBTYPE_RGB24 = Id(0x0D500103);
const GUID MEDIASUBTYPE_YV12 = Id(0x0D500104);
const GUID MEDIASUBTYPE_YUY2 = Id(0x0D500105);
const GUID FORMAT_WaveFormatEx = Id(0x0D500201);
const GUID FORMAT_VideoInfo = Id(0x0D500202);
const GUID FORMAT_None = Id(0x0D500203);
const CLSID CLSID_FilterGraph = Id(0x0D500301);
const CLSID CLSID_NullRenderer = Id(0x0D500302);
const IID IID_IPin = Id(0x0D500401);
const IID IID_IEnumPins = Id(0x0D500402);
const IID IID_IMediaFilter = Id(0x0D500403);
const IID IID_IBaseFilter = Id(0x0D500404);
const IID IID_IEnumFilters = Id(0x0D500405);
const IID IID_IFilterGraph = Id(0x0D500406);
const IID IID_IGraphBuilder = Id(0x0D500407);
const IID IID_IMediaControl = Id(0x0D500408);
const IID IID_IMediaEvent = Id(0x0D500409);
const IID IID_IMediaSeeking = Id(0x0D50040A);
const IID IID_IBasicAudio = Id(0x0D50040B);
const IID IID_IMediaSample = Id(0x0D50040C);
const IID IID_IMediaEventSink = Id(0x0D50040D);
const IID IID_IReferenceClock = Id(0x0D50040E);

// Releases what a type owns, not the struct itself: the format block with delete[], so pbFormat
// must come from new[] or be null, and one reference on pUnk. The fields are reset, so a second
// call or a later CopyMediaType into the same struct finds nothing to free.
void FreeMediaType(AM_MEDIA_TYPE& type) {
    delete[] type.pbFormat;
    type.pbFormat = nullptr;
    type.cbFormat = 0;
    if (type.pUnk) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

// The whole copy is built before the target is touched, so an allocation failure returns
// E_OUTOFMEMORY with the target unchanged. Only then is the target's old content freed, so the
// target must hold a valid or zeroed type. A source with cbFormat 0 or a null pbFormat gives a
// copy with no format block.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
    if (!target || !source) return E_POINTER;
    if (target == source) return S_OK;
    AM_MEDIA_TYPE copy = *source;
    copy.pbFormat = nullptr;
    if (source->cbFormat > 0 && source->pbFormat) {
        copy.pbFormat = new (std::nothrow) BYTE[source->cbFormat];
        if (!copy.pbFormat) return E_OUTOFMEMORY;
        std::memcpy(copy.pbFormat, source->pbFormat, source->cbFormat);
    } else {
        copy.cbFormat = 0;
    }
    // The copy shares pUnk with the source, so it takes its own reference, which FreeMediaType
    // later drops.
    if (copy.pUnk) copy.pUnk->AddRef();
    FreeMediaType(*target);
    *target = copy;
    return S_OK;
}

// For a type allocated with new: its contents are freed first, then the struct. Null is ignored.
void DeleteMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return;
    FreeMediaType(*type);
    delete type;
}

bool MediaTypeMatches(const AM_MEDIA_TYPE& type, const AM_MEDIA_TYPE& pattern) {
    const bool major =
        IsEqualGUID(pattern.majortype, GUID_NULL) || IsEqualGUID(pattern.majortype, type.majortype);
    const bool sub =
        IsEqualGUID(pattern.subtype, GUID_NULL) || IsEqualGUID(pattern.subtype, type.subtype);
    return major && sub;
}
