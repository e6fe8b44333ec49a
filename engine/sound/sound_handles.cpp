// PCM buffers over DirectSound, the sound table and its handles, the choice of the buffer
// a play uses and the deletion of handles.
#include <algorithm>
#include <cstring>

#include "engine/core/handle_list.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_state.h"

namespace {

// Stream buffers add an exact play cursor; normal ones do not. Plain buffers drop frequency
// control and serve as the fallback.
constexpr DWORD kStreamBufferFlags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN |
                                     DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS |
                                     DSBCAPS_GETCURRENTPOSITION2;
constexpr DWORD kNormalBufferFlags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN |
                                     DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS;
constexpr DWORD kPlainBufferFlags = DSBCAPS_STATIC | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;

DWORD WithMixing(DWORD flags) {
    // Software mixing replaces STATIC with LOCSOFTWARE on every buffer made through Describe.
    return gSound.softwareMixing ? (flags & ~DSBCAPS_STATIC) | DSBCAPS_LOCSOFTWARE : flags;
}

// Handle layout: bits 0-15 slot, bits 16-26 check id (0..2047), bits 27 and up kind. Check 5 and
// slot 3 give 0x50003 plus the kind bits.
int SlotOf(int handle) {
    return handle & 0xFFFF;
}
int CheckOf(int handle) {
    return (handle >> 16) & 0x7FF;
}
int MakeHandle(int check, int slot) {
    return (kSoundHandleKind << 27) | (check << 16) | slot;
}

bool Succeeded(HRESULT result) {
    // Only DS_OK counts as success, so any other success code reads as failure.
    return result == DS_OK;
}

// nextSlotHint is one past the highest used slot. Freeing the top slot scans down for the next
// used one. With slots 0, 2 and 5 used the hint is 6; freeing 5 scans 4, 3, 2 and sets 3. With no
// slots left in use the hint becomes 0.
void ReleaseSlot(int slot) {
    gSound.table[slot] = nullptr;
    --gSound.usedSlots;
    if (slot != gSound.nextSlotHint - 1) return;
    int hint = 0;
    for (int s = slot - 1; s >= 0 && gSound.usedSlots > 0; --s) {
        if (gSound.table[s]) {
            hint = s + 1;
            break;
        }
    }
    gSound.nextSlotHint = hint;
}

int FreeSlot() {
    // The hint slot is tried first; otherwise the first empty slot from 0 is used, or -1 when the
    // table is full.
    if (gSound.nextSlotHint < kSoundTableSize && !gSound.table[gSound.nextSlotHint]) {
        return gSound.nextSlotHint;
    }
    for (int slot = 0; slot < kSoundTableSize; ++slot) {
        if (!gSound.table[slot]) return slot;
    }
    return -1;
}

DSBUFFERDESC Describe(DWORD flags, int bytes, const WAVEFORMATEX* format) {
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = WithMixing(flags);
    desc.dwBufferBytes = static_cast<DWORD>(bytes);
    // The cast is needed because DSBUFFERDESC holds a non-const format pointer.
    desc.lpwfxFormat = const_cast<WAVEFORMATEX*>(format);
    return desc;
}

void ReleaseBuffers(SoundHandleRecord* record, int count) {
    for (int i = 0; i < count; ++i) {
        // Only buffers marked created are released, so a partly built set can be passed with its
        // full count.
        if (record->buffers[i].created) PcmBufferRelease(&record->buffers[i]);
    }
}

// Buffer 0 of a normal handle: with every control, then with pan and volume only.
int CreateFirstBuffer(SoundHandleRecord* record, const WAVEFORMATEX* format, int bytes) {
    // If the device refuses the full flags, the retry keeps pan and volume only. Rate changes then
    // fail without notice, because PcmBufferSetRate ignores the result.
    DSBUFFERDESC full = Describe(kNormalBufferFlags, bytes, format);
    if (PcmBufferCreate(&record->buffers[0], &full) == 0) return 0;
    DSBUFFERDESC plain = Describe(kPlainBufferFlags, bytes, format);
    return PcmBufferCreate(&record->buffers[0], &plain);
}

}  // namespace

// ---- PCM buffers ----

int PcmBufferCreate(PcmBuffer* buffer, const DSBUFFERDESC* desc) {
    // The created flag is the only ownership mark. A created buffer must be released before it is
    // made again.
    if (buffer->created || !gSound.directSound) return -1;
    IDirectSoundBuffer* made = nullptr;
    if (!Succeeded(gSound.directSound->CreateSoundBuffer(desc, &made, nullptr)) || !made) return -1;
    buffer->buffer = made;
    buffer->created = 1;
    return 0;
}

