// The sound system's one state block, its handle records and the PCM buffer layer over
// DirectSound. Shared by the files of engine/sound only; the game sees engine/sound/sound.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/handle_list.h"
#include "engine/sound/conversion.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/win32.h"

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
};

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

// ---- Streams (stream_sound.cpp) ----
// Closes every source of a stream record: conversions, data, readers and owned streams.
void ReleaseStreamSources(SoundHandleRecord* record);
// Waits while the handle plays, processing window messages; ends early when the program
// is to end.
void WaitWhileSoundPlays(int handle);
