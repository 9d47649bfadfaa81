#include "Core/str/StringUtil.h"
#include "Core/str/TokenList.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- hash ----

TEST(StringUtilHash, MatchesIndependentReferenceAtEveryLength) {
    struct Case {
        const char* text;
        u32 length;
        u32 expected;
    };
    const Case cases[] = {
#include "StringHashTable.inc"
    };
    std::vector<bool> seen(41, false);
    for (const Case& c : cases) {
        ASSERT_EQ(std::strlen(c.text), c.length);
        seen[c.length] = true;
        EXPECT_EQ(StringUtil::hash(c.text), c.expected) << "text of " << c.length << " bytes";
        // The text at the start of a longer one, hashed by its length.
        const std::string longer = std::string(c.text) + "\x85tail";
        EXPECT_EQ(StringUtil::hash(longer.c_str(), c.length), c.expected) << "first " << c.length << " bytes";
    }
    for (u32 length = 0; length <= 40; ++length)
        EXPECT_TRUE(seen[length]) << "no text of " << length << " bytes";
}

// ---- tokenize and TokenList ----

std::vector<std::string> tokens_of(const char* text, const char* delims, u32 limit = 8, u32 buf_size = 64) {
    char buf[256];
    char* tokens[16];
    u32 count = 99;
    StringUtil::tokenize(text, delims, buf_size, buf, limit, tokens, &count);
    return std::vector<std::string>(tokens, tokens + count);
}

