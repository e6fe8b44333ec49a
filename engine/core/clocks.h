// The engine's time sources: milliseconds, microseconds from the best counter start-up
// found, the local date and time, and a wait that keeps the window responsive.
#pragma once

#include <cstdint>

#include "platform/win32/win32.h"

// Local date and time.
struct DateRecord {
    int year;
    int month;  // 1 to 12
    int day;
    int hour;
    int minute;
    int second;
};

// The date and time fields of a SYSTEMTIME.
void DateRecordFromSystemTime(const SYSTEMTIME& time, DateRecord* date);

// The multimedia timer's milliseconds masked to 31 bits: never negative, wraps after about
// 24.8 days.
int GetMilliCount();
// Microseconds since an arbitrary start: with the flag 1 (and the engine started on a
// processor with a time-stamp counter) from the processor's counter, else from the
// performance counter when start-up chose it, else from the millisecond clock.
std::int64_t GetMicroCount(int useProcessorCounter);
// 0.
int GetLocalDateTime(DateRecord* date);
// Waits the milliseconds: sleeping and processing window messages until 4 ms before the
// end, then spinning for precision. 0.
int WaitMillis(int milliseconds);
