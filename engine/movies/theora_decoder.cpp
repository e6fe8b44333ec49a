/*
 * Decodes a Theora stream from an Ogg file on a background thread into a fixed stock of frame
 * slots, while the main thread chooses the current frame and copies it out. At open the whole file
 * is indexed once: one entry per page on which frame packets start (file offset, first frame,
 * packet count, key-frame mark) and one key-frame byte per frame, which seeks use to restart
 * decoding near a target. The two threads share only atomics: currentFrame, seekTarget, the pause,
 * seek, stop and end flags, the thread state, and each slot's free/used/reading state, where a
 * reading slot is pinned and never freed by the thread. A seek pauses the thread and hands it the
 * target, while an advance only moves currentFrame and lets the thread catch up. FetchTheoraFrame
 * waits for the current frame's slot and converts it into the XRGB image and the YUV surface, and
 * CloseTheoraDecoder stops the thread before freeing anything it reads.
 */
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/graphics/graphics_mode.h"
#include "engine/movies/theora_internal.h"
#include "engine/movies/yuv_tables.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/sync.h"
#include "platform/win32/time.h"

namespace {

// The index arrays grow by this many entries at a time.
constexpr int kIndexGrowth = 1000;
constexpr int kKeyFrameGrowth = 1000;
// Between attempts, a failed lock recreates the surface; this is the number of tries per delivery.
constexpr int kSurfaceLockAttempts = 3;
// Tried in this order; CopyToSurface picks its layout by the format the surface was made in.
constexpr DWORD kSurfaceFormats[] = {D3DMakeFourCc('Y', 'V', '1', '2'),
                                     D3DMakeFourCc('Y', 'U', 'Y', '2'),
                                     D3DMakeFourCc('U', 'Y', 'V', 'Y')};

// Seeks the file to a 64-bit offset through the table's 32-bit seek: to the start, then
// forward in steps that fit.
void SeekFileTo(TheoraDecoder* d, std::int64_t offset) {
    // Example: an offset of 5,000,000,000 goes as 2,147,483,647 from the start, then 2,147,483,647
    // and 705,032,706 from the current position; offset 0 is a single seek to the start.
    std::int64_t step = std::min<std::int64_t>(offset, INT32_MAX);
    d->files.Seek(d->file, static_cast<int>(step), 0);
    for (offset -= step; offset > 0; offset -= step) {
        step = std::min<std::int64_t>(offset, INT32_MAX);
        d->files.Seek(d->file, static_cast<int>(step), 1);
    }
}

// Both the sync buffer and the stream are cleared before a file seek, so no bytes or packets from
// the old position mix with new ones; the stream exists only once the headers have found it.
void ResetOggStates(TheoraDecoder* d) {
    ogg_sync_reset(&d->sync);
    if (d->streamReady) ogg_stream_reset(&d->stream);
}

int FrameCountOf(const TheoraDecoder* d) {
    return static_cast<int>(d->frameCount);
}

// Whether frame f lies in the stock window: the current frame and the frames after it,
// counted round the end of the movie, as many in all as the stock has slots. A window one
// frame wider could keep every slot taken by frames after the current one, with no room
// left for the current frame itself.
bool InWindow(const TheoraDecoder* d, int f, int current) {
    const int count = FrameCountOf(d);
    if (count <= 0 || f < 0 || current < 0) return false;
    // The double modulo keeps the distance non-negative: with 100 frames and a stock of 10, frame
    // 2 lies 7 after current frame 95 and is in the window.
    const int distance = ((f - current) % count + count) % count;
    return distance < d->stockSize;
}

// A slot being read counts as stocked, just like a used one, so a pinned frame is not decoded a
// second time.
bool IsStocked(const TheoraDecoder* d, int frame) {
    for (int i = 0; i < d->stockSize; ++i) {
        const TheoraFrameSlot& slot = d->stock[i];
        if (slot.used.load(std::memory_order_acquire) != kSlotFree &&
            slot.frameNumber.load(std::memory_order_relaxed) == frame)
            return true;
    }
    return false;
}

int FirstFreeSlot(const TheoraDecoder* d) {
    for (int i = 0; i < d->stockSize; ++i)
        if (d->stock[i].used.load(std::memory_order_acquire) == kSlotFree) return i;
    return -1;
}

// Frees a used slot unless the main thread has it pinned.
void ReleaseSlot(TheoraFrameSlot& slot) {
    // Only Used becomes Free. A slot in the Reading state stays untouched until UnpinSlot returns
    // it to Used, and a later pass frees it then.
    int expected = kSlotUsed;
    slot.used.compare_exchange_strong(expected, kSlotFree, std::memory_order_acq_rel);
}

void FreeSlotPlanes(TheoraFrameSlot& slot, int first, int last) {
    for (int p = first; p <= last; ++p) {
        MemFree(slot.planes[p]);
        slot.planes[p] = nullptr;
    }
}

// The stride may be negative, so its magnitude is compared. The area limit keeps width × height
// from overflowing the int sizes in StoreFrame.
bool PlaneFits(int width, int height, int stride) {
    return width > 0 && height > 0 && stride != 0 && (stride < 0 ? -stride : stride) >= width &&
           std::int64_t{width} * height <= INT32_MAX;
}

// Rows are read at the source stride and written packed, width bytes apart.
void CopyPlane(std::uint8_t* to, const unsigned char* from, int width, int height, int stride) {
    for (int row = 0; row < height; ++row)
        std::memcpy(to + static_cast<std::ptrdiff_t>(row) * width,
                    from + static_cast<std::ptrdiff_t>(row) * stride, width);
}

// Copies the decoder's picture into a free slot and publishes it as frame `frame`. The
// planes are kept packed (stride = width), top row first.
// False when the picture cannot be taken (no memory, or a geometry that makes no sense).
bool StoreFrame(TheoraDecoder* d, TheoraFrameSlot& slot, int frame) {
    yuv_buffer yuv{};
    if (theora_decode_YUVout(&d->state, &yuv) != 0) return false;
    if (!PlaneFits(yuv.y_width, yuv.y_height, yuv.y_stride) ||
        !PlaneFits(yuv.uv_width, yuv.uv_height, yuv.uv_stride) || !yuv.y || !yuv.u || !yuv.v)
        return false;
    // Planes are kept from the slot's previous frame and reallocated only when that plane's size
    // changed.
    if (slot.yWidth != yuv.y_width || slot.yHeight != yuv.y_height) FreeSlotPlanes(slot, 0, 0);
    if (slot.uvWidth != yuv.uv_width || slot.uvHeight != yuv.uv_height) FreeSlotPlanes(slot, 1, 2);
    slot.yWidth = yuv.y_width;
    slot.yHeight = yuv.y_height;
    slot.yStride = yuv.y_width;
    slot.uvWidth = yuv.uv_width;
    slot.uvHeight = yuv.uv_height;
    slot.uvStride = yuv.uv_width;
    const int sizes[3] = {slot.yWidth * slot.yHeight, slot.uvWidth * slot.uvHeight,
                          slot.uvWidth * slot.uvHeight};
    for (int p = 0; p < 3; ++p) {
        if (!slot.planes[p]) slot.planes[p] = static_cast<std::uint8_t*>(MemAlloc(sizes[p], "", 0));
        // A failed allocation leaves the slot free, with the planes that exist kept for the next
        // try.
        if (!slot.planes[p]) return false;
    }
    CopyPlane(slot.planes[0], yuv.y, slot.yWidth, slot.yHeight, yuv.y_stride);
    CopyPlane(slot.planes[1], yuv.u, slot.uvWidth, slot.uvHeight, yuv.uv_stride);
    CopyPlane(slot.planes[2], yuv.v, slot.uvWidth, slot.uvHeight, yuv.uv_stride);
    // The slot is free while it is filled, so PinCurrentFrame cannot take it. The frame number is
    // written before the release store of Used, so a reader that sees Used also sees the number.
    slot.frameNumber.store(frame, std::memory_order_relaxed);
    slot.used.store(kSlotUsed, std::memory_order_release);
    return true;
}

// A frame that cannot be stored ends the decode like the end of the data, so the main
// thread stops waiting for it.
void Store(TheoraDecoder* d, TheoraFrameSlot& slot, int frame) {
    if (StoreFrame(d, slot, frame)) {
        // Sleep(0) gives up the rest of the time slice after each stored frame; a failure waits
        // one millisecond instead.
        Sleep(0);
        return;
    }
    d->endFlag.store(1, std::memory_order_release);
    Sleep(1);
}

void EmptyStock(TheoraDecoder* d) {
    // Pinned slots survive this; one is left for DecodeAhead to release once it is unpinned and
    // lies outside the window.
    for (int i = 0; i < d->stockSize; ++i)
        ReleaseSlot(d->stock[i]);
}

// The seek step of the thread: decode from the index entry before the nearest key frame up
// to the target, then start the stock afresh. False when no entry holds the target.
bool RunSeek(TheoraDecoder* d) {
    const int target = d->seekTarget.load(std::memory_order_acquire);
    const int entry = FindTheoraSeekEntry(d, target);
    // There is no entry only for a target past every indexed frame; false makes the thread exit.
    if (entry < 0) return false;
    ResetOggStates(d);
    SeekFileTo(d, d->pages[entry].offset);
    int f = d->pages[entry].firstFrame;
    bool ended = false;
    // Entry 0 starts at offset 0, so the header pages come first and DecodeTheoraPackets skips
    // their packets; a later entry's first page is read here to learn whether it is continued.
    if (entry > 0) {
        while (ogg_sync_pageout(&d->sync, &d->page) <= 0 && !ended)
            ended = FeedTheoraData(d, kTheoraFeedBytes) == 0;
        if (!ended) {
            // The page's first packet began on the page before, which was not read.
            if (ogg_page_continued(&d->page)) ++f;
            ogg_stream_pagein(&d->stream, &d->page);
        }
    }
    d->decodedPosition = f - 1;
    // One packet per frame up to and including the target, so the decoder's picture is the target
    // when this ends; DecodeAhead then finds decodedPosition unstocked but in the window and
    // stores it first.
    for (; !ended && f <= target; ++f)
        ended = DecodeTheoraPackets(d, 1) < 0;
    if (ended) {
        // Decoding ahead starts again from the file's start, so that every frame it stores
        // carries its own number.
        ResetOggStates(d);
        SeekFileTo(d, 0);
        d->decodedPosition = -1;
    }
    EmptyStock(d);
    // An ended seek leaves endFlag raised, which stops DecodeAhead from releasing slots and lets
    // FetchTheoraFrame give up.
    d->endFlag.store(ended ? 1 : 0, std::memory_order_release);
    return true;
}

// One pass of decoding ahead into the stock.
void DecodeAhead(TheoraDecoder* d) {
    const int count = FrameCountOf(d);
    const int current = d->currentFrame.load(std::memory_order_acquire);
    // While the data has ended, the stock is kept whole, so frames already decoded stay available
    // to the main thread.
    if (d->endFlag.load(std::memory_order_acquire) == 0) {
        for (int i = 0; i < d->stockSize; ++i) {
            TheoraFrameSlot& slot = d->stock[i];
            if (slot.used.load(std::memory_order_acquire) == kSlotUsed &&
                !InWindow(d, slot.frameNumber.load(std::memory_order_relaxed), current))
                ReleaseSlot(slot);
        }
    }
    const int free = FirstFreeSlot(d);
    const int decoded = d->decodedPosition;
    // With decodedPosition -1 (just after a restart) next is frame 0. count is never 0 here, since
    // OpenTheoraDecoder refuses a file without frames before the thread starts.
    const int next = (decoded + 1) % count;
    // The pass idles when there is no current frame yet, or when the current frame is stocked and
    // the next frame is either stocked too or outside the window.
    const bool nothingToDo = current < 0 || (IsStocked(d, current) &&
                                             (IsStocked(d, next) || !InWindow(d, next, current)));
    if (free < 0 || nothingToDo) {
        d->threadState.store(kTheoraIdle, std::memory_order_release);
        Sleep(0);
        return;
    }
    d->threadState.store(kTheoraDecoding, std::memory_order_release);
    TheoraFrameSlot& slot = d->stock[free];
    // After a seek the decoder holds a picture that was never stored; it is stored without
    // decoding further.
    if (decoded >= 0 && !IsStocked(d, decoded) && InWindow(d, decoded, current)) {
        Store(d, slot, decoded);
        return;
    }
    // Straight to the current frame when the decoder is behind it, else one frame on.
    int step = 1;
    // Example with 100 frames and a stock of 10: decoded 10 and current 50 give step 40, so one
    // batch decodes straight to frame 50.
    if (!IsStocked(d, current) && !InWindow(d, decoded, current))
        step = std::max(1, ((current - decoded) % count + count) % count);
    if (std::int64_t{decoded} + step < count) {
        if (DecodeTheoraPackets(d, step) < 0) {
            d->endFlag.store(1, std::memory_order_release);
            Sleep(1);
            return;
        }
    } else {
        // Round the end: frame decoded + step - count, decoded from the start of the file.
        const int wrapped = static_cast<int>(std::int64_t{decoded} + step - count);
        ResetOggStates(d);
        SeekFileTo(d, 0);
        d->decodedPosition = -1;
        if (DecodeTheoraPackets(d, wrapped + 1) < 0) {
            d->endFlag.store(1, std::memory_order_release);
            Sleep(1);
            return;
        }
    }
    // Whichever branch ran, decodedPosition is the frame just decoded.
    Store(d, slot, d->decodedPosition);
}

DWORD TheoraDecodeThread(LPVOID parameter) {
    auto* d = static_cast<TheoraDecoder*>(parameter);
    // Each pass checks stop first, then pause, then a pending seek, and only then decodes; a
    // paused thread still notices stop, which CloseTheoraDecoder relies on.
    while (d->stopRequest.load(std::memory_order_acquire) != 1) {
        if (d->pauseRequest.load(std::memory_order_acquire) == 1) {
            d->threadState.store(kTheoraPaused, std::memory_order_release);
            Sleep(0);
            continue;
        }
        // The exchange clears the request as it takes it, so one SeekTheoraFrame causes one seek.
        if (d->seekRequest.exchange(0, std::memory_order_acq_rel) == 1) {
            d->threadState.store(kTheoraSeeking, std::memory_order_release);
            if (!RunSeek(d)) break;
            Sleep(0);
            continue;
        }
        DecodeAhead(d);
    }
    // Exited is written last; CloseTheoraDecoder and SeekTheoraFrame wait for this state.
    d->threadState.store(kTheoraExited, std::memory_order_release);
    return 0;
}

void ReleaseSurface(TheoraDecoder* d) {
    if (d->yuvSurface) d->yuvSurface->Release();
    d->yuvSurface = nullptr;
    d->surfaceFormat = 0;
}

// The off-screen YUV surface, in the first FourCC format the device accepts; none in
// software mode. The surface takes 4:2:0 pictures only: a movie of another chroma layout
// has none and reaches its graph through the RGB frame.
void CreateTheoraYuvSurface(TheoraDecoder* d) {
    // Any previous surface is released first, so finding no device or no accepted format leaves
    // yuvSurface null and surfaceFormat 0.
    ReleaseSurface(d);
    IDirect3DDevice9* device = IsHardwareMode() ? GetDrawDevice() : nullptr;
    if (!device || d->info.pixelformat != OC_PF_420) return;
    for (DWORD format : kSurfaceFormats) {
        IDirect3DSurface9* surface = nullptr;
        if (SUCCEEDED(device->CreateOffscreenPlainSurface(d->info.width, d->info.height,
                                                          static_cast<D3DFORMAT>(format),
                                                          D3DPOOL_DEFAULT, &surface, nullptr)) &&
            surface) {
            d->yuvSurface = surface;
            d->surfaceFormat = format;
            return;
        }
    }
}

// Pins the slot holding the current frame for reading, or returns null.
TheoraFrameSlot* PinCurrentFrame(TheoraDecoder* d) {
    const int current = d->currentFrame.load(std::memory_order_relaxed);
    for (int i = 0; i < d->stockSize; ++i) {
        TheoraFrameSlot& slot = d->stock[i];
        if (slot.frameNumber.load(std::memory_order_relaxed) != current) continue;
        // Only Used becomes Reading, and the thread frees only Used slots, so a pinned slot keeps
        // its planes until UnpinSlot.
        int expected = kSlotUsed;
        if (!slot.used.compare_exchange_strong(expected, kSlotReading, std::memory_order_acq_rel))
            continue;
        // The number is checked again after the pin, because between the first check and the
        // exchange the slot may have been freed and refilled with another frame; on a mismatch it
        // goes back to Used.
        if (slot.frameNumber.load(std::memory_order_relaxed) == current) return &slot;
        slot.used.store(kSlotUsed, std::memory_order_release);
    }
    return nullptr;
}

void UnpinSlot(TheoraFrameSlot* slot) {
    slot->used.store(kSlotUsed, std::memory_order_release);
}

YuvPlanes PlanesOf(const TheoraFrameSlot& slot) {
    return YuvPlanes{slot.planes[0], slot.planes[1], slot.planes[2], slot.yWidth,  slot.yHeight,
                     slot.yStride,   slot.uvWidth,   slot.uvHeight,  slot.uvStride};
}

// Copies a 4:2:0 picture into the locked surface by its format (p: the locked pitch).
void CopyToSurface(DWORD format, const YuvPlanes& in, std::uint8_t* bits, int p, int width,
                   int height) {
    // Both sizes are rounded down to even numbers because each chroma sample covers two pixels in
    // each direction; e.g. a 7 × 5 picture copies 6 × 4.
    const int w = std::min(in.yWidth, width) & ~1, h = std::min(in.yHeight, height) & ~1;
    // YV12 layout: the full-size Y plane at pitch p, then the V plane and after it the U plane,
    // each at half the pitch and half the height.
    if (format == kSurfaceFormats[0]) {
        for (int row = 0; row < h; ++row)
            std::memcpy(bits + static_cast<std::ptrdiff_t>(row) * p, in.y + row * in.yStride, w);
        std::uint8_t* vPlane = bits + static_cast<std::ptrdiff_t>(p) * height;
        std::uint8_t* uPlane = vPlane + static_cast<std::ptrdiff_t>(p / 2) * (height / 2);
        for (int row = 0; row < h / 2; ++row) {
            std::memcpy(vPlane + static_cast<std::ptrdiff_t>(row) * (p / 2),
                        in.v + row * in.uvStride, w / 2);
            std::memcpy(uPlane + static_cast<std::ptrdiff_t>(row) * (p / 2),
                        in.u + row * in.uvStride, w / 2);
        }
        return;
    }
    // The packed formats carry two pixels in four bytes, Y0 U Y1 V for YUY2 and U Y0 V Y1 for
    // UYVY, and each chroma row serves two picture rows.
    const bool yFirst = format == kSurfaceFormats[1];
    for (int row = 0; row < h; ++row) {
        std::uint8_t* out = bits + static_cast<std::ptrdiff_t>(row) * p;
        const std::uint8_t* y = in.y + row * in.yStride;
        const std::uint8_t* u = in.u + (row / 2) * in.uvStride;
        const std::uint8_t* v = in.v + (row / 2) * in.uvStride;
        for (int x = 0; x < w; x += 2, out += 4) {
            const std::uint8_t quad[2][4] = {{y[x], u[x / 2], y[x + 1], v[x / 2]},
                                             {u[x / 2], y[x], v[x / 2], y[x + 1]}};
            std::memcpy(out, quad[yFirst ? 0 : 1], 4);
        }
    }
}

void DeliverYuv(TheoraDecoder* d, const TheoraFrameSlot& slot) {
    // A failed lock recreates the surface and tries again; if recreation leaves no surface, the
    // loop ends without delivering and yuvDelivered stays 0.
    for (int attempt = 0; attempt < kSurfaceLockAttempts && d->yuvSurface; ++attempt) {
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(d->yuvSurface->LockRect(&locked, nullptr, 0)) && locked.pBits) {
            const YuvPlanes planes = PlanesOf(slot);
            if (IsYuv420(planes))
                CopyToSurface(d->surfaceFormat, planes, static_cast<std::uint8_t*>(locked.pBits),
                              locked.Pitch, static_cast<int>(d->info.width),
                              static_cast<int>(d->info.height));
            d->yuvSurface->UnlockRect();
            // Marked delivered even when the slot is not 4:2:0 and nothing was copied, so such a
            // frame is not retried.
            d->yuvDelivered = 1;
            return;
        }
        CreateTheoraYuvSurface(d);
    }
}

}  // namespace

