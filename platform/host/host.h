// The host: the only code that touches the real machine (window system, input, audio,
// clocks). The stand-in's platform calls reach the machine only through the current host.
#pragma once

#include <cstdint>
#include <memory>

namespace host {

// The display's current mode as the machine reports it.
struct DesktopMode {
    int width;
    int height;
    int bitsPerPixel;
    int refreshRate;
};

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

    virtual DesktopMode Desktop() { return {1920, 1080, 32, 60}; }

    // Notes a platform call worth checking in tests (headless keeps them in order).
    virtual void RecordCall(const char* call) {}
    // True when a test asked this call to fail (headless only).
    virtual bool ShouldFail(const char* call) { return false; }
    // Text sent to the debugger output.
    virtual void DebugOutput(const char* text) {}
};

// The host that the platform calls use. Until one is installed a headless host serves.
Host& Current();
// Installs a host; returns the previous one so a test can put it back.
std::unique_ptr<Host> Install(std::unique_ptr<Host> host);

// Shorthands for the current host's call record.
void RecordCall(const char* call);
bool ShouldFail(const char* call);

}  // namespace host
