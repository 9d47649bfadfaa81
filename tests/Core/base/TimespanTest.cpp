#include "Core/base/Timespan.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

Date date_of(i64 value) {
    return Date(u32(u64(value)), u32(u64(value) >> 32));
}
Timespan span_of(i64 value) {
    return Timespan(u32(u64(value)), u32(u64(value) >> 32));
}

std::string text_of(const Date& d) {
    char buf[64];
    d.to_string(sizeof(buf), buf);
    return buf;
}

std::string text_of(const Timespan& t) {
    char buf[64];
    t.to_string(sizeof(buf), buf);
    return buf;
}

// Runs GNU date over one input line per entry (date -u -f FILE FORMAT) and returns its output lines.
std::vector<std::string> gnu_date(const std::vector<std::string>& inputs, const char* format) {
    const char* path = "date-reference-input.txt"; // the working directory is the test's own folder
    {
        std::ofstream out(path);
        for (const std::string& line : inputs)
            out << line << "\n";
    }
    const std::string command = std::string("TZ=UTC LC_ALL=C date -u -f ") + path + " '" + format + "'";
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return lines;
    char line[256];
    while (std::fgets(line, sizeof(line), pipe)) {
        std::string text = line;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        lines.push_back(text);
    }
    pclose(pipe);
    std::remove(path);
    return lines;
}

// "@seconds.microseconds", the exact decimal value of the instant in seconds.
std::string epoch_argument(i64 us) {
    const u64 magnitude = us < 0 ? 0 - u64(us) : u64(us);
    char buf[64];
    std::snprintf(buf, sizeof(buf), "@%s%llu.%06llu", us < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 1000000),
                  static_cast<unsigned long long>(magnitude % 1000000));
    return buf;
}

// Instants across the whole supported range: its two ends, the epoch, leap days and the days
// around them (including the century rules of 1900, 2000, 2100 and 2400), and many random ones.
std::vector<i64> reference_instants() {
    const i64 day = TimeUnits::Day, s = TimeUnits::Second;
    std::vector<i64> v = {
        Date::MinValue,
        Date::MinValue + 1,
        Date::MinValue + 999,
        Date::MaxValue,
        Date::MaxValue - 1000,
        0,
        1,
        999,
        1000,
        1500,
        -1,
        -1000,
        -1001,
        -day,
        day - 1,
        951782400 * s,               // 2000-02-29
        951868800 * s - 1,           // 2000-02-29 23:59:59.999999
        951868800 * s,               // 2000-03-01
        -2203891200LL * s,           // 1900-03-01 (1900 has no leap day)
        -2203891200LL * s - 1,       // 1900-02-28 23:59:59.999999
        4107542400LL * s,            // 2100-03-01 (2100 has no leap day)
        13574563200LL * s,           // 2400-02-29
        -2208988800LL * s,           // 1900-01-01
        1078012800 * s + 123456789,  // 2004-02-29 plus some
        1582934400 * s,              // 2020-02-29
        4102444800LL * s - 1,        // 2099-12-31 23:59:59.999999
        253402300799LL * s + 999999, // 9999-12-31 23:59:59.999999
        253402300800LL * s,          // 10000-01-01
        910670515199LL * s + 999000, // the last millisecond that calendar fields reach
        2147483647LL * s,            // 2038-01-19 03:14:07
        2147483648LL * s,
        -2147483648LL * s,
    };
    std::mt19937_64 random(20261216);
    std::uniform_int_distribution<i64> anywhere(Date::MinValue, Date::MaxValue);
    std::uniform_int_distribution<i64> near(-2300000000LL * s, 4200000000LL * s); // 1897..2103
    for (int i = 0; i < 1500; ++i)
        v.push_back(anywhere(random));
    for (int i = 0; i < 1500; ++i)
        v.push_back(near(random));
    return v;
}

TEST(Date, TextMatchesGnuDateAcrossTheRange) {
    const std::vector<i64> instants = reference_instants();
    std::vector<std::string> inputs;
    for (i64 us : instants)
        inputs.push_back(epoch_argument(us));
    // The same text form: day.month.year hour:minute:second and the millisecond in four digits.
    const std::vector<std::string> expected = gnu_date(inputs, "+%d.%m.%Y %H:%M:%S.0%3N");
    ASSERT_EQ(expected.size(), instants.size()) << "GNU date gave no answer for some instants";
    for (size_t i = 0; i < instants.size(); ++i)
        ASSERT_EQ(text_of(date_of(instants[i])), expected[i]) << "value " << instants[i] << " (" << inputs[i] << ")";
}

