/*
 * Keeps a table of up to kMovieSlots movie records and hands out handles that pack a kind tag, a
 * check id and the slot, so a stale handle to a reused slot fails LookupMovieRecord. OpenMovie
 * tries the engine's Theora decoder first and falls back to a DirectShow graph. When the graph
 * cannot render the path itself, it retries through a scratch copy of the file. UpdateMovieFrame
 * is the per-update step: for Theora it moves the decoder to the frame the clock calls for, for
 * DirectShow it takes the frame the renderer raised and handles the stop position, and then it
 * calls the record's frame callback. Pause and resume keep clockStart in step with the current
 * frame, so the engine clock continues where the movie stopped.
 */
#include "engine/movies/movie.h"

#include <cmath>
#include <cstring>

#include "engine/core/clocks.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/system_state.h"
#include "engine/files/data_file.h"
#include "engine/files/os_file.h"
#include "engine/fonts/double_byte.h"
#include "engine/movies/frame_renderer.h"
#include "engine/movies/theora_decoder.h"
#include "engine/sound/sound.h"
#include "platform/dshow/dshow.h"
#include "platform/win32/files.h"
#include "platform/win32/module.h"
#include "platform/win32/text.h"

namespace {

// Handle layout: this tag reads back as 3 from bits 27-30 in LookupMovieRecord, the check id takes
// bits 16-26 and the slot bits 0-15; e.g. slot 5 with check id 7 gives 0x18070005.
constexpr int kMovieKind = 0x18000000;
// Check ids run from 0 to 2047, which exactly fills the 11 bits that the 0x07FF0000 mask in
// LookupMovieRecord compares.
constexpr int kCheckIds = 2048;
// Slots in each Theora decoder's stock of decoded-ahead frames.
constexpr int kFrameStock = 10;
// Bytes per read and per write when making a scratch copy.
constexpr int kScratchChunk = 1048576;
constexpr DWORD kInProcHandler = 0x2;
constexpr int kLoopBit = 2;
// Only the Ogg Vorbis reader (every decoder-mask bit but bit 2).
constexpr int kVorbisOnlyMask = -5;
constexpr int kStreamFromFile = 3;

// The movie table: kept apart from every other state block, as movies outlive none of them.
struct MovieTable {
    MovieHandleRecord* slots[kMovieSlots];
    int nextCheckId;
    int openCount;
};
MovieTable gMovies = {};

int HandleFor(int slot, int checkId) {
    return kMovieKind | checkId << 16 | slot;
}

bool Loops(const MovieHandleRecord* r) {
    return (r->playType & kLoopBit) != 0;
}

using CoCreateInstanceEntry = HRESULT (*)(REFCLSID, IUnknown*, DWORD, REFIID, void**);

template <class Interface>
void ReleaseInterface(Interface*& object) {
    if (object) object->Release();
    // Nulled after the release so that a second call, or a later ReleaseGraphParts, does nothing.
    object = nullptr;
}

// The Vorbis track of a Theora file as a stream sound decoded from the open file; -1 when the
// file has none (or sound is off).
int LoadMovieSound(const char* path) {
    // The engine-wide sound settings are saved, switched for this one load so that the track
    // streams from the file through the Vorbis reader alone, and then restored in reverse order.
    const int createType = GetSoundCreateType();
    const int mask = GetSoundDecoderMask();
    SetMovieVorbisFlag(1);
    SetSoundCreateType(kStreamFromFile);
    SetSoundDecoderMask(kVorbisOnlyMask);
    const int sound = LoadSoundFile(path, 1, -1);
    SetSoundDecoderMask(mask);
    SetMovieVorbisFlag(0);
    SetSoundCreateType(createType);
    return sound;
}

// Each part is closed only when present, and each field is reset to its empty value (file 0, sound
// -1), so a record that was only partly opened can pass through here.
void CloseTheoraParts(MovieHandleRecord* r) {
    CloseTheoraDecoder(r->decoder);
    if (r->file != 0) CloseDataFile(r->file);
    if (r->soundHandle != -1) DeleteSoundHandle(r->soundHandle);
    r->decoder = nullptr;
    r->file = 0;
    r->soundHandle = -1;
    r->theora = 0;
}

// The renderer is only cleared and gets no Release of its own.
void ReleaseGraphParts(MovieHandleRecord* r) {
    ReleaseInterface(r->basicAudio);
    ReleaseInterface(r->seeking);
    ReleaseInterface(r->control);
    ReleaseInterface(r->graph);
    r->renderer = nullptr;
}

// The record came from MemAllocZero in OpenMovie; once freed, the slot is found free by the next
// OpenMovie scan.
void FreeSlot(int slot) {
    MemFree(gMovies.slots[slot]);
    gMovies.slots[slot] = nullptr;
}

// Whether the movie's sound track is playing, so that its play time is the movie's clock. A
// track that has ended stands at its start again and would send the movie back to frame 0.
bool SoundTrackPlays(const MovieHandleRecord* r) {
    return r->soundHandle != -1 && IsSoundPlaying(r->soundHandle) == 1;
}

// The frame the clock calls for, and the wrap-aware step of the decoder to it. The clock is
// the sound track while it plays, otherwise the engine's clock that the last resume set in
// step with the current frame; on that clock the movie stops on its last frame.
void AdvanceTheoraMovie(MovieHandleRecord* r, const TheoraStreamInfo& info) {
    const int n = info.frameCount;
    const bool soundClock = SoundTrackPlays(r);
    std::int64_t f;
    if (soundClock) {
        const double t = GetSoundPlayTime(r->soundHandle);
        // The product t × 1000 × fps / 1000000 reduces to t × fps / 1000; on this clock a frame
        // past the end is held at the last one, looping or not.
        f = static_cast<std::int64_t>(t * 1000.0 * info.framesPerSecond / 1000000.0);
        if (f >= n) f = n - 1;
    } else {
        // Microseconds since clockStart, which ResumeAllMovies set as the time of frame 0; e.g.
        // 2,500,000 µs at 24 fps gives frame 60.
        const double elapsed = static_cast<double>(GetMicroCount(0) - r->clockStart);
        f = static_cast<std::int64_t>(elapsed * info.framesPerSecond / 1000000.0);
        // A looping movie wraps the count, so frame 130 of 100 becomes 30; otherwise the movie
        // holds frame n − 1.
        if (f >= n) f = Loops(r) ? f % n : n - 1;
    }
    if (f < 0) f = 0;
    const int c = GetTheoraCurrentFrame(r->decoder);
    // Going back means stepping forward round the end: with n = 100, current 98 and target 3 the
    // decoder advances 5 frames, and (98 + 5) % 100 = 3.
    if (f > c)
        AdvanceTheoraFrame(r->decoder, static_cast<int>(f - c));
    else if (f < c)
        AdvanceTheoraFrame(r->decoder, static_cast<int>(n - c + f));
    else if (f == n - 1 && !Loops(r) && !soundClock) {
        // Reached only once the decoder already stands on the last frame, so that frame is shown
        // before the movie pauses itself.
        r->playing = 0;
        r->paused = 1;
    }
}

void UpdateDirectShowMovie(MovieHandleRecord* r) {
    MovieFrameRenderer* renderer = r->renderer;
    // The new-frame flag is taken before the callback is checked, so a frame that arrives while no
    // callback is installed is dropped, not kept for later.
    if (renderer && renderer->TakeNewFrame() && r->callback) {
        // The lock keeps the renderer from copying the next sample into the buffer while the
        // callback reads it; frameImage only points at that buffer.
        std::lock_guard hold(renderer->FrameLock());
        BaseImage& image = r->frameImage;
        SetRgb8PixelFormat(&image.format);
        image.width = renderer->Width();
        image.height = renderer->Height();
        image.pitch = renderer->Pitch();
        image.pixels = renderer->Buffer();
        r->currentFrame = &image;
        r->callback(r, r->callbackUserWord);
    }
    if (!r->control || !r->seeking) return;
    LONGLONG position = 0;
    // Both positions are in 100-ns units; nothing happens until playback reaches the stop position
    // read at open, and a failed position query counts as not there yet.
    if (FAILED(r->seeking->GetCurrentPosition(&position)) || position < r->stopPosition) return;
    if (Loops(r)) {
        LONGLONG start = 0;
        // A looping movie seeks back to the start and runs the graph again; a non-looping one is
        // marked paused and not playing, and the graph is left where it ended.
        r->seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr,
                                 AM_SEEKING_NoPositioning);
        r->control->Run();
    } else {
        r->playing = 0;
        r->paused = 1;
    }
}

