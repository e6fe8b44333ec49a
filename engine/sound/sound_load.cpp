// Loading and playing sounds: whole sounds in a normal handle's buffers, longer ones and
// every sound of create type 2 or 3 as streams; play, stop, volume, pan, frequency,
// position, loop points and lengths.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/numbers.h"
#include "engine/core/window.h"
#include "engine/files/data_file.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_state.h"

namespace {

// Longer PCM is streamed rather than held whole.
constexpr int kLongestWholeSeconds = 180;

// Create types 2 and 3 make every loaded sound a stream; with any other type a sound is held whole
// when it fits.
bool IsStreamType(int type) {
    return type == 2 || type == 3;
}

// The record of an accepted handle while sound is initialised, else null.
SoundHandleRecord* Accepted(int handle) {
    // No sound lock is taken here, so the getters and setters built on it run unlocked.
    return gSound.directSound ? AcceptSoundHandle(handle) : nullptr;
}

// The buffer a getter reads: a stream's resolved buffer, a normal handle's current one.
PcmBuffer* ReadableBuffer(int handle, SoundHandleRecord* record) {
    // A normal handle reads the buffer that play rotation has made current.
    if (!record->streamFlag) return &record->buffers[record->currentBuffer];
    PcmBuffer* buffer = nullptr;
    // takeOver is passed as 0; any nonzero result leaves the getter with null, so it returns -1.
    if (ResolveSoundBuffer(handle, record, &buffer, 0) != 0) return nullptr;
    return buffer;
}

// Turns the empty handle into a stream over the image, primed before it is returned. On failure
// the handle is already deleted, so callers must not delete it again.
int StartStream(int handle, const void* image, int bytes, int kind, int shareWith) {
    if (AddStreamSourceMemory(image, bytes, 0, handle, kind, shareWith) != 0) {
        DeleteSoundHandle(handle, 0);
        return -1;
    }
    PrimeStreamSound(handle);
    return handle;
}

// Copies the PCM into every buffer that owns its memory.
int FillBuffers(SoundHandleRecord* record, int handle) {
    // The whole PCM block goes to offset 0 of each buffer; a buffer marked as a duplicate shares
    // device memory that another buffer fills, so it is skipped.
    for (int i = 0; i < record->bufferCount; ++i) {
        if (record->duplicateFlags[i]) continue;
        void* region1 = nullptr;
        void* region2 = nullptr;
        DWORD length1 = 0;
        DWORD length2 = 0;
        // When the lock hands back a second region, it takes the bytes after the first length1.
        if (PcmBufferLock(&record->buffers[i], 0, record->pcmBytes, &region1, &length1, &region2,
                          &length2) != 0) {
            // On either failure the handle is deleted here, so the caller gets -1 with no record
            // left.
            LogWrite("サウンドデータの転送に失敗しました_1");
            DeleteSoundHandle(handle, 0);
            return -1;
        }
        std::memcpy(region1, record->pcmData, length1);
        if (region2) std::memcpy(region2, record->pcmData + length1, length2);
        if (PcmBufferUnlock(&record->buffers[i], region1, length1, region2, length2) != 0) {
            LogWrite("サウンドデータの転送に失敗しました_2");
            DeleteSoundHandle(handle, 0);
            return -1;
        }
    }
    return handle;
}

// Gives the empty record of `handle` buffers over the PCM of the normal handle `from`:
// duplicates of its device memory, and its PCM block with one more reference.
int DuplicateWholeSound(int from, int handle) {
    // The caller has already accepted `from`; its record is not checked for null here.
    SoundHandleRecord* original = AcceptSoundHandle(from);
    // A normal handle without a PCM reference count has no shared block to lend, so duplication
    // fails before any buffer is made.
    if (!original->pcmReferences ||
        CreateSoundBuffers(from, nullptr, 0, 0, original->bufferCount, handle) != 0) {
        return -1;
    }
    // Fetched only after CreateSoundBuffers has given the handle its buffers.
    SoundHandleRecord* record = AcceptSoundHandle(handle);
    record->format = original->format;
    record->pcmBytes = original->pcmBytes;
    record->pcmData = original->pcmData;
    record->pcmReferences = original->pcmReferences;
    // Both records now point at one PCM block and one counter, which is one higher.
    ++*record->pcmReferences;
    // Starts at the format's own rate, as a freshly loaded sound does.
    record->frequency = static_cast<int>(record->format.nSamplesPerSec);
    // A duplicated buffer starts with the settings of the one it copies; this handle's own
    // are those of a sound just loaded.
    for (int i = 0; i < record->bufferCount; ++i)
        ApplySoundSettings(record, &record->buffers[i]);
    // Buffer 0 is made afresh when the device would not duplicate it.
    return FillBuffers(record, handle) == handle ? 0 : -1;
}

// Runs `apply` on each buffer the handle plays through and returns 0, or -1 for a handle not
// accepted; each caller stores the value in the record afterwards.
template <typename Apply>
int ApplyToBuffers(int handle, Apply apply) {
    SoundHandleRecord* record = Accepted(handle);
    if (!record) return -1;
    // A stream that borrows its buffer has none of its own: the value is only stored.
    const int count = record->streamFlag ? (record->lender == -1 ? 1 : 0) : record->bufferCount;
    for (int i = 0; i < count; ++i)
        apply(&record->buffers[i]);
    return 0;
}

// a * b / divisor through a 128-bit product, so the product cannot overflow 64 bits; 44100 * 1500
// / 1000 gives 66150.
std::uint64_t Scaled(std::uint64_t a, std::uint64_t b, std::uint64_t divisor) {
    Uint128 product;
    Mul64x64To128(&a, &b, &product);
    std::uint64_t quotient = 0;
    Div128By64(&product, &divisor, &quotient);
    return quotient;
}

}  // namespace

