// Arbitrary bytes through the Ogg Vorbis conversion over a memory stream, and then as a
// stream sound: a clean refusal, or a conversion whose PCM, seeks and reads stay inside what
// it claims, and a stream that refills, loops from a loop start and seeks without its
// position leaving the sound; nothing is left allocated.
#include <ogg/ogg.h>
#include <sanitizer/asan_interface.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/system_state.h"
#include "platform/host/headless.h"
#include "platform/win32/module.h"
#include "sound_fuzz.h"

namespace {

constexpr int kEveryReaderButVorbis = ~4;

// A started sound system on a headless host of one processor (no refill thread: the target
// drives the virtual clock and the refills), made once for the whole run.
void StartSoundOnce() {
    static bool started = false;
    if (started) return;
    started = true;
    host::Install(std::make_unique<host::HeadlessHost>());
    gSystemState = SystemState{};
    ResetStandInModules();
    gSystemState.settings.logOff = 1;
    gSystemState.report.processorCount = 1;
    Ole32Entries& ole32 = gSystemState.libraries.ole32;
    ole32.module = LoadLibraryA("ole32.dll");
    ole32.CoCreateInstance = GetProcAddress(ole32.module, "CoCreateInstance");
    if (InitSound() != 0) __builtin_trap();
}

// The input, copied into one buffer kept for the whole run rather than an allocation of its
// own each time, which the sanitizers' allocator makes costly. While an input is tried only
// its own bytes are addressable, as in an allocation of its size, and none between inputs;
// an input longer than the buffer is given an allocation of its own.
class InputCopy {
public:
    InputCopy(const std::uint8_t* data, std::size_t size) : size_(size) {
        if (size > sizeof kept_) {
            own_.assign(data, data + size);
            bytes_ = own_.data();
            return;
        }
        bytes_ = kept_;
        ASAN_POISON_MEMORY_REGION(kept_, sizeof kept_);
        ASAN_UNPOISON_MEMORY_REGION(kept_, size);
        if (size > 0) std::memcpy(kept_, data, size);
    }
    ~InputCopy() { ASAN_POISON_MEMORY_REGION(kept_, sizeof kept_); }
    InputCopy(const InputCopy&) = delete;
    InputCopy& operator=(const InputCopy&) = delete;

    std::uint8_t* data() { return bytes_; }
    std::size_t size() const { return size_; }

private:
    alignas(8) static inline std::uint8_t kept_[4096];
    std::vector<std::uint8_t> own_;
    std::uint8_t* bytes_;
    std::size_t size_;
};

// Mutations seldom keep a page's checksum, and a page that fails it never reaches the
// decoder: each whole page of the input has its checksum set, so that damaged pages that
// pass it are what the decoder is given. The capture patterns are found by one library
// search each rather than a comparison at every byte, which the instrumentation makes a
// call of its own.
void SetPageChecksums(std::uint8_t* bytes, std::size_t size) {
    constexpr std::size_t kHeadBytes = 27;  // up to and with the segment count
    std::size_t at = 0;
    while (at + kHeadBytes <= size) {
        const void* found = memmem(bytes + at, size - at, "OggS", 4);
        if (!found) break;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes);
        if (at + kHeadBytes > size) break;
        const std::size_t head = kHeadBytes + bytes[at + 26];
        std::size_t body = 0;
        for (std::size_t i = kHeadBytes; i < head && at + i < size; ++i)
            body += bytes[at + i];
        if (at + head + body > size) break;
        ogg_page page{bytes + at, static_cast<long>(head), bytes + at + head,
                      static_cast<long>(body)};
        ogg_page_checksum_set(&page);
        at += head + body;
    }
}

// Moves the virtual clock on by `milliseconds`, refilling as the message pump does. While
// the stream loops from its loop start, its position stays inside the sound.
void Run(int handle, int milliseconds, int loopingBytes = -1) {
    for (int t = 0; t < milliseconds; t += 10) {
        Sleep(10);
        RefillAllStreamSounds();
        const SoundHandleRecord* record = AcceptSoundHandle(handle);
        if (!record) __builtin_trap();
        if (loopingBytes >= 0 && (record->playedBytes < 0 || record->playedBytes > loopingBytes))
            __builtin_trap();
    }
}

// The last bytes of the input choose the loop start, the start and the later seek, each a
// fraction of the length; the Ogg reader skips what follows the last page.
int Fraction(const std::uint8_t* data, std::size_t size, std::size_t fromEnd, int length) {
    if (size < fromEnd || length <= 0) return 0;
    const std::uint8_t* p = data + size - fromEnd;
    const std::int64_t scaled = (std::int64_t{p[0]} << 8 | p[1]) * length;
    return static_cast<int>(scaled >> 16);
}

// The stream path: the encoded data kept in memory and decoded while the sound plays.
void FuzzStream(const std::uint8_t* data, std::size_t size) {
    StartSoundOnce();
    const std::int32_t blocks = AllocatedBlocks();
    SetSoundDecoderMask(kEveryReaderButVorbis);
    const int handle = AddSoundData(-1);
    if (handle == -1) __builtin_trap();
    if (AddStreamSourceMemory(data, static_cast<int>(size), 0, handle, 2, -1) == 0) {
        const int length = GetSoundLengthSamples(handle);
        const int align = AcceptSoundHandle(handle)->format.nBlockAlign;
        const int lengthBytes = length * align;
        // Looping from a loop start, begun at a position of the input's choice.
        if (length > 0) SetSoundLoopSample(Fraction(data, size, 2, length), handle);
        SetSoundPosition(Fraction(data, size, 4, length) * align, handle);
        PlaySoundHandle(handle, 3, 0);
        Run(handle, 1500, lengthBytes);
        // A seek while it plays, then on from there.
        StopSoundHandle(handle);
        SetSoundPosition(Fraction(data, size, 6, length) * align, handle);
        PlaySoundHandle(handle, 3, 0);
        Run(handle, 500, lengthBytes);
        // Without the loop, from another position: on to the end, or it ends there.
        SetSoundLoopSample(-1, handle);
        StopSoundHandle(handle);
        SetSoundPosition(Fraction(data, size, 8, length) * align, handle);
        PlaySoundHandle(handle, 1, 0);
        Run(handle, 1500);
    }
    DeleteSoundHandle(handle);
    if (gSound.usedSlots != 0 || AllocatedBlocks() != blocks) __builtin_trap();
}

}  // namespace

// The Vorbis file library keeps a few bytes of some damaged files it refuses at open and
// never frees them; only its own allocations are left out of the leak check. The engine's
// allocations are counted by AllocatedBlocks above.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libvorbisfile.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputCopy file(data, size);
    SetPageChecksums(file.data(), file.size());
    const bool opened = FuzzConversion(file.data(), file.size(), kEveryReaderButVorbis);
    // The stream opens the same bytes through the same conversion, so it refuses whatever the
    // conversion refused, and its refusal is the same whatever the reason: that path is
    // walked by the first refused input only, not again by every one (most are refused).
    static bool refusalWalked = false;
    if (opened || !std::exchange(refusalWalked, true)) FuzzStream(file.data(), file.size());
    return 0;
}
