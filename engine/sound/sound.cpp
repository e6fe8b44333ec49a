// Sound start-up and shut-down: the DirectSound object, the primary format, the silent
// buffer, the device report and the refill thread.
#include "engine/sound/sound.h"

#include <algorithm>
#include <cstring>

#include "engine/core/handle_list.h"
#include "engine/core/log.h"
#include "engine/core/system_state.h"
#include "engine/sound/sound_state.h"

// The one state object all sound files share; the sound lock guards it.
SoundSystemState gSound;

namespace {

using Acm = AcmEntries;
// Pairs an export name with a member pointer into AcmEntries, so LoadAcmEntries fills every entry
// in one loop.
struct AcmEntryName {
    const char* name;
    FARPROC Acm::*slot;
};
constexpr AcmEntryName kAcmNames[] = {
    {"acmFormatSuggest", &Acm::acmFormatSuggest},
    {"acmStreamOpen", &Acm::acmStreamOpen},
    {"acmStreamClose", &Acm::acmStreamClose},
    {"acmMetrics", &Acm::acmMetrics},
    {"acmStreamPrepareHeader", &Acm::acmStreamPrepareHeader},
    {"acmStreamConvert", &Acm::acmStreamConvert},
    {"acmStreamUnprepareHeader", &Acm::acmStreamUnprepareHeader},
    {"acmStreamSize", &Acm::acmStreamSize},
};

// The primary format uses the device's maximum secondary rate, capped here; a device reporting
// 48000 gets 44100.
constexpr DWORD kPrimaryRateCap = 44100;
// The refill thread sleeps this long between passes. A soft player's eighth-second lead spans
// about four passes.
constexpr int kRefillPeriodMilliseconds = 30;
// Each try sleeps 2 ms and waits up to 2 ms, so shut-down waits roughly two seconds at most.
constexpr int kRefillStopTries = 500;

void FreeAcmEntries() {
    if (!gSound.acm.module) return;
    FreeLibrary(gSound.acm.module);
    // All entries are reset, so no pointer into the freed module survives and LoadAcmEntries loads
    // again.
    gSound.acm = AcmEntries{};
}

DWORD BufferFlags(DWORD flags) {
    return gSound.softwareMixing ? flags | DSBCAPS_LOCSOFTWARE : flags;
}

void DropDirectSound() {
    // Requires a live object. The null left behind makes every sound call return -1 again.
    gSound.directSound->Release();
    gSound.directSound = nullptr;
}

using CoCreateInstanceEntry = HRESULT (*)(REFCLSID, IUnknown*, DWORD, REFIID, void**);

// Steps 5 to 10 of the start-up: the object, its level, the primary buffer and its format.
int StartDirectSound() {
    LogWrite("DirectSound の初期化を行います\n");
    LogWrite("DirectSound インターフェースの取得を行います....  ");
    auto create = ProcCast<CoCreateInstanceEntry>(gSystemState.libraries.ole32.CoCreateInstance);
    void* object = nullptr;
    // A missing ole32 entry, a negative HRESULT or a null object all fail, and nothing is held
    // afterwards.
    if (!create || create(CLSID_DirectSound, nullptr, CLSCTX_ALL, IID_IDirectSound, &object) < 0 ||
        !object) {
        LogWrite("DirectSoundインターフェースの作成に失敗しました\n");
        return -1;
    }
    gSound.directSound = static_cast<IDirectSound*>(object);
    LogWrite("成功\n");
    LogWrite("引き続きインターフェースの初期化処理...  ");
    // A null GUID selects the default device.
    HRESULT result = gSound.directSound->Initialize(nullptr);
    if (result < 0) {
        LogWrite("初期化に失敗しました\n");
        LogWriteFormat("エラーコード %x", static_cast<unsigned>(result));
        DropDirectSound();
        return -1;
    }
    LogWrite("成功\n");
    // Priority level on the desktop window; DirectSound needs this level for SetFormat on the
    // primary buffer.
    if (gSound.directSound->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY) != 0) {
        LogWrite("DirectSoundの協調レベルの設定に失敗しました\n");
        DropDirectSound();
        return -1;
    }
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = BufferFlags(DSBCAPS_PRIMARYBUFFER);
    if (gSound.directSound->CreateSoundBuffer(&desc, &gSound.primaryBuffer, nullptr) != 0) {
        LogWrite("DirectSoundのプライマリサウンドバッファの作成に失敗しました\n");
        // The pointer is cleared so nothing later releases a buffer that was never made.
        gSound.primaryBuffer = nullptr;
        DropDirectSound();
        return -1;
    }
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    gSound.directSound->GetCaps(&caps);
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = (caps.dwFlags & DSCAPS_PRIMARYSTEREO) ? 2 : 1;
    format.wBitsPerSample = (caps.dwFlags & DSCAPS_PRIMARY16BIT) ? 16 : 8;
    // The format follows the device caps: stereo and 16-bit when the primary buffer supports them,
    // else mono and 8-bit.
    format.nSamplesPerSec = std::min(caps.dwMaxSecondarySampleRate, kPrimaryRateCap);
    format.nBlockAlign = static_cast<WORD>(format.wBitsPerSample / 8 * format.nChannels);
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    // A refused format is only logged; start-up still succeeds with the device's own primary
    // format.
    if (gSound.primaryBuffer->SetFormat(&format) != 0) {
        LogWrite("DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました\n");
    }
    return 0;
}