// Maps 0..255 to hundredths of a decibel: 255 gives 0, 128 gives trunc(log10(128/255) * 1000) =
// -299, and 0 or less gives the floor, -10000.
int VolumeToHundredthsDb(int volume) {
    if (volume > 255) volume = 255;
    if (volume <= 0) return -10000;
    int db = DoubleToIntTrunc(std::log10(volume / 255.0) * 10.0 * 100.0);
    return db < -10000 ? -10000 : db;
}

// rate * milliseconds / 1000, truncated: 44100 Hz and 1500 ms give 66150 samples. Non-positive
// inputs give 0.
int MsToSamples(int rate, int milliseconds) {
    if (rate <= 0 || milliseconds <= 0) return 0;
    return static_cast<int>(static_cast<std::uint32_t>(
        Scaled(static_cast<std::uint64_t>(rate), static_cast<std::uint64_t>(milliseconds), 1000)));
}

// samples * 1000 / rate, truncated: 66150 samples at 44100 Hz give 1500 ms.
int SamplesToMs(int samples, int rate) {
    if (rate <= 0 || samples <= 0) return 0;
    return static_cast<int>(static_cast<std::uint32_t>(
        Scaled(static_cast<std::uint64_t>(samples), 1000, static_cast<std::uint64_t>(rate))));
}

// The locked form checks initialisation and locks again, which the re-entrant lock allows.
int LoadSoundFile(const char* path, int bufferCount, int shareWith) {
    if (!gSound.directSound) return -1;
    SoundLockGuard guard;
    return LoadSoundFileLocked(path, bufferCount, shareWith);
}