int PcmBufferClone(PcmBuffer* buffer, PcmBuffer* source) {
    if (buffer->created || !source->created || !gSound.directSound) return -1;
    IDirectSoundBuffer* made = nullptr;
    // DuplicateSoundBuffer makes a second buffer over the source's sound memory with its own
    // cursor and settings.
    if (!Succeeded(gSound.directSound->DuplicateSoundBuffer(source->buffer, &made)) || !made) {
        return -1;
    }
    buffer->buffer = made;
    buffer->created = 1;
    return 0;
}

int PcmBufferRelease(PcmBuffer* buffer) {
    if (!buffer->created) return -1;
    buffer->buffer->Release();
    buffer->buffer = nullptr;
    buffer->created = 0;
    return 0;
}

int PcmBufferStart(PcmBuffer* buffer, int loop) {
    if (!buffer->created) return -1;
    // Returns the raw HRESULT. The setters below ignore results and return 0; the getters return
    // the call's result or 0.
    return buffer->buffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0);
}

int PcmBufferHalt(PcmBuffer* buffer) {
    if (!buffer->created) return -1;
    buffer->buffer->Stop();
    return 0;
}

int PcmBufferStatus(PcmBuffer* buffer, DWORD* status) {
    if (!buffer->created) return -1;
    return Succeeded(buffer->buffer->GetStatus(status)) ? 0 : -1;
}

int PcmBufferLock(PcmBuffer* buffer, int start, int bytes, void** region1, DWORD* length1,
                  void** region2, DWORD* length2) {
    // Negative starts and empty spans are refused before Lock, so a zero-byte refill request fails
    // here.
    if (!buffer->created || start < 0 || bytes <= 0) return -1;
    HRESULT result = buffer->buffer->Lock(static_cast<DWORD>(start), static_cast<DWORD>(bytes),
                                          region1, length1, region2, length2, 0);
    return Succeeded(result) ? 0 : -1;
}

int PcmBufferUnlock(PcmBuffer* buffer, void* region1, DWORD length1, void* region2, DWORD length2) {
    if (!buffer->created) return -1;
    return Succeeded(buffer->buffer->Unlock(region1, length1, region2, length2)) ? 0 : -1;
}

int PcmBufferSetRate(PcmBuffer* buffer, int hertz) {
    if (!buffer->created) return -1;
    buffer->buffer->SetFrequency(static_cast<DWORD>(hertz));
    return 0;
}

int PcmBufferGetRate(PcmBuffer* buffer, DWORD* hertz) {
    if (!buffer->created) return -1;
    return buffer->buffer->GetFrequency(hertz);
}

int PcmBufferSetPan(PcmBuffer* buffer, int pan) {
    if (!buffer->created) return -1;
    buffer->buffer->SetPan(pan);
    return 0;
}

int PcmBufferGetPan(PcmBuffer* buffer, LONG* pan) {
    if (!buffer->created) return -1;
    return buffer->buffer->GetPan(pan);
}

int PcmBufferSetGain(PcmBuffer* buffer, int volume) {
    if (!buffer->created) return -1;
    buffer->buffer->SetVolume(volume);
    return 0;
}

int PcmBufferGetGain(PcmBuffer* buffer, LONG* volume) {
    if (!buffer->created) return -1;
    buffer->buffer->GetVolume(volume);
    return 0;
}

int PcmBufferSetCursor(PcmBuffer* buffer, int offset) {
    if (!buffer->created) return -1;
    buffer->buffer->SetCurrentPosition(static_cast<DWORD>(offset));
    return 0;
}

int PcmBufferPlayCursor(PcmBuffer* buffer) {
    if (!buffer->created) return -1;
    DWORD play = 0;
    DWORD write = 0;
    // Only the play cursor is returned; the write cursor is discarded.
    if (!Succeeded(buffer->buffer->GetCurrentPosition(&play, &write))) return -1;
    return static_cast<int>(play);
}

// ---- Handles ----

SoundHandleRecord* AcceptSoundHandle(int handle) {
    // Negative handles and other kinds are refused. Then the slot's record must carry the handle's
    // check id, so a handle kept after its slot was reused with a new id is refused.
    if (handle < 0 || ((handle >> 27) & 0xF) != kSoundHandleKind) return nullptr;
    SoundHandleRecord* record = gSound.table[SlotOf(handle)];
    if (!record || record->checkId != CheckOf(handle)) return nullptr;
    return record;
}

