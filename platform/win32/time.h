// Clocks of the platform interface (kernel32 and winmm), over the host's monotonic clock.
#pragma once

#include "platform/win32/win32_types.h"

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

using MMRESULT = UINT;
inline constexpr MMRESULT TIMERR_NOERROR = 0;
inline constexpr MMRESULT TIMERR_NOCANDO = 97;

// Milliseconds of the host clock, wrapping at 2^32 as the real call does.
DWORD timeGetTime();
DWORD GetTickCount();
// The full 64-bit millisecond count underneath; comparisons that must survive the
// 32-bit wrap use this.
ULONGLONG GetTickCount64();
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
void Sleep(DWORD milliseconds);
// The processor's spin-wait hint, for loops that busy-wait on a clock.
void YieldProcessor();
void GetLocalTime(SYSTEMTIME* time);

struct TIMECAPS {
    UINT wPeriodMin;
    UINT wPeriodMax;
};
// The timer's finest and coarsest periods in milliseconds (1 and 1000000).
MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size);

// Timer resolution requests; every begin must be paired with an end of the same period.
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);
// Number of begin requests not yet ended (tests check the pairing).
int OutstandingTimePeriods();
