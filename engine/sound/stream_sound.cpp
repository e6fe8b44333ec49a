// Stream sounds: one looping buffer of one second, kept 3/4 s ahead of the play cursor by
// the refill from up to three sources, with repeats, endless loops from a loop start and
// silence after the last source until the cursor has passed the end.
#include <algorithm>
#include <cstring>

#include "engine/core/handle_list.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/files/data_file.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_state.h"

namespace {

// One locked write window: writers fill region 1, then region 2 (which starts at offset 0).
struct PcmRegionLock {
    int start;
    std::uint8_t* region1;
    std::uint8_t* region2;
    int length1;
    int length2;
    int done1;
    int done2;
    int left1;
    int left2;
};

// The sizes of a stream of the handle's format, from its bytes per second R and block
// align A, in 64 bits.
struct StreamSizes {
    int step;          // 1/8 s, whole blocks rounded down
    int prime;         // 3/4 s, whole blocks rounded down
    int refillOffset;  // 3/4 s, whole blocks rounded up
    int buffer;        // 1 s, whole blocks rounded up
};

StreamSizes SizesOf(const WAVEFORMATEX& f) {
    const std::int64_t r = f.nAvgBytesPerSec;
    const std::int64_t a = f.nBlockAlign;
    StreamSizes s;
    s.step = static_cast<int>(r / 8 / a * a);
    s.prime = static_cast<int>(r * 3 / 4 / a * a);
    s.refillOffset = static_cast<int>((r * 3 / 4 + a - 1) / a * a);
    s.buffer = static_cast<int>((r + a - 1) / a * a);
    return s;
}

// A format a stream can play: usable, and one step at least one block long.
bool IsStreamableFormat(const WAVEFORMATEX& f) {
    return IsUsablePcmFormat(f) && SizesOf(f).step > 0;
}

SoundHandleRecord* Accepted(int handle) {
    return gSound.directSound ? AcceptSoundHandle(handle) : nullptr;
}

int WritePosition(const PcmRegionLock& lock) {
    if (lock.left1 > 0) return lock.start + lock.length1 - lock.left1;
    return lock.length2 - lock.left2;
}

int WriteConvertedToRegions(PcmRegionLock* lock, SoundConversion* conversion, int bytes) {
    int total = 0;
    while (bytes > 0) {
        int got;
        if (lock->left1 > 0) {
            got = ReadConvertedPcm(conversion, lock->region1 + lock->done1,
                                   std::min(bytes, lock->left1));
            if (got <= 0) break;
            lock->done1 += got;
            lock->left1 -= got;
        } else if (lock->left2 > 0) {
            got = ReadConvertedPcm(conversion, lock->region2 + lock->done2,
                                   std::min(bytes, lock->left2));
            if (got <= 0) break;
            lock->done2 += got;
            lock->left2 -= got;
        } else {
            break;
        }
        bytes -= got;
        total += got;
    }
    return total;
}

void FillStreamSilence(SoundHandleRecord* record, PcmRegionLock* lock, int bytes) {
    const int value = record->format.wBitsPerSample == 8 ? 127 : 0;
    while (bytes > 0) {
        int n;
        if (lock->left1 > 0) {
            n = std::min(bytes, lock->left1);
            std::memset(lock->region1 + lock->done1, value, static_cast<std::size_t>(n));
            lock->done1 += n;
            lock->left1 -= n;
        } else if (lock->left2 > 0) {
            n = std::min(bytes, lock->left2);
            std::memset(lock->region2 + lock->done2, value, static_cast<std::size_t>(n));
            lock->done2 += n;
            lock->left2 -= n;
        } else {
            return;
        }
        bytes -= n;
    }
}

// Every seek of a stream decodes again from the source position, however near the
// conversion stands: a conversion at its end stays there after a seek of a few bytes.
void SeekCurrentSource(SoundHandleRecord* record) {
    StreamSource& source = record->sources[record->currentSource];
    RestartConversionAt(&source.conversion, record->sourcePosition / record->format.nBlockAlign);
}

// Loop counts 128..254 act as 0; -1 (255) is endless.
int RepeatsOf(const StreamSource& source) {
    return source.loopCount < 0 ? 0 : source.loopCount;
}

// The data has ended here: silence follows, and the refill stops the buffer once the play
// cursor has passed this point.
void EndStreamData(SoundHandleRecord* record, PcmRegionLock* lock, int playCursor) {
    record->endReached = 1;
    record->endPosition = WritePosition(*lock);
    record->endPlayCursor = playCursor;
    FillStreamSilence(record, lock, SizesOf(record->format).step);
}

// What NextStreamSource did.
enum class SourceStep {
    kRestarted,  // the source starts again, or the next one starts
    kWaiting,    // a jump back to the first source waits until the last one is heard
    kEnded,      // the data has ended
};

// The current source delivered nothing: repeat it, jump to its loop start, go on with the
// next source, or end the data. A source whose decoder failed ends the data.
SourceStep NextStreamSource(SoundHandleRecord* record, PcmRegionLock* lock, int playCursor) {
    StreamSource& source = record->sources[record->currentSource];
    if (source.conversion.failed) {
        EndStreamData(record, lock, playCursor);
        return SourceStep::kEnded;
    }
    ++record->loopCounter;
    const int align = record->format.nBlockAlign;
    if (source.loopCount == -1) {
        record->sourcePosition = source.loopStart * align;
        // Of jumps written before the first is heard, that first one is recorded; the
        // position folds the later ones into the loop (UpdateStreamPlayPosition).
        if (!record->loopJumpPending) {
            record->loopStartBytes = record->sourcePosition;
            record->jumpPosition = WritePosition(*lock);
            record->loopJumpPending = 1;
        }
    } else if (record->loopCounter <= RepeatsOf(source)) {
        record->sourcePosition = 0;
    } else {
        const bool last = record->currentSource == record->sourceCount - 1;
        if (last && record->playType == 3 && record->loopJumpPending) return SourceStep::kWaiting;
        record->loopCounter = 0;
        ++record->currentSource;
        if (record->currentSource >= record->sourceCount) {
            record->pastLastSource = 1;
            if (record->playType != 3) {
                record->currentSource = record->sourceCount - 1;
                EndStreamData(record, lock, playCursor);
                return SourceStep::kEnded;
            }
            record->currentSource = 0;
            record->loopStartBytes = 0;
            record->jumpPosition = WritePosition(*lock);
            record->loopJumpPending = 1;
        }
        record->sourcePosition = 0;
    }
    SeekCurrentSource(record);
    return SourceStep::kRestarted;
}

void ResetStreamPosition(SoundHandleRecord* record) {
    record->sourcePosition = 0;
    record->playedBytes = 0;
    record->loopJumpPending = 0;
    record->loopCounter = 0;
    record->currentSource = 0;
    record->started = 0;
}

// The data has ended: has the cursor passed the end since then? A cursor that stood at the
// end when the data ended (a source that gave nothing from the start) passes it as it moves.
bool PassedEnd(const SoundHandleRecord* r, int p) {
    if (!(r->endPosition < p)) return false;
    return r->endPlayCursor <= r->endPosition ||
           (r->endPlayCursor > p && r->endPlayCursor > r->endPosition);
}

// Writes the sources' PCM into the lock until it is full, the data ends, a jump has to wait,
// or a source reaches a loop end of its own (the next refill carries on from there). Repeats
// and loop jumps go on in the same lock, so that a loop of a few frames keeps the buffer
// filled. Returns the bytes not written.
int WriteSources(SoundHandleRecord* record, PcmRegionLock* lock, int bytes, int playCursor) {
    int r = bytes;
    int restarted = -1;  // the source just started again, with nothing written since
    while (r > 0 && !record->endReached) {
        const int current = record->currentSource;
        StreamSource& source = record->sources[current];
        const int align = record->format.nBlockAlign;
        int m = r;
        if (source.loopEnd != -1) {
            m = std::clamp(source.loopEnd * align - record->sourcePosition, 0, r);
        }
        const int written = WriteConvertedToRegions(lock, &source.conversion, m);
        if (written > 0) {
            r -= written;
            record->sourcePosition += written;
            restarted = -1;
            if (source.loopEnd != -1 && record->sourcePosition >= source.loopEnd * align) break;
            continue;
        }
        // Nothing where the source has just started again: it has nothing more to give (its
        // length was more than its decoder delivers), and the buffer must not loop stale data.
        if (restarted == current) {
            EndStreamData(record, lock, playCursor);
            break;
        }
        if (NextStreamSource(record, lock, playCursor) != SourceStep::kRestarted) break;
        restarted = record->currentSource == current ? current : -1;
    }
    return r;
}

void AdvanceWriteCursor(SoundHandleRecord* record, int written) {
    const StreamSizes sizes = SizesOf(record->format);
    const int s = record->streamBufferBytes;
    if (record->writeCursor == kStreamNotPrimed) {
        record->writeCursor = written;
        record->refillLimit = 0;
        return;
    }
    int w = record->writeCursor + written;
    if (w >= s) w -= s;
    record->writeCursor = w;
    int l = w - sizes.refillOffset;
    if (l < 0) l += s;
    record->refillLimit = l;
}

// The refill under the sound lock, the handle known to be a started stream on `buffer`.
int RefillLocked(SoundHandleRecord* record, PcmBuffer* buffer) {
    const StreamSizes sizes = SizesOf(record->format);
    const int s = record->streamBufferBytes;
    int p = PcmBufferPlayCursor(buffer);
    if (p < 0) return -1;
    DWORD status = 0;
    if (PcmBufferStatus(buffer, &status) != 0) return -1;
    const bool playing = (status & DSBSTATUS_PLAYING) != 0;
    int n = sizes.step;
    int start = record->writeCursor;
    if (record->endReached) {
        if (PassedEnd(record, p)) {
            PcmBufferHalt(buffer);
            record->endReached = 0;
            ResetStreamPosition(record);
            return 0;
        }
        if (!InRefillWindow(record->writeCursor, record->refillLimit, p)) return -1;
    } else if (!playing) {
        if (record->writeCursor != kStreamNotPrimed) return 0;
        n = sizes.prime;
        start = 0;
        p = 0;
    } else {
        const int w = record->writeCursor;
        const int l = record->refillLimit;
        if (!InRefillWindow(w, l, p)) return -1;
        std::int64_t wl = w;
        std::int64_t pl = p;
        if (w < l) {
            if (p < w) pl += s;
            wl += s;
        }
        const std::int64_t r = record->format.nAvgBytesPerSec;
        const std::int64_t ratio = (wl - pl) * 512 / r;
        if (ratio < 192) {
            const std::int64_t a = record->format.nBlockAlign;
            n = static_cast<int>((192 - ratio) * r / 512 / a * a);
            if (n == 0) return 0;
        }
    }
    PcmRegionLock lock{};
    void* region1 = nullptr;
    void* region2 = nullptr;
    DWORD length1 = 0;
    DWORD length2 = 0;
    if (PcmBufferLock(buffer, start, n, &region1, &length1, &region2, &length2) != 0) return -1;
    lock.start = start;
    lock.region1 = static_cast<std::uint8_t*>(region1);
    lock.region2 = static_cast<std::uint8_t*>(region2);
    lock.length1 = lock.left1 = static_cast<int>(length1);
    lock.length2 = lock.left2 = static_cast<int>(length2);
    int written;
    if (record->endReached) {
        FillStreamSilence(record, &lock, n);
        written = n;
    } else {
        written = n - WriteSources(record, &lock, n, p);
    }
    PcmBufferUnlock(buffer, region1, length1, region2, length2);
    AdvanceWriteCursor(record, written);
    return 0;
}

// Releases what a source holds; the caller's stream is closed only when asked.
void ReleaseSource(StreamSource* source, bool closeCallerStream) {
    CloseSoundConversion(&source->conversion);
    // Data shared with a duplicate's source goes with the last source that reads it.
    if (!source->dataReferences || --*source->dataReferences == 0) {
        MemFree(source->data);
        MemFree(source->dataReferences);
    }
    source->data = nullptr;
    source->dataReferences = nullptr;
    if (closeCallerStream && source->kind == 3 && source->conversion.stream.functions.Close) {
        source->conversion.stream.functions.Close(source->conversion.stream.handle);
    }
    if (source->stream.handle && source->stream.functions.Close) {
        source->stream.functions.Close(source->stream.handle);
    }
    source->stream = StreamDescription{};
}

// Opens the source's own reader over its data and its conversion over that.
bool OpenOwnData(StreamSource* source) {
    MemoryReader* reader = OpenMemoryReader(source->data, source->dataBytes);
    if (!reader) return false;
    source->stream = {*GetMemoryReaderStreamFunctions(), ToStreamHandle(reader)};
    return OpenSoundConversion(&source->stream, &source->conversion) == 0;
}

// Kind 0: the whole stream decoded now and kept as a PCM WAVE image.
bool DecodeToImage(StreamDescription* stream, StreamSource* source) {
    void* encoded = nullptr;
    int encodedBytes = 0;
    if (LoadStreamToMemory(stream, &encoded, &encodedBytes) != 0) {
        LogWriteFormat("音声データの読み込みに失敗しました");
        return false;
    }
    MemoryReader* reader = OpenMemoryReader(encoded, encodedBytes);
    SoundConversion temporary{};
    StreamDescription description{*GetMemoryReaderStreamFunctions(), ToStreamHandle(reader)};
    WAVEFORMATEX format{};
    std::uint8_t* pcm = nullptr;
    int pcmBytes = 0;
    bool converted = reader && OpenSoundConversion(&description, &temporary) == 0 &&
                     ConvertWholeToPcm(&temporary, &format, &pcm, &pcmBytes) == 0;
    CloseSoundConversion(&temporary);
    if (reader) CloseMemoryReader(ToStreamHandle(reader));
    MemFree(encoded);
    if (!converted) {
        MemFree(pcm);
        LogWriteFormat("音声データの変換に失敗しました");
        return false;
    }
    void* image = nullptr;
    int imageBytes = 0;
    format.cbSize = 0;
    int built = BuildWavImage(&image, &imageBytes, &format, sizeof format, pcm, pcmBytes);
    MemFree(pcm);
    if (built != 0) return false;
    source->data = static_cast<std::uint8_t*>(image);
    source->dataBytes = imageBytes;
    return OpenOwnData(source);
}

// The first source fixes the format and the buffer: its own, or a lender's of the same format.
int SetUpStreamBuffer(int handle, SoundHandleRecord* record, int shareWith) {
    const StreamSizes sizes = SizesOf(record->format);
    SoundHandleRecord* lender = shareWith != -1 ? AcceptSoundHandle(shareWith) : nullptr;
    if (lender && lender->streamFlag && lender->lender == -1 &&
        std::memcmp(&lender->format, &record->format, sizeof(WAVEFORMATEX)) == 0) {
        record->streamFlag = 1;
        record->bufferCount = 1;
        HandleListAdd(&gSound.streamHead, &record->listNode, handle, record);
        record->lender = shareWith;
        ++lender->borrowerCount;
    } else {
        if (CreateSoundBuffers(-1, &record->format, 0, 1, 1, handle) != 0) return -1;
        record->lender = -1;
        record->frequency = static_cast<int>(record->format.nSamplesPerSec);
    }
    record->streamBufferBytes = sizes.buffer;
    record->borrowerCount = 0;
    record->currentUser = -1;
    record->deletePending = 0;
    return 0;
}

// An endless loop of a single source repeats its loop whole, so a position past the end
// (jumps heard after the recorded one) lies that many loops back.
void FoldIntoLoop(SoundHandleRecord* record) {
    const StreamSource& source = record->sources[0];
    if (record->sourceCount != 1 || source.loopCount != -1) return;
    const std::int64_t align = record->format.nBlockAlign;
    const std::int64_t end = record->totalSamples * align;
    const std::int64_t start = source.loopStart * align;
    if (record->playedBytes < end || start >= end) return;
    record->playedBytes = static_cast<int>(start + (record->playedBytes - start) % (end - start));
}

void RecountSamples(SoundHandleRecord* record) {
    std::int64_t total = 0;
    for (int i = 0; i < record->sourceCount; ++i) {
        total += GetConvertedSize(&record->sources[i].conversion) / record->format.nBlockAlign;
    }
    record->totalSamples = static_cast<int>(std::min<std::int64_t>(total, 0x7FFFFFFF));
}

// Gives `copy` the data of `original`, counting one more reader of it; false when
// `original` holds no data in memory or the counter cannot be made.
bool ShareSourceData(StreamSource* original, StreamSource* copy) {
    if (!original->data) return false;
    if (!original->dataReferences) {
        original->dataReferences = static_cast<int*>(MemAlloc(sizeof(int), "", 0));
        if (!original->dataReferences) return false;
        *original->dataReferences = 1;
    }
    ++*original->dataReferences;
    copy->data = original->data;
    copy->dataBytes = original->dataBytes;
    copy->dataReferences = original->dataReferences;
    return true;
}

// A source over the data of `original` with a reader and a conversion of its own, and the
// same repeats and loop points.
bool DuplicateSource(StreamSource* original, StreamSource* copy) {
    std::memset(copy, 0, sizeof *copy);
    if (!ShareSourceData(original, copy)) return false;
    copy->kind = original->kind;
    if (!OpenOwnData(copy)) {
        ReleaseSource(copy, false);
        return false;
    }
    copy->loopCount = original->loopCount;
    copy->loopStart = original->loopStart;
    copy->loopEnd = original->loopEnd;
    copy->conversion.loopCacheTarget = original->conversion.loopCacheTarget;
    return true;
}

}  // namespace