// Step 12: 100 blocks of 16-bit stereo silence playing in a loop from start-up on.
void StartSilentBuffer() {
    // 16-bit stereo gives 4-byte blocks, so the 400 bytes below are 100 blocks.
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    // Software mixing swaps STATIC for LOCSOFTWARE, as BufferFlags and WithMixing do for other
    // buffers.
    desc.dwFlags = gSound.softwareMixing ? DSBCAPS_LOCSOFTWARE | DSBCAPS_GLOBALFOCUS
                                         : DSBCAPS_STATIC | DSBCAPS_GLOBALFOCUS;
    desc.dwBufferBytes = 400;
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    if (gSound.directSound->CreateSoundBuffer(&desc, &buffer, nullptr) != 0 || !buffer) {
        LogWrite("無音バッファの作成に失敗しました");
        // On failure silentBuffer is left unset and start-up goes on.
        return;
    }
    void* region1 = nullptr;
    void* region2 = nullptr;
    DWORD length1 = 0;
    DWORD length2 = 0;
    if (buffer->Lock(0, 400, &region1, &length1, &region2, &length2, 0) != 0) {
        LogWrite("無音バッファのロックに失敗しました");
        buffer->Release();
        return;
    }
    // Both regions are cleared because Lock may split the span.
    std::memset(region1, 0, length1);
    if (region2) std::memset(region2, 0, length2);
    buffer->Unlock(region1, length1, region2, length2);
    // Stays playing until EndSound stops and releases it.
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    gSound.silentBuffer = buffer;
}

const char* Ok(DWORD flags, DWORD flag) {
    return (flags & flag) ? "OK" : "NO";
}

// Returning TRUE continues the enumeration through every device. Null strings are logged as empty.
BOOL PrintSoundDeviceEntry(GUID*, LPCSTR description, LPCSTR module, LPVOID) {
    LogWriteFormat("モジュール名:%15s  ドライバ記述:%s ", module ? module : "",
                   description ? description : "");
    return TRUE;
}

