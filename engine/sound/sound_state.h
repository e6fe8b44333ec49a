// The sound system's one state block, its handle records and the PCM buffer layer over
// DirectSound. Shared by the files of engine/sound only; the game sees engine/sound/sound.h.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "engine/core/handle_list.h"
#include "engine/core/ring_buffer.h"
#include "engine/sound/conversion.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/win32.h"
#include "platform/winmm/mci.h"

inline constexpr int kSoundTableSize = 32768;
inline constexpr int kMaxSoundBuffers = 10;
inline constexpr int kMaxStreamSources = 3;
inline constexpr int kSoundHandleKind = 2;
// The write cursor of a stream that is not primed.
inline constexpr int kStreamNotPrimed = -800;

// One DirectSound secondary buffer of a handle.
struct PcmBuffer {
    int created;
    IDirectSoundBuffer* buffer;
};

// One source of a stream sound: its data and its decoder.
struct StreamSource {
    signed char loopCount;  // 0..127 repeats; -1 (255) endless from the loop start
    int kind;               // 0 a PCM WAVE image, 2 encoded data in memory, 3 the caller's stream
    std::uint8_t* data;
    int dataBytes;
    // Reference count of the data, shared with the sources of duplicated handles (its own
    // allocation); null while no other source reads it.
    int* dataReferences;
    StreamDescription stream;
    int loopStart;  // sample frame an endless loop jumps back to
    int loopEnd;    // sample frame where the source ends; -1 the end of its data
    SoundConversion conversion;
};

struct SoundHandleRecord {
    int checkId;
    PcmBuffer buffers[kMaxSoundBuffers];
    WAVEFORMATEX format;
    int streamFlag;
    int playType;
    int lender;
    int borrowerCount;
    int currentUser;
    int deletePending;
    int streamBufferBytes;
    int writeCursor;
    int refillLimit;
    StreamSource sources[kMaxStreamSources];
    std::uint8_t closeStreamFlags[kMaxStreamSources];
    int sourceCount;
    int currentSource;
    int loopCounter;
    int sourcePosition;
    int totalSamples;
    int playedBytes;
    int lastPlayCursor;
    std::uint8_t started;
    std::uint8_t endReached;
    std::uint8_t loopJumpPending;
    std::uint8_t pastLastSource;
    int loopStartBytes;
    int endPosition;
    int endPlayCursor;
    int jumpPosition;
    HandleListNode listNode;
    int pcmBytes;
    std::uint8_t* pcmData;
    int* pcmReferences;
    int duplicateFlags[kMaxSoundBuffers];
    int bufferCount;
    int currentBuffer;
    int volume;
    int pan;
    int frequency;
};

// ---- MIDI, soft sounds and capture (dormant facilities) ----
inline constexpr int kMidiTableSize = 256;
inline constexpr int kSoftSoundTableSize = 8192;
inline constexpr int kMidiHandleKind = 8;
inline constexpr int kSoftSoundHandleKind = 13;

struct MidiHandleRecord {
    int checkId;
    int playing;
    int seenPlaying;
    std::uint8_t* data;
    int dataBytes;
    IUnknown* segment;  // a DirectMusic segment; the engine has no DirectMusic mode
};

// Soft sounds: PCM data (kind 0) and players (kind 1) share one table; both begin so.
struct SoftSoundHead {
    int checkId;
    int kind;
    WAVEFORMATEX format;
};

struct SoftSoundRecord {
    SoftSoundHead head;
    std::uint8_t* pcm;
};

struct SoftSoundPlayer {
    SoftSoundHead head;
    HandleListNode listNode;
    int queuedFrames;
    RingBuffer queue;
    PcmBuffer buffer;  // looping
    int bufferBytes;
    int writeCursor;
    int endMark;  // buffer offset where the queued data ran out; -1 none
    int endMarkCursor;
    int endPlayed;
    int leadBytes;
    int playFlag;
};