int DuplicateStreamSources(int from, int handle) {
    SoundLockGuard guard;
    SoundHandleRecord* original = AcceptSoundHandle(from);
    SoundHandleRecord* record = AcceptSoundHandle(handle);
    if (!original || !record || !original->streamFlag || record->sourceCount != 0) return -1;
    for (int i = 0; i < original->sourceCount; ++i) {
        StreamSource& source = record->sources[i];
        if (!DuplicateSource(&original->sources[i], &source)) return -1;
        if (i == 0) {
            record->format = original->format;
            if (SetUpStreamBuffer(handle, record, -1) != 0) {
                ReleaseSource(&source, false);
                return -1;
            }
        }
        record->closeStreamFlags[i] = original->closeStreamFlags[i];
        ++record->sourceCount;
    }
    RecountSamples(record);
    PrimeStreamSound(handle);
    return 0;
}

void ReleaseStreamSources(SoundHandleRecord* record) {
    for (int i = 0; i < record->sourceCount; ++i) {
        ReleaseSource(&record->sources[i], record->closeStreamFlags[i] != 0);
    }
    record->sourceCount = 0;
}

int AddSreamSound(const StreamDescription* stream, int loopCount, int handle, int kind,
                  int* mayClose, int shareWith) {
    if (!gSound.directSound || !stream) return -1;
    SoundLockGuard guard;
    SoundHandleRecord* record = AcceptSoundHandle(handle);
    if (!record || (kind != 0 && kind != 2 && kind != 3)) return -1;
    if (record->sourceCount > 0) {
        if (!record->streamFlag) {
            LogWrite("ストリーム風サウンドではないサウンドデータが渡されました in AddSreamSound\n");
            return -1;
        }
        PcmBuffer* buffer = nullptr;
        DWORD status = 0;
        if (ResolveSoundBuffer(handle, record, &buffer, 0) == 0 &&
            PcmBufferStatus(buffer, &status) == 0 && (status & DSBSTATUS_PLAYING)) {
            LogWrite("既に再生中のストリームサウンドデータにデータを追加しようとしました\n");
            return -1;
        }
        if (record->sourceCount >= kMaxStreamSources) {
            LogWrite("ストリーム風サウンドの制御データ領域がいっぱいです\n");
            return -1;
        }
    }
    StreamSource& source = record->sources[record->sourceCount];
    std::memset(&source, 0, sizeof source);
    source.kind = kind;
    source.loopEnd = -1;
    StreamDescription given = *stream;
    given.functions.Seek(given.handle, 0, 0);
    bool opened;
    if (kind == 3) {
        opened = OpenSoundConversion(&given, &source.conversion) == 0;
        if (!opened) LogWriteFormat("音声データのオープンに失敗しました");
    } else if (kind == 2) {
        void* data = nullptr;
        if (LoadStreamToMemory(&given, &data, &source.dataBytes) != 0) {
            LogWriteFormat("音声データの読み込みに失敗しました");
            return -1;
        }
        source.data = static_cast<std::uint8_t*>(data);
        opened = OpenOwnData(&source);
        if (!opened) LogWriteFormat("音声データのオープンに失敗しました");
    } else {
        opened = DecodeToImage(&given, &source);
    }
    if (mayClose) *mayClose = kind == 3 ? 0 : 1;
    WAVEFORMATEX format{};
    if (opened) GetConversionFormat(&source.conversion, &format);
    format.cbSize = 0;
    if (!opened || !IsStreamableFormat(format)) {
        ReleaseSource(&source, false);
        return -1;
    }
    if (record->sourceCount == 0) {
        record->format = format;
        if (SetUpStreamBuffer(handle, record, shareWith) != 0) {
            ReleaseSource(&source, false);
            return -1;
        }
    } else if (std::memcmp(&format, &record->format, sizeof format) != 0) {
        ReleaseSource(&source, false);
        LogWriteFormat("フォーマットの違う音声データは同時に使うことは出来ません");
        return -1;
    }
    source.loopCount = static_cast<signed char>(loopCount);
    ++record->sourceCount;
    RecountSamples(record);
    return 0;
}

