// The DirectSound stand-in: creation through COM, buffers and their control flags, locks,
// duplicates, cursors and the mixer's gains, on the headless host's virtual device; and
// the sdl2 host's audio device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/dsound/mixer.h"
#include "platform/host/headless.h"
#include "platform/host/sdl2_host.h"
#include "platform/win32/win32.h"

namespace {

// Builds an uncompressed PCM format whose block size is one frame, channels × bits / 8, and whose
// byte rate is that block size times the rate. For example, Pcm(2, 44100, 16) gives a block of 4
// and 176400 bytes a second. Pcm(1, 44100, 12) gives a block of 1, because the integer division
// drops the remainder.
WAVEFORMATEX Pcm(int channels, int rate, int bits) {
    WORD align = static_cast<WORD>(channels * bits / 8);
    return {WAVE_FORMAT_PCM,
            static_cast<WORD>(channels),
            static_cast<DWORD>(rate),
            align * static_cast<DWORD>(rate),
            align,
            static_cast<WORD>(bits),
            0};
}

// Each test runs on its own headless host, whose virtual clock and audio capture the tests drive.
// The host that was installed before is kept and put back in TearDown. Buffers made through the
// helpers are recorded, so the test body does not release them.
class DirectSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto fresh = std::make_unique<host::HeadlessHost>();
        // The raw pointer is taken before the move, because Install takes ownership and hands back
        // the host it replaces.
        host_ = fresh.get();
        previous_ = host::Install(std::move(fresh));
    }
    void TearDown() override {
        // The buffers are released before the device object that made them.
        for (IDirectSoundBuffer* buffer : buffers_)
            buffer->Release();
        if (sound_) sound_->Release();
        // Puts the earlier host back so that later tests do not run on this test's headless host.
        host::Install(std::move(previous_));
    }

    // A device object, initialised and at priority level.
    IDirectSound* Device() {
        // Sets sound_, which TryBuffer, Buffer and TearDown all use, so a test must call this
        // before making any buffer.
        void* object = nullptr;
        EXPECT_EQ(
            CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_ALL, IID_IDirectSound, &object),
            S_OK);
        sound_ = static_cast<IDirectSound*>(object);
        EXPECT_EQ(sound_->Initialize(nullptr), DS_OK);
        EXPECT_EQ(sound_->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY), DS_OK);
        return sound_;
    }

    // Makes a secondary buffer (kept until the test ends); the creation's result.
    HRESULT TryBuffer(DWORD flags, DWORD bytes, WAVEFORMATEX format,
                      IDirectSoundBuffer** made = nullptr) {
        // Zeroing the description leaves every field that is not set below at 0.
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = flags;
        desc.dwBufferBytes = bytes;
        // Points at the by-value copy of the format, which lives only until this call returns.
        // That is long enough, because the buffer is created within the call.
        desc.lpwfxFormat = &format;
        IDirectSoundBuffer* buffer = nullptr;
        HRESULT result = sound_->CreateSoundBuffer(&desc, &buffer, nullptr);
        // A buffer handed back with a failing result is still recorded, so TearDown releases it.
        if (buffer) buffers_.push_back(buffer);
        if (made) *made = buffer;
        return result;
    }

    IDirectSoundBuffer* Buffer(DWORD flags, DWORD bytes, WAVEFORMATEX format = Pcm(1, 44100, 16)) {
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(TryBuffer(flags, bytes, format, &buffer), DS_OK);
        return buffer;
    }

    // Assumes 16-bit samples and a buffer of exactly samples.size() × 2 bytes. For example, four
    // samples fill the 8-byte buffer of the duplicate test. A failed ASSERT here only leaves this
    // helper, not the test.
    static void Fill(IDirectSoundBuffer* buffer, const std::vector<std::int16_t>& samples) {
        void* one = nullptr;
        void* two = nullptr;
        DWORD oneBytes = 0, twoBytes = 0;
        ASSERT_EQ(buffer->Lock(0, 0, &one, &oneBytes, &two, &twoBytes, DSBLOCK_ENTIREBUFFER),
                  DS_OK);
        ASSERT_EQ(oneBytes, samples.size() * 2);
        std::memcpy(one, samples.data(), oneBytes);
        ASSERT_EQ(buffer->Unlock(one, oneBytes, two, twoBytes), DS_OK);
    }

    // The buffer's samples, read through a lock of the whole buffer.
    static std::vector<std::uint8_t> Contents(IDirectSoundBuffer* buffer) {
        void* one = nullptr;
        void* two = nullptr;
        DWORD oneBytes = 0, twoBytes = 0;
        // A lock that fails gives an empty vector, which then differs from any expected contents.
        if (buffer->Lock(0, 0, &one, &oneBytes, &two, &twoBytes, DSBLOCK_ENTIREBUFFER) != DS_OK)
            return {};
        // Only the first region is copied, because a whole-buffer lock from offset 0 does not
        // wrap. The lock test below shows such a lock with no second region.
        const auto* bytes = static_cast<const std::uint8_t*>(one);
        std::vector<std::uint8_t> contents(bytes, bytes + oneBytes);
        buffer->Unlock(one, oneBytes, two, twoBytes);
        return contents;
    }

    static void SetAll(IDirectSoundBuffer* buffer, std::uint8_t value) {
        void* one = nullptr;
        void* two = nullptr;
        DWORD oneBytes = 0, twoBytes = 0;
        ASSERT_EQ(buffer->Lock(0, 0, &one, &oneBytes, &two, &twoBytes, DSBLOCK_ENTIREBUFFER),
                  DS_OK);
        std::memset(one, value, oneBytes);
        ASSERT_EQ(buffer->Unlock(one, oneBytes, two, twoBytes), DS_OK);
    }

    // Releases a buffer made by TryBuffer before the test ends.
    void Release(IDirectSoundBuffer* buffer) {
        // The buffer must be in buffers_. It is dropped from the list before the release, so
        // TearDown does not release it a second time.
        buffers_.erase(std::find(buffers_.begin(), buffers_.end(), buffer));
        buffer->Release();
    }

    host::HeadlessHost* host_ = nullptr;
    std::unique_ptr<host::Host> previous_;
    IDirectSound* sound_ = nullptr;
    std::vector<IDirectSoundBuffer*> buffers_;
};