TheoraDecoder* AllocTheoraDecoder(const FileAccessFunctions* functions, DataFileHandle file) {
    void* memory = MemAlloc(sizeof(TheoraDecoder), "", 0);
    if (!memory) return nullptr;
    // Constructed in place in engine memory, so it must end through FreeTheoraDecoder, which runs
    // the destructor before MemFree; the file access table is copied into the decoder.
    auto* d = new (memory) TheoraDecoder{};
    d->files = *functions;
    d->file = file;
    ogg_sync_init(&d->sync);
    theora_info_init(&d->info);
    theora_comment_init(&d->comment);
    return d;
}

void FreeTheoraDecoder(TheoraDecoder* d) {
    if (!d) return;
    if (d->stock) {
        for (int i = 0; i < d->stockSize; ++i) {
            FreeSlotPlanes(d->stock[i], 0, 2);
            d->stock[i].~TheoraFrameSlot();
        }
        MemFree(d->stock);
    }
    ReleaseSurface(d);
    MemFree(d->pages);
    MemFree(d->keyFrames);
    if (d->frameImage.pixels) ReleaseBaseImage(&d->frameImage);
    // The stream and the decoder state are cleared only when they were set up, since a failed open
    // can stop before either.
    if (d->streamReady) ogg_stream_clear(&d->stream);
    if (d->stateReady) theora_clear(&d->state);
    theora_comment_clear(&d->comment);
    theora_info_clear(&d->info);
    ogg_sync_clear(&d->sync);
    d->~TheoraDecoder();
    MemFree(d);
}

