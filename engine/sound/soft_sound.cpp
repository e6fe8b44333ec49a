// Soft sounds: PCM data records and players that push queued sample frames into a looping
// buffer a little ahead of its play cursor, writing silence (and marking where the data
// ran out) when the queue runs dry.
#include <algorithm>
#include <cstring>

#include "engine/core/handle_list.h"
#include "engine/core/memory.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_state.h"

namespace {

// Kind values kept in SoftSoundHead::kind. Data records and players share one table, so every
// lookup below checks the kind as well as the handle.
constexpr int kDataKind = 0;
constexpr int kPlayerKind = 1;

// Yields the head only if the soft table accepts the handle and its kind matches, so a data handle
// passed where a player is wanted gives null and the caller returns -1.
SoftSoundHead* AcceptSoft(int handle, int kind) {
    auto* head =
        static_cast<SoftSoundHead*>(AcceptInTable(gSound.soft, kSoftSoundHandleKind, handle));
    return head && head->kind == kind ? head : nullptr;
}

// Distance forward from one buffer offset to another.
int Forward(int from, int to, int bufferBytes) {
    // A negative difference wraps by one buffer length, so the result stays in 0..bufferBytes-1
    // for in-range offsets. For example, from 44000 to 400 in a 44100-byte buffer gives 500. Equal
    // offsets give 0, never a full lap.
    const int d = to - from;
    return d < 0 ? d + bufferBytes : d;
}

// Step 2: has the play cursor moved past the end mark since the end-mark cursor?
void WatchEndMark(SoftSoundPlayer* player, int playCursor) {
    // Nothing is watched while no mark is set (-1) or once the mark is already known to be played.
    if (player->endMark == -1 || player->endPlayed) return;
    const int moved = Forward(player->endMarkCursor, playCursor, player->bufferBytes);
    const int toMark = Forward(player->endMarkCursor, player->endMark, player->bufferBytes);
    // Both distances are measured from the last cursor seen. With endMarkCursor 1000, mark 1500
    // and cursor 2000, toMark 500 < moved 1000, so the cursor crossed the mark. Otherwise the
    // cursor is stored so the next call measures only new movement. This stays right across wraps
    // while the cursor moves less than a buffer between calls.
    if (toMark < moved) {
        player->endPlayed = 1;
    } else {
        player->endMarkCursor = playCursor;
    }
}

// Fills the locked regions: n queued frames, then silence (127 for 8-bit, 0 for 16-bit).
void WriteFrames(SoftSoundPlayer* player, int frames, int silence, std::uint8_t* region1,
                 DWORD length1, std::uint8_t* region2, DWORD length2) {
    // Data bytes go into region1 first and spill into region2, the second part Lock returns when
    // the locked span wraps the buffer end.
    const int align = player->head.format.nBlockAlign;
    int data = frames * align;
    const int first = std::min<int>(data, static_cast<int>(length1));
    // A failed queue read leaves zero bytes in place of the data rather than old buffer contents.
    if (RingBufferRead(&player->queue, region1, first, 0) != 0) std::memset(region1, 0, first);
    data -= first;
    if (data > 0 && region2) {
        if (RingBufferRead(&player->queue, region2, data, 0) != 0) std::memset(region2, 0, data);
    }
    const int bits = player->head.format.wBitsPerSample;
    if (silence == 0 || (bits != 8 && bits != 16)) return;
    const int fill = bits == 8 ? 127 : 0;
    // Silence starts right after the data. If the data ended inside region1, silence continues
    // there and any rest goes to the start of region2. Otherwise its offset in region2 is the
    // data's overrun: length1 800 and 1000 data bytes put silence at 200.
    int offset = frames * align;
    int quiet = silence * align;
    if (offset < static_cast<int>(length1)) {
        const int n = std::min<int>(quiet, static_cast<int>(length1) - offset);
        std::memset(region1 + offset, fill, n);
        quiet -= n;
        offset = 0;
    } else {
        offset -= static_cast<int>(length1);
    }
    if (quiet > 0 && region2) std::memset(region2 + offset, fill, quiet);
}

// Unlinking from the player list stops RefillAllSoftSoundPlayers from visiting the player. The
// table slot is released by DeleteSoftSound afterwards.
void FreePlayer(SoftSoundPlayer* player) {
    RingBufferRelease(&player->queue);
    PcmBufferRelease(&player->buffer);
    HandleListRemove(&player->listNode);
    MemFree(player);
}

// Goes through DeleteSoftSound for each matching slot, so each kind is freed its own way and its
// slot is released. Individual failures are ignored and 0 is returned.
int DeleteAllOfKind(int kind) {
    if (!gSound.directSound) return -1;
    for (int slot = 0; slot < kSoftSoundTableSize; ++slot) {
        auto* head = static_cast<SoftSoundHead*>(gSound.soft.slots[slot]);
        if (head && head->kind == kind) {
            DeleteSoftSound(HandleOfSlot(gSound.soft, kSoftSoundHandleKind, slot), kind);
        }
    }
    return 0;
}

// Block align is channels * bits / 8. Stereo 16-bit at 44100 Hz gives 4 bytes per frame and 176400
// bytes per second.
WAVEFORMATEX PcmFormat(int channels, int bits, int rate) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = static_cast<WORD>(channels);
    f.nSamplesPerSec = static_cast<DWORD>(rate);
    f.wBitsPerSample = static_cast<WORD>(bits);
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    return f;
}