TEST_F(DirectSoundTest, DeviceObjectOpensTheHostsDeviceOnceAndClosesItAtTheLastRelease) {
    void* object = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_ALL, IID_IDirectSound, &object),
              S_OK);
    auto* sound = static_cast<IDirectSound*>(object);
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    IDirectSoundBuffer* buffer = nullptr;
    // Before Initialize, creation fails as uninitialised, even for this description with no flags
    // and no size.
    EXPECT_EQ(sound->CreateSoundBuffer(&desc, &buffer, nullptr), DSERR_UNINITIALIZED);
    EXPECT_EQ(sound->Initialize(nullptr), DS_OK);
    EXPECT_TRUE(host_->AudioOpen());
    // A second Initialize is refused, and the device stays opened once.
    EXPECT_EQ(sound->Initialize(nullptr), DSERR_ALREADYINITIALIZED);
    // One added reference takes the count to 2. Releasing it takes the count back to 1, and the
    // host's device stays open until the count reaches 0.
    EXPECT_EQ(sound->AddRef(), 2u);
    EXPECT_EQ(sound->Release(), 1u);
    EXPECT_TRUE(host_->AudioOpen());
    EXPECT_EQ(sound->Release(), 0u);
    EXPECT_FALSE(host_->AudioOpen());
    // The interface id used as a class id is not registered, so only CLSID_DirectSound creates the
    // object.
    EXPECT_EQ(CoCreateInstance(IID_IDirectSound, nullptr, CLSCTX_ALL, IID_IDirectSound, &object),
              REGDB_E_CLASSNOTREG);
}

TEST_F(DirectSoundTest, MachineWithoutADeviceCannotInitialise) {
    host_->SetAudioDevicePresent(false);
    void* object = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_ALL, IID_IDirectSound, &object),
              S_OK);
    // Assigned to sound_ so that TearDown releases the object whose Initialize failed.
    sound_ = static_cast<IDirectSound*>(object);
    EXPECT_EQ(sound_->Initialize(nullptr), DSERR_NODRIVER);
}

