#include "Core/str/StringUtil.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

std::u16string all_bmp_units() {
    std::u16string units;
    for (u32 c = 1; c <= 0xFFFF; ++c)
        units.push_back(char16_t(c));
    return units;
}

std::u16string to_utf16(const char* text, u32 capacity, u32* bytes = nullptr) {
    std::vector<char16_t> out(capacity + 4, u'\x7777');
    const u32 n = StringUtil::utf8_to_utf16(text, capacity, out.data(), bytes);
    EXPECT_EQ(out[n], 0);
    for (u32 i = capacity; i < out.size(); ++i)
        EXPECT_EQ(out[i], u'\x7777') << "written past the capacity at " << i;
    return std::u16string(out.data(), n);
}

std::string to_utf8(const char16_t* text, u32 capacity, u32* result = nullptr, u32* count = nullptr) {
    std::vector<char> out(capacity + 4, '\x77');
    const u32 units = StringUtil::utf16_to_utf8(text, capacity, out.data(), count);
    if (result)
        *result = units;
    const std::string s(out.data());
    EXPECT_LT(s.size(), capacity);
    for (u32 i = capacity; i < out.size(); ++i)
        EXPECT_EQ(out[i], '\x77') << "written past the capacity at " << i;
    return s;
}

// Runs glibc's converter over a whole buffer.
std::string iconv_all(const char* to, const char* from, const void* data, size_t size) {
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, iconv_t(-1));
    std::string out(size * 4 + 16, '\0');
    char* in = const_cast<char*>(static_cast<const char*>(data));
    char* dst = out.data();
    size_t in_left = size, out_left = out.size();
    EXPECT_NE(iconv(cd, &in, &in_left, &dst, &out_left), size_t(-1));
    iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

TEST(StringUtilUtf, EveryBmpCodePointAgainstIconv) {
    // glibc refuses lone surrogates, so this pass covers the other code points.
    std::u16string units;
    for (char16_t c : all_bmp_units())
        if (c < 0xD800 || c > 0xDFFF)
            units.push_back(c);
    const std::string utf8 = iconv_all("UTF-8", "UTF-16LE", units.data(), units.size() * 2);
    const std::string back = iconv_all("UTF-16LE", "UTF-8", utf8.data(), utf8.size());
    ASSERT_EQ(back.size(), units.size() * 2);

    u32 count = 0, result = 0;
    EXPECT_EQ(to_utf8(units.c_str(), u32(utf8.size() + 1), &result, &count), utf8);
    EXPECT_EQ(result, units.size());
    EXPECT_EQ(count, utf8.size());

    u32 bytes = 0;
    EXPECT_EQ(to_utf16(utf8.c_str(), u32(units.size() + 1), &bytes), units);
    EXPECT_EQ(bytes, 2 * units.size() + 2);
}

TEST(StringUtilUtf, EveryBmpCodePointAgainstPython) {
    // Python writes surrogates as their own three-byte forms with "surrogatepass", as the converter does.
    FILE* pipe = popen("python3 -c \"import sys; sys.stdout.buffer.write(''.join(map(chr, range(1, 0x10000)))"
                       ".encode('utf-8', 'surrogatepass'))\" 2>/dev/null",
                       "r");
    ASSERT_NE(pipe, nullptr);
    std::string utf8;
    char chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0;)
        utf8.append(chunk, n);
    if (pclose(pipe) != 0 || utf8.empty())
        GTEST_SKIP() << "python3 is not available";

    const std::u16string units = all_bmp_units();
    EXPECT_EQ(to_utf8(units.c_str(), u32(utf8.size() + 1)), utf8);
    EXPECT_EQ(to_utf16(utf8.c_str(), u32(units.size() + 1)), units);
}