int FeedTheoraData(TheoraDecoder* d, int bytes) {
    // Returns the bytes added to the sync state; every caller treats 0, whether from the end of
    // the data or from no buffer, as the end.
    char* buffer = ogg_sync_buffer(&d->sync, bytes);
    if (!buffer) return 0;
    std::size_t got = d->files.Read(buffer, 1, bytes, d->file);
    // A read that reports more than was asked is clamped, so the sync state never counts bytes
    // outside its buffer.
    if (got > static_cast<std::size_t>(bytes)) got = bytes;
    ogg_sync_wrote(&d->sync, static_cast<long>(got));
    return static_cast<int>(got);
}

int ReadTheoraHeaders(TheoraDecoder* d) {
    // Find the Theora stream among the beginning-of-stream pages.
    bool searching = true;
    // Each beginning-of-stream page is tried as a Theora stream, and the first page that is not
    // one ends the search.
    while (searching && !d->streamReady) {
        if (FeedTheoraData(d, kTheoraFeedBytes) == 0) break;
        while (ogg_sync_pageout(&d->sync, &d->page) > 0) {
            if (!ogg_page_bos(&d->page)) {
                // That first data page goes to the Theora stream only when one was found; libogg
                // refuses pages whose serial number differs from the stream's.
                if (d->streamReady) ogg_stream_pagein(&d->stream, &d->page);
                searching = false;
                break;
            }
            ogg_stream_state trial;
            ogg_stream_init(&trial, ogg_page_serialno(&d->page));
            ogg_stream_pagein(&trial, &d->page);
            if (ogg_stream_packetout(&trial, &d->packet) > 0 &&
                theora_decode_header(&d->info, &d->comment, &d->packet) == 0) {
                // The trial stream passes to the decoder by struct copy and is not cleared, as the
                // decoder now uses its buffers.
                d->stream = trial;
                d->streamReady = true;
                d->headerCount = 1;
                break;
            }
            ogg_stream_clear(&trial);
        }
    }
    if (!d->streamReady) return -1;
    // Theora has three header packets; pages are pulled from the sync state, and more data read,
    // until the other two are decoded.
    while (d->headerCount < 3) {
        const int result = ogg_stream_packetout(&d->stream, &d->packet);
        if (result < 0) return -1;
        if (result > 0) {
            if (theora_decode_header(&d->info, &d->comment, &d->packet) != 0) return -1;
            ++d->headerCount;
            continue;
        }
        if (ogg_sync_pageout(&d->sync, &d->page) > 0) {
            ogg_stream_pagein(&d->stream, &d->page);
        } else if (FeedTheoraData(d, kTheoraFeedBytes) == 0) {
            LogWriteText("End of file while searching for codec headers.");
            return -1;
        }
    }
    return 1;
}

