/*
 * Receives a movie's RGB24 video frames and keeps the latest one in a buffer of its own, stored
 * top row first. AcceptFrameFormat admits only VideoInfo-format RGB24 video. PrepareFrameBuffer
 * rebuilds the buffer from each new format's header, and CopyFrameSample copies every sample into
 * it and raises newFrame_. Both hold lock_, so a copy never meets a buffer being remade.
 */
#include "engine/movies/frame_renderer.h"

#include <climits>
#include <cstring>
#include <new>

#include "engine/core/memory.h"

namespace {

// {71771540-2017-11CF-AE26-0020AFD79767}
constexpr CLSID kMovieFrameRendererClass = {
    0x71771540, 0x2017, 0x11CF, {0xAE, 0x26, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67}};

// The largest frame buffer the renderer makes: sizes beyond it are refused, not wrapped.
constexpr std::int64_t kMaxFrameBytes = INT32_MAX;

}  // namespace

MovieFrameRenderer::MovieFrameRenderer(IUnknown* outer, HRESULT* result)
    : BaseVideoRenderer(kMovieFrameRendererClass, nullptr, outer, result) {
    if (result) *result = S_OK;
}

MovieFrameRenderer::~MovieFrameRenderer() {
    MemFree(buffer_);
}

MovieFrameRenderer* CreateMovieFrameRenderer(IUnknown* outer, HRESULT* result) {
    return new (std::nothrow) MovieFrameRenderer(outer, result);
}

HRESULT MovieFrameRenderer::AcceptFrameFormat(const AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    if (!IsEqualGUID(type->formattype, FORMAT_VideoInfo)) return E_INVALIDARG;
    if (!IsEqualGUID(type->majortype, MEDIATYPE_Video)) return E_FAIL;
    if (!IsEqualGUID(type->subtype, MEDIASUBTYPE_RGB24)) return E_FAIL;
    return S_OK;
}

HRESULT MovieFrameRenderer::PrepareFrameBuffer(const AM_MEDIA_TYPE* type) {
    std::lock_guard hold(lock_);
    MemFree(buffer_);
    buffer_ = nullptr;
    width_ = height_ = pitch_ = 0;
    // Cleared here so that a frame copied under the old format is not reported once the buffer is
    // remade.
    newFrame_.store(0, std::memory_order_release);
    // Without a whole format block, or with a size whose buffer cannot be made, the buffer
    // stays empty and samples are ignored.
    if (!type || !type->pbFormat || type->cbFormat < sizeof(VIDEOINFOHEADER)) return S_OK;
    VIDEOINFOHEADER info;
    std::memcpy(&info, type->pbFormat, sizeof info);
    const std::int64_t width = info.bmiHeader.biWidth;
    const std::int64_t height = info.bmiHeader.biHeight;
    // A negative biHeight marks a top-down frame, so its magnitude is the row count.
    const std::int64_t rows = height >= 0 ? height : -height;
    // Each RGB24 row is padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, then (15 +
    // 3) & ~3 = 16.
    const std::int64_t pitch = (width * 3 + 3) & ~std::int64_t{3};
    // The 64-bit product cannot wrap, so an oversized frame is refused here rather than allocated
    // short.
    if (width <= 0 || rows <= 0 || pitch * rows > kMaxFrameBytes) return S_OK;
    buffer_ = static_cast<std::uint8_t*>(MemAlloc(static_cast<std::size_t>(pitch * rows), "", 0));
    if (!buffer_) return S_OK;
    bottomUp_ = height >= 0 ? 1 : 0;
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(rows);
    pitch_ = static_cast<int>(pitch);
    return S_OK;
}

HRESULT MovieFrameRenderer::CopyFrameSample(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    std::lock_guard hold(lock_);
    if (!buffer_) return S_OK;
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data) return S_OK;
    // A short sample fills what it holds: whole rows first, then the part of one row.
    const std::int64_t length = std::max<LONG>(0, sample->GetActualDataLength());
    const std::int64_t frameBytes = std::int64_t{pitch_} * height_;
    // Never copies past the buffer, even when the sample holds more than one frame.
    const std::int64_t copied = std::min(length, frameBytes);
    if (bottomUp_) {
        for (int row = 0; row < height_; ++row) {
            const std::int64_t from = std::int64_t{row} * pitch_;
            if (from >= copied) break;
            // In a bottom-up frame, sample row 0 goes to the last buffer row, which turns the
            // frame top-down.
            std::memcpy(buffer_ + static_cast<std::size_t>(height_ - 1 - row) * pitch_, data + from,
                        static_cast<std::size_t>(std::min<std::int64_t>(pitch_, copied - from)));
        }
    } else {
        std::memcpy(buffer_, data, static_cast<std::size_t>(copied));
    }
    // Release order makes the copied bytes visible before the flag is.
    newFrame_.store(1, std::memory_order_release);
    return S_OK;
}
