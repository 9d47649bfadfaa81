// The system clock behind Date (GetSystemTimeAsFileTime on Windows).
#include "Core/base/Timespan.h"

#include <ctime>

Date::Date() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    const u64 value = u64(i64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000);
    _low = u32(value);
    _high = u32(value >> 32);
}