int AddStreamSourceFile(const char* path, int loopCount, int handle, int kind, int shareWith) {
    if (!gSound.directSound || !path) return -1;
    SoundLockGuard guard;
    DataFileHandle file = OpenDataFileEx(path, 0, 1, 0);
    if (!file) {
        LogWriteFormat("右記のＷＡＶファイルのロードに失敗しました：%s ", path);
        return -1;
    }
    StreamDescription stream{*GetDataFileStreamFunctions(), static_cast<StreamHandle>(file)};
    int mayClose = 0;
    if (AddSreamSound(&stream, loopCount, handle, kind, &mayClose, shareWith) != 0) {
        CloseDataFile(file);
        LogWriteFormat("右記のＷＡＶファイルのセットアップに失敗しました：%s ", path);
        return -1;
    }
    if (mayClose) CloseDataFile(file);
    SoundHandleRecord* record = AcceptSoundHandle(handle);
    record->closeStreamFlags[record->sourceCount - 1] = 1;
    return 0;
}

int AddStreamSourceMemory(const void* data, int bytes, int loopCount, int handle, int kind,
                          int shareWith) {
    if (!gSound.directSound) return -1;
    SoundLockGuard guard;
    if (kind == 3) kind = 2;
    MemoryReader* reader = OpenMemoryReader(data, bytes);
    if (!reader) {
        LogWriteFormat("ＷＡＶファイルのストリームイメージハンドルの作成に失敗しました ");
        return -1;
    }
    StreamDescription stream{*GetMemoryReaderStreamFunctions(), ToStreamHandle(reader)};
    int mayClose = 0;
    int added = AddSreamSound(&stream, loopCount, handle, kind, &mayClose, shareWith);
    CloseMemoryReader(ToStreamHandle(reader));
    if (added != 0) {
        LogWriteFormat("ＷＡＶファイルのストリームイメージのセットアップに失敗しました ");
        return -1;
    }
    SoundHandleRecord* record = AcceptSoundHandle(handle);
    record->closeStreamFlags[record->sourceCount - 1] = 1;
    return 0;
}

