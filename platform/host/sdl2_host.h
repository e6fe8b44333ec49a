// The sdl2 host: the real machine through SDL2. The program uses it when a display is
// available.
#pragma once

#include <memory>

#include "platform/host/host.h"

namespace host {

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

private:
    bool started_ = false;
};

// The host for the program: sdl2 when a display is available, headless otherwise.
std::unique_ptr<Host> MakeProgramHost();

}  // namespace host
