#include "platform/win32/time.h"

#include <atomic>
#include <ctime>

#include "platform/host/host.h"

namespace {

// The performance counter ticks in nanoseconds.
constexpr LONGLONG kCounterFrequency = 1000000000;

std::atomic<int> gOutstandingPeriods{0};

ULONGLONG NowMilliseconds() {
    return host::Current().NowNanoseconds() / 1000000u;
}

}  // namespace

DWORD timeGetTime() {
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
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    out->wYear = static_cast<WORD>(local.tm_year + 1900);
    out->wMonth = static_cast<WORD>(local.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    out->wDay = static_cast<WORD>(local.tm_mday);
    out->wHour = static_cast<WORD>(local.tm_hour);
    out->wMinute = static_cast<WORD>(local.tm_min);
    out->wSecond = static_cast<WORD>(local.tm_sec);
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
    if (period == 0 || gOutstandingPeriods.load() <= 0) return TIMERR_NOCANDO;
    --gOutstandingPeriods;
    return TIMERR_NOERROR;
}

int OutstandingTimePeriods() {
    return gOutstandingPeriods.load();
}
