#include "Core/base/Timespan.h"

#include "Core/base/Debug.h"
#include "Core/str/StringUtil.h"

namespace {

struct CivilTime {
    i64 year;
    u32 month, day, hour, minute, second, millisecond;
};

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12, day 1..31). Years are counted
// from March so that the leap day ends a year; 400-year eras have 146097 days.
i64 days_from_civil(i64 year, u32 month, u32 day) {
    const i64 y = month <= 2 ? year - 1 : year;
    const i64 era = (y >= 0 ? y : y - 399) / 400;
    const i64 year_of_era = y - era * 400;
    const i64 day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const i64 day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

CivilTime civil_from_value(i64 value) {
    i64 days = value / TimeUnits::Day;
    i64 rest = value % TimeUnits::Day;
    if (rest < 0) {
        rest += TimeUnits::Day;
        --days;
    }
    const i64 z = days + 719468;
    const i64 era = (z >= 0 ? z : z - 146096) / 146097;
    const i64 day_of_era = z - era * 146097;
    const i64 year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const i64 day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const i64 mp = (5 * day_of_year + 2) / 153;
    CivilTime t;
    t.day = u32(day_of_year - (153 * mp + 2) / 5 + 1);
    t.month = u32(mp < 10 ? mp + 3 : mp - 9);
    t.year = year_of_era + era * 400 + (t.month <= 2 ? 1 : 0);
    t.hour = u32(rest / TimeUnits::Hour);
    t.minute = u32(rest / TimeUnits::Minute % 60);
    t.second = u32(rest / TimeUnits::Second % 60);
    t.millisecond = u32(rest / TimeUnits::Millisecond % 1000);
    return t;
}

bool is_leap_year(i64 year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

u32 days_in_month(i64 year, u32 month) {
    static const u8 days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

i32 clamp(i32 v, i32 low, i32 high) {
    return v < low ? low : (v > high ? high : v);
}

inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads the fields of a date or time text: every non-digit before a field is skipped, then the
// field takes digits up to its width (0: unlimited). Arithmetic wraps instead of overflowing.
class FieldReader {
public:
    explicit FieldReader(const char* text) : _p(text) {}

    u64 next(u32 width) {
        while (*_p && !is_digit(*_p))
            ++_p;
        u64 v = 0;
        for (u32 n = 0; is_digit(*_p) && (width == 0 || n < width); ++n, ++_p)
            v = v * 10 + u64(*_p - '0');
        return v;
    }

private:
    const char* _p;
};

i32 capped(u64 v, i32 high) {
    return v > u64(high) ? high : i32(v);
}

} // namespace

Date::Date(i32 year, i32 month, i32 day, i32 hour, i32 minute, i32 second, i32 millisecond) {
    year = clamp(year, MinYear, MaxYear);
    month = clamp(month, 1, 12);
    day = clamp(day, 1, 31);
    day = clamp(day, 1, i32(days_in_month(year, u32(month))));
    const i64 value = days_from_civil(year, u32(month), u32(day)) * TimeUnits::Day +
                      clamp(hour, 0, 23) * TimeUnits::Hour + clamp(minute, 0, 59) * TimeUnits::Minute +
                      clamp(second, 0, 59) * TimeUnits::Second + clamp(millisecond, 0, 999) * TimeUnits::Millisecond;
    _low = u32(u64(value));
    _high = u32(u64(value) >> 32);
}

int Date::to_string(u32 max_len, char* str) const {
    i64 v = value();
    v = v < MinValue ? MinValue : (v > MaxValue ? MaxValue : v);
    const CivilTime t = civil_from_value(v);
    return StringUtil::format(str, max_len, "%02u.%02u.%4u %02u:%02u:%02u.%04u", t.day, t.month, u32(t.year), t.hour,
                              t.minute, t.second, t.millisecond);
}

bool Date::parse(const char* text) {
    if (StringUtil::is_empty(text)) {
        *this = Date(0, 0);
        return true;
    }
    FieldReader fields(text);
    const i32 day = capped(fields.next(2), 99);
    const i32 month = capped(fields.next(2), 99);
    const i32 year = capped(fields.next(4), 9999);
    const i32 hour = capped(fields.next(2), 99);
    const i32 minute = capped(fields.next(2), 99);
    const i32 second = capped(fields.next(2), 99);
    const i32 millisecond = capped(fields.next(4), 9999);
    *this = Date(year, month, day, hour, minute, second, millisecond);
    return true;
}

Timespan& Timespan::operator-=(const Timespan& other) {
    set(i64(u64(value()) - u64(other.value())));
    return *this;
}

int Timespan::to_string(u32 max_len, char* str) const {
    const bool have_str = ASSERT(str);
    if (!ASSERT(max_len > 0) || !have_str)
        return -1;
    const i64 v = value();
    return StringUtil::format(str, max_len, "%u days %02u:%02u:%02u.%04u\n", u32(v / TimeUnits::Day),
                              u32(v / TimeUnits::Hour % 24), u32(v / TimeUnits::Minute % 60),
                              u32(v / TimeUnits::Second % 60), u32(v / TimeUnits::Millisecond % 1000));
}

bool Timespan::parse(const char* text) {
    if (StringUtil::is_empty(text)) {
        set(0);
        return true;
    }
    FieldReader fields(text);
    const u64 days = fields.next(0);
    const u64 hours = u64(capped(fields.next(2), 23));
    const u64 minutes = u64(capped(fields.next(2), 59));
    const u64 seconds = u64(capped(fields.next(2), 59));
    const u64 milliseconds = u64(capped(fields.next(4), 999));
    set(i64(days * u64(TimeUnits::Day) + hours * u64(TimeUnits::Hour) + minutes * u64(TimeUnits::Minute) +
            seconds * u64(TimeUnits::Second) + milliseconds * u64(TimeUnits::Millisecond)));
    return true;
}
