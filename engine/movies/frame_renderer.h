// The engine's video renderer filter for DirectShow movies: it accepts uncompressed 24-bit
// RGB video only, copies each frame it is given into one engine-owned buffer, top row
// first, and raises a flag that the main thread polls. The copy and the main thread's
// reading of the buffer never overlap: both hold the frame lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/dshow/video_renderer.h"

class MovieFrameRenderer : public BaseVideoRenderer {
public:
    MovieFrameRenderer(IUnknown* outer, HRESULT* result);

    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override { return AcceptFrameFormat(type); }
    HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override { return PrepareFrameBuffer(type); }
    HRESULT DoRenderSample(IMediaSample* sample) override { return CopyFrameSample(sample); }

    HRESULT AcceptFrameFormat(const AM_MEDIA_TYPE* type);
    HRESULT PrepareFrameBuffer(const AM_MEDIA_TYPE* type);
    HRESULT CopyFrameSample(IMediaSample* sample);

    // The reader's side: take the flag (1 once per new frame), and hold the lock while
    // reading the buffer.
    int TakeNewFrame() { return newFrame_.exchange(0, std::memory_order_acq_rel); }
    std::mutex& FrameLock() { return lock_; }
    std::uint8_t* Buffer() const { return buffer_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Pitch() const { return pitch_; }
    int BottomUp() const { return bottomUp_; }

protected:
    ~MovieFrameRenderer() override;

private:
    std::mutex lock_;
    std::uint8_t* buffer_ = nullptr;
    std::atomic<int> newFrame_{0};
    int bottomUp_ = 0;
    int width_ = 0;
    int height_ = 0;
    int pitch_ = 0;
};

// A new renderer with one reference, or null when memory runs out.
MovieFrameRenderer* CreateMovieFrameRenderer(IUnknown* outer, HRESULT* result);
