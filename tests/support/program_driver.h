// The whole program on the headless host, driven frame by frame as a player drives it. The
// program runs on a thread of its own and stops after every frame it presents until the
// test lets it go on; keys go in through the host's scripted events and reach the program
// at its next message pass. Between two frames the program stands still, so the test can
// read what the player sees: the presented frame, the window, the play scene's state, the
// files the game wrote.
//
//   ProgramDriver program(host);
//   program.Start();
//   program.RunUntil([&] { return ...; }, 600);
//   program.Tap(kKeyDecide);
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "game/framework/entry.h"
#include "game/framework/scene_loop.h"
#include "game/framework/title_scene.h"
#include "game/play/play_scene.h"
#include "platform/host/headless.h"
#include "tests/support/golden_picture.h"

// A key by its Windows virtual key and DirectInput key code, as the default key-to-pad map
// reads them.
struct ProgramKey {
    int virtualKey;
    int keyCode;
};
namespace program_keys {
inline constexpr ProgramKey kEscape{0x1B, 0x01};
inline constexpr ProgramKey kDown{0x28, 0xD0};
inline constexpr ProgramKey kUp{0x26, 0xC8};
inline constexpr ProgramKey kLeft{0x25, 0xCB};
inline constexpr ProgramKey kRight{0x27, 0xCD};
inline constexpr ProgramKey kZ{0x5A, 0x2C};      // pad button 0: decide, keep facing
inline constexpr ProgramKey kX{0x58, 0x2D};      // pad button 1: cancel, jump, craft once
inline constexpr ProgramKey kC{0x43, 0x2E};      // pad button 2: run, the window's square
inline constexpr ProgramKey kA{0x41, 0x1E};      // pad button 3: mine and hit
inline constexpr ProgramKey kS{0x53, 0x1F};      // pad button 4: crafting, closes windows
inline constexpr ProgramKey kD{0x44, 0x20};      // pad button 5: use
inline constexpr ProgramKey kQ{0x51, 0x10};      // pad button 6: the hotbar to the left
inline constexpr ProgramKey kW{0x57, 0x11};      // pad button 7: the hotbar to the right
inline constexpr ProgramKey kSpace{0x20, 0x39};  // pad button 9: pause, the window's start
}  // namespace program_keys

class ProgramDriver {
public:
    explicit ProgramDriver(host::HeadlessHost* host) : host_(host) {}
    ProgramDriver(const ProgramDriver&) = delete;
    ProgramDriver& operator=(const ProgramDriver&) = delete;
    // A program still running is asked to close (in play the window's close saves first, as
    // Escape does) and runs freely to its end.
    ~ProgramDriver() { Finish(); }

    // Starts the program with the game's own scenes; it runs up to its first frame.
    void Start() {
        host_->SetPresentHook([this] { HoldAfterFrame(); });
        std::unique_lock lock(mutex_);
        allowed_ = 1;
        thread_ = std::thread([this] {
            const int code = RunProgram([this] {
                SceneSet scenes = BuildGameScenes();
                std::lock_guard lock(mutex_);
                play_ = static_cast<PlayScene*>(scenes.play.get());
                title_ = static_cast<TitleScene*>(scenes.title.get());
                return scenes;
            });
            std::lock_guard lock(mutex_);
            exitCode_ = code;
            ended_ = true;
            play_ = nullptr;
            title_ = nullptr;
            changed_.notify_all();
        });
        changed_.wait(lock, [this] { return ended_ || presented_ >= allowed_; });
    }

    // Lets the program present `frames` more frames; false when it ended before.
    bool RunFrames(int frames) {
        released_ = 0;
        std::unique_lock lock(mutex_);
        allowed_ = presented_ + frames;
        changed_.notify_all();
        changed_.wait(lock, [this] { return ended_ || presented_ >= allowed_; });
        return presented_ >= allowed_;
    }

    // Frames until `done` holds, checked before the first and after each; at most `limit`.
    bool RunUntil(const std::function<bool()>& done, int limit) {
        for (int frame = 0; frame < limit; ++frame) {
            if (done()) return true;
            if (!RunFrames(1)) return done();
        }
        return done();
    }

    bool Ended() {
        std::lock_guard lock(mutex_);
        return ended_;
    }

    // Waits for the program's end (letting it run freely) and gives its exit code.
    int Finish() {
        if (!thread_.joinable()) return exitCode_;
        {
            std::lock_guard lock(mutex_);
            if (!ended_) {
                host::Event close;
                close.kind = host::EventKind::kClose;
                host_->Push(close);
            }
            free_ = true;
            changed_.notify_all();
        }
        thread_.join();
        host_->SetPresentHook({});
        return exitCode_;
    }

    // Waits for the program to end by itself within `limit` more frames.
    bool RunToEnd(int limit) {
        for (int frame = 0; frame < limit; ++frame)
            if (!RunFrames(1)) break;
        if (!Ended()) return false;
        Finish();
        return true;
    }

    // The game's play scene while the program runs (between two frames only).
    PlayScene& Play() {
        std::lock_guard lock(mutex_);
        return *play_;
    }
    PlayState& State() { return Play().State(); }
    TitleScene& Title() {
        std::lock_guard lock(mutex_);
        return *title_;
    }

    // ---- Keys: each goes down or up at the program's next message pass ----
    void KeyDown(ProgramKey key) { PushKey(key, host::EventKind::kKeyDown); }
    void KeyUp(ProgramKey key) { PushKey(key, host::EventKind::kKeyUp); }
    // Held for `frames` frames, then let go for one: a press the program sees once.
    void Tap(ProgramKey key, int frames = 1) {
        KeyDown(key);
        RunFrames(frames);
        KeyUp(key);
        RunFrames(1);
    }
    // Held for `frames` frames and let go with the next frame.
    void Hold(ProgramKey key, int frames) {
        KeyDown(key);
        RunFrames(frames);
        KeyUp(key);
        released_ = key.keyCode;
    }
    // Down for one frame and let go with the next one, which may press another key: a run of
    // different keys takes a frame each. The same key again waits a frame, for the program
    // to see it up in between.
    void Press(ProgramKey key) {
        if (released_ == key.keyCode) RunFrames(1);
        Hold(key, 1);
    }

    // The frame shown last.
    RgbaPicture ShownFrame() const {
        const host::HeadlessHost::Frame frame = host_->LastFrame();
        return PictureFromXrgb(frame.width, frame.height, frame.pixels);
    }

private:
    void PushKey(ProgramKey key, host::EventKind kind) {
        host::Event event;
        event.kind = kind;
        event.virtualKey = key.virtualKey;
        event.scanCode = key.keyCode;
        host_->Push(event);
    }

    // On the program's thread, after each presented frame.
    void HoldAfterFrame() {
        std::unique_lock lock(mutex_);
        ++presented_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return free_ || presented_ < allowed_; });
    }

    host::HeadlessHost* host_;
    int released_ = 0;  // the key let go after the last frame, until the next one
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    long long presented_ = 0;
    long long allowed_ = 0;
    bool free_ = false;
    bool ended_ = false;
    int exitCode_ = -1;
    PlayScene* play_ = nullptr;
    TitleScene* title_ = nullptr;
};