TEST(StringUtilUtf, Utf8ToUtf16Rules) {
    struct Case {
        const char* name;
        const char* text;
        u32 capacity;
        std::u16string expected;
    };
    const Case cases[] = {
        {"cut at the capacity", "abcdef", 4, u"abc"},
        {"capacity one", "abc", 1, u""},
        {"fits exactly", "abc", 4, u"abc"},
        {"four-byte form keeps the low 16 bits", "\xF0\x9F\x98\x80", 8, std::u16string(1, char16_t(0xF600))},
        {"stray continuation byte",
         "a\xA5"
         "b",
         8,
         u"a\x25"
         "b"},
        {"continuation bytes are not checked",
         "\xC3"
         "A",
         8, std::u16string(1, char16_t(0xC1))},
        {"terminator inside a sequence", "x\xE2\x82", 8, std::u16string(u"x") + char16_t(0x82)},
        {"overlong zero ends the text",
         "a\xC0\x80"
         "b",
         8, u"a"},
        {"lone 0xFF takes seven bytes",
         "\xFF\x81\x81\x81\x81\x81\x81\x81"
         "z",
         8, std::u16string(1, char16_t(0x1041)) + u"z"},
        {"null text", nullptr, 4, u""},
    };
    for (const Case& c : cases) {
        u32 bytes = 0;
        EXPECT_EQ(to_utf16(c.text, c.capacity, &bytes), c.expected) << c.name;
        EXPECT_EQ(bytes, 2 * c.expected.size() + 2) << c.name;
    }
}

TEST(StringUtilUtf, Utf16ToUtf8Rules) {
    struct Case {
        const char* name;
        std::u16string text;
        u32 capacity;
        std::string expected;
        u32 units;
    };
    const Case cases[] = {
        {"euro sign needs four bytes with the terminator", u"\x20AC", 3, "", 0},
        {"euro sign fits", u"\x20AC", 4, "\xE2\x82\xAC", 1},
        {"stops before a character that does not fit",
         u"a\x00E9"
         "b",
         3, "a", 1},
        {"two-byte form fits exactly",
         u"a\x00E9"
         "b",
         4, "a\xC3\xA9", 2},
        {"surrogates are not paired", u"\xD83D\xDE00", 16, "\xED\xA0\xBD\xED\xB8\x80", 2},
        {"capacity one", u"abc", 1, "", 0},
    };
    for (const Case& c : cases) {
        u32 units = 0, count = 0;
        EXPECT_EQ(to_utf8(c.text.c_str(), c.capacity, &units, &count), c.expected) << c.name;
        EXPECT_EQ(units, c.units) << c.name;
        EXPECT_EQ(count, c.expected.size()) << c.name;
    }
}

TEST(StringUtilUtf, CopyAndLength) {
    const char16_t* ten = u"0123456789";
    char16_t out[8];
    std::fill(std::begin(out), std::end(out), u'\x7777');
    u32 bytes = 0;
    EXPECT_EQ(StringUtil::copy_wstring(ten, 4, out, &bytes), 3u);
    EXPECT_EQ(std::u16string(out), u"012");
    EXPECT_EQ(bytes, 8u);
    EXPECT_EQ(out[4], u'\x7777');
    EXPECT_EQ(StringUtil::copy_wstring(u"ab", 8, out, &bytes), 2u);
    EXPECT_EQ(bytes, 6u);

    EXPECT_EQ(StringUtil::wstring_length(u""), 0u);
    EXPECT_EQ(StringUtil::wstring_length(ten), 10u);
    EXPECT_EQ(StringUtil::wstring_length(nullptr), 0u);
}

TEST(StringUtilUtf, ZeroCapacityIsRefused) {
    test::AssertRecorder asserts;
    char16_t w = u'x';
    char c = 'x';
    EXPECT_EQ(StringUtil::utf8_to_utf16("abc", 0, &w), 0u);
    EXPECT_EQ(StringUtil::utf16_to_utf8(u"abc", 0, &c), 0u);
    EXPECT_EQ(StringUtil::copy_wstring(u"abc", 0, &w), 0u);
    EXPECT_EQ(w, u'x');
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(asserts.count(), 3u);
}

} // namespace