int IndexTheoraFile(TheoraDecoder* d) {
    d->pages =
        static_cast<TheoraPageEntry*>(MemAlloc(sizeof(TheoraPageEntry) * kIndexGrowth, "", 0));
    if (!d->pages) {
        LogWriteText("Theora ページ情報格納用メモリの確保に失敗しました\n");
        return -1;
    }
    d->pageCapacity = kIndexGrowth;
    d->keyFrames = static_cast<std::uint8_t*>(MemAlloc(kKeyFrameGrowth, "", 0));
    if (!d->keyFrames) {
        LogWriteText("Theora キーフレーム情報格納用メモリの確保に失敗しました\n");
        return -1;
    }
    d->keyFrameCapacity = kKeyFrameGrowth;
    d->pageCount = 0;
    d->frameCount = 0;
    ResetOggStates(d);
    SeekFileTo(d, 0);
    // Page offsets are counted from the sync state's own page boundaries, skipped bytes
    // included, so that a seek lands exactly on the page.
    std::int64_t nextOffset = 0, pageOffset = 0;
    bool newPage = false;
    for (;;) {
        // The stream was reset above, so the header packets come out again here and are skipped by
        // the key-frame test.
        const int result = ogg_stream_packetout(&d->stream, &d->packet);
        if (result == 0) {
            const long size = ogg_sync_pageseek(&d->sync, &d->page);
            if (size < 0) {
                // A negative size counts bytes skipped while finding a page boundary; they still
                // advance the file offset.
                nextOffset += -size;
            } else if (size > 0) {
                pageOffset = nextOffset;
                nextOffset += size;
                newPage = true;
                ogg_stream_pagein(&d->stream, &d->page);
            } else if (FeedTheoraData(d, kTheoraFeedBytes) == 0) {
                break;
            }
            continue;
        }
        if (result < 0) continue;  // a hole: the packets after it still count
        const int key = theora_packet_iskeyframe(&d->packet);
        if (key < 0) continue;  // a header packet
        // The frame count stops below INT32_MAX so that every frame number fits the int fields it
        // is stored in.
        if (d->frameCount >= INT32_MAX) break;
        // An entry is made at the first frame packet of each page, so a page with no frame packet
        // gets none; firstFrame is the frame count at that moment.
        if (newPage || d->pageCount == 0) {
            if (d->pageCount == d->pageCapacity) {
                void* grown = MemRealloc(
                    d->pages,
                    sizeof(TheoraPageEntry) * (d->pageCapacity + std::size_t{kIndexGrowth}), "", 0);
                if (!grown) {
                    LogWriteText("Theora ページ情報格納用メモリの確保に失敗しました\n");
                    return -1;
                }
                d->pages = static_cast<TheoraPageEntry*>(grown);
                d->pageCapacity += kIndexGrowth;
            }
            d->pages[d->pageCount++] = {pageOffset, static_cast<int>(d->frameCount), 0, 0};
            newPage = false;
        }
        if (d->frameCount >= d->keyFrameCapacity) {
            void* grown =
                MemRealloc(d->keyFrames, d->keyFrameCapacity + std::size_t{kKeyFrameGrowth}, "", 0);
            if (!grown) {
                LogWriteText("Theora キーフレーム情報格納用メモリの確保に失敗しました\n");
                return -1;
            }
            d->keyFrames = static_cast<std::uint8_t*>(grown);
            d->keyFrameCapacity += kKeyFrameGrowth;
        }
        TheoraPageEntry& newest = d->pages[d->pageCount - 1];
        // Every frame gets one byte, 1 for a key frame, and the entry is marked when any of its
        // packets is a key frame.
        d->keyFrames[d->frameCount] = key == 1 ? 1 : 0;
        if (key == 1) newest.keyFrame = 1;
        ++d->frameCount;
        ++newest.packetCount;
    }
    // Entry 0 points at the start of the file, so a seek to it passes through the header pages as
    // well.
    if (d->pageCount > 0) d->pages[0].offset = 0;
    return 0;
}