int LoadSoundFileLocked(const char* path, int bufferCount, int shareWith) {
    if (!gSound.directSound || !path) return -1;
    SoundLockGuard guard;
    // A count above the maximum is cut down here, while LoadSoundFromImage rejects one.
    if (bufferCount > kMaxSoundBuffers) bufferCount = kMaxSoundBuffers;
    // Stream create types hand the path to a stream source instead of reading the file whole.
    if (IsStreamType(gSound.createType)) {
        int handle = AddSoundData(-1);
        if (handle == -1) return -1;
        if (AddStreamSourceFile(path, 0, handle, gSound.createType, shareWith) != 0) {
            DeleteSoundHandle(handle, 0);
            return -1;
        }
        PrimeStreamSound(handle);
        return handle;
    }
    void* image = nullptr;
    int bytes = 0;
    // The file is read whole, then decoded from memory.
    if (LoadFileToMemory(path, &image, &bytes) != 0) {
        LogWriteFormat("右記の音声ファイルのロードに失敗しました_1：%s", path);
        return -1;
    }
    // For whole sounds shareWith is not passed on; -1 is.
    int handle = LoadSoundFromImage(image, bytes, bufferCount, -1);
    if (handle == -1) LogWriteFormat("右記の音声ファイルのロードに失敗しました_2：%s", path);
    // Freed whether or not a handle was made.
    MemFree(image);
    return handle;
}

int LoadSoundFromImage(const void* image, int imageBytes, int bufferCount, int shareWith) {
    if (!gSound.directSound || !image || imageBytes <= 0) return -1;
    // Here a count above the maximum fails instead of being capped.
    if (bufferCount > kMaxSoundBuffers) return -1;
    SoundLockGuard guard;
    int handle = AddSoundData(-1);
    if (handle == -1) return -1;
    if (IsStreamType(gSound.createType)) {
        return StartStream(handle, image, imageBytes, gSound.createType, shareWith);
    }
    MemoryReader* reader = OpenMemoryReader(image, imageBytes);
    SoundConversion conversion{};
    StreamDescription stream{*GetMemoryReaderStreamFunctions(), ToStreamHandle(reader)};
    // A null reader and a failed conversion are handled alike: the handle is deleted.
    if (!reader || OpenSoundConversion(&stream, &conversion) != 0) {
        if (reader) CloseMemoryReader(ToStreamHandle(reader));
        LogWriteFormat("音声ファイルのＰＣＭへの変換に失敗しました");
        DeleteSoundHandle(handle, 0);
        return -1;
    }
    WAVEFORMATEX format{};
    std::uint8_t* pcm = nullptr;
    int pcmBytes = 0;
    // Decodes the whole source to PCM; the conversion and reader are closed before the result is
    // checked.
    int converted = ConvertWholeToPcm(&conversion, &format, &pcm, &pcmBytes);
    CloseSoundConversion(&conversion);
    CloseMemoryReader(ToStreamHandle(reader));
    // Zero-length PCM counts as a failure too.
    if (converted != 0 || pcmBytes <= 0) {
        LogWriteFormat("音声ファイルを格納するメモリ領域の確保に失敗しました");
        MemFree(pcm);
        DeleteSoundHandle(handle, 0);
        return -1;
    }
    // Long audio, or buffers that cannot be made, fall back to a stream over the original image.
    // At 44100 Hz 16-bit stereo (176400 bytes a second), the integer division first exceeds 180 at
    // 181 * 176400 = 31928400 bytes.
    if (pcmBytes / static_cast<int>(format.nAvgBytesPerSec) > kLongestWholeSeconds ||
        CreateSoundBuffers(-1, &format, pcmBytes, 0, bufferCount, handle) != 0) {
        // The decoded PCM is dropped; the stream decodes the image again.
        MemFree(pcm);
        // Type 2 is used here whatever the create type, with the caller's shareWith.
        return StartStream(handle, image, imageBytes, 2, shareWith);
    }
    SoundHandleRecord* record = AcceptSoundHandle(handle);
    record->frequency = static_cast<int>(format.nSamplesPerSec);
    // The count has its own block so that duplicates of this handle can share it with the PCM.
    record->pcmReferences = static_cast<int*>(MemAlloc(sizeof(int), "", 0));
    if (!record->pcmReferences) {
        LogWriteFormat("サウンドデータの参照数を保存するメモリ領域の確保に失敗しました");
        MemFree(pcm);
        DeleteSoundHandle(handle, 0);
        return -1;
    }
    *record->pcmReferences = 1;
    record->format = format;
    // The stored format claims no extra bytes, matching the sizeof(WAVEFORMATEX) that
    // ConvertToStreamSound copies from it.
    record->format.cbSize = 0;
    record->pcmBytes = pcmBytes;
    record->pcmData = pcm;
    // On failure FillBuffers has already deleted the handle.
    return FillBuffers(record, handle);
}