TEST(Date, FieldsMatchGnuDate) {
    // Calendar fields in 1970..MaxYear, converted by GNU date to seconds since the epoch.
    struct Fields {
        int y, mo, d, h, mi, s, ms;
    };
    std::vector<Fields> fields = {
        {1970, 1, 1, 0, 0, 0, 0},        {1972, 2, 29, 12, 0, 0, 1},
        {2000, 2, 29, 23, 59, 59, 999},  {2019, 12, 31, 23, 59, 59, 999},
        {2100, 2, 28, 6, 30, 0, 0},      {2400, 2, 29, 0, 0, 0, 0},
        {9999, 12, 31, 23, 59, 59, 999}, {Date::MaxYear, 12, 31, 23, 59, 59, 999},
    };
    std::mt19937 random(7);
    for (int i = 0; i < 1000; ++i) {
        const int y = int(random() % 2) ? 1970 + int(random() % 200) : 1970 + int(random() % (Date::MaxYear - 1969));
        const int mo = 1 + int(random() % 12);
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        const int last[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        fields.push_back({y, mo, 1 + int(random() % last[mo - 1]), int(random() % 24), int(random() % 60),
                          int(random() % 60), int(random() % 1000)});
    }
    std::vector<std::string> inputs;
    for (const Fields& f : fields) {
        char buf[64];
        std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d", f.y, f.mo, f.d, f.h, f.mi, f.s);
        inputs.push_back(buf);
    }
    const std::vector<std::string> seconds = gnu_date(inputs, "+%s");
    ASSERT_EQ(seconds.size(), fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const Fields& f = fields[i];
        const i64 expected = std::stoll(seconds[i]) * TimeUnits::Second + f.ms * TimeUnits::Millisecond;
        ASSERT_EQ(Date(f.y, f.mo, f.d, f.h, f.mi, f.s, f.ms).value(), expected) << inputs[i];
    }
}

TEST(Date, TextRoundTripsToTheMillisecond) {
    // Parsing reads four-digit years from 1970 on: every such instant comes back cut to its millisecond.
    const i64 first_unreadable = 253402300800LL * TimeUnits::Second; // 10000-01-01
    int checked = 0;
    for (i64 us : reference_instants()) {
        if (us < 0 || us >= first_unreadable)
            continue;
        const std::string text = text_of(date_of(us));
        Date back(0, 0);
        ASSERT_TRUE(back.parse(text.c_str()));
        ASSERT_EQ(back.value(), us - us % 1000) << text;
        ++checked;
    }
    EXPECT_GT(checked, 1000);
}

TEST(Date, FieldClampsAndParseCases) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"01.01.1970 00:00:00.0000", "01.01.1970 00:00:00.0000"},
        {"31.12.2019 23:59:59.0999", "31.12.2019 23:59:59.0999"},
        {"2019", "20.12.1970 00:00:00.0000"}, // the digits flow into day, month and year in order
        {"", "01.01.1970 00:00:00.0000"},
        {"no digits", "01.01.1970 00:00:00.0000"},
        {"  5/6/2021 7:8:9.5", "05.06.2021 07:08:09.0005"}, // short fields; a one-digit millisecond is 5
        {"00.00.0000 99:99:99.9999", "01.01.1970 23:59:59.0999"},
        {"123.2000", "12.03.2000 00:00:00.0000"},                 // a third day digit begins the month
        {"123.1.2000", "12.03.1970 20:00:00.0000"},               // ... and every later field moves along
        {"30.02.2001 10:00:00.0000", "28.02.2001 10:00:00.0000"}, // no 30 February: the month's last day
        {"31.04.2004", "30.04.2004 00:00:00.0000"},
        {"29.02.2004", "29.02.2004 00:00:00.0000"},
        {"31.12.9999 23:59:59.0999", "31.12.9999 23:59:59.0999"},
    };
    for (const Case& c : cases) {
        Date d(1, 2);
        EXPECT_TRUE(d.parse(c.text));
        EXPECT_EQ(text_of(d), c.expected) << c.text;
    }
    Date parsed;
    parsed.parse("31.12.2019 23:59:59.0999");
    EXPECT_EQ(parsed, Date(2019, 12, 31, 23, 59, 59, 999));
    EXPECT_TRUE(parsed.parse(nullptr));
    EXPECT_EQ(parsed.value(), 0);

    EXPECT_EQ(text_of(Date(1969, 0, 0, 25, 61, -1, 1500)), "01.01.1970 23:59:00.0999");
    EXPECT_EQ(Date(-5000, 13, 40, -1, -1, -1, -1), Date(1970, 12, 31, 0, 0, 0, 0));
    // The years beyond the last one the system conversion accepts give that year.
    EXPECT_EQ(Date(100000, 1, 1, 0, 0, 0, 0), Date(Date::MaxYear, 1, 1, 0, 0, 0, 0));
}

