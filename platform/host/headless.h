// The headless host: no display or audio; a virtual clock that Sleep advances; the
// platform calls worth checking are recorded in order, and tests can make calls fail.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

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

    DesktopMode Desktop() override { return desktop_; }
    void SetDesktop(const DesktopMode& mode) { desktop_ = mode; }

    void RecordCall(const char* call) override;
    bool ShouldFail(const char* call) override;
    void DebugOutput(const char* text) override;

    // The calls recorded so far, oldest first.
    std::vector<std::string> Calls() const;
    void ClearCalls();
    // Makes every later call of that name fail (until cleared).
    void FailCall(const std::string& call);
    void ClearFailures();
    // Everything sent to the debugger output, in order.
    std::string DebugText() const;

private:
    // Starts a little after zero so that "time 0" is never mistaken for "unset".
    std::atomic<std::uint64_t> now_{1000000000ull};
    DesktopMode desktop_{1920, 1080, 32, 60};
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::set<std::string> failing_;
    std::string debugText_;
};

// The current host when it is a headless one, else null.
HeadlessHost* CurrentHeadless();

}  // namespace host
