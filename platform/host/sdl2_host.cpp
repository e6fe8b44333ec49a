#include "platform/host/sdl2_host.h"

#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/headless.h"

#if BRASK_HAVE_SDL2
#include <SDL.h>
#endif

namespace host {

#if BRASK_HAVE_SDL2

namespace {

// SDL falls back on a driver without a screen when no display answers; that counts as a
// display only when it was asked for by name.
bool IsRealDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    bool screenless = std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return !screenless || (asked && std::strcmp(asked, driver) == 0);
}

}  // namespace

Sdl2Host::Sdl2Host() {
    // The window's surface stays the window's own pixels: SDL would otherwise back it with a
    // render driver, which makes the window again (see PresentFrame).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    started_ = IsRealDisplay();
    if (!started_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    StartInput();
}

Sdl2Host::~Sdl2Host() {
    CloseWindow();
    CloseAudio();
    if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_AudioQuit();  // also a dummy driver started without the subsystem
    if (!started_) return;
    EndInput();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

DesktopMode Sdl2Host::Desktop() {
    SDL_DisplayMode mode{};
    if (!started_ || SDL_GetDesktopDisplayMode(0, &mode) != 0) return {640, 480, 32, 60};
    // The depth as Windows counts it: the storage per pixel (XRGB8888 is 32 bits).
    int bits = SDL_BYTESPERPIXEL(mode.format) * 8;
    return {mode.w, mode.h, bits, mode.refresh_rate};
}

#else

Sdl2Host::Sdl2Host() = default;
Sdl2Host::~Sdl2Host() = default;
void Sdl2Host::StartInput() {}
void Sdl2Host::EndInput() {}
DesktopMode Sdl2Host::Desktop() {
    return {640, 480, 32, 60};
}

#endif

// POSIX clocks: <chrono> cannot be compiled with the program's CP932 execution charset.
std::uint64_t Sdl2Host::NowNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(now.tv_nsec);
}

void Sdl2Host::SleepMilliseconds(std::uint32_t milliseconds) {
    timespec wait{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

void Sdl2Host::WaitUntilNanoseconds(std::uint64_t time) {
    const std::uint64_t now = NowNanoseconds();
    if (time <= now) return;
    const std::uint64_t left = time - now;
    timespec wait{static_cast<time_t>(left / 1000000000u), static_cast<long>(left % 1000000000u)};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

std::unique_ptr<Host> MakeProgramHost() {
    auto sdl2 = std::make_unique<Sdl2Host>();
    if (sdl2->Started()) return sdl2;
    return nullptr;
}

}  // namespace host