// Copies the file through the engine's file layer (which reaches archive members) into a
// scratch file and points the wide path at it. False when no copy could be made.
bool MakeScratchCopy(MovieHandleRecord* r, const char* path) {
    const DataFileHandle file = OpenDataFileEx(path, 0, 1, 0);
    if (file == 0) return false;
    // The size is read by seeking to the end, then the read position goes back to the start.
    SeekDataFile(file, 0, 2);
    const int size = TellDataFile(file);
    SeekDataFile(file, 0, 0);
    auto* buffer = static_cast<std::uint8_t*>(MemAlloc(kScratchChunk, "", 0));
    if (!buffer) {
        CloseDataFile(file);
        return false;
    }
    // CreateScratchFile fills scratchName, which DeleteScratchCopy later deletes; a null handle
    // and INVALID_HANDLE_VALUE both count as failure.
    const HANDLE scratch = CreateScratchFile(r->scratchName);
    if (!scratch || scratch == INVALID_HANDLE_VALUE) {
        CloseDataFile(file);
        MemFree(buffer);
        return false;
    }
    // The graph's path is replaced by the scratch name, converted with code page 932. The scratch
    // flag is set before the copy, so the file is deleted later whatever the copy does.
    MultiByteToWideChar(932, 0, r->scratchName, -1, r->widePath, kMoviePathUnits);
    r->scratch = 1;
    // Copied in chunks of at most kScratchChunk bytes; e.g. a 2,500,000-byte file goes as
    // 1,048,576 + 1,048,576 + 402,848.
    for (int done = 0; done < size;) {
        const int chunk = size - done < kScratchChunk ? size - done : kScratchChunk;
        ReadDataFile(buffer, chunk, 1, file);
        DWORD written = 0;
        WriteFile(scratch, buffer, chunk, &written, nullptr);
        if (static_cast<int>(written) != chunk) break;
        done += chunk;
    }
    CloseDataFile(file);
    CloseHandle(scratch);
    MemFree(buffer);
    return true;
}