int FindTheoraSeekEntry(const TheoraDecoder* d, int target) {
    int entry = -1;
    for (int i = 0; i < d->pageCount; ++i) {
        // Finds the first entry whose frames reach past the target; e.g. an entry with firstFrame
        // 60 and 30 packets covers frames 60 to 89.
        if (std::int64_t{d->pages[i].firstFrame} + d->pages[i].packetCount > target) {
            entry = i;
            break;
        }
    }
    if (entry <= 0) return entry;
    // The entry's key frame may lie after the target, and a key frame counted under an
    // entry may have begun on the page before it: start one entry earlier on both counts.
    --entry;
    // Example: with the target in entry 4 and entry 3 marked, entry goes to 3, stays there because
    // it is marked, then goes to 2. With no marked entry before it, the walk stops at 0, the
    // file's start.
    while (entry > 0 && d->pages[entry].keyFrame == 0)
        --entry;
    if (entry > 0) --entry;
    return entry;
}

int DecodeTheoraPackets(TheoraDecoder* d, int n) {
    int decoded = d->decodedPosition;
    // The last key frame among the packets of this batch: those before it need no decode.
    int key = -1;
    // Scans the batch's frames, decoded + 1 to decoded + n, from the end; e.g. decoded 10 and n 40
    // with a key frame at 44: the packets of frames 11 to 43 are read but not decoded.
    for (std::int64_t f = std::int64_t{decoded} + n; f > decoded; --f) {
        if (f >= 0 && f < d->frameCount && d->keyFrames[f] == 1) {
            key = static_cast<int>(f);
            break;
        }
    }
    int lastWasKey = 0;
    for (int taken = 0; taken < n;) {
        const int result = ogg_stream_packetout(&d->stream, &d->packet);
        if (result == 0) {
            if (ogg_sync_pageout(&d->sync, &d->page) > 0)
                ogg_stream_pagein(&d->stream, &d->page);
            else if (FeedTheoraData(d, kTheoraFeedBytes) == 0)
                return -1;  // nothing more to read: the data ended
            continue;
        }
        if (result < 0) continue;
        const int isKey = theora_packet_iskeyframe(&d->packet);
        if (isKey < 0) continue;
        // Packets before the batch's last key frame are skipped, since decoding restarts at that
        // key frame; with no key frame in the batch, every packet is decoded.
        if (key < 0 || decoded + 1 >= key) theora_decode_packetin(&d->state, &d->packet);
        ++decoded;
        // decodedPosition moves with every packet, so a batch that ends early still records how
        // far it got.
        d->decodedPosition = decoded;
        lastWasKey = isKey == 1 ? 1 : 0;
        ++taken;
    }
    // 1 when the last packet taken was a key frame, 0 otherwise, and -1 above when the data ended;
    // callers test only for a negative result.
    return lastWasKey;
}