int PrimeStreamSound(int handle) {
    if (!gSound.directSound) return -1;
    SoundLockGuard guard;
    SoundHandleRecord* record = AcceptSoundHandle(handle);
    if (!record) return -1;
    PcmBuffer* buffer = nullptr;
    if (!record->streamFlag || record->started || IsStreamPlaying(handle) == 1 ||
        ResolveSoundBuffer(handle, record, &buffer, 0) != 0) {
        return 0;
    }
    PcmBufferSetCursor(buffer, 0);
    record->writeCursor = kStreamNotPrimed;
    record->refillLimit = -1;
    record->lastPlayCursor = 0;
    record->endReached = 0;
    SeekCurrentSource(record);
    record->started = 1;
    RefillStreamSound(handle);
    return 0;
}

int RefillStreamSound(int handle) {
    SoundHandleRecord* record = Accepted(handle);
    if (!record) return -1;
    PcmBuffer* buffer = nullptr;
    if (!record->streamFlag || !record->started ||
        ResolveSoundBuffer(handle, record, &buffer, 0) != 0) {
        return 0;
    }
    SoundLockGuard guard;
    record = AcceptSoundHandle(handle);
    if (!record) return -1;
    UpdateStreamPlayPosition(handle, -1);
    return RefillLocked(record, buffer);
}

