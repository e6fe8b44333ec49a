/*
 * Reads the engine's clocks: GetMicroCount tries the processor's time-stamp counter, then the
 * performance counter, then the multimedia timer, and scales counts to microseconds through a
 * 128-bit product. Milliseconds and the local date come straight from the system.
 */
#include "engine/core/clocks.h"

#include "engine/core/numbers.h"
#include "engine/core/system_state.h"

namespace {

// count * 1000000 / frequency, with the product formed in 128 bits so that a large count
// cannot overflow it.
std::int64_t ScaleToMicroseconds(std::uint64_t count, std::uint64_t frequency) {
    const std::uint64_t million = 1000000;
    Uint128 product;
    // A count near 2^62 times a million is about 2^82, past 64 bits, so the multiply is done in
    // 128 bits before the divide.
    Mul64x64To128(&count, &million, &product);
    std::uint64_t quotient = 0;
    Div128By64(&product, &frequency, &quotient);
    return static_cast<std::int64_t>(quotient);
}

}  // namespace

int GetMilliCount() {
    return static_cast<int>(timeGetTime() & 0x7FFFFFFFu);
}

std::int64_t GetMicroCount(int useProcessorCounter) {
    const SystemReportInfo& report = gSystemState.report;
    // Only a flag of exactly 1, together with the start-up report and a positive clock, takes this
    // path; any other value falls through.
    if (useProcessorCounter == 1 && report.processorCounterUsable && gSystemState.run.initialised &&
        report.processorClock > 0) {
        return ScaleToMicroseconds(ReadTimeStampCounter(),
                                   static_cast<std::uint64_t>(report.processorClock));
    }
    if (gSystemState.performanceCounterUsable && gSystemState.performanceFrequency > 0) {
        LARGE_INTEGER count;
        QueryPerformanceCounter(&count);
        return ScaleToMicroseconds(static_cast<std::uint64_t>(count.QuadPart),
                                   static_cast<std::uint64_t>(gSystemState.performanceFrequency));
    }
    // Last resort: one-millisecond resolution, and the value follows timeGetTime's 32-bit wrap.
    return static_cast<std::int64_t>(timeGetTime()) * 1000;
}

void DateRecordFromSystemTime(const SYSTEMTIME& time, DateRecord* date) {
    date->year = time.wYear;
    date->month = time.wMonth;
    date->day = time.wDay;
    date->hour = time.wHour;
    date->minute = time.wMinute;
    date->second = time.wSecond;
}

int GetLocalDateTime(DateRecord* date) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    DateRecordFromSystemTime(now, date);
    return 0;
}