// Every control call on a buffer without its DSBCAPS_CTRL* flag fails with DSERR_CONTROLUNAVAIL.
// That flag check comes before the range check, so SetVolume(1) on plain is unavailable rather
// than invalid. With the flags, volumes above 0, pans beyond ±10000 and frequencies from 1 to 99
// are refused.
TEST_F(DirectSoundTest, BuffersNeedTheirControlFlags) {
    Device();
    IDirectSoundBuffer* plain = Buffer(DSBCAPS_STATIC, 400);
    IDirectSoundBuffer* full =
        Buffer(DSBCAPS_STATIC | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY, 400);
    LONG value = 0;
    DWORD hertz = 0;
    struct Case {
        const char* name;
        std::function<HRESULT(IDirectSoundBuffer*)> call;
        HRESULT withFlag;
    };
    const Case cases[] = {
        {"SetVolume -600", [](IDirectSoundBuffer* b) { return b->SetVolume(-600); }, DS_OK},
        {"SetVolume 1", [](IDirectSoundBuffer* b) { return b->SetVolume(1); }, DSERR_INVALIDPARAM},
        {"GetVolume", [&](IDirectSoundBuffer* b) { return b->GetVolume(&value); }, DS_OK},
        {"SetPan 10000", [](IDirectSoundBuffer* b) { return b->SetPan(10000); }, DS_OK},
        {"SetPan -10001", [](IDirectSoundBuffer* b) { return b->SetPan(-10001); },
         DSERR_INVALIDPARAM},
        {"GetPan", [&](IDirectSoundBuffer* b) { return b->GetPan(&value); }, DS_OK},
        {"SetFrequency 22050", [](IDirectSoundBuffer* b) { return b->SetFrequency(22050); }, DS_OK},
        {"SetFrequency 99", [](IDirectSoundBuffer* b) { return b->SetFrequency(99); },
         DSERR_INVALIDPARAM},
        {"SetFrequency 0", [](IDirectSoundBuffer* b) { return b->SetFrequency(0); }, DS_OK},
        {"GetFrequency", [&](IDirectSoundBuffer* b) { return b->GetFrequency(&hertz); }, DS_OK},
    };
    // Each call goes to plain first and then to full, so the values written through value and
    // hertz are those of full.
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(plain), DSERR_CONTROLUNAVAIL) << c.name;
        EXPECT_EQ(c.call(full), c.withFlag) << c.name;
    }
    EXPECT_EQ(hertz, 44100u);  // frequency 0 is the buffer's own rate
    // value was last written by GetPan on full, after SetPan(10000) succeeded and SetPan(-10001)
    // was refused.
    EXPECT_EQ(value, 10000);
}

// Refused, one each: six channels, 12-bit samples, a rate of 50, a stereo 16-bit format whose
// block of 2 is not its 4-byte frame, and a tag other than WAVE_FORMAT_PCM. A size of 0 and both
// location flags together are invalid parameters instead.
TEST_F(DirectSoundTest, FormatsTheMixerCannotPlayAreRefused) {
    Device();
    WAVEFORMATEX misaligned = Pcm(2, 44100, 16);
    misaligned.nBlockAlign = 2;
    WAVEFORMATEX compressed = Pcm(1, 8000, 16);
    compressed.wFormatTag = 2;
    for (const WAVEFORMATEX& format :
         {Pcm(6, 44100, 16), Pcm(1, 44100, 12), Pcm(1, 50, 8), misaligned, compressed}) {
        EXPECT_EQ(TryBuffer(DSBCAPS_STATIC, 400, format), DSERR_BADFORMAT);
    }
    EXPECT_EQ(TryBuffer(DSBCAPS_STATIC, 0, Pcm(1, 44100, 16)), DSERR_INVALIDPARAM);
    EXPECT_EQ(TryBuffer(DSBCAPS_STATIC | DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE, 400,
                        Pcm(1, 44100, 16)),
              DSERR_INVALIDPARAM);
}