int UpdateStreamPlayPosition(int handle, int playCursor) {
    SoundHandleRecord* record = Accepted(handle);
    if (!record) return -1;
    PcmBuffer* buffer = nullptr;
    if (!record->streamFlag || !record->started ||
        ResolveSoundBuffer(handle, record, &buffer, 0) != 0) {
        return 0;
    }
    const int p = playCursor == -1 ? PcmBufferPlayCursor(buffer) : playCursor;
    const int last = record->lastPlayCursor;
    if (p < 0 || p == last) return 0;
    const int s = record->streamBufferBytes;
    const int jump = record->jumpPosition;
    bool jumped = false;
    if (record->loopJumpPending) {
        if (last < p && last < jump && jump <= p) {
            record->playedBytes = p - jump + record->loopStartBytes;
            jumped = true;
        } else if (last >= p && jump > last) {
            record->playedBytes = s - jump + p + record->loopStartBytes;
            jumped = true;
        } else if (last >= p && jump < p) {
            record->playedBytes = p - jump + record->loopStartBytes;
            jumped = true;
        }
    }
    if (jumped) {
        record->loopJumpPending = 0;
    } else {
        record->playedBytes += p > last ? p - last : s - last + p;
    }
    FoldIntoLoop(record);
    record->lastPlayCursor = p;
    return 0;
}