// Every early return undoes both indent levels, so the log indentation stays balanced. The caps
// are read before the enumeration and reported after it.
void WriteDeviceReport() {
    LogIndentIn();
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    gSound.directSound->GetCaps(&caps);
    LogWrite("DirectSound デバイスを列挙します\n");
    LogIndentIn();
    // DirectSoundEnumerateA is reached through its own load of DSOUND.DLL, which is freed on every
    // path.
    HMODULE library = LoadLibraryA("DSOUND.DLL");
    if (!library) {
        LogWrite("DSOUND.DLL のロードに失敗しました\n");
        LogIndentOut();
        LogIndentOut();
        return;
    }
    auto enumerate = ProcCast<HRESULT (*)(LPDSENUMCALLBACKA, LPVOID)>(
        GetProcAddress(library, "DirectSoundEnumerateA"));
    if (!enumerate) {
        FreeLibrary(library);
        LogWrite("DirectSound デバイスの列挙用関数のポインタ取得に失敗しました\n");
        LogIndentOut();
        LogIndentOut();
        return;
    }
    enumerate(&PrintSoundDeviceEntry, nullptr);
    LogIndentOut();
    // Rates are reported in kHz and memory in KB.
    LogWriteFormat("最大サンプリングレート:%.2fKHz 最小サンプリングレート:%.2fKHz ",
                   caps.dwMaxSecondarySampleRate / 1000.0, caps.dwMinSecondarySampleRate / 1000.0);
    LogWriteFormat("総サウンドメモリ領域:%.2fKB 空きサウンドメモリ領域:%.2fKB ",
                   caps.dwTotalHwMemBytes / 1024.0, caps.dwFreeHwMemBytes / 1024.0);
    LogWrite("利用可能サンプリング精度\n");
    LogWriteFormat(" プライマリ １６bit = %s  ８bit = %s ", Ok(caps.dwFlags, DSCAPS_PRIMARY16BIT),
                   Ok(caps.dwFlags, DSCAPS_PRIMARY8BIT));
    LogWriteFormat(" セカンダリ １６bit = %s  ８bit = %s ", Ok(caps.dwFlags, DSCAPS_SECONDARY16BIT),
                   Ok(caps.dwFlags, DSCAPS_SECONDARY8BIT));
    LogWrite("利用可能チャンネル\n");
    LogWriteFormat(" プライマリ MONO = %s  STEREO = %s ", Ok(caps.dwFlags, DSCAPS_PRIMARYMONO),
                   Ok(caps.dwFlags, DSCAPS_PRIMARYSTEREO));
    LogWriteFormat(" セカンダリ MONO = %s  STEREO = %s ", Ok(caps.dwFlags, DSCAPS_SECONDARYMONO),
                   Ok(caps.dwFlags, DSCAPS_SECONDARYSTEREO));
    LogIndentOut();
    FreeLibrary(library);
}

// The refill over the started streams, head to tail.
void RefillStartedStreams() {
    for (HandleListNode* node = gSound.streamHead.next; node && node != &gSound.streamTail;) {
        // Next is taken before the refill, so the walk never reads the current node after
        // RefillStreamSound has run on it.
        HandleListNode* next = node->next;
        auto* record = static_cast<SoundHandleRecord*>(node->record);
        if (record && record->started) RefillStreamSound(node->handle);
        node = next;
    }
}

DWORD SoundRefillThread(LPVOID) {
    // Stop protocol: 0 running, 1 stop requested, 2 thread has left its loop.
    while (gSound.refillStop.load() != 1) {
        // Each pass holds the lock over both refills. The sleep is outside it, so other threads
        // can take the lock between passes.
        LockSound();
        if (gSound.directSound) RefillStartedStreams();
        if (gSound.directSound) RefillAllSoftSoundPlayers();
        UnlockSound();
        Sleep(kRefillPeriodMilliseconds);
    }
    gSound.refillStop.store(2);
    return 0;
}

void StartRefillThread() {
    gSound.refillThread = nullptr;
    // With one processor no thread starts and refillThread stays null, so StopRefillThread does
    // nothing. The header leaves that case to the message pump's refill pass.
    if (gSystemState.report.processorCount <= 1) return;
    gSound.refillStop.store(0);
    // Created suspended so its priority is raised before it first runs.
    gSound.refillThread = CreateThread(nullptr, 0, &SoundRefillThread, nullptr, CREATE_SUSPENDED,
                                       &gSound.refillThreadId);
    if (!gSound.refillThread) return;
    SetThreadPriority(gSound.refillThread, THREAD_PRIORITY_TIME_CRITICAL);
    ResumeThread(gSound.refillThread);
}

// Waits for the refill thread to answer the stop request. The wait does not process
// window messages: a message pass holds while the window is inactive, and shut-down must
// not wait for the user to come back. It is bounded, so that a thread that vanished (a
// forked copy of the process has none) cannot hold shut-down for ever.
void StopRefillThread() {
    if (!gSound.refillThread) return;
    gSound.refillStop.store(1);
    for (int tries = 0; tries < kRefillStopTries && gSound.refillStop.load() != 2; ++tries) {
        Sleep(2);
        WaitForSingleObject(gSound.refillThread, 2);
    }
    // The handle is closed even if the thread never answered within the tries.
    CloseHandle(gSound.refillThread);
    gSound.refillThread = nullptr;
}