TEST(StringUtilTokenize, Cases) {
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        const char* delims;
        u32 limit;
        V expected;
    };
    const Case cases[] = {
        {" a b ,c", ",", 8, V{"a b ", "c"}},     // spaces are skipped only where a token would start
        {",,,", ",", 8, V{}},                    // runs of delimiters give no empty tokens
        {"a,b,c", ",", 2, V{"a", "b"}},          // the limit stops the scan; "b" is still terminated
        {"pos.x.y", ".", 8, V{"pos", "x", "y"}}, // a dotted attribute path
        {"a;b, c", ",; ", 8, V{"a", "b", "c"}},
        {"   ", ",", 8, V{}},
        {"", ",", 8, V{}},
        {nullptr, ",", 8, V{}},
        {"single", ",", 8, V{"single"}},
        {"a,b", ",", 0, V{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tokens_of(c.text, c.delims, c.limit), c.expected) << (c.text ? c.text : "(null)");
}

TEST(StringUtilTokenize, CopyIsBoundedByTheBuffer) {
    // The text is longer than the buffer: the copy is cut to buf_size - 1 characters, and nothing
    // beyond the buffer is written.
    char buf[16];
    std::memset(buf, '#', sizeof(buf));
    char* tokens[4];
    u32 count = 0;
    StringUtil::tokenize("alpha,beta,gamma,delta", ",", 8, buf, 4, tokens, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(tokens[0], "alpha");
    EXPECT_STREQ(tokens[1], "b");
    EXPECT_EQ(buf[7], 0);
    for (size_t i = 8; i < sizeof(buf); ++i)
        EXPECT_EQ(buf[i], '#') << i;

    // A buffer of one byte holds only the terminator.
    StringUtil::tokenize("abc", ",", 1, buf, 4, tokens, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(buf[0], 0);
}

TEST(StringUtilTokenize, MissingArgumentsAssert) {
    test::AssertRecorder recorder;
    char buf[16];
    char* tokens[4];
    u32 count = 7;
    StringUtil::tokenize("a,b", ",", sizeof(buf), buf, 4, nullptr, &count);
    EXPECT_TRUE(recorder.fired("tokens"));
    EXPECT_EQ(count, 0u);
    count = 7;
    StringUtil::tokenize("a,b", ",", sizeof(buf), nullptr, 4, tokens, &count);
    EXPECT_TRUE(recorder.fired("buf"));
    EXPECT_EQ(count, 0u);
    StringUtil::tokenize("a,b", ",", sizeof(buf), buf, 4, tokens, nullptr);
    EXPECT_TRUE(recorder.fired("token_cnt"));
    EXPECT_EQ(recorder.count(), 3u);
}

TEST(TokenList, SizesAndAccess) {
    // The text keeps the capacity of the documented record; only the pointers are wider here.
    static_assert(TokenList<4, 128>::TextBytes == 108);
    static_assert(TokenList<8, 256>::TextBytes == 220);
    static_assert(TokenList<64, 2048>::TextBytes == 1788);
    static_assert(sizeof(TokenList<8, 256>) == PlatformConstants::token_list_record_bytes(8, 256));
    static_assert(sizeof(TokenList<64, 1024>) == PlatformConstants::token_list_record_bytes(64, 1024));

    TokenList<8, 256> path("render.passes.0.name", ".");
    ASSERT_EQ(path.count(), 4u);
    EXPECT_STREQ(path.at(0), "render");
    EXPECT_STREQ(path.at(3), "name");
    EXPECT_STREQ(path.at(4), ""); // at or beyond the count: "", never null
    EXPECT_STREQ(path.at(0xFFFFFFFFu), "");

    // A text longer than the record's buffer is cut to TextBytes - 1 characters.
    const std::string long_text(300, 'x');
    TokenList<4, 128> cut(long_text.c_str(), ",");
    ASSERT_EQ(cut.count(), 1u);
    EXPECT_EQ(std::strlen(cut.at(0)), (TokenList<4, 128>::TextBytes - 1));
}

// ---- wildcard_match ----

TEST(StringUtilWildcard, Cases) {
    struct Case {
        const char* pattern;
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"*", "anything", true},
        {"a*", "abc", true},
        {"a*", "a", true},
        {"a*", "ba", false},
        {"*a", "Xa", true},
        {"*a", "aXa", false},
        {"a*c", "abc", true},
        {"a*c", "abcd", false},
        {"A*", "abc", false},
        {"abc", "abc", true},
        {"abc", "abcd", false},
        {"abc", "ab", false},
        {"a**c", "abc", true},
        {"*.tc", "x.tc", true},
        {"*.tc", "x.tcb", false},
        {"lvl*-*.tc", "lvl1-a.tc", true},
        {"*b*", "abc", true},
        {"*b*", "acd", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringUtil::wildcard_match(c.pattern, c.text), c.expected)
            << "'" << c.pattern << "' against '" << c.text << "'";
}

TEST(StringUtilWildcard, Limits) {
    // 63 wildcards and a final piece fill the 128-entry piece table exactly; one more is refused.
    std::string fits, too_many;
    for (int i = 0; i < 63; ++i)
        fits += "a*";
    fits += "a";
    too_many = fits + "*a";
    const std::string text(64, 'a');
    EXPECT_TRUE(StringUtil::wildcard_match(fits.c_str(), text.c_str()));
    EXPECT_FALSE(StringUtil::wildcard_match(fits.c_str(), (text + "a").c_str())); // no backtracking
    {
        test::LogSession log;
        EXPECT_FALSE(StringUtil::wildcard_match(too_many.c_str(), text.c_str()));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].rfind("error|StringUtil|wildcard pattern of 129 bytes", 0), 0u) << log.lines()[0];
    }

    // A plain pattern longer than the working area is refused rather than copied past it.
    const std::string huge(5000, 'b');
    {
        test::LogSession log;
        EXPECT_FALSE(StringUtil::wildcard_match(huge.c_str(), huge.c_str()));
    }

    // A text of 2048 characters or more reports the working area's assertion; the match still runs.
    test::AssertRecorder recorder;
    const std::string long_text = "a" + std::string(2100, 'x');
    EXPECT_TRUE(StringUtil::wildcard_match("a*", long_text.c_str()));
    EXPECT_TRUE(recorder.fired("(sizeof(pattern_groups)/sizeof(pattern_groups[0])) > 2*strlen(str)"));
    recorder.clear();
    EXPECT_TRUE(StringUtil::wildcard_match("a*", std::string(2047, 'a').c_str()));
    EXPECT_EQ(recorder.count(), 0u);
}

// ---- parse_float and parse_color ----

TEST(StringUtilParseFloat, Cases) {
    struct Case {
        const char* text;
        f64 expected;
        int end; // offset of the end position; -1: left unwritten
    };
    const Case cases[] = {
        {"  -1.5e3", -1500.0, 8},
        {".5", 0.5, 2},
        {"1e", 0.0, 0},
        {"1e+", 0.0, 0},
        {" 1e", 0.0, 0}, // nothing recognised: the end is the very start, before the blank
        {"0x1p4", 16.0, 5},
        {"0X1.8P1", 3.0, 7},
        {"0x1p-2", 0.25, 6},
        {"0x10", 0.0, 0}, // the 'p' exponent is required
        {"0xp4", 0.0, 0},
        {"INF", HUGE_VAL, -1},
        {"-infinity", -HUGE_VAL, -1},
        {"nan", 0.0, -1},
        {"NaNs", 0.0, -1},
        {"nan(1)", 0.0, 0},
        {"1.2.3", 1.2, 3},
        {"1e5000", HUGE_VAL, 6},
        {"1e-5000", 0.0, 7},
        {"-0", 0.0, 2},
        {"+42", 42.0, 3},
        {"7.", 7.0, 2},
        {"12abc", 12.0, 2},
        {"", 0.0, 0},
        {"-", 0.0, 0},
        {".", 0.0, 0},
        {"x1", 0.0, 0},
        {"\t\n 3.25e-2 ", 0.0325, 10},
        {"123456789012345678901234567890", 1.2345678901234568e29, 30}, // digits beyond the accumulators
        {"0.000000000000000000001234", 1.234e-21, 26},
        {"2.5E+02", 250.0, 7},
    };
    const char sentinel[] = "sentinel";
    for (const Case& c : cases) {
        const char* end = sentinel;
        const f64 v = StringUtil::parse_float(c.text, &end);
        if (std::isinf(c.expected))
            EXPECT_EQ(v, c.expected) << c.text;
        else
            EXPECT_NEAR(v, c.expected, std::fabs(c.expected) * 1e-15) << c.text;
        if (c.end < 0)
            EXPECT_EQ(end, sentinel) << c.text;
        else
            EXPECT_EQ(end, c.text + c.end) << c.text;
    }
    EXPECT_FALSE(std::signbit(StringUtil::parse_float("-0.0"))); // zero results are +0
    EXPECT_EQ(StringUtil::parse_float("3"), 3.0);                // the end position is optional
}

TEST(StringUtilParseFloat, ExactForPlainDecimals) {
    // Values that the accumulators hold exactly and that a single power of ten scales exactly.
    const char* texts[] = {"0.1", "0.25", "100", "65535", "1e10", "-2.75", "1e-1"};
    for (const char* text : texts)
        EXPECT_EQ(StringUtil::parse_float(text), std::strtod(text, nullptr)) << text;
}

TEST(StringUtilParseColor, Cases) {
    struct Case {
        const char* text;
        bool ok;
        f32 r, g, b, a;
    };
    const Case cases[] = {
        {"#FF000080", true, 1.0f, 0.0f, 0.0f, 128 / 255.0f},
        {"#00ff00", true, 0.0f, 1.0f, 0.0f, 1.0f},
        {"#336699cc", true, 0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 0xCC / 255.0f},
        {"FF0000", false, 0, 0, 0, 0},
        {"#FF00", false, 0, 0, 0, 0},
        {"#FF00000", false, 0, 0, 0, 0},
        {"#GG0000", false, 0, 0, 0, 0},
        {"#FF0000 ", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
        {nullptr, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        f32 rgba[4] = {-1, -1, -1, -1};
        EXPECT_EQ(StringUtil::parse_color(c.text, rgba), c.ok) << (c.text ? c.text : "(null)");
        if (c.ok) {
            EXPECT_FLOAT_EQ(rgba[0], c.r);
            EXPECT_FLOAT_EQ(rgba[1], c.g);
            EXPECT_FLOAT_EQ(rgba[2], c.b);
            EXPECT_FLOAT_EQ(rgba[3], c.a);
        } else {
            for (f32 v : rgba)
                EXPECT_EQ(v, -1.0f); // untouched
        }
    }
    f32 rgba[4];
    ASSERT_TRUE(StringUtil::parse_color("#FF000080", rgba));
    EXPECT_NEAR(rgba[3], 0.50196f, 1e-5f);
}

// ---- escaping ----

TEST(StringUtilEscape, Cases) {
    using Fn = void (*)(const char*, u32, char*);
    struct Case {
        const char* name;
        Fn fn;
        const char* src;
        u32 size;
        const char* expected;
    };
    const Case cases[] = {
        {"escape", StringUtil::escape, "say \"hi\"\r\nbye", 64, "say \\\"hi\\\"\\nbye"},
        {"escape cut", StringUtil::escape, "abc", 4, "ab"}, // at most size - 2 characters
        {"escape pair not started", StringUtil::escape, "ab\"c", 5, "ab"},
        {"escape pair fits", StringUtil::escape, "ab\"c", 6, "ab\\\""},
        {"escape size 2", StringUtil::escape, "abc", 2, ""},
        {"escape size 1", StringUtil::escape, "abc", 1, ""},
        {"escape null", StringUtil::escape, nullptr, 8, ""},
        {"unescape", StringUtil::unescape, "a\\nb\\\"c\\\\d\\x", 64, "a\nb\"c\\\\d\\x"},
        {"unescape trailing backslash", StringUtil::unescape, "a\\", 64, "a\\"},
        {"unescape pair not started", StringUtil::unescape, "ab\\n", 4, "ab"},
        {"xml", StringUtil::xml_escape, "<a href=\"x\">&'</a>", 64, "&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;"},
        {"xml controls", StringUtil::xml_escape, "\t\n\r\x01\x1F\x80\xFF~", 64, "\t\n\r....~"},
        {"xml entity not started", StringUtil::xml_escape, "ab&", 7, "ab"},
        {"xml entity fits", StringUtil::xml_escape, "ab&", 9, "ab&amp;"},
    };
    for (const Case& c : cases) {
        char dst[80];
        std::memset(dst, '#', sizeof(dst));
        c.fn(c.src, c.size, dst);
        EXPECT_STREQ(dst, c.expected) << c.name;
        for (size_t i = c.size; i < sizeof(dst); ++i)
            ASSERT_EQ(dst[i], '#') << c.name << ": wrote past the destination at " << i;
    }
    char untouched = '#';
    StringUtil::escape("abc", 0, &untouched); // no room even for the terminator
    EXPECT_EQ(untouched, '#');
}

TEST(StringUtilEscape, RoundTripGivesBackTheLineBreakAsWritten) {
    char escaped[64], back[64];
    StringUtil::escape("line one\nsaid \"two\"", sizeof(escaped), escaped);
    StringUtil::unescape(escaped, sizeof(back), back);
    EXPECT_STREQ(back, "line one\nsaid \"two\"");
}

// ---- number formatting and small operations ----

TEST(StringUtilFormatNumbers, Thousands) {
    struct Case {
        i64 value;
        char separator;
        const char* expected;
    };
    const Case cases[] = {
        {1234567, '\'', "1'234'567"},
        {1000, '\'', "1'000"},
        {0, '\'', "0"},
        {999, '\'', "999"},
        {1000001, '\'', "1'000'001"},
        {524288, '\'', "524'288"},
        {12, ',', "12"},
        {9223372036854775807LL, '\'', "9'223'372'036'854'775'807"},
    };
    for (const Case& c : cases) {
        char dst[StringUtil::NumberTextSize];
        EXPECT_EQ(StringUtil::format_thousands(dst, c.value, c.separator), dst);
        EXPECT_STREQ(dst, c.expected);
    }
}

TEST(StringUtilFormatNumbers, Float) {
    struct Case {
        f32 value;
        const char* expected;
    };
    const Case cases[] = {
        {2.5f, "2.5"}, {100.0f, "100"}, {0.25f, "0.25"},           {0.0f, "0"}, {-1.75f, "-1.75"}, {1e-7f, "0"},
        {10.0f, "10"}, {0.1f, "0.1"},   {16777216.0f, "16777216"},
    };
    for (const Case& c : cases) {
        char dst[StringUtil::NumberTextSize];
        EXPECT_EQ(StringUtil::format_float(dst, c.value), dst);
        EXPECT_STREQ(dst, c.expected) << c.value;
    }
}

TEST(StringUtilSmall, ToLowerCopyAndIsEmpty) {
    char dst[8];
    char* end = StringUtil::to_lower_copy(dst, "MiXeD_\xC4Z", sizeof(dst));
    EXPECT_STREQ(dst, "mixed_\xC4"); // cut to size - 1; bytes other than 'A'..'Z' unchanged
    EXPECT_EQ(end, dst + 7);
    end = StringUtil::to_lower_copy(dst, "AB", sizeof(dst));
    EXPECT_EQ(end, dst + 2);
    StringUtil::to_lower_copy(end, "C", u32(sizeof(dst) - 2)); // callers append at the terminator
    EXPECT_STREQ(dst, "abc");

    EXPECT_TRUE(StringUtil::is_empty(nullptr));
    EXPECT_TRUE(StringUtil::is_empty(""));
    EXPECT_FALSE(StringUtil::is_empty(" "));
}

} // namespace