TheoraDecoder* OpenTheoraDecoder(const FileAccessFunctions* functions, DataFileHandle file,
                                 int stockSize) {
    if (!functions || stockSize <= 0) return nullptr;
    char magic[4] = {};
    const std::size_t got = functions->Read(magic, 1, 4, file);
    // The file goes back to its start whether or not the magic matched.
    functions->Seek(file, 0, 0);
    if (got != 4 || std::memcmp(magic, "OggS", 4) != 0) return nullptr;
    TheoraDecoder* d = AllocTheoraDecoder(functions, file);
    if (!d) {
        LogWriteText("Theora ムービーデコード処理用のメモリ確保に失敗しました\n");
        return nullptr;
    }
    // Every failure after allocation goes through CloseTheoraDecoder, which frees the decoder but
    // leaves the file to the caller.
    auto fail = [d](const char* message) -> TheoraDecoder* {
        if (message) LogWriteText(message);
        CloseTheoraDecoder(d);
        return nullptr;
    };
    if (ReadTheoraHeaders(d) != 1) return fail(nullptr);
    const theora_info& info = d->info;
    if (info.fps_numerator == 0 || info.fps_denominator == 0)
        return fail("Theora ムービーのフレームレートが 0 です\n");
    // The size limit keeps width × height × 4, the byte size of the XRGB frame image, within an
    // int.
    if (info.width == 0 || info.height == 0 ||
        std::uint64_t{info.width} * info.height * 4 > INT32_MAX)
        return fail("Theora ムービーのフレームサイズが扱えません\n");
    if (theora_decode_init(&d->state, &d->info) != 0) return fail(nullptr);
    d->stateReady = true;
    if (IndexTheoraFile(d) != 0) return fail(nullptr);
    if (d->frameCount == 0) return fail("Theora ムービーに映像のフレームがありません\n");
    CreateTheoraYuvSurface(d);
    if (CreateXrgb8BaseImage(info.width, info.height, &d->frameImage) != 0)
        return fail("Theora ムービーデコードフレームストック用画像バッファの確保に失敗しました\n");
    d->stock = static_cast<TheoraFrameSlot*>(MemAlloc(sizeof(TheoraFrameSlot) * stockSize, "", 0));
    if (!d->stock)
        return fail("Theora ムービーデコードフレームストック用のメモリ確保に失敗しました\n");
    for (int i = 0; i < stockSize; ++i)
        new (&d->stock[i]) TheoraFrameSlot{};
    // FreeTheoraDecoder walks stockSize slots, so the size is set only once all of them are
    // constructed.
    d->stockSize = stockSize;
    // Indexing read to the end of the data, so the Ogg state and the file go back to the start for
    // decoding.
    ResetOggStates(d);
    SeekFileTo(d, 0);
    // The thread starts paused, so the steps above had the Ogg state to themselves.
    d->pauseRequest.store(1, std::memory_order_release);
    d->stopRequest.store(0, std::memory_order_release);
    d->thread = CreateThread(nullptr, 0, TheoraDecodeThread, d, 0, &d->threadId);
    if (!d->thread) return fail("Theora ムービーデコード用スレッドの作成に失敗しました\n");
    SeekTheoraFrame(d, 0);
    // Waits for the current frame's slot and converts it into frameImage and the YUV surface, so
    // the caller starts with a picture; it returns 0 without one if the thread exits or the data
    // ends first.
    FetchTheoraFrame(d, 1, 1);
    return d;
}