// A lock whose range passes the end of the 400-byte buffer is split. For example, 300 + 200 gives
// 100 bytes at base + 300 and 100 bytes from base.
TEST_F(DirectSoundTest, LockWrapsIntoTwoRegionsAndRefusesWhatDoesNotFit) {
    Device();
    IDirectSoundBuffer* buffer = Buffer(DSBCAPS_STATIC, 400);
    std::uint8_t* base = nullptr;
    void* one = nullptr;
    void* two = nullptr;
    DWORD oneBytes = 0, twoBytes = 0;
    ASSERT_EQ(buffer->Lock(0, 400, &one, &oneBytes, &two, &twoBytes, 0), DS_OK);
    base = static_cast<std::uint8_t*>(one);
    EXPECT_EQ(oneBytes, 400u);
    EXPECT_EQ(two, nullptr);
    EXPECT_EQ(twoBytes, 0u);
    ASSERT_EQ(buffer->Lock(300, 200, &one, &oneBytes, &two, &twoBytes, 0), DS_OK);
    EXPECT_EQ(one, base + 300);
    EXPECT_EQ(oneBytes, 100u);
    EXPECT_EQ(two, base);
    EXPECT_EQ(twoBytes, 100u);
    EXPECT_EQ(buffer->Unlock(one, oneBytes, two, twoBytes), DS_OK);
    // A lock that wraps needs the second pointer pair to return its second region.
    EXPECT_EQ(buffer->Lock(300, 200, &one, &oneBytes, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    // Refused in turn: a start at the size (400), a size of 0 without DSBLOCK_ENTIREBUFFER, more
    // bytes than the buffer holds, and a missing first pointer.
    EXPECT_EQ(buffer->Lock(400, 4, &one, &oneBytes, &two, &twoBytes, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 0, &one, &oneBytes, &two, &twoBytes, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 404, &one, &oneBytes, &two, &twoBytes, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 4, nullptr, &oneBytes, &two, &twoBytes, 0), DSERR_INVALIDPARAM);
    std::uint8_t elsewhere[8];
    EXPECT_EQ(buffer->Unlock(elsewhere, 8, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Unlock(base + 396, 8, nullptr, 0), DSERR_INVALIDPARAM);  // runs past the end
}

TEST_F(DirectSoundTest, CursorsFollowTheClockAndOneShotsStopAtTheirEnd) {
    Device();
    // 44100 frames of 2 bytes, so 88200 bytes.
    IDirectSoundBuffer* buffer = Buffer(DSBCAPS_STATIC, 44100 * 2);  // 1 s of mono
    DWORD play = 1, write = 1, status = 9;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    // Advance takes nanoseconds. 250 ms at 44100 Hz is 11025 frames, that is 22050 bytes.
    host_->Advance(250000000);  // 250 ms
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 11025u * 2);
    EXPECT_EQ(write, (11025u + 441u) * 2);  // 10 ms ahead while playing
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    host_->Advance(250000000);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 11025u * 2);  // stop keeps the position
    EXPECT_EQ(write, play);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // Playing a buffer that is already playing keeps its position but drops the loop. After 800 ms
    // more, 1050 ms in all, it passes the 1 s end, stops and reports position 0.
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);  // playing again without the loop flag
    host_->Advance(800000000);
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
    EXPECT_EQ(play, 0u);
    // A position equal to the size (88200) is out of range, since positions run from 0 to 87998.
    EXPECT_EQ(buffer->SetCurrentPosition(44100 * 2), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetCurrentPosition(3), DS_OK);  // rounds down to a whole frame
    ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
    EXPECT_EQ(play, 2u);
}