void DeleteScratchCopy(MovieHandleRecord* r) {
    if (!r->scratch) return;
    DeleteFileA(r->scratchName);
    r->scratch = 0;
}

// One failure of the DirectShow open: log the reason, release what was obtained.
int FailDirectShow(MovieHandleRecord* r, const char* message) {
    // Returns -1 so that each failing step of OpenDirectShowMovie can return this result directly;
    // every interface obtained so far is released and nulled.
    LogWrite(message);
    ReleaseGraphParts(r);
    return -1;
}

}  // namespace

int OpenDirectShowMovie(void*, MovieHandleRecord* r, const char* path, int* width, int* height,
                        int) {
    // Overlay and frame state start empty; the directDraw and mode arguments are not used.
    r->frameImage.pixels = nullptr;
    r->overlayX = r->overlayY = r->overlayScale = r->overlayShow = 0;
    r->overlayDestination = RECT{};
    r->overlaySource = RECT{};
    r->frameUpdated = 0;
    // CoCreateInstance is reached through the ole32 entry held in the system state; a missing
    // entry fails the open the same way a failed creation does.
    auto create = ProcCast<CoCreateInstanceEntry>(gSystemState.libraries.ole32.CoCreateInstance);
    void* object = nullptr;
    if (!create ||
        FAILED(create(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER | kInProcHandler,
                      IID_IGraphBuilder, &object)) ||
        !object)
        return FailDirectShow(r, "CLSID_FilterGraph の作成に失敗しました");
    r->graph = static_cast<IGraphBuilder*>(object);
    HRESULT made = S_OK;
    MovieFrameRenderer* renderer = CreateMovieFrameRenderer(nullptr, &made);
    static const WCHAR kRendererName[] = {'M', 'o', 'v', 'i', 'e', 'R', 'e',
                                          'n', 'd', 'e', 'r', 'e', 'r', 0};
    if (!renderer || FAILED(made) || FAILED(r->graph->AddFilter(renderer, kRendererName))) {
        if (renderer) {
            renderer->AddRef();
            renderer->Release();  // not in the graph: it goes now
        }
        return FailDirectShow(r, "Could not add renderer filter to graph!");
    }
    // Stored only after AddFilter succeeded, so from here on the graph holds the renderer.
    r->renderer = renderer;
    if (FAILED(r->graph->QueryInterface(IID_IBasicAudio, &object)))
        return FailDirectShow(r, "BasicAudio インターフェースの取得に失敗しました");
    r->basicAudio = static_cast<IBasicAudio*>(object);
    if (FAILED(r->graph->QueryInterface(IID_IMediaControl, &object)))
        return FailDirectShow(r, "IID_IMediaControlインターフェイスの取得に失敗しました");
    r->control = static_cast<IMediaControl*>(object);
    if (FAILED(r->graph->QueryInterface(IID_IMediaSeeking, &object)))
        return FailDirectShow(r, "IID_IMediaSeekingインターフェイスの取得に失敗しました");
    r->seeking = static_cast<IMediaSeeking*>(object);
    // The path is converted with the engine's code page, or with 932 when none is set. A failed
    // conversion leaves an empty path, which makes RenderFile fail and leads to the scratch copy.
    const int codePage = EngineCodePage() != 0 ? EngineCodePage() : 932;
    if (MultiByteToWideChar(codePage, 0, path, -1, r->widePath, kMoviePathUnits) == 0)
        r->widePath[0] = 0;
    // A path the graph cannot render, such as an archive member, is copied through the engine's
    // file layer and tried once more; the message is built first, so both failures log the same
    // text.
    if (FAILED(r->graph->RenderFile(r->widePath, nullptr))) {
        char message[600];
        std::snprintf(message, sizeof message, "ファイル:%s が開けませんでした", path);
        if (!MakeScratchCopy(r, path)) return FailDirectShow(r, message);
        if (FAILED(r->graph->RenderFile(r->widePath, nullptr))) {
            DeleteScratchCopy(r);
            return FailDirectShow(r, message);
        }
    }
    LONGLONG stop = 0;
    r->seeking->GetStopPosition(&stop);
    r->stopPosition = stop;
    // RenderFile has connected the renderer by now, so its width and height are read from it.
    r->width = r->renderer->Width();
    r->height = r->renderer->Height();
    if (width) *width = r->width;
    if (height) *height = r->height;
    return 0;
}