int CloseTheoraDecoder(TheoraDecoder* d) {
    if (!d) return 0;
    if (d->thread) {
        d->stopRequest.store(1, std::memory_order_release);
        // The thread sees the stop flag on its next pass, and waiting for Exited keeps it from
        // touching state that FreeTheoraDecoder releases.
        while (d->threadState.load(std::memory_order_acquire) != kTheoraExited)
            Sleep(1);
        WaitForSingleObject(d->thread, INFINITE);
        CloseHandle(d->thread);
        d->thread = nullptr;
    }
    FreeTheoraDecoder(d);
    return 0;
}

int SeekTheoraFrame(TheoraDecoder* d, int frame) {
    // A request for the frame that is already current does nothing, not even to the delivered
    // flags.
    if (!d || frame == d->currentFrame.load(std::memory_order_relaxed)) return 0;
    d->rgbDelivered = 0;
    d->yuvDelivered = 0;
    d->pauseRequest.store(1, std::memory_order_release);
    // The thread pauses at its next pass; one that has ended will never answer.
    int state;
    // The thread is held at a pass boundary before currentFrame and seekTarget change, so it never
    // decodes with half-changed values.
    while ((state = d->threadState.load(std::memory_order_acquire)) != kTheoraPaused &&
           state != kTheoraExited)
        Sleep(1);
    // Out-of-range frames are clamped, e.g. -5 to 0 and 250 of 200 frames to 199.
    frame = std::clamp(frame, 0, std::max(0, FrameCountOf(d) - 1));
    d->currentFrame.store(frame, std::memory_order_release);
    d->seekTarget.store(frame, std::memory_order_release);
    // A thread that has exited gets no request, and its end flag stays as it was.
    if (state != kTheoraExited) {
        d->endFlag.store(0, std::memory_order_release);
        d->seekRequest.store(1, std::memory_order_release);
    }
    d->pauseRequest.store(0, std::memory_order_release);
    return 0;
}

