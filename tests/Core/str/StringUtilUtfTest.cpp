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
    // Python's UTF-16 decoder joins the one pair in the sequence (U+DBFF U+DC00) and, with "surrogatepass", keeps
    // the other surrogates, which its UTF-8 encoder then writes as their own three-byte forms, as the converter does.
    FILE* pipe = popen("python3 -c \"import sys, array; u = array.array('H', range(1, 0x10000)).tobytes(); "
                       "sys.stdout.buffer.write(u.decode('utf-16-le', 'surrogatepass')"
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

std::string from_hex(const std::string& hex) {
    std::string out;
    if (hex == "-")
        return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::u16string units_from_hex(const std::string& hex) {
    const std::string bytes = from_hex(hex);
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(char16_t(u8(bytes[i]) | u8(bytes[i + 1]) << 8));
    return units;
}

// Names outside the 16-bit range and bytes that are not UTF-8, and random texts of both kinds, against Python's
// codecs (utf_ref.py): every character is kept, a pair for one outside the range, U+FFFD for what is not UTF-8.
TEST(StringUtilUtf, EveryTextConvertsAsPythonsCodecsDo) {
    FILE* pipe = popen("/usr/bin/python3 '" TARVOS_UTF_REF "'", "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0;)
        out.append(chunk, n);
    ASSERT_EQ(pclose(pipe), 0) << "utf_ref.py failed";
    u32 decoded = 0, encoded = 0;
    size_t at = 0;
    for (size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
        char kind[4], a[256], b[256];
        ASSERT_EQ(std::sscanf(out.substr(at, end - at).c_str(), "%3s %255s %255s", kind, a, b), 3);
        if (std::string(kind) == "8") {
            const std::string text = from_hex(a);
            const std::u16string expected = units_from_hex(b);
            u32 bytes = 0;
            EXPECT_EQ(to_utf16(text.c_str(), 64, &bytes), expected) << "UTF-8 " << a;
            EXPECT_EQ(bytes, 2 * expected.size() + 2) << "UTF-8 " << a;
            ++decoded;
        } else {
            const std::u16string units = units_from_hex(a);
            const std::string expected = from_hex(b);
            u32 result = 0, count = 0;
            EXPECT_EQ(to_utf8(units.c_str(), 64, &result, &count), expected) << "UTF-16 " << a;
            EXPECT_EQ(result, units.size()) << "UTF-16 " << a;
            EXPECT_EQ(count, expected.size()) << "UTF-16 " << a;
            // What the encoder writes decodes to the same units, single surrogates too.
            EXPECT_EQ(to_utf16(expected.c_str(), 64), units) << "UTF-16 " << a;
            ++encoded;
        }
    }
    EXPECT_GE(decoded, 4000u);
    EXPECT_GE(encoded, 2000u);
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
        {"a pair is not cut in two", "a\xF0\x9F\x98\x80", 3, u"a"},
        {"a pair fits", "a\xF0\x9F\x98\x80", 4, u"a\xD83D\xDE00"},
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
        {"a pair needs five bytes with the terminator", u"\xD83D\xDE00", 4, "", 0},
        {"a pair fits", u"\xD83D\xDE00", 5, "\xF0\x9F\x98\x80", 2},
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
