#include "Core/str/StringUtil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

TEST(StringUtilHash, MatchesStoredConstants) {
    struct Case {
        const char* text;
        u32 expected;
    };
    const Case cases[] = {
        {"", 0xBD49D10Du},
        {"abc", 0x251E4793u},
        {"actor", 0xA88D4ECDu},
        {"\xE9", 0x68D974CDu},               // a byte above 0x7F counts as a negative value
        {"hello world", 0x1AA919E6u},        // 11 bytes: the tail only
        {"hello world!", 0x1ECCB293u},       // 12 bytes: one block
        {"hello world!!", 0x448A230Cu},      // 13 bytes: one block and a tail
        {"target.x", 0x743F3741u},
        {"\x80\xFF\xFE\x90" "abcdefghijklmnop", 0xA2C16959u},
        // Bytes above 0x7F in every part of a tail: the first word, part and all of the second, the third.
        {"ab\xC3\xA9", 0x126CCB50u},
        {"\xFFname", 0x1E38CE85u},
        {"res/\xE4\xF6\xFC", 0x28F912D5u},
        {"a\x80" "b\x81" "c\x82" "d\x83", 0xDAFF9083u},
        {"textures/\xFE\xFF", 0x0822BE18u},
        {"levels/\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9", 0xABBD1E05u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringUtil::hash(c.text), c.expected) << "text of " << std::strlen(c.text) << " bytes";
}

TEST(StringUtilHash, IsCaseSensitive) { EXPECT_NE(StringUtil::hash("Actor"), StringUtil::hash("actor")); }

struct FormatCase {
    const char* name;
    u32 size;
    const char* text;
    int format_result;
    const char* format_kept;
    int vformat_result;
    const char* vformat_kept;
};

int call_vformat(char* buffer, u32 size, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int result = StringUtil::vformat(buffer, size, fmt, args);
    va_end(args);
    return result;
}

TEST(StringUtilFormat, TruncationRules) {
    const FormatCase cases[] = {
        {"cut", 8, "abcdefghij", 8, "abcdefg", 8, "abcdefg"},
        {"fits both", 8, "abcdef", 6, "abcdef", 6, "abcdef"},
        {"one less than the buffer", 8, "abcdefg", 7, "abcdefg", 7, "abcdefg"},
        {"exactly the buffer", 8, "abcdefgh", 8, "abcdefg", 8, "abcdefg"},
        {"empty text", 8, "", 0, "", 0, ""},
        {"size one", 1, "abc", 1, "", 1, ""},
        {"size two", 2, "abc", 2, "a", 2, "a"},
    };
    for (const FormatCase& c : cases) {
        char buffer[32];
        std::memset(buffer, 'x', sizeof(buffer));
        EXPECT_EQ(StringUtil::format(buffer, c.size, "%s", c.text), c.format_result) << c.name;
        EXPECT_STREQ(buffer, c.format_kept) << c.name;
        std::memset(buffer, 'x', sizeof(buffer));
        EXPECT_EQ(call_vformat(buffer, c.size, "%s", c.text), c.vformat_result) << c.name;
        EXPECT_STREQ(buffer, c.vformat_kept) << c.name;
    }
}

TEST(StringUtilFormat, RefusesMissingArguments) {
    char buffer[8] = "keep";
    EXPECT_EQ(StringUtil::format(buffer, sizeof(buffer), nullptr), -1);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(StringUtil::format(buffer, 0, "%s", "x"), -1);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(StringUtil::format(nullptr, 8, "%s", "x"), -1);
    EXPECT_EQ(call_vformat(buffer, sizeof(buffer), nullptr), -1);
    EXPECT_STREQ(buffer, "keep");
}

TEST(StringUtilSystemError, TextOfLastError) {
    errno = 0;
    EXPECT_STREQ(StringUtil::system_error_text(), "");
    errno = ENOENT;
    const std::string text = StringUtil::system_error_text();
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '\r');
    EXPECT_EQ(text, std::strerror(ENOENT));
}

} // namespace