bool UsableSoftFormat(int channels, int bits, int rate) {
    return (channels == 1 || channels == 2) && (bits == 8 || bits == 16) && rate >= 100 &&
           rate <= 192000;
}

}  // namespace

// The frame cap keeps frames * nBlockAlign (at most 4 for a usable format) inside int range. Any
// failure frees both allocations and returns -1.
int MakeSoftSound(int channels, int bits, int rate, int frames) {
    if (!gSound.directSound || !UsableSoftFormat(channels, bits, rate) || frames <= 0 ||
        frames > 0x7FFFFFFF / 4) {
        return -1;
    }
    SoundLockGuard guard;
    auto* record = static_cast<SoftSoundRecord*>(MemAllocZero(sizeof(SoftSoundRecord), "", 0));
    if (!record) return -1;
    record->head.kind = kDataKind;
    record->head.format = PcmFormat(channels, bits, rate);
    const std::size_t bytes = static_cast<std::size_t>(frames) * record->head.format.nBlockAlign;
    record->pcm = static_cast<std::uint8_t*>(MemAllocZero(bytes, "", 0));
    // The sample memory must exist before the record joins the table. A handle of -1 from either
    // cause runs the cleanup below.
    const int handle = record->pcm ? AddToTable(gSound.soft, kSoftSoundHandleKind, record) : -1;
    if (handle == -1) {
        MemFree(record->pcm);
        MemFree(record);
    }
    return handle;
}

int MakeSoftSoundPlayer(int channels, int bits, int rate) {
    if (!gSound.directSound || !UsableSoftFormat(channels, bits, rate)) return -1;
    SoundLockGuard guard;
    auto* player = static_cast<SoftSoundPlayer*>(MemAllocZero(sizeof(SoftSoundPlayer), "", 0));
    if (!player) return -1;
    player->head.kind = kPlayerKind;
    player->head.format = PcmFormat(channels, bits, rate);
    // One second of buffer, written an eighth of a second ahead of the play cursor.
    const int align = player->head.format.nBlockAlign;
    player->bufferBytes = rate * align;
    // At 22050 Hz stereo 16-bit, align 4 gives bufferBytes 88200 and leadBytes 2756 * 4 = 11024.
    // Dividing the rate before multiplying keeps the lead a whole number of frames.
    player->leadBytes = rate / 8 * align;
    // -1 means no end mark is set.
    player->endMark = -1;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    // GETCURRENTPOSITION2 gives the exact play cursor the refill reads. GLOBALFOCUS keeps the
    // buffer audible while the window is inactive.
    desc.dwFlags = DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = static_cast<DWORD>(player->bufferBytes);
    desc.lpwfxFormat = &player->head.format;
    if (PcmBufferCreate(&player->buffer, &desc) != 0) {
        MemFree(player);
        return -1;
    }
    const int handle = AddToTable(gSound.soft, kSoftSoundHandleKind, player);
    if (handle == -1) {
        PcmBufferRelease(&player->buffer);
        MemFree(player);
        return -1;
    }
    // Linked into the refill list only once it has a handle, so listed players are always in the
    // table.
    HandleListAdd(&gSound.softPlayerHead, &player->listNode, handle, player);
    return handle;
}

int AddSoftSoundPlayerData(int handle, const void* frames, int count) {
    if (!gSound.directSound || !frames || count < 0) return -1;
    SoundLockGuard guard;
    auto* player = reinterpret_cast<SoftSoundPlayer*>(AcceptSoft(handle, kPlayerKind));
    if (!player) return -1;
    // Computed in 64 bits and capped at 0x3FFFFFFF so the int cast and the reservation stay in
    // range. A count of 0 succeeds and queues nothing.
    const std::int64_t bytes = std::int64_t{count} * player->head.format.nBlockAlign;
    if (bytes > 0x3FFFFFFF || RingBufferReserve(&player->queue, static_cast<int>(bytes)) != 0) {
        return -1;
    }
    RingBuffer& ring = player->queue;
    const auto* source = static_cast<const std::uint8_t*>(frames);
    for (std::int64_t i = 0; i < bytes;) {
        // Each chunk runs at most to the end of the ring's storage. RingBufferWrap after each
        // chunk sets where the next chunk goes; this relies on the reservation above having made
        // room for all bytes.
        const int n = static_cast<int>(std::min<std::int64_t>(bytes - i, ring.capacity - ring.end));
        std::memcpy(ring.buffer + ring.end, source + i, static_cast<std::size_t>(n));
        ring.end += n;
        ring.dataSize += n;
        RingBufferWrap(&ring);
        i += n;
    }
    player->queuedFrames += count;
    return 0;
}