int AddSoundData(int reuse) {
    SoundLockGuard guard;
    int slot;
    // With -1 a new slot and a new check id are used. Otherwise the given handle's slot must be
    // empty, and its check id is kept, so that same handle value becomes valid again.
    if (reuse == -1) {
        if (gSound.usedSlots >= kSoundTableSize) {
            LogWrite("サウンドの数が許容量を越えました\n");
            return -1;
        }
        slot = FreeSlot();
    } else {
        slot = SlotOf(reuse);
        if (gSound.table[slot]) return -1;
    }
    if (slot < 0) return -1;
    auto* record = static_cast<SoundHandleRecord*>(MemAllocZero(sizeof(SoundHandleRecord), "", 0));
    if (!record) {
        LogWrite("メモリ領域の確保に失敗しました in AddSoundData");
        return -1;
    }
    int handle = reuse;
    if (reuse == -1) {
        record->checkId = gSound.checkCounter;
        // The counter wraps 2047 to 0, matching the 11 check bits.
        gSound.checkCounter = gSound.checkCounter == 2047 ? 0 : gSound.checkCounter + 1;
        handle = MakeHandle(record->checkId, slot);
    } else {
        record->checkId = CheckOf(reuse);
    }
    // -1 means no lender and no current user. The write cursor starts as not primed.
    record->lender = -1;
    record->currentUser = -1;
    record->writeCursor = kStreamNotPrimed;
    gSound.table[slot] = record;
    ++gSound.usedSlots;
    // The hint never falls below one past this slot or the used count.
    gSound.nextSlotHint = std::max({gSound.nextSlotHint, slot + 1, gSound.usedSlots});
    return handle;
}

int CreateSoundBuffers(int copyFrom, const WAVEFORMATEX* format, int pcmBytes, int streamFlag,
                       int bufferCount, int handle) {
    if (!gSound.directSound) return -1;
    SoundHandleRecord* record = AcceptSoundHandle(handle);
    if (!record) return -1;
    SoundHandleRecord* source = nullptr;
    if (copyFrom != -1) {
        source = AcceptSoundHandle(copyFrom);
        // Copying takes the source's format and size and is refused for streams.
        if (!source || streamFlag != 0) return -1;
        format = &source->format;
        pcmBytes = source->pcmBytes;
    }
    if (!format || !IsUsablePcmFormat(*format)) return -1;
    if (streamFlag == 1) {
        const int align = format->nBlockAlign;
        const std::int64_t bytes =
            (std::int64_t{format->nAvgBytesPerSec} + align - 1) / align * align;
        DSBUFFERDESC desc = Describe(kStreamBufferFlags, static_cast<int>(bytes), format);
        if (PcmBufferCreate(&record->buffers[0], &desc) != 0) {
            // A format the device refuses fails the load; the program goes on.
            LogWrite("ストリーム風サウンドバッファの作成に失敗しました\n");
            return -1;
        }
        record->bufferCount = 1;
    } else {
        if (bufferCount < 1) bufferCount = 1;
        if (bufferCount > kMaxSoundBuffers) bufferCount = kMaxSoundBuffers;
        int made = 0;
        for (int i = 0; i < bufferCount; ++i) {
            PcmBuffer* from = source ? &source->buffers[0] : &record->buffers[0];
            // Buffer 0 is cloned only from a source handle; later buffers clone the source's
            // buffer 0 or this handle's. If cloning buffer 0 fails, a fresh buffer is made
            // instead.
            bool cloned = (i > 0 || source) && PcmBufferClone(&record->buffers[i], from) == 0;
            if (cloned) {
                record->duplicateFlags[i] = 1;
            } else if (i == 0) {
                if (CreateFirstBuffer(record, format, pcmBytes) != 0) {
                    // At this point made is 0, so nothing is released; the call is -1 with no
                    // buffer held.
                    ReleaseBuffers(record, made);
                    LogWrite("DirectSoundBuffer の作成に失敗しました\n");
                    return -1;
                }
                record->duplicateFlags[0] = 0;
            } else {
                break;  // a device that will not duplicate leaves fewer buffers
            }
            made = i + 1;
        }
        record->bufferCount = made;
    }
    record->streamFlag = streamFlag;
    // Only stream handles join the list the refill passes walk.
    if (streamFlag == 1) HandleListAdd(&gSound.streamHead, &record->listNode, handle, record);
    return 0;
}

void ApplySoundSettings(SoundHandleRecord* record, PcmBuffer* buffer) {
    PcmBufferSetGain(buffer, record->volume);
    PcmBufferSetPan(buffer, record->pan);
    PcmBufferSetRate(buffer, record->frequency);
}

int RotatePlayBuffer(int fromStart, SoundHandleRecord* record) {
    if (record->bufferCount < 1) return -1;
    // The current buffer's cursor is read before moving on, so with fromStart 0 the next buffer
    // resumes at the same spot. A failed read makes it start at 0.
    const int cursor = PcmBufferPlayCursor(&record->buffers[record->currentBuffer]);
    record->currentBuffer = (record->currentBuffer + 1) % record->bufferCount;
    PcmBuffer* next = &record->buffers[record->currentBuffer];
    if (!next->created) return -1;
    DWORD status = 0;
    if (PcmBufferStatus(next, &status) != 0) return -1;
    if (status & DSBSTATUS_PLAYING) {
        // A busy next buffer with fromStart 0 is left playing and 1 is returned. Otherwise it is
        // halted and rewound. currentBuffer has already advanced on every return.
        if (fromStart == 0) return 1;
        PcmBufferHalt(next);
    }
    PcmBufferSetCursor(next, fromStart == 1 || cursor < 0 ? 0 : cursor);
    ApplySoundSettings(record, next);
    return 0;
}

