// The host: the only code that touches the real machine (window system, input, audio,
// clocks). The stand-in's platform calls reach the machine only through the current host.
#pragma once

#include <cstdint>
#include <memory>

namespace host {

class Host {
public:
    virtual ~Host() = default;
    virtual const char* Name() const = 0;

    // Monotonic clock in nanoseconds; never goes back.
    virtual std::uint64_t NowNanoseconds() = 0;
    // Blocks the calling thread (headless: advances the virtual clock instead).
    virtual void SleepMilliseconds(std::uint32_t milliseconds) = 0;
    // One pass of a busy wait on the clock (headless: the virtual clock moves on by a
    // microsecond, so spinning code reaches its time as it would on a real machine).
    virtual void SpinPause() {}
};

// The host that the platform calls use. Until one is installed a headless host serves.
Host& Current();
// Installs a host; returns the previous one so a test can put it back.
std::unique_ptr<Host> Install(std::unique_ptr<Host> host);

}  // namespace host