MovieHandleRecord* LookupMovieRecord(int handle) {
    // -1 and every other negative value fail at once; the kind bits must read 3, which is what
    // kMovieKind puts there.
    if (handle < 0 || ((handle >> 27) & 0xF) != 3) return nullptr;
    const int slot = handle & 0xFFFF;
    if (slot >= kMovieSlots) return nullptr;
    MovieHandleRecord* r = gMovies.slots[slot];
    // The check id rejects a handle whose slot has since been closed and taken by another open.
    if (!r || (r->checkId << 16) != (handle & 0x07FF0000)) return nullptr;
    return r;
}

int OpenMovie(const char* path, int* width, int* height, int mode) {
    if (!path) return -1;
    int slot = 0;
    // The lowest free slot is taken first; when all kMovieSlots slots are taken, the open fails
    // with -1 before anything is allocated.
    while (slot < kMovieSlots && gMovies.slots[slot])
        ++slot;
    if (slot == kMovieSlots) return -1;
    auto* r = static_cast<MovieHandleRecord*>(MemAllocZero(sizeof(MovieHandleRecord), "", 0));
    if (!r) {
        LogWrite("メモリの確保に失敗しました in OpenMovie");
        return -1;
    }
    gMovies.slots[slot] = r;
    r->alphaSetting = 0;  // no setter exists for the engine-wide setting
    r->soundHandle = -1;
    r->file = OpenDataFileEx(path, 0, 1, 0);
    // A non-null decoder owns a running decode thread. On failure OpenTheoraDecoder has freed its
    // own state but not the file, which is closed just below.
    if (r->file != 0) r->decoder = OpenTheoraDecoder(&gFileAccessFunctions, r->file, kFrameStock);
    if (!r->decoder && r->file != 0) {
        CloseDataFile(r->file);
        r->file = 0;
    }
    if (r->decoder) {
        r->soundHandle = LoadMovieSound(path);
        TheoraStreamInfo info{};
        QueryTheoraStreamInfo(r->decoder, &info);
        r->width = info.codedWidth;
        r->height = info.codedHeight;
        if (width) *width = r->width;
        if (height) *height = r->height;
        r->theora = 1;
        // For Theora the current frame is the decoder's own XRGB image, which FetchTheoraFrame
        // fills; for DirectShow it is frameImage, which describes the renderer's buffer.
        r->currentFrame = GetTheoraFrameImage(r->decoder);
        r->overlayState = 0;
    } else {
        r->scratch = 0;
        // A failure here has already released the graph parts and any scratch copy, so only the
        // record is left to free.
        if (OpenDirectShowMovie(nullptr, r, path, width, height, mode) != 0) {
            FreeSlot(slot);
            LogWrite("ムービーファイルオープン処理時にエラーが発生しました");
            return -1;
        }
        r->currentFrame = &r->frameImage;
    }
    // Every movie starts paused and not playing, with play type 1 (no loop bit).
    r->paused = 1;
    r->playing = 0;
    r->playType = 1;
    r->checkId = gMovies.nextCheckId;
    // Check ids are handed out only after a successful open and wrap at kCheckIds, so two handles
    // to one slot can only match after 2048 opens in between.
    gMovies.nextCheckId = (gMovies.nextCheckId + 1) % kCheckIds;
    ++gMovies.openCount;
    return HandleFor(slot, r->checkId);
}

