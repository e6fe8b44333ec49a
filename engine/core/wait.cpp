#include "engine/core/clocks.h"
#include "engine/core/window.h"
#include "platform/win32/win32.h"

int WaitMillis(int milliseconds) {
    const std::int64_t start = GetMicroCount(0);
    const std::int64_t duration = static_cast<std::int64_t>(milliseconds) * 1000;
    // The last 4 ms are spun, since a sleep may overshoot by more than that.
    constexpr std::int64_t kSpinTail = 4000;
    if (duration > kSpinTail) {
        bool ending = ProcessWindowMessages() != 0;
        while (!ending && GetMicroCount(0) < start + duration - kSpinTail) {
            Sleep(1);
            ending = ProcessWindowMessages() != 0;
        }
    }
    // The spin runs to the end even when the program is to end, so callers always wait
    // their full time.
    while (GetMicroCount(0) < start + duration)
        YieldProcessor();
    return 0;
}