int StartStreamSound(int handle, int playType, int fromStart) {
    if (!gSound.directSound) return -1;
    PcmBuffer* buffer = nullptr;
    {
        SoundLockGuard guard;
        SoundHandleRecord* record = AcceptSoundHandle(handle);
        if (!record || ResolveSoundBuffer(handle, record, &buffer, 1) != 0) return -1;
        if (fromStart == 0 && IsStreamPlaying(handle) == 1) return -1;
        StopStreamSound(handle);
        ResolveSoundBuffer(handle, record, &buffer, 1);
        const bool loopBitChanged = ((playType ^ record->playType) & 2) != 0;
        if (loopBitChanged && record->pastLastSource) {
            record->pastLastSource = 0;
            ResetStreamPosition(record);
        }
        if (fromStart == 1) {
            record->pastLastSource = 0;
            if (record->playedBytes != 0) ResetStreamPosition(record);
        }
        record->playType = playType;
        PrimeStreamSound(handle);
        if (record->lender == -1) ApplySoundSettings(record, &record->buffers[0]);
        if (PcmBufferStart(buffer, 1) != 0) return -1;
    }
    if (playType == 0) WaitWhileSoundPlays(handle);
    return 0;
}

int StopStreamSound(int handle) {
    if (!gSound.directSound) return -1;
    SoundLockGuard guard;
    SoundHandleRecord* record = AcceptSoundHandle(handle);
    if (!record) return -1;
    UpdateStreamPlayPosition(handle, -1);
    PcmBuffer* buffer = nullptr;
    if (ResolveSoundBuffer(handle, record, &buffer, 0) != 0) return 0;
    if (record->lender != -1) {
        if (SoundHandleRecord* lender = AcceptSoundHandle(record->lender)) lender->currentUser = -1;
    }
    DWORD status = 0;
    if (PcmBufferStatus(buffer, &status) != 0) return -1;
    if (status & DSBSTATUS_PLAYING) PcmBufferHalt(buffer);
    return 0;
}

