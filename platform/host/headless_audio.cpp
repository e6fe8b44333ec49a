// The headless host's clock across threads and its virtual audio device.
#include <sched.h>
#include <time.h>

#include "platform/host/headless.h"

namespace host {
namespace {

constexpr AudioFormat kHeadlessAudio{44100, 2};
// Frames handed to the callback per call while capturing.
constexpr int kCaptureChunkFrames = 1024;
// A sleeping background thread gives up waiting for the clock after this much real time,
// so that a test that stops driving the clock never hangs on it.
constexpr int kMaxRealWaitMilliseconds = 200;

void RealSleepOneMillisecond() {
    timespec wait{0, 1000000L};
    nanosleep(&wait, nullptr);
}

}  // namespace

void HeadlessHost::SleepMilliseconds(std::uint32_t milliseconds) {
    const std::uint64_t span = std::uint64_t{milliseconds} * 1000000u;
    if (!IsProgramThread()) {
        now_ += span;
        return;
    }
    if (span == 0) {
        sched_yield();  // Sleep(0) gives up the rest of the time slice and nothing more
        return;
    }
    const std::uint64_t until = now_.load() + span;
    for (int waited = 0; now_.load() < until && waited < kMaxRealWaitMilliseconds; ++waited) {
        RealSleepOneMillisecond();
    }
}

bool HeadlessHost::OpenAudio(AudioCallback callback, void* context, AudioFormat* format) {
    std::lock_guard lock(audioMutex_);
    if (!audioPresent_ || audioOpen_ || !callback) return false;
    audioOpen_ = true;
    audioCallback_ = callback;
    audioContext_ = context;
    audioOpenedAt_ = now_.load();
    audioFramesDone_ = 0;
    if (format) *format = kHeadlessAudio;
    return true;
}

void HeadlessHost::CloseAudio() {
    std::lock_guard lock(audioMutex_);
    audioOpen_ = false;
    audioCallback_ = nullptr;
    audioContext_ = nullptr;
}

void HeadlessHost::AudioCatchUp() {
    std::lock_guard lock(audioMutex_);
    if (!audioOpen_) return;
    const std::uint64_t elapsed = now_.load() - audioOpenedAt_;
    const std::uint64_t due = elapsed / 1000000u * kHeadlessAudio.rate / 1000u +
                              elapsed % 1000000u * kHeadlessAudio.rate / 1000000000u;
    while (audioFramesDone_ < due) {
        const std::uint64_t left = due - audioFramesDone_;
        if (!capturing_) {
            const int frames = left > 0x10000000u ? 0x10000000 : static_cast<int>(left);
            audioCallback_(audioContext_, nullptr, frames);
            audioFramesDone_ += static_cast<std::uint64_t>(frames);
            continue;
        }
        const int frames =
            left > kCaptureChunkFrames ? kCaptureChunkFrames : static_cast<int>(left);
        const std::size_t start = capture_.size();
        capture_.resize(start + static_cast<std::size_t>(frames) * kHeadlessAudio.channels);
        audioCallback_(audioContext_, capture_.data() + start, frames);
        audioFramesDone_ += static_cast<std::uint64_t>(frames);
    }
}

std::string HeadlessHost::AudioDeviceName() {
    std::lock_guard lock(audioMutex_);
    return audioOpen_ ? "headless" : "";
}

void HeadlessHost::SetAudioDevicePresent(bool present) {
    std::lock_guard lock(audioMutex_);
    audioPresent_ = present;
}

bool HeadlessHost::AudioOpen() {
    std::lock_guard lock(audioMutex_);
    return audioOpen_;
}

void HeadlessHost::StartAudioCapture() {
    AudioCatchUp();  // what was due before the capture started is not part of it
    std::lock_guard lock(audioMutex_);
    capturing_ = true;
    capture_.clear();
}

std::vector<std::int16_t> HeadlessHost::TakeAudioCapture() {
    AudioCatchUp();
    std::lock_guard lock(audioMutex_);
    std::vector<std::int16_t> taken;
    taken.swap(capture_);
    return taken;
}

}  // namespace host
