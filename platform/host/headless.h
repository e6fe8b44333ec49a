// The headless host: no display or audio; a virtual clock that Sleep advances.
#pragma once

#include <atomic>

#include "platform/host/host.h"

namespace host {

class HeadlessHost : public Host {
public:
    const char* Name() const override { return "headless"; }
    std::uint64_t NowNanoseconds() override { return now_.load(); }
    void SleepMilliseconds(std::uint32_t milliseconds) override {
        now_ += std::uint64_t{milliseconds} * 1000000u;
    }
    void SpinPause() override { now_ += 1000u; }
    // Moves the virtual clock without a Sleep call (tests).
    void Advance(std::uint64_t nanoseconds) { now_ += nanoseconds; }

private:
    // Starts a little after zero so that "time 0" is never mistaken for "unset".
    std::atomic<std::uint64_t> now_{1000000000ull};
};

}  // namespace host