int IsStreamPlaying(int handle) {
    SoundHandleRecord* record = Accepted(handle);
    if (!record) return -1;
    PcmBuffer* buffer = nullptr;
    if (ResolveSoundBuffer(handle, record, &buffer, 0) != 0) return 0;
    DWORD status = 0;
    if (PcmBufferStatus(buffer, &status) != 0) return 0;
    return (status & DSBSTATUS_PLAYING) ? 1 : 0;
}

int SetStreamStartByte(int position, int handle) {
    if (!gSound.directSound) return -1;
    SoundLockGuard guard;
    SoundHandleRecord* record = AcceptSoundHandle(handle);
    if (!record || !record->streamFlag || position < 0) return -1;
    const int align = record->format.nBlockAlign;
    if (position / align > record->totalSamples || record->sourceCount > 1) return -1;
    const int aligned =
        position / align * align;  // a position inside a block would skew the channels
    record->loopCounter = 0;
    record->loopJumpPending = 0;
    record->currentSource = 0;
    record->playedBytes = aligned;
    record->sourcePosition = aligned;
    record->started = 0;
    return 0;
}

int GetStreamPositionBytes(int handle) {
    if (!gSound.directSound) return -1;
    SoundLockGuard guard;
    SoundHandleRecord* record = AcceptSoundHandle(handle);
    if (!record) return -1;
    UpdateStreamPlayPosition(handle, -1);
    return record->playedBytes;
}

int GetStreamPositionMs(int handle) {
    if (!gSound.directSound) return -1;
    SoundLockGuard guard;
    SoundHandleRecord* record = AcceptSoundHandle(handle);
    if (!record) return -1;
    UpdateStreamPlayPosition(handle, -1);
    const int rate = static_cast<int>(record->format.nSamplesPerSec);
    const int ms = SamplesToMs(record->playedBytes / record->format.nBlockAlign, rate);
    return std::min(ms, GetSoundLengthMs(handle));
}

// Whether the play cursor lies where a refill may write: between the limit and the write
// cursor (a stream's limit is 3/4 s behind its write cursor).
bool InRefillWindow(int w, int l, int p) {
    if (w > l) return l <= p && p <= w;
    if (w < l) return p >= l || p <= w;
    return true;
}