// Makes a second handle over the same sound under the lock: a stream's sources are copied, a
// normal handle's PCM block is shared. Returns the new handle, or -1.
int DuplicateSoundHandle(int handle) {
    if (!gSound.directSound) return -1;
    SoundLockGuard guard;
    SoundHandleRecord* original = AcceptSoundHandle(handle);
    if (!original) return -1;
    const bool stream = original->streamFlag != 0;
    const int copy = AddSoundData(-1);
    if (copy == -1) return -1;
    const int made =
        stream ? DuplicateStreamSources(handle, copy) : DuplicateWholeSound(handle, copy);
    if (made != 0) {
        // A failed fill has deleted the handle already.
        if (AcceptSoundHandle(copy)) DeleteSoundHandle(copy, 0);
        LogWrite("サウンドハンドルの複製に失敗しました\n");
        return -1;
    }
    return copy;
}

// Reads a whole file into a new MemAlloc block that the caller frees; 0 with data and bytes set,
// else -1 with them untouched.
int LoadFileToMemory(const char* path, void** data, int* bytes) {
    DataFileHandle file = OpenDataFileEx(path, 0, 1, 0);
    if (!file) {
        LogWriteFormat("右記のファイルのオープンに失敗しました：%s", path);
        return -1;
    }
    // The size is the position after seeking with origin 2; origin 0 then rewinds for the read.
    SeekDataFile(file, 0, 2);
    const int size = TellDataFile(file);
    SeekDataFile(file, 0, 0);
    // An empty file gets no block and fails with the allocation message.
    void* block = size > 0 ? MemAlloc(static_cast<std::size_t>(size), "", 0) : nullptr;
    if (!block) {
        LogWriteFormat("右記のファイルのロードに必要なメモリの確保に失敗しました：%s", path);
        CloseDataFile(file);
        return -1;
    }
    const std::size_t got = ReadDataFile(block, 1, static_cast<std::size_t>(size), file);
    CloseDataFile(file);
    // A short read frees the block and fails without a log line.
    if (got != static_cast<std::size_t>(size)) {
        MemFree(block);
        return -1;
    }
    *data = block;
    *bytes = size;
    return 0;
}

// The same as LoadFileToMemory over a caller's stream functions; the stream is not closed here.
int LoadStreamToMemory(StreamDescription* stream, void** data, int* bytes) {
    StreamFunctions& f = stream->functions;
    f.Seek(stream->handle, 0, 2);
    const int size = f.Tell(stream->handle);
    f.Seek(stream->handle, 0, 0);
    void* block = size > 0 ? MemAlloc(static_cast<std::size_t>(size), "", 0) : nullptr;
    if (!block) {
        LogWriteFormat("ストリームの読み込みに必要なメモリの確保に失敗しました");
        return -1;
    }
    if (f.Read(block, 1, static_cast<std::size_t>(size), stream->handle) !=
        static_cast<std::size_t>(size)) {
        MemFree(block);
        return -1;
    }
    *data = block;
    *bytes = size;
    return 0;
}