// A table of records by slot whose handles carry a check id, for the MIDI and soft-sound
// handles: (kind << 27) | (check id << 16) | slot.
template <int Size>
struct CheckedTable {
    void* slots[Size];
    int used;
    int nextHint;
    int checkCounter;
};

// The audio compression manager's entry points, taken by name at start-up for the
// compressed-WAVE conversion.
struct AcmEntries {
    HMODULE module;
    FARPROC acmFormatSuggest, acmStreamOpen, acmStreamClose, acmMetrics, acmStreamPrepareHeader,
        acmStreamConvert, acmStreamUnprepareHeader, acmStreamSize;
};

struct SoundSystemState {
    CRITICAL_SECTION lock;  // SoundLock: re-entrant
    int lockReady;
    IDirectSound* directSound;  // null: sound is not initialised
    IDirectSoundBuffer* primaryBuffer;
    IDirectSoundBuffer* silentBuffer;
    int outputMode;  // 0 DirectSound; the engine offers no other
    int softwareMixing;
    int masterVolume;
    AcmEntries acm;
    HandleListNode streamHead, streamTail;
    int createType;
    int decoderMask;
    int oggSampleBytes;
    int movieVorbisFlag;  // MovieVorbisFlag
    int backgroundHandle;
    int backgroundKind;
    HANDLE refillThread;
    DWORD refillThreadId;
    std::atomic<int> refillStop;  // 0 running, 1 stop asked, 2 stopped

    SoundHandleRecord* table[kSoundTableSize];
    int usedSlots;
    int nextSlotHint;
    int checkCounter;

    CheckedTable<kMidiTableSize> midi;
    MCIDEVICEID mciDevice;
    int mciLoop;
    int mciPlaying;
    int midiTempFileFlag;
    char midiTempFilePath[260];

    CheckedTable<kSoftSoundTableSize> soft;
    HandleListNode softPlayerHead, softPlayerTail;

    int captureRunning;
    int capturedFrames;
    HANDLE captureFile;
};

// Takes the compression manager's entry points by name, once (sound start-up does).
void LoadAcmEntries();

// Kept outside the engine core's SystemState: window creation resets that block, and the
// sound system lives from InitSound to EndSound whatever happens to the window.
extern SoundSystemState gSound;

// The sound lock, taken by handle creation and deletion, the loaders, the stream
// operations that change stream state and every refill pass.
void LockSound();
void UnlockSound();
// Lets go of every hold this thread has on the sound lock and returns how many there were;
// ResumeSoundLock takes them again. For waits that must not stop the refill.
int SuspendSoundLock();
void ResumeSoundLock(int depth);
// RAII form for the functions that return from several places.
struct SoundLockGuard {
    SoundLockGuard() { LockSound(); }
    ~SoundLockGuard() { UnlockSound(); }
    SoundLockGuard(const SoundLockGuard&) = delete;
    SoundLockGuard& operator=(const SoundLockGuard&) = delete;
};

// ---- PCM buffers ----
int PcmBufferCreate(PcmBuffer* buffer, const DSBUFFERDESC* desc);
int PcmBufferClone(PcmBuffer* buffer, PcmBuffer* source);
int PcmBufferRelease(PcmBuffer* buffer);
int PcmBufferStart(PcmBuffer* buffer, int loop);
int PcmBufferHalt(PcmBuffer* buffer);
int PcmBufferStatus(PcmBuffer* buffer, DWORD* status);
int PcmBufferLock(PcmBuffer* buffer, int start, int bytes, void** region1, DWORD* length1,
                  void** region2, DWORD* length2);
