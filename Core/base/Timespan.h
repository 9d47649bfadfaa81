// The engine's time values: Date, a point in time, and Timespan, a duration. Both are signed 64-bit
// counts of microseconds held as two 32-bit words, low word first; a Date counts from
// 1970-01-01 00:00:00 UTC on the proleptic Gregorian calendar.
#pragma once

#include "Core/base/Types.h"

class Date {
public:
    // Bounds of the text form: 1601-01-01 00:00:00.000000 and 30828-09-14 02:48:05.477580, the span of
    // the system's 64-bit file time. Calendar fields reach at most the last instant of MaxYear.
    static constexpr i64 MinValue = -11644473600000000LL;
    static constexpr i64 MaxValue = 910692730085477580LL;
    static constexpr i32 MinYear = 1970;
    static constexpr i32 MaxYear = 30827;

    // The current time (system clock, UTC).
    Date();
    // The value made of its two words (also the form in which Timespan values travel).
    Date(u32 low, u32 high) : _low(low), _high(high) {}
    // The calendar time (UTC) of the fields after clamping each of them: year to MinYear..MaxYear,
    // month to 1..12, day to 1..31 and then to the last day of the month, hour to 0..23, minute and
    // second to 0..59, millisecond to 0..999.
    Date(i32 year, i32 month, i32 day, i32 hour, i32 minute, i32 second, i32 millisecond);

    Date(const Date&) = default;
    Date& operator=(const Date& other) = default;

    i64 value() const { return i64(u64(_high) << 32 | _low); }
    u32 low() const { return _low; }
    u32 high() const { return _high; }

    // "%02u.%02u.%4u %02u:%02u:%02u.%04u": day.month.year hour:minute:second.millisecond (UTC),
    // through StringUtil::format into str (max_len bytes). A value outside MinValue..MaxValue prints
    // as the nearer bound. Returns what StringUtil::format returns.
    int to_string(u32 max_len, char* str) const;

    // Reads day, month, year, hour, minute, second (2, 2, 4, 2, 2, 2 digits at most) and a
    // millisecond of up to 4 digits, skipping every non-digit before and between them; missing
    // fields are 0. The fields then pass the clamps of the calendar constructor. An empty or null
    // text gives 0. Always true.
    bool parse(const char* text);

    friend bool operator==(const Date& a, const Date& b) { return a.value() == b.value(); }
    friend bool operator!=(const Date& a, const Date& b) { return a.value() != b.value(); }
    friend bool operator<(const Date& a, const Date& b) { return a.value() < b.value(); }
    friend bool operator>(const Date& a, const Date& b) { return a.value() > b.value(); }
    friend bool operator<=(const Date& a, const Date& b) { return a.value() <= b.value(); }
    friend bool operator>=(const Date& a, const Date& b) { return a.value() >= b.value(); }

private:
    u32 _low, _high;
};

// Microsecond units of a Timespan.
namespace TimeUnits {
constexpr i64 Millisecond = 1000;
constexpr i64 Second = 1000000;
constexpr i64 Minute = 60000000;
constexpr i64 Hour = 3600000000LL;
constexpr i64 Day = 86400000000LL;
} // namespace TimeUnits

class Timespan {
public:
    Timespan() : _low(0), _high(0) {}
    Timespan(u32 low, u32 high) : _low(low), _high(high) {}

    i64 value() const { return i64(u64(_high) << 32 | _low); }
    u32 low() const { return _low; }
    u32 high() const { return _high; }

    Timespan& operator-=(const Timespan& other);

    // "%u days %02u:%02u:%02u.%04u\n": days, hours 0..23, minutes, seconds, milliseconds, ending
    // with a line feed. A null str or a max_len of 0 is an assertion failure (result -1).
    int to_string(u32 max_len, char* str) const;

    // Reads the days (every digit), then hours, minutes and seconds (2 digits each) and up to 4
    // digits of milliseconds, skipping every non-digit before and between them; hours are capped at
    // 23, minutes and seconds at 59, milliseconds at 999. An empty or null text gives 0. Always true.
    bool parse(const char* text);

private:
    void set(i64 value) {
        _low = u32(u64(value));
        _high = u32(u64(value) >> 32);
    }

    u32 _low, _high;
};
