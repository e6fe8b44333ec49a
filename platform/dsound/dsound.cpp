/*
 * Provides a DirectSound device object and its sound buffers on top of a software mixer, with
 * failures the host can force at named calls. CreateDirectSoundObject makes the device object,
 * which needs Initialize to open the mixer, and needs SetCooperativeLevel before it makes buffers.
 * Each secondary buffer drives one mixer voice over a sample vector that its duplicates share:
 * Play links the voice, while Stop and the buffer's destruction unlink it. Volume, pan, frequency
 * and position changes are written to the voice under the mixer's mutex. The device object and its
 * buffers share one Device through a shared_ptr, whose pool hands the samples of released buffers
 * to new buffers of the same size.
 */
#include "platform/dsound/dsound.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/dsound/mixer.h"
#include "platform/host/host.h"
#include "platform/win32/com_object.h"

const CLSID CLSID_DirectSound = {
    0x47D4D946, 0x62E8, 0x11CF, {0x93, 0xBC, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const IID IID_IDirectSound = {
    0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const IID IID_IDirectSoundBuffer = {
    0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

namespace {

// How far the write cursor runs ahead of the play cursor while a buffer plays.
constexpr DWORD kWriteLeadMilliseconds = 10;

using Samples = std::vector<std::uint8_t>;

// What the device object and its buffers share: the mixer outlives whichever of them is
// released last. The samples of the last few buffers released are kept for new buffers of
// their sizes, made silent again: a stream sound makes a second of samples for each
// handle, and handles come and go all the time. Kept samples are poisoned for the address
// sanitizer, so that a use after their buffer was released is still caught.
struct Device {
    // At most this many released sample vectors are kept; the oldest goes when one more arrives.
    static constexpr std::size_t kKeptSamples = 4;
    // Larger samples (a whole sound converted at once) are let go: kept, they would be held
    // for nothing until other buffers came.
    static constexpr std::size_t kKeptBytesLimit = std::size_t{1} << 20;

    dsmix::Mixer mixer;
    std::mutex spareMutex;
    std::vector<Samples> spares;  // the oldest first; room made at once, as Keep must not throw

    Device() { spares.reserve(kKeptSamples); }
    // Kept vectors are freed with the device, so they are unpoisoned first, as Keep does for the
    // one it drops.
    ~Device() {
        for (Samples& spare : spares)
            ASAN_UNPOISON_MEMORY_REGION(spare.data(), spare.size());
    }

    // Called from a buffer's destructor with the last reference to its samples. A vector over the
    // size limit is simply freed with the argument. When the pool is full, the oldest is dropped
    // to make room.
    void Keep(Samples&& samples) {
        if (samples.size() > kKeptBytesLimit) return;
        std::lock_guard lock(spareMutex);
        if (spares.size() == kKeptSamples) {
            ASAN_UNPOISON_MEMORY_REGION(spares.front().data(), spares.front().size());
            spares.erase(spares.begin());
        }
        ASAN_POISON_MEMORY_REGION(samples.data(), samples.size());
        spares.push_back(std::move(samples));
    }

    // Throws std::bad_alloc when new samples cannot be made.
    Samples Take(std::size_t bytes, std::uint8_t silence) {
        {
            // The search runs newest first and takes the first kept vector of exactly the asked
            // size. That vector is unpoisoned before it is touched and refilled with silence, so a
            // new buffer never plays an old one's samples.
            std::lock_guard lock(spareMutex);
            for (auto spare = spares.rbegin(); spare != spares.rend(); ++spare) {
                if (spare->size() != bytes) continue;
                ASAN_UNPOISON_MEMORY_REGION(spare->data(), spare->size());
                Samples samples = std::move(*spare);
                // std::next(spare).base() is the forward iterator to the same element the reverse
                // iterator names.
                spares.erase(std::next(spare).base());
                std::fill(samples.begin(), samples.end(), silence);
                return samples;
            }
        }
        // When no kept vector fits, a fresh one is made, which may throw std::bad_alloc.
        return Samples(bytes, silence);
    }
};

// Accepts only 1 or 2 channels of 8, 16, 24 or 32 bits in the frequency range, with a block size
// and byte rate that agree. For example, 2 channels of 16 bits need nBlockAlign 4, and at 44100 Hz
// nAvgBytesPerSec 176400.
bool IsPlayablePcm(const WAVEFORMATEX& f) {
    if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (f.nChannels < 1 || f.nChannels > 2) return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16 && f.wBitsPerSample != 24 &&
        f.wBitsPerSample != 32) {
        return false;
    }
    if (f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX) return false;
    if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
    return f.nAvgBytesPerSec == f.nBlockAlign * f.nSamplesPerSec;
}

class SoundBuffer final : public ComObject<IDirectSoundBuffer> {
public:
    // A primary buffer: the device's output format, and no samples.
    explicit SoundBuffer(std::shared_ptr<Device> device)
        : device_(std::move(device)), primary_(true) {
        // The fields in order are tag, channels, rate, byte rate, block size, bits and extra size.
        // 2 × 16 bits at 22050 Hz gives 4 bytes a frame and 88200 bytes a second.
        format_ = {WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
    }
    SoundBuffer(std::shared_ptr<Device> device, DWORD flags, const WAVEFORMATEX& format,
                std::shared_ptr<std::vector<std::uint8_t>> samples)
        : device_(std::move(device)), flags_(flags), format_(format), samples_(std::move(samples)) {
        // The voice points into the shared vector, and its frame count is the byte size over the
        // block size. cbSize is cleared because no extra format bytes are kept.
        format_.cbSize = 0;
        voice_.samples = samples_->data();
        voice_.frames = static_cast<std::uint32_t>(samples_->size() / format_.nBlockAlign);
        voice_.channels = format_.nChannels;
        voice_.bits = format_.wBitsPerSample;
        UpdateStep();
    }

    bool IsPrimary() const { return primary_; }

    // A new buffer over the same samples, stopped at 0, with the same settings.
    SoundBuffer* Duplicate() const {
        auto* copy = new (std::nothrow) SoundBuffer(device_, flags_, format_, samples_);
        if (!copy) return nullptr;
        copy->volume_ = volume_;
        copy->pan_ = pan_;
        copy->frequency_ = frequency_;
        // The constructor computed the step from a zero frequency and set no gains, so both are
        // set again from the copied settings.
        copy->UpdateGains();
        copy->UpdateStep();
        return copy;
    }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return DSERR_INVALIDPARAM;
        return AnswerQuery<IDirectSoundBuffer>(this, iid, object, {IID_IDirectSoundBuffer});
    }

    // voice_.position holds the frame in its upper 32 bits, and the play cursor is that frame ×
    // nBlockAlign. While the buffer plays, the write cursor runs WriteLead bytes ahead, wrapping
    // at the buffer's end; when stopped, both cursors are equal.
    HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) override {
        if (primary_) return DSERR_INVALIDCALL;
        Mixer().CatchUp();
        std::lock_guard lock(Mixer().Mutex());
        const DWORD play = static_cast<DWORD>(voice_.position >> 32) * format_.nBlockAlign;
        if (playCursor) *playCursor = play;
        if (writeCursor) *writeCursor = voice_.playing ? (play + WriteLead()) % Size() : play;
        return DS_OK;
    }
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) override {
        if (!format && !sizeWritten) return DSERR_INVALIDPARAM;
        if (format) {
            if (sizeAllocated < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
            *format = format_;
        }
        if (sizeWritten) *sizeWritten = sizeof(WAVEFORMATEX);
        return DS_OK;
    }
    HRESULT GetVolume(LONG* volume) override {
        if (!volume) return DSERR_INVALIDPARAM;
        if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        *volume = volume_;
        return DS_OK;
    }
    HRESULT GetPan(LONG* pan) override {
        if (!pan) return DSERR_INVALIDPARAM;
        if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
        *pan = pan_;
        return DS_OK;
    }
    HRESULT GetFrequency(DWORD* frequency) override {
        if (!frequency) return DSERR_INVALIDPARAM;
        if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
        *frequency = frequency_ ? frequency_ : format_.nSamplesPerSec;
        return DS_OK;
    }
    HRESULT GetStatus(DWORD* status) override {
        if (!status) return DSERR_INVALIDPARAM;
        // ShouldFail with the call's name lets the host make this call fail before anything is
        // read.
        if (host::ShouldFail("IDirectSoundBuffer::GetStatus")) return DSERR_INVALIDCALL;
        if (primary_) {
            *status = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;
            return DS_OK;
        }
        Mixer().CatchUp();
        std::lock_guard lock(Mixer().Mutex());
        *status = voice_.playing ? DSBSTATUS_PLAYING | (voice_.looping ? DSBSTATUS_LOOPING : 0) : 0;
        return DS_OK;
    }
    HRESULT Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1, void** region2,
                 DWORD* bytes2, DWORD flags) override {
        if (!region1 || !bytes1) return DSERR_INVALIDPARAM;
        if (primary_) return DSERR_INVALIDCALL;
        if (host::ShouldFail("IDirectSoundBuffer::Lock")) return DSERR_INVALIDCALL;
        // ENTIREBUFFER replaces bytes with the whole size; FROMWRITECURSOR replaces offset with
        // the current write cursor.
        if (flags & DSBLOCK_ENTIREBUFFER) bytes = Size();
        if (flags & DSBLOCK_FROMWRITECURSOR) GetCurrentPosition(nullptr, &offset);
        if (bytes == 0 || bytes > Size() || offset >= Size()) return DSERR_INVALIDPARAM;
        // A range past the end wraps to the start: with size 1000, offset 800 and 400 bytes, 200
        // bytes lie at 800 and 200 at 0. The second region is required only when the range wraps.
        const DWORD first = std::min(bytes, Size() - offset);
        const DWORD second = bytes - first;
        if (second > 0 && (!region2 || !bytes2)) return DSERR_INVALIDPARAM;
        *region1 = samples_->data() + offset;
        *bytes1 = first;
        if (region2) *region2 = second > 0 ? samples_->data() : nullptr;
        if (bytes2) *bytes2 = second;
        return DS_OK;
    }
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override {
        if (reserved != 0) return DSERR_INVALIDPARAM;
        if (primary_) return DS_OK;
        std::lock_guard lock(Mixer().Mutex());
        voice_.looping = (flags & DSBPLAY_LOOPING) != 0;
        Mixer().Link(&voice_);
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD position) override {
        if (primary_) return DSERR_INVALIDCALL;
        if (position >= Size()) return DSERR_INVALIDPARAM;
        Mixer().CatchUp();
        std::lock_guard lock(Mixer().Mutex());
        // The position is rounded down to a whole frame and stored in the upper 32 bits. 1002
        // bytes with 4-byte frames is frame 250, which reads back as 1000.
        voice_.position = std::uint64_t{position / format_.nBlockAlign} << 32;
        return DS_OK;
    }
    HRESULT SetFormat(const WAVEFORMATEX* format) override {
        if (!primary_) return DSERR_INVALIDCALL;
        if (!format) return DSERR_INVALIDPARAM;
        // Only a primary buffer's format can change, and only at DSSCL_PRIORITY or above. The new
        // format changes only what GetFormat reports.
        if (level_ < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
        if (!IsPlayablePcm(*format)) return DSERR_BADFORMAT;
        format_ = *format;
        format_.cbSize = 0;
        return DS_OK;
    }
    HRESULT SetVolume(LONG volume) override {
        if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
        volume_ = volume;
        UpdateGains();
        return DS_OK;
    }
    HRESULT SetPan(LONG pan) override {
        if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
        if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
        pan_ = pan;
        UpdateGains();
        return DS_OK;
    }
    HRESULT SetFrequency(DWORD frequency) override {
        if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
        if (frequency != DSBFREQUENCY_ORIGINAL &&
            (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX)) {
            return DSERR_INVALIDPARAM;
        }
        frequency_ = frequency;
        UpdateStep();
        return DS_OK;
    }
    HRESULT Stop() override {
        if (primary_) return DS_OK;
        Mixer().CatchUp();
        std::lock_guard lock(Mixer().Mutex());
        Mixer().Unlink(&voice_);
        return DS_OK;
    }
    HRESULT Unlock(void* region1, DWORD bytes1, void* region2, DWORD bytes2) override {
        if (primary_) return DSERR_INVALIDCALL;
        // Only checks that each region lies inside this buffer's samples. Lock handed out pointers
        // into them, so nothing needs copying.
        if (!InBuffer(region1, bytes1) || (region2 && !InBuffer(region2, bytes2))) {
            return DSERR_INVALIDPARAM;
        }
        return DS_OK;
    }

    void SetCooperativeLevel(DWORD level) { level_ = level; }

private:
    // The mixer must not play a voice that is gone; the last buffer over its samples hands
    // them to the device.
    ~SoundBuffer() override {
        // Stop unlinks the voice before its storage goes. A use_count of 1 means no duplicate
        // still shares the samples, so the vector moves into the device's pool.
        Stop();
        if (samples_ && samples_.use_count() == 1) device_->Keep(std::move(*samples_));
    }

    dsmix::Mixer& Mixer() { return device_->mixer; }
    DWORD Size() const { return static_cast<DWORD>(samples_->size()); }
    DWORD WriteLead() const {
        // The lead in frames is rounded up, then capped one frame short of the buffer size. At
        // 22050 Hz, 10 ms is 221 frames, or 884 bytes with 4-byte frames.
        DWORD frames = (format_.nSamplesPerSec * kWriteLeadMilliseconds + 999) / 1000;
        return std::min<DWORD>(frames * format_.nBlockAlign, Size() - format_.nBlockAlign);
    }
    bool InBuffer(const void* region, DWORD bytes) const {
        if (!region) return false;
        auto* p = static_cast<const std::uint8_t*>(region);
        const std::uint8_t* begin = samples_->data();
        // A region may end exactly at the buffer's end; a null region, or one reaching outside the
        // buffer, fails.
        return p >= begin && p <= begin + Size() && bytes <= static_cast<DWORD>(begin + Size() - p);
    }
    void UpdateGains() {
        std::int32_t left, right;
        dsmix::GainsFor(volume_, pan_, &left, &right);
        std::lock_guard lock(Mixer().Mutex());
        voice_.gainLeft = left;
        voice_.gainRight = right;
    }
    // A frequency_ of 0 plays at the format's rate. StepFor turns that rate and the mixer's output
    // rate into the voice's step, which is written under the mixer's mutex like the gains.
    void UpdateStep() {
        const DWORD rate = frequency_ ? frequency_ : format_.nSamplesPerSec;
        std::lock_guard lock(Mixer().Mutex());
        voice_.step = dsmix::StepFor(rate, Mixer().OutputRate());
    }

    std::shared_ptr<Device> device_;
    bool primary_ = false;
    DWORD level_ = 0;
    DWORD flags_ = 0;
    WAVEFORMATEX format_{};
    // Shared with duplicates; null on a primary buffer.
    std::shared_ptr<std::vector<std::uint8_t>> samples_;
    LONG volume_ = 0;
    LONG pan_ = 0;
    DWORD frequency_ = 0;
    dsmix::Voice voice_;
};

class DirectSound final : public ComObject<IDirectSound> {
public:
    // The Device is shared with every buffer made here, so its mixer and pool outlive this object
    // while buffers remain.
    DirectSound() : device_(std::make_shared<Device>()) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return DSERR_INVALIDPARAM;
        return AnswerQuery<IDirectSound>(this, iid, object, {IID_IDirectSound});
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer,
                              IUnknown* outer) override {
        // Checks run in order: Initialize, then the arguments, then the cooperative level. *buffer
        // is cleared only after the arguments pass.
        if (!initialised_) return DSERR_UNINITIALIZED;
        if (!desc || !buffer || outer || desc->dwSize != sizeof(DSBUFFERDESC)) {
            return DSERR_INVALIDPARAM;
        }
        *buffer = nullptr;
        if (level_ == 0) return DSERR_PRIOLEVELNEEDED;
        if ((desc->dwFlags & DSBCAPS_LOCHARDWARE) && (desc->dwFlags & DSBCAPS_LOCSOFTWARE)) {
            return DSERR_INVALIDPARAM;
        }
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) return CreatePrimary(*desc, buffer);
        if (!desc->lpwfxFormat) return DSERR_INVALIDPARAM;
        if (!IsPlayablePcm(*desc->lpwfxFormat)) return DSERR_BADFORMAT;
        const WAVEFORMATEX& format = *desc->lpwfxFormat;
        // The size is rounded down to whole frames: 1003 bytes with 4-byte frames give 1000. The
        // limits apply to the size asked for.
        const DWORD bytes = desc->dwBufferBytes / format.nBlockAlign * format.nBlockAlign;
        if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX || bytes == 0) {
            return DSERR_INVALIDPARAM;
        }
        if (host::ShouldFail("IDirectSound::CreateSoundBuffer")) return DSERR_OUTOFMEMORY;
        std::shared_ptr<std::vector<std::uint8_t>> samples;
        try {
            // 8-bit PCM is unsigned, so its silence is 0x80; wider samples are signed and silent
            // at 0.
            const std::uint8_t silence = format.wBitsPerSample == 8 ? 0x80 : 0;
            // Take may reuse a released buffer's vector of this size. It throws std::bad_alloc,
            // caught here, when a new one cannot be made.
            samples = std::make_shared<Samples>(device_->Take(bytes, silence));
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        auto* made = new (std::nothrow) SoundBuffer(device_, desc->dwFlags, format, samples);
        if (!made) return DSERR_OUTOFMEMORY;
        *buffer = made;
        return DS_OK;
    }
    HRESULT GetCaps(DSCAPS* caps) override {
        if (!initialised_) return DSERR_UNINITIALIZED;
        if (!caps || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
        std::memset(caps, 0, sizeof(DSCAPS));
        caps->dwSize = sizeof(DSCAPS);
        caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT |
                        DSCAPS_PRIMARY16BIT | DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO |
                        DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
        caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
        caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
        caps->dwPrimaryBuffers = 1;
        return DS_OK;
    }
    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original,
                                 IDirectSoundBuffer** duplicate) override {
        if (!initialised_) return DSERR_UNINITIALIZED;
        if (!original || !duplicate) return DSERR_INVALIDPARAM;
        *duplicate = nullptr;
        // Only buffers made by this file can be duplicated; anything else is refused as invalid.
        auto* source = dynamic_cast<SoundBuffer*>(original);
        if (!source) return DSERR_INVALIDPARAM;
        if (source->IsPrimary()) return DSERR_INVALIDCALL;
        if (host::ShouldFail("IDirectSound::DuplicateSoundBuffer")) return DSERR_OUTOFMEMORY;
        SoundBuffer* copy = source->Duplicate();
        if (!copy) return DSERR_OUTOFMEMORY;
        *duplicate = copy;
        return DS_OK;
    }
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
        if (!initialised_) return DSERR_UNINITIALIZED;
        if (!window || level < DSSCL_NORMAL || level > 3) return DSERR_INVALIDPARAM;
        level_ = level;
        // A primary buffer that already exists takes the new level, so its SetFormat checks
        // against it.
        if (primary_) primary_->SetCooperativeLevel(level);
        return DS_OK;
    }
    HRESULT Initialize(const GUID* device) override {
        host::RecordCall("IDirectSound::Initialize");
        if (initialised_) return DSERR_ALREADYINITIALIZED;
        if (device) return DSERR_NODRIVER;  // only the default device exists
        // If the mixer cannot open, the object stays uninitialised and every call that checks
        // initialised_ keeps returning DSERR_UNINITIALIZED.
        if (!device_->mixer.Open()) return DSERR_NODRIVER;
        initialised_ = true;
        return DS_OK;
    }

private:
    // The mixer is closed even while buffers still hold the Device. The device object's reference
    // on the primary buffer is dropped last.
    ~DirectSound() override {
        host::RecordCall("IDirectSound::Release");
        device_->mixer.Close();
        if (primary_) primary_->Release();
    }

    HRESULT CreatePrimary(const DSBUFFERDESC& desc, IDirectSoundBuffer** buffer) {
        if (desc.dwBufferBytes != 0 || desc.lpwfxFormat) return DSERR_INVALIDPARAM;
        // The primary buffer is made once and kept. Each request hands out the same buffer with
        // one more reference, so a caller's Release never drops the device object's own reference.
        if (!primary_) {
            primary_ = new (std::nothrow) SoundBuffer(device_);
            if (!primary_) return DSERR_OUTOFMEMORY;
            primary_->SetCooperativeLevel(level_);
        }
        primary_->AddRef();
        *buffer = primary_;
        return DS_OK;
    }

    std::shared_ptr<Device> device_;
    bool initialised_ = false;
    DWORD level_ = 0;
    SoundBuffer* primary_ = nullptr;  // one reference held by the device object
};

}  // namespace

// The device object begins with one reference, and the query adds the caller's. Release then drops
// the first, so on failure the object is freed, and on success the caller holds the only
// reference.
HRESULT CreateDirectSoundObject(REFIID iid, void** object) {
    if (!object) return DSERR_INVALIDPARAM;
    *object = nullptr;
    auto* made = new (std::nothrow) DirectSound;
    if (!made) return E_OUTOFMEMORY;
    HRESULT result = made->QueryInterface(iid, object);
    made->Release();
    return result;
}

HRESULT WINAPI DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context) {
    if (!callback) return DSERR_INVALIDPARAM;
    host::RecordCall("DirectSoundEnumerateA");
    // The primary driver is reported first, with a null GUID. If the callback returns FALSE,
    // enumeration stops there.
    if (!callback(nullptr, "Primary Sound Driver", "", context)) return DS_OK;
    std::string name = host::Current().AudioDeviceName();
    // The second entry is named after the host's audio device, or after the host itself when that
    // name is empty.
    if (name.empty()) name = host::Current().Name();
    callback(nullptr, name.c_str(), "dsound.dll", context);
    return DS_OK;
}
