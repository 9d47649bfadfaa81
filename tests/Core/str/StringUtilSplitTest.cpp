#include "Core/ct/Array.h"
#include "Core/str/StringUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> strings_of(const Array<char*>& array) {
    std::vector<std::string> v;
    for (u32 i = 0; i < array.count(); ++i)
        v.push_back(array.data()[i]);
    return v;
}

using V = std::vector<std::string>;

TEST(StringUtilSplit, Cases) {
    struct Case {
        const char* text;
        const char* delims;
        V expected;
    };
    const Case cases[] = {
        {" a b ,c", ",", V{"a b ", "c"}},
        {",,,", ",", V{}},
        {"a,b,c,d,e,f,g,h,i,j", ",", V{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}}, // no limit
        {"one two\tthree\nfour\r", " \t\n\r", V{"one", "two", "three", "four"}},
        {"", ",", V{}},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        Array<char*> out;
        char stale[] = "stale";
        out.push_back(stale); // emptied first
        EXPECT_EQ(StringUtil::split(text.data(), c.delims, &out), c.expected.size()) << c.text;
        EXPECT_EQ(strings_of(out), c.expected) << c.text;
        for (u32 i = 0; i < out.count(); ++i) // the tokens point into the caller's text
            EXPECT_TRUE(out.data()[i] >= text.data() && out.data()[i] < text.data() + text.size());
    }
    Array<char*> out;
    char text[] = "a,b";
    EXPECT_EQ(StringUtil::split(nullptr, ",", &out), 0u);
    EXPECT_EQ(StringUtil::split(text, ",", nullptr), 0u);
}

TEST(StringUtilSplitCommandLine, Cases) {
    struct Case {
        const char* text;
        bool keep_quotes;
        bool ok;
        V expected;
    };
    const Case cases[] = {
        {"say \"a b\" x", true, true, V{"say", "\"a b\"", "x"}},
        {"say \"a b\" x", false, true, V{"say", "a b", "x"}},
        {"cmd arg ", false, true, V{"cmd", "arg"}}, // no argument after trailing whitespace
        {"  \t\n", false, true, V{}},
        {"", false, true, V{}},
        {"run \"\" x", false, false, V{"run"}},              // an empty quoted argument is an error
        {"run \"open x", true, false, V{"run", "\"open x"}}, // no closing quote
        {"a\tb\nc", false, true, V{"a", "b\nc"}},            // only a space or a tab ends an unquoted argument
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        Array<char*> out;
        EXPECT_EQ(StringUtil::split_command_line(text.data(), &out, c.keep_quotes), c.ok) << c.text;
        EXPECT_EQ(strings_of(out), c.expected) << c.text;
    }
    char text[] = "a \"b c\"";
    EXPECT_TRUE(StringUtil::split_command_line(text, nullptr, false)); // the array is optional
    EXPECT_TRUE(StringUtil::split_command_line(nullptr, nullptr, false));
}

} // namespace