int UpdateMovieFrame(int handle, int) {
    MovieHandleRecord* r = LookupMovieRecord(handle);
    if (!r) return -1;
    if (!r->theora) {
        UpdateDirectShowMovie(r);
        return 0;
    }
    TheoraStreamInfo info{};
    QueryTheoraStreamInfo(r->decoder, &info);
    // A paused Theora movie keeps its frame, and a movie with no frames is never advanced.
    if (!r->paused && info.frameCount > 0) AdvanceTheoraMovie(r, info);
    // The callback runs on every update of a Theora movie, paused or not, and raises frameUpdated
    // each time; the DirectShow path calls it only when the renderer delivered a new frame.
    if (r->callback) {
        r->callback(r, r->callbackUserWord);
        r->frameUpdated = 1;
    }
    return 0;
}

int SetMovieFrameCallback(int handle, MovieFrameCallback callback, int userWord) {
    MovieHandleRecord* r = LookupMovieRecord(handle);
    if (!r) return -1;
    r->callback = callback;
    r->callbackUserWord = userWord;
    return 0;
}

int PauseMovieHandle(int handle, int keepPlaying) {
    MovieHandleRecord* r = LookupMovieRecord(handle);
    if (!r) return -1;
    // Pausing a movie that is already paused changes nothing, so playing is not cleared either.
    if (r->paused) return 0;
    if (r->theora) {
        // The frame where the sound stops: a stopped track no longer tells the time.
        UpdateMovieFrame(handle);
        if (r->soundHandle != -1) StopSoundHandle(r->soundHandle);
    } else {
        // A graph without its control interface cannot be paused and stays unpaused.
        if (!r->control) return 0;
        r->control->Pause();
    }
    r->paused = 1;
    // With keepPlaying the movie stays marked playing, so ResumeAllMovies starts it again; with 0
    // the pause sticks.
    if (!keepPlaying) r->playing = 0;
    return 0;
}

int PauseAllMovies() {
    // Every open movie is paused with keepPlaying 1, so a later ResumeAllMovies restarts exactly
    // those that were running.
    for (int slot = 0; slot < kMovieSlots; ++slot)
        if (MovieHandleRecord* r = gMovies.slots[slot])
            PauseMovieHandle(HandleFor(slot, r->checkId), 1);
    return 0;
}

int ResumeAllMovies() {
    for (MovieHandleRecord* r : gMovies.slots) {
        if (!r) continue;
        // A play type of 0 is treated as 1 and written back below.
        const int playType = r->playType == 0 ? 1 : r->playType;
        if (r->paused && r->playing) {
            if (r->theora) {
                TheoraStreamInfo info{};
                QueryTheoraStreamInfo(r->decoder, &info);
                // clockStart is set so that the engine clock calls for the current frame now; e.g.
                // frame 48 at 24 fps puts it 2,000,000 µs in the past, and AdvanceTheoraMovie
                // continues from 48.
                r->clockStart =
                    GetMicroCount(0) - static_cast<std::int64_t>(1000000.0 / info.framesPerSecond *
                                                                 GetTheoraCurrentFrame(r->decoder));
                // While the restarted track plays, its play time becomes the movie's clock again.
                if (r->soundHandle != -1) PlaySoundHandle(r->soundHandle, playType, 0);
            } else if (r->control) {
                r->control->Run();
            }
            r->paused = 0;
            r->playType = playType;
            r->playing = 1;
        }
    }
    return 0;
}

int CloseMovieHandle(int handle) {
    MovieHandleRecord* r = LookupMovieRecord(handle);
    if (!r) return -1;
    // ReleaseGraphParts also runs for Theora movies; their graph fields are null from the zeroed
    // allocation, so it only nulls them again.
    if (r->theora) CloseTheoraParts(r);
    ReleaseGraphParts(r);
    DeleteScratchCopy(r);
    // The slot is the low 16 bits of the handle that LookupMovieRecord has already checked.
    FreeSlot(handle & 0xFFFF);
    --gMovies.openCount;
    return 0;
}

int ReleaseMovieDeviceObjects() {
    for (MovieHandleRecord* r : gMovies.slots)
        if (r && r->theora) ReleaseTheoraYuvSurface(r->decoder);
    return 0;
}

int RecreateMovieDeviceObjects() {
    for (MovieHandleRecord* r : gMovies.slots)
        if (r && r->theora) RecreateTheoraYuvSurface(r->decoder);
    return 0;
}

int PlaceMovieOverlay(int, int, int, int handle, int) {
    return LookupMovieRecord(handle) ? 0 : -1;
}

int RedrawMovieOverlays() {
    return 0;
}

int MovieCount() {
    return gMovies.openCount;
}
