// The sdl2 host: the real machine through SDL2. The program uses it when a display is
// available.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/host.h"
#include "platform/host/instance_lock.h"

struct SDL_Window;

namespace host {

class Sdl2Pads;
struct Sdl2PadsDeleter {
    void operator()(Sdl2Pads* pads) const;
};

class Sdl2Host : public Host {
public:
    // Starts SDL's video subsystem; Started () tells whether a display answered.
    Sdl2Host();
    ~Sdl2Host() override;
    bool Started() const { return started_; }

    const char* Name() const override { return "sdl2"; }
    std::uint64_t NowNanoseconds() override;
    void SleepMilliseconds(std::uint32_t milliseconds) override;
    DesktopMode Desktop() override;

    bool OpenWindow(const WindowSpec& spec) override;
    void CloseWindow() override;
    void SetWindowTitle(const std::string& utf8) override;
    void SetWindowClientSize(int width, int height) override;
    void SetWindowPosition(int x, int y) override;
    void SetWindowVisible(bool visible) override;
    bool PollEvent(Event* event) override;

    LockTake AcquireInstanceLock(const std::string& name) override;
    void ReleaseInstanceLock(const std::string& name) override;
    bool IsInstanceLockHeldElsewhere(const std::string& name) override;

    // ---- Input devices: SDL's keyboard state and mouse, its game controllers (and raw
    // joysticks it has no mapping for) with hot-plug and rumble ----
    void ReadKeyboard(std::uint8_t keys[256]) override;
    MouseState ReadMouse() override;
    bool PadInSlot(int slot, PadInfo* info) override;
    bool ReadPad(int slot, PadState* state) override;
    bool SetPadRumble(int slot, int low, int high) override;

    // ---- Presentation: frames go into the window's own surface, scaled to it.
    void PresentFrame(const std::uint32_t* pixels, int width, int height, int pitch) override;
    std::uint64_t RefreshPeriodNanoseconds() override;
    void WaitUntilNanoseconds(std::uint64_t time) override;

    // ---- Audio output: SDL's default device, or its dummy driver where there is none ----
    bool OpenAudio(AudioCallback callback, void* context, AudioFormat* format) override;
    void CloseAudio() override;
    std::string AudioDeviceName() override;

    // ---- Window services: SDL's clipboard and mouse cursor ----
    bool GetClipboardText(std::string* utf8) override;
    bool SetClipboardText(const std::string& utf8) override;
    void SetCursorVisible(bool visible) override;

private:
    void StartInput();
    void EndInput();

    static void AudioTrampoline(void* self, std::uint8_t* stream, int length);
    std::uint32_t audioDevice_ = 0;
    std::string audioDriver_;
    AudioCallback audioCallback_ = nullptr;
    void* audioContext_ = nullptr;
    int audioChannels_ = 2;

    bool started_ = false;
    SDL_Window* window_ = nullptr;
    InstanceLocks locks_;
    std::unique_ptr<Sdl2Pads, Sdl2PadsDeleter> pads_;
    int wheel_ = 0;           // notches since the last mouse read
    bool composing_ = false;  // an input method's composition is shown
};

// The host for the program: sdl2 when a display is available, null otherwise (only tests
// choose the headless host; a player without a display is told so).
std::unique_ptr<Host> MakeProgramHost();

}  // namespace host