TEST(Date, TextFormAndBounds) {
    EXPECT_EQ(text_of(date_of(0)), "01.01.1970 00:00:00.0000");
    EXPECT_EQ(text_of(date_of(1500)), "01.01.1970 00:00:00.0001");
    // Values beyond the system's file time print as the nearer end of the range.
    EXPECT_EQ(text_of(date_of(Date::MinValue - 1)), "01.01.1601 00:00:00.0000");
    EXPECT_EQ(text_of(date_of(INT64_MIN)), "01.01.1601 00:00:00.0000");
    EXPECT_EQ(text_of(date_of(INT64_MAX)), "14.09.30828 02:48:05.0477");

    // The destination bounds the text (StringUtil::format keeps at most size - 1 characters).
    char small[8];
    EXPECT_EQ(date_of(0).to_string(sizeof(small), small), 8);
    EXPECT_STREQ(small, "01.01.1");
    EXPECT_EQ(date_of(0).to_string(0, small), -1);
}

TEST(Date, WordsAndComparison) {
    const Date d(0x89ABCDEFu, 0x01234567u);
    EXPECT_EQ(d.value(), 0x0123456789ABCDEFLL);
    EXPECT_EQ(d.low(), 0x89ABCDEFu);
    EXPECT_EQ(d.high(), 0x01234567u);
    static_assert(sizeof(Date) == 8 && sizeof(Timespan) == 8);
    Date e(0, 0);
    e = d;
    EXPECT_EQ(e, d);
    EXPECT_LT(date_of(-1), date_of(0)); // compared as signed 64-bit numbers
    EXPECT_GT(date_of(1), date_of(-1));
}

TEST(Date, NowIsTheUnixTime) {
    // The system clock in microseconds (time() reads a coarser clock that may lag by a tick).
    const auto micros = [] {
        return i64(std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count());
    };
    const i64 before = micros();
    const Date now;
    const i64 after = micros();
    EXPECT_GE(now.value(), before);
    EXPECT_LE(now.value(), after);
}

TEST(Timespan, TextAndParse) {
    EXPECT_EQ(Timespan().value(), 0);
    const Timespan t = span_of(90061001000LL);
    EXPECT_EQ(text_of(t), "1 days 01:01:01.0001\n");
    Timespan back;
    EXPECT_TRUE(back.parse("1 days 01:01:01.0001\n"));
    EXPECT_EQ(back.value(), 90061001000LL);

    struct Case {
        const char* text;
        i64 expected;
    };
    const Case cases[] = {
        {"0 days 99:99:99.99999", 23 * TimeUnits::Hour + 59 * TimeUnits::Minute + 59 * TimeUnits::Second + 999000},
        {"", 0},
        {"abc", 0},
        {"12", 12 * TimeUnits::Day},
        {"365 days 00:00:00.0000", 365 * TimeUnits::Day},
        {"2 days 3:4:5.6", 2 * TimeUnits::Day + 3 * TimeUnits::Hour + 4 * TimeUnits::Minute + 5 * TimeUnits::Second +
                               6 * TimeUnits::Millisecond},
        {"0 days 123", TimeUnits::Hour * 12 + TimeUnits::Minute * 3},
    };
    for (const Case& c : cases) {
        Timespan s = span_of(77);
        EXPECT_TRUE(s.parse(c.text));
        EXPECT_EQ(s.value(), c.expected) << c.text;
    }

    // Round trips over the millisecond values of many spans.
    std::mt19937_64 random(3);
    for (int i = 0; i < 500; ++i) {
        const i64 v = i64(random() % u64(4000 * TimeUnits::Day)) / 1000 * 1000;
        Timespan parsed;
        parsed.parse(text_of(span_of(v)).c_str());
        ASSERT_EQ(parsed.value(), v) << text_of(span_of(v));
    }
}

TEST(Timespan, SubtractionAndAssertions) {
    Timespan a = span_of(5 * TimeUnits::Second);
    a -= span_of(7 * TimeUnits::Second);
    EXPECT_EQ(a.value(), -2 * TimeUnits::Second);
    Timespan b = span_of(INT64_MIN);
    b -= span_of(1); // wraps instead of overflowing
    EXPECT_EQ(b.value(), INT64_MAX);

    test::AssertRecorder recorder;
    char buf[64] = "keep";
    EXPECT_EQ(span_of(1).to_string(0, buf), -1);
    EXPECT_TRUE(recorder.fired("max_len > 0"));
    EXPECT_STREQ(buf, "keep");
    EXPECT_EQ(span_of(1).to_string(sizeof(buf), nullptr), -1);
    EXPECT_TRUE(recorder.fired("str"));
}

} // namespace