int PcmBufferUnlock(PcmBuffer* buffer, void* region1, DWORD length1, void* region2, DWORD length2);
int PcmBufferSetRate(PcmBuffer* buffer, int hertz);
int PcmBufferGetRate(PcmBuffer* buffer, DWORD* hertz);
int PcmBufferSetPan(PcmBuffer* buffer, int pan);
int PcmBufferGetPan(PcmBuffer* buffer, LONG* pan);
int PcmBufferSetGain(PcmBuffer* buffer, int volume);
int PcmBufferGetGain(PcmBuffer* buffer, LONG* volume);
int PcmBufferSetCursor(PcmBuffer* buffer, int offset);
// The play cursor in bytes, or -1.
int PcmBufferPlayCursor(PcmBuffer* buffer);

// ---- Handles ----
// The record of an accepted handle, else null.
SoundHandleRecord* AcceptSoundHandle(int handle);
int AddSoundData(int reuse);
int CreateSoundBuffers(int copyFrom, const WAVEFORMATEX* format, int pcmBytes, int streamFlag,
                       int bufferCount, int handle);
int RotatePlayBuffer(int fromStart, SoundHandleRecord* record);
int ResolveSoundBuffer(int handle, SoundHandleRecord* record, PcmBuffer** buffer, int takeOver);
// Applies the record's volume, pan and frequency to a buffer.
void ApplySoundSettings(SoundHandleRecord* record, PcmBuffer* buffer);

// ---- Checked tables (MIDI and soft-sound handles) ----
// The record of an accepted handle of the table's kind, else null.
template <int Size>
void* AcceptInTable(CheckedTable<Size>& table, int kind, int handle) {
    if (handle < 0 || ((handle >> 27) & 0xF) != kind) return nullptr;
    const int slot = handle & 0xFFFF;
    if (slot >= Size || !table.slots[slot]) return nullptr;
    const int check = (handle >> 16) & 0x7FF;
    return *static_cast<int*>(table.slots[slot]) == check ? table.slots[slot] : nullptr;
}
// Puts a record whose first field is its check id into a free slot; its handle, or -1
// when the table is full.
template <int Size>
int AddToTable(CheckedTable<Size>& table, int kind, void* record) {
    if (table.used >= Size) return -1;
    int slot = table.nextHint < Size && !table.slots[table.nextHint] ? table.nextHint : 0;
    while (slot < Size && table.slots[slot])
        ++slot;
    if (slot >= Size) return -1;
    const int check = table.checkCounter;
    table.checkCounter = check == 2047 ? 0 : check + 1;
    *static_cast<int*>(record) = check;
    table.slots[slot] = record;
    ++table.used;
    table.nextHint = std::max(table.nextHint, slot + 1);
    return (kind << 27) | (check << 16) | slot;
}
template <int Size>
void ReleaseTableSlot(CheckedTable<Size>& table, int handle) {
    const int slot = handle & 0xFFFF;
    table.slots[slot] = nullptr;
    --table.used;
    while (table.nextHint > 0 && !table.slots[table.nextHint - 1])
        --table.nextHint;
}
template <int Size>
int HandleOfSlot(CheckedTable<Size>& table, int kind, int slot) {
    return (kind << 27) | (*static_cast<int*>(table.slots[slot]) << 16) | slot;
}

// One refill of a soft-sound player whose play flag is set (soft_sound.cpp).
int RefillSoftSoundPlayer(SoftSoundPlayer* player);
// Deletes the temporary MIDI file, if one was written (midi.cpp).
int DeleteTemporaryMidi();

// Whether the play cursor lies where a refill may write (streams and soft-sound players).
bool InRefillWindow(int writeCursor, int limit, int playCursor);

// ---- Streams (stream_sound.cpp) ----
// Closes every source of a stream record: conversions, data, readers and owned streams.
void ReleaseStreamSources(SoundHandleRecord* record);
// Waits while the handle plays, processing window messages; ends early when the program
// is to end.
void WaitWhileSoundPlays(int handle);
// Gives the empty record of `handle` the sources of the stream `from` over the same data,
// with a buffer of its own, and primes it; 0, or -1 when a source reads an open stream
// rather than data in memory (the caller deletes the handle then).
int DuplicateStreamSources(int from, int handle);
