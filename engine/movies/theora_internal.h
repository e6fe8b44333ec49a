// Inside the Theora decoder: the decoder record, its page index and stock slots, and the
// steps that run without the thread (header reading and the index scan), which the fuzz
// target and the tests drive directly.
#pragma once

#include <ogg/ogg.h>
#include <theora/theora.h>

#include <atomic>
#include <cstdint>

#include "engine/files/file_access.h"
#include "engine/images/base_image.h"
#include "engine/movies/theora_decoder.h"
#include "platform/win32/win32_types.h"

// One index entry: a page where video packets begin to come out.
struct TheoraPageEntry {
    std::int64_t offset;  // file offset of the page; the first entry's is 0
    int firstFrame;       // frame number of the first video packet that came out after it
    int keyFrame;         // 1 when a key frame was counted while this entry was the newest
    int packetCount;      // video packets counted while this entry was the newest
};

enum TheoraSlotUse {
    kSlotFree = 0,
    kSlotUsed = 1,
    kSlotReading = 2,  // pinned by the main thread while it copies the frame out
};

struct TheoraFrameSlot {
    std::atomic<int> used{kSlotFree};
    std::atomic<int> frameNumber{-1};
    std::uint8_t* planes[3] = {};  // Y, U, V, each `stride x height` bytes, top row first
    int yWidth = 0, yHeight = 0, yStride = 0;
    int uvWidth = 0, uvHeight = 0, uvStride = 0;
};

struct TheoraDecoder {
    // Shared with the thread.
    std::atomic<int> threadState{kTheoraPaused};
    std::atomic<int> pauseRequest{0};
    std::atomic<int> stopRequest{0};
    std::atomic<int> seekRequest{0};
    std::atomic<int> seekTarget{0};
    std::atomic<int> endFlag{0};
    std::atomic<int> currentFrame{-1};
    HANDLE thread = nullptr;
    DWORD threadId = 0;

    FileAccessFunctions files{};
    DataFileHandle file = 0;

    ogg_sync_state sync{};
    ogg_page page{};
    ogg_stream_state stream{};
    ogg_packet packet{};
    bool streamReady = false;
    theora_info info{};
    theora_comment comment{};
    theora_state state{};
    bool stateReady = false;

    TheoraPageEntry* pages = nullptr;
    int pageCount = 0;
    int pageCapacity = 0;
    std::uint8_t* keyFrames = nullptr;
    int keyFrameCapacity = 0;
    std::int64_t frameCount = 0;

    int decodedPosition = 0;  // the thread's own: frame number of the decoder's picture
    int headerCount = 0;
    TheoraFrameSlot* stock = nullptr;
    int stockSize = 0;

    BaseImage frameImage{};
    IDirect3DSurface9* yuvSurface = nullptr;
    DWORD surfaceFormat = 0;
    int rgbDelivered = 0;
    int yuvDelivered = 0;
};

inline constexpr int kTheoraFeedBytes = 4096;

// Allocates and initialises a decoder over the file (no thread); null without memory.
TheoraDecoder* AllocTheoraDecoder(const FileAccessFunctions* functions, DataFileHandle file);
// Frees what the decoder owns (the thread must have ended or never started) and the decoder.
void FreeTheoraDecoder(TheoraDecoder* decoder);
// Reads the three Theora headers: 1, or -1.
int ReadTheoraHeaders(TheoraDecoder* decoder);
// Scans the whole file from its start into the page index and the key-frame table: 0, or -1
// when memory ran out.
int IndexTheoraFile(TheoraDecoder* decoder);
// The index entry at which a seek to target starts decoding, or -1 when no entry holds it.
int FindTheoraSeekEntry(const TheoraDecoder* decoder, int target);
// Reads up to bytes of the file into the sync state; the count read.
int FeedTheoraData(TheoraDecoder* decoder, int bytes);
// Decodes the next n video packets (skipping the decode of those before the batch's last
// key frame): 1 when the last was a key frame, 0 otherwise, -1 when the data ended.
int DecodeTheoraPackets(TheoraDecoder* decoder, int n);
