/*
 * Derives every clock from host::Current().NowNanoseconds(): the millisecond calls divide it by
 * 10^6 and the performance counter returns it unchanged at a fixed frequency of 10^9, so all of
 * them advance together with whatever clock the host provides. Sleeping and the spin hint pass
 * straight to the host. Timer periods are only counted in gOutstandingPeriods; no resolution is
 * changed.
 */
#include "platform/win32/time.h"

#include <atomic>

#include "platform/host/host.h"

namespace {

// The performance counter ticks in nanoseconds.
constexpr LONGLONG kCounterFrequency = 1000000000;

std::atomic<int> gOutstandingPeriods{0};

ULONGLONG NowMilliseconds() {
    // Truncating division: 1999999 ns is 1 ms.
    return host::Current().NowNanoseconds() / 1000000u;
}

}  // namespace

DWORD timeGetTime() {
    // The cast keeps the low 32 bits: 2^32 + 5 ms reads as 5.
    return static_cast<DWORD>(NowMilliseconds());
}
DWORD GetTickCount() {
    return static_cast<DWORD>(NowMilliseconds());
}
ULONGLONG GetTickCount64() {
    return NowMilliseconds();
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) return FALSE;
    count->QuadPart = static_cast<LONGLONG>(host::Current().NowNanoseconds());
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    frequency->QuadPart = kCounterFrequency;
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    host::Current().SleepMilliseconds(milliseconds);
}

void YieldProcessor() {
    host::Current().SpinPause();
}

void GetLocalTime(SYSTEMTIME* out) {
    if (!out) return;
    const host::CalendarTime now = host::Current().LocalTimeNow();
    out->wYear = static_cast<WORD>(now.year);
    out->wMonth = static_cast<WORD>(now.month);
    out->wDayOfWeek = static_cast<WORD>(now.weekday);
    out->wDay = static_cast<WORD>(now.day);
    out->wHour = static_cast<WORD>(now.hour);
    out->wMinute = static_cast<WORD>(now.minute);
    out->wSecond = static_cast<WORD>(now.second);
    // The host's calendar time carries no milliseconds, so this is always 0.
    out->wMilliseconds = 0;
}

MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size) {
    if (!caps || size != sizeof(TIMECAPS)) return TIMERR_NOCANDO;
    caps->wPeriodMin = 1;
    caps->wPeriodMax = 1000000;
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period) {
    if (period == 0) return TIMERR_NOCANDO;
    ++gOutstandingPeriods;
    return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT period) {
    // Only the count is checked: the period is not matched against any begin, and an end with
    // nothing outstanding fails.
    if (period == 0 || gOutstandingPeriods.load() <= 0) return TIMERR_NOCANDO;
    --gOutstandingPeriods;
    return TIMERR_NOERROR;
}

int OutstandingTimePeriods() {
    return gOutstandingPeriods.load();
}