int StartSoftSoundPlayer(int handle) {
    if (!gSound.directSound) return -1;
    SoundLockGuard guard;
    auto* player = reinterpret_cast<SoftSoundPlayer*>(AcceptSoft(handle, kPlayerKind));
    // The buffer loops forever; playFlag is what lets the refill write into it.
    if (!player || PcmBufferStart(&player->buffer, 1) != 0) return -1;
    player->playFlag = 1;
    return 0;
}

int DeleteSoftSound(int handle, int kind) {
    if (!gSound.directSound) return -1;
    SoundLockGuard guard;
    // The kind must match the handle's kind, or nothing is freed and -1 is returned.
    SoftSoundHead* head = AcceptSoft(handle, kind);
    if (!head) return -1;
    if (kind == kPlayerKind) {
        FreePlayer(reinterpret_cast<SoftSoundPlayer*>(head));
    } else {
        auto* record = reinterpret_cast<SoftSoundRecord*>(head);
        MemFree(record->pcm);
        MemFree(record);
    }
    ReleaseTableSlot(gSound.soft, handle);
    return 0;
}

int DeleteAllSoftSounds() {
    return DeleteAllOfKind(kDataKind);
}

int DeleteAllSoftSoundPlayers() {
    return DeleteAllOfKind(kPlayerKind);
}

// Takes the player pointer directly without a handle check, so callers pass only listed players.
// It returns 0 when not started or when the cursor is outside the refill window.
int RefillSoftSoundPlayer(SoftSoundPlayer* player) {
    SoundLockGuard guard;
    if (!player->playFlag) return 0;
    const int p = PcmBufferPlayCursor(&player->buffer);
    if (p < 0) return -1;
    WatchEndMark(player, p);
    const int w = player->writeCursor;
    int limit = w - player->leadBytes;
    // With bufferBytes 88200, lead 11024 and w 5000, limit is 5000 - 11024 + 88200 = 82176.
    if (limit < 0) limit += player->bufferBytes;
    if (!InRefillWindow(w, limit, p)) return 0;
    const int align = player->head.format.nBlockAlign;
    // Continuing the example with p 7000: Forward(82176, 7000) is 13024, plus 11024 is 24048
    // bytes, or 6012 frames at align 4.
    int frames = (player->leadBytes + Forward(limit, p, player->bufferBytes)) / align;
    if (frames < 0) return 0;
    int silence = 0;
    // A shortfall becomes silence. If 6012 frames are needed and 1000 are queued, 1000 data frames
    // and 5012 silent frames are written.
    if (frames > player->queuedFrames) {
        silence = frames - player->queuedFrames;
        frames = player->queuedFrames;
    }
    void* region1 = nullptr;
    void* region2 = nullptr;
    DWORD length1 = 0;
    DWORD length2 = 0;
    if (PcmBufferLock(&player->buffer, w, (silence + frames) * align, &region1, &length1, &region2,
                      &length2) != 0) {
        return -1;
    }
    // On first running dry, the mark goes where the data ends, wrapped into the buffer. The
    // current cursor becomes the reference for WatchEndMark.
    if (silence > 0 && player->endMark == -1) {
        player->endMark = w + frames * align;
        if (player->endMark >= player->bufferBytes) player->endMark -= player->bufferBytes;
        player->endMarkCursor = p;
        player->endPlayed = 0;
    }
    // New data after the mark was played clears the mark, so a later shortfall sets a fresh one. A
    // mark not yet played stays even when data arrives.
    if (player->endPlayed && frames > 0) {
        player->endPlayed = 0;
        player->endMarkCursor = 0;
        player->endMark = -1;
    }
    player->queuedFrames -= frames;
    WriteFrames(player, frames, silence, static_cast<std::uint8_t*>(region1), length1,
                static_cast<std::uint8_t*>(region2), length2);
    PcmBufferUnlock(&player->buffer, region1, length1, region2, length2);
    // The cursor advances over data and silence together, wrapped once into the buffer.
    player->writeCursor = w + (silence + frames) * align;
    if (player->writeCursor >= player->bufferBytes) player->writeCursor -= player->bufferBytes;
    return 0;
}

int RefillAllSoftSoundPlayers() {
    if (!gSound.directSound) return -1;
    SoundLockGuard guard;
    for (HandleListNode* node = gSound.softPlayerHead.next; node && node != &gSound.softPlayerTail;
         node = node->next) {
        auto* player = static_cast<SoftSoundPlayer*>(node->record);
        // Results are ignored, so one failing player does not stop the pass, and the call still
        // returns 0.
        if (player->playFlag) RefillSoftSoundPlayer(player);
    }
    return 0;
}