// Lays out a RIFF WAVE image with 28 bytes of headers. With formatBytes 18 and dataBytes 1000,
// total is 1046, the RIFF size is 1038, "data" sits at 38, its size at 42 and the samples at 46.
int BuildWavImage(void** image, int* bytes, const WAVEFORMATEX* format, int formatBytes,
                  const void* data, int dataBytes) {
    if (formatBytes < 0 || dataBytes < 0) return -1;
    // Summed in 64 bits, so large sizes cannot overflow int before the limit check.
    const std::int64_t total = 28 + std::int64_t{formatBytes} + dataBytes;
    if (total > kMaxPcmBytes) return -1;
    auto* out = static_cast<std::uint8_t*>(MemAlloc(static_cast<std::size_t>(total), "", 0));
    if (!out) {
        LogWrite("仮WAVEファイルイメージ用のメモリ確保に失敗しました\n");
        return -1;
    }
    // Writes v little-endian, low byte first.
    auto put32 = [](std::uint8_t* p, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    std::memcpy(out, "RIFF", 4);
    put32(out + 4, static_cast<std::uint32_t>(total - 8));
    std::memcpy(out + 8, "WAVEfmt ", 8);
    put32(out + 16, static_cast<std::uint32_t>(formatBytes));
    // The caller must supply formatBytes readable bytes at format.
    std::memcpy(out + 20, format, static_cast<std::size_t>(formatBytes));
    std::memcpy(out + 20 + formatBytes, "data", 4);
    put32(out + 24 + formatBytes, static_cast<std::uint32_t>(dataBytes));
    if (dataBytes) std::memcpy(out + 28 + formatBytes, data, static_cast<std::size_t>(dataBytes));
    *image = out;
    *bytes = static_cast<int>(total);
    return 0;
}

void WaitWhileSoundPlays(int handle) {
    // A nonzero result from PumpWindowMessages ends the wait; it is checked before the loop and
    // after each 1 ms sleep.
    if (PumpWindowMessages() != 0) return;
    while (IsSoundPlaying(handle) == 1) {
        Sleep(1);
        if (PumpWindowMessages() != 0) return;
    }
}

// playType 3 starts the buffer looping and 0 blocks until playback ends; any other value returns
// once playback has started.
int PlaySoundHandle(int handle, int playType, int fromStart) {
    SoundHandleRecord* record = Accepted(handle);
    if (!record) return -1;
    if (record->streamFlag) return StartStreamSound(handle, playType, fromStart);
    // When RotatePlayBuffer returns 1, the call succeeds without starting a buffer.
    if (RotatePlayBuffer(fromStart, record) == 1) return 0;
    if (PcmBufferStart(&record->buffers[record->currentBuffer], playType == 3) != 0) return -1;
    if (playType == 0) WaitWhileSoundPlays(handle);
    return 0;
}

int IsSoundPlaying(int handle) {
    SoundHandleRecord* record = Accepted(handle);
    if (!record) return -1;
    if (record->streamFlag) return IsStreamPlaying(handle);
    // Any buffer that reports playing makes this 1; a status that cannot be read counts as not
    // playing.
    for (int i = 0; i < record->bufferCount; ++i) {
        DWORD status = 0;
        if (PcmBufferStatus(&record->buffers[i], &status) == 0 && (status & DSBSTATUS_PLAYING)) {
            return 1;
        }
    }
    return 0;
}

int StopSoundHandle(int handle) {
    SoundHandleRecord* record = Accepted(handle);
    if (!record) return -1;
    if (record->streamFlag) return StopStreamSound(handle);
    // Unlike IsSoundPlaying, a status that cannot be read fails the call and leaves later buffers
    // as they are.
    for (int i = 0; i < record->bufferCount; ++i) {
        DWORD status = 0;
        if (PcmBufferStatus(&record->buffers[i], &status) != 0) return -1;
        if (status & DSBSTATUS_PLAYING) PcmBufferHalt(&record->buffers[i]);
    }
    return 0;
}

int GetSoundPlayPosition(int handle) {
    SoundHandleRecord* record = Accepted(handle);
    if (!record) return -1;
    if (record->streamFlag) return GetStreamPositionBytes(handle);
    // For a normal handle, a byte offset in the current buffer.
    return PcmBufferPlayCursor(&record->buffers[record->currentBuffer]);
}

int GetSoundPlayTime(int handle) {
    SoundHandleRecord* record = Accepted(handle);
    if (!record) return -1;
    if (record->streamFlag) return GetStreamPositionMs(handle);
    const int cursor = PcmBufferPlayCursor(&record->buffers[record->currentBuffer]);
    if (cursor < 0) return -1;
    // Bytes over block align give sample frames, then milliseconds: cursor 176400 with block align
    // 4 at 44100 Hz gives 44100 frames, 1000 ms.
    return SamplesToMs(cursor / record->format.nBlockAlign,
                       static_cast<int>(record->format.nSamplesPerSec));
}

int SetSoundVolume(int volume, int handle) {
    // Offsets the hundredths of a decibel by 10000 into the scale SetSoundVolumeDb takes: 255
    // gives 10000, 128 gives 9701.
    return SetSoundVolumeDb(VolumeToHundredthsDb(volume) + 10000, handle);
}

int SetSoundVolumeDb(int volume, int handle) {
    // The offset scale: 10000 is full volume (0), 0 or less the floor of -10000, and anything
    // above 10000 is clamped to 0.
    const int db = std::clamp(volume - 10000, -10000, 0);
    if (ApplyToBuffers(handle, [db](PcmBuffer* b) { PcmBufferSetGain(b, db); }) != 0) return -1;
    // Stored in hundredths of a decibel, not in the offset scale.
    Accepted(handle)->volume = db;
    return 0;
}

int SetSoundPan(int pan, int handle) {
    const int value = std::clamp(pan, -10000, 10000);
    if (ApplyToBuffers(handle, [value](PcmBuffer* b) { PcmBufferSetPan(b, value); }) != 0)
        return -1;
    Accepted(handle)->pan = value;
    return 0;
}

int SetSoundFrequency(int hertz, int handle) {
    // -1 becomes 0 for both the buffers and the record; any other negative value fails.
    const int value = hertz == -1 ? 0 : hertz;
    if (value < 0) return -1;
    if (ApplyToBuffers(handle, [value](PcmBuffer* b) { PcmBufferSetRate(b, value); }) != 0)
        return -1;
    Accepted(handle)->frequency = value;
    return 0;
}

int SetSoundPosition(int position, int handle) {
    SoundHandleRecord* record = Accepted(handle);
    if (!record || position < 0) return -1;
    // Streams take the position as their start byte.
    if (record->streamFlag) return SetStreamStartByte(position, handle);
    // For a normal handle, a byte offset in the current buffer; the result is not checked.
    PcmBufferSetCursor(&record->buffers[record->currentBuffer], position);
    return 0;
}

// Reads the gain back from the buffer rather than the stored value, and adds 10000 to return the
// scale SetSoundVolumeDb takes.
int GetSoundVolumeDb(int handle) {
    SoundHandleRecord* record = Accepted(handle);
    PcmBuffer* buffer = record ? ReadableBuffer(handle, record) : nullptr;
    LONG volume = 0;
    if (!buffer || PcmBufferGetGain(buffer, &volume) != 0) return -1;
    return volume + 10000;
}

int GetSoundPan(int handle) {
    SoundHandleRecord* record = Accepted(handle);
    PcmBuffer* buffer = record ? ReadableBuffer(handle, record) : nullptr;
    LONG pan = 0;
    if (!buffer || PcmBufferGetPan(buffer, &pan) != 0) return -1;
    return pan;
}

int GetSoundFrequency(int handle) {
    SoundHandleRecord* record = Accepted(handle);
    PcmBuffer* buffer = record ? ReadableBuffer(handle, record) : nullptr;
    DWORD hertz = 0;
    if (!buffer || PcmBufferGetRate(buffer, &hertz) != 0) return -1;
    return static_cast<int>(hertz);
}

int GetSoundLengthSamples(int handle) {
    SoundHandleRecord* record = Accepted(handle);
    if (!record) return -1;
    // Streams report their counted total; normal handles give pcmBytes over block align, or 0 when
    // block align is 0.
    if (record->streamFlag) return record->totalSamples;
    return record->format.nBlockAlign ? record->pcmBytes / record->format.nBlockAlign : 0;
}

int GetSoundLengthMs(int handle) {
    SoundHandleRecord* record = Accepted(handle);
    if (!record) return -1;
    // The rate comes from the record's format for streams as well.
    return SamplesToMs(GetSoundLengthSamples(handle),
                       static_cast<int>(record->format.nSamplesPerSec));
}

// -1 clears the loop; any other value must lie below the length in samples. A normal handle is
// made a stream first, since loop points live in stream sources.
int SetSoundLoopSample(int sample, int handle) {
    if (!gSound.directSound) return -1;
    SoundLockGuard guard;
    SoundHandleRecord* record = AcceptSoundHandle(handle);
    if (!record || sample < -1 || sample >= GetSoundLengthSamples(handle)) return -1;
    if (sample == -1) {
        // Clearing acts on the first source without converting a normal handle.
        record->sources[0].loopStart = 0;
        record->sources[0].loopCount = 0;
        return 0;
    }
    if (!record->streamFlag) {
        if (ConvertToStreamSound(handle) != 0) return -1;
        // Fetched again, since conversion deletes the handle and adds it back.
        record = AcceptSoundHandle(handle);
        if (!record) return -1;
    }
    if (record->sourceCount > 1) {
        LogWrite(
            "二つ以上の音声ファイルから作成されたサウンドハンドルにループポイントを指定する事は出来"
            "ません\n");
        return -1;
    }
    StreamSource& source = record->sources[0];
    source.loopStart = sample;
    // The loop start is also kept in bytes of the decoder's output: sample 1000 at block align 4
    // gives 4000.
    source.conversion.loopCacheTarget = sample * source.conversion.outputFormat.nBlockAlign;
    source.loopCount = -1;
    return 0;
}

int SetSoundLoopStart(int milliseconds, int handle) {
    SoundHandleRecord* record = Accepted(handle);
    // Milliseconds become samples at the record's rate, read before any conversion.
    if (!record || milliseconds < -1) return -1;
    if (milliseconds == -1) {
        SetSoundLoopSample(-1, handle);
    } else {
        SetSoundLoopSample(
            MsToSamples(static_cast<int>(record->format.nSamplesPerSec), milliseconds), handle);
    }
    return 0;
}

// Rebuilds a normal handle as a stream under the same handle number. A WAVE image of its PCM feeds
// the new stream, and volume, play position, frequency and pan are read first and set again after.
int ConvertToStreamSound(int handle) {
    SoundHandleRecord* record = Accepted(handle);
    if (!record) return -1;
    if (record->streamFlag) return 0;
    void* image = nullptr;
    int imageBytes = 0;
    if (BuildWavImage(&image, &imageBytes, &record->format, sizeof(WAVEFORMATEX), record->pcmData,
                      record->pcmBytes) != 0) {
        return -1;
    }
    // Read before the handle is deleted; any of them is -1 when its read fails.
    const int volume = GetSoundVolumeDb(handle);
    const int position = GetSoundPlayPosition(handle);
    const int frequency = GetSoundFrequency(handle);
    const int pan = GetSoundPan(handle);
    StopSoundHandle(handle);
    DeleteSoundHandle(handle, 0);
    MemoryReader* reader = OpenMemoryReader(image, imageBytes);
    int mayClose = 0;
    int made = -1;
    // AddSoundData is asked for the same number the deleted handle had.
    if (reader && AddSoundData(handle) == handle) {
        StreamDescription stream{*GetMemoryReaderStreamFunctions(), ToStreamHandle(reader)};
        made = AddSreamSound(&stream, 0, handle, 0, &mayClose, -1);
        // On failure the handle is deleted, so after a failed conversion it no longer exists.
        if (made != 0) DeleteSoundHandle(handle, 0);
    }
    // The reader and image are freed on success as well as on failure.
    if (reader) CloseMemoryReader(ToStreamHandle(reader));
    MemFree(image);
    if (made != 0) {
        LogWrite("ストリームサウンドハンドルの作成に失敗しました\n");
        return -1;
    }
    SetSoundVolumeDb(volume, handle);
    // A position that could not be read (-1) is not set again.
    if (position >= 0) SetSoundPosition(position, handle);
    SetSoundFrequency(frequency, handle);
    SetSoundPan(pan, handle);
    return 0;
}