TEST_F(DirectSoundTest, DuplicateSharesTheSamplesButNotThePosition) {
    Device();
    // 8 bytes hold the four 16-bit samples that Fill writes.
    IDirectSoundBuffer* original = Buffer(DSBCAPS_STATIC | DSBCAPS_CTRLVOLUME, 8);
    IDirectSoundBuffer* copy = nullptr;
    ASSERT_EQ(sound_->DuplicateSoundBuffer(original, &copy), DS_OK);
    // Recorded so that TearDown releases the duplicate too.
    buffers_.push_back(copy);
    Fill(original, {100, 200, 300, 400});
    ASSERT_EQ(original->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // The original runs on for 1 ms before capture starts. That time does not show in the copy,
    // which starts at its own 0.
    host_->Advance(1000000);
    host_->StartAudioCapture();
    ASSERT_EQ(copy->Play(0, 0, 0), DS_OK);
    ASSERT_EQ(original->Stop(), DS_OK);
    // Four frames last 4e9 / 44100 ≈ 90702.9 ns. The integer division gives 90702, and the +1
    // makes sure the fourth frame is reached.
    host_->Advance(4 * 1000000000ull / 44100 + 1);
    std::vector<std::int16_t> out = host_->TakeAudioCapture();
    ASSERT_GE(out.size(), 8u);
    // Each mono sample appears twice because the capture interleaves two channels, both at full
    // gain with no volume or pan set.
    EXPECT_EQ(std::vector<std::int16_t>(out.begin(), out.begin() + 8),
              (std::vector<std::int16_t>{100, 100, 200, 200, 300, 300, 400, 400}));
    LONG volume = 0;
    EXPECT_EQ(copy->GetVolume(&volume), DS_OK);  // the copy has the original's controls
}

// The samples of released buffers serve new buffers of their size: each new buffer starts
// silent whatever its samples held before, and samples that a duplicate still plays stay
// with it.
TEST_F(DirectSoundTest, NewBuffersStartSilentAndSharedSamplesStayWithTheirDuplicate) {
    Device();
    struct Case {
        int bits;
        std::uint8_t silence;
    };
    // Silence is 0 bytes for signed 16-bit samples and 0x80 for unsigned 8-bit ones, the midpoint.
    for (const Case c : {Case{16, 0x00}, Case{8, 0x80}}) {
        SCOPED_TRACE(c.bits);
        const WAVEFORMATEX format = Pcm(1, 8000, c.bits);
        IDirectSoundBuffer* played = Buffer(0, 64, format);
        IDirectSoundBuffer* copy = nullptr;
        ASSERT_EQ(sound_->DuplicateSoundBuffer(played, &copy), DS_OK);
        buffers_.push_back(copy);
        IDirectSoundBuffer* dropped = Buffer(0, 64, format);
        SetAll(played, 0x11);
        SetAll(dropped, 0x22);
        // played is released while its duplicate still holds the samples. dropped is released with
        // nothing else holding its 64 bytes.
        Release(played);
        Release(dropped);
        IDirectSoundBuffer* fresh = Buffer(0, 64, format);
        IDirectSoundBuffer* another = Buffer(0, 64, format);
        const std::vector<std::uint8_t> silent(64, c.silence);
        EXPECT_EQ(Contents(fresh), silent);
        EXPECT_EQ(Contents(another), silent);
        // The duplicate still reads what was written through the released buffer.
        EXPECT_EQ(Contents(copy), std::vector<std::uint8_t>(64, 0x11));
    }
}

TEST_F(DirectSoundTest, PrimaryBufferTakesTheDeviceFormat) {
    Device();
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    // A primary buffer takes no size of its own, so any size given is refused.
    desc.dwBufferBytes = 4;
    IDirectSoundBuffer* primary = nullptr;
    EXPECT_EQ(sound_->CreateSoundBuffer(&desc, &primary, nullptr), DSERR_INVALIDPARAM);
    desc.dwBufferBytes = 0;
    ASSERT_EQ(sound_->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    buffers_.push_back(primary);
    WAVEFORMATEX format = Pcm(2, 44100, 16);
    EXPECT_EQ(primary->SetFormat(&format), DS_OK);
    WAVEFORMATEX read{};
    ASSERT_EQ(primary->GetFormat(&read, sizeof read, nullptr), DS_OK);
    // The whole structure must read back byte for byte, cbSize included.
    EXPECT_EQ(std::memcmp(&read, &format, sizeof read), 0);
    IDirectSoundBuffer* secondary = Buffer(DSBCAPS_STATIC, 400);
    // Only the primary buffer takes a format after creation.
    EXPECT_EQ(secondary->SetFormat(&format), DSERR_INVALIDCALL);
    DSCAPS caps{};
    // GetCaps refuses a structure whose dwSize is not set.
    EXPECT_EQ(sound_->GetCaps(&caps), DSERR_INVALIDPARAM);
    caps.dwSize = sizeof caps;
    ASSERT_EQ(sound_->GetCaps(&caps), DS_OK);
    EXPECT_NE(caps.dwFlags & DSCAPS_PRIMARYSTEREO, 0u);
    EXPECT_NE(caps.dwFlags & DSCAPS_PRIMARY16BIT, 0u);
    EXPECT_GE(caps.dwMaxSecondarySampleRate, 44100u);
}

TEST(MixerGains, VolumeAndPanInHundredthsOfADecibel) {
    struct Case {
        int volume, pan;
        std::int32_t left, right;
    };
    // 65536 x 10^(hundredths / 2000), rounded; a pan attenuates the far side only.
    const Case cases[] = {
        {0, 0, 65536, 65536},    {-600, 0, 32846, 32846}, {0, 10000, 0, 65536},
        {0, -2000, 65536, 6554}, {-10000, 0, 0, 0},       {-600, 600, 16462, 32846},
    };
    for (const Case& c : cases) {
        // Starting at -1 shows that GainsFor writes both gains.
        std::int32_t left = -1, right = -1;
        dsmix::GainsFor(c.volume, c.pan, &left, &right);
        EXPECT_EQ(left, c.left) << c.volume << " " << c.pan;
        EXPECT_EQ(right, c.right) << c.volume << " " << c.pan;
    }
}

TEST(Sdl2Audio, GameSoundOpensTheDefaultDeviceOrTheDummyDriver) {
    auto sdl2 = std::make_unique<host::Sdl2Host>();
    // The raw pointer is kept before the move, so the device name can be read after Install takes
    // ownership.
    host::Sdl2Host* raw = sdl2.get();
    std::unique_ptr<host::Host> previous = host::Install(std::move(sdl2));
    void* object = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_ALL, IID_IDirectSound, &object),
              S_OK);
    auto* sound = static_cast<IDirectSound*>(object);
    EXPECT_EQ(sound->Initialize(nullptr), DS_OK);
    // The host has a device name only while the device is open, and Release of the last reference
    // clears it.
    EXPECT_NE(raw->AudioDeviceName(), "");
    sound->Release();
    EXPECT_EQ(raw->AudioDeviceName(), "");
    // Puts the host that was installed before back in place.
    host::Install(std::move(previous));
}

}  // namespace