int AdvanceTheoraFrame(TheoraDecoder* d, int frames) {
    if (!d || frames <= 0 || d->frameCount <= 0) return 0;
    // Only the current frame moves, wrapping at the end: 98 + 5 of 100 gives 3. The thread picks
    // up the new value on its next pass and decodes straight to it when it is far off.
    const std::int64_t next =
        (std::int64_t{d->currentFrame.load(std::memory_order_relaxed)} + frames) % d->frameCount;
    d->currentFrame.store(static_cast<int>(next), std::memory_order_release);
    d->rgbDelivered = 0;
    d->yuvDelivered = 0;
    return 0;
}

int FetchTheoraFrame(TheoraDecoder* d, int wantRgb, int wantYuv) {
    if (!d) return 0;
    // The YUV side counts only when a surface exists. Each kind is done once per current frame,
    // until a seek, an advance or a recreation clears the delivered flags.
    const bool yuvWork = wantYuv && !d->yuvDelivered && d->yuvSurface;
    const bool rgbWork = wantRgb && !d->rgbDelivered;
    if (!yuvWork && !rgbWork) return 0;
    TheoraFrameSlot* slot = nullptr;
    while (!slot) {
        const int state = d->threadState.load(std::memory_order_acquire);
        // While a seek runs, the stock is about to be emptied, so no slot is pinned until it ends;
        // a thread that has exited will never supply the frame.
        if (state == kTheoraSeeking) {
            Sleep(0);
            continue;
        }
        if (state == kTheoraExited) return 0;
        slot = PinCurrentFrame(d);
        if (slot) break;
        // The thread stores what it could before it raises the end flag: look once more.
        if (d->endFlag.load(std::memory_order_acquire)) {
            slot = PinCurrentFrame(d);
            if (!slot) return 0;
            break;
        }
        Sleep(0);
    }
    if (yuvWork) DeliverYuv(d, *slot);
    if (rgbWork) {
        // Both conversions run while the slot is pinned, so the thread cannot reuse its planes
        // meanwhile.
        ConvertYuvToXrgb(PlanesOf(*slot), d->frameImage.pixels, d->frameImage.pitch,
                         d->frameImage.width, d->frameImage.height);
        d->rgbDelivered = 1;
    }
    UnpinSlot(slot);
    return 1;
}

int QueryTheoraStreamInfo(TheoraDecoder* d, TheoraStreamInfo* out) {
    if (!d || !out) return -1;
    out->framesPerSecond = d->info.fps_denominator == 0
                               ? 0.0
                               : static_cast<double>(d->info.fps_numerator) /
                                     static_cast<double>(d->info.fps_denominator);
    out->frameCount = static_cast<int>(d->frameCount);
    out->codedWidth = static_cast<int>(d->info.width);
    out->codedHeight = static_cast<int>(d->info.height);
    return 0;
}

BaseImage* GetTheoraFrameImage(TheoraDecoder* d) {
    return d ? &d->frameImage : nullptr;
}
IDirect3DSurface9* GetTheoraYuvSurface(TheoraDecoder* d) {
    return d ? d->yuvSurface : nullptr;
}
void ReleaseTheoraYuvSurface(TheoraDecoder* d) {
    if (d) ReleaseSurface(d);
}
void RecreateTheoraYuvSurface(TheoraDecoder* d) {
    if (!d) return;
    CreateTheoraYuvSurface(d);
    // Cleared flags make the next FetchTheoraFrame fill both the new surface and the RGB image
    // again.
    d->yuvDelivered = 0;
    d->rgbDelivered = 0;
}
int GetTheoraCurrentFrame(TheoraDecoder* d) {
    return d ? d->currentFrame.load(std::memory_order_relaxed) : -1;
}
int GetTheoraThreadState(TheoraDecoder* d) {
    return d ? d->threadState.load(std::memory_order_acquire) : kTheoraExited;
}