void ReleaseBuffer(IDirectSoundBuffer*& buffer) {
    if (!buffer) return;
    buffer->Stop();
    buffer->Release();
    buffer = nullptr;
}

}  // namespace

void LoadAcmEntries() {
    // Loads only once. A missing DLL or missing exports leave the matching entries null.
    if (gSound.acm.module) return;
    gSound.acm.module = LoadLibraryA("msacm32.dll");
    if (!gSound.acm.module) return;
    for (const AcmEntryName& entry : kAcmNames) {
        gSound.acm.*entry.slot = GetProcAddress(gSound.acm.module, entry.name);
    }
}

// The holds of the calling thread on the (re-entrant) sound lock.
static thread_local int tSoundLockDepth = 0;

// Every LockSound must be paired with one UnlockSound on the same thread, or the depth count
// drifts.
void LockSound() {
    EnterCriticalSection(&gSound.lock);
    ++tSoundLockDepth;
}

void UnlockSound() {
    --tSoundLockDepth;
    LeaveCriticalSection(&gSound.lock);
}

// Drops every hold this thread has and returns how many. Passing that number to ResumeSoundLock
// takes them back; depth 2 means two leaves now and two enters later.
int SuspendSoundLock() {
    const int depth = tSoundLockDepth;
    for (int i = 0; i < depth; ++i)
        UnlockSound();
    return depth;
}

void ResumeSoundLock(int depth) {
    for (int i = 0; i < depth; ++i)
        LockSound();
}

int InitSound() {
    // -1 when already initialised; the critical section is created only once across restarts.
    if (gSound.directSound) return -1;
    if (!gSound.lockReady) {
        InitializeCriticalSection(&gSound.lock);
        gSound.lockReady = 1;
    }
    LoadAcmEntries();
    if (StartDirectSound() != 0) return -1;
    StartSilentBuffer();
    gSound.createType = 0;
    gSound.oggSampleBytes = 2;
    // The lists are set up before the deletions below, since freeing a player unlinks it from its
    // list.
    HandleListInit(&gSound.streamHead, &gSound.streamTail);
    HandleListInit(&gSound.softPlayerHead, &gSound.softPlayerTail);
    if (gSound.directSound) WriteDeviceReport();
    DeleteAllSoundHandles(0);
    DeleteAllSoftSounds();
    DeleteAllSoftSoundPlayers();
    // The thread starts last, so no refill pass sees half-built state.
    StartRefillThread();
    LogWrite("DirectSound の初期化は正常に終了しました\n");
    return 0;
}

int EndSound() {
    if (!gSound.directSound) return -1;
    // The refill thread stops first, so no pass runs while handles and buffers are being freed.
    StopRefillThread();
    FinishCaptureWav();
    DeleteAllSoundHandles(0);
    DeleteAllSoftSounds();
    DeleteAllSoftSoundPlayers();
    DeleteAllMidiHandles();
    DeleteTemporaryMidi();
    ReleaseBuffer(gSound.primaryBuffer);
    ReleaseBuffer(gSound.silentBuffer);
    DropDirectSound();
    FreeAcmEntries();
    DeleteCriticalSection(&gSound.lock);
    // Cleared so the next InitSound creates the critical section again.
    gSound.lockReady = 0;
    LogWrite("DirectSound の終了処理は正常に終了しました\n");
    return 0;
}

int StopBackgroundMusic() {
    // Kind 1 is a sound handle; any other kind with a nonzero handle is treated as MIDI. The
    // record is cleared in every case.
    if (gSound.backgroundHandle != 0 && gSound.backgroundKind == 1) {
        StopSoundHandle(gSound.backgroundHandle);
        DeleteSoundHandle(gSound.backgroundHandle, 0);
    } else if (gSound.backgroundHandle != 0) {
        StopMidiHandle(gSound.backgroundHandle);
        DeleteMidiHandle(gSound.backgroundHandle);
    }
    gSound.backgroundHandle = 0;
    return 0;
}

int SetBackgroundSoundHandle(int handle, int kind) {
    // Stored as given, without checking the handle.
    gSound.backgroundHandle = handle;
    gSound.backgroundKind = kind;
    return 0;
}

int RefillAllStreamSounds() {
    if (!gSound.directSound) return -1;
    // Takes no lock itself, so the caller decides about locking.
    RefillStartedStreams();
    return 0;
}