int ResolveSoundBuffer(int handle, SoundHandleRecord* record, PcmBuffer** buffer, int takeOver) {
    if (!record->streamFlag) {
        // Normal handles always resolve to buffer 0 and never contend.
        if (buffer) *buffer = &record->buffers[0];
        return 0;
    }
    SoundHandleRecord* owner = record;
    if (record->lender != -1) {
        owner = AcceptSoundHandle(record->lender);
        if (!owner) return -1;
    }
    // A borrowing stream plays on its lender's single buffer. Only one user holds it at a time.
    // *buffer is set even when the owner is busy and -1 is returned.
    if (buffer) *buffer = &owner->buffers[0];
    if (owner->currentUser == -1 || owner->currentUser == handle) {
        owner->currentUser = handle;
        return 0;
    }
    if (!takeOver) return -1;
    // Taking over stops the current user before claiming the buffer.
    StopStreamSound(owner->currentUser);
    owner->currentUser = handle;
    return 0;
}

int DeleteSoundHandle(int handle, int) {
    if (!gSound.directSound) return -1;
    SoundLockGuard guard;
    SoundHandleRecord* record = AcceptSoundHandle(handle);
    if (!record) return -1;
    if (record->streamFlag) {
        StopStreamSound(handle);
        if (record->lender != -1) {
            if (SoundHandleRecord* lender = AcceptSoundHandle(record->lender)) {
                // Detaching from the lender: its borrower count drops, the buffer is freed for
                // others, and a lender waiting for its last borrower is deleted now.
                --lender->borrowerCount;
                if (lender->currentUser == handle) lender->currentUser = -1;
                if (lender->deletePending && lender->borrowerCount == 0) {
                    DeleteSoundHandle(record->lender, 0);
                }
            }
        }
        // A stream others still borrow keeps its record and slot, marked for deletion when its
        // last borrower goes; the call still returns 0.
        if (record->borrowerCount != 0) {
            record->deletePending = 1;
            return 0;
        }
        // Only a linked record is unlinked.
        if (record->listNode.prev) HandleListRemove(&record->listNode);
        ReleaseStreamSources(record);
        if (record->buffers[0].created) PcmBufferRelease(&record->buffers[0]);
    } else {
        if (record->buffers[0].created) StopSoundHandle(handle);
        ReleaseBuffers(record, record->bufferCount);
        // The sample memory is shared through a count; it is freed with the last handle over it.
        if (record->pcmReferences && --*record->pcmReferences == 0) {
            MemFree(record->pcmData);
            MemFree(record->pcmReferences);
        }
    }
    MemFree(record);
    ReleaseSlot(SlotOf(handle));
    return 0;
}

int DeleteAllSoundHandles(int) {
    if (!gSound.directSound) return -1;
    for (int slot = 0; slot < kSoundTableSize; ++slot) {
        // A stream that others borrow waits for them: it goes once they have gone.
        for (int pass = 0; pass < 2 && gSound.table[slot]; ++pass) {
            SoundHandleRecord* record = gSound.table[slot];
            DeleteSoundHandle(MakeHandle(record->checkId, slot), 0);
        }
    }
    // Whatever still waits for borrowers has its count forced to 0 and is deleted outright, so the
    // table ends empty.
    for (int slot = 0; slot < kSoundTableSize; ++slot) {
        if (SoundHandleRecord* record = gSound.table[slot]) {
            record->borrowerCount = 0;
            DeleteSoundHandle(MakeHandle(record->checkId, slot), 0);
        }
    }
    return 0;
}

int SetSoundCreateType(int type) {
    // The unsigned cast refuses negatives, so 0..3 pass. Type 1 is stored as 0.
    if (static_cast<unsigned>(type) > 3) return -1;
    gSound.createType = type == 1 ? 0 : type;
    return 0;
}

int GetSoundCreateType() {
    return gSound.createType;
}

int SetSoundDecoderMask(int mask) {
    // Stored as given, without checking.
    gSound.decoderMask = mask;
    return 0;
}

int GetSoundDecoderMask() {
    return gSound.decoderMask;
}

// ---- Movies ----
int SetMovieVorbisFlag(int flag) {
    gSound.movieVorbisFlag = flag;
    return 0;
}
